// The training layer: its tabs, the units tab with the deck and the inventory, the hire pool
// with its paid and daily refreshes, the deck's food, the level tints and the layer's timers.
#include <algorithm>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ScrollView.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

using basenodes::child;

namespace {

// Horizontal distance between neighbouring unit buttons in the deck and inventory lists. With the
// first button at x 153.05, the second sits at 442.05 and the third at 731.05.
constexpr float kDeckStep = 289.0f;

// Tries the loaded sprite frames first and falls back to a file of the same name. The result can
// be null, so callers test it before use.
ember::Sprite* frameOrFile(const std::string& name) {
    if (ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(name)) return sprite;
    return ember::Sprite::create(name);
}

// Only the timer states 0 and 1 count towards the food capacity; a building in another state adds
// nothing even when its type would.
bool givesFood(const Movable* building) { return building->baseTimerState == 0 || building->baseTimerState == 1; }

// A stored time that is empty or unreadable counts as passed.
bool timeHasCome(const std::string& key, int64_t now) {
    const std::string text = store()->getStringForKey(key.c_str(), "");
    if (text.empty()) return true;
    // The boundary is inclusive: a stored time of 1000 has come when now is 1000, but not yet at
    // 999.
    return BuggyServerManager::getInstance()->parseTime(text) - now <= 0;
}

// The inner width never drops below the list's own width, so a short row still fills the view. The
// height stays the list's own, which leaves only sideways scrolling.
void fitInner(ember::ui::ScrollView* list, float width) {
    const ember::Size own = list->getContentSize();
    list->setInnerContainerSize(ember::Size(std::max(width, own.width), own.height));
}

} // namespace

// Levels count from 0, so the white of case 0 goes with the label "Lv.1" that makeUnitButton
// writes. A level below 0 or above 6 gets the red of the default case.
ember::Color3B BattleHud::getTierColor(int level) {
    switch (level) {
        case 0:
            return ember::Color3B(255, 255, 255);
        case 1:
            return ember::Color3B(65, 154, 186);
        case 2:
            return ember::Color3B(111, 180, 40);
        case 3:
            return ember::Color3B(28, 192, 185);
        case 4:
            return ember::Color3B(215, 172, 79);
        case 5:
            return ember::Color3B(168, 83, 45);
        case 6:
            return ember::Color3B(236, 116, 10);
        default:
            return ember::Color3B(213, 0, 0);
    }
}

// Counts buildings of type 6 whatever their baseTimerState, unlike getFoodCapacity, which skips
// some states. A result of 0 locks the second tab in showTrainLayer.
int BattleHud::countBarracks() const {
    int count = 0;
    for (Movable* building : buildings)
        if (building->unitType == 6) ++count;
    return count;
}

// Sums 8 for each building of type 7 and 6 for each of type 9, provided givesFood accepts it. Two
// of type 7 and one of type 9 give 22.
int BattleHud::getFoodCapacity() const {
    int food = 0;
    for (Movable* building : buildings) {
        if (!givesFood(building)) continue;
        if (building->unitType == 7) food += 8;
        if (building->unitType == 9) food += 6;
    }
    return food;
}

// Adds up the cost of the records in unitDeck, not of the Movable objects in deckUnits. The level
// of a unit has no influence on its food.
int BattleHud::getDeckFood() const {
    int food = 0;
    for (UnitRecord* record : unitDeck) food += GameManager::getFoodCost(record->unitType);
    return food;
}

ember::Node* BattleHud::trainLayer() const { return getChildByName("trainLayer"); }

