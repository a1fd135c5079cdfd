// The video store as the hub opens it (slots, cool-down, rewards of each tab, the day's reset)
// and the gem box's flying icons, against a local game server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HubFixture.h"
#include "ember/platform/host/HostRewardedAds.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ImageView.h"
#include "game/shell/ios/RootViewController.h"

namespace {

using ember::host::HostRewardedAds;

// Checks the way from a slot to its reward by setting up what the hub reads: slot indexes and
// watched times in the settings, videoType and videoRewarded on the game, and the host's ad
// player. A tap on the open slot puts the tab's type in videoType, the ad's end raises
// videoRewarded, and a later hub tick turns the two into a reward and moves the tab's index on.
// Several tests set both flags themselves and skip the ad. Gems take a longer way, since they are
// credited and saved only after their icons have landed.
class VideoStoreTest : public HubTest {
protected:
    void TearDown() override {
        // The ad player is one instance for the whole program, so what readyVideo configures would
        // carry over into the next test.
        HostRewardedAds::getInstance()->configure(30, HostRewardedAds::Outcome::EARN);
        HubTest::TearDown();
    }
    ember::Node* slot(int tab, int i) {
        // Tab numbers mean the same in every helper: 0 random, 1 unit, 2 gem. The arrays of keys
        // below follow this order.
        static const char* const kPages[3] = {"ndTabRandom", "ndTabUnit", "ndTabGem"};
        ember::Node* page = find(popup("videoStore"), kPages[tab]);
        return page ? page->getChildByName("btnGem" + std::to_string(i)) : nullptr;
    }
    void openStore() {
        ASSERT_TRUE(tap(find(hub->rootNode, "btnVideoStore")));
        ASSERT_NE(popup("videoStore"), nullptr);
    }
    // The tab's last video watched this long ago.
    void watched(int tab, int64_t secondsAgo) {
        static const char* const kKeys[3] = {"KEY_VIDEO_STORE_RANDOM_WATCHED_TIME_STR",
                                             "KEY_VIDEO_STORE_UNIT_WATCHED_TIME_STR",
                                             "KEY_VIDEO_STORE_GEM_WATCHED_TIME_STR"};
        // Counted back from the server's time, not the device's, so the cool-down can be set to
        // the second.
        game()->saveTime(kKeys[tab], client->getServerTime() - secondsAgo);
    }
    static void readyVideo() {
        HostRewardedAds::getInstance()->configure(1, HostRewardedAds::Outcome::EARN);
        RootViewController::getInstance()->createAndLoadRewardedAd();
        for (int i = 0; i < 3; ++i) HostRewardedAds::getInstance()->step();
        ASSERT_TRUE(HostRewardedAds::getInstance()->isReady());
    }
    // The host's video plays to its end and the hub's next tick hands out the reward.
    void watchVideo() {
        for (int i = 0; i < 3; ++i) HostRewardedAds::getInstance()->step();
        // Without the flag the frames below would hand out nothing, and the caller would fail
        // later with a less clear message.
        ASSERT_TRUE(game()->videoRewarded);
        frames(8);
    }
};

TEST_F(VideoStoreTest, OnlyTheNextSlotOpensPlayedOnesAreCheckedAndLaterOnesDimmed) {
    // Nothing played, some played, all played. With 5, slots 0 to 4 carry the check, 5 is enabled
    // and 6 to 11 are dimmed to 150; with 12 no slot is enabled and all twelve are checked.
    for (int next : {0, 5, 12}) {
        SCOPED_TRACE(next);
        store()->setIntegerForKey("KEY_VIDEO_STORE_RANDOM_INDEX", next);
        ASSERT_NO_FATAL_FAILURE(openStore());
        for (int i = 0; i < 12; ++i) {
            auto* button = dynamic_cast<ember::ui::Widget*>(slot(0, i));
            ASSERT_NE(button, nullptr) << i;
            EXPECT_EQ(button->isEnabled(), i == next) << i;
            EXPECT_EQ(button->getOpacity(), i > next ? 150 : 255) << i;
            auto* img = dynamic_cast<ember::ui::ImageView*>(button->getChildByName("img"));
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->getTextureFile() == "check.png", i < next) << i;
        }
        // Closed so that the next round opens a store built from its own index.
        hub->closePopup();
    }
}

