/*
 * Drives the shop popup over the title page with taps and section calls, then checks its tabs,
 * offers, prices, scroll position and the player's balance. The fixture clears gems, gold and
 * lumber in the GameManager singleton, so a test adds exactly what it needs and compares plain
 * totals. open() puts a shop on the title, and offers() reads the children of its scroll view in
 * order. Building offers depend on the functions in the shared ShopHub, which a test fills before
 * it opens the shop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShopPagesFixture.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/pages/ShopHub.h"
#include "game/pages/ShopLayer.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/TopBar.h"

namespace {

class ShopTest : public ShopPagesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShopPagesTest::SetUp());
        GameManager* game = GameManager::getInstance();
        game->loadDataTables();
        // Adding the negative of the current amount brings each balance to 0, whatever an earlier
        // test left in the singleton.
        game->addGem(-game->getGem());
        game->addGold(-game->getGold());
        game->addLumber(-game->getLumber());
    }
    void TearDown() override {
        // The building test's functions capture its local variables by reference; a fresh hub
        // drops them before another test can call them.
        ShopHub::get() = ShopHub();
        ShopPagesTest::TearDown();
    }
    // Checks with EXPECT because a fatal assertion can't be used in a function that returns a
    // value, so callers test the result for null themselves.
    ShopLayer* open() {
        ShopLayer* shop = ShopLayer::create();
        EXPECT_NE(shop, nullptr);
        if (shop) title->addPopup(shop);
        frame();
        return shop;
    }
    static ember::ui::ScrollView* list(ShopLayer* shop) {
        return dynamic_cast<ember::ui::ScrollView*>(find(shop->getLayoutRoot(), "sv"));
    }
    // A snapshot of plain pointers that owns nothing: after a tab change the list must be read
    // again.
    static std::vector<ember::Node*> offers(ShopLayer* shop) {
        std::vector<ember::Node*> all;
        for (ember::Node* child : list(shop)->getChildren()) all.push_back(child);
        return all;
    }
};

TEST_F(ShopTest, OpensOnTheResourceTabWithSixOffersInARow) {
    ShopLayer* shop = open();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getCurrentTab(), 1);
    const std::vector<ember::Node*> all = offers(shop);
    ASSERT_EQ(all.size(), 6u);
    // Castle level 0's mine cell starts with 36.
    const struct {
        float x;
        const char* amount;
        const char* gems;
    } expected[] = {{487, "36", "15"},  {1227, "108", "45"}, {1967, "180", "75"},
                    {2707, "240", "7"}, {3447, "720", "22"}, {4187, "1200", "37"}};
    // Offers stand 740 points apart, and each resource comes in 1, 3 and 5 times its smallest
    // amount: 36, 108, 180 gold and 240, 720, 1200 lumber.
    for (size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(all[k]->getPositionX(), expected[k].x);
        EXPECT_FLOAT_EQ(all[k]->getPositionY(), 429.0f);
        EXPECT_EQ(textOf(all[k], "lblAmount"), expected[k].amount);
        EXPECT_EQ(textOf(all[k], "lblGem"), expected[k].gems);
    }
    EXPECT_EQ(textOf(all[0], "lblTitle"), "Gold");
    EXPECT_EQ(shop->tabButton(1)->getContentSize().height, 237.16f);
    EXPECT_EQ(shop->tabButton(0)->getContentSize().height, 199.01f);
}

// The first levels rise by 12 from 36, and level 999 must give 0 rather than fail.
TEST_F(ShopTest, TheGoldBaseComesFromTheMineCellOfTheCastleLevel) {
    const struct {
        int level;
        int base;
    } cases[] = {{0, 36}, {1, 48}, {2, 60}, {999, 0}};
    for (const auto& c : cases) EXPECT_EQ(ShopLayer::getGoldOfferBase(c.level), c.base) << c.level;
}

TEST_F(ShopTest, BuyingTakesTheGemsAndGivesTheOfferOnlyWhenThePlayerHasThem) {
    ShopLayer* shop = open();
    ASSERT_NE(shop, nullptr);
    GameManager* game = GameManager::getInstance();
    const std::vector<ember::Node*> all = offers(shop);
    // Offer 4 lies at x 3447 in the list, beyond the 2368 points of the screen, so a tap can reach
    // it only after scrolling.
    shop->showLumberSection();
    frames(40);
    game->addGem(21);
    ASSERT_NO_FATAL_FAILURE(tap(all[4])); // 720 lumber for 22 gems: one gem short
    EXPECT_EQ(game->getGem(), 21);
    EXPECT_EQ(game->getLumber(), 0);
    EXPECT_NE(shop->getChildByName("lblInstanceMessage"), nullptr) << "no toast for too few gems";
    // The balance is now exactly the price, 22, which must be enough and leave 0.
    game->addGem(1);
    ASSERT_NO_FATAL_FAILURE(tap(all[4]));
    EXPECT_EQ(game->getGem(), 0);
    EXPECT_EQ(game->getLumber(), 720);
    shop->showGoldSection();
    frames(40);
    game->addGem(15);
    ASSERT_NO_FATAL_FAILURE(tap(all[0]));
    EXPECT_EQ(game->getGem(), 0);
    EXPECT_EQ(game->getGold(), 36);
}

TEST_F(ShopTest, SectionsScrollTheListAndTheGemTabIsEmpty) {
    ShopLayer* shop = open();
    ASSERT_NE(shop, nullptr);
    ember::ui::ScrollView* sv = list(shop);
    const float room = sv->getInnerContainerSize().width - sv->getContentSize().width;
    // Without room to scroll, both expected positions would be 0 and the checks below would prove
    // nothing.
    ASSERT_GT(room, 0.0f);
    shop->showLumberSection();
    frames(40);
    // The list ends before 2300 points of scrolling: it stops at its end.
    EXPECT_NEAR(sv->getInnerContainer()->getPositionX(), room < 2300.0f ? -room : -2300.0f, 1.0f);
    shop->showGoldSection();
    frames(40);
    EXPECT_NEAR(sv->getInnerContainer()->getPositionX(), 0.0f, 1.0f);
    shop->showGemTab();
    EXPECT_EQ(shop->getCurrentTab(), 2);
    EXPECT_TRUE(offers(shop).empty());
    shop->showGemTab();
    EXPECT_EQ(shop->getCurrentTab(), 2);
    ASSERT_NO_FATAL_FAILURE(tap(shop->tabButton(1)));
    EXPECT_EQ(offers(shop).size(), 6u);
}

TEST_F(ShopTest, BuildingOffersFollowTheHubsCountsPricesAndWorkers) {
    ShopHub& hub = ShopHub::get();
    hub.kindName = [](int) { return std::string("farm"); };
    hub.kindFrame = [](int) { return std::string("goblinStand0.png"); };
    hub.kindType = [](int kind) { return 100 + kind; };
    // Kind 0 is at its limit of 2, kind 1 costs 500 when the player gets only 200 gold below, and
    // kind 2 is affordable at 100 gold and 50 lumber.
    hub.countOfKind = [](int kind) { return kind == 0 ? 2 : 0; };
    hub.limitOfKind = [](int) { return 2; };
    hub.goldPrice = [](int kind) { return kind == 1 ? 500 : 100; };
    hub.lumberPrice = [](int) { return 50; };
    bool freeWorker = false;
    int notEnough = 0;
    std::vector<std::pair<int, int>> placed;
    hub.hasFreeWorker = [&] { return freeWorker; };
    hub.showNotEnoughWorker = [&] { ++notEnough; };
    hub.beginPlacement = [&](int kind, int type) { placed.emplace_back(kind, type); };
    GameManager::getInstance()->addGold(200);
    GameManager::getInstance()->addLumber(200);

    ShopLayer* shop = open();
    ASSERT_NE(shop, nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(shop->tabButton(0)));
    const std::vector<ember::Node*> all = offers(shop);
    ASSERT_EQ(all.size(), 6u);
    auto enabled = [&](int k) { return dynamic_cast<ember::ui::Widget*>(all[k])->isEnabled(); };
    EXPECT_FALSE(enabled(0)) << "at its limit";
    EXPECT_EQ(textOf(all[0], "lblCount"), "2/2");
    EXPECT_FALSE(enabled(1)) << "too little gold";
    EXPECT_TRUE(enabled(2));
    ASSERT_NO_FATAL_FAILURE(tap(all[2]));
    EXPECT_EQ(notEnough, 1);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(shop->getParent(), title) << "the shop stays open without a worker";
    freeWorker = true;
    // Closing takes the shop off its parent, which may drop the last reference; the extra one
    // keeps the pointer valid for the getParent() check until release().
    shop->retain();
    ASSERT_NO_FATAL_FAILURE(tap(all[2]));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], std::make_pair(2, 102));
    EXPECT_EQ(shop->getParent(), nullptr) << "the shop closes for the placement";
    shop->release();
}

// No hub function is set here, and the shop must still open the building tab, with its offers
// disabled.
TEST_F(ShopTest, WithoutABaseHubTheBuildingOffersCannotBeBought) {
    ShopLayer* shop = open();
    ASSERT_NE(shop, nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(shop->tabButton(0)));
    for (ember::Node* offer : offers(shop)) EXPECT_FALSE(dynamic_cast<ember::ui::Widget*>(offer)->isEnabled());
}

TEST_F(ShopTest, TheResourceBarsButtonsOpenTheShopOnTheirSection) {
    TopBar* bar = TopBar::create();
    ASSERT_NE(bar, nullptr);
    ember::Node* holder = ember::Node::create();
    // The bar sits one level below the title, yet the shop has to appear as a child of the title
    // itself.
    title->addChild(holder);
    holder->addChild(bar);
    frame();
    ASSERT_NO_FATAL_FAILURE(tap(find(bar, "btnGem")));
    auto* shop = dynamic_cast<ShopLayer*>(title->getChildByName("shopLayer"));
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getCurrentTab(), 2);
    // Outside the base the building tab is hidden.
    EXPECT_FALSE(shop->tabButton(0)->isVisible());
    ASSERT_NO_FATAL_FAILURE(tap(find(shop->getLayoutRoot(), "btnClose")));
    EXPECT_EQ(title->getChildByName("shopLayer"), nullptr);
}

} // namespace