// Builds one unit button by cloning the layer's btnTemp, so the look comes from the layout. The
// caller still has to set the tag, the click listener and the position and add the button to a
// parent. Null means the template is missing, and the list loops stop at that.
ember::ui::Widget* BattleHud::makeUnitButton(ember::Node* layer, int unitType, int level) {
    ember::ui::Widget* templ = basenodes::widget(layer, "btnTemp");
    if (!templ) {
        ember::log("BattleHud: Train.lyb has no btnTemp");
        return nullptr;
    }
    ember::ui::Widget* button = templ->clone();
    button->setVisible(true);
    const ember::Vec2 centre(button->getContentSize().width / 2, button->getContentSize().height / 2);
    // The tinted box goes in without an explicit order and so stays at the bottom; the picture is
    // at 1 and the level label is raised to 2, which keeps the text readable over both.
    if (ember::Sprite* box = frameOrFile("uiBox.png")) {
        box->setColor(getTierColor(level));
        box->setPosition(centre);
        button->addChild(box);
    }
    if (HelloWorld* w = world())
        if (ember::Sprite* picture = w->createUnitSprite(unitType)) {
            picture->setPosition(centre);
            picture->setName("spt");
            button->addChild(picture, 1);
        }
    if (ember::ui::Text* label = basenodes::text(button, "lblLevel")) {
        label->setString(ember::StringUtils::formatString("Lv.%d", level + 1));
        label->setLocalZOrder(2);
    }
    return button;
}

void BattleHud::onTrainButton() { showTrainLayer(); }

// Builds the whole layer from Train.lyb and opens it on the units tab. The battle world is hidden
// first, and the panels of the other two tabs are set up here once, so that switching tabs later
// only changes what is visible.
void BattleHud::showTrainLayer() {
    if (HelloWorld* w = world()) w->setVisible(false);
    upgradeListScrollX = 0.0f;
    ember::Node* layer = ember::SceneLoader::getInstance()->createNode("Train.lyb");
    if (!layer) {
        ember::log("BattleHud: Train.lyb cannot be read");
        // The world was hidden above, so a failed load has to bring it back, unless another popup
        // is still open and expects it hidden.
        if (HelloWorld* w = world()) w->setVisible(getPopupCount() == 0);
        return;
    }
    addChild(layer, 4);
    // trainLayer() finds the layer by this name, and showTrainTab and showHireSlots depend on
    // that, so the name must be set before showTrainTab(0) at the end.
    layer->setName("trainLayer");
    pushPopup(layer);
    const ember::Size own = layer->getContentSize();
    layer->setPosition(ember::Vec2((winSize.width - own.width) / 2, (winSize.height - own.height) / 2));
    coverScreen(layer);
    attachTopBar(layer);

    // Must come after the layer is positioned, as it uses the layer's y. Take a layer 800 high in
    // a window 1000 high: the layer sits at y 100, a button at 700 moves to 800 inside it and so
    // to 900 on screen, which keeps it 100 below the top edge just as the layout had it.
    if (ember::Node* close = child(layer, "btnClose"))
        close->setPositionY(close->getPositionY() + layer->getPositionY());
    basenodes::onClick(layer, "btnClose", [this](ember::Ref*) { onCloseTrainLayer(); });
    basenodes::onClick(layer, "btnTab0", [this](ember::Ref*) { onUnitsTab(); });

    ember::Node* units = child(layer, "ndUnits");
    basenodes::onClick(units, "btnHero", [this](ember::Ref*) { showHeroPage(); });
    if (ember::Node* hero = child(units, "btnHero")) {
        setButtonLabel(basenodes::widget(units, "btnHero"), "hero");
        static const int kFigures[3] = {57, 49, 59};
        // The img nodes only mark places: each figure takes the position of its image, and the
        // image is removed even if no figure could be created. Both have the same parent, so the
        // position carries over unchanged.
        for (int i = 0; i < 3; ++i) {
            ember::Node* image = child(hero, ember::StringUtils::formatString("img%d", i));
            if (!image) continue;
            if (skel::SkeletonAnimation* figure = GameManager::getInstance()->createSkeletonForUnit(kFigures[i])) {
                figure->setPosition(image->getPosition());
                figure->setAnimation(0, "idle", true);
                hero->addChild(figure, 0);
            }
            image->removeFromParent();
        }
    }

    // The tab to open is the tag of the clicked button, not the digit in its name, so the tags in
    // the layout must agree with the numbers showTrainTab expects.
    for (const char* tab : {"btnTab1", "btnTab2"})
        basenodes::onClick(layer, tab, [this](ember::Ref* sender) {
            if (auto* node = dynamic_cast<ember::Node*>(sender)) showTrainTab(node->getTag());
        });
    if (countBarracks() == 0) {
        ember::Node* tab = child(layer, "btnTab1");
        ember::Node* icon = child(tab, "imgTabIcon1");
        if (icon) icon->setVisible(false);
        // The lock takes the tab icon's place and size, so the locked tab reads as one.
        if (icon)
            if (ember::Sprite* lock = frameOrFile("iconLock.png")) {
                // The floor of 1 avoids a division by zero for an empty image. An icon 60 high and
                // a lock 120 high give a scale of 0.5.
                const float side = std::max(lock->getContentSize().height, 1.0f);
                lock->setPosition(icon->getPosition());
                lock->setScale(icon->getBoundingBox().size.height / side);
                lock->setName("imgTabLock");
                tab->addChild(lock, icon->getLocalZOrder() + 1);
            }
        if (auto* button = dynamic_cast<ember::ui::Widget*>(tab)) button->setEnabled(false);
    }
    setUpUpgradePanel(layer);
    setupDrawPanel(layer);
    showTrainTab(0);
}

