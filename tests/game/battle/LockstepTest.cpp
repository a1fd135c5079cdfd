#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "BattleFixture.h"
#include "ember/core/Log.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/ServerClock.h"

namespace {

class StepClock : public ServerClock {
public:
    int64_t getServerTime() override { return time; }
    int getServerMonth() override { return 1; }
    int getServerDay() override { return 1; }
    bool isServerTimeReceived() override { return true; }
    void requestServerTime() override {}
    int64_t time = 1000;
};

MultiplayMessage message(char code, const std::string& payload, int frame, int a0 = 0, int a1 = 0, int a2 = 0,
                         int a3 = 0) {
    MultiplayMessage m;
    m.code = std::string(1, code);
    m.subject = payload;
    m.frameStamp = frame;
    m.value0 = a0;
    m.value1 = a1;
    m.value2 = a2;
    m.value3 = a3;
    return m;
}

class LockstepTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        game()->setServerClock(&clock);
        auto unit = grid(40, 8);
        unit[2][1] = 9;   // own swordman, id 1
        unit[3][1] = 9;   // own swordman, id 2
        unit[2][10] = 74; // enemy swordman, id 1
        unit[4][34] = 98; // enemy barracks, far from this side's units
        unit[6][20] = 65; // the second player's (the opponent's) worker and castle marks
        unit[3][24] = 64;
        writeMap("stage1.tmx", 40, 8, {{"unit", unit}, {"stage", grid(40, 8, 1)}, {"soil", grid(40, 8, 1)}});
        makeWorld();
        world->networkBattle = 1;
        peer = MultiplayManager::getInstance();
        peer->isFirstInRoom = true;
        peer->enemyRace = 0;
        peer->gameStartTime = 1000;
        peer->battle = world;
        peer->opponentFrame = -1;
        clearIncoming();
        world->loadMap(1);
        ASSERT_NE(world->tileMap, nullptr);
        world->updateWorld(0.01f); // the new units join their lists
    }
    void TearDown() override {
        clearIncoming();
        peer->opponentFrame = -1;
        peer->battle = nullptr;
        peer->isFirstInRoom = false;
        peer->enemyRace = -1;
        ember::setLogForwarder(nullptr);
        game()->setServerClock(nullptr);
        BattleTest::TearDown();
    }
    void start() {
        clock.time = 1003;
        world->tick(0.02f);
        ASSERT_TRUE(world->lockstepStarted);
    }

    // Started, with the opponent's report of frame 0: the world runs the lead's frames and waits.
    void waitAtTheLead() {
        ASSERT_NO_FATAL_FAILURE(start());
        peer->onMessage("50_0");
        for (int i = 0; i < 60; ++i) world->tick(1.0f / 60);
        ASSERT_EQ(world->frameCount, MultiplayManager::FRAME_LEAD);
    }

    void clearIncoming() {
        std::lock_guard<std::mutex> lock(peer->incomingLock);
        peer->incoming.clear();
    }

    StepClock clock;
    MultiplayManager* peer = nullptr;
};

TEST_F(LockstepTest, NothingRunsBeforeTheStartDelay) {
    world->queueCommand(message('4', "1", 0, 0, 400, 200));
    EXPECT_EQ(world->pendingCommands.back().frameStamp, 42);
    clock.time = 1002;
    for (int i = 0; i < 5; ++i) world->tick(0.02f);
    EXPECT_EQ(world->frameCount, 0);
    EXPECT_FALSE(world->lockstepStarted);
    EXPECT_EQ(world->pendingCommands.size(), 1u);
    clock.time = 1003;
    world->elapsedTime = 7.0f;
    world->tick(0.02f);
    EXPECT_TRUE(world->lockstepStarted);
    EXPECT_EQ(world->elapsedTime, 0.0f);
    EXPECT_EQ(world->frameCount, 0);
    // The own command applies at its stamp.
    for (int i = 0; i < 42; ++i) world->tick(0.02f);
    EXPECT_EQ(world->frameCount, 42);
    EXPECT_EQ(world->pendingCommands.size(), 1u);
    world->tick(0.02f);
    EXPECT_TRUE(world->pendingCommands.empty());
    EXPECT_EQ(world->ownUnits.at(0)->destination, ember::Vec2(400.0f, 200.0f));
}

