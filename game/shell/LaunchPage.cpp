/*
 * Builds a static page from a coloured background, a top bar, a title and an animated hero, placed
 * relative to the window's centre.
 */
#include "game/shell/LaunchPage.h"

#include <new>

#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/scene/Layer.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/TopBar.h"

LaunchPage* LaunchPage::create() {
    auto* page = new (std::nothrow) LaunchPage();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    // Also reached when the allocation gave null, which delete accepts.
    delete page;
    return nullptr;
}

// The base must be set up first. A child that cannot be created is left out and the page still
// opens. The orders put the hero (1) before the background (-1), the title (2) above it and the
// bar (10) on top.
bool LaunchPage::init() {
    if (!PageBase::init()) return false;
    if (auto* background = ember::LayerColor::create(ember::Color4B(46, 92, 56, 255))) addChild(background, -1);
    if (TopBar* bar = TopBar::create()) addChild(bar, 10);
    const ember::Vec2 centre(_winSize.width * 0.5f, _winSize.height * 0.5f);
    if (PPLabel* title =
            PPLabel::createWithStyle("Skirmora 4.20", 120, ember::Color3B(255, 255, 255), false, true, 1, true)) {
        title->setPosition(centre + ember::Vec2(0, 260));
        addChild(title, 2);
    }
    if (skel::SkeletonAnimation* hero = GameManager::getInstance()->createSkeletonForUnit(47)) {
        hero->setPosition(centre + ember::Vec2(0, -380));
        hero->setScale(3.0f);
        hero->setAnimation(0, "idle", true);
        addChild(hero, 1);
    }
    return true;
}
