/*
 * Builds the shop page from Shop.lyb and sells its offers. init places the layout and opens tab 1;
 * after that buildTab makes every new list: it empties the scroll view, lets fillBuildingTab or
 * fillResourceTab clone template buttons into it, and fits the scroll area to them. The clones
 * carry the terms of a sale, which the click handlers read back: a building offer has its kind in
 * its tag, a resource offer its price and amount in its labels. Resources are paid for and saved
 * here, while a building is handed to ShopHub once the page has closed.
 */
#include "game/pages/ShopLayer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/ShopHub.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/TopBar.h"

namespace {

constexpr int kTabCount = 3;
constexpr int kBuildingKinds = 6;
// Offer k stands at 487 + 740 * k, so six offers reach from 487 to 4187, and the first lumber
// offer, k = 3, stands at 2707.
constexpr float kOfferX = 487.0f;
constexpr float kOfferStep = 740.0f;
constexpr float kOfferY = 429.0f;
// Scrolled by this much, the list shows the first lumber offer at 2707 - 2300 = 407 from its left
// edge. It has to change together with the offer positions or their order.
constexpr float kLumberSectionX = 2300.0f;
constexpr float kToastY = 100.0f;
// The bar's layout spans the screen; this is its right end, which goes beside the close button.
const ember::Color4B kWhite(255, 255, 255, 255);
const ember::Color4B kRed(255, 0, 0, 255);

void setText(ember::Node* parent, const char* name, const std::string& text) {
    if (ember::ui::Text* label = textOf(parent, name)) LanguageManager::getInstance()->setText(label, text);
}

// atoi stops at the first character that cannot continue the number, so "1,200" would count as 1:
// the labels read here must hold plain digits. A missing label or one without a number gives 0,
// which buyResource refuses.
int numberIn(ember::Node* parent, const char* name) {
    ember::ui::Text* label = textOf(parent, name);
    return label ? std::atoi(label->getString().c_str()) : 0;
}

ember::ui::ScrollView* listOf(ember::Node* root) {
    return dynamic_cast<ember::ui::ScrollView*>(Title::findNode(root, "sv"));
}

} // namespace

// A page whose init fails has not been autoreleased yet, so it is deleted here and the caller gets
// nullptr.
ShopLayer* ShopLayer::create() {
    auto* shop = new (std::nothrow) ShopLayer();
    if (shop && shop->init()) {
        shop->autorelease();
        return shop;
    }
    delete shop;
    return nullptr;
}