TEST_F(LockstepTest, DueRecordsApplyAndLaterOnesWait) {
    ASSERT_NO_FATAL_FAILURE(start());
    world->frameCount = 100;
    world->catchUpFrames = 1; // no catch-up planning from these records
    peer->incoming.push_back(message('h', "1", 150, 0, 300, 100));
    peer->incoming.push_back(message('h', "1", 100, 0, 500, 100));
    world->tick(0.02f);
    ASSERT_EQ(peer->incoming.size(), 1u);
    EXPECT_EQ(peer->incoming[0].frameStamp, 150);
    EXPECT_EQ(world->enemyUnits.at(0)->destination, ember::Vec2(500.0f, 100.0f));
    EXPECT_EQ(world->frameCount, 102); // one update and the last catch-up frame

    // Two due records: the one received later is applied first, so the earlier one wins.
    peer->incoming.clear();
    peer->incoming.push_back(message('h', "1", 90, 0, 100, 100));
    peer->incoming.push_back(message('h', "1", 90, 0, 200, 100));
    world->tick(0.02f);
    EXPECT_EQ(world->enemyUnits.at(0)->destination, ember::Vec2(100.0f, 100.0f));
}

TEST_F(LockstepTest, CatchUpFrames) {
    ASSERT_NO_FATAL_FAILURE(start());
    world->frameCount = 10;
    peer->incoming.push_back(message('5', "", 60));
    world->tick(0.02f);
    EXPECT_EQ(world->catchUpFrames, 7); // 8 owed, one run with this frame
    EXPECT_EQ(world->frameCount, 12);
    for (int i = 0; i < 7; ++i) world->tick(0.02f);
    EXPECT_EQ(world->catchUpFrames, 0);
    EXPECT_EQ(world->frameCount, 26);
    world->tick(0.02f);
    EXPECT_EQ(world->frameCount, 27);
}

// Both sides apply a record on the frame it is stamped for, a frame run to catch up included.
TEST_F(LockstepTest, RecordsStampedForACaughtUpFrameApplyOnIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    world->frameCount = 10;
    world->catchUpFrames = 1;
    world->queueCommand(message('4', "1", 0, 0, 300, 100));
    world->pendingCommands.back().frameStamp = 11;
    peer->incoming.push_back(message('h', "1", 11, 0, 500, 100));
    world->tick(0.02f);
    EXPECT_EQ(world->frameCount, 12);
    EXPECT_TRUE(world->pendingCommands.empty());
    EXPECT_TRUE(peer->incoming.empty());
    EXPECT_EQ(world->ownUnits.at(0)->destination, ember::Vec2(300.0f, 100.0f));
    EXPECT_EQ(world->enemyUnits.at(0)->destination, ember::Vec2(500.0f, 100.0f));
}

TEST_F(LockstepTest, MalformedMessagesAreIgnored) {
    ASSERT_NO_FATAL_FAILURE(start());
    const size_t enemies = world->enemyUnits.size();
    const MultiplayMessage bad[] = {
        message('?', "1", 0),                   // unknown code
        message('h', "", 0, 0, 100, 100),       // no unit id
        message('h', "x|2", 0, 0, 100, 100),    // not an id
        message('h', "99", 0, 0, 100, 100),     // no such unit (still handled: nothing to do)
        message('h', "1", 0, 0, -5, 100),       // outside the map
        message('h', "1", 0, 0, 100, 4000),     // outside the map
        message('9', "7", 0, 0, 200, 100, 100), // no such unit type
        message('9', "7", 0, 0, 1, 9000, 100),  // created outside the map
        message('9', "-3", 0, 0, 1, 100, 100),  // negative id
        message('j', "1", 0, 42),               // no such target
        message('8', "77", 0, 1, 100, 100),     // no such victim
        message('i', "1", 0, 0, 300, 100),      // an order to this side's unit
        message('8', "1", 0, 99, 100, 100),     // a kill of this side's swordman by no unit of the opponent
        message('v', "1", 0, 99, 99999, 99999), // killer missing, place outside the map
    };
    const ember::Vec2 ownAt = world->ownUnits.at(0)->getPosition();
    for (const MultiplayMessage& m : bad) world->applyReceivedMessage(m);
    EXPECT_FALSE(world->applyReceivedMessage(bad[0]));
    EXPECT_FALSE(world->applyReceivedMessage(bad[1]));
    EXPECT_FALSE(world->applyReceivedMessage(bad[6]));
    EXPECT_FALSE(world->applyReceivedMessage(bad[7]));
    EXPECT_FALSE(world->applyReceivedMessage(bad[12]));
    EXPECT_FALSE(world->applyReceivedMessage(bad[11]));
    EXPECT_EQ(world->ownUnits.size(), 2u);
    EXPECT_FALSE(world->ownUnits.at(0)->isDead);
    EXPECT_EQ(world->ownUnits.at(0)->getPosition(), ownAt);
    EXPECT_NE(world->ownUnits.at(0)->destination, ember::Vec2(300.0f, 100.0f));
    EXPECT_EQ(world->enemyUnits.size(), enemies - 1); // the 'v' killed enemy 1, nothing else changed
    EXPECT_TRUE(world->newUnits.empty());
    EXPECT_FALSE(world->applyOwnCommand(message('4', "", 0)));
    EXPECT_FALSE(world->applyOwnCommand(message('z', "1", 0)));

    // The opponent leaving wins the battle.
    EXPECT_TRUE(world->applyReceivedMessage(message('2', "", 0)));
    EXPECT_TRUE(world->battleEnded);
    EXPECT_FALSE(world->combatFrozen);
}

