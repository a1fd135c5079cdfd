/*
 * Times two tile map implementations on a headless GL surface: building a map from XML, changing
 * random cells, and redrawing after one change per frame. Each benchmark first calls surface(),
 * which sets up the context and the director's view once and binds it again on later calls, and
 * skips itself when there is no context. The maps come from mapXml(), whose tileset image
 * resourceDir() writes to a scratch folder. Maps that outlive a pass are retained, then released
 * before the autorelease pool is cleared.
 */
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/support/HeadlessSurface.h"
#include "bench/support/ScratchDir.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/Renderer.h"
#include "ember/text-tilemap-particles/FastTMXLayer.h"
#include "ember/text-tilemap-particles/FastTMXTiledMap.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"

using namespace ember;

namespace {

// At 8 pixels a tile the surface spans 32 tiles a side, so a 128-tile map at the origin shows
// about a sixteenth of its cells.
constexpr int kSurface = 256;
constexpr int kTile = 8;
constexpr int kTilesetTiles = 8;

// Presents nothing; gives the director a visible size for culling.
class BenchView : public GLView {
public:
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

benchsupport::HeadlessSurface& surface() {
    // Set up on the first call and never deleted, so no GL teardown runs among the static
    // destructors at exit. A surface that is not ready is still returned, since callers decide by
    // isReady() whether to skip.
    static benchsupport::HeadlessSurface* s = [] {
        benchsupport::keepAllocatorMemory();
        auto* created = new benchsupport::HeadlessSurface(kSurface, kSurface);
        if (created->isReady()) {
            auto* view = new BenchView();
            view->setFrameSize(kSurface, kSurface);
            // Frame and design size are equal, so the policy scales by 1 and a tile stays 8 pixels
            // wide.
            view->setDesignResolutionSize(kSurface, kSurface, ResolutionPolicy::SHOW_ALL);
            Director::getInstance()->setOpenGLView(view);
            // Gives up the reference that came with new; this function does not own the view after
            // handing it to the director.
            view->release();
        }
        return created;
    }();
    // Outside the one-time setup on purpose: the context is made current again for each caller.
    s->bind();
    return *s;
}

// A row of solid tiles written once; the directory is the map's resource path.
const std::string& resourceDir() {
    static const std::string dir = [] {
        const std::string path = benchsupport::scratchDir("tilemap-bench");
        if (path.empty()) return path;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile * kTilesetTiles; ++x) {
                const int tile = x / kTile;
                // One flat colour per tile, each channel within a byte: tile 7 gets red 224, green
                // 31, blue 112.
                pixels.insert(pixels.end(), {uint8_t(tile * 32), uint8_t(255 - tile * 32), uint8_t(tile * 16), 255});
            }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kTile * kTilesetTiles;
        image.height = kTile;
        image.format = PNG_FORMAT_RGBA;
        // A row stride of 0 tells libpng that the rows are packed without padding, which is how
        // the loop above laid them out.
        png_image_write_to_file(&image, (path + "/tiles.png").c_str(), 0, pixels.data(), 0, nullptr);
        return path;
    }();
    return dir;
}

std::string mapXml(int side) {
    std::string xml =
        "<map version=\"1.0\" orientation=\"orthogonal\" width=\"" + std::to_string(side) + "\" height=\"" +
        std::to_string(side) +
        "\" tilewidth=\"8\" tileheight=\"8\">"
        "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\"><image source=\"tiles.png\"/>"
        "</tileset><layer name=\"ground\" width=\"" +
        std::to_string(side) + "\" height=\"" + std::to_string(side) + "\"><data encoding=\"csv\">";
    for (int i = 0; i < side * side; ++i) {
        // Ids start at the tileset's firstgid of 1 and go round the eight tiles: cell 7 gets 8,
        // cell 8 gets 1. No cell starts as 0, the empty id.
        xml += std::to_string(i % kTilesetTiles + 1);
        if (i + 1 < side * side) xml += ",";
    }
    return xml + "</data></layer></map>";
}

void BM_ClassicLayerBuild(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const std::string xml = mapXml(100);
    for (auto _ : state) {
        TMXTiledMap* map = TMXTiledMap::createWithXML(xml, resourceDir());
        benchmark::DoNotOptimize(map);
        // Lets go of this pass's map before the next one is built, so maps do not pile up; its
        // teardown is part of the measured time.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 100);
}

void BM_ClassicRandomTileChanges(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    TMXTiledMap* map = TMXTiledMap::createWithXML(mapXml(100), resourceDir());
    map->retain();
    // Borrowed from the map, so it may be used only until the release below.
    TMXLayer* layer = map->getLayer("ground");
    // The fixed seed gives each call the same sequence of cells and ids, which keeps runs
    // comparable.
    std::mt19937 random(11);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            // A quarter of the changes empty a cell, so inserts and removals are measured too.
            const uint32_t gid = random() % 4 == 0 ? 0 : random() % kTilesetTiles + 1;
            layer->setTileGID(gid, Vec2(float(random() % 100), float(random() % 100)));
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    map->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_FastMapOneCellPerFrame(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    // With four vertices a cell, 128 x 128 cells make 65536 vertices, exactly as many as 16-bit
    // indices can address.
    constexpr int kSide = 128;
    auto* map = experimental::TMXTiledMap::createWithXML(mapXml(kSide), resourceDir());
    map->retain();
    experimental::TMXLayer* layer = map->getLayer("ground");
    Renderer* renderer = Director::getInstance()->getRenderer();
    std::mt19937 random(5);
    int frames = 0;
    for (auto _ : state) {
        // The id steps through 1 to 8, so a frame fills or replaces a cell and never empties one.
        layer->setTileGID(uint32_t(frames++ % kTilesetTiles + 1),
                          Vec2(float(random() % kSide), float(random() % kSide)));
        map->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
        // GL may return before the drawing is done; waiting here puts the whole frame inside the
        // pass that caused it.
        glFinish();
    }
    // Every changed frame uploads the whole vertex buffer and the whole index buffer.
    const double vertexBytes = double(kSide) * kSide * 4 * sizeof(TexturedVertex);
    // Worked out from the map size, not measured: 16384 cells x 6 indices x 2 bytes is 196608
    // bytes.
    const double indexBytes = double(kSide) * kSide * 6 * sizeof(uint16_t);
    state.counters["bytes_uploaded_per_frame"] = vertexBytes + indexBytes;
    state.counters["frames"] = frames;
    map->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

BENCHMARK(BM_ClassicLayerBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassicRandomTileChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastMapOneCellPerFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
