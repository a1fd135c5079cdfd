/*
 * Turns a small text map and tile list into a tileset and a TMX file, loads that file with the
 * engine's own map classes and compares GIDs cell by cell. Bad maps must fail the run and give
 * their reason in toolErrors. Both tests go through make(), which builds the tileset before the
 * map.
 */
#include <gtest/gtest.h>

#include <string>

#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "tools/bundle/BundleToolFixture.h"

namespace {

// A tileset of 12 tiles, 4 a row, and a 4x4 map with a filled ground layer and marker tiles.
const char* const kTiles =
    "size 50x50 columns=4 count=12\n"
    "1-12 ground color=6aa84f\n"
    "5    rock color=3a6ed6\n"
    "9-10 water\n";

// The corners of deco hold 9 and 10 crosswise, so a map flipped top to bottom or left to right
// would give other GIDs at the cells read below.
const char* const kMap =
    "size 4x4\n"
    "layer stage fill=2\n"
    "layer unit\n"
    "0 0 0 0\n"
    "0 5 0 0\n"
    "0 0 0 0\n"
    "0 0 0 12\n"
    "layer deco\n"
    "9 0 0 10\n"
    "0 0 0 0\n"
    "0 0 0 0\n"
    "10 0 0 9\n";

class TmxGeneratorTest : public bundle_test::BundleToolFixture {
protected:
    // The map script runs only if the tileset script succeeded. Both get the same tiles.txt, so
    // the GID range of the map belongs to that tileset.
    bool make(const std::string& map) {
        source("maps/tiles.txt", kTiles);
        source("maps/m.map", map);
        return runTool("make_tileset.py", {path("maps/tiles.txt"), path("out/battleTiles.png")}) &&
               runTool("make_tmx.py", {path("maps/m.map"), path("maps/tiles.txt"), path("out/m.tmx")});
    }
};

TEST_F(TmxGeneratorTest, LayersCarryTheirGidsInTmxOrder) {
    ASSERT_TRUE(make(kMap)) << toolErrors;
    ember::TMXTiledMap* map = ember::TMXTiledMap::create(path("out/m.tmx"));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->getMapSize().width, 4);
    EXPECT_EQ(map->getMapSize().height, 4);
    EXPECT_EQ(map->getLayerCount(), 3);
    ember::TMXLayer* stage = map->getLayer("stage");
    ember::TMXLayer* unit = map->getLayer("unit");
    ember::TMXLayer* deco = map->getLayer("deco");
    ASSERT_TRUE(stage && unit && deco);
    EXPECT_EQ(stage->getTileGIDAt(ember::Vec2(0, 0)), 2u);
    EXPECT_EQ(stage->getTileGIDAt(ember::Vec2(3, 3)), 2u);
    // Row 0 is the top row, as the battle world reads it.
    EXPECT_EQ(unit->getTileGIDAt(ember::Vec2(1, 1)), 5u);
    // 12 is the highest GID of a 12-tile set; BadMapsFail shows that 13 is refused.
    EXPECT_EQ(unit->getTileGIDAt(ember::Vec2(3, 3)), 12u);
    // GID 0 means a cell without a tile.
    EXPECT_EQ(unit->getTileGIDAt(ember::Vec2(0, 0)), 0u);
    EXPECT_EQ(deco->getTileGIDAt(ember::Vec2(3, 0)), 10u);
    EXPECT_EQ(deco->getTileGIDAt(ember::Vec2(0, 3)), 10u);
    EXPECT_EQ(deco->getTileGIDAt(ember::Vec2(3, 3)), 9u);
}

TEST_F(TmxGeneratorTest, BadMapsFail) {
    struct Case {
        const char* what;
        const char* map;
        const char* expected;
    };
    // The limits are tested one step past their end: 101 tiles where 100 are allowed, GID 13 where
    // the tileset stops at 12.
    const Case cases[] = {
        {"wider than 100 tiles", "size 101x4\nlayer stage fill=1\n", "1 to 100 tiles"},
        {"a GID past the tileset", "size 2x1\nlayer stage\n1 13\n", "GIDs run from 0"},
        {"a short row", "size 2x2\nlayer stage\n1 1\n1\n", "the map is 2 wide"},
        {"too few rows", "size 2x2\nlayer stage\n1 1\n", "has 1 rows"},
        {"a layer without tiles", "size 2x2\nlayer stage\n", "no rows and no fill"},
        {"rows before a layer", "size 2x2\n1 1\n", "after a `layer` line"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(make(c.map)) << c.what;
        EXPECT_NE(toolErrors.find(c.expected), std::string::npos) << c.what << ": " << toolErrors;
    }
}

} // namespace
