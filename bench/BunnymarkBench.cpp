// Bunnymark: N sprites of one texture, moved every frame by a scheduled update and drawn
// 1:1 with alpha through the director's whole frame, beside a hand-written GLES2 batcher
// drawing the same quads and SDL2's renderer (one SDL_RenderCopyF a sprite, batching on, on
// SDL's offscreen driver). Run with GALLIUM_NOOP=1 for the CPU side alone. BUNNYMARK_WINDOW=1
// runs all three in windows (a display is needed, Xvfb will do), each frame presented: the
// engine through its host, uncapped, the batcher and SDL2 straight to their windows.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <execinfo.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/HeadlessSurface.h"
#include "bench/support/MinimalBatcher.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/host/sdl/SdlHost.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/platform/ios/GLViewImpl.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"

// Heap allocations made on the benchmark's thread, counted by interposing the allocator.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void __libc_free(void* p);

namespace {
thread_local bool t_counting = false;
long g_allocations = 0;

// BUNNYMARK_TRACE=1 prints where the first measured frame's allocations come from.
thread_local bool t_tracing = false;
int g_traceBudget = 0;
void traceAllocation() {
    if (t_tracing || g_traceBudget <= 0) return;
    t_tracing = true;
    --g_traceBudget;
    void* frames[12];
    const int n = backtrace(frames, 12);
    backtrace_symbols_fd(frames, n, 2);
    write(2, "----\n", 5);
    t_tracing = false;
}
} // namespace

extern "C" void* malloc(size_t size) {
    if (t_counting) {
        ++g_allocations;
        traceAllocation();
    }
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    if (t_counting) {
        ++g_allocations;
        traceAllocation();
    }
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
    if (t_counting) {
        ++g_allocations;
        traceAllocation();
    }
    return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }

using namespace ember;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kSpritesPerBatchNode = 10000;

bool windowed() { return std::getenv("BUNNYMARK_WINDOW") != nullptr; }

struct Engine {
    std::unique_ptr<host::Host> owned;
    bool ready = false;

    Engine() {
        benchsupport::keepAllocatorMemory();
        if (windowed())
            owned.reset(new host::SdlHost());
        else
            owned.reset(new host::HeadlessHost(host::HeadlessHost::Clock::MANUAL));
        host::Host& host = *owned;
        host::Host::set(&host);
        // Uncapped: each frame is presented as soon as it is drawn.
        host.setRefreshRateCap(0);
        if (!host.openScreen(kWidth, kHeight)) return;
        Director* director = Director::getInstance();
        GLViewImpl* view = GLViewImpl::create("bunnymark");
        if (!view) return;
        director->setOpenGLView(view);
        // As the window system would: the view lays out, which gives its frame buffer storage.
        host.deliverLayout();
        view->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::EXACT_FIT);
        director->setDisplayStats(false);
        director->setAnimationInterval(1.0f / 60);
        director->runWithScene(Scene::create());
        director->mainLoop(1.0f / 60);
        ready = true;
    }
};

Engine& engine() {
    static Engine* e = new Engine();
    return *e;
}

// A white disc with soft edges, so blending matters; premultiplied RGBA.
std::vector<uint8_t> bunnyPixels(int side) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side * 4));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float dx = (x + 0.5f) / side - 0.5f, dy = (y + 0.5f) / side - 0.5f;
            const float d = 1.f - 2.f * std::sqrt(dx * dx + dy * dy);
            const uint8_t a = static_cast<uint8_t>(d <= 0 ? 0 : d >= 0.25f ? 255 : d * 4 * 255);
            uint8_t* p = &pixels[static_cast<size_t>((y * side + x) * 4)];
            p[0] = p[1] = p[2] = p[3] = a;
        }
    }
    return pixels;
}

Texture2D* bunnyTexture(int side) {
    static Texture2D* textures[64] = {};
    if (textures[side]) return textures[side];
    const std::vector<uint8_t> pixels = bunnyPixels(side);
    auto* t = new Texture2D();
    t->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGBA8888, side, side,
                    Size(static_cast<float>(side), static_cast<float>(side)));
    textures[side] = t;
    return t;
}

