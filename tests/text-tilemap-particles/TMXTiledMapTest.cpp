/*
 * Builds small TMX maps from text, then queries, edits and in one case draws their layers. A layer
 * holds the same cells in several forms: a GID per cell, a sorted array of cell keys, one atlas
 * quad per key, and sprites made on request that share those quads. A helper compares these forms,
 * and several editing tests call it so that a change reaching one form but not another fails. An
 * image a layer should be drawn with must be in the test's folder before the map is created.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TileMapFixture.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"

using namespace ember;
using namespace tilemap_test;

namespace {

class TMXTiledMapTest : public TileMapStage {
protected:
    // Makes a map whose only layer, ground, covers it fully with 8-pixel tiles from one tileset
    // starting at GID 1, so GID minus one is the tile index. Cells run row by row from the top:
    // cell (x, y) is entry y * width + x.
    TMXTiledMap* orthogonal(const std::vector<uint32_t>& cells, int width = 8, int height = 8,
                            const std::string& properties = "") {
        LayerSpec layer{"ground", width, height, cells, true, properties};
        return TMXTiledMap::createWithXML(mapXml("orthogonal", width, height, 8, 8, {{1, "tiles.png", 8, 8}}, {layer}),
                                          dir);
    }

    // Cells, atlas quads, the atlas index array and the tile sprites all tell the same story.
    static ::testing::AssertionResult consistent(TMXLayer* layer) {
        // Returns at the first disagreement with a text naming the cell, quad or sprite. The order
        // matters: size and sorting are settled first because the binary search and index lookups
        // below rely on them.
        const auto& keys = layer->getAtlasIndexArray();
        TextureAtlas* atlas = layer->getTextureAtlas();
        if (atlas->getTotalQuads() != static_cast<int64_t>(keys.size()))
            return ::testing::AssertionFailure() << atlas->getTotalQuads() << " quads for " << keys.size() << " keys";
        // is_sorted accepts equal neighbours, so adjacent_find is needed to catch a cell listed
        // twice.
        if (!std::is_sorted(keys.begin(), keys.end()) || std::adjacent_find(keys.begin(), keys.end()) != keys.end())
            return ::testing::AssertionFailure() << "atlas keys out of order";
        const int W = int(layer->getLayerSize().width);
        const int H = int(layer->getLayerSize().height);
        for (int i = 0; i < W * H; ++i) {
            const Vec2 pos(float(i % W), float(i / W));
            // Cells below the tileset's first GID are kept but not drawn.
            const uint32_t gid = layer->getTileGIDAt(pos);
            const bool filled = gid != 0 && gid >= uint32_t(layer->getTileSet()->_firstGid);
            // Both directions are tested: a drawn cell without a key fails, and so does a key left
            // behind by an emptied cell.
            const bool keyed = std::binary_search(keys.begin(), keys.end(), intptr_t(i));
            if (filled != keyed) return ::testing::AssertionFailure() << "cell " << i << " filled " << filled;
        }
        for (Node* child : layer->getChildren()) {
            auto* sprite = static_cast<Sprite*>(child);
            // A sprite's tag is its cell index, and its atlas index must lead to that cell's key.
            // Inserting or removing a quad shifts the later ones, so a sprite that was not moved
            // along is caught here.
            const int64_t at = sprite->getAtlasIndex();
            if (at < 0 || at >= int64_t(keys.size()) || keys[size_t(at)] != sprite->getTag())
                return ::testing::AssertionFailure() << "sprite " << sprite->getTag() << " at atlas index " << at;
            // Lets the sprite write pending changes into its shared quad before the loop below
            // reads the quads.
            sprite->updateTransform();
        }
        const Size image = layer->getTileSet()->_imageSize;
        for (size_t p = 0; p < keys.size(); ++p) {
            // Turning a key back into a cell this way needs keys that are cell indices, so callers
            // leave out maps staggered along x.
            const Vec2 pos(float(keys[p] % W), float(keys[p] / W));
            const TexturedQuad& quad = atlas->getQuads()[p];
            // This corner stays put for plain and mirrored tiles; a diagonal flip turns the sprite
            // and would move it.
            const Vec2 corner(quad.bottomLeft.position.x, quad.bottomLeft.position.y);
            if (corner != layer->getPositionAt(pos))
                return ::testing::AssertionFailure()
                       << "quad " << p << " of cell " << keys[p] << " at " << corner.x << "," << corner.y;
            // A horizontal flip swaps the left and right texture coordinates, so the smaller one
            // is the tile's left edge either way.
            const float u = std::min(quad.bottomLeft.texCoord.u, quad.bottomRight.texCoord.u) * image.width;
            const float expected = layer->getTileSet()->getTileRect(layer->getTileGIDAt(pos)).origin.x;
            if (std::fabs(u - expected) > 0.01f)
                return ::testing::AssertionFailure()
                       << "quad " << p << " shows tile at u " << u << ", not " << expected;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(TMXTiledMapTest, BuildsOneChildPerVisibleLayerWithItsIndex) {
    const auto filled = cellsOf(4, 2, [](int x, int) { return uint32_t(x + 1); });
    const std::vector<LayerSpec> layers = {
        {"a", 4, 2, filled},
        {"hidden", 4, 2, filled, false},
        {"empty", 4, 2, std::vector<uint32_t>(8, 0)},
        {"b", 3, 5, cellsOf(3, 5, [](int, int) { return 2u; })},
    };
    const std::string objects =
        " <objectgroup name=\"spawns\"><object name=\"p\" x=\"8\" y=\"8\" width=\"8\" height=\"8\"/></objectgroup>\n";
    std::string xml = mapXml("orthogonal", 4, 5, 8, 8, {{1, "tiles.png", 8, 8}}, layers, objects);
    // The properties are spliced in ahead of the first tileset, so they belong to the map element.
    xml.insert(xml.find(" <tileset"), " <properties><property name=\"stage\" value=\"3\"/></properties>\n");
    TMXTiledMap* map = TMXTiledMap::createWithXML(xml, dir);
    ASSERT_NE(map, nullptr);

    ASSERT_EQ(map->getChildrenCount(), 2);
    EXPECT_EQ(map->getLayer("a")->getTag(), 0);
    EXPECT_EQ(map->getLayer("a")->getLocalZOrder(), 0);
    // The hidden layer uses no index, the empty one uses one without a node.
    EXPECT_EQ(map->getLayer("b")->getTag(), 2);
    EXPECT_EQ(map->getLayer("b")->getLocalZOrder(), 2);
    EXPECT_EQ(map->getLayer("hidden"), nullptr);
    EXPECT_EQ(map->getLayer("empty"), nullptr);
    // The empty layer is counted although it has no node; the hidden one is not.
    EXPECT_EQ(map->getLayerCount(), 3);
    // No single layer is this large: a covers 32 by 16 pixels and b 24 by 40, so the width comes
    // from one and the height from the other.
    EXPECT_TRUE(sizeIs(map->getContentSize(), 32, 40));
    ASSERT_NE(map->getObjectGroup("spawns"), nullptr);
    EXPECT_EQ(map->getObjectGroup("spawns")->getObjects().size(), 1u);
    EXPECT_EQ(map->getObjectGroup("none"), nullptr);
    EXPECT_EQ(map->getProperty("stage").asInt(), 3);
    EXPECT_EQ(map->getDescription(), "<TMXTiledMap | Tag = -1, Layers = 2");
    EXPECT_EQ(map->getLayer("a")->getDescription(), "<TMXLayer | tag = 0, size = 8,8>");
    EXPECT_EQ(map->getLayer("a")->getTextureAtlas()->getTotalQuads(), 8);
}

TEST_F(TMXTiledMapTest, UnreadableInputGivesNoMapAndAMissingImageNoLayer) {
    EXPECT_EQ(TMXTiledMap::create(dir + "/absent.tmx"), nullptr);
    EXPECT_EQ(TMXTiledMap::createWithXML("<map><layer", dir), nullptr);

    const auto cells = cellsOf(2, 2, [](int, int) { return 1u; });
    TMXTiledMap* map = TMXTiledMap::createWithXML(
        mapXml("orthogonal", 2, 2, 8, 8, {{1, "absent.png", 8, 8}}, {{"a", 2, 2, cells}, {"b", 2, 2, cells}}), dir);
    // A missing image is milder than unreadable XML: the map exists and counts both layers, but
    // neither gets a node.
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getChildrenCount(), 0);
    EXPECT_EQ(map->getLayerCount(), 2);
}

TEST_F(TMXTiledMapTest, ALayerIsDrawnWithTheLastTilesetItsCellsReach) {
    // The image has to be on disk before the map looks for it. The wrapper is needed because a
    // fatal failure inside a helper ends only the helper.
    ASSERT_NO_FATAL_FAILURE(write("second.png", tilesetPng(8, 8)));
    // GIDs 1..40 over tilesets starting at 1 and 33: the second draws, lower GIDs are skipped.
    const auto cells = cellsOf(8, 5, [](int x, int y) { return uint32_t(y * 8 + x + 1); });
    TMXTiledMap* map = TMXTiledMap::createWithXML(
        mapXml("orthogonal", 8, 5, 8, 8, {{1, "tiles.png", 8, 8}, {33, "second.png", 8, 8}}, {{"g", 8, 5, cells}}),
        dir);
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = map->getLayer("g");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getTileSet()->_firstGid, 33);
    // Row 4 alone holds GIDs 33 to 40, which gives eight quads, the first at cell index 4 * 8 + 0
    // = 32.
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 8);
    EXPECT_EQ(layer->getAtlasIndexArray().front(), 32);
    // Cells the tileset does not draw are still answered, and changing one gives it a quad.
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 0)), 1u);
    EXPECT_EQ(layer->getTileAt(Vec2(0, 0)), nullptr);
    layer->setTileGID(34, Vec2(0, 0));
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 9);
    // This cell holds GID 2 and has no quad, so its GID must be cleared without taking a quad from
    // another cell.
    layer->removeTileAt(Vec2(1, 0));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0)), 0u);
    EXPECT_TRUE(consistent(layer));
}

TEST_F(TMXTiledMapTest, GIDQueriesOutsideTheLayerAreAnsweredWithoutReading) {
    auto cells = std::vector<uint32_t>(12, 1);
    // Index 5 in a layer 4 wide is cell (1, 1); the top bit is the horizontal flip, the rest is
    // GID 5.
    cells[5] = 0x80000005u;
    TMXTiledMap* map = orthogonal(cells, 4, 3);
    ASSERT_NE(map, nullptr);
    TMXLayer* layer = map->getLayer("ground");
    // One step past each edge, then two numeric edge cases: -0.5 would truncate to column 0, and
    // 1e9 on both axes makes y * 4 + x about 5e9, more than 32 bits hold.
    const Vec2 outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {-0.5f, 0}, {1e9f, 1e9f}};
    for (const Vec2& pos : outside) {
        // The marker 123 shows that an outside query leaves the caller's flags alone. Its result,
        // 0xFFFFFFFF, stays distinct from 0, an empty cell.
        uint32_t flags = 123;
        EXPECT_EQ(layer->getTileGIDAt(pos, &flags), 0xFFFFFFFFu) << pos.x << "," << pos.y;
        EXPECT_EQ(flags, 123u);
        EXPECT_EQ(layer->getTileAt(pos), nullptr);
        layer->setTileGID(2, pos);
        layer->removeTileAt(pos);
    }
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 12);
    uint32_t flags = 0;
    EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 1), &flags), 5u);
    EXPECT_EQ(flags, 0x80000000u);
    EXPECT_TRUE(consistent(layer));
}

TEST_F(TMXTiledMapTest, CellPositionsFollowTheOrientation) {
    // Rows count from the top but positions from the bottom, so orthogonal cell (0, 0) has y = (3
    // - 0 - 1) * 6 = 12. Isometric cell (3, 2) gives x = 4 * (4 + 3 - 2 - 1) = 16 and y = 3 * (6 -
    // 3 - 2 - 2) = -3, below the layer's origin. Staggered rows are half a tile, 3, apart.
    struct Case {
        const char* orientation;
        std::string extra; // map attributes
        Vec2 cell;
        Vec2 expected;
    };
    // 4 x 3 layer, 8 x 6 map tiles.
    const Case cases[] = {
        {"orthogonal", "", {0, 0}, {0, 12}},
        {"orthogonal", "", {3, 2}, {24, 0}},
        {"isometric", "", {0, 0}, {12, 12}},
        {"isometric", "", {3, 2}, {16, -3}},
        {"staggered", "", {1, 1}, {12, 3}},
        {"staggered", "", {1, 2}, {8, 0}},
        {"hexagonal", " staggeraxis=\"y\" staggerindex=\"odd\" hexsidelength=\"2\"", {1, 1}, {12, 4}},
        {"hexagonal", " staggeraxis=\"y\" staggerindex=\"even\" hexsidelength=\"2\"", {1, 1}, {4, 4}},
        {"hexagonal", " staggeraxis=\"x\" staggerindex=\"even\" hexsidelength=\"2\"", {1, 0}, {5, 15}},
        {"hexagonal", " staggeraxis=\"x\" staggerindex=\"odd\" hexsidelength=\"2\"", {1, 0}, {5, 9}},
    };
    // With a hex side of 2, rows staggered along y are (6 + 2) / 2 = 4 apart and columns staggered
    // along x (8 + 2) / 2 = 5. The stagger index sets the direction of the half-tile shift: cell
    // (1, 1) moves from x 8 to 12 for odd, to 4 for even.
    for (const Case& c : cases) {
        std::string xml =
            mapXml(c.orientation, 4, 3, 8, 6, {{1, "tiles.png", 8, 8}}, {{"g", 4, 3, std::vector<uint32_t>(12, 1)}});
        // The first width attribute is the map element's, so the stagger attributes land there.
        xml.insert(xml.find(" width="), c.extra);
        TMXTiledMap* map = TMXTiledMap::createWithXML(xml, dir);
        ASSERT_NE(map, nullptr) << c.orientation;
        TMXLayer* layer = map->getLayer("g");
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getPositionAt(c.cell), c.expected)
            << c.orientation << c.extra << " cell " << c.cell.x << "," << c.cell.y << " at "
            << layer->getPositionAt(c.cell).x << "," << layer->getPositionAt(c.cell).y;
        // Keys are not cell indices on maps staggered along x.
        if (c.extra.find("staggeraxis=\"x\"") == std::string::npos) {
            EXPECT_TRUE(consistent(layer));
        }
    }
}

TEST_F(TMXTiledMapTest, ColumnStaggeredHexLayersEditTheCellsAsked) {
    // Keys do not follow cell indices here, so quads, cells and counts are checked directly
    // instead of through consistent.
    for (const char* index : {"even", "odd"}) {
        std::string xml = mapXml("hexagonal", 5, 2, 8, 8, {{1, "tiles.png", 8, 8}},
                                 {{"g", 5, 2, cellsOf(5, 2, [](int x, int y) { return uint32_t(x + 1); })}});
        xml.insert(xml.find(" width="),
                   std::string(" staggeraxis=\"x\" hexsidelength=\"4\" staggerindex=\"") + index + "\"");
        TMXTiledMap* map = TMXTiledMap::createWithXML(xml, dir);
        ASSERT_NE(map, nullptr);
        TMXLayer* layer = map->getLayer("g");
        // The shifted half of each row's columns is added first.
        const Vec2 first = std::string(index) == "even" ? Vec2(1, 0) : Vec2(0, 0);
        const TexturedQuad& quad = layer->getTextureAtlas()->getQuads()[0];
        EXPECT_EQ(Vec2(quad.bottomLeft.position.x, quad.bottomLeft.position.y), layer->getPositionAt(first)) << index;

        Sprite* tile = layer->getTileAt(Vec2(3, 1));
        ASSERT_NE(tile, nullptr);
        tile->updateTransform();
        const TexturedQuad& shared = layer->getTextureAtlas()->getQuads()[tile->getAtlasIndex()];
        EXPECT_EQ(Vec2(shared.bottomLeft.position.x, shared.bottomLeft.position.y), layer->getPositionAt(Vec2(3, 1)))
            << index;
        // Three routes of editing: removing the sprite empties (3, 1), index 8; removeTileAt
        // empties (2, 0), index 2; setTileGID changes (4, 1), index 9, which keeps its quad.
        tile->removeFromParent();
        layer->removeTileAt(Vec2(2, 0));
        layer->setTileGID(7, Vec2(4, 1));
        for (int i = 0; i < 10; ++i) {
            const Vec2 pos(float(i % 5), float(i / 5));
            // Untouched cells must still read column + 1, as cell 6 does with 6 % 5 + 1 = 2, so no
            // edit hit a neighbour.
            const uint32_t expected = i == 8 || i == 2 ? 0u : i == 9 ? 7u : uint32_t(i % 5 + 1);
            EXPECT_EQ(layer->getTileGIDAt(pos), expected) << index << " cell " << i;
        }
        EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 8);
        EXPECT_EQ(layer->getAtlasIndexArray().size(), 8u);
    }
}

TEST_F(TMXTiledMapTest, FlipFlagsTurnTileSprites) {
    // Bits 0x8, 0x4 and 0x2 of the top digit flip horizontally, vertically and diagonally.
    // Mirroring alone cannot express a diagonal flip, so it becomes a quarter turn: 270 degrees
    // plus an X flip on its own, a plain 90 with the horizontal bit.
    struct Case {
        uint32_t flags;
        float rotation;
        bool flippedX;
        bool flippedY;
    };
    const Case cases[] = {
        {0x80000000u, 0, true, false},   {0x40000000u, 0, false, true},    {0x20000000u, 270, true, false},
        {0xA0000000u, 90, false, false}, {0x60000000u, 270, false, false}, {0xE0000000u, 90, true, false},
    };
    for (const Case& c : cases) {
        TMXTiledMap* map = orthogonal(std::vector<uint32_t>(4, 1), 2, 2);
        TMXLayer* layer = map->getLayer("ground");
        // Fetched before the flags are set, so a live sprite has to be turned, not just a new one
        // built correctly.
        Sprite* tile = layer->getTileAt(Vec2(1, 0));
        ASSERT_NE(tile, nullptr);
        layer->setTileGID(2, Vec2(1, 0), c.flags);
        EXPECT_EQ(tile->getRotation(), c.rotation) << std::hex << c.flags;
        EXPECT_EQ(tile->isFlippedX(), c.flippedX) << std::hex << c.flags;
        EXPECT_EQ(tile->isFlippedY(), c.flippedY) << std::hex << c.flags;
        // A turned tile must rotate about its middle to stay on its cell, whose lower-left corner
        // is (8, 8) and middle (12, 12).
        const bool diagonal = (c.flags & 0x20000000u) != 0;
        EXPECT_EQ(tile->getAnchorPoint(), diagonal ? Vec2(0.5f, 0.5f) : Vec2::ZERO);
        EXPECT_EQ(tile->getPosition(), diagonal ? Vec2(12, 12) : Vec2(8, 8));
        uint32_t flags = 0;
        EXPECT_EQ(layer->getTileGIDAt(Vec2(1, 0), &flags), 2u);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(TMXTiledMapTest, TileSpritesShareTheirQuadAndFollowGIDChanges) {
    TMXTiledMap* map = orthogonal(cellsOf(8, 8, [](int x, int) { return uint32_t(x % 3 + 1); }));
    TMXLayer* layer = map->getLayer("ground");
    Sprite* tile = layer->getTileAt(Vec2(2, 3));
    ASSERT_NE(tile, nullptr);
    // A second request returns the same sprite, and the sprite uses the cell's existing quad, so
    // the atlas stays at 64.
    EXPECT_EQ(layer->getTileAt(Vec2(2, 3)), tile);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 64);
    // Row 3 of 8 lies (8 - 3 - 1) * 8 = 32 above the bottom; the tag is 3 * 8 + 2 = 26.
    EXPECT_EQ(tile->getPosition(), Vec2(16, 32));
    EXPECT_EQ(tile->getTag(), 26);

    layer->setTileGID(5, Vec2(2, 3));
    EXPECT_TRUE(rectIs(tile->getTextureRect(), 32, 0, 8, 8));
    EXPECT_EQ(layer->getTileGIDAt(Vec2(2, 3)), 5u);

    // The same GID and flags change nothing; GID 0 removes the tile and its sprite.
    layer->setTileGID(5, Vec2(2, 3));
    EXPECT_EQ(layer->getChildrenCount(), 1);
    // The layer drops the sprite here, so tile must not be used after this line.
    layer->setTileGID(0, Vec2(2, 3));
    EXPECT_EQ(layer->getChildrenCount(), 0);
    EXPECT_EQ(layer->getTextureAtlas()->getTotalQuads(), 63);
    EXPECT_TRUE(consistent(layer));

    // Removing the sprite itself empties its cell.
    Sprite* other = layer->getTileAt(Vec2(7, 7));
    other->removeFromParent();
    EXPECT_EQ(layer->getTileGIDAt(Vec2(7, 7)), 0u);
    EXPECT_TRUE(consistent(layer));
    // Foreign children are refused.
    layer->addChild(Node::create(), 0, 99);
    EXPECT_EQ(layer->getChildrenCount(), 0);
}

TEST_F(TMXTiledMapTest, RandomEditsKeepCellsQuadsAndSpritesInStep) {
    // The fixed seed makes the generator repeat its sequence, so a failing step can be replayed.
    std::mt19937 random(7);
    TMXTiledMap* map =
        orthogonal(cellsOf(8, 8, [&](int, int) { return uint32_t(random() % 3 == 0 ? 0 : random() % 8 + 1); }));
    TMXLayer* layer = map->getLayer("ground");
    ASSERT_TRUE(consistent(layer));
    for (int step = 0; step < 400; ++step) {
        const Vec2 pos(float(random() % 8), float(random() % 8));
        // Setting may draw GID 0 and then removes a tile. Only the horizontal flag is mixed in,
        // because consistent expects the quad's lower-left corner to stay in place.
        switch (random() % 5) {
            case 0:
            case 1:
                layer->setTileGID(uint32_t(random() % 9), pos, random() % 2 ? 0x80000000u : 0u);
                break;
            case 2:
                layer->removeTileAt(pos);
                break;
            case 3:
                // Called for its effect: a filled cell gets a sprite that later edits must keep in
                // step.
                layer->getTileAt(pos);
                break;
            default:
                // Without a child the modulo below would divide by zero.
                if (layer->getChildrenCount() > 0)
                    layer->removeChild(layer->getChildren().at(random() % layer->getChildrenCount()), true);
                break;
        }
        ASSERT_TRUE(consistent(layer)) << "after step " << step;
    }
}

TEST_F(TMXTiledMapTest, EditedTilesShowInTheNextFrame) {
    TMXTiledMap* map = orthogonal(cellsOf(8, 8, [](int, int) { return 1u; }));
    TMXLayer* layer = map->getLayer("ground");
    layer->setTileGID(2, Vec2(0, 7)); // lower-left cell
    layer->removeTileAt(Vec2(7, 0));  // upper-right cell
    layer->getTileAt(Vec2(3, 3))->setColor(Color3B(0, 0, 0));
    show(map);
    using testing_support::rgbaNear;
    // Pixels count from the lower left. (28, 35) lies in cell (3, 3), which spans x 24 to 31 and y
    // 32 to 39; (40, 20) lies in untouched cell (5, 5) and shows tile 1.
    EXPECT_TRUE(rgbaNear(pixelAt(3, 3), {0, 255, 0, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(60, 60), {0, 0, 0, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(28, 35), {0, 0, 0, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(40, 20), {255, 0, 0, 255}));
}

TEST_F(TMXTiledMapTest, VertexZComesFromTheLayerProperty) {
    TMXTiledMap* fixed = orthogonal(std::vector<uint32_t>(4, 1), 2, 2, "<property name=\"em_vertexz\" value=\"5\"/>");
    EXPECT_EQ(fixed->getLayer("ground")->getTileAt(Vec2(0, 0))->getPositionZ(), 5.0f);
    EXPECT_EQ(fixed->getLayer("ground")->getProperty("em_vertexz").asString(), "5");
    EXPECT_TRUE(fixed->getLayer("ground")->getProperty("none").isNull());

    TMXTiledMap* automatic = orthogonal(
        std::vector<uint32_t>(4, 1), 2, 2,
        "<property name=\"em_vertexz\" value=\"automatic\"/><property name=\"em_alpha_func\" value=\"0.5\"/>");
    TMXLayer* layer = automatic->getLayer("ground");
    // Automatic z rises by one per row: of two rows, row 0 gets -2 and row 1 gets -1.
    EXPECT_EQ(layer->getTileAt(Vec2(1, 0))->getPositionZ(), -2.0f);
    EXPECT_EQ(layer->getTileAt(Vec2(1, 1))->getPositionZ(), -1.0f);
    // Alpha testing discards transparent pixels, which would otherwise write depth and hide tiles
    // behind them.
    EXPECT_EQ(layer->getGLProgramState()->getGLProgram(),
              GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST));
}

} // namespace
