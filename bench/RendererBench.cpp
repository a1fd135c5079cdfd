/*
 * Draws the same moving quads along two paths, the engine's renderer and a minimal hand-written
 * batcher, to show what the engine's command queue costs. Both take positions from MovingQuads by
 * quad index and frame number, use the same white texture and end each frame with glFinish.
 * reportFrame gives both the same counters, so the rows compare directly. The surface and texture
 * are shared by the runs, and the engine path relies on a GL state cache that matches the real
 * context.
 */
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <memory>
#include <vector>

#include "bench/support/HeadlessSurface.h"
#include "bench/support/MinimalBatcher.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/QuadCommand.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"

using namespace ember;

namespace {

constexpr int kSurface = 256;

// Created once and kept until exit; callers check isReady() before any GL work, as the context may
// not be available.
benchsupport::HeadlessSurface& surface() {
    static benchsupport::HeadlessSurface* s = [] {
        benchsupport::keepAllocatorMemory();
        return new benchsupport::HeadlessSurface(kSurface, kSurface);
    }();
    s->bind();
    return *s;
}

Texture2D* whiteTexture() {
    static Texture2D* texture = [] {
        // 2 x 2 texels of 4 bytes: 16 bytes of opaque white.
        const uint8_t pixels[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        auto* t = new Texture2D();
        t->initWithData(pixels, sizeof pixels, Texture2D::PixelFormat::RGBA8888, 2, 2, Size(2, 2));
        return t;
    }();
    return texture;
}

// Call this after the timed loop, when the iteration count is final and not zero. Faults are the
// growth since `faultsBefore` divided by the frames; items are quads, so 100 frames of 10,000
// count as 1,000,000.
void reportFrame(benchmark::State& state, int64_t drawCalls, long faultsBefore) {
    state.counters["draw_calls"] = static_cast<double>(drawCalls);
    state.counters["faults_per_frame"] = benchmark::Counter(
        static_cast<double>(benchsupport::minorPageFaults() - faultsBefore) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The engine's path: every quad is its own command, re-initialised each frame with a moved
// model-view matrix, queued, then sorted, transformed on the CPU, batched and drawn.
void BM_RendererMovingQuads(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    benchsupport::MovingQuads quads(count, kSurface, kSurface);
    Renderer renderer;
    renderer.initGLView();
    glStateInvalidateCache();
    GLProgramState* programState =
        GLProgramState::getOrCreateWithGLProgramName(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    Texture2D* texture = whiteTexture();
    // Sized once, because the renderer is given pointers into this vector; it must not grow
    // between addCommand and render.
    std::vector<QuadCommand> commands(count);
    Mat4 mv;
    int frame = 0;
    const long faults = benchsupport::minorPageFaults();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Without this reset the batch count read after the loop would cover more than the last
        // frame.
        renderer.clearDrawStats();
        for (int i = 0; i < count; ++i) {
            float x, y;
            quads.offsetAt(i, frame, &x, &y);
            // Elements 12 and 13 are the x and y translation of a column-major matrix; the other
            // elements stay the same for all quads.
            mv.m[12] = x;
            mv.m[13] = y;
            // One quad per command, so the queue carries `count` commands a frame and the cost of
            // each shows up.
            commands[i].init(0, texture, programState, BlendFunc::ALPHA_PREMULTIPLIED, &quads.local[i], 1, mv, 0);
            renderer.addCommand(&commands[i]);
        }
        renderer.render();
        // Waits for the drawing to complete, so that it is charged to this frame in both
        // benchmarks.
        glFinish();
        ++frame;
    }
    reportFrame(state, renderer.getDrawnBatches(), faults);
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// The floor: the same quads moved into one array by hand and drawn with a fixed program.
void BM_MinimalBatcherMovingQuads(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    benchsupport::MovingQuads quads(count, kSurface, kSurface);
    benchsupport::MinimalBatcher batcher;
    if (!batcher.init()) {
        state.SkipWithError("minimal batcher program failed");
        return;
    }
    const uint32_t texture = whiteTexture()->getName();
    int frame = 0;
    int drawCalls = 0;
    const long faults = benchsupport::minorPageFaults();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        batcher.begin(texture);
        for (int i = 0; i < count; ++i) {
            float x, y;
            quads.offsetAt(i, frame, &x, &y);
            batcher.addQuad(quads.local[i], x, y);
        }
        // Overwritten in each frame, so the report shows the last frame's draw calls, as on the
        // engine's path.
        drawCalls = batcher.end();
        glFinish();
        ++frame;
    }
    // The batcher draws outside the engine's renderer, so the cached GL state may no longer match;
    // dropping it keeps later engine draws from skipping a bind they need.
    glStateInvalidateCache();
    reportFrame(state, drawCalls, faults);
}

} // namespace

BENCHMARK(BM_RendererMovingQuads)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalBatcherMovingQuads)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
