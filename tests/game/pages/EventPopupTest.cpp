/*
 * Runs the event list and the monthly event popup opened from it, first on the client alone, then
 * against a local game server. EventTest puts the list on the title page and checks banners, time
 * left and the static month tables. MonthlyEventServerTest adds one server for the suite and a new
 * account per test, then claims missions and the hero by tap or direct call. A claim goes out as a
 * saveuser request and its answer decides the payment, so these tests run frames until the answer
 * shows and then compare the game's gems, the settings store and the server's own record.
 */
#include <gtest/gtest.h>

#include <string>

#include "ShopPagesFixture.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/UserDefault.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Widget.h"
#include "game/pages/Title.h"
#include "game/pages/EventPopup.h"
#include "game/pages/RoulettePopup.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "support/LocalServer.h"
#include "tests/game/LocalAccount.h"
#include "tests/game/SettingsStore.h"

namespace {

using game_test::store;

// Builds the settings key of one mission's progress. The tests store a count there, and -1 stands
// for a mission already taken.
std::string progressKey(int mission) { return "KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_" + std::to_string(mission); }

class EventTest : public ShopPagesTest {
protected:
    // A function that returns a value cannot use ASSERT, so a failed create is only recorded and
    // null comes back; callers must assert on the result before using it.
    EventPopup* open() {
        EventPopup* popup = EventPopup::create();
        EXPECT_NE(popup, nullptr);
        if (popup) {
            title->addChild(popup, 200);
            // The failed-request test looks the popup up on the title by this name.
            popup->setName("eventPopup");
            title->pushPopup(popup);
        }
        frame();
        return popup;
    }
    // Gives null when "sv" is absent or is no scroll view, and the callers use the result
    // unchecked.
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
    // Banners are stacked 360 apart, so two of them need an inner container at least 720 high,
    // which the next check asks for.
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
    // The seconds already gone today are taken off: one hour into the 16th of a 31-day month
    // leaves 30 * 86400 - 3600. Up to the fifteenth that whole day counts, so day 1 at midnight
    // has 15 days left and day 15 still has one.
    for (const auto& c : cases) EXPECT_EQ(EventPopup::midMonthSecondsLeft(c.day, c.days, c.seconds), c.left) << c.day;
    // December has a template of its own and no banner picture, so callers of monthlyBannerImage
    // must expect null.
    EXPECT_STREQ(EventPopup::monthlyTemplate(12), "btnSantaTemp");
    EXPECT_EQ(EventPopup::monthlyBannerImage(12), nullptr);
    EXPECT_STREQ(EventPopup::monthlyBannerImage(7), "eventBannerMemeat.png");
    EXPECT_EQ(EventPopup::midMonthSprite(81), nullptr);
}

TEST_F(EventTest, WithoutAServerMonthOnlyTheNoEventTextShows) {
    // No server time is set before opening, which is the case under test.
    EventPopup* popup = open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(list(popup)->getChildrenCount(), 0u);
    EXPECT_TRUE(find(popup, "lblNoEvent")->isVisible());
    EXPECT_EQ(textOf(popup, "lblNoEvent"), "No event is running now.");
}

TEST_F(EventTest, AFailedRequestClosesTheListOnItsNextTick) {
    setServerTime("2026-05-03 10:00:00");
    ASSERT_NE(open(), nullptr);
    // The flag is raised only after the popup is open, so the running popup has to notice it by
    // itself.
    BuggyServerManager::getInstance()->requestFailed = true;
    frames(70);
    EXPECT_EQ(title->getChildByName("eventPopup"), nullptr);
}

// The monthly popup's saves go to a local game server, as one account's.
class MonthlyEventServerTest : public EventTest {
protected:
    // Shared by the suite's tests, so scripts, logs and accounts outlive a single test; SetUp and
    // TearDown clear the script, and a test that counts requests clears the log itself.
    static void SetUpTestSuite() { server = new testing_support::LocalServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // A fatal failure in the base SetUp only returns from that function; this wrapper makes it
        // stop here too.
        ASSERT_NO_FATAL_FAILURE(EventTest::SetUp());
        ASSERT_TRUE(server->isRunning());
        // Must be read before useLocalServer changes the settings, since TearDown puts this copy
        // back.
        previousSettings = BuggyServerManager::getServerSettings();
        game_test::useLocalServer(server->port());
        server->clearScript();
        // One account a test: the server keeps the suite's names.
        static int accounts = 0;
        account = game_test::registerAccount(server->port(), "Mia" + std::to_string(++accounts));
        ASSERT_FALSE(account.secret.empty());
        game_test::holdAccount(account);
    }
    void TearDown() override {
        // Requests still out are finished and their answers delivered in two frames while this
        // test's objects exist, so that none lands in the next test.
        ember::network::HttpClient::getInstance()->waitUntilIdle(10.0);
        frames(2);
        server->clearScript();
        BuggyServerManager::setServerSettings(previousSettings);
        // The address is chosen again from the restored settings; otherwise the client could go on
        // using the local server.
        BuggyServerManager::getInstance()->selectServerUrl();
        EventTest::TearDown();
    }
    // The account's gems as the server keeps them.
    long long gemsOnServer() {
        // A save still on its way would make the server's figure an old one, so the client must be
        // idle before asking.
        ember::network::HttpClient::getInstance()->waitUntilIdle(10.0);
        return game_test::accountField(server->port(), account, "gem");
    }
    // An empty string means no toast, which lets callers poll for one to appear.
    static std::string toastOf(ember::Node* page) {
        auto* label = dynamic_cast<ember::Label*>(page->getChildByName("lblInstanceMessage"));
        return label ? label->getString() : "";
    }