TEST_F(VideoStoreTest, ASlotWaitsOutTheCoolDownAndThenPlaysItsTabsVideo) {
    // The ad is ready beforehand, so the refusal further down comes from the cool-down, although
    // its toast reads as if there were no video.
    ASSERT_NO_FATAL_FAILURE(readyVideo());
    ASSERT_NO_FATAL_FAILURE(openStore());
    ASSERT_TRUE(tap(find(popup("videoStore"), "btnTab2")));
    // The popup's tag holds the number of the open tab.
    EXPECT_EQ(popup("videoStore")->getTag(), 2);
    EXPECT_TRUE(find(popup("videoStore"), "ndTabGem")->isVisible());
    EXPECT_FALSE(find(popup("videoStore"), "ndTabRandom")->isVisible());
    EXPECT_EQ(textOf(slot(2, 5)->getChildByName("lblGold")), "20");

    watched(2, 300);
    // Set to 0 so that a refused tap can be told from one that starts a video.
    game()->videoType = 0;
    ASSERT_TRUE(tap(slot(2, 0)));
    EXPECT_EQ(game()->videoType, 0) << "300 s are not more than the cool-down";
    EXPECT_EQ(toast(), "No video is available right now.");
    tick();
    EXPECT_NE(textOf(slot(2, 0)->getChildByName("lblGold")), "5") << "the time left shows in place of the amount";

    watched(2, 301);
    ASSERT_TRUE(tap(slot(2, 0)));
    // The store's types are 9 plus the tab, so the gem tab gives 11.
    EXPECT_EQ(game()->videoType, 11);
}

TEST_F(VideoStoreTest, EachTabGivesItsSlotsRewardAndMovesOn) {
    // Each row names a tab and slot, the four gains expected, and the field that must appear in a
    // save. Slots run from 0 to 11, so 12 stands for a tab already played through.
    const struct {
        int tab, slot;
        int gems, gold, lumber, units;
        const char* sent;
    } cases[] = {{0, 0, 0, 0, 20, 0, "tree="},  {0, 5, 0, 0, 0, 1, "inventory="},  {0, 7, 0, 0, 40, 0, "tree="},
                 {1, 5, 0, 100, 0, 0, "gold="}, {1, 11, 0, 0, 0, 1, "inventory="}, {2, 3, 5, 0, 0, 0, "gem="},
                 {2, 11, 20, 0, 0, 0, "gem="},  {2, 12, 0, 0, 0, 0, "gem="}};
    static const char* const kIndex[3] = {"KEY_VIDEO_STORE_RANDOM_INDEX", "KEY_VIDEO_STORE_UNIT_INDEX",
                                          "KEY_VIDEO_STORE_GEM_INDEX"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + "/" + std::to_string(c.slot));
        store()->setIntegerForKey(kIndex[c.tab], c.slot);
        // Put back to 3 for each row, so the unit tab's last slot has a known unit to give and a
        // known next day, 4.
        store()->setIntegerForKey("KEY_VIDEO_STORE_UNIT_DAY", 3);
        const int gems = game()->getGem(), gold = game()->getGold(), lumber = game()->getLumber();
        const size_t units = hub->unitInventory.size();
        server->clearLog();
        // Stands in for the tap and the ad: these two flags are what the hub's tick acts on.
        game()->videoType = 9 + c.tab;
        game()->videoRewarded = true;
        frames(8);
        // Gems come with the icons that fly to the top bar.
        if (popup("gemRewardMessageBox")) {
            // The gems are credited when the icons land; compared before that, the row of tab 2,
            // slot 3 would show a gain of 0 instead of 5.
            ASSERT_TRUE(tap(find(popup("gemRewardMessageBox"), "btnOk")));
            frames(130);
        }
        EXPECT_EQ(game()->getGem() - gems, c.gems);
        EXPECT_EQ(game()->getGold() - gold, c.gold);
        EXPECT_EQ(game()->getLumber() - lumber, c.lumber);
        EXPECT_EQ(hub->unitInventory.size() - units, static_cast<size_t>(c.units));
        EXPECT_EQ(store()->getIntegerForKey(kIndex[c.tab], 0), c.slot + 1) << "slot 12 gives nothing yet moves on";
        const std::vector<std::string> sent = saves();
        bool found = false;
        // One save among several is enough, since the hub may send others in the same frames.
        for (const std::string& body : sent) found |= body.find(c.sent) != std::string::npos;
        EXPECT_TRUE(found || (c.slot == 12)) << c.sent;
        if (c.tab == 1 && c.slot == 11) {
            EXPECT_EQ(hub->unitInventory.back()->unitType, BattleHud::getUnitOfTheDay(3));
            EXPECT_EQ(store()->getIntegerForKey("KEY_VIDEO_STORE_UNIT_DAY", 0), 4);
        }
        while (hub->getPopupCount() > 0) hub->closePopup();
    }
    // Read after all rows, so the server's totals must hold every gain and not just the last one.
    const rapidjson::Document held = account("gem=1&gold=1&tree=1&inventory=1");
    EXPECT_EQ(integer(held, "gem"), game()->getGem());
    EXPECT_EQ(integer(held, "gold"), game()->getGold());
    EXPECT_EQ(integer(held, "tree"), game()->getLumber());
}

