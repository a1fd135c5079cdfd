#include <gtest/gtest.h>

#include <string>

#include "ShopPagesFixture.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Widget.h"
#include "game/pages/Title.h"
#include "game/pages/EventPopup.h"
#include "game/pages/RoulettePopup.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"

namespace {

ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

std::string progressKey(int mission) { return "KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_" + std::to_string(mission); }

class EventTest : public ShopPagesTest {
protected:
    EventPopup* open() {
        EventPopup* popup = EventPopup::create();
        EXPECT_NE(popup, nullptr);
        if (popup) {
            title->addChild(popup, 200);
            popup->setName("eventPopup");
            title->pushPopup(popup);
        }
        frame();
        return popup;
    }
    static ember::ui::ScrollView* list(ember::Node* popup) {
        return dynamic_cast<ember::ui::ScrollView*>(find(popup, "sv"));
    }
};

TEST_F(EventTest, BothBannersListWithTheirTimeLeft) {
    setServerTime("2026-11-16 00:00:00");
    EventPopup* popup = open();
    ASSERT_NE(popup, nullptr);
    ember::ui::ScrollView* sv = list(popup);
    ember::Node* monthly = sv->getChildByName("btnMonthly");
    ember::Node* midMonth = sv->getChildByName("btnMidMonth");
    ASSERT_NE(monthly, nullptr);
    ASSERT_NE(midMonth, nullptr);
    EXPECT_FLOAT_EQ(monthly->getPositionY() - midMonth->getPositionY(), 360.0f);
    EXPECT_GE(sv->getInnerContainerSize().height, 720.0f);
    EXPECT_FALSE(find(popup, "lblNoEvent")->isVisible());
    EXPECT_EQ(textOf(monthly, "lblTitle"), "Ent");
    // November has 30 days: the month ends in 15 days, the mid-month event in 29.
    EXPECT_EQ(textOf(monthly, "lblTimeLeft"), "(15D 0H)");
    EXPECT_EQ(textOf(midMonth, "lblTimeLeft"), "(29D 0H)");
}

TEST_F(EventTest, TheMidMonthEventEndsOnTheFifteenth) {
    const struct {
        int day, days, seconds, left;
    } cases[] = {
        {15, 30, 0, 86400}, {16, 30, 0, 29 * 86400}, {16, 31, 3600, 30 * 86400 - 3600}, {1, 31, 0, 15 * 86400}};
    for (const auto& c : cases) EXPECT_EQ(EventPopup::midMonthSecondsLeft(c.day, c.days, c.seconds), c.left) << c.day;
    EXPECT_STREQ(EventPopup::monthlyTemplate(12), "btnSantaTemp");
    EXPECT_EQ(EventPopup::monthlyBannerImage(12), nullptr);
    EXPECT_STREQ(EventPopup::monthlyBannerImage(7), "eventBannerMemeat.png");
    EXPECT_EQ(EventPopup::midMonthSprite(81), nullptr);
}

TEST_F(EventTest, WithoutAServerMonthOnlyTheNoEventTextShows) {
    EventPopup* popup = open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(list(popup)->getChildrenCount(), 0u);
    EXPECT_TRUE(find(popup, "lblNoEvent")->isVisible());
    EXPECT_EQ(textOf(popup, "lblNoEvent"), "No event is running now.");
}

TEST_F(EventTest, AFailedRequestClosesTheListOnItsNextTick) {
    setServerTime("2026-05-03 10:00:00");
    ASSERT_NE(open(), nullptr);
    BuggyServerManager::getInstance()->requestFailed = true;
    frames(70);
    EXPECT_EQ(title->getChildByName("eventPopup"), nullptr);
}

TEST_F(EventTest, MonthlyMissionsPayTheirGemsAndSixPayTheHero) {
    setServerTime("2026-05-03 10:00:00");
    GameManager* game = GameManager::getInstance();
    game->addGem(-game->getGem());
    game->resetMonthlyEvent(0);
    // May is odd: missions 0, 1, 3, 5, 7, 9; mission 3 is over its goal.
    store()->setIntegerForKey(progressKey(3).c_str(), 250);
    for (int mission : {0, 1, 5, 7}) store()->setIntegerForKey(progressKey(mission).c_str(), -1);
    store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", "_");
    EventPopup* list = open();
    ASSERT_NE(list, nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(find(list, "btnMonthly")));
    ember::Node* popup = list->getChildByName("monthlyEventPopup");
    ASSERT_NE(popup, nullptr);
    const int rows[] = {0, 1, 3, 5, 7, 9};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(find(find(popup, "imgItem" + std::to_string(row)), "btnReceive")->getTag(), rows[row]);
    ember::Node* item = find(popup, "imgItem2");
    EXPECT_EQ(textOf(item, "lblProgress"), "80/80");
    // The player scrolls the third row into the middle of the list.
    auto* missions = dynamic_cast<ember::ui::ScrollView*>(find(popup, "sv"));
    missions->setInnerContainerPosition(
        ember::Vec2(0.0f, missions->getContentSize().height / 2.0f - item->getPositionY()));
    frame();
    auto* receive = dynamic_cast<ember::ui::Widget*>(find(item, "btnReceive"));
    ASSERT_TRUE(receive->isEnabled());
    auto* accept = dynamic_cast<ember::ui::Widget*>(find(popup, "btnAccept"));
    EXPECT_FALSE(accept->isEnabled());
    ASSERT_NO_FATAL_FAILURE(tap(receive));
    EXPECT_EQ(game->getGem(), 100);
    EXPECT_EQ(store()->getIntegerForKey(progressKey(3).c_str(), 0), -1);
    EXPECT_TRUE(find(item, "imgCheck")->isVisible());
    EXPECT_FALSE(accept->isEnabled()) << "five of six";
    // A second tap on the taken mission pays nothing.
    receive->setVisible(true);
    receive->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(tap(receive));
    EXPECT_EQ(game->getGem(), 100);

    store()->setIntegerForKey(progressKey(9).c_str(), -1);
    dynamic_cast<MonthlyEventPopup*>(popup)->refreshMissions();
    ASSERT_TRUE(accept->isEnabled());
    EXPECT_EQ(textOf(accept, "lblMission"), "(Missions done 6/6)");
    ASSERT_NO_FATAL_FAILURE(tap(accept));
    EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_RECEIVE_COUNT", 0), 1);
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", ""), "__72/0");
    EXPECT_EQ(store()->getIntegerForKey(progressKey(3).c_str(), -1), 0);
    EXPECT_EQ(textOf(popup, "lblRewardDescription"), "Twice a month per account(1/2)");
    EXPECT_TRUE(receive->isVisible());
}

TEST_F(EventTest, TheMonthsRowsAndLayouts) {
    const int odd[] = {0, 1, 3, 5, 7, 9}, even[] = {0, 1, 2, 4, 6, 8};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(MonthlyEventPopup::missionOfRow(5, row), odd[row]);
        EXPECT_EQ(MonthlyEventPopup::missionOfRow(12, row), even[row]);
    }
    EXPECT_STREQ(MonthlyEventPopup::layoutOfMonth(11), "EntPopup.lyb");
    EXPECT_STREQ(MonthlyEventPopup::layoutOfMonth(3), "SalamanderPopup.lyb");
    EXPECT_EQ(MonthlyEventPopup::daysOfMonth(2), 28);
    EXPECT_EQ(MonthlyEventPopup::daysOfMonth(13), 30);
}

} // namespace