// The same motion for every variant: each sprite slides along a diagonal and wraps.
struct Motion {
    Motion(int count, int side) : baseX(count), baseY(count) {
        const int columns = kWidth / side;
        const int rows = kHeight / side;
        for (int i = 0; i < count; ++i) {
            baseX[i] = (i % columns + 0.5f) * side;
            baseY[i] = ((i / columns) % rows + 0.5f) * side;
        }
    }
    void at(int i, int frame, float* x, float* y) const {
        const float phase = static_cast<float>((frame + i) % 64);
        *x = baseX[i] + phase;
        *y = baseY[i] - phase;
    }
    std::vector<float> baseX, baseY;
};

void report(benchmark::State& state, long allocations, long faults, int64_t drawCalls) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["faults_per_frame"] = static_cast<double>(benchsupport::minorPageFaults() - faults) / frames;
    state.counters["draw_calls"] = static_cast<double>(drawCalls);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// args: sprite count, sprite side in pixels, batch node or not
void BM_EngineBunnymark(benchmark::State& state) {
    if (!engine().ready) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    const bool batched = state.range(2) != 0;
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    Node* parent = scene;
    std::vector<Sprite*> sprites;
    sprites.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A batch node's atlas holds at most 16,384 quads.
        if (batched && i % kSpritesPerBatchNode == 0) {
            parent = SpriteBatchNode::createWithTexture(bunnyTexture(side), kSpritesPerBatchNode);
            scene->addChild(parent);
        }
        Sprite* sprite = Sprite::createWithTexture(bunnyTexture(side));
        parent->addChild(sprite);
        sprites.push_back(sprite);
    }
    const Motion motion(count, side);
    int frame = 0;
    director->getScheduler()->schedulePerFrame(
        [&](float) {
            float x, y;
            for (int i = 0; i < count; ++i) {
                motion.at(i, frame, &x, &y);
                sprites[i]->setPosition(x, y);
            }
            ++frame;
        },
        scene, 0, false);
    director->replaceScene(scene);
    for (int warm = 0; warm < 3; ++warm) director->mainLoop(1.0f / 60);

    g_allocations = 0;
    const long faults = benchsupport::minorPageFaults();
    if (std::getenv("BUNNYMARK_TRACE")) g_traceBudget = 40;
    t_counting = true;
    for (auto _ : state) {
        director->mainLoop(1.0f / 60);
        g_traceBudget = 0;
        glFinish();
    }
    t_counting = false;
    report(state, g_allocations, faults, director->getRenderer()->getDrawnBatches());
    state.counters["sprite_bytes"] = sizeof(Sprite);
    state.counters["node_bytes"] = sizeof(Node);
    // What the last frame left at the first sprite's centre: 0 would mean nothing was drawn.
    {
        GLint framebuffer = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        uint8_t pixel[4] = {0, 0, 0, 0};
        const Vec2 at = sprites[count / 2]->getPosition();
        glReadPixels(static_cast<GLint>(at.x), static_cast<GLint>(at.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        state.counters["probe_red"] = pixel[0];
        std::vector<uint8_t> frame(static_cast<size_t>(kWidth * kHeight * 4));
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        int lit = 0;
        for (size_t i = 0; i < frame.size(); i += 4) lit += frame[i] > 0;
        state.counters["lit_pixels"] = lit;
        if (std::getenv("BUNNYMARK_PNG")) host::writePNG(std::getenv("BUNNYMARK_PNG"), kWidth, kHeight, frame);
        state.counters["fbo"] = framebuffer;
    }
    director->getScheduler()->unscheduleUpdate(scene);
    director->replaceScene(Scene::create());
    director->mainLoop(1.0f / 60);
}

void BM_HandWrittenBunnymark(benchmark::State& state) {
    if (!engine().ready) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    benchsupport::MovingQuads quads(count, kWidth, kHeight, static_cast<float>(side));
    benchsupport::MinimalBatcher batcher;
    if (!batcher.init()) {
        state.SkipWithError("batcher program failed");
        return;
    }
    // In a window the batcher draws straight into the window's own frame buffer and swaps it.
    SDL_Window* window = windowed() ? static_cast<host::SdlHost*>(engine().owned.get())->window() : nullptr;
    GLint engineFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &engineFramebuffer);
    if (window) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    int frame = 0;
    int drawCalls = 0;
    g_allocations = 0;
    const long faults = benchsupport::minorPageFaults();
    t_counting = true;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        batcher.begin(bunnyTexture(side)->getName());
        for (int i = 0; i < count; ++i) {
            float x, y;
            quads.offsetAt(i, frame, &x, &y);
            batcher.addQuad(quads.local[i], x, y);
        }
        drawCalls = batcher.end();
        if (window) SDL_GL_SwapWindow(window);
        glFinish();
        ++frame;
    }
    t_counting = false;
    if (window) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(engineFramebuffer));
    report(state, g_allocations, faults, drawCalls);
}

