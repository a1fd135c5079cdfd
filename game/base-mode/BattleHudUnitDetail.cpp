// The unit detail popup of the training layer: one unit's figures and the actions of where it
// was chosen: hire from the pool, move into or out of the deck, fire, and upgrade in place.
#include <algorithm>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

using basenodes::child;

namespace {

// Hands the label a language key, not finished text; a label that basenodes::text does not find is
// skipped, so a layout without it still opens.
void setKey(ember::Node* parent, const char* name, const std::string& key) {
    if (ember::ui::Text* text = basenodes::text(parent, name)) LanguageManager::getInstance()->setTextByKey(text, key);
}

// Reads a price back from the label that shows it, so the player is charged the number on screen.
// std::atoi stops at the first character that is not a digit: "250" gives 250, but "1,200" would
// give 1, so these labels must hold plain digits as std::to_string writes them. A missing label or
// empty text gives 0.
int textNumber(ember::Node* parent, const char* name) {
    ember::ui::Text* label = basenodes::text(parent, name);
    return label ? std::atoi(label->getString().c_str()) : 0;
}

// Copies a position as it stands, with no conversion between parents, so both nodes need the same
// coordinate space. The place is read at the time of the call, which makes the order of several
// moves matter.
void moveTo(ember::Node* popup, const char* name, const char* place) {
    ember::Node* node = child(popup, name);
    ember::Node* anchor = child(popup, place);
    if (node && anchor) node->setPosition(anchor->getPosition());
}

} // namespace

