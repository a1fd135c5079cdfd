/*
 * Builds and runs the battle's on-screen layer: counters, cost panel, clock, command and raid
 * panels, the raid's deck bar, plus six radial buttons that hang in the world instead of on the
 * layer. create() runs init(), which stores the window size and the raid flag first because the
 * builders after it place and hide their nodes by them. From then on update() ticks every tenth of
 * a second, turns flags raised on the layer into popups, runs the arena countdown and starts the
 * move to a found raid. Nodes are mostly found again by name through findNamed(), so the names
 * given here are part of the contract. shutdownHud() has to run before the battle's scene is
 * replaced, since it stops the world, the listeners and the ticks.
 */
#include "game/hud/HudLayer.h"

#include <cmath>
#include <functional>
#include <new>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/Controller.h"
#include "ember/platform/EventListenerController.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/Transition.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudNodes.h"
#include "game/hud/TalkBox.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/UnitRecord.h"

namespace {

using hudnodes::showIf;

// The one key that onKeyReleased acts on; the same code closes the held-key table below.
constexpr int kBackKey = 6;
// Held-key flags of GameManager, in order: the four arrows, then 7, 8 and back.
constexpr int kHeldKeyCodes[7] = {123, 124, 125, 126, 7, 8, 6};

// Splits a stored deck at underscores and parses each piece into a record. The caller owns the
// returned records and must delete them; a piece that parses to null is left out, so the deck may
// be shorter than the text suggests.
std::vector<UnitRecord*> parseDeck(const std::string& text) {
    std::vector<UnitRecord*> deck;
    size_t start = 0;
    // The bound includes text.size() so that the last piece, which has no underscore after it,
    // takes the same path. For "3_5" start goes 0, 2, 4 and the loop ends as 4 exceeds the size 3;
    // an empty text makes one round and yields nothing.
    while (start <= text.size()) {
        size_t end = text.find('_', start);
        if (end == std::string::npos) end = text.size();
        // Empty pieces, as from a doubled or trailing underscore, are skipped rather than parsed.
        if (end > start)
            if (UnitRecord* record = GameManager::parseUnitRecord(text.substr(start, end - start)))
                deck.push_back(record);
        start = end + 1;
    }
    return deck;
}

} // namespace

// Two-step creation: the constructor only sets defaults and init() does all that can fail. The
// result is autoreleased, so the caller has to add it to a parent or retain it to keep it.
HudLayer* HudLayer::create() {
    auto* hud = new (std::nothrow) HudLayer();
    if (hud && hud->init()) {
        hud->autorelease();
        return hud;
    }
    // A failed init() may already have put this layer into ServerPages; deleting it runs the
    // destructor, which takes that pointer out again.
    delete hud;
    return nullptr;
}

HudLayer::~HudLayer() {
    // A world that outlives its scene must not reach a gone HUD.
    if (HelloWorld* world = GameManager::getInstance()->getWorld())
        if (world->hud == this) world->hud = nullptr;
    // Cleared only while it still points here: when the next battle's HUD has registered itself
    // before this one dies, its pointer must stay.
    if (ServerPages::get().hud == this) ServerPages::get().hud = nullptr;
    // Both decks hold plain pointers made by parseDeck, and nothing else here frees them.
    for (UnitRecord* record : unitDeck) delete record;
    for (UnitRecord* record : heroDeck) delete record;
}

// Searches below root, depth first, without testing root itself. At each level the direct children
// are tried before descending, so a direct child wins over a deeper node of the same name. A null
// root gives null, which lets the result of one search be passed into the next unchecked.
ember::Node* HudLayer::findNamed(ember::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (ember::Node* child = root->getChildByName(name)) return child;
    for (ember::Node* child : root->getChildren())
        if (ember::Node* found = findNamed(child, name)) return found;
    return nullptr;
}