// Switches the visible panel and restyles the three tab buttons. Tab 0 also fills its lists, which
// is why going back to it runs through onUnitsTab and not through here directly.
void BattleHud::showTrainTab(int tab) {
    ember::Node* layer = trainLayer();
    if (!layer) return;
    for (int i = 0; i < 3; ++i) {
        ember::Node* button = child(layer, ember::StringUtils::formatString("btnTab%d", i));
        if (!button) continue;
        button->setContentSize(ember::Size(250.35f, i == tab ? 151.09f : 123.62f));
        button->setColor(i == tab ? ember::Color3B::WHITE : ember::Color3B(166, 166, 166));
    }
    if (ember::Node* question = child(layer, "lblQuestion"))
        if (ember::Node* third = child(layer, "btnTab2")) question->setLocalZOrder(third->getLocalZOrder());
    basenodes::show(layer, "ndUnits", tab == 0);
    basenodes::show(layer, "ndUpgrade", tab == 1);
    basenodes::show(layer, "ndGacha", tab == 2);
    if (tab == 1 && countBarracks() == 0) showMessage(tr("build barracks first"));
    if (tab == 0) fillUnitsTab(layer);
    timerRefreshCountdown = 0.0f;
    // While this flag is set, updateTrainLayerTimers skips the daily hire refresh. That refresh
    // closes and rebuilds the layer, which must not happen while this method and showTrainLayer
    // are still at work on it.
    trainTabFilling = true;
    refreshUi(0.0f);
    trainTabFilling = false;
}