// The mode says where the unit was chosen: 0 is the hire offer, 1 the inventory, 2 the deck. Type
// and level set the figures, but the upgrade wait and the food cost come from selectedUnitRecord,
// so a caller must have the same unit selected. Without a selected record the popup still opens,
// with no wait shown.
void BattleHud::showUnitDetail(int mode, int unitType, int level) {
    if (getChildByName("unitTrainLayer")) closePopup();
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("UnitTrainInfo.lyb");
    if (!popup) {
        ember::log("BattleHud: UnitTrainInfo.lyb cannot be read");
        return;
    }
    addChild(popup, 4);
    popup->setName("unitTrainLayer");
    pushPopup(popup);
    popup->setTag(mode);
    const ember::Size own = popup->getContentSize();
    popup->setPosition(ember::Vec2((winSize.width - own.width) / 2, (winSize.height - own.height) / 2));
    coverScreen(popup);
    basenodes::onClick(popup, "btnClose", [this](ember::Ref*) { closePopup(); });
    basenodes::onClick(popup, "btnBlock", [this](ember::Ref*) { closePopup(); });

    // One pair of prices fills both the upgrade and the hire button: hiring a unit at some level
    // costs the same as upgrading it from that level.
    const int gold = getUpgradeGoldPrice(unitType, level);
    const int lumber = getUpgradeLumberPrice(unitType, level);
    ember::Node* upgrade = child(popup, "btnUpgrade");
    basenodes::onClick(popup, "btnUpgrade", [this](ember::Ref*) { onUpgradeUnitInPlace(); });
    // Hidden, the button still keeps its position, which serves below as the place for
    // btnComplete, btnHire and btnRemoveFromDeck.
    if (upgrade) upgrade->setVisible(false);
    basenodes::setText(upgrade, "lblGold", std::to_string(gold));
    basenodes::setText(upgrade, "lblTree", std::to_string(lumber));
    setKey(upgrade, "lblTitle", "upgrade");

    ember::Node* hire = child(popup, "btnHire");
    basenodes::onClick(popup, "btnHire", [this](ember::Ref* sender) { onHireUnit(sender); });
    basenodes::show(popup, "btnHire", mode == 0);
    setKey(hire, "lblTitle", "hire");
    basenodes::setText(hire, "lblGold", std::to_string(gold));
    basenodes::setText(hire, "lblTree", std::to_string(lumber));

    struct Action {
        const char* node;
        const char* key;
        int mode;
        void (BattleHud::*handler)();
    };
    // Both inventory actions belong to mode 1 and the deck has only one. A deck unit therefore has
    // to go back to the inventory before it can be fired.
    static const Action kActions[] = {{"btnMoveToDeck", "move to deck", 1, &BattleHud::onMoveToDeck},
                                      {"btnRemoveFromDeck", "remove from deck", 2, &BattleHud::onRemoveFromDeck},
                                      {"btnFire", "fire", 1, &BattleHud::askFireUnit}};
    for (const Action& action : kActions) {
        auto handler = action.handler;
        basenodes::onClick(popup, action.node, [this, handler](ember::Ref*) { (this->*handler)(); });
        basenodes::show(popup, action.node, mode == action.mode);
        setKey(child(popup, action.node), "lblTitle", action.key);
    }
    basenodes::onClick(popup, "btnComplete", [this](ember::Ref* sender) { onCompleteUnitWithGems(sender); });
    moveTo(popup, "btnComplete", "btnUpgrade");
    const bool upgrading = selectedUnitRecord && selectedUnitRecord->constructionState == 1;
    basenodes::show(popup, "btnComplete", mode == 1 && upgrading);
    // The price is the wait left; a label left as the layout has it would sell the wait for nothing.
    if (upgrading) {
        // Both times are in seconds on the server's clock. With an end of 1600 and a clock of
        // 1000, the price is for 600 seconds; at 1700 the difference is -100 and is raised to 0
        // before pricing.
        const double left =
            selectedUnitRecord->endTime - static_cast<double>(BuggyServerManager::getInstance()->getServerTime());
        basenodes::setText(child(popup, "btnComplete"), "lblCount",
                           std::to_string(GameManager::getGemCostForSeconds(static_cast<int>(std::max(0.0, left)))));
    }

    if (ember::Node* time = child(popup, "ndUpgradeTime")) {
        time->setVisible(false);
        time->setLocalZOrder(100);
        setKey(time, "lblTitle", "upgrade time");
        // This is the full length of the upgrade from this level, not what is left of a running
        // one.
        basenodes::setText(time, "lblTime", GameManager::formatTimeLeft(getCompleteTime(unitType, level)));
    }
    basenodes::show(popup, "ndUpgradeTimer", false);

    GameManager* game = GameManager::getInstance();
    basenodes::setText(popup, "lblHP", std::to_string(game->getUnitHp(unitType, level)));
    // Levels count from 0 in the records and from 1 on screen, so level 0 reads "Lv.1".
    basenodes::setText(popup, "lblLevel", ember::StringUtils::formatString("Lv.%d", level + 1));
    const std::string name = GameManager::getUnitName(unitType);
    setKey(popup, "lblName", name);
    setKey(popup, "lblDesc", name + " desc");
    ember::Node* attack = child(popup, "ndAttack");
    basenodes::setText(attack, "lblAttack", std::to_string(game->getUnitAttack(unitType, level)));
    // The gain is the next level's figure less this one's: 20 now and 26 next gives "+6". It is
    // filled in here but left hidden, as is the health gain below.
    basenodes::setText(attack, "lblAttackAdd",
                       ember::StringUtils::formatString(
                           "+%d", game->getUnitAttack(unitType, level + 1) - game->getUnitAttack(unitType, level)));
    basenodes::show(attack, "lblAttackAdd", false);
    basenodes::setText(popup, "lblHPAdd",
                       ember::StringUtils::formatString(
                           "+%d", game->getUnitHp(unitType, level + 1) - game->getUnitHp(unitType, level)));
    basenodes::show(popup, "lblHPAdd", false);
    basenodes::setText(
        child(popup, "ndPopulation"), "lblPopulation",
        std::to_string(GameManager::getFoodCost(selectedUnitRecord ? selectedUnitRecord->unitType : unitType)));
    if (HelloWorld* w = world())
        if (ember::Node* back = child(popup, "imgIconBack"))
            if (ember::Sprite* picture = w->createUnitSprite(unitType)) {
                // The picture becomes a sibling of imgIconBack, so the position can be copied
                // directly, and one step higher in z-order keeps it in front of the background.
                picture->setPosition(back->getPosition());
                picture->setName("sptUnit");
                popup->addChild(picture, back->getLocalZOrder() + 1);
            }
    if (mode == 0) {
        moveTo(popup, "btnHire", "btnUpgrade");
    } else if (mode == 1) {
        // btnFire has to take the old place of btnMoveToDeck before that button moves on. In the
        // other order both would end up on the place of btnHire.
        moveTo(popup, "btnFire", "btnMoveToDeck");
        moveTo(popup, "btnMoveToDeck", "btnHire");
    } else if (mode == 2) {
        moveTo(popup, "btnRemoveFromDeck", "btnUpgrade");
    }
    timerRefreshCountdown = 0.0f;
    refreshUi(0.0f);
}

