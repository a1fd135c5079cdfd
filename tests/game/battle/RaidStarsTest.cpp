/*
 * Checks how a raid is scored, how it ends and how raiders pick targets. The fixture loads a small
 * map, puts up a side 1 base with one side 0 raider, and hangs a recording HUD on the world. The
 * scoring tests report deaths straight to onUnitDied or call updateMissions, then compare what the
 * HUD was told. The last two tests deploy a deck through deployRaidDecks and look at the unit it
 * creates, one of them over simulated frames.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/UnitRecord.h"

namespace {

// Keeps the world's calls in order, so a test can check which star popped when and that a result
// came exactly once.
struct StarHud : WorldHud {
    void popStar(int index) override { stars.push_back(index); }
    void showRaidResult() override { ++raidResults; }
    void showBattleResult(bool report) override { battleResults.push_back(report); }
    std::vector<int> stars;
    int raidResults = 0;
    std::vector<bool> battleResults;
};

// A raid on an opponent's base: a castle, a barracks and a swordman, and one raider.
class RaidStarsTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        auto unit = grid(20, 12);
        unit[0][0] = 62; // a support point: the map needs a marker
        writeMap("stage1.tmx", 20, 12, {{"unit", unit}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        runWorldOnStage(1);
        ASSERT_NE(world->tileMap, nullptr);
        world->hud = &hud;
        // Set after the world has run on stage 1: the map comes from stage1.tmx, and the stage
        // number turns into a raid's afterwards.
        game()->stageIndex = -3;
        castle = add(7, 1, true, {700, 300});
        barracks = add(6, 1, true, {850, 450});
        guard = add(1, 1, false, {800, 200});
        raider = add(1, 0, false, {100, 100});
        world->updateWorld(0.01f);
    }
    void TearDown() override {
        // The world holds a plain pointer to the fixture's HUD, so it is dropped before the base
        // class tears down.
        world->hud = nullptr;
        // The stage number belongs to the game manager, not to this world, so it is put back by
        // hand.
        game()->stageIndex = 1;
        BattleTest::TearDown();
    }
    Movable* add(int type, int side, bool building, ember::Vec2 at) {
        return world->createUnit(type, side, building, at, GameManager::getUnitName(type), 1,
                                 HelloWorld::getUnitFrameName(type));
    }

    StarHud hud;
    Movable *castle = nullptr, *barracks = nullptr, *guard = nullptr, *raider = nullptr;
};

TEST_F(RaidStarsTest, StarsPopAsTheBaseFallsAndTheThirdWinsTheRaid) {
    world->updateMissions();
    EXPECT_TRUE(hud.stars.empty());
    // Star indexes count from zero in the order earned: castle 0, guard 1, barracks 2. The win
    // flag waits for the third.
    world->onUnitDied(castle);
    EXPECT_EQ(hud.stars, std::vector<int>{0});
    world->onUnitDied(guard);
    EXPECT_EQ(hud.stars, (std::vector<int>{0, 1}));
    EXPECT_FALSE(world->wonFlag);
    world->onUnitDied(barracks);
    EXPECT_EQ(hud.stars, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(world->wonFlag);
    // The raid result follows a moment later, once.
    EXPECT_EQ(hud.raidResults, 0);
    for (int i = 0; i < 10; ++i) frame(0.05f);
    EXPECT_EQ(hud.raidResults, 1);
    // A further pass over a won raid must not award stars again.
    world->updateMissions();
    EXPECT_EQ(hud.stars.size(), 3u);
    EXPECT_TRUE(hud.battleResults.empty());
}

TEST_F(RaidStarsTest, ARaidWhoseDeckIsGoneEndsWithFewerStars) {
    hud.soldiersPlaced = true;
    world->onUnitDied(castle);
    EXPECT_TRUE(hud.battleResults.empty());
    // Emptying the list bypasses onUnitDied, so updateMissions itself has to notice that no
    // raiders are left.
    world->ownUnits.clear();
    world->updateMissions();
    EXPECT_EQ(hud.battleResults, std::vector<bool>{true});
    EXPECT_EQ(hud.raidResults, 0);
}

TEST_F(RaidStarsTest, TheRaidersLastFallEndsTheRaidWithTheStarsItEarned) {
    hud.soldiersPlaced = true;
    world->onUnitDied(castle);
    ASSERT_EQ(hud.stars, std::vector<int>{0});
    // Here the death call alone ends the raid; no updateMissions call follows.
    world->onUnitDied(raider);
    EXPECT_TRUE(world->battleEnded);
    EXPECT_FALSE(world->combatFrozen) << "a star won the raid";
    EXPECT_EQ(hud.battleResults, std::vector<bool>{true});
}

TEST_F(RaidStarsTest, ARaiderFallingWithoutAStarLosesTheRaid) {
    hud.soldiersPlaced = true;
    world->onUnitDied(raider);
    EXPECT_TRUE(world->battleEnded);
    EXPECT_TRUE(world->combatFrozen);
    EXPECT_TRUE(hud.stars.empty());
    // The report argument is true here as well as after an earned star, so combatFrozen is what
    // tells the two endings apart.
    EXPECT_EQ(hud.battleResults, std::vector<bool>{true});
}

// A base's buildings stand some 300 points apart: a raider that felled one takes the next in
// its sight by itself, without an order.
TEST_F(RaidStarsTest, ARaiderThatFelledABuildingTakesTheNextInItsSight) {
    hud.raidMode = true;
    world->onUnitDied(guard);
    // Holds a reference so that isDead can still be read once the castle has fallen; released
    // below.
    castle->retain();
    castle->hp = 30;
    // The offset puts the barracks about 230 points from the castle: the root of 175² + 150².
    barracks->setPosition(castle->getPosition() + ember::Vec2(175.0f, 150.0f));
    // The barracks has just moved, so the walk grid is built again.
    world->buildWalkGrid();
    // A swordman of the deck lands beside the castle, as a tap there puts it.
    UnitRecord* swordman = new UnitRecord;
    swordman->unitType = 1;
    hud.unitDeck.push_back(swordman);
    const size_t before = world->newUnits.size();
    world->deployRaidDecks(castle->getPosition() + ember::Vec2(-140.0f, 0.0f));
    ASSERT_EQ(world->newUnits.size(), before + 1);
    // The deployed unit, not the fixture's raider of the same name, which was placed at (100,
    // 100).
    Movable* raider = world->newUnits.back();
    // The raider's own search: 60 simulated seconds are far more than either step takes.
    auto within = [&](float seconds, const auto& done) {
        // The condition is tested after each frame, so the wait stops at the first frame that
        // meets it.
        for (float t = 0.0f; t < seconds; t += 1.0f / 30.0f) {
            frame(1.0f / 30.0f);
            if (done()) return true;
        }
        return false;
    };
    ASSERT_TRUE(within(60.0f, [&] { return castle->isDead; }));
    castle->release();
    const ember::Vec2 felledAt = raider->getPosition();
    ASSERT_TRUE(within(60.0f, [&] { return raider->target == barracks && raider->orderState == 3; }))
        << "the raider stands at " << raider->getPositionX() << "," << raider->getPositionY() << " in order "
        << raider->orderState;
    EXPECT_TRUE(within(60.0f, [&] { return barracks->hp < barracks->maxHp; })) << "it walks there and hits it";
    // Having moved over 50 points shows that it left the spot where it felled the castle.
    EXPECT_GT(raider->getPosition().distance(felledAt), 50.0f);
    delete swordman;
    hud.unitDeck.clear();
}

// Raiders see as far as archers in raids only: the hub's story stages keep each unit's sight.
TEST_F(RaidStarsTest, ADecksWiderSightIsARaidsOnly) {
    hud.raidMode = true;
    const int ownSight = static_cast<int>(HelloWorld::getSightRangeSq(1));
    // Were the two ranges equal, the cases below could not tell a raid from a story stage.
    ASSERT_LT(ownSight, HelloWorld::kRaiderSightRangeSq);
    const struct {
        int stage;
        int sight;
    } cases[] = {{-3, HelloWorld::kRaiderSightRangeSq}, {-4, ownSight}};
    UnitRecord swordman;
    swordman.unitType = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        game()->stageIndex = c.stage;
        // Both cases start from the same HUD state: nothing placed and one swordman in the deck.
        hud.soldiersPlaced = false;
        hud.unitDeck = {&swordman};
        const size_t before = world->newUnits.size();
        world->deployRaidDecks(ember::Vec2(300.0f, 300.0f));
        ASSERT_EQ(world->newUnits.size(), before + 1);
        EXPECT_EQ(world->newUnits.back()->sightRangeSq, c.sight);
    }
    // The deck points at a local record, and the HUD outlives this function.
    hud.unitDeck.clear();
}

} // namespace
