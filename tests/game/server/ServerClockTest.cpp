/*
 * Tests the server clock and the version check of the client, mostly with replies set on the local
 * server. A time reply fixes the server time at one moment, and the local clock then carries it
 * forward; until a reply arrives the time reads -1. The version check may set the same clock and
 * also fills the version, maintenance and reward fields of the game. Tests replace the local clock
 * where the exact second matters.
 */
#include "ServerClientFixture.h"

#include "ember/platform/UserDefault.h"
#include "game/server/ServerLinks.h"
#include "game/shell/GameLinks.h"
#include "game/shell/ServerClock.h"

namespace {

TEST_F(ServerClientTest, TimeReplySetsTheClock) {
    server->setReply("time", "2024-02-29 23:59:59");
    // Makes the clock valid first, so that the -1 below can only come from sending the request.
    manager->setServerTimeFromText("2020-01-01 00:00:00");
    manager->requestServerTime();
    EXPECT_EQ(manager->getServerTime(), -1) << "the clock is invalid while the request is out";
    ASSERT_TRUE(waitFor([&] { return manager->timeSynced; }));
    EXPECT_EQ(manager->formatTime(manager->serverTimeAtSync), "2024-02-29 23:59:59");
    EXPECT_EQ(manager->serverMonth, 2);
    EXPECT_EQ(manager->serverDay, 29);

    // A text that is not a whole date changes nothing.
    int64_t synced = manager->serverTimeAtSync;
    // Trailing text, a missing time of day and an empty body are all refused. The clock stays
    // unsynced, but the last good sync time and month are kept.
    for (const char* body : {"2025-07-01 10:00:00Z", "2025-07-01", ""}) {
        server->setReply("time", body);
        // The server's list keeps growing through the test, so each round waits for one more than
        // it held before.
        size_t before = server->requests().size();
        manager->requestServerTime();
        ASSERT_TRUE(waitForRequests(before + 1));
        EXPECT_FALSE(manager->timeSynced) << body;
        EXPECT_EQ(manager->serverTimeAtSync, synced) << body;
        EXPECT_EQ(manager->serverMonth, 2) << body;
    }
}

// The shell reads the server time through the client, which the launch link creates.
TEST_F(ServerClientTest, ShellReadsTheServerClock) {
    // Removes any clock left from earlier, so the one found below must come from the launch link.
    game->setServerClock(nullptr);
    installServerLinks();
    ASSERT_TRUE(GameLinks::get().createServerClient);
    GameLinks::get().createServerClient();
    ServerClock* clock = game->getServerClock();
    ASSERT_EQ(clock, static_cast<ServerClock*>(manager));
    EXPECT_EQ(game->getServerTime(), -1);
    EXPECT_FALSE(clock->isServerTimeReceived());

    // A standing local clock keeps the time at the synced second; one second more would already
    // read as March 1.
    BuggyServerManager::setLocalClock([] { return int64_t{1000}; });
    server->setReply("time", "2024-02-29 23:59:59");
    clock->requestServerTime();
    ASSERT_TRUE(waitFor([&] { return clock->isServerTimeReceived(); }));
    EXPECT_EQ(ServerClock::formatTime(game->getServerTime()), "2024-02-29 23:59:59");
    EXPECT_EQ(clock->getServerMonth(), 2);
    EXPECT_EQ(clock->getServerDay(), 29);
}

TEST_F(ServerClientTest, FailedTimeRequestLeavesTheClockInvalid) {
    server->setFault("time", "500");
    manager->requestServerTime();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_FALSE(manager->timeSynced);
    server.reset();
    manager->requestServerTime();
    // With the server gone there is no request list to wait on, so the main thread is simply
    // pumped for a while.
    testing_support::pumpMainThread(100);
    EXPECT_EQ(manager->getServerTime(), -1);
    EXPECT_FALSE(manager->networkError);
}

TEST_F(ServerClientTest, ClockFunctions) {
    int64_t local = 5000;
    BuggyServerManager::setLocalClock([&] { return local; });
    EXPECT_EQ(manager->formatTime(0), "1970-01-01 00:00:00");
    EXPECT_EQ(manager->formatTime(-5), "1970-01-01 00:00:00");
    EXPECT_EQ(manager->getServerTime(), -1);
    EXPECT_EQ(manager->getServerYear(), 1970);
    // The unset time of -1 is one second before 1970 began, which makes 86400 + 1 seconds to the
    // end of January 1. That day was a Thursday and weeks turn on Sunday, hence three days and a
    // second below.
    EXPECT_EQ(manager->secondsToNextDay(), 86401);
    EXPECT_EQ(manager->secondsToNextWeek(), 3 * 86400 + 1);

    // On the exact boundary the answer is a whole day or week, not zero. From Wednesday noon it is
    // 43200 seconds to midnight, then three full days to Sunday.
    struct Case {
        const char* now;
        int nextDay;
        int nextWeek;
    } cases[] = {
        {"2024-03-03 00:00:00", 86400, 604800}, // a Sunday
        {"2024-03-09 23:59:59", 1, 1},          // a Saturday
        {"2024-03-06 12:00:00", 43200, 3 * 86400 + 43200},
    };
    for (const auto& c : cases) {
        manager->setServerTimeFromText(c.now);
        EXPECT_EQ(manager->formatTime(manager->getServerTime()), c.now);
        EXPECT_EQ(manager->secondsToNextDay(), c.nextDay) << c.now;
        EXPECT_EQ(manager->secondsToNextWeek(), c.nextWeek) << c.now;
    }
    // Continues from the last case in the table: 90 local seconds after 12:00:00 the server time
    // is 12:01:30.
    local += 90;
    EXPECT_EQ(manager->formatTime(manager->getServerTime()), "2024-03-06 12:01:30");
    EXPECT_EQ(manager->getServerMonth(), 3);
    EXPECT_EQ(manager->getServerDay(), 6);
    // An empty text gives the time of the last sync, 12:00:00, not the running time.
    EXPECT_EQ(manager->parseTime(""), manager->serverTimeAtSync);
    // A day past the end of the month rolls over into the next one.
    EXPECT_EQ(manager->formatTime(manager->parseTime("2024-01-32 00:00:00")), "2024-02-01 00:00:00");

    // Indexed by month; 0 and 13 are out of range and give 30.
    const int days[] = {30, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 30};
    for (int month = 0; month <= 13; ++month)
        EXPECT_EQ(BuggyServerManager::daysInMonth(2027, month), days[month]) << month;
    // 2100 divides by 100 but not by 400, so it is no leap year, while 2000 is.
    const struct {
        int year;
        int february;
    } years[] = {{2027, 28}, {2028, 29}, {2100, 28}, {2000, 29}};
    for (const auto& y : years) EXPECT_EQ(BuggyServerManager::daysInMonth(y.year, 2), y.february) << y.year;
}

// One reply and the state expected after it. A field the reply does not carry is expected to keep
// its earlier value: -1 and 0 from SetUp, or 5, 6 and "old" set in the test.
struct VersionCase {
    const char* reply;
    int language;
    int versionCode;
    int maintenance;
    int rewardCode;
    int rewardAmount;
    const char* message;
    bool syncsClock;
};

class VersionCheck : public ServerClientTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCheck, AppliesTheReply) {
    const VersionCase& c = GetParam();
    store()->setIntegerForKey("SelectedLanguage", c.language);
    game->rewardCode = 5;
    game->rewardGems = 6;
    game->rewardMessage = "old";
    server->setReply("checkVersion", c.reply);
    manager->checkVersion();
    ASSERT_TRUE(waitFor([&] { return manager->versionChecked; }));
    EXPECT_FALSE(manager->requestFailed);
    EXPECT_EQ(game->latestVersionCode, c.versionCode);
    EXPECT_EQ(game->serverMaintenance, c.maintenance);
    EXPECT_EQ(game->rewardCode, c.rewardCode);
    EXPECT_EQ(game->rewardGems, c.rewardAmount);
    EXPECT_EQ(game->rewardMessage, c.message);
    EXPECT_EQ(manager->timeSynced, c.syncsClock);
}

