/*
 * Compares three ways of drawing the same moving grid of small textured quads: separate sprites,
 * sprites under batch nodes, and a minimal batcher with no scene graph. All three share one
 * headless GL surface and one sheet texture, both made on first use and kept for the life of the
 * process. Each benchmark must call surface() before anything else that touches GL, since that
 * makes the context current. A frame clears, moves every quad, draws and waits for GL to finish,
 * and report() then turns the totals into counters.
 */
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <vector>

#include "bench/support/HeadlessSurface.h"
#include "bench/support/MinimalBatcher.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/Node.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrame.h"

using namespace ember;

namespace {

constexpr int kSurface = 256;
constexpr float kSpritePixels = 4.f;
constexpr int kSheetFrames = 4; // a 16 x 16 sheet of 4 x 4 frames
constexpr int kSpritesPerBatchNode = 10000;

// The surface is built once, after the allocator setting is made, and never deleted; each call
// binds it again, so a benchmark can rely on it being current.
benchsupport::HeadlessSurface& surface() {
    static benchsupport::HeadlessSurface* s = [] {
        benchsupport::keepAllocatorMemory();
        return new benchsupport::HeadlessSurface(kSurface, kSurface);
    }();
    s->bind();
    return *s;
}

// Uploads a 16 x 16 opaque white sheet, 1,024 bytes of RGBA, on the first call. That upload needs
// a current context, so surface() has to come first. All the frames cut from it share this one
// texture.
Texture2D* sheet() {
    static Texture2D* texture = [] {
        const int side = kSheetFrames * static_cast<int>(kSpritePixels);
        std::vector<uint8_t> pixels(static_cast<size_t>(side * side * 4), 255);
        auto* t = new Texture2D();
        t->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGBA8888, side, side,
                        Size(static_cast<float>(side), static_cast<float>(side)));
        return t;
    }();
    return texture;
}

std::vector<SpriteFrame*> frames() {
    std::vector<SpriteFrame*> out;
    for (int i = 0; i < kSheetFrames * kSheetFrames; ++i) {
        // The index runs along the rows: frame 6 is column 2, row 1, so its rectangle starts at
        // (8, 4).
        const Rect rect((i % kSheetFrames) * kSpritePixels, (i / kSheetFrames) * kSpritePixels, kSpritePixels,
                        kSpritePixels);
        out.push_back(SpriteFrame::createWithTexture(sheet(), rect, false, Vec2::ZERO, rect.size));
    }
    return out;
}

// The same grid and motion as the minimal batcher's quads, in pixels.
struct Layout {
    // Centres the sprites in 64 columns of 4-pixel cells, filling from the top row down: sprite 70
    // is column 6, row 1, at (26, 250). Rows wrap after 64, so sprite 4096 lies over sprite 0 and
    // larger counts add overdraw, not area.
    explicit Layout(int count) : base(count) {
        const int columns = kSurface / static_cast<int>(kSpritePixels);
        for (int i = 0; i < count; ++i)
            base[i] =
                Vec2((i % columns + 0.5f) * kSpritePixels, kSurface - ((i / columns) % columns + 0.5f) * kSpritePixels);
    }
    Vec2 at(int sprite, int frame) const {
        // The phase runs from 0 to 63 and starts at a different point for neighbouring sprites:
        // sprite 3 in frame 62 has phase 1. A sprite steps one pixel right and down each frame,
        // then jumps back.
        const float phase = static_cast<float>((frame + sprite) % 64);
        return Vec2(base[sprite].x + phase, base[sprite].y - phase);
    }
    std::vector<Vec2> base;
};

// Maps the surface's pixels to clip space, as the director's projection would.
Node* pixelRoot() {
    Node* root = Node::create();
    // The caller owns this reference and must release it.
    root->retain();
    // Pixel 0 maps to -1 and pixel 256 to 256 * 2/256 - 1 = 1, on both axes.
    root->setScale(2.f / kSurface);
    root->setPosition(-1.f, -1.f);
    return root;
}

