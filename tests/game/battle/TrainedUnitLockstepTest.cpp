/*
 * Checks a lockstep network battle from one player's side: which worker a castle trains for each
 * race, how a finished unit is announced and later created, how the opponent's quit ends the
 * battle, and what the time scale does to the battle's clock. The fixture puts its settings into
 * the shared managers, loads a small map and steps the world, so that a test begins with lockstep
 * running and an empty outgoing list. The tests then drive the castle and the world by hand or
 * through a running scene, and read the outcome from the world's state and from outgoing.
 */
#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/ServerClock.h"
#include "support/MainThreadPump.h"

namespace {

// Stands still at 2000, past the gameStartTime of 1000 that SetUp sets, so the battle can start on
// the first tick without waiting for real time.
class FixedClock : public ServerClock {
public:
    int64_t getServerTime() override { return 2000; }
    int getServerMonth() override { return 1; }
    int getServerDay() override { return 1; }
    bool isServerTimeReceived() override { return true; }
    void requestServerTime() override {}
};

// The world's radial menu, kept for the test to read.
struct MenuHud : WorldHud {
    void setMenuButton(int slot, int id) override { slots[slot] = id; }
    // Starts at -1, so a slot that was given no command is told apart from one holding an id.
    int slots[6] = {-1, -1, -1, -1, -1, -1};
};

// A running network battle with the player's castle, of the race the fixture names.
class TrainedUnitLockstepTest : public BattleTest {
protected:
    explicit TrainedUnitLockstepTest(int race = 0) : race(race) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        // Must come before loadMap, which builds the castle: race 0 gets one named "castle", race
        // 1 one named "hq".
        MultiplayManager::getInstance()->myRace = race;
        game()->setServerClock(&clock);
        auto unit = grid(20, 12);
        // Grids are indexed row first: this marker stands at column 2, row 5.
        unit[5][2] = 59;
        unit[2][17] = 74;
        writeMap("stage1.tmx", 20, 12, {{"unit", unit}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        makeWorld();
        world->networkBattle = 1;
        MultiplayManager::getInstance()->gameStartTime = 1000;
        // The first player's marks are this device's own.
        MultiplayManager::getInstance()->isFirstInRoom = true;
        MultiplayManager::getInstance()->battle = world;
        world->loadMap(1);
        ASSERT_NE(world->tileMap, nullptr);
        // Loaded units wait in newUnits until an update moves them into the lists of their sides,
        // so the search of ownUnits below needs this call.
        world->updateWorld(0.01f);
        world->tick(0.02f);
        ASSERT_TRUE(world->lockstepStarted);
        for (Movable* own : world->ownUnits)
            if (own->unitType == 7) castle = own;
        ASSERT_NE(castle, nullptr);
        // Drops whatever the start of the battle sent, so that a test counts only its own
        // messages.
        MultiplayManager::getInstance()->outgoing.clear();
    }
    void TearDown() override {
        // The menu and the clock are members of this fixture while the world and the managers hold
        // plain pointers to them, so both are detached before the fixture goes. The world can be
        // null here if SetUp stopped early.
        if (world) world->hud = nullptr;
        MultiplayManager::getInstance()->myRace = 0;
        MultiplayManager::getInstance()->outgoing.clear();
        MultiplayManager::getInstance()->battle = nullptr;
        game()->setServerClock(nullptr);
        BattleTest::TearDown();
    }
    // Looks only through ownUnits, so a unit that is announced or still waiting in newUnits gives
    // null.
    Movable* ownWithId(int id) {
        for (Movable* unit : world->ownUnits)
            if (unit->unitId == id) return unit;
        return nullptr;
    }

    // The radial menu's first command for the selected castle.
    int castleCommand() {
        // The menu has to be attached before the selection, because selecting the castle is what
        // fills the slots.
        world->hud = &menu;
        world->selectUnit(castle);
        return menu.slots[0];
    }

    const int race;
    FixedClock clock;
    MenuHud menu;
    Movable* castle = nullptr;
};

class OrcCastleTest : public TrainedUnitLockstepTest {
protected:
    // The race goes through the constructor because SetUp already reads it.
    OrcCastleTest() : TrainedUnitLockstepTest(1) {}
};

TEST_F(TrainedUnitLockstepTest, TheHumanCastleTrainsTheHumanWorker) {
    EXPECT_EQ(castle->getName(), "castle");
    EXPECT_EQ(castleCommand(), 6);
}

TEST_F(OrcCastleTest, TheOrcPlayersCastleIsAnHqThatTrainsTheOrcWorker) {
    EXPECT_EQ(castle->getName(), "hq");
    EXPECT_EQ(castle->animationName, "hq");
    EXPECT_EQ(castleCommand(), 18);
    EXPECT_EQ(menu.slots[1], -1);
}

TEST_F(TrainedUnitLockstepTest, ATrainedUnitAppearsOnBothSidesAtTheStampedFrameAndStaysVisible) {
    world->foodCap = 10;
    world->gold = world->lumber = 5000;
    castle->showTimerBar(0);
    // With 0.1 left, one timer call of 0.5 finishes the unit.
    castle->trainingTimeLeft = 0.1f;
    const int frame = world->frameCount;
    // The announcement takes the next number of the counter, so the expected id is worked out
    // beforehand.
    const int id = world->ownUnitCounter + 1;
    const size_t own = world->ownUnits.size();
    castle->onTrainingTimer(0.5f);
    EXPECT_TRUE(castle->trainingQueue.empty());
    EXPECT_EQ(world->unitsTrained, 1);
    // Announced with its id and the frame both sides create it at; not made here yet.
    const auto& sent = MultiplayManager::getInstance()->outgoing;
    // This is a reference to the live list, and the position check after the ticks reads it again,
    // so outgoing must not be cleared before then.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, "9");
    EXPECT_EQ(sent[0].subject, std::to_string(id));
    EXPECT_EQ(sent[0].value1, 0);
    EXPECT_EQ(sent[0].frameStamp, frame + 42);
    EXPECT_TRUE(world->newUnits.empty());

    while (world->frameCount < frame + 42) world->tick(0.02f);
    // The counter now stands at the stamped frame and the unit is still not in the list; the next
    // two ticks bring it there.
    EXPECT_EQ(world->ownUnits.size(), own);
    world->tick(0.02f);
    world->tick(0.02f);
    ASSERT_EQ(world->ownUnits.size(), own + 1);
    Movable* trained = ownWithId(id);
    ASSERT_NE(trained, nullptr);
    EXPECT_EQ(trained->unitType, 0);
    EXPECT_TRUE(trained->isVisible());
    EXPECT_EQ(trained->getPosition().x, static_cast<float>(sent[0].value2));
    // Food counts a trained unit from its announcement: with room for one, the second waits.
    world->foodCap = world->foodUsed + GameManager::getFoodCost(0);
    // Both queued units come due in turn, as the time left is set to 0.1 again for the second. The
    // first uses up the only room, so the second stays queued for want of food, not of time.
    for (int i = 0; i < 2; ++i) castle->showTimerBar(0);
    castle->trainingTimeLeft = 0.1f;
    castle->onTrainingTimer(0.5f);
    ASSERT_EQ(castle->trainingQueue.size(), 1u);
    castle->trainingTimeLeft = 0.1f;
    castle->onTrainingTimer(0.5f);
    EXPECT_EQ(castle->trainingQueue.size(), 1u);
    MultiplayManager::getInstance()->outgoing.clear();
    // The second announced unit is dropped before it is created, but its number stays used: if the
    // first had id 5, this one took 6 and the next unit gets 7.
    world->pendingCommands.clear();
    castle->trainingQueue.at(0)->removeFromParent();
    castle->trainingQueue.clear();
    // The next unit takes the next id.
    EXPECT_EQ(world->createUnit(1, 0, false, {300, 300}, "swordman", 1, "workerAxeStand1.png")->unitId, id + 2);
}

// Here nobody calls onTrainingTimer: the world is put into a running scene so that the scheduler
// drives the castle's timer.
TEST_F(TrainedUnitLockstepTest, TheStartingCastleTrainsOnItsOwnTimer) {
    ember::Scene* scene = ember::Scene::create();
    scene->addChild(world);
    director->runWithScene(scene);
    frame();
    world->foodCap = 10;
    castle->showTimerBar(0);
    castle->trainingTimeLeft = 0.1f;
    EXPECT_TRUE(testing_support::pumpMainThreadUntil([&] { return castle->trainingQueue.empty(); }, 20.0))
        << "the queued worker never came out";
    EXPECT_EQ(world->unitsTrained, 1);
}

TEST_F(TrainedUnitLockstepTest, TheOpponentsQuitWinsTheBattleAtOnce) {
    // The relay takes the leaver's quit and tells this side with a bare "2".
    MultiplayManager* peer = MultiplayManager::getInstance();
    peer->enemyTrophy = 1300;
    peer->onMessage("2");
    EXPECT_EQ(peer->enemyTrophy, 1300) << "the result still counts against the opponent";
    world->tick(0.02f);
    EXPECT_TRUE(world->battleEnded);
    EXPECT_FALSE(world->combatFrozen) << "won";
    // The manager is shared between tests and TearDown does not reset this field.
    peer->enemyTrophy = -1;
}

TEST_F(TrainedUnitLockstepTest, ATimeScaleOfThisSideLeavesTheBattlesClockAlone) {
    const float before = world->elapsedTime;
    const int frame = world->frameCount;
    director->setTimeScale(3.0f);
    // At three times the speed the scheduler hands three times the time.
    world->tick(3.0f * 0.02f);
    // Set back before the checks, so that the scale does not carry over into later tests. The tick
    // of 0.06 at scale 3 must count as one frame of 0.02.
    director->setTimeScale(1.0f);
    EXPECT_EQ(world->frameCount, frame + 1);
    EXPECT_NEAR(world->elapsedTime - before, 0.02f, 1e-4f);
}

} // namespace