// Writes the headings and fills the deck list, the inventory list and the hire slots. Buttons are
// added without removing earlier ones, so it relies on a freshly created layer.
void BattleHud::fillUnitsTab(ember::Node* layer) {
    ember::Node* units = child(layer, "ndUnits");
    if (!units) {
        ember::log("BattleHud: Train.lyb has no ndUnits");
        return;
    }
    LanguageManager* language = LanguageManager::getInstance();
    if (ember::ui::Text* deck = basenodes::text(units, "lblDeck"))
        language->setText(
            deck, ember::StringUtils::formatString("%s(%d/%d)", tr("deck").c_str(), getDeckFood(), getFoodCapacity()));
    if (ember::ui::Text* inventory = basenodes::text(units, "lblInventory"))
        language->setText(inventory,
                          ember::StringUtils::formatString("%s(%d/%d)", tr("inventory").c_str(),
                                                           static_cast<int>(unitInventory.size()), unitCapacity));
    if (ember::ui::Text* hire = basenodes::text(units, "lblHire")) language->setTextByKey(hire, "hire");
    basenodes::onClick(units, "btnRefresh", [this](ember::Ref*) { onRefreshHirePool(); });
    setButtonLabel(basenodes::widget(units, "btnRefresh"), "refresh");

    if (auto* deck = dynamic_cast<ember::ui::ScrollView*>(child(units, "svDeck"))) {
        int placed = 0;
        for (size_t j = 0; j < deckUnits.size(); ++j) {
            Movable* unit = deckUnits.at(j);
            ember::ui::Widget* button = makeUnitButton(layer, unit->unitType, unit->level);
            if (!button) break;
            // The tag is an index into deckUnits, but onDeckUnitClicked uses it on unitDeck, so
            // both lists must keep the same order.
            button->setTag(static_cast<int>(j));
            button->addClickEventListener([this](ember::Ref* sender) { onDeckUnitClicked(sender); });
            button->setPosition(ember::Vec2(153.05f + kDeckStep * static_cast<float>(placed), 118.47f));
            deck->addChild(button);
            ++placed;
        }
        // One extra step is left free at the end of the row: three buttons give 289 * 3 + 289 =
        // 1156.
        fitInner(deck, kDeckStep * static_cast<float>(placed) + kDeckStep);
        sayIfEmpty(units, "lblDeckEmpty", "deck empty", placed == 0);
    }
    if (auto* inventory = dynamic_cast<ember::ui::ScrollView*>(child(units, "svInventory"))) {
        int placed = 0;
        for (size_t k = 0; k < unitInventory.size(); ++k) {
            const UnitRecord* record = unitInventory[k];
            // Records with a negative type get no button and leave no gap. The tag stays the index
            // in unitInventory: for types 3, -1 and 5 the buttons carry the tags 0 and 2 but stand
            // at the first and second place.
            if (record->unitType < 0) continue;
            ember::ui::Widget* button = makeUnitButton(layer, record->unitType, record->level);
            if (!button) break;
            button->setTag(static_cast<int>(k));
            button->addClickEventListener([this](ember::Ref* sender) { onInventoryUnitClicked(sender); });
            button->setPosition(ember::Vec2(153.05f + kDeckStep * static_cast<float>(placed), 118.47f));
            inventory->addChild(button);
            ++placed;
        }
        fitInner(inventory, kDeckStep * static_cast<float>(placed) + kDeckStep);
        sayIfEmpty(units, "lblInventoryEmpty", "inventory empty", placed == 0);
    }
    for (int i = 0; i < 3; ++i) {
        ember::ui::Widget* slot = basenodes::widget(units, ember::StringUtils::formatString("btnHire%d", i));
        if (!slot) continue;
        slot->setTag(i);
        slot->addClickEventListener([this](ember::Ref* sender) { onHireSlotClicked(sender); });
    }
    showHireSlots();
}

// Shows or hides the label of an empty list. The text is set and shrunk only when it will be seen,
// and the shrinking has to follow the translation because it depends on the final text.
void BattleHud::sayIfEmpty(ember::Node* panel, const std::string& label, const std::string& key, bool empty) {
    ember::ui::Text* word = basenodes::text(panel, label);
    if (!word) return;
    word->setVisible(empty);
    if (!empty) return;
    LanguageManager::getInstance()->setTextByKey(word, key);
    GameManager::getInstance()->shrinkTextToFit(word);
}

