#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <zstd.h>

#include "TileMapFixture.h"
#include "ember/core/Base64.h"
#include "ember/core/Log.h"
#include "ember/platform/Image.h"
#include "ember/text-tilemap-particles/FastTMXTiledMap.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"
#include "support/BuildPaths.h"

using namespace ember;

namespace {

// Maps of ours that the Tiled editor re-saved, and its tmxrasterizer's pictures of them
// (tools/tiled-fixtures/make).
std::string fixture(const std::string& name) {
    return std::string(EMBER_SOURCE_DIR) + "/tests/text-tilemap-particles/fixtures/tiled/" + name;
}

std::mutex linesLock;
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

class TiledFixtureTest : public tilemap_test::TileMapStage {
protected:
    // Larger than every reference picture; the map sits at the frame's lower-left corner.
    TiledFixtureTest() : TileMapStage(80, 72) {}

    void TearDown() override {
        setLogWatcher(nullptr);
        TileMapStage::TearDown();
    }

    // The frame with the node alone (top row first), alpha ignored.
    std::vector<uint8_t> render(Node* node) {
        if (!_scene) {
            _scene = Scene::create();
            director->runWithScene(_scene);
        }
        _scene->removeAllChildren();
        _scene->addChild(node);
        frame();
        return gl->readPixels();
    }

    // Pixels of Tiled's picture (at the frame's lower left, over black) that the frame differs
    // from by more than `tolerance` in a colour channel. Tiled's picture is the map's own
    // bounds: what a tile offset moves beyond them it leaves out, so they are what is compared.
    int mismatches(const std::vector<uint8_t>& frame, const std::string& reference, int tolerance = 8) {
        Image expected;
        EXPECT_TRUE(expected.initWithImageFile(fixture(reference))) << reference;
        const int w = expected.getWidth(), h = expected.getHeight();
        EXPECT_LE(w, width());
        EXPECT_LE(h, height());
        if (w > width() || h > height()) return w * h;
        const unsigned char* data = expected.getData();
        int count = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char* want = data + (size_t(y) * size_t(w) + size_t(x)) * 4;
                const uint8_t* got = &frame[(size_t(y + height() - h) * size_t(width()) + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c) {
                    if (std::abs(int(got[c]) - want[c] * want[3] / 255) > tolerance) {
                        ++count;
                        break;
                    }
                }
            }
        }
        return count;
    }

    Scene* _scene = nullptr;
};

// Every orientation, every layer format Tiled writes (zstd among them), tile offsets and a map
// with two tilesets: both map classes draw what Tiled draws, pixel for pixel.
TEST_F(TiledFixtureTest, BothMapClassesDrawWhatTiledDraws) {
    const char* names[] = {"orthogonal-csv",  "orthogonal-base64",      "orthogonal-zlib", "orthogonal-gzip",
                           "orthogonal-zstd", "orthogonal-tileoffset",  "isometric",       "isometric-tileoffset",
                           "staggered",       "staggered-tileoffset",   "hexagonal",       "hexagonal-tileoffset",
                           "hexagonal-x",     "hexagonal-x-tileoffset", "two-tilesets"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string map = fixture(std::string(name) + ".tmx");
        TMXTiledMap* classic = TMXTiledMap::create(map);
        ASSERT_NE(classic, nullptr);
        EXPECT_EQ(mismatches(render(classic), std::string(name) + ".png"), 0) << "classic";
        experimental::TMXTiledMap* fast = experimental::TMXTiledMap::create(map);
        ASSERT_NE(fast, nullptr);
        EXPECT_EQ(mismatches(render(fast), std::string(name) + ".png"), 0) << "fast";
    }
}

// One layer whose cells come from two tilesets: a layer draws from one tileset image, and the fast
// class leaves out the cells of the other as the classic one does, rather than drawing them from
// the wrong part of its image; each says so, naming the map, the layer and what it left out.
TEST_F(TiledFixtureTest, TheFastClassDrawsALayerOfTwoTilesetsAsTheClassicOne) {
    setLogWatcher([](const char* line) {
        std::lock_guard<std::mutex> lock(linesLock);
        loggedLines().emplace_back(line);
    });
    const auto namesTheLeftOutCells = [] {
        std::lock_guard<std::mutex> lock(linesLock);
        int named = 0;
        for (const std::string& line : loggedLines())
            named += line.find(
                         "map 'map text': layer 'ground' takes tiles from more than one tileset; it draws "
                         "only from tileset 'set9', and its 15 cells of earlier tilesets are left "
                         "out") != std::string::npos;
        loggedLines().clear();
        return named;
    };
    const std::string xml = tilemap_test::mapXml(
        "orthogonal", 6, 5, 8, 8, {{1, "tiles.png", 8, 8}, {9, "wide.png", 8, 4}},
        {tilemap_test::LayerSpec("ground", 6, 5, tilemap_test::cellsOf(6, 5, [](int x, int y) {
                                     return uint32_t((x + y) % 2 ? 1 + (x * 3 + y) % 8 : 9 + (x + 2 * y) % 8);
                                 }))});
    TMXTiledMap* classic = TMXTiledMap::createWithXML(xml, dir);
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(namesTheLeftOutCells(), 1) << "classic";
    const std::vector<uint8_t> classicFrame = render(classic);
    experimental::TMXTiledMap* fast = experimental::TMXTiledMap::createWithXML(xml, dir);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(namesTheLeftOutCells(), 1) << "fast";
    const std::vector<uint8_t> fastFrame = render(fast);
    ASSERT_EQ(classicFrame.size(), fastFrame.size());
    int differing = 0;
    for (size_t i = 0; i < classicFrame.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(classicFrame[i + c]) - int(fastFrame[i + c])) > 8) {
                ++differing;
                break;
            }
    EXPECT_EQ(differing, 0);
}

