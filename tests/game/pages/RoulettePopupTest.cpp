#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "ShopPagesFixture.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/HostRewardedAds.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/pages/RoulettePopup.h"
#include "game/server/AccountClaims.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/ios/RootViewController.h"
#include "tests/game/SettingsStore.h"

namespace {

using game_test::store;

TEST(RoulettePrize, TheWheelAnglePaysByItsSegment) {
    const struct {
        float angle;
        int kind, amount;
    } cases[] = {{0.0f, 2, 10},    {12.4f, 2, 10},   {12.5f, 1, 100}, {50.0f, 1, 100}, {66.0f, 0, 50},
                 {115.5f, 3, 1},   {136.4f, 3, 1},   {136.5f, 2, 5},  {192.5f, 1, 50}, {263.5f, 3, 1},
                 {286.5f, 0, 100}, {338.9f, 0, 100}, {339.0f, 2, 10}, {359.9f, 2, 10}};
    for (const auto& c : cases) {
        const RoulettePopup::Prize prize = RoulettePopup::prizeAt(c.angle);
        EXPECT_EQ(prize.kind, c.kind) << c.angle;
        EXPECT_EQ(prize.amount, c.amount) << c.angle;
    }
    // A spin with x = 0 from rotation 0 turns 770 degrees and lands on 50: 100 lumber.
    EXPECT_NEAR(RoulettePopup::wheelAngle(770.0f), 50.0f, 0.01f);
    EXPECT_NEAR(RoulettePopup::wheelAngle(359.95f), 359.9f, 0.01f);
    EXPECT_EQ(RoulettePopup::secondsLeft(2026, 5, 16, 3600), 3600 + 29 * 86400);
    EXPECT_EQ(RoulettePopup::secondsLeft(2026, 5, 15, 3600), 3600);
    // Around 29 February the event ends on the 14th of March in every year.
    EXPECT_EQ(RoulettePopup::secondsLeft(2027, 2, 28, 3600), 3600 + 14 * 86400);
    EXPECT_EQ(RoulettePopup::secondsLeft(2028, 2, 28, 3600), 3600 + 15 * 86400);
}

class RouletteTest : public ShopPagesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShopPagesTest::SetUp());
        GameManager* game = GameManager::getInstance();
        game->addGem(-game->getGem());
        game->addGold(-game->getGold());
        game->addLumber(-game->getLumber());
        game->videoRewarded = false;
        game->videoType = 0;
        setServerTime("2026-05-20 12:00:00");
    }
    RoulettePopup* open() {
        RoulettePopup* popup = RoulettePopup::create();
        EXPECT_NE(popup, nullptr);
        if (popup) {
            title->addChild(popup, 200);
            title->pushPopup(popup);
        }
        // The first frame only arms the popup's tick.
        frames(3);
        return popup;
    }
    ember::ui::Widget* button(ember::Node* popup, const char* name) {
        return dynamic_cast<ember::ui::Widget*>(find(popup, name));
    }
    // Frames of 1/60 s until the server recorded the spin, the wheel has stopped and its prize
    // box is up.
    ember::Node* spinToTheEnd(RoulettePopup* popup) {
        ember::Node* box = nullptr;
        framesUntil([&] {
            for (const char* name : {"rewardPopup", "unitRewardMessageBox"})
                if (!box) box = popup->getChildByName(name);
            return box != nullptr;
        });
        return box;
    }
};

// What a prize box shows: kind 0 gold, 1 lumber, 2 gems, 3 the hero; -1 for no box.
int prizeKind(ember::Node* box, int* amount) {
    if (!box) return -1;
    if (box->getName() == "unitRewardMessageBox") return 3;
    *amount = box->getTag() % 10000;
    return box->getTag() / 10000;
}