// Every check comes before the first change, so a refused hire costs nothing and leaves the offer
// standing. The selected record must still be the pending offer; once it is hired, pendingHire is
// null and a repeated tap ends at the first test.
void BattleHud::onHireUnit(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::Node*>(sender);
    UnitRecord* record = selectedUnitRecord;
    if (!button || !record || record != pendingHire) return;
    GameManager* game = GameManager::getInstance();
    const int gold = textNumber(button, "lblGold");
    if (game->getGold() < gold) {
        showMessage(tr("not enough gold"));
        return;
    }
    const int lumber = textNumber(button, "lblTree");
    if (game->getLumber() < lumber) {
        showMessage(tr("not enough lumber"));
        return;
    }
    // The test is made before the unit is added: with room for 50, a stock of 49 passes and
    // becomes 50, and 50 is refused.
    if (static_cast<int>(unitInventory.size()) >= unitCapacity) {
        showMessage(tr("inventory full"));
        return;
    }
    std::string state = store()->getStringForKey("KEY_SEARCH_STATE", "000");
    // The state holds one character for each of three search slots. Padding makes the write below
    // valid even for a short stored string, and the slot is clamped to 0..2: "000" with slot 1
    // becomes "010", and slot 5 would mark the last character.
    state.resize(3, '0');
    state[std::min(std::max(selectedSearchSlot, 0), 2)] = '1';
    store()->setStringForKey("KEY_SEARCH_STATE", state);
    game->addGold(-gold);
    game->addLumber(-lumber);
    // The record itself moves, not a copy: the inventory takes the pointer and pendingHire lets go
    // of it, so it has one holder.
    unitInventory.push_back(record);
    pendingHire = nullptr;
    // The detail and the training layer beneath it both close and are built again, since the unit
    // now belongs to another list. The detail reopens in mode 1 with the inventory's actions.
    closePopup();
    closePopup();
    showTrainLayer();
    showUnitDetail(1, record->unitType, record->level);
    saveInventory();
    // The pay, the unit and the hired slot reach the server together, not with some later save.
    saveUserData({1, 2, 4, 7});
}

void BattleHud::onMoveToDeck() {
    UnitRecord* record = selectedUnitRecord;
    auto at = std::find(unitInventory.begin(), unitInventory.end(), record);
    if (!record || at == unitInventory.end()) return;
    // The deck may be filled exactly: with 18 of 20 food used, a unit costing 2 fits and one
    // costing 3 is refused.
    if (GameManager::getFoodCost(record->unitType) + getDeckFood() > getFoodCapacity()) {
        showMessage(tr("not enough food"));
        return;
    }
    // The record leaves one list before it joins the other, so it is never in both. The erase
    // invalidates the iterator, and from here on only the record pointer is used.
    unitInventory.erase(at);
    addToDeck(record);
    closePopup();
    closePopup();
    showTrainLayer();
    showUnitDetail(2, record->unitType, record->level);
    saveDeckChange();
}

