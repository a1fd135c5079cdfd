#include "game/server/MultiplayManager.h"

#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/MultiplayBattle.h"
#include "game/server/NetworkWebSocket.h"
#include "support/LocalRelays.h"
#include "support/MainThreadPump.h"
#include "support/TestPaths.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <gtest/gtest.h>

using testing_support::pumpMainThreadUntil;

namespace {

struct FakeBattle : MultiplayBattle {
    int frame = 100;
    int lostLinks = 0;
    int brokenRules = 0;
    bool lockstep = false;
    int getBattleFrame() const override { return frame; }
    bool runsLockstep() const override { return lockstep; }
    void endBattleOnLostLink() override { ++lostLinks; }
    void endBattleOnBrokenRule() override { ++brokenRules; }
};

// The scriptable opponent: a plain game socket of another account that says what the test tells it.
struct Opponent {
    Opponent(const std::string& url, const std::string& secret) : socket(NetworkWebSocket::create(url)) {
        socket->setAccountSecret(secret);
        socket->connect();
        socket->setOnOpen([this] { opened = true; });
        socket->setOnMessage([this](std::string text) { received.push_back(text); });
    }
    std::unique_ptr<NetworkWebSocket> socket;
    bool opened = false;
    std::vector<std::string> received;
};

class MultiplayManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static std::string base = testing_support::makeTempDir("Multiplay");
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
        testing_support::startMainThread();
    }

    void SetUp() override {
        ember::UserDefault::destroyInstance();
        ember::host::UserDefaultsStore::resetStandard();
        std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
        ASSERT_TRUE(relays.isRunning());
        manager = MultiplayManager::getInstance();
        manager->serverUrl = relays.pvpUrl();
        manager->battle = nullptr;
        manager->clock = [this] { return now; };
        manager->outgoing.clear();
        manager->incoming.clear();
        manager->gameStartReceived = manager->secondGameStart = false;
        manager->pongReceived = true;
        manager->sendTimer = 0;
        manager->opponentFrame = -1;
        manager->roomPayloads.clear();
        // Left set by an earlier test, these would end a wait before this test's own frame arrived.
        manager->roomChanged = manager->justOpened = false;
        // The manager plays Bob's account; the relay knows him by the secret his socket carries.
        ember::UserDefault::getInstance()->setStringForKey(BuggyServerManager::kSecretKey, bob.secret);
    }

    void TearDown() override {
        manager->disconnect();
        // Nothing of this test's link or clock may reach the next one.
        delete manager->socket;
        manager->socket = nullptr;
        manager->battle = nullptr;
        manager->clock = [] { return static_cast<int64_t>(time(nullptr)); };
    }

    // Frames as the ready room or the battle would run them.
    // A loaded machine can take seconds to pass a frame through the relay.
    bool runUntil(const std::function<bool()>& done) {
        return pumpMainThreadUntil(
            [&] {
                manager->update(1.0f / 60.0f);
                return done();
            },
            30.0);
    }

    // The manager joins a room the opponent opened.
    void meet(Opponent& opponent) {
        ASSERT_TRUE(pumpMainThreadUntil([&] { return opponent.opened; }));
        opponent.socket->send("aOpp_1300_9");
        ASSERT_TRUE(pumpMainThreadUntil([&] { return opponent.received.size() == 1; }));
        ASSERT_EQ(opponent.received[0], "0");
        manager->startQuickMatch();
        ASSERT_TRUE(runUntil([&] { return manager->justOpened; }));
        manager->justOpened = false;
        manager->startQuickMatch();
        ASSERT_TRUE(runUntil([&] { return manager->roomChanged && opponent.received.size() == 2; }));
        ASSERT_EQ(manager->enemyName, "Opp");
        manager->roomChanged = false;
    }

    static std::string received(const Opponent& opponent) {
        std::string all = "the opponent received:";
        for (const std::string& text : opponent.received) all += " [" + text + "]";
        return all;
    }

    testing_support::LocalRelays relays;
    const testing_support::LocalRelays::Player bob = relays.player("Bob", "multiplay_trophy=1000");
    const testing_support::LocalRelays::Player opp = relays.player("Opp", "multiplay_trophy=1300");
    MultiplayManager* manager = nullptr;
    int64_t now = 1000;
};