TEST_F(VideoStoreTest, AUnitSlotWithAFullInventoryKeepsItsSlotInsteadOfDroppingTheUnit) {
    // One place and one unit in it: the inventory is full from here on.
    hub->unitCapacity = 1;
    hub->unitInventory.push_back(new UnitRecord());
    hub->unitInventory.back()->unitType = 1;
    store()->setIntegerForKey("KEY_VIDEO_STORE_RANDOM_INDEX", 5);
    ASSERT_NO_FATAL_FAILURE(readyVideo());
    ASSERT_NO_FATAL_FAILURE(openStore());
    // 400 s is past the cool-down and the ad is ready, which leaves the full inventory as the
    // reason for the refusal.
    watched(0, 400);
    game()->videoType = 0;
    ASSERT_TRUE(tap(slot(0, 5)));
    EXPECT_EQ(game()->videoType, 0) << "no video is played for a unit that has no room";
    EXPECT_EQ(toast(), "The unit inventory is full");
    // A video that ends when the room has gone meanwhile: the slot waits, nothing is dropped.
    game()->videoType = 9;
    // Type 9 is the random tab, whose index 5 is a unit slot; the index must still be 5
    // afterwards, so the reward can be fetched later.
    game()->videoRewarded = true;
    frame();
    EXPECT_EQ(hub->unitInventory.size(), 1u);
    EXPECT_EQ(store()->getIntegerForKey("KEY_VIDEO_STORE_RANDOM_INDEX", 0), 5);
}

// Kept outside the test because the log forwarder is a plain function pointer and can carry no
// state of its own.
std::vector<std::string> writtenLines;
void keepWrittenLine(const char* line) { writtenLines.push_back(line); }

// A video another page pays where it was watched (a battle's support, the title's ticket, the
// PvP ticket) only ends its flag when the hub comes back: nothing is paid or opened, and the
// player's log stays quiet.
TEST_F(VideoStoreTest, AVideoPaidOnAnotherPageEndsQuietlyInTheHub) {
    const bool debug = ember::isDebugLogEnabled();
    // Debug lines are switched off, so what reaches the forwarder is what an ordinary player's log
    // would hold.
    ember::setDebugLogEnabled(false);
    ember::setLogForwarder(&keepWrittenLine);
    // None of these lies in 9 to 11, the types the store pays.
    for (int type : {4, 7, 13}) {
        SCOPED_TRACE(type);
        writtenLines.clear();
        const int gems = game()->getGem(), gold = game()->getGold(), lumber = game()->getLumber();
        const size_t units = hub->unitInventory.size();
        game()->videoType = type;
        game()->videoRewarded = true;
        frames(8);
        EXPECT_FALSE(game()->videoRewarded);
        EXPECT_EQ(hub->getPopupCount(), 0u);
        EXPECT_EQ(game()->getGem(), gems);
        EXPECT_EQ(game()->getGold(), gold);
        EXPECT_EQ(game()->getLumber(), lumber);
        EXPECT_EQ(hub->unitInventory.size(), units);
        for (const std::string& line : writtenLines) EXPECT_EQ(line.find("video"), std::string::npos) << line;
    }
    // Forwarder and debug switch belong to the whole process. The loop uses only EXPECT checks, so
    // a failed one still gets to this restoring.
    ember::setLogForwarder(nullptr);
    ember::setDebugLogEnabled(debug);
}