void report(benchmark::State& state, int64_t drawCalls, long faultsBefore) {
    state.counters["draw_calls"] = static_cast<double>(drawCalls);
    // The starting count has to be read right before the timed loop, or the faults of building the
    // scene would be spread over the frames.
    state.counters["faults_per_frame"] = benchmark::Counter(
        static_cast<double>(benchsupport::minorPageFaults() - faultsBefore) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every sprite moves every frame, then the tree is visited and the renderer
// batches the sprites' triangles commands.
void BM_SpritesMoving(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Director::getInstance();
    const int count = static_cast<int>(state.range(0));
    Renderer renderer;
    renderer.initGLView();
    // The cache outlives each benchmark's renderer, so it is emptied here; a remembered binding
    // that no longer holds could make it skip a needed GL call.
    glStateInvalidateCache();
    Node* root = pixelRoot();
    const auto sheetFrames = frames();
    std::vector<Sprite*> sprites;
    for (int i = 0; i < count; ++i) {
        Sprite* sprite = Sprite::createWithSpriteFrame(sheetFrames[i % sheetFrames.size()]);
        root->addChild(sprite);
        sprites.push_back(sprite);
    }
    const Layout layout(count);
    int frame = 0;
    const long faults = benchsupport::minorPageFaults();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Reset each frame, so the batch count read after the loop is that of the last frame
        // alone.
        renderer.clearDrawStats();
        for (int i = 0; i < count; ++i) sprites[i]->setPosition(layout.at(i, frame));
        root->visit(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
        // Waits until GL has carried out the frame, so its drawing is timed in this iteration
        // instead of piling up into later ones.
        glFinish();
        ++frame;
    }
    report(state, renderer.getDrawnBatches(), faults);
    root->release();
    // The pool was not cleared since the sprites were created, so it still holds references to
    // them; clearing it keeps them from piling up over repeated runs.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// The same through batch nodes: the sprites write their quads into atlases.
void BM_BatchedSpritesMoving(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Director::getInstance();
    const int count = static_cast<int>(state.range(0));
    Renderer renderer;
    renderer.initGLView();
    glStateInvalidateCache();
    Node* root = pixelRoot();
    const auto sheetFrames = frames();
    std::vector<Sprite*> sprites;
    SpriteBatchNode* batch = nullptr;
    for (int i = 0; i < count; ++i) {
        // Starts a new batch node at every 10,000th sprite, the first included, so batch is set
        // before its first use; 50,000 sprites make 5 nodes.
        if (i % kSpritesPerBatchNode == 0) {
            batch = SpriteBatchNode::createWithTexture(sheet(), kSpritesPerBatchNode);
            root->addChild(batch);
        }
        Sprite* sprite = Sprite::createWithSpriteFrame(sheetFrames[i % sheetFrames.size()]);
        batch->addChild(sprite);
        sprites.push_back(sprite);
    }
    const Layout layout(count);
    int frame = 0;
    const long faults = benchsupport::minorPageFaults();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.clearDrawStats();
        for (int i = 0; i < count; ++i) sprites[i]->setPosition(layout.at(i, frame));
        root->visit(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
        glFinish();
        ++frame;
    }
    // Batch commands are drawn outside the renderer's counters: one per node.
    report(state, renderer.getDrawnBatches() + (count + kSpritesPerBatchNode - 1) / kSpritesPerBatchNode, faults);
    root->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// The floor: the same number of quads moved by hand into one array.
void BM_MinimalBatcherMoving(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    benchsupport::MovingQuads quads(count, kSurface, kSurface, kSpritePixels);
    benchsupport::MinimalBatcher batcher;
    if (!batcher.init()) {
        state.SkipWithError("minimal batcher program failed");
        return;
    }
    int frame = 0;
    int drawCalls = 0;
    const long faults = benchsupport::minorPageFaults();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        // The batcher takes the raw texture name, so these draws go past the engine's renderer and
        // its counters; end() returns the number of draw calls instead.
        batcher.begin(sheet()->getName());
        for (int i = 0; i < count; ++i) {
            float x, y;
            quads.offsetAt(i, frame, &x, &y);
            batcher.addQuad(quads.local[i], x, y);
        }
        drawCalls = batcher.end();
        glFinish();
        ++frame;
    }
    // Makes engine code that runs later set its GL state afresh, not trust what was cached before
    // the batcher drew.
    glStateInvalidateCache();
    report(state, drawCalls, faults);
}

} // namespace

// The three share the same two counts, so their rows can be compared size by size.
BENCHMARK(BM_SpritesMoving)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchedSpritesMoving)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalBatcherMoving)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
