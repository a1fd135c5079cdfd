/*
 * Shows the player's gold, lumber and gems and leads from each of them to the shop. init() loads
 * the layout, looks up its labels and buttons by name and starts a timer; each tick of update()
 * then moves the shown numbers toward what GameManager holds. The buttons go through openShop(),
 * which relies on where the bar hangs in the node tree, and then pick a section through the
 * GameLinks hooks. Parts absent from the layout are passed over.
 */
#include "game/shell/TopBar.h"

#include <algorithm>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/Value.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/PageBase.h"

namespace {

// Handed on as plain ints to the showShopSection hook, so renumbering them changes what the hook
// receives.
enum ShopSection { GOLD = 0, LUMBER = 1, GEMS = 2 };

void show(ember::ui::Text* label, int amount) { label->setString(ember::Value(amount).asString()); }

// `shop` is null when openShop() could neither find nor make one; the button press then ends here
// without effect.
void showSection(PageBase* shop, int section) {
    if (!shop) return;
    if (!GameLinks::get().showShopSection) {
        ember::log("GameLinks: showShopSection is empty");
        return;
    }
    GameLinks::get().showShopSection(shop, section);
}

} // namespace

// The bar comes back autoreleased, so the caller has to add it to a parent or retain it. When
// init() fails it is deleted at once and the caller gets null.
TopBar* TopBar::create() {
    auto* bar = new (std::nothrow) TopBar();
    if (bar && bar->init()) {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

bool TopBar::init() {
    if (!Layer::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    _root = ember::SceneLoader::getInstance()->createNode("TopBar.lyb");
    // Without the layout init() still succeeds: the labels stay null, and update() and sizeGauge()
    // skip what isn't there.
    if (_root) {
        addChild(_root, 4);
        _root->setName("topBar");
        // Child names paired with member functions, so that one loop can wire up the three
        // buttons.
        const struct {
            const char* name;
            void (TopBar::*handler)();
        } buttons[] = {
            {"btnGold", &TopBar::onGoldButton}, {"btnTree", &TopBar::onLumberButton}, {"btnGem", &TopBar::onGemButton}};
        for (const auto& button : buttons)
            if (auto* widget = dynamic_cast<ember::ui::Widget*>(_root->getChildByName(button.name))) {
                // Copied out because the table is gone once init() returns, while the listener
                // runs on later clicks.
                auto handler = button.handler;
                widget->addClickEventListener([this, handler](ember::Ref*) { (this->*handler)(); });
            }
        GameManager* game = GameManager::getInstance();
        _gemLabel = dynamic_cast<ember::ui::Text*>(_root->getChildByName("lblGem"));
        _goldLabel = dynamic_cast<ember::ui::Text*>(_root->getChildByName("lblGold"));
        _lumberLabel = dynamic_cast<ember::ui::Text*>(_root->getChildByName("lblTree"));
        // Gold and lumber start one off, so the first tick draws their gauges.
        if (_gemLabel) {
            // Gems have no gauge, so their shown amount starts equal to the saved one and no first
            // step is forced.
            _shownGems = game->getGem();
            show(_gemLabel, _shownGems);
        }
        if (_goldLabel) {
            show(_goldLabel, game->getGold());
            _shownGold = game->getGold() - 1;
        }
        if (_lumberLabel) {
            show(_lumberLabel, game->getLumber());
            _shownLumber = game->getLumber() - 1;
        }
    } else {
        ember::log("TopBar: cannot load TopBar.lyb");
    }
    schedule(EMBER_SCHEDULE_SELECTOR(TopBar::update), 0.1f);
    ember::logDebug("init done");
    return true;
}

// The width is the filled share of kGaugeWidth, held between 0 and 1: 250 of a cap of 1000 gives
// 0.25 * 443.56 = 110.89, and 1200 of 1000 a full gauge. A cap of zero or less also draws it full,
// which avoids dividing by zero.
void TopBar::sizeGauge(const char* name, int amount, int cap) {
    ember::Node* gauge = _root ? _root->getChildByName(name) : nullptr;
    if (!gauge) return;
    const float fill = cap > 0 ? std::min(static_cast<float>(amount) / static_cast<float>(cap), 1.0f) : 1.0f;
    gauge->setContentSize(ember::Size(std::max(fill, 0.0f) * kGaugeWidth, kGaugeHeight));
}

void TopBar::update(float dt) {
    GameManager* game = GameManager::getInstance();
    // Compared for inequality, so spending sets the counter moving just as earning does.
    if (_gemLabel && game->getGem() != _shownGems) {
        _shownGems = GameManager::stepCounterToward(_shownGems, game->getGem());
        show(_gemLabel, _shownGems);
    }
    if (_goldLabel && game->getGold() != _shownGold) {
        _shownGold = GameManager::stepCounterToward(_shownGold, game->getGold());
        show(_goldLabel, _shownGold);
        // The gauge takes the saved amount rather than the shown one, so it jumps to its final
        // width while the number is still counting.
        sizeGauge("imgGoldGuage", game->getGold(), game->getCurrentGoldStorage());
    }
    if (_lumberLabel && game->getLumber() != _shownLumber) {
        _shownLumber = GameManager::stepCounterToward(_shownLumber, game->getLumber());
        show(_lumberLabel, _shownLumber);
        sizeGauge("imgTreeGuage", game->getLumber(), game->getCurrentLumberStorage());
    }
}

PageBase* TopBar::openShop() {
    ember::Node* parent = getParent();
    // A bar inside the shop sits in a node named "shopLayer" whose parent is the shop page.
    // Returning that page keeps a press there from stacking a second shop on the first.
    if (parent && parent->getName() == "shopLayer") return dynamic_cast<PageBase*>(parent->getParent());
    GameLinks& links = GameLinks::get();
    // Elsewhere the bar's grandparent has to be a PageBase, since the popup is added to it; with
    // any other parentage no shop is created.
    auto* page = parent ? dynamic_cast<PageBase*>(parent->getParent()) : nullptr;
    if (!links.createShop) {
        ember::log("GameLinks: createShop is empty");
        return nullptr;
    }
    if (!page) return nullptr;
    PageBase* shop = links.createShop();
    if (!shop) return nullptr;
    page->addPopup(shop);
    // While GameManager has a title page set, the new shop also gets its tab 0 highlighted. An
    // empty hook is only logged, and the shop is returned all the same.
    if (GameManager::getInstance()->titlePage) {
        if (links.highlightShopTab)
            links.highlightShopTab(shop, 0);
        else
            ember::log("GameLinks: highlightShopTab is empty");
    }
    return shop;
}

void TopBar::onGoldButton() {
    PageBase* shop = openShop();
    showSection(shop, GOLD);
}

void TopBar::onLumberButton() {
    PageBase* shop = openShop();
    showSection(shop, LUMBER);
}

void TopBar::onGemButton() {
    PageBase* shop = openShop();
    showSection(shop, GEMS);
}

// The icon's tag carries the amount to add, so whoever makes the icon must set the tag first; the
// gold and lumber versions work the same way.
void TopBar::addGemFromIcon(ember::Node* icon) {
    if (icon) GameManager::getInstance()->addGem(icon->getTag());
}

void TopBar::addGoldFromIcon(ember::Node* icon) {
    if (icon) GameManager::getInstance()->addGold(icon->getTag());
}

void TopBar::addLumberFromIcon(ember::Node* icon) {
    if (icon) GameManager::getInstance()->addLumber(icon->getTag());
}
