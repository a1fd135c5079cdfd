// The hub's daily pages played as a player plays them: the program on the scripts of sessions/
// against a local server whose clock the test sets, the account read back from the server.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LocalDevice.h"
#include "Played.h"
#include "PlayedDevice.h"
#include "ProgramRun.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"

namespace {

using program_run::play;
using program_run::Played;

// Whether a visible text of the dump reads exactly so; with a name, only texts of that name.
bool shows(const rapidjson::Document& dump, const std::string& value, const char* name = nullptr) {
    if (!dump.IsObject() || !dump.HasMember("texts")) return false;
    for (const auto& text : dump["texts"].GetArray())
        if (text["text"].GetString() == value && (!name || std::string(text["name"].GetString()) == name)) return true;
    return false;
}

bool startsWith(const rapidjson::Document& dump, const std::string& start, const char* name) {
    if (!dump.IsObject() || !dump.HasMember("texts")) return false;
    for (const auto& text : dump["texts"].GetArray())
        if (std::string(text["text"].GetString()).rfind(start, 0) == 0 && std::string(text["name"].GetString()) == name)
            return true;
    return false;
}

int integer(const rapidjson::Document& reply, const char* name) {
    return reply.IsObject() && reply.HasMember(name) && reply[name].IsInt64() ? static_cast<int>(reply[name].GetInt64())
                                                                              : -12345;
}

// Two server days in a row: within a month, over the turn of a month, over the turn of a year.
struct TwoDays {
    const char* name;
    const char* first;
    const char* next;
};

class HubDailySession : public ::testing::TestWithParam<TwoDays> {};

TEST_P(HubDailySession, ANewPlayerTapsThroughTheTutorialWatchesAVideoAndAttendsTwoDays) {
    LocalDevice device(std::string("daily-home-") + GetParam().name);
    ASSERT_TRUE(device.server.isRunning());
    device.setClock(GetParam().first);
    ASSERT_TRUE(writePlayedDevice(device.home, device.server.port(), "Tester"));
    // Each date plays in a folder of its own: the shards of the suite play the dates at once.
    const Played first = play("base-daily", {}, {}, std::string("base-daily-") + GetParam().name);
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.err;

    // The talk box over the first base, step by step to the reward box.
    EXPECT_TRUE(
        shows(first.dump("02-tutorial.json"), "Welcome to your base! From here your army rides out to battle."));
    EXPECT_TRUE(
        shows(first.dump("04-step10.json"), "Win raids to earn trophies and climb the ranking. Good luck commander!"));
    const rapidjson::Document& reward = first.dump("05-reward.json");
    EXPECT_TRUE(shows(reward, "Tour complete! Here are your gems.", "lblDescription"));
    EXPECT_TRUE(shows(reward, "100", "lblGemCount"));
    EXPECT_TRUE(shows(reward, "3000", "lblGold"));
    EXPECT_TRUE(shows(reward, "3000", "lblTree"));

    // The store's clock counts to the server's midnight; the first video pays its lumber.
    const rapidjson::Document& store = first.dump("07-store.json");
    EXPECT_TRUE(shows(store, "100", "lblGem")) << "the gems counted up in the top bar";
    EXPECT_TRUE(startsWith(store, "RESET: 11:5", "lblTimer"));
    EXPECT_TRUE(first.logged("on video click"));
    EXPECT_TRUE(shows(first.dump("08-video-reward.json"), "20", "lblGemCount"));
    EXPECT_TRUE(shows(first.dump("09-gem-tab.json"), "20", "lblGold"));
    // The unit tab's last slot names tomorrow's unit inside its own button.
    const rapidjson::Document& units = first.dump("09-unit-tab.json");
    EXPECT_TRUE(shows(units, "Next", "lblNext"));
    const std::vector<double> slot = program_run::boxOf(units, "/ndTabUnit/btnGem11");
    const std::vector<double> word = program_run::boxOf(units, "/ndTabUnit/btnGem11/lblNext");
    ASSERT_TRUE(!slot.empty() && !word.empty());
    EXPECT_TRUE(word[0] >= slot[0] && word[2] <= slot[2]) << word[0] << " " << word[2];
    const rapidjson::Document& missions = first.dump("10-missions.json");
    EXPECT_TRUE(shows(missions, "Win a base raid", "lblMission2"));
    EXPECT_TRUE(shows(missions, "Challenge", "lbl"));
    EXPECT_TRUE(shows(first.dump("11-attendance.json"), "Receive", "lbl"));
    // Day 1's cell holds the offer in place of its name; day 2 waits under its name.
    EXPECT_TRUE(shows(first.dump("11-attendance.json"), "Day 2", "lbl"));
    EXPECT_TRUE(shows(first.dump("11-attendance.json"), "Day 16", "lbl"));
    EXPECT_FALSE(shows(first.dump("12-attended.json"), "Receive", "lbl")) << "one reward a day";

    // The account on the server: the tutorial's reward, the video's lumber and the day's gems.
    rapidjson::Document held = device.account("gem=1&gold=1&tree=1");
    EXPECT_EQ(integer(held, "gem"), 110);
    EXPECT_EQ(integer(held, "gold"), 3000);
    EXPECT_EQ(integer(held, "tree"), 3020);

    // The next server day: the second day's reward, and the store's slots start over.
    device.setClock(GetParam().next);
    const Played next = play("base-next-day", {}, {}, std::string("base-next-day-") + GetParam().name);
    ASSERT_EQ(next.outcome.exitCode, 0) << next.outcome.err;
    EXPECT_FALSE(shows(next.dump("02-hub.json"), "Welcome to your base! From here your army rides out to battle."))
        << "the tutorial is done";
    EXPECT_TRUE(shows(next.dump("03-attendance.json"), "Receive", "lbl"));
    EXPECT_FALSE(shows(next.dump("03-attendance.json"), "Day 2", "lbl")) << "day 2's cell holds the offer now";
    EXPECT_FALSE(shows(next.dump("04-attended.json"), "Receive", "lbl"));
    held = device.account("gem=1&gold=1&tree=1");
    EXPECT_EQ(integer(held, "gem"), 120);
    EXPECT_EQ(integer(held, "tree"), 3020);
}

INSTANTIATE_TEST_SUITE_P(Dates, HubDailySession,
                         ::testing::Values(TwoDays{"midMonth", "2026-03-14 12:00:00", "2026-03-15 12:00:00"},
                                           TwoDays{"monthTurn", "2027-02-28 12:00:00", "2027-03-01 12:00:00"},
                                           TwoDays{"yearTurn", "2026-12-31 12:00:00", "2027-01-01 12:00:00"}),
                         [](const ::testing::TestParamInfo<TwoDays>& info) { return std::string(info.param.name); });

} // namespace