TEST_F(MultiplayManagerTest, TwoPlayersMeetGetReadyAndExchangeLockstepCommands) {
    ember::UserDefault::getInstance()->setStringForKey("KEY_Name", "Bob");
    Opponent opponent(relays.pvpUrl(), opp.secret);
    ASSERT_NO_FATAL_FAILURE(meet(opponent));
    EXPECT_EQ(opponent.received[1], "0Bob_1000_" + bob.id) << "the relay's hello of Bob's account";
    EXPECT_EQ(manager->enemyName, "Opp");
    EXPECT_EQ(manager->enemyTrophy, 1300);
    EXPECT_EQ(manager->enemyId, opp.id);
    EXPECT_EQ(manager->enemyRace, 0);

    // Room texts go at once, outside the batch.
    manager->sendRoomMessage("1", "race1");
    opponent.socket->send("1race0");
    ASSERT_TRUE(runUntil([&] { return opponent.received.size() == 3 && manager->lastFrameKind == "1"; }));
    EXPECT_EQ(opponent.received[2], "1race1");
    EXPECT_EQ(manager->lastPayload, "race0");

    // Both ready: the relay starts the match on both sides.
    manager->sendGameStart();
    opponent.socket->send("3");
    ASSERT_TRUE(runUntil([&] { return manager->gameStartReceived && opponent.received.size() == 4; }));
    EXPECT_EQ(opponent.received[3].substr(0, 1), "3");
    EXPECT_GT(manager->gameStartTime, 1700000000);
    EXPECT_FALSE(manager->secondGameStart);
    // Past their countdowns both games have built the battle and say so: the battle runs.
    manager->sendRoomMessage("3", "1797697836");
    opponent.socket->send("31797697836");
    ASSERT_TRUE(runUntil([&] { return manager->secondGameStart && opponent.received.size() == 5; }));

    // Commands queued within one period leave as one batch, stamped 42 frames ahead.
    FakeBattle battle;
    manager->battle = &battle;
    manager->sendTimer = 0;
    manager->sendMoveUnit("12|15|", 300, 520, 0);
    manager->update(0.1f);
    manager->sendAttackTarget("12|", 77);
    manager->update(0.1f);
    manager->update(0.15f);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return opponent.received.size() == 6; }));
    EXPECT_EQ(opponent.received[5], "412|15|_300_520_142/j12|_77_142");

    // The opponent's batch: its ping is answered with the next batch, its move waits in incoming.
    opponent.socket->send("o/412|_300_520_1042");
    ASSERT_TRUE(runUntil([&] { return !manager->incoming.empty() && opponent.received.size() == 7; }));
    EXPECT_EQ(opponent.received[6], "p");
    {
        std::lock_guard<std::mutex> lock(manager->incomingLock);
        ASSERT_EQ(manager->incoming.size(), 1u);
        EXPECT_EQ(manager->incoming[0].code, "4");
        EXPECT_EQ(manager->incoming[0].subject, "12|");
        EXPECT_EQ(manager->incoming[0].value1, 300);
        EXPECT_EQ(manager->incoming[0].frameStamp, 1042);
    }

    // The opponent leaves the running battle: its quit waits in incoming to end the battle as
    // won, and who it was stays known for the result.
    opponent.socket->send("2");
    ASSERT_TRUE(runUntil([&] { return manager->roomChanged; }));
    EXPECT_EQ(manager->lastFrameKind, "2");
    EXPECT_EQ(manager->enemyRace, -1);
    EXPECT_FALSE(manager->enemyName.empty());
    {
        std::lock_guard<std::mutex> lock(manager->incomingLock);
        ASSERT_EQ(manager->incoming.size(), 2u);
        EXPECT_EQ(manager->incoming[1].code, "2");
    }
    // Out of a battle the same news only empties the room.
    manager->battle = nullptr;
    manager->onMessage("2");
    EXPECT_TRUE(manager->enemyName.empty());
    EXPECT_EQ(manager->enemyTrophy, -1);
}

TEST_F(MultiplayManagerTest, SilenceSendsAPingAndAnUnansweredPingEndsTheBattleWithoutAWinner) {
    Opponent opponent(relays.pvpUrl(), opp.secret);
    ASSERT_NO_FATAL_FAILURE(meet(opponent));
    FakeBattle battle;
    manager->battle = &battle;
    now += MultiplayManager::PING_AFTER_SILENCE + 1;
    ASSERT_TRUE(runUntil([&] { return opponent.received.size() >= 3; })) << received(opponent);
    EXPECT_EQ(opponent.received[2], "o") << received(opponent);
    EXPECT_FALSE(manager->pongReceived);
    // Within the limit nothing happens; past it the link is dropped and the battle told so.
    now += MultiplayManager::LINK_LOST_AFTER - 1;
    for (int i = 0; i < 40; ++i) manager->update(0.1f);
    EXPECT_TRUE(manager->connected);
    now += 2;
    ASSERT_TRUE(runUntil([&] { return !manager->connected; }));
    EXPECT_EQ(battle.lostLinks, 1);
    EXPECT_EQ(manager->enemyRace, -1);
}

