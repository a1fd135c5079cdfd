// The shop as the base opens it: on the building tab, with its building offers answered by
// this hub's tables and placement.
#include "ember/core/Log.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/ShopHub.h"
#include "game/pages/ShopLayer.h"
#include "game/shell/GameLinks.h"
#include "game/shell/LanguageManager.h"

namespace {

// The hub whose answers the shop's links hold; an older hub going away must not clear a newer one's.
const BattleHud* linkedHub = nullptr;

} // namespace

void BattleHud::linkShop() {
    ShopHub& hub = ShopHub::get();
    hub.kindName = [](int kind) { return getBuildingKindName(kind); };
    hub.kindFrame = [](int kind) { return getBuildingKindFrame(kind); };
    hub.kindType = [](int kind) { return getBuildingKindType(kind); };
    hub.countOfKind = [this](int kind) { return countBuildingsOfKind(kind); };
    hub.limitOfKind = [this](int kind) { return getBuildingLimit(kind); };
    hub.goldPrice = [this](int kind) { return getBuildingGoldPrice(kind); };
    hub.lumberPrice = [this](int kind) { return getBuildingLumberPrice(kind); };
    hub.hasFreeWorker = [this]() { return hasFreeWorker(); };
    hub.showNotEnoughWorker = [this]() { showNotEnoughWorker(); };
    hub.beginPlacement = [this](int kind, int type) { beginPlacing(kind, type); };
    linkedHub = this;
}

void BattleHud::unlinkShop() {
    if (linkedHub != this) return;
    ShopHub::get() = ShopHub();
    linkedHub = nullptr;
}

bool BattleHud::beginPlacing(int kind, int type) {
    HelloWorld* w = world();
    if (!w) {
        ember::log("BattleHud: no world to place a building in");
        return false;
    }
    w->startPlacement(type, HelloWorld::getUnitFrameName(type));
    placementState = 2;
    placementKind = kind;
    return true;
}

void BattleHud::openShop() {
    auto& createShop = GameLinks::get().createShop;
    PageBase* shop = createShop ? createShop() : nullptr;
    if (!shop) {
        ember::log("GameLinks: createShop is empty");
        showMessage(LanguageManager::getInstance()->getString("coming soon"));
        return;
    }
    shop->setName("shopLayer");
    addPopup(shop);
    // The shop covers the base; the last popup's close shows the world again.
    if (HelloWorld* w = world()) w->setVisible(false);
    auto* page = dynamic_cast<ShopLayer*>(shop);
    ember::Node* root = shop->getChildByName("shopLayer");
    if (!page || !root) {
        ember::log("BattleHud: the shop has no building tab");
        return;
    }
    // The shop's shelves stand in the middle of a taller screen, its wall behind them all the way.
    root->setPositionY((winSize.height - root->getContentSize().height) / 2);
    coverScreen(root);
    page->buildTab(root->getChildByName("btnTab0"));
}

void BattleHud::onGoldButton() { showShopSection(0); }

void BattleHud::onLumberButton() { showShopSection(1); }

void BattleHud::showShopSection(int section) {
    if (!getChildByName("shopLayer")) openShop();
    auto* page = dynamic_cast<ShopLayer*>(getChildByName("shopLayer"));
    if (!page) return;
    if (section == 0)
        page->showGoldSection();
    else
        page->showLumberSection();
}