// The language picks the message: 1 takes the "en" entry and 8 the "ko" one. An entry without "_"
// is passed over, and with no entry for the language the old message stays. "7_50" splits into
// code 7 and amount 50, but a bare "7" gives code 0 and leaves the amount at 6. A version that is
// no number reads as 0, and the clock syncs only when the reply has a time.
INSTANTIATE_TEST_SUITE_P(
    Replies, VersionCheck,
    ::testing::Values(VersionCase{R"({"iosVersionCode":"310","serverMaintenance":"2","rewardCode":"7_50",)"
                                  R"("rewardMsg":"ko_Korean/en_English","time":"2024-05-06 07:08:09"})",
                                  1, 310, 2, 7, 50, "English", true},
                      VersionCase{R"({"rewardMsg":"ko_Korean/en_English"})", 8, -1, 0, 5, 6, "Korean", false},
                      VersionCase{R"({"rewardCode":"7","rewardMsg":"broken/en_English"})", 1, -1, 0, 0, 6, "English",
                                  false},
                      VersionCase{R"({"rewardMsg":"ko_Korean"})", 1, -1, 0, 5, 6, "old", false},
                      VersionCase{R"({"iosVersionCode":"abc","serverMaintenance":"0"})", 1, 0, 0, 5, 6, "old", false}));

TEST_F(ServerClientTest, VersionCheckAgainstTheServer) {
    // A second server, started with real options, builds the reply itself. The fixture's request
    // count does not see it, so the test waits on versionChecked.
    testing_support::LocalServer configured({"--version-code", "311", "--maintenance", "1", "--reward-code", "9_120",
                                             "--reward-msg", "ko_annyeong/en_hello"});
    ServerSettings settings;
    settings.port0 = configured.port();
    BuggyServerManager::setServerSettings(settings);
    store()->setIntegerForKey("SelectedLanguage", 1);
    // Chooses the address again; SetUp had already chosen the fixture's server.
    manager->selectServerUrl();
    manager->checkVersion();
    ASSERT_TRUE(waitFor([&] { return manager->versionChecked; }));
    EXPECT_EQ(game->latestVersionCode, 311);
    EXPECT_EQ(game->serverMaintenance, 1);
    EXPECT_EQ(game->rewardCode, 9);
    EXPECT_EQ(game->rewardGems, 120);
    EXPECT_EQ(game->rewardMessage, "hello");
    EXPECT_TRUE(manager->timeSynced);
    // Two seconds of slack cover the request and the rounding to whole seconds.
    EXPECT_LE(std::llabs(manager->getServerTime() - static_cast<int64_t>(time(nullptr))), 2);
}

} // namespace