// Redraws the three hire slots from the stored pool. KEY_SEARCH_UNITS holds the types separated by
// commas and KEY_SEARCH_STATE one character per slot, so "010" marks the middle one as hired. A
// slot beyond the end of either value falls back to type 1 and not hired.
void BattleHud::showHireSlots() {
    ember::Node* units = child(trainLayer(), "ndUnits");
    if (!units) return;
    const ember::ValueVector types =
        GameManager::splitString(store()->getStringForKey("KEY_SEARCH_UNITS", "1,2,1"), ",");
    const std::string state = store()->getStringForKey("KEY_SEARCH_STATE", "000");
    HelloWorld* w = world();
    for (int i = 0; i < 3; ++i) {
        ember::Node* slot = child(units, ember::StringUtils::formatString("btnHire%d", i));
        if (!slot) continue;
        // Clears the earlier picture and hired tag, so repeated calls do not stack them. The click
        // listener belongs to the slot itself and survives.
        slot->removeAllChildren();
        const ember::Vec2 centre(slot->getContentSize().width / 2, slot->getContentSize().height / 2);
        const int type = i < static_cast<int>(types.size()) ? types[i].asInt() : 1;
        if (w)
            if (ember::Sprite* picture = w->createUnitSprite(type)) {
                picture->setPosition(centre);
                picture->setName("spt");
                slot->addChild(picture);
            }
        if (i < static_cast<int>(state.size()) && state[i] == '1')
            if (ember::Sprite* hired = frameOrFile("tagHired.png")) {
                hired->setPosition(centre);
                hired->setName("imgHired");
                slot->addChild(hired, 2);
            }
    }
}

// Draws three new types, marks all slots as not hired and reopens the layer. The store is written
// first because the rebuilt layer reads the pool from there. Pointers into the old layer must not
// be used after this call.
void BattleHud::refreshHirePool() {
    const int a = drawRandomUnitType();
    const int b = drawRandomUnitType();
    const int c = drawRandomUnitType();
    store()->setStringForKey("KEY_SEARCH_UNITS", ember::StringUtils::formatString("%d,%d,%d", a, b, c));
    store()->setStringForKey("KEY_SEARCH_STATE", "000");
    closePopup();
    showTrainLayer();
}

// The paid refresh. The price is the number shown on the button's lblGem, and it has to be read
// before refreshHirePool closes the layer that holds the label. Without enough gems nothing is
// changed or saved.
void BattleHud::onRefreshHirePool() {
    ember::Node* refresh = child(child(trainLayer(), "ndUnits"), "btnRefresh");
    ember::ui::Text* label = basenodes::text(refresh, "lblGem");
    const int price = label ? std::atoi(label->getString().c_str()) : 0;
    GameManager* game = GameManager::getInstance();
    if (!hasGems(price)) return;
    game->addGem(-price);
    refreshHirePool();
    saveUserData({0, 7});
}

// Opens the detail view for a unit of the pool. As such a unit is in neither list yet, a temporary
// record is made for it.
void BattleHud::onHireSlotClicked(ember::Ref* sender) {
    auto* slot = dynamic_cast<ember::Node*>(sender);
    if (!slot) return;
    const int index = slot->getTag();
    if (index < 0 || index > 2) return;
    selectedSearchSlot = index;
    const std::string state = store()->getStringForKey("KEY_SEARCH_STATE", "000");
    if (index < static_cast<int>(state.size()) && state[index] == '1') {
        showMessage(tr("already hired"));
        return;
    }
    const ember::ValueVector types =
        GameManager::splitString(store()->getStringForKey("KEY_SEARCH_UNITS", "1,2,1"), ",");
    // The HUD owns this record, and a new click replaces the one before. selectedUnitRecord may
    // still point at the old one, so it is reassigned below before the detail view opens.
    delete pendingHire;
    pendingHire = new UnitRecord();
    pendingHire->unitType = index < static_cast<int>(types.size()) ? types[index].asInt() : 1;
    pendingHire->level = 0;
    selectedUnitRecord = pendingHire;
    showUnitDetail(0, pendingHire->unitType, 0);
}

// A sender that is not a node gives -1 and is dropped by the range check. The selection points at
// the deck's own record, so changes made through it reach the deck. The first argument of
// showUnitDetail names the source: 0 for the hire pool, 1 for the inventory, 2 for the deck.
void BattleHud::onDeckUnitClicked(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::Node*>(sender);
    const int tag = button ? button->getTag() : -1;
    if (tag < 0 || tag >= static_cast<int>(unitDeck.size())) return;
    selectedUnitRecord = unitDeck[tag];
    showUnitDetail(2, selectedUnitRecord->unitType, selectedUnitRecord->level);
}