TEST_F(VideoStoreTest, AVideoWatchedToItsEndFromTheStoreRewardsAndRefreshesTheOpenTab) {
    ASSERT_NO_FATAL_FAILURE(readyVideo());
    ASSERT_NO_FATAL_FAILURE(openStore());
    const int lumber = game()->getLumber();
    ASSERT_TRUE(tap(slot(0, 0)));
    ASSERT_EQ(game()->videoType, 9);
    ASSERT_NO_FATAL_FAILURE(watchVideo());
    EXPECT_EQ(game()->getLumber(), lumber + 20);
    ASSERT_NE(popup("treeRewardMessageBox"), nullptr);
    EXPECT_EQ(textOf(find(popup("treeRewardMessageBox"), "lblGemCount")), "20");
    // The store was not reopened: slot() looks into the popup still standing under the reward box,
    // so the tab must have refreshed itself.
    EXPECT_FALSE(dynamic_cast<ember::ui::Widget*>(slot(0, 0))->isEnabled());
    EXPECT_TRUE(dynamic_cast<ember::ui::Widget*>(slot(0, 1))->isEnabled());
    ASSERT_TRUE(tap(find(popup("treeRewardMessageBox"), "btnOk")));
    EXPECT_EQ(popup("treeRewardMessageBox"), nullptr);
    EXPECT_EQ(integer(account("tree=1"), "tree"), lumber + 20);
}

TEST_F(VideoStoreTest, TheStoresRedDotShowsWhileATabHasASlotPastItsCoolDown) {
    // 301 s is past the cool-down and 300 s is not. At index 12 no slot is left, so even 9999 s
    // brings no dot.
    const struct {
        int gemIndex;
        int64_t gemWatchedAgo;
        bool dot;
    } cases[] = {{3, 301, true}, {3, 300, false}, {12, 9999, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gemIndex);
        // The other two tabs are kept in their cool-down, so the dot depends on the gem tab alone.
        for (int tab : {0, 1}) watched(tab, 10);
        store()->setIntegerForKey("KEY_VIDEO_STORE_GEM_INDEX", c.gemIndex);
        watched(2, c.gemWatchedAgo);
        tick();
        EXPECT_EQ(find(find(hub->rootNode, "btnVideoStore"), "imgRedDot")->isVisible(), c.dot);
    }
}

TEST_F(VideoStoreTest, AtMidnightTheOpenStoreReopensOnTheFirstSlotOfEveryTab) {
    setClock("2026-03-14 23:59:58");
    // One tick on the old day, so that the tick after the clock moves meets a changed date.
    tick();
    store()->setIntegerForKey("KEY_VIDEO_STORE_RANDOM_INDEX", 4);
    store()->setIntegerForKey("KEY_VIDEO_STORE_GEM_INDEX", 12);
    ASSERT_NO_FATAL_FAILURE(openStore());
    ember::Node* before = popup("videoStore");
    // 23:59:58 plus 3 s is 00:00:01 of the 15th.
    advance(3);
    tick();
    ember::Node* after = popup("videoStore");
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "closed and opened again";
    for (int tab = 0; tab < 3; ++tab) {
        // Goes through each tab, as the indexes 4 and 12 set above must both be back at 0 for slot
        // 0 to be enabled.
        hub->selectVideoStoreTab(find(after, "btnTab" + std::to_string(tab)));
        EXPECT_TRUE(dynamic_cast<ember::ui::Widget*>(slot(tab, 0))->isEnabled()) << tab;
    }
}