// Puts the record in the deck and stands a unit for it in the world. The record goes in first, so
// when no unit can be made the player still keeps it.
void BattleHud::addToDeck(UnitRecord* record) {
    if (!record) {
        ember::log("BattleHud: no record to add to the deck");
        return;
    }
    unitDeck.push_back(record);
    HelloWorld* w = world();
    Movable* unit = GameManager::getInstance()->createUnitFromRecord(record);
    if (!unit || !w) {
        ember::log("BattleHud: the deck unit of type %d stands nowhere", record->unitType);
        return;
    }
    Movable* beside = nullptr;
    // The outer loop runs over the types, so a building of type 6 anywhere in the list wins over a
    // type 7 that comes earlier. With neither, the unit stays where it was created and the
    // record's tile is unchanged.
    for (int type : {6, 7}) {
        for (Movable* building : buildings)
            if (building->unitType == type) {
                beside = building;
                break;
            }
        if (beside) break;
    }
    if (beside) {
        unit->setPosition(beside->getPosition() - ember::Vec2(0, 200));
        // Kept as its tile, the form the deck's reader takes back.
        const TilePoint tile = w->tileAtPosition(unit->getPosition());
        record->x = tile.x;
        record->y = tile.y;
    }
    w->addUnit(unit, false);
    unit->stop();
    // Appended just as the record was to unitDeck: onRemoveFromDeck finds the unit by the index of
    // its record, so the two lists must keep the same order.
    deckUnits.pushBack(unit);
}

void BattleHud::onRemoveFromDeck() {
    if (static_cast<int>(unitInventory.size()) >= unitCapacity) {
        showMessage(tr("inventory full"));
        return;
    }
    UnitRecord* record = selectedUnitRecord;
    auto at = std::find(unitDeck.begin(), unitDeck.end(), record);
    if (!record || at == unitDeck.end()) return;
    // The index is taken before the erase, while the iterator is still valid, because the same
    // index finds the world unit in deckUnits.
    const size_t index = static_cast<size_t>(at - unitDeck.begin());
    unitDeck.erase(at);
    Movable* unit = index < static_cast<size_t>(deckUnits.size()) ? deckUnits.at(index) : nullptr;
    // The extra reference keeps the unit alive after deckUnits gives it up, until the world has
    // removed it; the release below balances it.
    if (unit) unit->retain();
    if (unit) deckUnits.eraseObject(unit);
    unitInventory.push_back(record);
    closePopup();
    closePopup();
    showTrainLayer();
    showUnitDetail(1, record->unitType, record->level);
    if (unit) {
        if (HelloWorld* w = world()) w->removeUnit(unit);
        unit->release();
    }
    saveDeckChange();
}

// Only asks. The question lies over the detail and the training layer, and nothing is removed
// until btnYes runs onFireUnitConfirmed.
void BattleHud::askFireUnit() {
    ember::Node* question = ember::SceneLoader::getInstance()->createNode("MessageBox.lyb");
    if (!question) {
        ember::log("BattleHud: MessageBox.lyb cannot be read");
        return;
    }
    addChild(question, 4);
    question->setName("fireQuestion");
    pushPopup(question);
    const ember::Size own = question->getContentSize();
    question->setPosition(ember::Vec2((winSize.width - own.width) / 2, (winSize.height - own.height) / 2));
    coverScreen(question);
    basenodes::onClick(question, "btnBlock", [this](ember::Ref*) { closePopup(); });
    basenodes::onClick(question, "btnNo", [this](ember::Ref*) { closePopup(); });
    basenodes::onClick(question, "btnYes", [this](ember::Ref*) { onFireUnitConfirmed(); });
    setKey(child(question, "btnNo"), "lbl", "no");
    setKey(child(question, "btnYes"), "lbl", "yes");
    setKey(question, "lblDescription", "fire ask");
}

