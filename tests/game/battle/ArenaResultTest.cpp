/*
 * Plays out a series of arena battles by setting the elapsed time and ending each one directly,
 * then looks at the stored values and at what the local server logged. The stored values carry
 * over from one win to the next, so the order of the wins matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BattleFixture.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/UserDefault.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "tests/game/LocalAccount.h"

// Arena wins against the local game server: the best time over a minute is kept and uploaded.
class ArenaResultTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        server = std::make_unique<testing_support::LocalServer>();
        ASSERT_TRUE(server->isRunning());
        game_test::useLocalServer(server->port());
    }
    void TearDown() override {
        // Pumped while the server still exists, so that work already queued for the main thread
        // runs before it goes away.
        testing_support::pumpMainThread(5);
        server.reset();
        BattleTest::TearDown();
    }
    // One arena battle won after the given seconds.
    void winArena(float seconds) {
        makeWorld();
        game()->isColosseum = true;
        world->elapsedTime = seconds;
        world->endBattle(true);
    }
    std::unique_ptr<testing_support::LocalServer> server;
};

TEST_F(ArenaResultTest, OnlyANewBestTimeOverAMinuteIsStoredAndUploaded) {
    auto* store = ember::UserDefault::getInstance();
    const struct {
        float seconds;
        int stored;
        // Times are cut to whole seconds, so 75.8 stores 75. Then 80 is slower and 75.0 only
        // equals the record, so neither is sent, while 70 beats it. The 50.5 win is too short for
        // a record but still raises the clear counts.
        bool uploaded;
    } wins[] = {{50.5f, 0, false}, {75.8f, 75, true}, {80.0f, 75, false}, {75.0f, 75, false}, {70.0f, 70, true}};
    int count = 0;
    for (const auto& win : wins) {
        SCOPED_TRACE(win.seconds);
        // Emptied before each win, so that any request seen below belongs to that win.
        server->clearLog();
        winArena(win.seconds);
        ++count;
        EXPECT_FALSE(game()->isColosseum);
        EXPECT_EQ(store->getIntegerForKey("KEY_COLOSSEUM_SCORE", 0), win.stored);
        EXPECT_EQ(store->getIntegerForKey("KEY_ARENA_CLEAR_COUNT", 0), count);
        EXPECT_EQ(store->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_8", 0), count);
        EXPECT_EQ(store->getIntegerForKey("KEY_DAILY_MISSION_ARENA", 0), 1);
        if (win.uploaded) {
            ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return !server->requests().empty(); }));
            const auto request = server->requests().front();
            EXPECT_NE(request.path.find("arnsv"), std::string::npos) << request.path;
            EXPECT_NE(request.body.find("score=" + std::to_string(win.stored)), std::string::npos) << request.body;
        } else {
            // Any record it sent has been answered, and so logged, once the client is idle.
            ASSERT_TRUE(ember::network::HttpClient::getInstance()->waitUntilIdle(30.0));
            EXPECT_TRUE(server->requests().empty());
        }
    }
    // A loss records nothing.
    makeWorld();
    game()->isColosseum = true;
    // As a win, 65 seconds would beat the stored 70 and raise the count to 6; after the loss it is
    // still 5.
    world->elapsedTime = 65.0f;
    world->endBattle(false);
    EXPECT_EQ(store->getIntegerForKey("KEY_ARENA_CLEAR_COUNT", 0), count);
}