// What the engine does not read is refused by both classes, with a line that names the map and
// the feature, rather than drawn from the wrong bytes.
TEST_F(TiledFixtureTest, RefusesWhatItDoesNotReadNamingTheMapAndTheFeature) {
    setLogWatcher([](const char* line) {
        std::lock_guard<std::mutex> lock(linesLock);
        loggedLines().emplace_back(line);
    });
    struct Case {
        const char* file;
        const char* text; // map text in place of a file
        const char* feature;
    } cases[] = {
        {"refused-infinite.tmx", nullptr, "infinite map"},
        {"refused-image-collection.tmx", nullptr, "tileset 'pictures' is an image collection"},
        {"refused-hex-rotation.tmx", nullptr, "turns tiles by 120 degrees"},
        {nullptr,
         "<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"8\" tileheight=\"8\">"
         "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\"><image source=\"tiles.png\"/></tileset>"
         "<layer name=\"ground\" width=\"2\" height=\"1\"><data encoding=\"base64\" compression=\"lzma\">AAAA</data>"
         "</layer></map>",
         "layer 'ground' is compressed with lzma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : c.feature);
        for (int kind = 0; kind < 2; ++kind) {
            {
                std::lock_guard<std::mutex> lock(linesLock);
                loggedLines().clear();
            }
            Node* map = nullptr;
            if (c.file)
                map = kind == 0 ? static_cast<Node*>(TMXTiledMap::create(fixture(c.file)))
                                : experimental::TMXTiledMap::create(fixture(c.file));
            else
                map = kind == 0 ? static_cast<Node*>(TMXTiledMap::createWithXML(c.text, dir))
                                : experimental::TMXTiledMap::createWithXML(c.text, dir);
            EXPECT_EQ(map, nullptr) << (kind == 0 ? "classic" : "fast");
            std::lock_guard<std::mutex> lock(linesLock);
            bool named = false;
            for (const std::string& line : loggedLines())
                named =
                    named || (line.find(c.file ? c.file : "map text") != std::string::npos &&
                              line.find(c.feature) != std::string::npos && line.find("refused") != std::string::npos);
            EXPECT_TRUE(named) << (loggedLines().empty() ? std::string("nothing logged") : loggedLines().back());
        }
    }
}

// A zstd layer of more cells than its size holds keeps its own and says so, however many more
// the payload would unpack to.
TEST_F(TiledFixtureTest, ZstdDataLongerThanItsLayerKeepsTheLayersCells) {
    setLogWatcher([](const char* line) {
        std::lock_guard<std::mutex> lock(linesLock);
        loggedLines().emplace_back(line);
    });
    {
        std::lock_guard<std::mutex> lock(linesLock);
        loggedLines().clear();
    }
    std::vector<uint32_t> cells(100000, 0);
    cells[0] = 3;
    cells[1] = 5;
    std::vector<char> packed(ZSTD_compressBound(cells.size() * 4));
    const size_t size = ZSTD_compress(packed.data(), packed.size(), cells.data(), cells.size() * 4, 3);
    ASSERT_FALSE(ZSTD_isError(size));
    const std::string xml =
        "<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"8\" tileheight=\"8\">"
        "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\"><image source=\"tiles.png\"/></tileset>"
        "<layer name=\"ground\" width=\"2\" height=\"1\"><data encoding=\"base64\" compression=\"zstd\">" +
        utils::base64Encode(reinterpret_cast<const unsigned char*>(packed.data()), size) + "</data></layer></map>";
    TMXMapInfo* info = TMXMapInfo::createWithXML(xml, dir);
    ASSERT_NE(info, nullptr);
    const TMXLayerInfo* layer = info->getLayers().at(0);
    ASSERT_NE(layer->_tiles, nullptr);
    EXPECT_EQ(layer->_tiles[0], 3u);
    EXPECT_EQ(layer->_tiles[1], 5u);
    std::lock_guard<std::mutex> lock(linesLock);
    bool named = false;
    for (const std::string& line : loggedLines())
        named = named ||
                line.find("layer 'ground' has 32 cells for 2 places; the extra cells are dropped") != std::string::npos;
    EXPECT_TRUE(named);
}

// A zstd layer whose bytes do not decompress leaves the layer without tiles and says so.
TEST_F(TiledFixtureTest, ZstdDataThatDoesNotDecompressIsNamed) {
    setLogWatcher([](const char* line) {
        std::lock_guard<std::mutex> lock(linesLock);
        loggedLines().emplace_back(line);
    });
    {
        std::lock_guard<std::mutex> lock(linesLock);
        loggedLines().clear();
    }
    const std::string xml =
        "<map orientation=\"orthogonal\" width=\"2\" height=\"1\" tilewidth=\"8\" tileheight=\"8\">"
        "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\"><image source=\"tiles.png\"/></tileset>"
        "<layer name=\"ground\" width=\"2\" height=\"1\"><data encoding=\"base64\" compression=\"zstd\">"
        "KLUv/SAIQQAAAQAAAA==</data></layer></map>";
    TMXMapInfo* info = TMXMapInfo::createWithXML(xml, dir);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getLayers().size(), 1u);
    EXPECT_EQ(info->getLayers().at(0)->_tiles, nullptr);
    std::lock_guard<std::mutex> lock(linesLock);
    bool named = false;
    for (const std::string& line : loggedLines())
        named = named || line.find("'ground' data does not decompress (zstd)") != std::string::npos;
    EXPECT_TRUE(named);
}

} // namespace
