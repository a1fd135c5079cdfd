/*
 * Draws the same map document with the classic and the experimental map class and compares both
 * frames with one committed picture, which also ties the two classes to each other. A test builds
 * its XML once, renders the classic map first and then the fast one in the same scene. When
 * goldens are being updated, the picture may be rewritten from the classic frame but not from the
 * fast one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "LabelFixture.h"
#include "TileMapFixture.h"
#include "support/BuildPaths.h"
#include "support/Golden.h"
#include "ember/platform/Image.h"
#include "ember/text-tilemap-particles/FastTMXTiledMap.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"

using namespace ember;
using namespace tilemap_test;

namespace {

constexpr int kTolerance = 4;

class TileMapGoldenTest : public TileMapStage {
protected:
    // The frame with the node alone, alpha forced opaque: the colour shown is compared.
    std::vector<uint8_t> render(Node* node) {
        // The scene is created and run on the first call and kept; later calls swap its child, so
        // the fast map is drawn without the classic one behind it.
        if (!_scene) {
            _scene = Scene::create();
            director->runWithScene(_scene);
        }
        _scene->removeAllChildren();
        _scene->addChild(node);
        frame();
        std::vector<uint8_t> pixels = gl->readPixels();
        // Every fourth byte from index 3 is the alpha of an RGBA pixel.
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        return pixels;
    }

    // Compares with the committed image; EMBER_UPDATE_GOLDEN=1 rewrites it instead.
    void expectGolden(const std::string& name, const std::vector<uint8_t>& actual, bool mayUpdate) {
        ASSERT_NO_FATAL_FAILURE(testing_support::expectMatchesGolden(
            std::string(EMBER_SOURCE_DIR) + "/tests/text-tilemap-particles/golden/" + name, width(), height(), actual,
            kTolerance, mayUpdate));
    }

    Scene* _scene = nullptr;
};

// Some cells empty, some flipped each way, so quads, flips and gaps all show.
std::vector<uint32_t> orthogonalCells() {
    return cellsOf(8, 8, [](int x, int y) -> uint32_t {
        // The diagonal stays empty because GID 0 means no tile.
        if (x == y) return 0;
        uint32_t gid = uint32_t((x * 3 + y * 5) % 8 + 1);
        // In the TMX format the top bit flips a tile horizontally and the next one vertically.
        // Cell (4, 1) becomes GID 2 flipped horizontally; cell (3, 2) meets both conditions and
        // becomes GID 4 with both flags.
        if ((x + y) % 5 == 0) gid |= 0x80000000u;
        if ((x + 2 * y) % 7 == 0) gid |= 0x40000000u;
        // Plain assignment drops the flags set above, so the other diagonal shows the half-black
        // tile flipped horizontally throughout, even at (7, 0), where the vertical flag had been
        // set.
        if (x == 7 - y) gid = 4 | 0x80000000u;
        return gid;
    });
}

TEST_F(TileMapGoldenTest, OrthogonalMapMatchesTheCommittedImageInBothMapKinds) {
    const std::string xml =
        mapXml("orthogonal", 8, 8, 8, 8, {{1, "tiles.png", 8, 8}}, {LayerSpec("ground", 8, 8, orthogonalCells())});
    TMXTiledMap* classic = TMXTiledMap::createWithXML(xml, dir);
    ASSERT_NE(classic, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectGolden("tilemap-orthogonal.png", render(classic), true));

    experimental::TMXTiledMap* fast = experimental::TMXTiledMap::createWithXML(xml, dir);
    ASSERT_NE(fast, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectGolden("tilemap-orthogonal.png", render(fast), false));
}

TEST_F(TileMapGoldenTest, IsometricMapMatchesTheCommittedImageInBothMapKinds) {
    const std::string xml =
        mapXml("isometric", 4, 4, 16, 8, {{1, "diamonds.png", 16, 8}},
               {LayerSpec("ground", 4, 4, cellsOf(4, 4, [](int x, int y) { return uint32_t((x + 2 * y) % 8 + 1); }))});
    TMXTiledMap* classic = TMXTiledMap::createWithXML(xml, dir);
    ASSERT_NE(classic, nullptr);
    // The map covers 64 x 32 pixels, so moving it up by 16 centres it in the 64 x 64 frame. The
    // fast map needs the same offset to match the same picture.
    classic->setPosition(Vec2(0, 16));
    ASSERT_NO_FATAL_FAILURE(expectGolden("tilemap-isometric.png", render(classic), true));

    experimental::TMXTiledMap* fast = experimental::TMXTiledMap::createWithXML(xml, dir);
    ASSERT_NE(fast, nullptr);
    fast->setPosition(Vec2(0, 16));
    ASSERT_NO_FATAL_FAILURE(expectGolden("tilemap-isometric.png", render(fast), false));
}

} // namespace