// The day's free spin is the account's: its prize is paid once the server recorded the spin,
// before the wheel turns, and a fresh settings copy of the account finds it used, whether it read
// the account first or its claim is refused.
TEST_F(RouletteTest, TheDailySpinPaysItsPrizeOncePerAccount) {
    ASSERT_NO_FATAL_FAILURE(useLocalAccount());
    std::srand(7);
    RoulettePopup* popup = open();
    ASSERT_NE(popup, nullptr);
    ember::ui::Widget* roll = button(popup, "btnRoll");
    ASSERT_TRUE(roll->isEnabled());
    EXPECT_FALSE(find(popup, "lblRollTime")->isVisible());
    ASSERT_TRUE(tap(roll));
    ember::Node* box = nullptr;
    ASSERT_TRUE(framesUntil([&] {
        for (const char* name : {"rewardPopup", "unitRewardMessageBox"})
            if (!box) box = popup->getChildByName(name);
        return box != nullptr;
    })) << "no prize after the spin";
    EXPECT_EQ(store()->getIntegerForKey("KEY_MID_MONTH_ROULETTE_ROLL_DAY", 0), 20);
    int amount = 0;
    const int kind = prizeKind(box, &amount);
    GameManager* game = GameManager::getInstance();
    const char* fields[] = {"gold", "tree", "gem"};
    auto held = [game] { return std::vector<int>{game->getGold(), game->getLumber(), game->getGem()}; };
    const std::vector<int> paid = held();
    if (kind < 3) {
        EXPECT_EQ(paid[kind], amount) << "paid with the spin's record, before its box";
        EXPECT_EQ(accountField(fields[kind]), amount);
    } else {
        EXPECT_NE(store()
                      ->getStringForKey("KEY_UNITS_HERO_INVENTORY", "")
                      .find("_" + std::to_string(game->getMidMonthEventHero()) + "/0"),
                  std::string::npos);
    }
    ASSERT_TRUE(tap(find(box, "btnOk")));
    frames(240);
    EXPECT_EQ(held(), paid) << "the box and its icons pay nothing more";

    // The same day the spin stays used; its button tells how long until the next day's.
    RoulettePopup* again = open();
    frames(2);
    EXPECT_FALSE(button(again, "btnRoll")->isEnabled());
    EXPECT_TRUE(find(again, "lblRollTime")->isVisible());
    EXPECT_EQ(textOf(again, "lblRollTime"),
              GameManager::formatTimeLeft(BuggyServerManager::getInstance()->secondsToNextDay()));

    // A fresh settings copy of the account: once the account's fields are read, the spin is used.
    auto freshCopy = [this] {
        for (const char* key : {"KEY_MID_MONTH_ROULETTE_ROLL_DAY", "KEY_ACCOUNT_CLAIM_roulette_day"})
            store()->deleteValueForKey(key);
        game_test::holdAccount(account);
    };
    freshCopy();
    BuggyServerManager* client = BuggyServerManager::getInstance();
    client->userDataFieldsArrived = false;
    client->userDataFieldsRequested = true;
    client->requestUserDataFields("roulette_day=1");
    ASSERT_TRUE(framesUntil([client] { return client->userDataFieldsArrived; }));
    RoulettePopup* copy = open();
    EXPECT_FALSE(button(copy, "btnRoll")->isEnabled()) << "the account spun today";

    // One that spins before it read the account is refused by the server and paid nothing.
    freshCopy();
    RoulettePopup* unread = open();
    ASSERT_TRUE(button(unread, "btnRoll")->isEnabled());
    ASSERT_TRUE(tap(button(unread, "btnRoll")));
    ASSERT_TRUE(framesUntil([unread] {
        auto* toast = dynamic_cast<ember::Label*>(unread->getChildByName("lblInstanceMessage"));
        return toast && toast->getString() == "This reward was already taken on your account.";
    }));
    frames(400);
    EXPECT_EQ(unread->getChildByName("rewardPopup"), nullptr);
    EXPECT_EQ(unread->getChildByName("unitRewardMessageBox"), nullptr);
    EXPECT_EQ(held(), paid);
    if (kind < 3) EXPECT_EQ(accountField(fields[kind]), amount);
    EXPECT_FALSE(button(unread, "btnRoll")->isEnabled());

    advanceClock(86400);
    frames(2);
    EXPECT_TRUE(button(unread, "btnRoll")->isEnabled()) << "the next day's spin";
}

// The wheel as drawn: the segment under its pointer is the colour of the prize its angle pays.
TEST_F(RouletteTest, TheSegmentUnderThePointerIsThePrizePaid) {
    RoulettePopup* popup = open();
    ASSERT_NE(popup, nullptr);
    ember::Node* wheel = find(popup, "imgRoulette");
    ASSERT_NE(wheel, nullptr);
    // A point 30% of the wheel's radius below its top, in frame pixels.
    const ember::Vec2 centre =
        wheel->convertToWorldSpace(ember::Vec2(wheel->getContentSize().width / 2, wheel->getContentSize().height / 2));
    const float radius = wheel->getContentSize().width / 2;
    const int px = static_cast<int>(centre.x * width() / 2368.0f);
    const int py = static_cast<int>((centre.y + radius * 0.7f) * height() / 1334.0f);
    const struct {
        float rotation;
        std::array<uint8_t, 4> colour;
    } cases[] = {{0.0f, {80, 170, 230, 255}},   // 10 gems
                 {40.0f, {120, 180, 80, 255}},  // 100 lumber
                 {90.0f, {250, 200, 70, 255}},  // 50 gold
                 {125.0f, {220, 60, 60, 255}},  // the hero
                 {230.0f, {120, 180, 80, 255}}, // 50 lumber
                 {310.0f, {250, 200, 70, 255}}};
    for (const auto& c : cases) {
        wheel->setRotation(c.rotation);
        frame();
        const RoulettePopup::Prize prize = RoulettePopup::prizeAt(RoulettePopup::wheelAngle(c.rotation));
        EXPECT_TRUE(testing_support::rgbaNear(pixelAt(px, py), c.colour, 40))
            << "rotation " << c.rotation << " pays " << prize.logLine;
    }
}

