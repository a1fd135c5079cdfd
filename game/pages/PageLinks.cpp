/*
 * Gives the shell functions that create and drive the pages, so that shell code can reach them
 * through GameLinks alone. The links are plain function slots in the object that GameLinks::get
 * returns, and a later install overwrites an earlier one. Where a link takes a PageBase, it checks
 * the page's real type first and does nothing for a page of another type.
 */
#include "game/pages/PageLinks.h"

#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "game/pages/FindMatch.h"
#include "game/pages/HeroPage.h"
#include "game/pages/Intro.h"
#include "game/pages/ShopLayer.h"
#include "game/pages/Title.h"
#include "game/shell/GameLinks.h"

void installPageLinks() {
    GameLinks& links = GameLinks::get();
    links.createIntro = []() -> ember::Node* { return Intro::create(); };
    links.createTitlePage = [](int stage) -> ember::Node* {
        Title* title = Title::create();
        // A negative stage means a plain title page; stage 0 and up opens the world map at that
        // stage.
        if (title && stage >= 0) title->showWorldMap(stage);
        return title;
    };
    links.leaveArenaToTitle = []() {
        Title* title = Title::create();
        // Without a title page the running scene stays: nothing has been replaced yet.
        if (!title) return;
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(title);
        ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
        title->showChapterSelect();
        title->tryPlaySelectedStage();
    };
    links.titleEnteredBackground = [](PageBase* page) {
        if (auto* title = dynamic_cast<Title*>(page)) title->onEnterBackground();
    };
    links.grantGoldenTicketForVideo = [](PageBase* page) {
        if (auto* title = dynamic_cast<Title*>(page)) title->grantGoldenTicketForVideo();
    };
    links.createFindMatch = []() -> ember::Node* { return FindMatch::create(); };
    links.heroPageEnteredBackground = [](HeroPage* page) { page->onEnterBackground(); };
    links.pvpTicketVideoWatched = [](HeroPage* page) { page->onPvpTicketVideoWatched(); };
    installShopLinks();
}

void installShopLinks() {
    GameLinks& links = GameLinks::get();
    links.createShop = []() -> PageBase* { return ShopLayer::create(); };
    // The resource bar outside the base: the building tab has nothing to sell there.
    links.highlightShopTab = [](PageBase* page, int index) {
        // An index reaches hideTab here, so the tab with that index is taken away, not lit.
        if (auto* shop = dynamic_cast<ShopLayer*>(page)) shop->hideTab(index);
    };
    links.showShopSection = [](PageBase* page, int section) {
        auto* shop = dynamic_cast<ShopLayer*>(page);
        if (!shop) return;
        // Section 0 is gold and 1 is lumber; every other number opens the gem tab.
        if (section == 0)
            shop->showGoldSection();
        else if (section == 1)
            shop->showLumberSection();
        else
            shop->showGemTab();
    };
}