    static testing_support::LocalServer* server;
    ServerSettings previousSettings;
    game_test::LocalAccount account;
};

testing_support::LocalServer* MonthlyEventServerTest::server = nullptr;

// A mission's gems are paid by the answer to the save that carries them: while the server
// refuses it nothing is paid and the mission stays to be taken; once it records it, the gems
// are paid once, as many as the server holds.
TEST_F(MonthlyEventServerTest, MissionsPayTheirGemsOnceTheServerRecordsThemAndSixPayTheHero) {
    setServerTime("2026-05-03 10:00:00");
    GameManager* game = GameManager::getInstance();
    game->setGem(40);
    // The reset comes before the progress writes so that it cannot undo them.
    game->resetMonthlyEvent(0);
    // May is odd: missions 0, 1, 3, 5, 7, 9; mission 3 is over its goal.
    store()->setIntegerForKey(progressKey(3).c_str(), 250);
    // Four missions start as taken. Mission 3 will make five, and mission 9 stays open so that the
    // hero remains locked until it is marked further down.
    for (int mission : {0, 1, 5, 7}) store()->setIntegerForKey(progressKey(mission).c_str(), -1);
    store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", "_");
    EventPopup* list = open();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(tap(find(list, "btnMonthly")));
    ember::Node* popup = list->getChildByName("monthlyEventPopup");
    ASSERT_NE(popup, nullptr);
    // The button's tag holds the mission number, not the row: row 2 carries mission 3, which is
    // why imgItem2 is used below.
    const int rows[] = {0, 1, 3, 5, 7, 9};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(find(find(popup, "imgItem" + std::to_string(row)), "btnReceive")->getTag(), rows[row]);
    ember::Node* item = find(popup, "imgItem2");
    // The stored 250 is shown capped at the mission's goal of 80.
    EXPECT_EQ(textOf(item, "lblProgress"), "80/80");
    // The player scrolls the third row into the middle of the list.
    auto* missions = dynamic_cast<ember::ui::ScrollView*>(find(popup, "sv"));
    // Moves the row's centre to half the view's height, where a tap can reach it. With a view 600
    // high and a row at 900, the offset is 300 - 900 = -600, and the row appears at 300.
    missions->setInnerContainerPosition(
        ember::Vec2(0.0f, missions->getContentSize().height / 2.0f - item->getPositionY()));
    frame();
    auto* receive = dynamic_cast<ember::ui::Widget*>(find(item, "btnReceive"));
    ASSERT_TRUE(receive->isEnabled());
    auto* accept = dynamic_cast<ember::ui::Widget*>(find(popup, "btnAccept"));
    EXPECT_FALSE(accept->isEnabled());

    const long long before = gemsOnServer();
    // The scripted reply stands in for the server's own handling until clearScript, so nothing is
    // recorded on the account.
    server->setReply("saveuser", "{\"error\":\"save failed\"}");
    ASSERT_TRUE(tap(receive));
    ASSERT_TRUE(framesUntil([&] { return !toastOf(popup).empty(); }, 20.0));
    EXPECT_EQ(toastOf(popup), "The server could not save it. Please try again.");
    EXPECT_EQ(game->getGem(), 40);
    EXPECT_EQ(store()->getIntegerForKey(progressKey(3).c_str(), 0), 250);
    EXPECT_TRUE(receive->isVisible());
    EXPECT_TRUE(receive->isEnabled()) << "the mission can be taken again";
    EXPECT_FALSE(find(item, "imgCheck")->isVisible());
    EXPECT_EQ(gemsOnServer(), before) << "the refused save left the account's gems";

    server->clearScript();
    ASSERT_TRUE(tap(receive));
    // Waits for any change rather than for 140, so a wrong payment fails at the next check with
    // its value instead of running into the timeout.
    ASSERT_TRUE(framesUntil([&] { return game->getGem() != 40; }, 20.0));
    EXPECT_EQ(game->getGem(), 140);
    EXPECT_EQ(gemsOnServer(), 140);
    EXPECT_EQ(store()->getIntegerForKey(progressKey(3).c_str(), 0), -1);
    EXPECT_TRUE(find(item, "imgCheck")->isVisible());
    EXPECT_FALSE(receive->isVisible());
    EXPECT_FALSE(accept->isEnabled()) << "five of six";
    // A second tap on the taken mission pays nothing and sends nothing.
    receive->setVisible(true);
    // The taken row hides its button, so it is brought back by hand; the claim handler itself has
    // to turn the tap down.
    receive->setEnabled(true);
    server->clearLog();
    ASSERT_TRUE(tap(receive));
    frames(30);
    EXPECT_EQ(game->getGem(), 140);
    EXPECT_EQ(gemsOnServer(), 140);

    store()->setIntegerForKey(progressKey(9).c_str(), -1);
    // The progress was written straight to the store, and the open popup shows it only after
    // reading the missions again.
    dynamic_cast<MonthlyEventPopup*>(popup)->refreshMissions();
    ASSERT_TRUE(accept->isEnabled());
    EXPECT_EQ(textOf(accept, "lblMission"), "(Missions done 6/6)");
    // The month's hero waits for the server's record as the gems do.
    auto answered = [popup] { return popup->getChildByName("btnIndicator") == nullptr; };
    server->setReply("saveuser", "{\"error\":\"save failed\"}");
    ASSERT_TRUE(tap(accept));
    // The popup carries btnIndicator while the claim is out, so its absence marks the answer.
    ASSERT_TRUE(framesUntil(answered, 20.0));
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_RECEIVE_COUNT", -1), 0);
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", ""), "_");
    EXPECT_TRUE(accept->isEnabled()) << "the hero can be taken again";
    server->clearScript();
    ASSERT_TRUE(tap(accept));
    ASSERT_TRUE(framesUntil(answered, 20.0));
    EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_RECEIVE_COUNT", 0), 1);
    // The hero is appended to the "_" the inventory started with, giving "_" followed by "_72/0".
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", ""), "__72/0");
    // Taking the hero starts the missions over: progress returns to 0 and the button shows again
    // for the second of the month's two rounds.
    EXPECT_EQ(store()->getIntegerForKey(progressKey(3).c_str(), -1), 0);
    EXPECT_EQ(textOf(popup, "lblRewardDescription"), "Twice a month per account (1/2)");
    EXPECT_TRUE(receive->isVisible());
}

// While a mission's save is out a second claim sends nothing; the popup closed meanwhile, the
// gems the server recorded are paid all the same.
TEST_F(MonthlyEventServerTest, AMissionTakenJustBeforeThePopupClosesIsStillPaid) {
    setServerTime("2026-05-03 10:00:00");
    GameManager* game = GameManager::getInstance();
    game->setGem(0);
    game->resetMonthlyEvent(0);
    store()->setIntegerForKey(progressKey(0).c_str(), 12);
    EventPopup* list = open();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(tap(find(list, "btnMonthly")));
    auto* popup = dynamic_cast<MonthlyEventPopup*>(list->getChildByName("monthlyEventPopup"));
    ASSERT_NE(popup, nullptr);
    server->clearLog();
    // Holding the answer back keeps the first save out while the second claim and the close
    // happen.
    server->setFault("saveuser", "delay 500");
    ember::Node* receive = find(find(popup, "imgItem0"), "btnReceive");
    // The handler is called directly, twice with no frame between, so the second claim surely
    // meets the first one's pending save.
    popup->onReceiveMission(receive);
    popup->onReceiveMission(receive);
    popup->close();
    frame();
    // The popup has left the list by now, so neither it nor its button may be used from here on;
    // the payment has to work without them.
    EXPECT_EQ(list->getChildByName("monthlyEventPopup"), nullptr);
    ASSERT_TRUE(framesUntil([&] { return game->getGem() != 0; }, 20.0));
    EXPECT_EQ(game->getGem(), 100);
    EXPECT_EQ(store()->getIntegerForKey(progressKey(0).c_str(), 0), -1);
    EXPECT_EQ(gemsOnServer(), 100);
    int saves = 0;
    // Each matching path adds one. The log is complete at this point because gemsOnServer waited
    // for the client to go idle.
    for (const auto& request : server->requests()) saves += request.path.find("saveuser") != std::string::npos;
    EXPECT_EQ(saves, 1);
}

// The month's missions and its hero are the account's: a fresh settings copy of it finds them
// taken once it read the account, and one that claims them unread is refused and paid nothing.
TEST_F(MonthlyEventServerTest, AFreshCopyOfTheAccountIsNotPaidAgain) {
    setServerTime("2026-05-03 10:00:00");
    GameManager* game = GameManager::getInstance();
    // Puts the local side back to a player who has reached mission 0's goal and knows of no claim,
    // while the server keeps what the account already took.
    auto freshCopy = [this, game] {
        game->resetMonthlyEvent(0);
        store()->setIntegerForKey(progressKey(0).c_str(), 12);
        store()->deleteValueForKey("KEY_ACCOUNT_CLAIM_monthly_claim");
        game_test::holdAccount(account);
        game->setGem(0);
    };
    // Popups of earlier rounds stay on the title under the same name, so each round works through
    // the pointer returned here and not through a lookup.
    auto opened = [this] {
        EventPopup* list = open();
        EXPECT_TRUE(list && tap(find(list, "btnMonthly")));
        return list ? dynamic_cast<MonthlyEventPopup*>(list->getChildByName("monthlyEventPopup")) : nullptr;
    };
    freshCopy();
    MonthlyEventPopup* first = opened();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(tap(find(find(first, "imgItem0"), "btnReceive")));
    ASSERT_TRUE(framesUntil([game] { return game->getGem() == 100; }, 20.0));
    EXPECT_EQ(gemsOnServer(), 100);

    freshCopy();
    MonthlyEventPopup* unread = opened();
    ASSERT_NE(unread, nullptr);
    ember::Node* row = find(unread, "imgItem0");
    ASSERT_TRUE(tap(find(row, "btnReceive")));
    ASSERT_TRUE(framesUntil([unread] { return toastOf(unread) == "This reward was already taken on your account."; }));
    // The refused claim leaves the local 0 as it was, although the account holds 100 from the
    // first round.
    EXPECT_EQ(game->getGem(), 0);
    EXPECT_EQ(gemsOnServer(), 100);
    EXPECT_TRUE(find(row, "imgCheck")->isVisible()) << "the row shows the mission taken";

    freshCopy();
    BuggyServerManager* client = BuggyServerManager::getInstance();
    // Cleared before the request so that the wait below ends on this reply and not on an earlier
    // one. The popup is opened only afterwards, when the account's claims are known.
    client->userDataFieldsArrived = false;
    client->userDataFieldsRequested = true;
    client->requestUserDataFields("monthly_claim=1");
    ASSERT_TRUE(framesUntil([client] { return client->userDataFieldsArrived; }));
    MonthlyEventPopup* read = opened();
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(find(find(read, "imgItem0"), "btnReceive")->isVisible());
    EXPECT_TRUE(find(find(read, "imgItem0"), "imgCheck")->isVisible());
}

TEST_F(EventTest, TheMonthsRowsAndLayouts) {
    // Rows 0 and 1 are shared; from row 2 on, odd months take 2 * row - 1 and even months 2 * row
    // - 2, so row 5 is mission 9 or 8.
    const int odd[] = {0, 1, 3, 5, 7, 9}, even[] = {0, 1, 2, 4, 6, 8};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(MonthlyEventPopup::missionOfRow(5, row), odd[row]);
        EXPECT_EQ(MonthlyEventPopup::missionOfRow(12, row), even[row]);
    }
    EXPECT_STREQ(MonthlyEventPopup::layoutOfMonth(11), "EntPopup.lyb");
    EXPECT_STREQ(MonthlyEventPopup::layoutOfMonth(3), "SalamanderPopup.lyb");
    // The month is the only input, so February has 28 days in leap years too, and a month outside
    // the calendar, such as 13, falls back to 30.
    EXPECT_EQ(MonthlyEventPopup::daysOfMonth(2), 28);
    EXPECT_EQ(MonthlyEventPopup::daysOfMonth(13), 30);
}

} // namespace