// A resource prize was paid with the spin's record: its box's icons (one per unit up to ten)
// only show it on their way from the box to the resource bar, and are gone once they arrive.
TEST_F(RouletteTest, AResourcePrizesIconsFlyToTheBarAndPayNothingMore) {
    const struct {
        int kind, amount;
        const char* icon;
        int icons;
    } cases[] = {{2, 5, "gem.png", 5}, {0, 100, "goldIcon.png", 10}, {1, 50, "lumberIcon.png", 10}};
    GameManager* game = GameManager::getInstance();
    for (const auto& c : cases) {
        RoulettePopup* popup = open();
        ASSERT_NE(popup, nullptr);
        const int before[] = {game->getGold(), game->getLumber(), game->getGem()};
        ember::ui::Widget* ok = popup->showResourceReward(c.kind, c.amount, "Reward");
        ASSERT_NE(ok, nullptr);
        popup->onResourceRewardOk(ok);
        auto flying = [this, &c] {
            std::vector<ember::Sprite*> icons;
            for (ember::Node* child : title->getChildren())
                if (auto* sprite = dynamic_cast<ember::Sprite*>(child))
                    if (sprite->getResourceName() == c.icon) icons.push_back(sprite);
            return icons;
        };
        const std::vector<ember::Sprite*> icons = flying();
        ASSERT_EQ(static_cast<int>(icons.size()), c.icons) << c.icon;
        frames(240);
        EXPECT_TRUE(flying().empty()) << c.icon << " icons still flying after 4 s";
        const int landed[] = {game->getGold(), game->getLumber(), game->getGem()};
        EXPECT_EQ(landed[c.kind], before[c.kind]) << "the icons paid the prize a second time";
    }
}

// A spin is the day's and no other's: the next day, the same day of another month and the turns
// of a month and a year give a free spin again. Settings that hold no claim judge by the day of
// the month they kept.
TEST_F(RouletteTest, TheDailySpinIsUsedOnItsOwnDayAlone) {
    const struct {
        const char* spun;
        const char* now;
        bool claimKept;
        bool used;
    } cases[] = {
        {"2026-05-20 12:00:00", "2026-05-20 23:59:59", true, true},
        {"2026-05-20 12:00:00", "2026-05-21 00:00:00", true, false},
        {"2026-05-20 12:00:00", "2026-06-20 12:00:00", true, false},
        {"2026-12-31 23:00:00", "2027-01-01 00:00:00", true, false},
        {"2026-12-31 23:00:00", "2027-01-31 10:00:00", true, false},
        {"2028-02-29 08:00:00", "2028-02-29 20:00:00", true, true},
        {"2028-02-29 08:00:00", "2028-03-01 08:00:00", true, false},
        {"2026-05-20 12:00:00", "2026-05-20 18:00:00", false, true},
        {"2026-05-20 12:00:00", "2026-05-21 18:00:00", false, false},
    };
    BuggyServerManager* server = BuggyServerManager::getInstance();
    for (const auto& c : cases) {
        AccountClaims::forget();
        setServerTime(c.spun);
        store()->setIntegerForKey("KEY_MID_MONTH_ROULETTE_ROLL_DAY", server->getServerDay());
        if (c.claimKept) AccountClaims::keep(AccountClaims::kRoulette, {AccountClaims::today(), 1});
        setServerTime(c.now);
        RoulettePopup* popup = open();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(button(popup, "btnRoll")->isEnabled(), !c.used) << c.spun << " then " << c.now;
        EXPECT_EQ(find(popup, "lblRollTime")->isVisible(), c.used) << c.spun << " then " << c.now;
    }
}

