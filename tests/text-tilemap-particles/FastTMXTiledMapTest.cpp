/*
 * Checks the fast tile map through what it builds (layers, quads, primitives, tile sprites) and
 * through pixels read back after drawing. Most tests build a one-layer map from XML with
 * orthogonal(), put it on the stage with show(), and call frame() after a change before they look
 * at the result. Cell rows count down from the top while positions and pixels count up from the
 * bottom, so the last row lies at y = 0. In the default tileset GID 1 is red, 2 green and 3 blue,
 * which lets one pixel tell which tile was drawn.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TileMapFixture.h"
#include "ember/renderer/Primitive.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/FastTMXLayer.h"
#include "ember/text-tilemap-particles/FastTMXTiledMap.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"

using namespace ember;
using namespace tilemap_test;
using testing_support::rgbaNear;
using FastMap = ember::experimental::TMXTiledMap;
using FastLayer = ember::experimental::TMXLayer;

namespace {

// What a pixel shows where no tile covers it.
const Rgba kBackground{0, 0, 0, 255};

class FastTMXTiledMapTest : public TileMapStage {
protected:
    // `cells` holds the GIDs row by row from the top, width * height of them, with flip flags in
    // the high bits. The layer is always named "ground", the name the tests look up.
    FastMap* orthogonal(const std::vector<uint32_t>& cells, int width, int height, const std::string& properties = "",
                        const TilesetSpec& tileset = {1, "tiles.png", 8, 8}) {
        LayerSpec layer{"ground", width, height, cells, true, properties};
        return FastMap::createWithXML(mapXml("orthogonal", width, height, 8, 8, {tileset}, {layer}), dir);
    }
    // Steps through the vertices in memory order from topLeft on. For an unflipped tile that order
    // is lower left, upper left, lower right, upper right, whatever the member names suggest.
    static Vec2 at(const TexturedQuad* quad, int vertex) {
        const TexturedVertex* v = &quad->topLeft + vertex;
        return Vec2(v->position.x, v->position.y);
    }
    static int visibleQuads(FastLayer* layer) {
        int total = 0;
        for (const auto& entry : layer->getVisibleCounts()) total += entry.second;
        return total;
    }
};

// Four layers go in and two come out. "b" gets tag 2, so one of the two skipped layers still uses
// up a tag: a layer's tag is neither its place in the XML nor its place among the children.
TEST_F(FastTMXTiledMapTest, BuildsVisibleLayersAndSkipsTheUndrawable) {
    const auto filled = cellsOf(4, 4, [](int x, int) { return uint32_t(x + 1); });
    ASSERT_NO_FATAL_FAILURE(write("unused.png", tilesetPng(8, 8)));
    FastMap* map = FastMap::createWithXML(mapXml("orthogonal", 4, 4, 8, 8, {{1, "tiles.png", 8, 8}},
                                                 {{"a", 4, 4, filled},
                                                  {"hidden", 4, 4, filled, false},
                                                  {"empty", 4, 4, std::vector<uint32_t>(16, 0)},
                                                  {"b", 4, 4, filled}}),
                                          dir);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getChildrenCount(), 2);
    EXPECT_EQ(map->getLayer("a")->getTag(), 0);
    EXPECT_EQ(map->getLayer("b")->getTag(), 2);
    EXPECT_EQ(map->getLayer("empty"), nullptr);
    EXPECT_TRUE(sizeIs(map->getContentSize(), 32, 32));
    EXPECT_EQ(map->getDescription(), "<FastTMXTiledMap | Tag = -1, Layers = 2");
    EXPECT_EQ(map->getLayer("a")->getDescription(), "<FastTMXLayer | tag = 0, size = 8,8>");

    EXPECT_EQ(FastMap::create(dir + "/absent.tmx"), nullptr);
    // A missing map file gives no map at all, but a missing tileset image still gives a map, just
    // without the layer that needs it.
    FastMap* imageless =
        FastMap::createWithXML(mapXml("orthogonal", 4, 4, 8, 8, {{1, "absent.png", 8, 8}}, {{"a", 4, 4, filled}}), dir);
    ASSERT_NE(imageless, nullptr);
    EXPECT_EQ(imageless->getChildrenCount(), 0);
}

TEST_F(FastTMXTiledMapTest, QuadsFollowFlipFlags) {
    // 8 x 4 tileset tiles on an 8 x 8 grid, so an exchange of width and height shows.
    FastMap* map = orthogonal({1, 0x80000001u, 0x20000001u, 0x40000001u}, 2, 2, "", {1, "wide.png", 8, 4});
    ASSERT_NE(map, nullptr);
    show(map);
    FastLayer* layer = map->getLayer("ground");
    struct Case {
        Vec2 cell;
        Vec2 v0, v1, v2, v3;
    };
    // The map has two rows of 8 pixels, so row 0 starts at y = 8 and row 1 at y = 0. An unflipped
    // tile is 4 high and fills the lower half of its cell: y 8 to 12 in row 0.
    const Case cases[] = {
        {{0, 0}, {0, 8}, {0, 12}, {8, 8}, {8, 12}},
        {{1, 0}, {16, 8}, {16, 12}, {8, 8}, {8, 12}}, // horizontal: left and right exchange
        {{0, 1}, {4, 8}, {0, 8}, {4, 0}, {0, 0}},     // diagonal: 4 wide, 8 high, 0 and 3 exchange
        {{1, 1}, {8, 4}, {8, 0}, {16, 4}, {16, 0}},   // vertical: top and bottom exchange
    };
    for (const Case& c : cases) {
        const TexturedQuad* quad = layer->getQuadAt(c.cell);
        ASSERT_NE(quad, nullptr);
        EXPECT_EQ(at(quad, 0), c.v0) << c.cell.x << "," << c.cell.y;
        EXPECT_EQ(at(quad, 1), c.v1) << c.cell.x << "," << c.cell.y;
        EXPECT_EQ(at(quad, 2), c.v2) << c.cell.x << "," << c.cell.y;
        EXPECT_EQ(at(quad, 3), c.v3) << c.cell.x << "," << c.cell.y;
    }
    // Texture coordinates of tile 1 in a 64 x 4 image: vertex 0 is its lower-left corner.
    const TexturedQuad* plain = layer->getQuadAt(Vec2(0, 0));
    EXPECT_FLOAT_EQ((&plain->topLeft)[0].texCoord.v, 1.0f);
    // Tile 1 ends 8 pixels into the 64-pixel image: 8 / 64 = 0.125.
    EXPECT_FLOAT_EQ((&plain->topLeft)[3].texCoord.u, 0.125f);
}

// With automatic vertex z the rows need different depths, so each of the 10 rows gets a primitive
// of its own over a slice of the index data.
TEST_F(FastTMXTiledMapTest, AutomaticVertexZDrawsOnePrimitivePerRow) {
    FastMap* map =
        orthogonal(std::vector<uint32_t>(40, 2), 4, 10, "<property name=\"em_vertexz\" value=\"automatic\"/>");
    ASSERT_NE(map, nullptr);
    show(map);
    FastLayer* layer = map->getLayer("ground");
    ASSERT_EQ(layer->getPrimitives().size(), 10u);
    int row = 0;
    for (const auto& entry : layer->getPrimitives()) {
        // Keys run from -10 for the top row to -1 for the bottom one. Each tile takes 6 indices,
        // so a row of 4 has 24, and row 3 starts at index 72.
        EXPECT_EQ(entry.first, row - 10);
        EXPECT_EQ(entry.second->getCount(), 6 * 4);
        EXPECT_EQ(entry.second->getStart(), 6 * 4 * row);
        ++row;
    }
    EXPECT_TRUE(rgbaNear(pixelAt(4, 4), {0, 255, 0, 255}));

    // A row emptied later draws nothing, not its old index range.
    for (int x = 0; x < 4; ++x) layer->removeTileAt(Vec2(float(x), 9));
    frame();
    // Row 9 has key 9 - 10 = -1 and covers y 0 to 8. Its primitive remains with a count of 0,
    // while the pixel at y = 12 shows that row 8 is untouched.
    EXPECT_EQ(layer->getPrimitives().at(-1)->getCount(), 0);
    EXPECT_TRUE(rgbaNear(pixelAt(4, 4), kBackground));
    EXPECT_TRUE(rgbaNear(pixelAt(4, 12), {0, 255, 0, 255}));
}

// Asking for a tile's sprite moves that tile out of the layer's quads and into a child sprite.
// From then on GID changes and removal must reach the sprite as well.
TEST_F(FastTMXTiledMapTest, TileSpritesReplaceTheirQuads) {
    FastMap* map = orthogonal(std::vector<uint32_t>(64, 1), 8, 8);
    show(map);
    FastLayer* layer = map->getLayer("ground");
    Sprite* tile = layer->getTileAt(Vec2(0, 7));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(layer->getTileAt(Vec2(0, 7)), tile);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 7)), 1u);
    EXPECT_EQ(tile->getPosition(), Vec2(0, 0));
    // A black sprite looks like the background, so a quad still drawn in that cell would show up
    // as red.
    tile->setColor(Color3B(0, 0, 0));
    frame();
    EXPECT_EQ(layer->getQuadAt(Vec2(0, 7)), nullptr);
    EXPECT_TRUE(rgbaNear(pixelAt(3, 3), kBackground));

    layer->setTileGID(3, Vec2(0, 7), 0x80000000u);
    // GID 3 is the third tile, at x = (3 - 1) * 8 = 16. The flip flag ends up on the sprite, and
    // the GID read back is without it.
    EXPECT_TRUE(rectIs(tile->getTextureRect(), 16, 0, 8, 8));
    EXPECT_TRUE(tile->isFlippedX());
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 7)), 3u);

    layer->removeTileAt(Vec2(0, 7));
    // Removing the tile takes its sprite out of the layer too.
    EXPECT_EQ(layer->getChildrenCount(), 0);
    EXPECT_EQ(layer->getTileGIDAt(Vec2(0, 7)), 0u);
    EXPECT_EQ(layer->getTileAt(Vec2(0, 7)), nullptr);

    // A changed GID shows in the next frame; the same GID and flags change nothing.
    layer->setTileGID(2, Vec2(7, 0));
    layer->setTileGID(1, Vec2(6, 0));
    frame();
    EXPECT_TRUE(rgbaNear(pixelAt(60, 60), {0, 255, 0, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(52, 60), {255, 0, 0, 255}));
}

TEST_F(FastTMXTiledMapTest, CoordinatesOutsideTheLayerChangeNothing) {
    FastMap* map = orthogonal(std::vector<uint32_t>(12, 1), 4, 3);
    FastLayer* layer = map->getLayer("ground");
    // One step past each edge of a 4 x 3 layer, and a valid column with a huge row: 1e9 * 4 would
    // not fit a 32-bit int if it were turned into a cell index.
    const Vec2 outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {3, 1e9f}};
    for (const Vec2& pos : outside) {
        // All bits set means outside the layer, as distinct from 0 for an empty cell.
        EXPECT_EQ(layer->getTileGIDAt(pos), 0xFFFFFFFFu) << pos.x << "," << pos.y;
        EXPECT_EQ(layer->getTileAt(pos), nullptr);
        layer->setTileGID(2, pos);
        layer->removeTileAt(pos);
    }
    EXPECT_EQ(layer->getChildrenCount(), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(layer->getTiles()[i], 1u);
}

TEST_F(FastTMXTiledMapTest, CullingKeepsEveryTileInViewAndDropsFarOnes) {
    // 40 x 40 cells of 8 pixels, centred under a 64 x 64 view.
    FastMap* map = orthogonal(cellsOf(40, 40, [](int x, int y) { return uint32_t((x + y) % 2 + 1); }), 40, 40);
    // The map is 320 pixels wide, so (64 - 320) / 2 = -128 centres it under the view.
    map->setPosition(Vec2(-128, -128));
    show(map);
    FastLayer* layer = map->getLayer("ground");
    const int visible = visibleQuads(layer);
    // The view covers exactly 8 x 8 cells. Culling may keep a margin around them, so 64 is a lower
    // bound, and 1600 would mean nothing was culled.
    EXPECT_GE(visible, 64);
    EXPECT_LT(visible, 1600);
    // Corners of the view: cell (16, 23) lies at the lower left, (23, 16) at the upper right.
    EXPECT_TRUE(rgbaNear(pixelAt(1, 1), {0, 255, 0, 255}));
    // Cells (16, 23) and (23, 16) both sum to 39, which is odd, so they hold GID 2, green. The
    // pixel at x = 9 lies in (17, 23), sum 40, so GID 1, red.
    EXPECT_TRUE(rgbaNear(pixelAt(62, 62), {0, 255, 0, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(9, 1), {255, 0, 0, 255}));

    // Moving the map re-culls.
    map->setPosition(Vec2(-256, -256));
    frame();
    // The view now starts at column 32: its corners are cells (32, 7) and (39, 0), again with the
    // odd sum 39.
    EXPECT_TRUE(rgbaNear(pixelAt(1, 1), {0, 255, 0, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(62, 62), {0, 255, 0, 255}));
}

// 130 x 130 tiles at four vertices each make 67600 vertices, more than the 65536 a 16-bit index
// can address.
TEST_F(FastTMXTiledMapTest, LayersPastSixteenBitIndicesStillDraw) {
    FastMap* map = orthogonal(cellsOf(130, 130, [](int x, int) { return uint32_t(x % 3 + 1); }), 130, 130);
    ASSERT_NE(map, nullptr);
    map->setPosition(Vec2(-8 * 126, 0)); // the view shows the last columns and the bottom rows
    show(map);
    EXPECT_TRUE(rgbaNear(pixelAt(3, 3), {255, 0, 0, 255}));   // column 126
    EXPECT_TRUE(rgbaNear(pixelAt(11, 60), {0, 255, 0, 255})); // column 127
    EXPECT_TRUE(rgbaNear(pixelAt(19, 30), {0, 0, 255, 255})); // column 128
    // x = 35 is map pixel 1008 + 35 = 1043, in column 130, and the last column is 129.
    EXPECT_TRUE(rgbaNear(pixelAt(35, 3), kBackground));       // past the last column
}

} // namespace