void BattleHud::onInventoryUnitClicked(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::Node*>(sender);
    const int tag = button ? button->getTag() : -1;
    if (tag < 0 || tag >= static_cast<int>(unitInventory.size())) return;
    selectedUnitRecord = unitInventory[tag];
    showUnitDetail(1, selectedUnitRecord->unitType, selectedUnitRecord->level);
}

void BattleHud::saveDeckChange() {
    // Saved at the change itself: the program may close with the layer still open.
    saveInventory();
    saveDeck(true);
    saveUserData({5, 4});
}

void BattleHud::onCloseTrainLayer() {
    closePopup();
    placeHeroes();
}

// Rebuilds the layer instead of only switching the panel, since fillUnitsTab would otherwise
// append a second set of buttons to the lists.
void BattleHud::onUnitsTab() {
    closePopup();
    showTrainLayer();
}

// Works out which free draws and chests are due. The train button shows a dot for any of them;
// inside the open layer the dots are split, with draws on the third tab and chests on the hero
// button.
void BattleHud::updateTrainRedDots(int64_t now, float) {
    GameManager* game = GameManager::getInstance();
    // The comparison is strict, so the video is not ready yet at exactly the cooldown, whereas
    // timeHasCome accepts the exact moment.
    const bool videoReady = now - game->loadTime("KEY_VIDEO_GACHA_WATCHED_TIME_STR") > gachaVideoCooldown;
    const bool freeDraw = timeHasCome("KEY_GACHA_NEXT_FREE_TIME_STR", now);
    const bool woodChest = timeHasCome("KEY_WOOD_CHEST_GACHA_NEXT_FREE_TIME2", now);
    const bool goldChest = timeHasCome("KEY_GOLD_CHEST_GACHA_NEXT_FREE_TIME2", now);
    basenodes::show(child(rootNode, "btnTrainBR"), "imgRedDot", videoReady || freeDraw || woodChest || goldChest);
    if (ember::Node* layer = trainLayer())
        updateTrainLayerTimers(layer, now, videoReady || freeDraw, woodChest || goldChest);
}

void BattleHud::updateTrainLayerTimers(ember::Node* layer, int64_t now, bool drawDue, bool chestDue) {
    ember::Node* units = child(layer, "ndUnits");
    if (!units) return;
    basenodes::show(child(layer, "btnTab2"), "imgRedDot", drawDue);
    // The hire countdown, the daily refresh and the hero dot are handled only while the units
    // panel is shown; the upgrade and draw timers below run for every tab.
    if (units->isVisible()) {
        if (ember::ui::Text* description = basenodes::text(units, "lblHireDescription"))
            description->setString(ember::StringUtils::formatString(
                "%s (%s)", tr("new soldiers").c_str(),
                GameManager::formatTimeLeft(static_cast<int>(secondsToNextDay)).c_str()));
        // Whole days counted in seconds: 172799 gives day 1 and 172800 gives day 2. The test below
        // is for a different day, not a later one, so a clock set back also brings a new pool.
        const int day = static_cast<int>(now / 86400);
        if (!trainTabFilling && day != store()->getIntegerForKey("KEY_LAST_HIRE_REFRESH_DAY", 0)) {
            // Stored before the refresh, so that a later pass on the same day finds the day
            // already handled and does not draw again.
            store()->setIntegerForKey("KEY_LAST_HIRE_REFRESH_DAY", day);
            // The refresh rebuilds the layer; the timers of the new one run on the next second.
            refreshHirePool();
            saveUserData({7});
            // The layer and units pointers belong to the layer that was just closed, so nothing
            // below may run with them.
            return;
        }
        basenodes::show(child(units, "btnHero"), "imgRedDot", chestDue);
    }
    updateUpgradeTimer(now);
    updateDrawTimers(layer, now);
}