// The back key over a prize box closes that box alone: the wheel stays, its buttons answer
// again after the spin that silenced them, and its close button then closes it.
TEST_F(RouletteTest, TheBackKeyClosesThePrizeBoxAloneAndTheWheelAnswersAgain) {
    ASSERT_NO_FATAL_FAILURE(useLocalAccount());
    std::srand(7);
    const struct {
        const char* box;
        bool spun;
    } cases[] = {{"", true}, {"rewardPopup", false}, {"unitRewardMessageBox", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        RoulettePopup* popup = open();
        ASSERT_NE(popup, nullptr);
        ember::Node* box = nullptr;
        if (c.spun) {
            ASSERT_TRUE(tap(button(popup, "btnRoll")));
            box = spinToTheEnd(popup);
        } else if (std::string(c.box) == "rewardPopup") {
            popup->showResourceReward(0, 50, "Reward");
            box = popup->getChildByName(c.box);
        } else {
            popup->showUnitReward(
                "_" + std::to_string(GameManager::getInstance()->getMidMonthEventHero()) + "/0", "Hero");
            box = popup->getChildByName(c.box);
        }
        ASSERT_NE(box, nullptr) << "no prize box";
        const std::string name = box->getName();
        popup->retain();
        EXPECT_TRUE(title->closeTopLayer());
        frame();
        EXPECT_EQ(popup->getChildByName(name), nullptr) << name << " stays after a back key";
        EXPECT_EQ(popup->getParent(), title) << "one back key closed the wheel with " << name;
        ASSERT_TRUE(tap(button(popup, "btnClose")));
        frame();
        EXPECT_EQ(popup->getParent(), nullptr) << "the wheel's close button is dead after " << name;
        popup->release();
    }
}

TEST_F(RouletteTest, AWatchedVideoGivesOneMoreSpinAndANeverFinishedOneNothing) {
    ASSERT_NO_FATAL_FAILURE(useLocalAccount());
    store()->setIntegerForKey("KEY_MID_MONTH_ROULETTE_ROLL_DAY", 20);
    using ember::host::HostRewardedAds;
    // A video loaded by the advertising service, ending as given once shown.
    auto loadVideo = [](HostRewardedAds::Outcome outcome) {
        HostRewardedAds::getInstance()->configure(1, outcome);
        RootViewController::getInstance()->createAndLoadRewardedAd();
        for (int i = 0; i < 3; ++i) HostRewardedAds::getInstance()->step();
        ASSERT_TRUE(HostRewardedAds::getInstance()->isReady());
    };
    auto playFor = [this](int count) {
        for (int i = 0; i < count; ++i) {
            HostRewardedAds::getInstance()->step();
            frame();
        }
    };
    ASSERT_NO_FATAL_FAILURE(loadVideo(HostRewardedAds::Outcome::DISMISS));
    RoulettePopup* popup = open();
    ASSERT_NE(popup, nullptr);
    frames(2);
    ember::ui::Widget* video = button(popup, "btnVideo");
    ASSERT_TRUE(video->isEnabled());
    ASSERT_TRUE(tap(video));
    playFor(90);
    EXPECT_LT(find(popup, "btnRollForVideo")->getPositionY(), 0.0f) << "a dismissed video gave a spin";
    EXPECT_FALSE(store()->getBoolForKey("KEY_ROULETTE_VIDEO_BUTTON_ENABLED", false));

    ASSERT_NO_FATAL_FAILURE(loadVideo(HostRewardedAds::Outcome::EARN));
    ASSERT_TRUE(tap(video));
    playFor(90);
    EXPECT_FLOAT_EQ(find(popup, "btnRollForVideo")->getPositionY(), 220.55f);
    EXPECT_TRUE(store()->getBoolForKey("KEY_ROULETTE_VIDEO_BUTTON_ENABLED", false));
    // The next video waits six hours.
    EXPECT_FALSE(video->isEnabled());
    EXPECT_TRUE(find(popup, "lblVideoTime")->isVisible());
    ASSERT_TRUE(tap(find(popup, "btnRollForVideo")));
    EXPECT_NE(spinToTheEnd(popup), nullptr);
    EXPECT_FALSE(store()->getBoolForKey("KEY_ROULETTE_VIDEO_BUTTON_ENABLED", true));
    EXPECT_LT(find(popup, "btnRollForVideo")->getPositionY(), 0.0f) << "the video's spin is used";
    advanceClock(21601);
    frames(2);
    EXPECT_FALSE(find(popup, "lblVideoTime")->isVisible());
}

} // namespace