std::string logged;

void keepLine(const char* line) {
    logged += line;
    logged += '\n';
}

// What the opponent announces it created is taken only where this world agrees it can have:
// its start worker and castle at its marks, once each, and later a unit of a type one of its
// buildings trains, beside that building, under an id it never announced before.
TEST_F(LockstepTest, AnnouncedUnitsAreTakenOnlyWhereTheOpponentCanHaveMadeThem) {
    ASSERT_NO_FATAL_FAILURE(start());
    const Movable* barracks = nullptr;
    for (Movable* unit : world->enemyUnits)
        if (unit->unitType == 6) barracks = unit;
    ASSERT_NE(barracks, nullptr);
    ASSERT_GT(barracks->accessPointCount, 0);
    ASSERT_TRUE(world->opponentStart.workerMarked && world->opponentStart.castleMarked);
    // Where the opponent's game puts what the barracks trains.
    const ember::Vec2 door = world->freePlaceNear(barracks->accessPoints[0]);
    const ember::Vec2 worker = world->opponentStart.worker, castle = world->opponentStart.castle;
    const ember::Vec2 ownSide = world->ownUnits.at(0)->getPosition() + ember::Vec2(40.0f, 0.0f);
    struct Case {
        const char* what;
        const char* id;
        int stamp;
        int type;
        ember::Vec2 at;
        bool taken;
    };
    const Case cases[] = {
        {"the start worker at its mark", "20", 0, 0, worker, true},
        {"a second start worker", "21", 0, 0, worker, false},
        {"the start castle away from its mark", "22", 0, 7, castle + ember::Vec2(200.0f, 0.0f), false},
        {"a swordman as a start unit", "22", 0, 1, worker, false},
        {"the start castle at its mark", "22", 0, 7, castle, true},
        {"a swordman under an id announced before", "20", 300, 1, door, false},
        {"a swordman among this side's units, far from any barracks", "23", 300, 1, ownSide, false},
        {"a troll, which no building of the opponent's trains", "23", 300, 27, door, false},
        {"a building, which comes by a build order", "23", 300, 6, door, false},
        {"an id no unit has", "0", 300, 1, door, false},
        {"a swordman beside the barracks", "23", 300, 1, door, true},
        {"an archer beside it", "24", 300, 2, door + ember::Vec2(45.0f, 45.0f), true},
        {"a worker beside the start castle", "25", 300, 0, castle - ember::Vec2(0.0f, 120.0f), true},
        {"an orc worker there", "26", 300, 45, castle - ember::Vec2(0.0f, 120.0f), false},
    };
    logged.clear();
    ember::setLogForwarder(keepLine);
    size_t refused = 0;
    for (const Case& c : cases) {
        const size_t before = world->newUnits.size();
        const MultiplayMessage m =
            message('9', c.id, c.stamp, 0, c.type, static_cast<int>(c.at.x), static_cast<int>(c.at.y));
        EXPECT_EQ(world->applyReceivedMessage(m), c.taken) << c.what;
        ASSERT_EQ(world->newUnits.size(), before + (c.taken ? 1 : 0)) << c.what;
        if (c.taken) {
            EXPECT_EQ(world->newUnits.back()->unitId, std::stoi(c.id)) << c.what;
            EXPECT_EQ(world->newUnits.back()->unitType, c.type) << c.what;
            EXPECT_TRUE(world->newUnits.back()->isEnemy) << c.what;
        } else {
            ++refused;
        }
    }
    ember::setLogForwarder(nullptr);
    // The first few refusals are logged one by one, with what they announced.
    size_t lines = 0;
    for (size_t at = logged.find("the announcement is dropped"); at != std::string::npos;
         at = logged.find("the announcement is dropped", at + 1))
        ++lines;
    EXPECT_EQ(lines, std::min<size_t>(refused, 5)) << logged;
    EXPECT_NE(logged.find("the opponent announces unit 21 of type 0"), std::string::npos) << logged;
}