bool ShopLayer::init() {
    if (!PageBase::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    setName("shopLayer");
    _root = ember::SceneLoader::getInstance()->createNodeWithVisibleSize("Shop.lyb");
    if (!_root) {
        ember::log("ShopLayer: Shop.lyb could not be loaded");
        return false;
    }
    // The top bar, the tabs on their shelf and the offers under them keep together at the top
    // of a window taller than the design; the counter's wood fills what is left below.
    const float extra = _root->getContentSize().height - kDesignHeight;
    // With a layout 200 taller than the design, each child but imgBackground rises by 200. This
    // has to run before the top bar is added, because the bar takes its place from the close
    // button, which has already risen by then.
    if (extra > 1.0f)
        for (ember::Node* child : _root->getChildren())
            if (child->getName() != "imgBackground") child->setPositionY(child->getPositionY() + extra);
    addChild(_root, 4);
    _root->setName("shopLayer");
    pushFace(_root);
    _root->setTag(0);
    _root->setPositionY(_winSize.height / 2.0f - _root->getContentSize().height / 2.0f);

    if (ember::Node* background = _root->getChildByName("imgBackground")) background->setLocalZOrder(-100);
    if (auto* close = dynamic_cast<ember::ui::Widget*>(_root->getChildByName("btnClose"))) {
        close->addClickEventListener([this](ember::Ref* sender) { onClose(sender); });
        // The root is centred, so it has moved by half the difference between window and layout;
        // adding its y once more gives the button the other half. In a window of 1200 with a
        // layout of 1080 the root stands at 60 and the button ends 120 higher, as far from the
        // window's top as the layout had it. The root's position must be set before this.
        close->setPosition(close->getPosition() + ember::Vec2(-100.0f, _root->getPositionY()));
        // The bar is placed from the close button's final position, so a layout without that
        // button gets no bar either.
        if (TopBar* bar = TopBar::create()) {
            _root->addChild(bar);
            bar->setPosition(close->getPosition() + ember::Vec2(-98.0f, 3.0f) - kTopBarRightEnd);
        }
    }
    for (int i = 0; i < kTabCount; ++i) {
        if (ember::ui::Widget* tab = tabButton(i))
            tab->addClickEventListener([this](ember::Ref* sender) { buildTab(sender); });
        if (ember::Node* icon = _root->getChildByName(ember::StringUtils::formatString("imgTabIcon%d", i)))
            icon->setLocalZOrder(100);
    }
    // This comes before the first buildTab, while the list still has the position and width of the
    // layout; buildTab changes both, and the word takes its middle from them.
    addGemTabWord();
    buildTab(tabButton(1));
    ember::logDebug("init done");
    return true;
}

ember::ui::Widget* ShopLayer::tabButton(int index) const {
    if (!_root) return nullptr;
    return dynamic_cast<ember::ui::Widget*>(_root->getChildByName(ember::StringUtils::formatString("btnTab%d", index)));
}

// Serves both as the tabs' click listener and as a direct call with tabButton's result. A null
// button is logged and leaves the open tab as it is.
void ShopLayer::buildTab(ember::Ref* sender) {
    auto* pressed = dynamic_cast<ember::Node*>(sender);
    if (!pressed || !_root) {
        ember::log("ShopLayer: no tab button to build");
        return;
    }
    // The index is the button's tag, which is not set in this class: the layout has to give
    // btnTab0 to btnTab2 the tags 0 to 2.
    const int tab = pressed->getTag();
    if (tab < 0 || tab >= kTabCount) {
        ember::log("ShopLayer: tab %d does not exist", tab);
        return;
    }
    _currentTab = tab;
    ember::Node* strip = _root->getChildByName("tabBack");
    const int stripZ = strip ? strip->getLocalZOrder() : 0;
    for (int i = 0; i < kTabCount; ++i) {
        ember::ui::Widget* button = tabButton(i);
        if (!button) continue;
        const bool current = i == _currentTab;
        button->setContentSize(ember::Size(250.35f, current ? 237.16f : 199.01f));
        button->setColor(current ? ember::Color3B::WHITE : ember::Color3B::GRAY);
        // The open tab lies in front of the strip and the others behind it: with the strip at 5,
        // the open one gets 6 and the rest 4. Each icon then takes its button's order, replacing
        // the 100 from init.
        button->setLocalZOrder(current ? stripZ + 1 : stripZ - 1);
        if (ember::Node* icon = _root->getChildByName(ember::StringUtils::formatString("imgTabIcon%d", i)))
            icon->setLocalZOrder(button->getLocalZOrder());
    }
    ember::ui::ScrollView* list = listOf(_root);
    if (!list) {
        ember::log("ShopLayer: Shop.lyb has no list");
        return;
    }
    // The offers are made anew even when the open tab is pressed again, which also refreshes their
    // counts, prices and colours.
    list->removeAllChildren();
    // The gem tab sells nothing: it says where gems are won instead.
    if (ember::Node* word = _root->getChildByName("ndGemTabWord")) word->setVisible(_currentTab == 2);
    if (_currentTab == 0)
        fillBuildingTab();
    else if (_currentTab == 1)
        fillResourceTab();

    // The content ends at the right edge of the rightmost offer, whose position is taken as its
    // centre: an offer 700 wide at 4187 gives 4187 + 350 = 4537. A list without offers, as on the
    // gem tab, gives 0.
    float width = 0.0f;
    ember::Node* last = nullptr;
    for (ember::Node* child : list->getChildren())
        if (!last || child->getPositionX() > last->getPositionX()) last = child;
    if (last) width = last->getPositionX() + last->getBoundingBox().size.width / 2.0f;
    list->setInnerContainerSize(ember::Size(width, list->getContentSize().height));
    list->setPositionX(0.0f);
    list->setContentSize(ember::Size(_winSize.width, list->getContentSize().height));
}

void ShopLayer::addGemTabWord() {
    ember::ui::ScrollView* list = listOf(_root);
    if (!list) return;
    ember::Node* word = ember::Node::create();
    word->setName("ndGemTabWord");
    word->setVisible(false);
    // The word hangs on the root and not in the list, so clearing the list does not delete it;
    // buildTab finds it by name to show or hide it.
    _root->addChild(word, 50);
    // The list's centre for any anchor: with a width of 1000, an anchor of 0 adds 500 and an
    // anchor of 0.5 adds nothing.
    const ember::Vec2 middle = list->getPosition() +
                               ember::Vec2(list->getContentSize().width * (0.5f - list->getAnchorPoint().x),
                                           list->getContentSize().height * (0.5f - list->getAnchorPoint().y));
    if (ember::Sprite* gem = ember::Sprite::create("gem.png")) {
        // Brings the gem to a height of 200, so a picture 400 high gets a scale of 0.5. The lower
        // bound of 1 keeps a height of 0 out of the division.
        gem->setScale(200.0f / std::max(1.0f, gem->getContentSize().height));
        gem->setPosition(middle + ember::Vec2(0.0f, 170.0f));
        word->addChild(gem);
    }
    if (ember::Label* text = LanguageManager::getInstance()->createLabel(
            LanguageManager::getInstance()->getString("gem tab description"), kWhite, 56)) {
        text->setName("lblGemTab");
        text->setDimensions(1800.0f, 240.0f);
        text->setAlignment(ember::TextHAlignment::CENTER, ember::TextVAlignment::CENTER);
        text->setOverflow(ember::Label::Overflow::SHRINK);
        text->enableOutline(ember::Color4B(40, 28, 20, 255), 3);
        text->setPosition(middle + ember::Vec2(0.0f, -110.0f));
        word->addChild(text);
    }
}

// Only hides the button and its icon. The tab can still be opened from code, since buildTab does
// not look at visibility.
void ShopLayer::hideTab(int index) {
    if (ember::ui::Widget* tab = tabButton(index)) tab->setVisible(false);
    if (ember::Node* icon =
            _root ? _root->getChildByName(ember::StringUtils::formatString("imgTabIcon%d", index)) : nullptr)
        icon->setVisible(false);
}

void ShopLayer::fillBuildingTab() {
    ember::ui::ScrollView* list = listOf(_root);
    auto* templ = dynamic_cast<ember::ui::Widget*>(_root->getChildByName("btnBuildingTemp"));
    if (!list || !templ) {
        ember::log("ShopLayer: Shop.lyb has no building offer");
        return;
    }
    const ShopHub& hub = ShopHub::get();
    GameManager* game = GameManager::getInstance();
    HelloWorld* world = game->getWorld();
    // Undoes the world's unit scale: 0.5 there gives 2 here. Without a world, or with a scale of
    // 0, pictures start from their own size.
    const float imageScale = world && world->unitScale > 0.0f ? 1.0f / world->unitScale : 1.0f;
    for (int kind = 0; kind < kBuildingKinds; ++kind) {
        ember::ui::Widget* offer = templ->clone();
        if (!offer) continue;
        offer->setPosition(ember::Vec2(kOfferX + kOfferStep * kind, kOfferY));
        list->addChild(offer);
        offer->setTag(kind);
        offer->addClickEventListener([this](ember::Ref* sender) { onBuildingOffer(sender); });
        if (ember::ui::Text* title = textOf(offer, "lblTitle")) {
            title->setString(LanguageManager::getInstance()->getString(hub.nameOf(kind)));
            if (PPLabel* label = Title::replaceTextWithPixelLabel(title))
                label->setMaxLineWidth(offer->getContentSize().width * 0.8f, true);
        }
        const int count = hub.count(kind);
        const int limit = hub.limit(kind);
        const int gold = hub.gold(kind);
        const int lumber = hub.lumber(kind);
        ember::ui::ImageView* picture = nullptr;
        if (ember::Node* place = offer->getChildByName("img")) {
            const std::string frame = hub.frameOf(kind);
            if (!frame.empty()) picture = ember::ui::ImageView::create(frame, ember::ui::Widget::TextureResType::PLIST);
            if (picture) {
                // A big picture is fitted into its place, or it would cover the count under it.
                const ember::Size box = place->getContentSize();
                const ember::Size own = picture->getContentSize();
                // The smallest of three scales wins. A picture of 300 by 200 in a place of 300 by
                // 300 with an imageScale of 2 gets min(2, 1, 1.5) = 1.
                float scale = imageScale;
                if (own.width > 0.0f && own.height > 0.0f)
                    scale = std::min({scale, box.width / own.width, box.height / own.height});
                picture->setScale(scale);
                picture->setPosition(place->getPosition());
                offer->addChild(picture);
            }
            // The placeholder may go only after its size and position have been read. It goes even
            // when no picture was made.
            place->removeFromParent();
        }
        // A kind at its limit, such as 3/3, is disabled, and so is each kind while the hub's links
        // are empty, because 0 < 0 is false. Too little gold or lumber disables it further down.
        bool enabled = count < limit;
        if (ember::ui::Text* label = textOf(offer, "lblCount")) {
            label->setString(ember::StringUtils::formatString("%d/%d", count, limit));
            label->setTextColor(count < limit ? kWhite : kRed);
        }
        if (ember::ui::Text* label = textOf(offer, "lblGold")) {
            label->setString(std::to_string(gold));
            label->setTextColor(game->getGold() < gold ? kRed : kWhite);
        }
        if (ember::ui::Text* label = textOf(offer, "lblTree")) {
            label->setString(std::to_string(lumber));
            label->setTextColor(game->getLumber() < lumber ? kRed : kWhite);
        }
        if (game->getGold() < gold || game->getLumber() < lumber) enabled = false;
        offer->setEnabled(enabled);
        if (picture) picture->setRendererState(enabled ? 0 : 1);
    }
}

// The gold of the smallest gold offer is the first number of the castle level's "mine" cell:
// "120_30" would give 120. A result of 0 makes fillResourceTab disable all three gold offers.
int ShopLayer::getGoldOfferBase(int castleLevel) {
    GameManager* game = GameManager::getInstance();
    std::string cell = game->getTableCell(GameManager::BUILDING_ABILITY, std::to_string(castleLevel), "mine");
    // A base whose castle is not built yet (level 0) has no row: it trades like the first level.
    if (cell.empty() && castleLevel < 1) cell = game->getTableCell(GameManager::BUILDING_ABILITY, "1", "mine");
    if (cell.empty()) {
        ember::log("ShopLayer: building_ability has no mine cell for castle level %d", castleLevel);
        return 0;
    }
    const ember::ValueVector pieces = GameManager::splitString(cell, "_");
    return pieces.empty() ? 0 : std::atoi(pieces.front().asString().c_str());
}

void ShopLayer::fillResourceTab() {
    ember::ui::ScrollView* list = listOf(_root);
    if (!list) return;
    const int base = getGoldOfferBase(ember::UserDefault::getInstance()->getIntegerForKey("KEY_CASTLE_LEVEL", 0));
    const int p = GameManager::getGemPriceBase();
    struct Offer {
        const char* templ;
        int amount;
        int gems;
        bool gold;
    };
    // The larger offers are three and five times the smallest, at the same rate but for rounding.
    // Integer division drops the fraction: with p = 100 the gold offers cost 25, 75 and 125 gems
    // and the lumber offers 12, 37 and 62. Gold comes first, as showGoldSection and
    // showLumberSection rely on this order.
    const std::vector<Offer> offers = {
        {"btnGold0", base, p / 4, true},         {"btnGold1", 3 * base, 3 * p / 4, true},
        {"btnGold2", 5 * base, 5 * p / 4, true}, {"btnTree0", 240, p / 8, false},
        {"btnTree1", 720, 3 * p / 8, false},     {"btnTree2", 1200, 5 * p / 8, false},
    };
    GameManager* game = GameManager::getInstance();
    for (size_t k = 0; k < offers.size(); ++k) {
        const Offer& terms = offers[k];
        auto* templ = dynamic_cast<ember::ui::Widget*>(_root->getChildByName(terms.templ));
        ember::ui::Widget* offer = templ ? templ->clone() : nullptr;
        // Positions follow k, so a missing template leaves a gap and the lumber offers stay where
        // showLumberSection looks for them.
        if (!offer) {
            ember::log("ShopLayer: Shop.lyb has no %s", terms.templ);
            continue;
        }
        offer->setPosition(ember::Vec2(kOfferX + kOfferStep * static_cast<float>(k), kOfferY));
        list->addChild(offer);
        // What the offer sells is lumber, not the tree it is cut from.
        if (ember::ui::Text* title = textOf(offer, "lblTitle"))
            LanguageManager::getInstance()->setTextByKey(title, terms.gold ? "gold text" : "lumber text");
        setText(offer, "lblAmount", std::to_string(terms.amount));
        setText(offer, "lblGem", std::to_string(terms.gems));
        game->centerNodePair(offer->getChildByName(terms.gold ? "imgGold" : "imgTree"),
                             offer->getChildByName("lblAmount"), 50.0f, offer->getContentSize().width / 2.0f, 0.0f);
        // An offer of no gold would take gems for nothing.
        if (terms.amount <= 0) offer->setEnabled(false);
        if (terms.gold)
            offer->addClickEventListener([this](ember::Ref* sender) { onGoldOffer(sender); });
        else
            offer->addClickEventListener([this](ember::Ref* sender) { onLumberOffer(sender); });
    }
}

// A resource tab that is already open is not rebuilt, only scrolled back to its start.
void ShopLayer::showGoldSection() {
    if (_currentTab != 1) buildTab(tabButton(1));
    scrollListTo(0.0f);
}

void ShopLayer::showLumberSection() {
    if (_currentTab != 1) buildTab(tabButton(1));
    ember::ui::ScrollView* list = listOf(_root);
    if (!list) return;
    // How far the list can scroll. With a room of 1500 it stops at -1500, since going on to -2300
    // would pull the last offer away from the right edge and show empty space.
    const float room = list->getInnerContainerSize().width - list->getContentSize().width;
    scrollListTo(room < kLumberSectionX ? -room : -kLumberSectionX);
}

void ShopLayer::showGemTab() {
    if (_currentTab != 2) buildTab(tabButton(2));
}

void ShopLayer::scrollListTo(float x) {
    ember::ui::ScrollView* list = listOf(_root);
    if (!list || !list->getInnerContainer()) return;
    list->getInnerContainer()->runAction(
        ember::EaseOut::create(ember::MoveTo::create(0.3f, ember::Vec2(x, 0.0f)), 2.0f));
}

void ShopLayer::onClose(ember::Ref*) {
    // The hero page is looked up through the parent before close, which may take this page out of
    // it.
    if (ember::Node* parent = getParent())
        if (ember::Node* heroPage = parent->getChildByName("heroPage")) heroPage->setVisible(true);
    close();
}

void ShopLayer::onGoldOffer(ember::Ref* sender) { buyResource(sender, true); }

void ShopLayer::onLumberOffer(ember::Ref* sender) { buyResource(sender, false); }

// The terms come from the pressed offer's labels, so what is charged is what the player sees. Each
// refusal returns before any balance changes.
void ShopLayer::buyResource(ember::Ref* sender, bool gold) {
    auto* offer = dynamic_cast<ember::Node*>(sender);
    if (!offer) return;
    const int price = numberIn(offer, "lblGem");
    const int amount = numberIn(offer, "lblAmount");
    if (price <= 0 || amount <= 0) {
        ember::log("ShopLayer: an offer of %d for %d gems is not sold", amount, price);
        return;
    }
    GameManager* game = GameManager::getInstance();
    if (game->getGem() < price) {
        // A toast settles 260 points above the height it is given: here in the strip under the
        // offers, so it hides none of their prices; on a taller window they stand higher.
        const float rise = std::max(0.0f, _root->getContentSize().height - kDesignHeight);
        // When the root stands at 0 and the window is no taller than the design, this passes 100 -
        // 260 = -160 and the toast settles at 100.
        showInstanceMessage(LanguageManager::getInstance()->getString("not enough gems"),
                            _root->getPositionY() + rise + kToastY - 260.0f);
        return;
    }
    game->addGem(-price);
    std::vector<int> fields{0};
    if (gold) {
        game->addGold(amount);
        fields.push_back(1);
    } else {
        game->addLumber(amount);
        fields.push_back(2);
    }
    // Saved after both balances have changed. Field 0 goes with either purchase, 1 is added for
    // gold and 2 for lumber.
    BuggyServerManager::getInstance()->saveUserData(fields);
}

void ShopLayer::onBuildingOffer(ember::Ref* sender) {
    auto* offer = dynamic_cast<ember::Node*>(sender);
    if (!offer) return;
    const ShopHub& hub = ShopHub::get();
    // Without a free worker the shop stays open and the hub tells the player.
    if (!hub.freeWorker()) {
        hub.notEnoughWorker();
        return;
    }
    // The tag was set by fillBuildingTab; it has to be read before the close, which may destroy
    // the offer along with the page.
    const int kind = offer->getTag();
    // The page may go with the close; what the placement needs is read first.
    const int type = hub.typeOf(kind);
    // Keeps the page alive until this method is done, since closing may drop the last other
    // reference to it. The matching release must stay the last step.
    retain();
    onClose(sender);
    hub.place(kind, type);
    release();
}