TEST_F(MultiplayManagerTest, AnsweredPingKeepsTheLink) {
    Opponent opponent(relays.pvpUrl(), opp.secret);
    ASSERT_NO_FATAL_FAILURE(meet(opponent));
    FakeBattle battle;
    manager->battle = &battle;
    manager->sendPing();
    ASSERT_TRUE(runUntil([&] { return opponent.received.size() == 3; }));
    opponent.socket->send("p");
    ASSERT_TRUE(runUntil([&] { return manager->pongReceived; }));
    EXPECT_TRUE(manager->incoming.empty());
    now += MultiplayManager::LINK_LOST_AFTER + 1;
    for (int i = 0; i < 10; ++i) manager->update(0.1f);
    EXPECT_TRUE(manager->connected);
    EXPECT_EQ(battle.lostLinks, 0);
}

// A running lockstep tells its frame with every batch, and the opponent's reports tell it the
// opponent's frame, which only grows; a report is no command for the battle.
TEST_F(MultiplayManagerTest, EveryBatchOfARunningLockstepTellsItsFrame) {
    Opponent opponent(relays.pvpUrl(), opp.secret);
    ASSERT_NO_FATAL_FAILURE(meet(opponent));
    FakeBattle battle;
    manager->battle = &battle;
    battle.lockstep = true;
    manager->sendTimer = 0;
    manager->sendMoveUnit("12|", 300, 520, 0);
    manager->update(0.35f);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return opponent.received.size() == 3; })) << received(opponent);
    EXPECT_EQ(opponent.received[2], "412|_300_520_142/5100_0");
    battle.frame = 118;
    manager->update(0.35f);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return opponent.received.size() == 4; })) << received(opponent);
    EXPECT_EQ(opponent.received[3], "5118_0");
    // Before its lockstep runs a battle tells nothing.
    battle.lockstep = false;
    manager->sendMoveUnit("12|", 300, 520, 0);
    manager->update(0.35f);
    ASSERT_TRUE(pumpMainThreadUntil([&] { return opponent.received.size() == 5; })) << received(opponent);
    EXPECT_EQ(opponent.received[4], "412|_300_520_160");

    opponent.socket->send("5240_0");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return manager->opponentFrame == 240; }));
    opponent.socket->send("5200_0/412|_300_520_1042");
    ASSERT_TRUE(pumpMainThreadUntil([&] { return !manager->incoming.empty(); }));
    EXPECT_EQ(manager->opponentFrame, 240);
    ASSERT_EQ(manager->incoming.size(), 1u);
    EXPECT_EQ(manager->incoming[0].code, "4");
}

// The last battle's link went quiet with a ping unanswered; the next link owes it nothing.
TEST_F(MultiplayManagerTest, APingUnansweredOnAnOldLinkDoesNotEndTheNextOne) {
    manager->pongReceived = false;
    manager->pingSentAt = now - MultiplayManager::LINK_LOST_AFTER - 5;
    Opponent opponent(relays.pvpUrl(), opp.secret);
    ASSERT_NO_FATAL_FAILURE(meet(opponent));
    FakeBattle battle;
    manager->battle = &battle;
    for (int i = 0; i < 10; ++i) manager->update(0.1f);
    EXPECT_TRUE(manager->connected);
    EXPECT_EQ(battle.lostLinks, 0);
}

TEST_F(MultiplayManagerTest, RoomFramesUpdateTheRoomState) {
    manager->isFirstInRoom = true;
    manager->onMessage("0");
    EXPECT_FALSE(manager->isFirstInRoom);
    manager->enemyRace = -1;
    manager->roomChanged = false;
    manager->onMessage("0err_0");
    EXPECT_EQ(manager->lastPayload, "err_0");
    EXPECT_FALSE(manager->roomChanged);
    EXPECT_EQ(manager->enemyRace, -1);
    manager->onMessage("0Bob_1200_abc");
    EXPECT_EQ(manager->enemyName, "Bob");
    EXPECT_EQ(manager->enemyTrophy, 1200);
    EXPECT_TRUE(manager->roomChanged);
    manager->onMessage("31700000000");
    EXPECT_TRUE(manager->gameStartReceived);
    EXPECT_EQ(manager->gameStartTime, 1700000000);
    manager->onMessage("3");
    EXPECT_TRUE(manager->secondGameStart);
    EXPECT_EQ(manager->gameStartTime, 0);
    EXPECT_EQ(manager->roomPayloads, (std::vector<std::string>{"", "err_0", "Bob_1200_abc"}));
    // Short or empty battle parts are dropped, not handed on with made-up values.
    manager->onMessage("412|_300//j12|_77_9");
    ASSERT_EQ(manager->incoming.size(), 1u);
    EXPECT_EQ(manager->incoming[0].code, "j");
    manager->onMessage("");
    EXPECT_EQ(manager->incoming.size(), 1u);
}

TEST_F(MultiplayManagerTest, QueueIsDiscardedWhileDisconnectedAndPingNeedsABattleOrAnOpponent) {
    manager->disconnect();
    manager->sendPing();
    EXPECT_TRUE(manager->outgoing.empty());
    manager->sendQuit();
    manager->update(1.0f);
    EXPECT_TRUE(manager->outgoing.empty());
}

} // namespace
