// The shop as the base hub opens it: the building tab answered by the hub's own tables, a
// building offer that starts the hub's placement, and a shop opened after the hub is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/PageLinks.h"
#include "game/pages/ShopHub.h"
#include "game/pages/ShopLayer.h"
#include "game/shell/GameManager.h"

namespace {

// Each test starts on a hub that has loaded a stored base and holds 1000 gold and 500 lumber. A
// test opens the shop, finds it again as the "shopLayer" child and reads the offers in its "sv"
// list. ShopHub::get() is shared by the hubs and the shop, so it is put back to an empty value
// after each test. A hub must be left before it is released, and TearDown() does both for any hub
// still held.
class HubShopTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        installShopLinks();
        game()->loadDataTables();
        game()->gameMode = -1;
        game()->stageIndex = -1;
        runWorldOnStage(-1);
        hub = openHub();
        ASSERT_NE(hub, nullptr);
        // The layout is stored before loadData(), which builds the base from it. Each entry is
        // unit type, level and tile, so "7/0/14/15" is a level-0 castle at tile 14, 15.
        ember::UserDefault::getInstance()->setStringForKey("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_");
        ember::UserDefault::getInstance()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", true);
        hub->loadData();
        game()->setGold(1000);
        game()->setLumber(500);
    }
    void TearDown() override {
        // A test that releases a hub itself must set its pointer to null, or this loop releases it
        // twice. A hub left by a test but still held here gets a second prepareToLeave().
        for (BattleHud* open : {hub, older})
            if (open) {
                open->prepareToLeave();
                open->release();
            }
        ShopHub::get() = ShopHub();
        BattleTest::TearDown();
    }
    // The retain() is paired with the release() in TearDown(). The world points to the newest hub,
    // so a second call leaves the first one alive but no longer the world's.
    BattleHud* openHub() {
        BattleHud* opened = BattleHud::create();
        if (!opened) return nullptr;
        opened->retain();
        world->hud = opened;
        return opened;
    }
    ShopLayer* shopOf(ember::Node* parent) const {
        return parent ? dynamic_cast<ShopLayer*>(parent->getChildByName("shopLayer")) : nullptr;
    }
    // Returns the offers in child order, which the tests use as the shop's kind number. The result
    // is empty when there is no list, so a caller must know the size before it indexes.
    static std::vector<ember::ui::Widget*> offers(ShopLayer* shop) {
        std::vector<ember::ui::Widget*> all;
        auto* list = dynamic_cast<ember::ui::ScrollView*>(findInTree(shop->getLayoutRoot(), "sv"));
        if (list)
            for (ember::Node* child : list->getChildren())
                if (auto* offer = dynamic_cast<ember::ui::Widget*>(child)) all.push_back(offer);
        return all;
    }
    static std::string label(ember::Node* offer, const char* name) {
        auto* text = dynamic_cast<ember::ui::Text*>(offer->getChildByName(name));
        return text ? text->getString() : "";
    }

    BattleHud* hub = nullptr;
    BattleHud* older = nullptr;
};

TEST_F(HubShopTest, TheHubsShopShowsTheBuildingTabFromTheHubsTables) {
    hub->openShop();
    ShopLayer* shop = shopOf(hub);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getCurrentTab(), 0);
    EXPECT_TRUE(shop->tabButton(0)->isVisible()) << "the base hides no tab";
    const std::vector<ember::ui::Widget*> all = offers(shop);
    ASSERT_EQ(all.size(), 6u);
    // Kind by kind: what stands, the castle level's limit, the next one's prices.
    const struct {
        // An offer is enabled while its count is under the limit. Kind 0 at 1/1 and kind 4 at 0/0
        // have no room left, while kind 1 at 0/30 has.
        int kind;
        const char* count;
        bool enabled;
    } cases[] = {{0, "1/1", false}, {1, "0/30", true}, {2, "0/2", true},
                 {3, "0/1", true},  {4, "0/0", false}, {5, "0/1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ember::ui::Widget* offer = all[c.kind];
        EXPECT_EQ(offer->getTag(), c.kind);
        EXPECT_EQ(label(offer, "lblCount"), c.count);
        EXPECT_EQ(label(offer, "lblGold"), std::to_string(hub->getBuildingGoldPrice(c.kind)));
        EXPECT_EQ(label(offer, "lblTree"), std::to_string(hub->getBuildingLumberPrice(c.kind)));
        EXPECT_EQ(offer->isEnabled(), c.enabled);
    }
    // The loop compares the shop with the hub's own getters, so a wrong figure shared by both
    // would pass there. These two lines hold kind 2 to fixed prices.
    EXPECT_EQ(label(all[2], "lblGold"), "150");
    EXPECT_EQ(label(all[2], "lblTree"), "75");
}

TEST_F(HubShopTest, AFarmOfferClosesTheShopAndStartsTheHubsPlacement) {
    hub->openShop();
    ShopLayer* shop = shopOf(hub);
    ASSERT_NE(shop, nullptr);
    shop->onBuildingOffer(offers(shop)[2]);
    EXPECT_EQ(shopOf(hub), nullptr) << "the shop closed";
    ASSERT_NE(world->placementGhost, nullptr);
    // Shop kinds and unit types are numbered apart: the offer of kind 2 places a ghost of unit
    // type 9.
    EXPECT_EQ(world->placementGhost->getTag(), 9) << "a farm";
    EXPECT_EQ(hub->placementState, 2);
    EXPECT_EQ(hub->placementKind, 2);
    EXPECT_EQ(game()->getGold(), 1000) << "nothing is paid before the confirmation";
}

TEST_F(HubShopTest, WithTheWorkerBusyTheOfferOpensTheWorkerPopupAndTheShopStays) {
    // One building with a running timer is enough here to leave no worker for the farm.
    hub->buildings.front()->baseTimerState = 1;
    hub->openShop();
    ShopLayer* shop = shopOf(hub);
    ASSERT_NE(shop, nullptr);
    shop->onBuildingOffer(offers(shop)[2]);
    EXPECT_EQ(shopOf(hub), shop);
    EXPECT_NE(hub->getChildByName("notEnoughWorker"), nullptr);
    EXPECT_EQ(world->placementGhost, nullptr);
    EXPECT_EQ(hub->placementState, 0);
}

TEST_F(HubShopTest, AShopOpenedAfterTheHubIsLeftShowsItsBuildingOffersDisabled) {
    hub->prepareToLeave();
    ShopLayer* shop = ShopLayer::create();
    ASSERT_NE(shop, nullptr);
    shop->retain();
    // This shop has no hub to open it and no parent, so the test retains it and builds tab 0 by
    // hand.
    shop->buildTab(shop->tabButton(0));
    for (ember::ui::Widget* offer : offers(shop)) EXPECT_FALSE(offer->isEnabled()) << offer->getTag();
    EXPECT_FALSE(ShopHub::get().beginPlacement);
    shop->release();
}

TEST_F(HubShopTest, AnOlderHubGoingAwayLeavesTheNewerHubsLinks) {
    older = hub;
    hub = openHub();
    ASSERT_NE(hub, nullptr);
    // The newer hub is already open when the older one leaves, so clearing the shared links
    // without checking whose they are would cut off the newer hub.
    older->prepareToLeave();
    older->release();
    older = nullptr;
    ASSERT_TRUE(ShopHub::get().countOfKind);
    hub->loadData();
    EXPECT_EQ(ShopHub::get().count(0), 1);
}

} // namespace
