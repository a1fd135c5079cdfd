#include "ServerClientFixture.h"

#include "ember/core/Log.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace {

size_t timeRequests(const testing_support::LocalServer& server) {
    const auto requests = server.requests();
    return static_cast<size_t>(std::count_if(
        requests.begin(), requests.end(), [](const testing_support::ServerRequest& r) { return r.path == "/time"; }));
}

size_t count(const std::string& text, const std::string& words) {
    size_t n = 0;
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
    return n;
}

double s_now = 0;

} // namespace

// A page asks for the clock each frame until it is set: one request answers them all, and
// while the server cannot be reached the tries wait 1, 2, 4 ... s, with one line a streak.
TEST_F(ServerClientTest, TimeRequestsWaitForTheAnswerAndBackOffWhileTheServerIsDown) {
    BuggyServerManager::setRetryClock([] { return s_now; });
    s_now = 1000;
    server->setReply("time", "2024-02-29 23:59:59");
    for (int frame = 0; frame < 20; ++frame) manager->requestServerTime();
    ASSERT_TRUE(waitFor([&] { return manager->timeSynced; }));
    testing_support::pumpMainThread(5);
    EXPECT_EQ(timeRequests(*server), 1u);

    server->kill9();
    testing::internal::CaptureStderr();
    manager->timeSynced = false;
    manager->requestServerTime();
    ASSERT_TRUE(waitFor([&] { return manager->unreachableStreak() == 1; }, 10));
    // Each step: the time passed since the last failed try, and whether a try goes out then.
    const struct {
        double after;
        bool tries;
    } steps[] = {{0.5, false}, {1.05, true}, {1.9, false}, {2.05, true}, {3.9, false}, {4.05, true}, {7.9, false}};
    int streak = 1;
    double lastTry = s_now;
    for (const auto& step : steps) {
        s_now = lastTry + step.after;
        for (int frame = 0; frame < 10; ++frame) manager->requestServerTime();
        if (step.tries) {
            ++streak;
            lastTry = s_now;
            ASSERT_TRUE(waitFor([&] { return manager->unreachableStreak() == streak; }, 10)) << streak;
        } else {
            testing_support::pumpMainThread(5);
            EXPECT_EQ(manager->unreachableStreak(), streak) << "no try " << step.after << " s after the last";
        }
    }
    ASSERT_TRUE(server->restart());
    const size_t before = timeRequests(*server);
    s_now = lastTry + 8;
    manager->requestServerTime();
    ASSERT_TRUE(waitFor([&] { return manager->timeSynced; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(timeRequests(*server), before + 1);
    EXPECT_EQ(manager->unreachableStreak(), 0);
    EXPECT_EQ(count(log, "cannot be reached"), 1u) << log;
    EXPECT_EQ(count(log, "reached again after 4 failed tries"), 1u) << log;
    EXPECT_EQ(count(log, "Failed to connect"), 1u) << "the detail once:\n" << log;
    BuggyServerManager::setRetryClock(nullptr);
}

// Nothing the player or a page does asks again: the client tries the clock each time a pause
// ends, one try at a time, and once the server is back it says so and counts it found again.
TEST_F(ServerClientTest, TheClientAsksAgainOnItsOwnUntilItsServerIsBack) {
    BuggyServerManager::setRetryClock([] { return s_now; });
    s_now = 1000;
    server->setReply("time", "2024-02-29 23:59:59");
    server->kill9();
    const int found = manager->reachedAgain;
    manager->checkVersion();
    ASSERT_TRUE(waitFor([&] { return manager->unreachableStreak() == 1; }, 10));
    for (int streak = 2; streak <= 3; ++streak) {
        testing_support::pumpMainThread(5);
        EXPECT_EQ(manager->unreachableStreak(), streak - 1) << "no try before the pause ends";
        s_now += manager->unreachableStreak() == 1 ? 1.05 : 2.05;
        ASSERT_TRUE(waitFor([&] { return manager->unreachableStreak() == streak; }, 10)) << streak;
    }
    ASSERT_TRUE(server->restart());
    s_now += 4.05;
    ASSERT_TRUE(waitFor([&] { return manager->unreachableStreak() == 0 && manager->timeSynced; }, 10));
    EXPECT_EQ(manager->reachedAgain, found + 1);
    EXPECT_EQ(timeRequests(*server), 1u) << "one try, not one a frame";
    BuggyServerManager::setRetryClock(nullptr);
}

// What pages ask again at each visit or on a timer (the version, the account's fields, the
// arena's ranks, the map list, a raid's match) shares the back-off: asked every 0.1 s at a closed
// port for 5 s of wall clock, only the tries at 0, 1 and 3 s go out, one line tells of it, and
// each asker still hears of its failure, as the page that waits on it needs.
TEST_F(ServerClientTest, RepeatedFetchesShareTheBackOffAndEachAskerHearsItFailed) {
    BuggyServerManager::setRetryClock(nullptr);
    server->kill9();
    const std::vector<std::pair<const char*, std::function<void()>>> fetches = {
        {"version", [&] { manager->checkVersion(); }},
        {"account fields", [&] { manager->requestUserDataFields("gem=1&trophy=1"); }},
        {"account", [&] { manager->requestUserData(); }},
        {"play id", [&] { manager->checkPlayId("player-1"); }},
        {"arena rank", [&] { manager->requestArenaRank(); }},
        {"arena reward", [&] { manager->requestArenaReward(); }},
        {"6-player rank", [&] { manager->requestPvp6Rank(); }},
        {"12-player tickets", [&] { manager->requestPvp12Ticket(); }},
        {"map list", [&] { manager->requestMapList(0); }},
        {"raid match", [&] { manager->findMatch(1000); }},
        {"top players", [&] { manager->requestTopPlayers(50); }},
    };
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int asked = 0;
    while (elapsed() < 5.0) {
        const auto& fetch = fetches[asked++ % fetches.size()];
        manager->networkError = false;
        fetch.second();
        ASSERT_TRUE(waitFor([&] { return manager->networkError; }, 10)) << fetch.first << " never heard it failed";
        const double next = 0.1 * asked;
        while (elapsed() < next) testing_support::pumpMainThread(1);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_GE(asked, 40);
    EXPECT_EQ(manager->unreachableStreak(), 3) << "tries at 0, 1 and 3 s; the next waits until 7 s";
    EXPECT_EQ(count(log, "cannot be reached"), 1u) << log;

    // Back up, the next try after the pause gets through and ends the streak.
    ASSERT_TRUE(server->restart());
    ASSERT_TRUE(waitFor([&] { return manager->mayAskNow(); }, 10));
    manager->requestMapList(0);
    ASSERT_TRUE(waitFor([&] { return manager->mapListState >= 0; }));
    EXPECT_EQ(manager->unreachableStreak(), 0);
}
