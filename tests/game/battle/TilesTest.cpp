#include <gtest/gtest.h>

#include <cmath>

#include "BattleFixture.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

namespace {

TEST(TileGeometry, PointsToTilesAndBack) {
    const ember::Size map(40.0f, 30.0f);
    struct Case {
        ember::Vec2 point;
        TilePoint tile;
    };
    const Case cases[] = {
        {{-10, -10}, {0, 29}},   // below and left of the map: the bottom-left tile
        {{25, 1475}, {0, 0}},    // the top-left tile's centre
        {{2500, 700}, {39, 16}}, // right of the map: the last column
        {{120, 1600}, {2, 0}},   // above the map: the top row
        {{49.9f, 50}, {0, 29}},  {{50, 50.1f}, {1, 28}},
    };
    for (const Case& c : cases) {
        TilePoint tile = HelloWorld::tileOfPoint(c.point, map);
        EXPECT_EQ(tile, c.tile) << c.point.x << "," << c.point.y << " -> " << tile.x << "," << tile.y;
    }
}

TEST(TileGeometry, BlockingGids) {
    for (uint32_t gid = 0; gid < 200; ++gid) {
        bool soil = (gid >= 141 && gid <= 145) || (gid >= 151 && gid <= 155) || (gid >= 161 && gid <= 163);
        EXPECT_EQ(HelloWorld::isBlockedSoilGid(gid), soil) << gid;
        EXPECT_EQ(HelloWorld::isBlockerGid(gid), gid == 48 || gid == 49) << gid;
    }
}

TEST(TileGeometry, TargetPriority) {
    Movable* soldier = Movable::create(1, 10, "x.png", 0.0f);
    Movable* tower = Movable::create(12, 10, "x.png", 0.0f);
    tower->isBuilding = true;
    tower->attackKind = 1;
    Movable* farm = Movable::create(9, 10, "x.png", 0.0f);
    farm->isBuilding = true;
    farm->attackKind = 2;
    EXPECT_EQ(HelloWorld::getTargetPriority(nullptr), 0);
    EXPECT_EQ(HelloWorld::getTargetPriority(soldier), 2);
    EXPECT_EQ(HelloWorld::getTargetPriority(tower), 1);
    EXPECT_EQ(HelloWorld::getTargetPriority(farm), 0);
    for (Movable* unit : {soldier, tower, farm}) unit->release();
}

class WalkQueryTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        auto deco = grid(10, 8);
        auto soil = grid(10, 8, 1);
        deco[2][3] = 48;  // blocker
        deco[2][4] = 49;  // tree ground
        soil[5][6] = 152; // water
        soil[5][7] = 140; // walkable soil
        auto unit = grid(10, 8);
        unit[7][9] = 62; // a way point: a layer without any tile is not loaded at all
        writeMap("walk.tmx", 10, 8, {{"unit", unit}, {"stage", grid(10, 8, 1)}, {"soil", soil}, {"deco", deco}});
        makeWorld();
        ASSERT_TRUE(world->loadMapFile("walk.tmx"));
    }
};

TEST_F(WalkQueryTest, TileWalkabilityReadsTheLayers) {
    struct Case {
        TilePoint tile;
        bool walkable;
    };
    const Case cases[] = {{{0, 0}, true},   {{3, 2}, false},  {{4, 2}, false}, {{6, 5}, false}, {{7, 5}, true},
                          {{-1, 0}, false}, {{10, 0}, false}, {{9, 7}, true},  {{0, 8}, false}};
    for (const Case& c : cases) EXPECT_EQ(world->isTileWalkable(c.tile), c.walkable) << c.tile.x << "," << c.tile.y;
    // The walk grid was built from the same layers; isWalkable answers "blocked".
    EXPECT_TRUE(world->isWalkable({3, 2}));
    EXPECT_TRUE(world->isWalkable({6, 5}));
    EXPECT_FALSE(world->isWalkable({7, 5}));
    EXPECT_EQ(game()->walkGrid[3][2], 1);
    EXPECT_EQ(game()->walkGrid[0][0], 0);
}

TEST_F(WalkQueryTest, StraightLineSamples) {
    // Tile (3, 2) covers x 150-200, y (8 - 2 - 1) * 50 = 250-300.
    const ember::Vec2 a(25, 275);
    EXPECT_FALSE(world->isPathBlocked(a, a));
    EXPECT_FALSE(world->isPathBlocked({160, 200}, {160, 240})); // under 50 points: never blocked
    EXPECT_TRUE(world->isPathBlocked(a, {475, 275}));
    EXPECT_FALSE(world->isPathBlocked({25, 25}, {475, 25}));
    // A line that ends inside the blocked tile: the 50-point sample at x 175 lies inside it.
    EXPECT_TRUE(world->isPathBlocked({75, 275}, {180, 275}));
    // Ending just inside it, with no sample inside before passing the end.
    EXPECT_FALSE(world->isPathBlocked({110, 275}, {155, 275}));
}

TEST_F(WalkQueryTest, StandingAloneAndSteppingAside) {
    EnemyBase* a = world->createUnit(1, 0, false, world->tileToPosition(1, 1), "swordman", 1, "swordmanStand0.png");
    EnemyBase* b = world->createUnit(1, 1, false, world->tileToPosition(1, 1), "swordman", 1, "swordmanStand0.png");
    world->ownUnits.pushBack(a);
    world->enemyUnits.pushBack(b);
    EXPECT_FALSE(world->isStandingAlone(a));
    EXPECT_FALSE(world->isStandingAlone(b));
    b->setPosition(b->getPosition() + ember::Vec2(0.01f, 0.0f));
    EXPECT_TRUE(world->isStandingAlone(a));
    EXPECT_TRUE(world->isStandingAlone(b));

    // Going idle on the same spot sends one of them to a neighbouring tile.
    b->setPosition(a->getPosition());
    a->goIdle();
    EXPECT_EQ(a->orderState, 1);
    TilePoint to = world->tileAtPosition(a->destination);
    EXPECT_LE(std::abs(to.x - 1.0f), 1.0f);
    EXPECT_LE(std::abs(to.y - 1.0f), 1.0f);
    EXPECT_EQ(a->destination, world->tileToPosition(to.x, to.y));
}

TEST_F(WalkQueryTest, BlockedAreaClampsItsCorner) {
    world->setBlockedArea({-80, 100}, 2, 1, true); // left of the map: from column 0
    EXPECT_EQ(world->decoLayer->getTileGIDAt({0, 6}), 48u);
    EXPECT_EQ(world->decoLayer->getTileGIDAt({1, 6}), 48u);
    world->setBlockedArea({275, 900}, 1, 1, true); // above the top: the top row
    EXPECT_EQ(world->decoLayer->getTileGIDAt({5, 0}), 48u);
    world->setBlockedArea({275, -40}, 1, 2, true); // below the bottom: the last row, and nothing past it
    EXPECT_EQ(world->decoLayer->getTileGIDAt({5, 7}), 48u);
    world->setBlockedArea({275, -40}, 1, 2, false);
    EXPECT_EQ(world->decoLayer->getTileGIDAt({5, 7}), 0u);
}

} // namespace