// Returns false when the base layer fails or the radial button's layout cannot be loaded, and
// create() then drops the layer. Order matters: winSize and raidMode must be set before the build
// methods, which read them without checks.
bool HudLayer::init() {
    if (!Layer::init()) return false;
    GameManager* game = GameManager::getInstance();
    // The battle's own saves (an arena record) take the loading indicator down with their reply.
    ServerPages::get().hud = this;
    winSize = ember::Director::getInstance()->getWinSize();

    keyboardListener = ember::EventListenerKeyboard::create();
    // The callbacks capture a bare this, so the listeners must not outlive the layer. They are
    // bound to it by scene graph priority, and shutdownHud() also removes them by hand.
    keyboardListener->onKeyPressed = [this](int key, ember::Event* event) { onKeyPressed(key, event); };
    keyboardListener->onKeyReleased = [this](int key, ember::Event* event) { onKeyReleased(key, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    addControllerListener();
    // A device without a story tier starts at tier 0; a tier the hero has paid for stays.
    ember::UserDefault* store = ember::UserDefault::getInstance();
    if (store->getStringForKey("hero_tier_0", "").empty()) store->setStringForKey("hero_tier_0", "0");

    selectionDrawNode = ember::DrawNode::create(2.0f);
    addChild(selectionDrawNode, 10);

    // The radial buttons live in the world so that they pan and zoom with the map.
    if (HelloWorld* world = game->getWorld()) {
        for (int i = 0; i < 6; ++i) {
            ember::Node* button = ember::SceneLoader::getInstance()->createNode("MenuButton.lyb");
            if (!button) {
                ember::log("HudLayer: cannot load MenuButton.lyb");
                return false;
            }
            button->setTag(i);
            button->setName("btnMenu" + std::to_string(i));
            if (auto* btn = dynamic_cast<ember::ui::Button*>(button->getChildByName("btn")))
                btn->addClickEventListener([this](ember::Ref* sender) { onMenuButtonClicked(sender); });
            button->setAnchorPoint(ember::Vec2(1.0f, 0.0f));
            // With the anchor at the bottom right, x is the button's right edge: 200 apart, ending
            // 10 from the window's right side. At a width of 1920 button 0 ends at 910 and button
            // 5 at 1910.
            button->setPosition(ember::Vec2(winSize.width - 10.0f - (1000.0f - 200.0f * i), 10.0f));
            world->addChild(button, 10000);
        }
    }

    // Both raid modes share one flag. It is fixed here for the life of the layer, so a change of
    // gameMode later on does not alter what this HUD shows.
    raidMode = game->gameMode == -4 || game->gameMode == -3;
    buildResourceBar();
    buildCostPanel();
    if (raidMode) buildUnitBar();
    // Any other mode gets no clock and no side panels, which is why later code tests campaignPanel
    // before using it.
    if ((game->gameMode == 0 || raidMode) && !buildPanels()) return false;
    bindMenuButtons();
    if (HelloWorld* world = game->getWorld())
        if (world->stageIndex == 0 && game->gameMode == 0 && !game->isColosseum && world->difficulty != 1)
            buildTutorialPanel();

    // Ten ticks a second are enough for flags and a countdown in whole seconds; a raised flag can
    // wait up to a tenth of a second before it is seen.
    schedule(EMBER_SCHEDULE_SELECTOR(HudLayer::update), 0.1f);
    if (HelloWorld* world = game->getWorld())
        if (world->networkBattle)
            runAction(ember::Sequence::createWithTwoActions(
                ember::DelayTime::create(3.0f), ember::CallFunc::create([this] {
                    showMessage(LanguageManager::getInstance()->getString("hacker report"));
                })));
    ember::logDebug("init done");
    return true;
}

// Builds the three counters against the top right corner. In a raid the nodes are still created
// and merely hidden, so the label pointers are set in every mode and can be written to without
// asking for the mode.
void HudLayer::buildResourceBar() {
    auto* back = ember::ui::ImageView::create("uiBoxSmall.png");
    back->setName("imgResourceBack");
    back->setScale9Enabled(true);
    back->setTouchEnabled(true);
    back->setContentSize(ember::Size(950.0f, 105.0f));
    back->setAnchorPoint(ember::Vec2(1.0f, 1.0f));
    back->setOpacity(150);
    back->setPosition(ember::Vec2(winSize.width, winSize.height));
    addChild(back);

    const ember::Vec2 corner(winSize.width, winSize.height);
    // Each row carries the address of the member it fills, so the loop can both store the new
    // label and tell the rows apart by comparing addresses.
    const struct {
        PPLabel** label;
        float x;
        const char* icon;
        const char* iconName;
        float iconGap;
    } items[] = {{&goldLabel, -800.0f, "goldIcon.png", "iconGold", -60.0f},
                 {&lumberLabel, -500.0f, "lumberIcon.png", "iconLumber", -50.0f},
                 {&foodLabel, -200.0f, "manIcon.png", "iconFood", -50.0f}};
    for (const auto& item : items) {
        PPLabel* label = PPLabel::createWithStyle("0", 40, ember::Color3B::WHITE, false, false, 0, true);
        label->setPosition(corner + ember::Vec2(item.x, -50.0f));
        // Lumber and food grow to the right from their x as the number gets longer; gold keeps the
        // label's default anchor.
        if (item.label != &goldLabel) label->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
        addChild(label);
        *item.label = label;
        if (item.label == &foodLabel) label->setName("lblFoodCount");
        ember::Sprite* icon = ember::Sprite::create(item.icon);
        // Without its image a counter stands alone; the number matters more than the icon.
        if (icon) {
            icon->setName(item.iconName);
            icon->setPosition(label->getPosition() + ember::Vec2(item.iconGap, 0.0f));
            addChild(icon);
            if (raidMode) icon->setVisible(false);
        }
        if (raidMode) label->setVisible(false);
    }
    if (raidMode) back->setVisible(false);
}

// Prepares the price row and its message line once and leaves them hidden. Positions are relative
// to the panel, which sits at the middle of the window's width, and the names are what the texts
// are found by when a price is to be shown.
void HudLayer::buildCostPanel() {
    costPanel = ember::Node::create();
    costPanel->setPosition(ember::Vec2(winSize.width / 2.0f, 260.0f));
    addChild(costPanel);
    const struct {
        const char* label;
        const char* sprite;
        const char* frame;
        float x;
    } items[] = {{"lblGold", "sptGold", "goldIcon.png", -300.0f},
                 {"lblLumber", "sptLumber", "lumberIcon.png", 0.0f},
                 {"lblFood", "sptFood", "manIcon.png", 300.0f}};
    for (const auto& item : items) {
        PPLabel* label = PPLabel::createWithStyle("0", 40, ember::Color3B::WHITE, false, true, 0, false);
        label->setName(item.label);
        label->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
        label->setPosition(ember::Vec2(item.x, 0.0f));
        costPanel->addChild(label);
        if (ember::Sprite* sprite = ember::Sprite::create(item.frame)) {
            sprite->setName(item.sprite);
            // The icon's centre stands 50 left of the point where the left-aligned number begins.
            sprite->setPosition(ember::Vec2(item.x - 50.0f, 0.0f));
            costPanel->addChild(sprite);
        }
    }
    PPLabel* description = PPLabel::createWithStyle("not enough food", 50, ember::Color3B::WHITE, true, true, 1, false);
    description->setName("lblDescription");
    description->setPosition(ember::Vec2(0.0f, 100.0f));
    costPanel->addChild(description);
    costPanel->setVisible(false);
}

// Fills the raid's bar with one button per deck record, soldiers first and heroes after them. If
// the layout is missing there is no bar, and if its template is missing the bar stays without deck
// buttons; in both cases the battle goes on.
void HudLayer::buildUnitBar() {
    unitBar = ember::SceneLoader::getInstance()->createNode("BottomUnitBar.lyb");
    if (!unitBar) {
        ember::log("HudLayer: cannot load BottomUnitBar.lyb");
        return;
    }
    addChild(unitBar, 5);
    unitBar->setPositionX(winSize.width / 2.0f);
    if (auto* hint = dynamic_cast<ember::ui::Text*>(findNamed(unitBar, "lbl"))) {
        hint->setString(LanguageManager::getInstance()->getString("select ground to place soldiers"));
        hint->runAction(ember::Blink::create(20.0f, 20));
    }
    auto* settings = ember::UserDefault::getInstance();
    // The records live as long as the layer: the destructor deletes them, so anything that keeps
    // one of these pointers must not outlast the HUD.
    unitDeck = parseDeck(settings->getStringForKey("KEY_UNITS_DECK", ""));
    heroDeck = parseDeck(settings->getStringForKey("KEY_UNITS_HERO_DECK", ""));

    auto* deck = dynamic_cast<ember::ui::ScrollView*>(findNamed(unitBar, "svDeck"));
    // The template is looked up inside the deck, since every button is a clone of it and joins the
    // same scroll view.
    auto* templ = deck ? dynamic_cast<ember::ui::Widget*>(findNamed(deck, "btnTemp")) : nullptr;
    if (!templ) {
        ember::log("HudLayer: BottomUnitBar.lyb has no svDeck/btnTemp");
        return;
    }
    int n = 0;
    // Captures n by reference, so tags and places run on from one deck to the other. With three
    // soldiers and two heroes the heroes get tags 3 and 4, which means a tag has to be reduced by
    // the soldiers' count to index heroDeck.
    auto addButton = [&](UnitRecord* record, bool hero) {
        ember::ui::Widget* button = templ->clone();
        button->setTag(n);
        // One button takes 267.3 of width: the first stands at 137.05, the third at 137.05 + 534.6
        // = 671.65.
        button->setPosition(ember::Vec2(137.05f + 267.3f * n, 122.38f));
        const std::string frame = HelloWorld::getUnitFrameName(record->unitType);
        const ember::Size size = button->getContentSize();
        // A hero is shown as a full figure standing near the button's lower edge, a soldier as a
        // single enlarged frame in its centre.
        if (hero) {
            if (EnemyBase* figure = EnemyBase::create(record->unitType, 0, 0, frame)) {
                figure->setPosition(ember::Vec2(size.width / 2.0f, 20.0f));
                button->addChild(figure);
                // A new unit comes with a reference of its own; the button holds it now.
                figure->release();
            }
        } else if (ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(frame)) {
            sprite->setScale(2.0f);
            sprite->setPosition(ember::Vec2(size.width / 2.0f, size.height / 2.0f));
            button->addChild(sprite);
        }
        deck->addChild(button);
        ++n;
    };
    for (UnitRecord* record : unitDeck) addButton(record, false);
    for (UnitRecord* record : heroDeck) addButton(record, true);
    // Removed only after the last clone is taken, because the lambda still reads the template
    // until then.
    templ->removeFromParent();
    // The scrolled area is as wide as the buttons need, so five buttons give 1336.5; the height
    // stays that of the view, which leaves only sideways scrolling.
    deck->setInnerContainerSize(ember::Size(267.3f * n, deck->getContentSize().height));
    if (n == 0) showEmptyDeck(deck);
}

// A raid without soldiers (a revenge taken with an empty deck) has nothing to land: the bar says
// so where its soldiers would stand, and asks for no tap on the ground.
void HudLayer::showEmptyDeck(ember::ui::ScrollView* deck) {
    if (auto* hint = dynamic_cast<ember::ui::Text*>(findNamed(unitBar, "lbl"))) {
        // The hint is still blinking from buildUnitBar, and a running blink would switch its
        // visibility back on after it is hidden.
        hint->stopAllActions();
        hint->setVisible(false);
    }
    LanguageManager* language = LanguageManager::getInstance();
    ember::Label* word = language->createLabel(language->getString("not enough soliders"), ember::Color4B::WHITE, 50);
    if (!word) return;
    word->setName("lblEmptyDeck");
    word->enableOutline(ember::Color4B::BLACK, 2);
    word->setPosition(ember::Vec2(deck->getContentSize().width / 2.0f, deck->getContentSize().height / 2.0f));
    deck->addChild(word);
}

// Builds the clock row and both right-hand panels, then shows the one that fits the mode: the
// campaign panel in mode 0, the raid panel in a raid. A layout that fails to load is replaced by
// an empty node instead of failing the HUD, so each lookup inside a panel has to reckon with
// finding nothing.
bool HudLayer::buildPanels() {
    GameManager* game = GameManager::getInstance();
    HelloWorld* world = game->getWorld();
    const bool network = world && world->networkBattle;
    // A PvP battle opens on the player's castle at the map's edge, where the clock and menu row
    // would stand over it: the row goes to the top corner, under the opponent's name.
    const float rowY = network ? winSize.height - 200.0f : 480.0f;
    if (game->gameMode == 0) {
        auto* menu = ember::ui::Button::create("uiBoxSmallBlue.png");
        menu->setName("btnMenu");
        menu->setScale9Enabled(true);
        menu->setContentSize(ember::Size(220.0f, 100.0f));
        menu->setPosition(ember::Vec2(447.0f, rowY));
        addChild(menu, 99);
        addButtonTitle("menu", menu, false, ember::Color3B(78, 78, 78), true);
    }
    if (network) {
        MultiplayManager* peer = MultiplayManager::getInstance();
        // The rows refer to the strings inside the manager instead of copying them, which holds
        // because the table lives no longer than this block. With a window height of 1080 the row
        // is at 880, the id at 940 and the name at 990.
        const struct {
            const std::string& text;
            const char* name;
            float y;
        } opponent[] = {{peer->enemyId, "lblOpponentId", rowY + 60.0f},
                        {peer->enemyName, "lblOpponentName", rowY + 110.0f}};
        for (const auto& line : opponent)
            if (ember::Label* label =
                    LanguageManager::getInstance()->createLabel(line.text, ember::Color4B::WHITE, 40)) {
                label->setName(line.name);
                label->setAnchorPoint(ember::Vec2::ZERO);
                label->enableOutline(ember::Color4B::BLACK, 2);
                label->setPosition(ember::Vec2(120.0f, line.y));
                addChild(label);
            }
    }
    auto* timeBack = ember::ui::ImageView::create("uiBoxSmallBlue.png");
    timeBack->setName("imgTimeBack");
    timeBack->setScale9Enabled(true);
    timeBack->setContentSize(ember::Size(250.0f, 100.0f));
    timeBack->setPosition(ember::Vec2(245.0f, rowY));
    addChild(timeBack, 99);
    battleTimeLabel = PPLabel::createWithStyle("00:00:00", 50, ember::Color3B(78, 78, 78), false, false, 1, false);
    battleTimeLabel->setPosition(ember::Vec2(245.0f, rowY));
    battleTimeLabel->setScale(0.8f);
    addChild(battleTimeLabel, 99);
    // The raid's clock box is wider but keeps its left edge, taking positions as centres: 245 -
    // 125 and 340 - 220 are both 120. The text starts at the full raid time, so the clock reads
    // right before its first update.
    if (raidMode) {
        timeBack->setContentSize(ember::Size(440.0f, 100.0f));
        timeBack->setPositionX(340.0f);
        battleTimeLabel->setPositionX(340.0f);
        battleTimeLabel->setString(GameManager::formatTimeLeft(static_cast<int>(HelloWorld::kRaidSeconds)));
    }

    auto* loader = ember::SceneLoader::getInstance();
    campaignPanel = loader->createNode("RightBottomPanelForCampaign.lyb");
    battlePanel = loader->createNodeWithVisibleSize("RightBottomPanel.lyb");
    // A panel whose layout cannot be read (the reader named it) leaves its place empty: the clock,
    // the counters, the minimap and the menu stand without it.
    if (!campaignPanel) {
        ember::log("HudLayer: the battle goes on without its command panel (RightBottomPanelForCampaign.lyb)");
        campaignPanel = ember::Node::create();
    }
    if (!battlePanel) {
        ember::log("HudLayer: the battle goes on without its raid panel (RightBottomPanel.lyb)");
        battlePanel = ember::Node::create();
    }
    addChild(campaignPanel, 99);
    // Kept in a field because it is the panel's distance from the right edge, which the position
    // below is worked out from.
    panelRightInset = 100;
    campaignPanel->setPosition(ember::Vec2(winSize.width - panelRightInset, 0.0f));
    showIf(findNamed(campaignPanel, "img2xSelected"), false);
    showIf(findNamed(campaignPanel, "img3xSelected"), false);
    addChild(battlePanel, 5);
    battlePanel->setContentSize(winSize);
    if (network) {
        ember::Node* showHide = findNamed(campaignPanel, "btnShowHide");
        ember::Node* selectAll = findNamed(campaignPanel, "btnSelectAll");
        // Both buttons must be there before either is touched: select-all moves into the gap that
        // the hidden toggle leaves.
        if (showHide && selectAll) {
            showHide->setVisible(false);
            selectAll->setPosition(showHide->getPosition());
        }
        // Both games step one clock: a speed button here would do nothing.
        for (const char* name : {"btn2xFast", "btn3xFast"}) showIf(findNamed(campaignPanel, name), false);
        // The mission line stands where the opponent's castle is seen: it goes up beside the row.
        if (ember::Node* mission = findNamed(campaignPanel, "ndMission")) mission->setPositionY(rowY);
    }
    bindPanelSelectButtons(campaignPanel, true);
    bindPanelSelectButtons(battlePanel, false);
    // The raid panel has just been bound like the campaign panel, but its three selection buttons
    // are not offered, so they are hidden afterwards.
    for (const char* name : {"btnSelectAll", "btnSelectDrag", "btnSelectScreen"})
        showIf(findNamed(battlePanel, name), false);

    if (ember::Node* battle = findNamed(battlePanel, "ndBattle")) {
        for (int i = 0; i < 3; ++i)
            if (auto* star = dynamic_cast<ember::ui::ImageView*>(findNamed(battle, "imgStar" + std::to_string(i))))
                star->setRendererState(1);
        if (ember::Node* findMatch = findNamed(battle, "btnFindMatch")) {
            // A revenge has a fixed opponent, and mode -4 offers no further search either, so the
            // button for the next match goes.
            if (game->isRevenge || game->gameMode == -4) findMatch->setVisible(false);
            auto* price = dynamic_cast<ember::ui::Text*>(findNamed(findMatch, "lblGold"));
            if (price) {
                // The shown price doubles with each search already made: 10 << 1 = 20 at a count
                // of 0, then 40, then 80. The count must stay small enough for the shift to fit an
                // int.
                price->setString(std::to_string(10 << (game->raidSearchCount + 1)));
                game->centerNodePair(price, findNamed(findMatch, "imgGold"), 20.0f,
                                     findMatch->getContentSize().width / 2.0f, 0.0f);
            }
            if (auto* label = dynamic_cast<ember::ui::Text*>(findNamed(findMatch, "lbl")))
                label->setString(LanguageManager::getInstance()->getString("next match"));
        }
    }
    if (ember::Node* surrender = findNamed(battlePanel, "btnSurrender")) {
        surrender->setPositionY(560.0f);
        if (auto* label = dynamic_cast<ember::ui::Text*>(findNamed(surrender, "lbl")))
            label->setString(LanguageManager::getInstance()->getString("surrender"));
    }
    if (raidMode) {
        showIf(findNamed(battlePanel, "ndMission"), false);
    } else {
        showIf(findNamed(battlePanel, "ndBattle"), false);
        showIf(findNamed(battlePanel, "btnSurrender"), false);
    }
    showIf(findNamed(campaignPanel, "ndInfo"), false);
    if (auto* scroll = dynamic_cast<ember::ui::ScrollView*>(findNamed(campaignPanel, "sv"))) {
        // Whatever the layout put into the scroll view gives way to one label, which is later
        // found by its name. It is as wide as the view and hangs from its top edge, so longer text
        // extends downwards.
        scroll->removeAllChildren();
        ember::Label* description =
            LanguageManager::getInstance()->createLabel("", ember::Color4B(77, 77, 77, 255), 30);
        if (description) {
            description->setName("lblDescription");
            description->setDimensions(scroll->getContentSize().width, 0.0f);
            description->setAnchorPoint(ember::Vec2(0.5f, 1.0f));
            description->setPosition(ember::Vec2(scroll->getContentSize().width / 2.0f, 0.0f));
            scroll->addChild(description);
        }
    }
    // The drag-selection mark is taken from the panel that stays visible, as both layouts are
    // searched for one of the same name and the hidden one would show nothing.
    if (game->gameMode == 0 && !raidMode) {
        battlePanel->setVisible(false);
        drawSelectIndicator = findNamed(campaignPanel, "imgDrawSelected");
    } else if (raidMode) {
        campaignPanel->setVisible(false);
        drawSelectIndicator = findNamed(battlePanel, "imgDrawSelected");
    }
    showIf(drawSelectIndicator, false);
    return true;
}

// Centres a translated title on a button, sized at a third of the button's height and cut to a
// whole number: a height of 100 gives size 33. A null button is ignored, so the result of a search
// can be passed in directly.
void HudLayer::addButtonTitle(const std::string& key, ember::Node* button, bool bold, const ember::Color3B& colour,
                              bool systemFont) {
    if (!button) return;
    const ember::Size size = button->getContentSize();
    PPLabel* title =
        PPLabel::createWithStyle(LanguageManager::getInstance()->getString(key),
                                 static_cast<int>(size.height * 2.0f / 6.0f), colour, systemFont, bold, 1, false);
    title->setPosition(ember::Vec2(size.width / 2.0f, size.height / 2.0f));
    button->addChild(title);
}

// The layer's regular tick. Flags are handled here rather than where they are raised, so popups
// are opened from one place and at a known moment; the step length is not needed, as the countdown
// reads the world's own clock.
void HudLayer::update(float) {
    if (supportRewardEarned) completeSupportVideo();
    if (raidRefused) {
        // Each flag is lowered before its handler runs: the handler is called once per raise, and
        // a flag raised again meanwhile is kept for the next tick.
        raidRefused = false;
        showRaidNotCounted();
    }
    if (raidCredited) {
        raidCredited = false;
        showRaidCredited();
    }
    if (arenaResultAnswered) {
        arenaResultAnswered = false;
        showArenaCredited();
    }
    // A finished save and an explicit request both end the loading cover, and one removal serves
    // both.
    if (hideLoadingRequested || saveDone) {
        hideLoadingRequested = false;
        saveDone = false;
        hideLoading();
    }
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (arenaCountdownText && world) {
        // The cast cuts towards zero, so 0 is shown for more than one second: 60.7 elapsed gives
        // 0, and the result turns negative only at 61, when the battle is ended. At the very start
        // the value is 60, which is not written.
        const int remaining = static_cast<int>(60.0f - world->elapsedTime);
        if (remaining < 0) {
            arenaCountdownText->setString("0");
            // On time-out the longer bar wins. Widths stand for shares of each side's own total,
            // not raw energy, so 400 of 1000 beats 500 of 2000. Equal widths go to the player, and
            // a missing bar counts as a loss.
            const bool won = pvpEnergyBar && pvpEnemyEnergyBar &&
                             pvpEnergyBar->getContentSize().width >= pvpEnemyEnergyBar->getContentSize().width;
            // This branch is reached again on later ticks, so the battle is ended only while it is
            // not marked as ended.
            if (!world->battleEnded) world->endBattle(won);
        } else if (remaining <= 59) {
            arenaCountdownText->setString(std::to_string(remaining));
        }
    }
    if (world) fadeWhereUnitsAre(*world);
    // A raid opponent found by the search opened over this battle: on to the raid.
    GameManager* game = GameManager::getInstance();
    if (game->matchState == 3) {
        // Moved on from 3 first, so that the same found match cannot start the change of scene
        // twice.
        game->matchState = 4;
        // Comes before the new scene is created because it shuts down whatever world GameManager
        // holds at that moment, which must be this battle's.
        shutdownHud();
        // Must be set before a raid HUD is built, since init() derives raidMode from it.
        game->gameMode = -3;
        ember::Scene* raid = HelloWorld::createScene(-3, 0, 0);
        if (raid)
            ember::Director::getInstance()->replaceScene(
                ember::TransitionFade::create(2.0f, raid, ember::Color3B::BLACK));
    }
}

// Compares the screen boxes of units with those of the texts and dims the texts that are
// overlapped. Opacity is written on each call in both directions, so a text returns to full
// strength on the first tick after the last unit has left it.
void HudLayer::fadeWhereUnitsAre(const HelloWorld& world) {
    // The mission's lines and the difficulty are read over the map: where a unit stands under
    // them they fade, so that the fight shows through.
    constexpr uint8_t kOverUnits = 70;
    ember::Node* mission = campaignPanel ? campaignPanel->getChildByName("ndMission") : nullptr;
    ember::Node* parts[] = {mission, getChildByName("lblDifficulty")};
    std::vector<ember::Rect> figures;
    for (const ember::Vector<Movable*>* list : {&world.ownUnits, &world.enemyUnits})
        for (Movable* unit : *list) {
            const ember::Node* parent = unit->getParent();
            // The player's own buildings stand for good; what moves and fights is seen through.
            if (!unit->isVisible() || !parent || (unit->isBuilding && !unit->isEnemy)) continue;
            const ember::Rect figure = unit->getFigureRect();
            // Units live in the map and texts on the HUD, so both are brought into world
            // coordinates before comparing. Converting two opposite corners, rather than adding
            // the size to one, carries the map's zoom into the box.
            const ember::Vec2 from = parent->convertToWorldSpace(figure.origin);
            const ember::Vec2 to = parent->convertToWorldSpace(ember::Vec2(figure.getMaxX(), figure.getMaxY()));
            figures.emplace_back(from.x, from.y, to.x - from.x, to.y - from.y);
        }
    for (ember::Node* part : parts) {
        if (!part) continue;
        // The mission is tested line by line, so only the covered line fades; the difficulty is a
        // single text and is tested as a whole.
        std::vector<ember::Node*> texts;
        if (part == mission)
            for (ember::Node* line : part->getChildren()) texts.push_back(line);
        else
            texts.push_back(part);
        for (ember::Node* text : texts) {
            const ember::Rect local = text->getBoundingBox();
            const ember::Node* parent = text->getParent();
            const ember::Vec2 from = parent->convertToWorldSpace(local.origin);
            const ember::Vec2 to = parent->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
            const ember::Rect box(from.x, from.y, to.x - from.x, to.y - from.y);
            bool over = false;
            for (const ember::Rect& figure : figures) over = over || box.intersectsRect(figure);
            text->setOpacity(over ? kOverUnits : 255);
        }
    }
}

void HudLayer::onKeyPressed(int, ember::Event*) {
    if (inputBlocked) return;
    if (talkBox) talkBox->advance();
}

// The back key does the first thing that applies: leave a battle with a lost link, close the top
// popup, leave a raid, or open the menu. In a hero arena without popups it does nothing, so the
// battle cannot be paused that way.
void HudLayer::onKeyReleased(int keyCode, ember::Event*) {
    if (inputBlocked || keyCode != kBackKey) return;
    // A battle whose link broke has nothing left but the way out.
    if (getChildByName("lostLinkPopup")) {
        leaveToTitle();
        return;
    }
    HelloWorld* world = GameManager::getInstance()->getWorld();
    // One press closes one popup. The world resumes only when the last one has gone, so popups
    // stacked on each other keep the battle paused.
    if (!popups.empty()) {
        closeTopPopup();
        if (popups.empty() && world && world->paused) world->resumeGame();
        return;
    }
    if (raidMode) {
        leaveBattle();
        return;
    }
    if (world && HelloWorld::isHeroArena(world->battleType)) return;
    showMenu();
}

// A code's position in the table is its index in keyHeld: 125 is third and sets keyHeld[2]. Codes
// outside the table change nothing, and onKeyUp has to use the same table or a key would stay
// held.
void HudLayer::onKeyDown(int keyCode) {
    GameManager* game = GameManager::getInstance();
    for (int i = 0; i < 7; ++i)
        if (kHeldKeyCodes[i] == keyCode) game->keyHeld[i] = true;
}

void HudLayer::onKeyUp(int keyCode) {
    GameManager* game = GameManager::getInstance();
    for (int i = 0; i < 7; ++i)
        if (kHeldKeyCodes[i] == keyCode) game->keyHeld[i] = false;
}

void HudLayer::closeTopPopup() {
    if (popups.empty()) return;
    ember::Node* top = popups.back();
    top->removeFromParent();
    popups.popBack();
}

// Listens for touches that carry a story sequence on; only the start of a touch acts. The listener
// has a fixed priority and is not tied to the layer's life, so shutdownHud() must remove it before
// the layer goes, because its callback uses this.
void HudLayer::addListener() {
    storyTouchListener = ember::EventListenerTouchAllAtOnce::create();
    storyTouchListener->onTouchesBegan = [this](const std::vector<ember::Touch*>&, ember::Event*) {
        ember::logDebug("onTouchesBegan");
        onStoryTouch();
    };
    storyTouchListener->onTouchesMoved = [](const std::vector<ember::Touch*>&, ember::Event*) {};
    storyTouchListener->onTouchesEnded = [](const std::vector<ember::Touch*>&, ember::Event*) {};
    storyTouchListener->onTouchesCancelled = [](const std::vector<ember::Touch*>&, ember::Event*) {
        ember::logDebug("onTouchesCancelled");
    };
    getEventDispatcher()->addEventListenerWithFixedPriority(storyTouchListener, 10);
}

// Registers a controller listener whose handlers do nothing, so controller input has no effect
// through it, and starts the search for controllers.
void HudLayer::addControllerListener() {
    controllerListener = ember::EventListenerController::create();
    controllerListener->onConnected = [](ember::Controller*, ember::Event*) {};
    controllerListener->onDisconnected = [](ember::Controller*, ember::Event*) {};
    controllerListener->onKeyDown = [](ember::Controller*, int, ember::Event*) {};
    controllerListener->onKeyUp = [](ember::Controller*, int, ember::Event*) {};
    controllerListener->onAxisEvent = [](ember::Controller*, int, ember::Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(controllerListener, this);
    ember::Controller::startDiscovery();
}

// Shuts the world down and empties the HUD's node lists. The nodes themselves are not taken out of
// the scene here; they go with their parents.
void HudLayer::clearHudState() {
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->shutdownWorld();
    popups.clear();
    for (auto& list : storyNodes) list.clear();
    slideNodes.clear();
}

// Ends the HUD's part in the battle while the layer may still be on screen, as during a fade to
// the next scene. Afterwards no key, touch or tick reaches it through these listeners and
// schedules.
void HudLayer::shutdownHud() {
    clearHudState();
    auto* dispatcher = ember::Director::getInstance()->getEventDispatcher();
    if (storyTouchListener) dispatcher->removeEventListener(storyTouchListener);
    if (keyboardListener) dispatcher->removeEventListener(keyboardListener);
    if (controllerListener) dispatcher->removeEventListener(controllerListener);
    // Set to null so that a second call does not hand a removed listener to the dispatcher again.
    storyTouchListener = nullptr;
    keyboardListener = nullptr;
    controllerListener = nullptr;
    unscheduleAllCallbacks();
}

// Covers the screen with a hugely scaled, half-transparent button that lies above the panels and
// takes the taps meant for them. A tap on the cover itself removes it, so a reply that does not
// come cannot lock the player out.
void HudLayer::showLoading() {
    auto* cover = ember::ui::Button::create("uiBoxSmall.png");
    cover->setName("btnIndicator");
    cover->setScale(100.0f);
    cover->setOpacity(150);
    cover->setColor(ember::Color3B::BLACK);
    cover->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height / 2.0f));
    cover->addClickEventListener([this](ember::Ref*) { hideLoading(); });
    addChild(cover, 1000);
    if (ember::Label* label = LanguageManager::getInstance()->createLabel("Loading...", ember::Color4B::WHITE, 80)) {
        label->setName("lblIndicator");
        label->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height / 2.0f));
        addChild(label, 1001);
    }
}