// A snap ("g") corrects where the worlds drifted apart: a near one moves the opponent's unit, a leap
// across the map (beside this side's units, where its kill reports would then hold) is dropped.
TEST_F(LockstepTest, ASnapMovesTheOpponentsUnitOnlyANearStep) {
    ASSERT_NO_FATAL_FAILURE(start());
    Movable* foe = nullptr;
    for (Movable* unit : world->enemyUnits)
        if (unit->unitType == 1) foe = unit;
    ASSERT_NE(foe, nullptr);
    const ember::Vec2 from = foe->getPosition();
    const ember::Vec2 near = from + ember::Vec2(40.0f, -30.0f);
    const ember::Vec2 far = world->ownUnits.at(0)->getPosition() + ember::Vec2(50.0f, 0.0f);
    EXPECT_FALSE(
        world->applyReceivedMessage(message('g', "1", 0, 0, static_cast<int>(far.x), static_cast<int>(far.y))));
    EXPECT_EQ(foe->getPosition(), from);
    EXPECT_TRUE(
        world->applyReceivedMessage(message('g', "1", 0, 0, static_cast<int>(near.x), static_cast<int>(near.y))));
    EXPECT_EQ(foe->getPosition(), near);
}

// The opponent tells its frame with every batch: a game ahead of it by the lead waits, so the
// opponent's commands still on their way cannot land late, and a game behind it catches up.
TEST_F(LockstepTest, TheOpponentsReportedFrameHoldsAGameAheadAndLetsOneBehindCatchUp) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The opponent reports no frames yet: nothing waits for it.
    for (int i = 0; i < 60; ++i) world->tick(1.0f / 60);
    EXPECT_EQ(world->frameCount, 60);

    peer->onMessage("5100_0");
    EXPECT_EQ(peer->opponentFrame, 100);
    EXPECT_TRUE(peer->incoming.empty()) << "a report is no command";
    world->tick(1.0f / 60);
    EXPECT_EQ(world->frameCount, 62) << "40 frames behind: two a tick";
    for (int i = 0; i < 200; ++i) world->tick(1.0f / 60);
    EXPECT_EQ(world->frameCount, 100 + MultiplayManager::FRAME_LEAD);
    const float clock = world->elapsedTime;
    world->tick(1.0f / 60);
    EXPECT_EQ(world->frameCount, 100 + MultiplayManager::FRAME_LEAD);
    EXPECT_EQ(world->elapsedTime, clock) << "a waiting game's clock stands";

    // An older report changes nothing; the next one lets the game run on.
    peer->onMessage("590_0");
    EXPECT_EQ(peer->opponentFrame, 100);
    peer->onMessage("5130_0");
    for (int i = 0; i < 100; ++i) world->tick(1.0f / 60);
    EXPECT_EQ(world->frameCount, 130 + MultiplayManager::FRAME_LEAD);
    EXPECT_NEAR(world->elapsedTime, clock + 30.0f / 60, 1e-3f);
}

// A game that waits for its opponent still ends at once: on the opponent's quit as won, and on
// the win its last reports gave it.
TEST_F(LockstepTest, AWaitingGameStillEndsOnTheQuitAndOnItsWin) {
    ASSERT_NO_FATAL_FAILURE(waitAtTheLead());
    peer->onMessage("2");
    world->tick(1.0f / 60);
    EXPECT_TRUE(world->battleEnded);
    EXPECT_FALSE(world->combatFrozen) << "won";

    dropWorld();
    makeWorld();
    world->networkBattle = 1;
    peer->battle = world;
    world->loadMap(1);
    ASSERT_NO_FATAL_FAILURE(waitAtTheLead());
    world->wonFlag = true;
    world->tick(1.0f / 60);
    EXPECT_TRUE(world->battleEnded);
    EXPECT_FALSE(world->combatFrozen) << "won";
    EXPECT_EQ(world->frameCount, MultiplayManager::FRAME_LEAD);
}

// A game that quit its battle ends it with the relay's answer: its own quit decided it (a loss), or
// the opponent's came first (a win), so both screens show what the server records; with no answer
// in time it is the loss the quit meant.
TEST_F(LockstepTest, AQuitEndsTheBattleWithTheRelaysAnswer) {
    int64_t now = 5000;
    peer->clock = [&now] { return now; };
    const struct {
        const char* answer; // null: none
        int64_t wait;
        bool won;
    } cases[] = {{"2lost", 0, false}, {"2", 0, true}, {nullptr, MultiplayManager::QUIT_ANSWER_SECONDS, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "no answer");
        dropWorld();
        makeWorld();
        world->networkBattle = 1;
        peer->battle = world;
        world->loadMap(1);
        ASSERT_NO_FATAL_FAILURE(waitAtTheLead());
        peer->quitSent = true;
        peer->quitSentAt = now;
        world->tick(1.0f / 60);
        EXPECT_FALSE(world->battleEnded) << "the quit waits for the relay's answer";
        if (c.answer) peer->onMessage(c.answer);
        now += c.wait;
        world->tick(1.0f / 60);
        EXPECT_TRUE(world->battleEnded);
        EXPECT_EQ(world->combatFrozen, !c.won);
        EXPECT_FALSE(peer->quitSent);
    }
    peer->clock = [] { return static_cast<int64_t>(time(nullptr)); };
}

} // namespace