// Destroys the record for good, with no gold or lumber paid back. A unit not in the inventory is
// left alone.
void BattleHud::onFireUnitConfirmed() {
    UnitRecord* record = selectedUnitRecord;
    auto at = std::find(unitInventory.begin(), unitInventory.end(), record);
    if (!record || at == unitInventory.end()) return;
    unitInventory.erase(at);
    // Cleared before the delete, so that closing the popups and rebuilding the layer cannot reach
    // the freed record through the selection.
    selectedUnitRecord = nullptr;
    delete record;
    // Three popups close here: the question, the detail and the training layer. Only the layer is
    // opened again, as there is no unit left to detail.
    closePopup();
    closePopup();
    closePopup();
    showTrainLayer();
    saveInventory();
    saveUserData({4});
}

// Starts a timed upgrade of the selected unit where it is. The level does not change here; the
// record only gets its working state and its end time.
void BattleHud::onUpgradeUnitInPlace() {
    UnitRecord* record = selectedUnitRecord;
    if (!record) return;
    int upgrading = 0;
    for (UnitRecord* unit : unitInventory)
        if (unit->constructionState == 1) ++upgrading;
    // Each barracks carries one running upgrade. With two barracks and two units at work a third
    // is refused, and with no barracks every upgrade is. A selected unit already upgrading is
    // counted too.
    if (upgrading >= countBarracks()) {
        showNotEnoughBarracks();
        return;
    }
    // A unit may rise to the castle's level but not past it: under a castle of level 2, a unit at
    // level 1 may start and one at level 2 may not.
    if (record->level >= store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0)) {
        showMessage(tr("upgrade castle alert"));
        return;
    }
    GameManager* game = GameManager::getInstance();
    const int gold = getUpgradeGoldPrice(record->unitType, record->level);
    const int lumber = getUpgradeLumberPrice(record->unitType, record->level);
    if (game->getGold() < gold) {
        showMessage(tr("not enough gold"));
        return;
    }
    if (game->getLumber() < lumber) {
        showMessage(tr("not enough lumber"));
        return;
    }
    // A negative clock means the time is not known. Returning before the payment keeps the player
    // from paying for an upgrade that has no end time.
    const int64_t now = clockForTimer();
    if (now < 0) return;
    game->addGold(-gold);
    game->addLumber(-lumber);
    record->constructionState = 1;
    // Stored as a moment, not a remaining time: a clock of 1000 and a length of 600 give 1600,
    // from which showUnitDetail works out the wait left.
    record->endTime = static_cast<double>(now + getCompleteTime(record->unitType, record->level));
    saveInventory();
    saveUserData({1, 2, 4});
    timerRefreshCountdown = 0.0f;
    reopenUnitDetail = true;
}

// Ends the wait for gems by moving the end time to the present. The level is not raised here.
void BattleHud::onCompleteUnitWithGems(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (button) {
        // A second without input keeps a quick double tap from paying twice.
        button->setEnabled(false);
        button->runAction(ember::Sequence::create(ember::DelayTime::create(1.0f),
                                                  ember::CallFunc::create([button]() { button->setEnabled(true); }),
                                                  nullptr));
    }
    GameManager* game = GameManager::getInstance();
    // The price is the one shown on the button, not one worked out afresh. The gem and selection
    // checks both come before any gems are taken.
    const int price = textNumber(button, "lblCount");
    if (!hasGems(price)) return;
    if (!selectedUnitRecord) return;
    game->addGem(-price);
    // With the end set to the current server time, the wait left comes to 0, as if the upgrade had
    // run its full length.
    selectedUnitRecord->endTime = static_cast<double>(BuggyServerManager::getInstance()->getServerTime());
    timerRefreshCountdown = 0.0f;
    reopenUnitDetail = true;
    saveUserData({0});
}