// Finds both parts by name and does nothing when they are absent, so update() may call it for any
// finished save, whether or not a cover is up.
void HudLayer::hideLoading() {
    if (ember::Node* cover = getChildByName("btnIndicator")) cover->removeFromParentAndCleanup(true);
    if (ember::Node* label = getChildByName("lblIndicator")) label->removeFromParentAndCleanup(true);
}

void HudLayer::addToHud(ember::Node* node, int localZOrder) {
    if (node) addChild(node, localZOrder);
}

// Sets each bar's width to 1000 times the side's share of its total: 300 of 1500 gives 0.2, a
// width of 200 and the red colour. The colour is only set, not reset, and the time-out in update()
// compares these widths.
void HudLayer::updatePvpEnergy(int playerEnergy, int enemyEnergy) {
    const struct {
        ember::Node* bar;
        int value;
        float total;
    } bars[] = {{pvpEnergyBar, playerEnergy, pvpEnergyTotal}, {pvpEnemyEnergyBar, enemyEnergy, pvpEnemyEnergyTotal}};
    for (const auto& side : bars) {
        // An empty deck has no total: its bar stays empty rather than dividing by zero.
        if (!side.bar || side.total <= 0.0f) continue;
        const float share = static_cast<float>(side.value) / side.total;
        side.bar->setContentSize(ember::Size(share * 1000.0f, 115.82f));
        if (share < kLowEnergyShare) side.bar->setColor(ember::Color3B(248, 59, 7));
    }
}

// Moves the listed nodes by an offset, not to a fixed place, so each call must be matched by one
// slideHudIn(). Two calls out and one in would leave them 1300 too high.
void HudLayer::slideHudOut() {
    for (ember::Node* node : slideNodes) node->runAction(ember::MoveBy::create(0.1f, ember::Vec2(0.0f, 1300.0f)));
}

// The exact reverse of slideHudOut(), with the same distance and time; it relies on slideNodes
// holding the same nodes in between.
void HudLayer::slideHudIn() {
    for (ember::Node* node : slideNodes) node->runAction(ember::MoveBy::create(0.1f, ember::Vec2(0.0f, -1300.0f)));
}
