/*
 * Checks the bar that shows gold, lumber and gems: how its numbers and gauges follow the saved
 * amounts, which shop its buttons open, and how flying icons pay in. The fixture runs a small
 * offscreen stage over an emptied store and drives the shared GameManager. Shop behaviour is
 * replaced through GameLinks hooks that record their calls, and TearDown clears those hooks along
 * with the manager's page pointer.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/shell/GameLinks.h"
#include "game/shell/PageBase.h"
#include "game/shell/TopBar.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"

namespace {

// A bare page that stands in both for the page holding the bar and for the shop.
class Page : public PageBase {
public:
    static Page* create() {
        auto* page = new Page();
        page->init();
        page->autorelease();
        return page;
    }
};

} // namespace

class TopBarTest : public testing_support::OffscreenStage {
protected:
    TopBarTest() : OffscreenStage(300, 200) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        // Must come before the castle level is written below, which it would otherwise erase.
        wipeTestStore();
        for (const char* folder : {"UI", "res", "fonts"})
            ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
        ember::ui::registerWidgetClasses();
        scene = ember::Scene::create();
        director->runWithScene(scene);
        game = GameManager::getInstance();
        ember::UserDefault::getInstance()->setIntegerForKey("KEY_CASTLE_LEVEL", 77); // no row: the default caps
    }
    void TearDown() override {
        // The hooks capture locals of the test body by reference, so none may stay behind for a
        // later test.
        GameLinks::get() = GameLinks();
        game->titlePage = nullptr;
        OffscreenStage::TearDown();
    }
    // Ticks of 0.1 s.
    void ticks(int count) {
        for (int i = 0; i < count; ++i) frame(0.1f);
    }
    // Gives "?" when the named child is absent or is not a Text, so a wrong name fails the
    // comparison instead of crashing. The topBar child itself must exist.
    std::string label(TopBar* bar, const char* name) {
        auto* text = dynamic_cast<ember::ui::Text*>(bar->getChildByName("topBar")->getChildByName(name));
        return text ? text->getString() : "?";
    }
    float gauge(TopBar* bar, const char* name) {
        return bar->getChildByName("topBar")->getChildByName(name)->getContentSize().width;
    }
    ember::Scene* scene = nullptr;
    GameManager* game = nullptr;
};

TEST_F(TopBarTest, CountsTowardTheSavedAmountsAndFillsTheGauges) {
    game->setGem(12);
    game->setGold(200000);
    game->setLumber(900000);
    TopBar* bar = TopBar::create();
    ASSERT_NE(bar, nullptr);
    scene->addChild(bar);
    EXPECT_EQ(label(bar, "lblGem"), "12");
    // A new bar starts its gold one short of the saved 200000 and counts up from there, while the
    // gems already read 12.
    EXPECT_EQ(bar->getShownGold(), 199999);
    // The bar ticks on its own in the running scene.
    ticks(3);
    EXPECT_EQ(bar->getShownGold(), 200000);
    EXPECT_EQ(label(bar, "lblGold"), "200000");
    EXPECT_EQ(label(bar, "lblGem"), "12");
    // 200000 fills half the gauge, so the cap in force here is 400000.
    EXPECT_NEAR(gauge(bar, "imgGoldGuage"), TopBar::kGaugeWidth * 0.5f, 0.01f);
    EXPECT_NEAR(gauge(bar, "imgTreeGuage"), TopBar::kGaugeWidth, 0.01f); // above the cap: full, no more

    // From here only the explicit update calls move the numbers, so the updates can be counted
    // exactly.
    bar->unscheduleAllCallbacks();
    game->addGold(25000);
    // Pins the length of the count: a gain of 25000 reads 224999 after 33 updates and is complete
    // on the 34th.
    for (int i = 0; i < 33; ++i) bar->update(0.1f);
    EXPECT_EQ(label(bar, "lblGold"), "224999");
    bar->update(0.1f);
    EXPECT_EQ(label(bar, "lblGold"), "225000");
    // Counting runs downward too: 12 gems less 2 must read 10 after two updates.
    game->addGem(-2);
    bar->update(0.1f);
    bar->update(0.1f);
    EXPECT_EQ(label(bar, "lblGem"), "10");
}

TEST_F(TopBarTest, ButtonsOpenTheShopAtTheirSection) {
    std::vector<int> sections;
    int highlights = 0;
    Page* shopPage = nullptr;
    GameLinks::get().createShop = [&]() -> PageBase* {
        shopPage = Page::create();
        return shopPage;
    };
    GameLinks::get().highlightShopTab = [&](PageBase*, int) { ++highlights; };
    GameLinks::get().showShopSection = [&](PageBase*, int section) { sections.push_back(section); };

    Page* page = Page::create();
    scene->addChild(page);
    // The bar sits on a layout inside the page, and the shop must still land on the page as a
    // popup.
    ember::Node* layout = ember::Node::create();
    page->addChild(layout);
    TopBar* bar = TopBar::create();
    layout->addChild(bar);
    bar->onGoldButton();
    ASSERT_NE(shopPage, nullptr);
    EXPECT_EQ(shopPage->getParent(), page);
    EXPECT_EQ(page->getPopupCount(), 1u);
    EXPECT_EQ(highlights, 0);
    // Without a title page no tab was highlighted; with one set, each of the next two buttons
    // highlights once. The section is passed on in both cases: gold 0, lumber 1, gem 2.
    game->titlePage = page;
    bar->onLumberButton();
    bar->onGemButton();
    EXPECT_EQ(highlights, 2);
    EXPECT_EQ(sections, (std::vector<int>{0, 1, 2}));

    // A bar on a shop's own layout acts on that shop.
    Page* shop = Page::create();
    ember::Node* shopLayout = ember::Node::create();
    shopLayout->setName("shopLayer");
    shop->addChild(shopLayout);
    TopBar* inShop = TopBar::create();
    shopLayout->addChild(inShop);
    // Cleared so that a call to the createShop hook would show; it must still be null after
    // openShop returns the existing shop.
    shopPage = nullptr;
    EXPECT_EQ(inShop->openShop(), shop);
    EXPECT_EQ(shopPage, nullptr);
}

TEST_F(TopBarTest, FlyingIconsAddTheirShare) {
    TopBar* bar = TopBar::create();
    ember::Node* icon = ember::Node::create();
    // The tag carries the amount an icon is worth. Totals of exactly 150 also rely on SetUp having
    // emptied the store.
    icon->setTag(150);
    bar->addGoldFromIcon(icon);
    bar->addLumberFromIcon(icon);
    bar->addGemFromIcon(icon);
    EXPECT_EQ(game->getGold(), 150);
    EXPECT_EQ(game->getLumber(), 150);
    EXPECT_EQ(game->getGem(), 150);
}