// SDL2's own 2D renderer on its own context; the engine's context is current again afterwards.
void BM_SdlRendererBunnymark(benchmark::State& state) {
    if (!engine().ready) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const int side = static_cast<int>(state.range(1));
    if (!windowed()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        window = SDL_CreateWindow("bunnymark", 0, 0, kWidth, kHeight,
                                  SDL_WINDOW_OPENGL | (windowed() ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
        if (window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    }
    if (renderer) {
        const std::vector<uint8_t> pixels = bunnyPixels(side);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, side, side);
        if (texture) {
            SDL_UpdateTexture(texture, nullptr, pixels.data(), side * 4);
            // Premultiplied, as the engine and the batcher blend.
            SDL_SetTextureBlendMode(
                texture, SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                                    SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                                    SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD));
        }
    }
    if (!texture) {
        state.SkipWithError(SDL_GetError());
    } else {
        const Motion motion(count, side);
        const float half = side * 0.5f;
        int frame = 0;
        g_allocations = 0;
        const long faults = benchsupport::minorPageFaults();
        t_counting = true;
        for (auto _ : state) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            for (int i = 0; i < count; ++i) {
                float x, y;
                motion.at(i, frame, &x, &y);
                // SDL's y runs down; the same places as the engine's sprites.
                const SDL_FRect to{x - half, kHeight - y - half, static_cast<float>(side), static_cast<float>(side)};
                SDL_RenderCopyF(renderer, texture, nullptr, &to);
            }
            if (windowed())
                SDL_RenderPresent(renderer);
            else
                SDL_RenderFlush(renderer);
            glFinish();
            ++frame;
        }
        t_counting = false;
        report(state, g_allocations, faults, 0);
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // The engine's window lives on in SDL's video system.
    if (!windowed()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (auto* view = Director::getInstance()->getOpenGLView())
        static_cast<EMEAGLView*>(view->getEAGLView())->context()->makeCurrent();
}

} // namespace

// BUNNYMARK_FRAMES=N runs each case for exactly N frames (for instruction counts under callgrind:
// the difference of two counts is the cost of the frames between them).
void frames(benchmark::internal::Benchmark* b) {
    if (const char* n = std::getenv("BUNNYMARK_FRAMES")) b->Iterations(std::atoi(n));
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EngineBunnymark)
    ->ArgNames({"sprites", "px", "batch"})
    ->ArgsProduct({{10000, 50000}, {4, 32}, {0, 1}})
    ->Apply(frames);
BENCHMARK(BM_HandWrittenBunnymark)->ArgNames({"sprites", "px"})->ArgsProduct({{10000, 50000}, {4, 32}})->Apply(frames);

BENCHMARK(BM_SdlRendererBunnymark)->ArgNames({"sprites", "px"})->ArgsProduct({{10000, 50000}, {4, 32}})->Apply(frames);

BENCHMARK_MAIN();