TEST_F(VideoStoreTest, TheGemBoxSplitsItsAmountOverItsIconsAndSavesOnceTheLastHasLanded) {
    const struct {
        int gems, gold;
        // Ten icons share the amount by whole division and the last takes the rest: 25 gives nine
        // times 2 and then 25 - 18 = 7, while 5 gives nine times 0 and then 5. A single gem flies
        // as one icon.
        std::vector<int> gemShares;
    } cases[] = {{25, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 7}}, {1, 0, {1}}, {5, 300, {0, 0, 0, 0, 0, 0, 0, 0, 0, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gems);
        const int gems = game()->getGem(), gold = game()->getGold();
        server->clearLog();
        hub->showGemReward("reward", c.gems, c.gold, 0);
        ember::Node* box = popup("gemRewardMessageBox");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(find(box, "imgGold")->isVisible(), c.gold > 0);
        EXPECT_FALSE(find(box, "imgTree")->isVisible());
        frames(30);
        ASSERT_TRUE(tap(find(box, "btnOk")));
        EXPECT_EQ(popup("gemRewardMessageBox"), nullptr) << "the box closes at once";
        std::vector<int> shares;
        int goldIcons = 0;
        // The flying icons are sprites placed directly on the hub at z-order 300. A gem icon's tag
        // is its share, and the texture's path tells gems from gold.
        for (ember::Node* node : hub->getChildren())
            if (auto* icon = dynamic_cast<ember::Sprite*>(node))
                if (icon->getLocalZOrder() == 300) {
                    if (icon->getTexture() && icon->getTexture()->getPath().find("gem.png") != std::string::npos)
                        shares.push_back(icon->getTag());
                    else
                        ++goldIcons;
                }
        EXPECT_EQ(shares, c.gemShares);
        EXPECT_EQ(goldIcons, c.gold > 0 ? 10 : 0);
        EXPECT_EQ(game()->getGem(), gems) << "nothing is credited before the icons land";
        frames(130);
        EXPECT_EQ(game()->getGem(), gems + c.gems);
        EXPECT_EQ(game()->getGold(), gold + c.gold);
        const std::vector<std::string> sent = saves();
        // Exactly one save for all icons together; its body must hold the new totals, not the
        // amounts gained.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].find(ember::StringUtils::formatString("gem=%d&gold=%d&tree=", gems + c.gems, gold + c.gold)),
                  std::string::npos)
            << sent[0];
    }
}

TEST_F(VideoStoreTest, AToastOfTheStoreStandsAboveTheBottomRowOnceTheStoreCloses) {
    ASSERT_NO_FATAL_FAILURE(openStore());
    hub->showMessage("Not enough gems.");
    hub->closePopup();
    // The toast hangs on the hub and not on the popup, so it is still there after the store has
    // closed.
    auto* label = dynamic_cast<PPLabel*>(hub->getChildByName("lblToast"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Not enough gems.");
    // It rises over the bottom row, as over the base: waited for up to its two seconds' stand.
    ember::Node* battle = find(hub->rootNode, "btnBattle");
    ASSERT_NE(battle, nullptr);
    // The button's box is measured in its parent's space and the label's position in the hub's;
    // both are turned into world coordinates before they are compared.
    const float rowTop = battle->getParent()->convertToWorldSpace(ember::Vec2(0, battle->getBoundingBox().getMaxY())).y;
    auto height = [&] { return hub->convertToWorldSpace(label->getPosition()).y; };
    // Stops at the first frame that has the toast above the row, so the check does not depend on
    // its exact speed.
    for (int frame = 0; frame < 120 && height() <= rowTop; ++frame) frames(1);
    EXPECT_GT(height(), rowTop);
}

TEST_F(VideoStoreTest, TheBannedNoticesOkLeavesAndOffersItsVideo) {
    const struct {
        bool ready;
        int videoType;
        const char* toast;
    } cases[] = {{true, 4, "<none>"}, {false, 0, "No video is available right now."}};
    for (const auto& c : cases) {
        if (c.ready) ASSERT_NO_FATAL_FAILURE(readyVideo());
        else HostRewardedAds::getInstance()->configure(30, HostRewardedAds::Outcome::EARN);
        game()->videoType = 0;
        // Calls the handler directly, with no notice on screen. A ready ad leaves type 4 and no
        // toast; otherwise the type stays 0 and the toast explains.
        hub->onBannedNoticeOk();
        EXPECT_EQ(game()->videoType, c.videoType) << c.ready;
        EXPECT_EQ(toast(), c.toast) << c.ready;
        // Takes this round's toast away, so that a following round cannot read it as its own.
        hub->removeChildByName("lblToast");
    }
}

} // namespace
