// The daily missions and the sixteen-day attendance cycle over the server clock, the day told
// by its index and not its day of the month, against a local game server.
#include <gtest/gtest.h>

#include <string>

#include "HubFixture.h"
#include "ember/core/StringUtils.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"

namespace {

// Plays the daily popups as a player would, by tapping the hub's own buttons, and compares the
// screen, the local settings and the server's account. A tick makes the hub look at the server
// clock and refresh its red dots, flags and popups, so it comes after a change of time or
// settings. A claim goes to the server, so awaitAnswers must come between the tap and the checks
// on what was paid. The day is held in the settings as an index, and a different index resets the
// missions and allows the next attendance reward.
class DailyTest : public HubTest {
protected:
    // Buttons are numbered from 0 while their labels count from 1, so btn_5 reads "Day 6".
    ember::Node* dayButton(int day) { return find(popup("dailyReward"), "btn_" + std::to_string(day)); }
    // A missing node, or one that is not a widget, counts as not enabled.
    bool enabled(ember::Node* node) {
        auto* widget = dynamic_cast<ember::ui::Widget*>(node);
        return widget && widget->isEnabled();
    }
    // Gives the one day that can be claimed, or -1 when none can. A second enabled button fails
    // the test here and is not silently passed over.
    int enabledDay() {
        int found = -1;
        for (int i = 0; i < 16; ++i)
            if (enabled(dayButton(i))) {
                EXPECT_EQ(found, -1) << "one day at a time";
                found = i;
            }
        return found;
    }
    // Moving the clock is not enough: the hub learns of the new day at the tick.
    void nextDay() {
        advance(86400);
        tick();
    }
};

TEST_F(DailyTest, TheDayIsTheDayIndexSoAMonthLaterIsANewDay) {
    tick();
    EXPECT_EQ(store()->getIntegerForKey("KEY_TODAY_INT", 0), BattleHud::serverDay(client->getServerTime()));
    ASSERT_TRUE(tap(find(hub->rootNode, "btnDailyReward")));
    ASSERT_EQ(enabledDay(), 0);
    ASSERT_TRUE(tap(dayButton(0)));
    awaitAnswers();
    EXPECT_EQ(enabledDay(), -1) << "one reward a server day";
    hub->closePopup();
    // The 14th of the next month: the same day of the month, another day.
    setClock("2026-04-14 12:00:00");
    tick();
    EXPECT_TRUE(find(find(hub->rootNode, "btnDailyReward"), "imgRedDot")->isVisible());
    ASSERT_TRUE(tap(find(hub->rootNode, "btnDailyReward")));
    // The cycle goes on from the days taken, not from the days gone by: after one claim and a
    // month's gap, button 1 is next.
    EXPECT_EQ(enabledDay(), 1);
}

TEST_F(DailyTest, SixteenDaysGiveGemsAndThreeUnitsThenTheCycleStartsOver) {
    store()->setStringForKey("KEY_ATTEND_RCV_INFO_", "0_0");
    const int gems = game()->getGem();
    const size_t units = hub->unitInventory.size();
    // Seventeen claims, one more than the cycle is long, so the last pass lands on 16 % 16 = 0,
    // the first button again.
    for (int day = 0; day < 17; ++day) {
        SCOPED_TRACE(day);
        tick();
        ASSERT_TRUE(tap(find(hub->rootNode, "btnDailyReward")));
        ASSERT_NE(popup("dailyReward"), nullptr);
        ASSERT_EQ(enabledDay(), day % 16);
        for (int i = 0; i < day % 16; ++i)
            EXPECT_EQ(find(dayButton(i), "lbl"), nullptr) << "a check mark takes the place of a taken day's label";
        if (day == 3) EXPECT_EQ(textOf(find(dayButton(5), "lbl")), "Day 6");
        ASSERT_TRUE(tap(dayButton(day % 16)));
        // Paid once the server recorded the claim.
        awaitAnswers();
        ASSERT_NE(popup("dailyReward"), nullptr) << "opened again";
        EXPECT_EQ(enabledDay(), -1);
        hub->closePopup();
        nextDay();
    }
    // Of the 17 claims, 3 gave a unit and the other 14 gave 10 gems each, the first day being paid
    // a second time at the end.
    EXPECT_EQ(game()->getGem(), gems + 14 * 10);
    // Fatal, because the three new units are read by index, after those held at the start.
    ASSERT_EQ(hub->unitInventory.size(), units + 3);
    EXPECT_EQ(hub->unitInventory[units]->unitType, 27);
    EXPECT_EQ(hub->unitInventory[units + 1]->unitType, 31);
    EXPECT_EQ(hub->unitInventory[units + 2]->unitType, 26);
    // Seventeen claims leave one day taken in the new cycle, as after a first claim.
    EXPECT_EQ(store()->getStringForKey("KEY_ATTEND_RCV_INFO_", ""), "1_1");
    // Asks the server for its own copy, to show that gems and units reached the account and not
    // only this hub.
    const rapidjson::Document held = account("gem=1&inventory=1");
    EXPECT_EQ(integer(held, "gem"), game()->getGem());
    ASSERT_TRUE(held.HasMember("inventory"));
    // 26 is the last unit given, so finding it shows the account's inventory is as late as the
    // cycle's end.
    EXPECT_NE(std::string(held["inventory"].GetString()).find("_26/0/"), std::string::npos);
}

TEST_F(DailyTest, AUnitDayWithAFullInventoryWaitsForRoom) {
    store()->setStringForKey("KEY_ATTEND_RCV_INFO_", "6_6");
    // With no capacity at all the inventory is full, whatever the hub already holds.
    hub->unitCapacity = 0;
    tick();
    ASSERT_TRUE(tap(find(hub->rootNode, "btnDailyReward")));
    ASSERT_EQ(enabledDay(), 6);
    ASSERT_TRUE(tap(dayButton(6)));
    // No answer is awaited here: the refusal comes with the tap itself. Neither the cycle nor the
    // day received changes, so the same day can still be claimed once there is room.
    EXPECT_EQ(toast(), "The unit inventory is full");
    EXPECT_EQ(store()->getStringForKey("KEY_ATTEND_RCV_INFO_", ""), "6_6");
    EXPECT_NE(store()->getIntegerForKey("KEY_DAILY_REWARD_RECEIVED_DAY_INT", 0),
              BattleHud::serverDay(client->getServerTime()));
}

TEST_F(DailyTest, AWonMissionPaysFiveGemsOnceAndTheNextDayResetsEveryFlag) {
    tick();
    // Stands for a base raid won today. It belongs to mission 2, whose button turns to "Receive"
    // while mission 0 keeps "Challenge".
    store()->setBoolForKey("KEY_DAILY_MISSION_NETWORK_BATTLE", true);
    tick();
    EXPECT_TRUE(find(find(hub->rootNode, "btnMission"), "imgRedDot")->isVisible());
    ASSERT_TRUE(tap(find(hub->rootNode, "btnMission")));
    ember::Node* missions = popup("dailyMission");
    ASSERT_NE(missions, nullptr);
    EXPECT_EQ(textOf(find(missions, "lblMission2")), "Win a base raid");
    EXPECT_EQ(textOf(find(find(missions, "btn2"), "lbl")), "Receive");
    EXPECT_EQ(textOf(find(find(missions, "btn0"), "lbl")), "Challenge");
    tick();
    EXPECT_EQ(textOf(find(missions, "lblTimeLeft")).front(), '(');
    const int gems = game()->getGem();
    ASSERT_TRUE(tap(find(missions, "btn2")));
    awaitAnswers();
    EXPECT_EQ(game()->getGem(), gems + 5);
    EXPECT_FALSE(find(missions, "btn2")->isVisible());
    // The button is hidden by now, so its handler is called directly: the claim must be refused by
    // the handler as well, not just by the missing button.
    hub->onDailyMissionButton(find(missions, "btn2"));
    awaitAnswers();
    EXPECT_EQ(game()->getGem(), gems + 5) << "taken once";
    EXPECT_EQ(integer(account("gem=1"), "gem"), gems + 5);

    // Won again the same day: still taken. The next day every flag and video slot starts over.
    store()->setIntegerForKey("KEY_VIDEO_STORE_UNIT_INDEX", 7);
    hub->closePopup();
    ASSERT_TRUE(tap(find(hub->rootNode, "btnMission")));
    EXPECT_FALSE(find(popup("dailyMission"), "btn2")->isVisible());
    nextDay();
    // The popup was left open across midnight, and the refresh puts a new one in its place, so it
    // is looked up again and the old missions pointer is not used.
    ASSERT_NE(popup("dailyMission"), nullptr) << "opened again on the new day";
    EXPECT_TRUE(find(popup("dailyMission"), "btn2")->isVisible());
    EXPECT_EQ(textOf(find(find(popup("dailyMission"), "btn2"), "lbl")), "Challenge");
    // The default is the opposite of the expected value, here and in the two checks below, so a
    // key that was never written cannot pass for a reset one.
    EXPECT_FALSE(store()->getBoolForKey("KEY_DAILY_MISSION_NETWORK_BATTLE", true));
    EXPECT_FALSE(store()->getBoolForKey("KEY_DAILY_MISSION_RECEIVED_2", true));
    EXPECT_EQ(store()->getIntegerForKey("KEY_VIDEO_STORE_UNIT_INDEX", -1), 0);
}

// The day's attendance and a won mission's gems are the account's: a fresh settings copy of it
// that claims them before it read the account is refused and paid nothing, and one that read it
// shows them taken.
TEST_F(DailyTest, AFreshCopyOfTheAccountIsNotPaidAgain) {
    store()->setBoolForKey("KEY_DAILY_MISSION_NETWORK_BATTLE", true);
    tick();
    ASSERT_TRUE(tap(find(hub->rootNode, "btnDailyReward")));
    ASSERT_TRUE(tap(dayButton(0)));
    awaitAnswers();
    hub->closePopup();
    ASSERT_TRUE(tap(find(hub->rootNode, "btnMission")));
    ASSERT_TRUE(tap(find(popup("dailyMission"), "btn2")));
    awaitAnswers();
    hub->closePopup();
    const int gems = game()->getGem();
    ASSERT_EQ(integer(account("gem=1"), "gem"), gems);
    // Forgets what was claimed: the day, the cycle, the mission's flag and both account claim
    // keys. The won raid's own flag stays, so mission 2 can be claimed again.
    auto freshCopy = [] {
        for (const char* key : {"KEY_DAILY_REWARD_RECEIVED_DAY_INT", "KEY_ATTEND_RCV_INFO_", "KEY_DAILY_MISSION_RECEIVED_2",
                                "KEY_ACCOUNT_CLAIM_gift_day", "KEY_ACCOUNT_CLAIM_mission_claim"})
            store()->deleteValueForKey(key);
    };

    freshCopy();
    tick();
    ASSERT_TRUE(tap(find(hub->rootNode, "btnDailyReward")));
    ASSERT_EQ(enabledDay(), 0) << "unread, the copy offers the day";
    ASSERT_TRUE(tap(dayButton(0)));
    awaitAnswers();
    // The server decides: the hub sent the claim, and the refusal arrives with the answer. The day
    // is then shown as taken, with nothing paid.
    EXPECT_EQ(toast(), "This reward was already taken on your account.");
    EXPECT_EQ(enabledDay(), -1);
    hub->closePopup();
    ASSERT_TRUE(tap(find(hub->rootNode, "btnMission")));
    ASSERT_TRUE(find(popup("dailyMission"), "btn2")->isVisible());
    ASSERT_TRUE(tap(find(popup("dailyMission"), "btn2")));
    awaitAnswers();
    EXPECT_FALSE(find(popup("dailyMission"), "btn2")->isVisible());
    hub->closePopup();
    // Gems are compared both here and on the account, since a payment on either side alone would
    // be wrong.
    EXPECT_EQ(game()->getGem(), gems);
    EXPECT_EQ(integer(account("gem=1"), "gem"), gems);

    freshCopy();
    // Reading the account brings back what the copy forgot; the tick after it then puts out the
    // red dots.
    client->requestUserData();
    awaitAnswers();
    tick();
    EXPECT_FALSE(find(find(hub->rootNode, "btnDailyReward"), "imgRedDot")->isVisible());
    EXPECT_FALSE(find(find(hub->rootNode, "btnMission"), "imgRedDot")->isVisible());
    ASSERT_TRUE(tap(find(hub->rootNode, "btnDailyReward")));
    EXPECT_EQ(enabledDay(), -1) << "the account attended today";
    EXPECT_EQ(store()->getStringForKey("KEY_ATTEND_RCV_INFO_", ""), "1_1") << "the account's cycle";
}

TEST_F(DailyTest, AMissionNotYetWonSendsARaidOrSinglePlayToTheBattlePopup) {
    tick();
    // Missions 2 and 3 take the same way: the mission popup closes and the battle popup opens in
    // its place.
    for (int mission : {2, 3}) {
        SCOPED_TRACE(mission);
        ASSERT_TRUE(tap(find(hub->rootNode, "btnMission")));
        ASSERT_TRUE(tap(find(popup("dailyMission"), "btn" + std::to_string(mission))));
        EXPECT_EQ(popup("dailyMission"), nullptr);
        EXPECT_NE(popup("battlePopup"), nullptr);
        hub->closePopup();
    }
}

TEST_F(DailyTest, TheCampaignMissionOpensTheNextStagesChapterOnTheTitlePage) {
    installPageLinks();
    store()->setIntegerForKey("LastClearStage", 25);
    // Cleared first, so that the true seen below can only come from the tap.
    game()->dailyMissionBattle = false;
    ASSERT_TRUE(tap(find(hub->rootNode, "btnMission")));
    ASSERT_TRUE(tap(find(popup("dailyMission"), "btn1")));
    EXPECT_TRUE(game()->dailyMissionBattle) << "the next win counts for the mission";
    auto* title = dynamic_cast<Title*>(game()->titlePage);
    ASSERT_NE(title, nullptr);
    ember::Node* stages = title->getChildByName("stageSelect");
    ASSERT_NE(stages, nullptr);
    // Chapters count from 0 and hold 12 stages: 25 is cleared, 26 is next, and 26 / 12 is 2 in
    // whole numbers.
    EXPECT_EQ(stages->getTag(), 2) << "stage 26 is in chapter 26 / 12";
    EXPECT_EQ(game()->gameMode, 0);
    // The title page has taken over, so the test gives up its hub here and clears the pointer,
    // leaving nothing to reach it through.
    hub->release();
    hub = nullptr;
}

TEST_F(DailyTest, TheFirstRefreshAfterInstallingCountsAsANewDay) {
    // 0 is not today's index, so the first tick sees a change of day. The flag and the video slot
    // set below are leftovers that this tick must clear.
    store()->setIntegerForKey("KEY_TODAY_INT", 0);
    store()->setBoolForKey("KEY_DAILY_MISSION_ARENA", true);
    store()->setIntegerForKey("KEY_VIDEO_STORE_GEM_INDEX", 9);
    tick();
    EXPECT_FALSE(store()->getBoolForKey("KEY_DAILY_MISSION_ARENA", true));
    EXPECT_EQ(store()->getIntegerForKey("KEY_VIDEO_STORE_GEM_INDEX", -1), 0);
}

} // namespace
