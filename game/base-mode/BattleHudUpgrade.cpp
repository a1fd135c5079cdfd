// The upgrade tab of the training layer: two equal units merged in a barracks slot into one
// of the next level, the wait bought off with gems, and the merged unit collected.
#include <algorithm>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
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

// Room beside each card of the upgrade list for its tilt (at most 12 degrees).
constexpr float kCardGap = 60.0f;
// A stored end further ahead than this is no end a merge can have.
constexpr int64_t kAbsurdlyFar = 1500000;

// A barracks slot keeps its merge in two stored values, the unit code under this key and the end
// time under the one from endKey(). Both helpers must be given the same slot number, or a merge is
// paired with the end of another.
std::string unitKey(int slot) { return ember::StringUtils::formatString("KEY_UPGRADE_UNIT_FORMAT%d", slot); }
std::string endKey(int slot) { return ember::StringUtils::formatString("KEY_UPGRADE_ENDTIME_FORMAT_STR%d", slot); }

// Gives -1 when nothing is stored for the slot. A negative code means an idle slot throughout the
// panel, and onCollectUpgradedUnit() writes -1 to free it.
int storedCode(int slot) { return store()->getIntegerForKey(unitKey(slot).c_str(), -1); }

// Packs level and type into one number that fits a node's tag or a stored integer: level 2, type 6
// gives 2006, and code / 1000 and code % 1000 take it apart again. This holds only while unitType
// stays between 0 and 999.
int unitCode(const UnitRecord* record) { return record->level * 1000 + record->unitType; }

// Swaps the child named "spt" for a fresh picture, so repeated calls on the same holder do not
// pile up pictures. Without a world the old picture still goes and the level is still written.
void setUnitPicture(HelloWorld* world, ember::Node* holder, int code, int levelZ) {
    if (!holder) return;
    if (ember::Node* old = holder->getChildByName("spt")) old->removeFromParent();
    if (world)
        if (ember::Sprite* picture = world->createUnitSprite(code % 1000)) {
            picture->setPosition(ember::Vec2(131, 145));
            picture->setName("spt");
            holder->addChild(picture);
        }
    if (ember::ui::Text* level = basenodes::text(holder, "lblLevel")) {
        // Levels count from zero in the records and from one on screen, so code 2006 reads "Lv.3".
        level->setString(ember::StringUtils::formatString("Lv.%d", code / 1000 + 1));
        level->setVisible(true);
        level->setLocalZOrder(levelZ);
    }
}

// Disabled for a second so that one tap is not taken twice.
void holdButton(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    button->setEnabled(false);
    // The delay runs as an action of the button itself, and the callback holds a bare pointer to
    // that same button.
    button->runAction(ember::Sequence::create(
        ember::DelayTime::create(1.0f), ember::CallFunc::create([button]() { button->setEnabled(true); }), nullptr));
}

} // namespace

// Returns inventory indices two by two, each pair having equal type and level. For units A A B A A
// the result is 0, 1, 3, 4, and of three equal units the last is left out. The indices fit the
// inventory only as it stands now, so they must not be kept across a removal.
std::vector<int> BattleHud::upgradePairs() const {
    std::vector<int> pairs;
    std::vector<bool> paired(unitInventory.size(), false);
    for (size_t i = 0; i < unitInventory.size(); ++i) {
        if (paired[i]) continue;
        for (size_t j = i + 1; j < unitInventory.size(); ++j) {
            // A unit already taken by an earlier pair is passed over, so no index appears twice in
            // the result.
            if (paired[j] || unitInventory[j]->unitType != unitInventory[i]->unitType ||
                unitInventory[j]->level != unitInventory[i]->level)
                continue;
            paired[i] = paired[j] = true;
            pairs.push_back(static_cast<int>(i));
            pairs.push_back(static_cast<int>(j));
            break;
        }
    }
    return pairs;
}

// Wires the panel's fixed buttons and then opens slot 0. The finish button gets its handler in
// refreshUpgradePanel(), when a merge is under way.
void BattleHud::setUpUpgradePanel(ember::Node* layer) {
    ember::Node* panel = child(layer, "ndUpgrade");
    if (!panel) {
        ember::log("BattleHud: Train.lyb has no ndUpgrade");
        return;
    }
    basenodes::onClick(panel, "btnUpgrade", [this](ember::Ref*) { onStartUnitUpgrade(); });
    basenodes::onClick(panel, "btnComplete", [this](ember::Ref* sender) { onCompleteUnitUpgradeWithGems(sender); });
    if (ember::ui::Text* title = basenodes::text(panel, "lblTitle"))
        LanguageManager::getInstance()->setTextByKey(title, "upgrade");
    if (ember::ui::Text* description = basenodes::text(panel, "lblDescription"))
        LanguageManager::getInstance()->setTextByKey(description, "choose unit to upgrade");
    for (const char* input : {"btnUpgrade0", "btnUpgrade1"})
        basenodes::onClick(panel, input, [this](ember::Ref* sender) { onClearUpgradeInput(sender); });
    const int barracks = countBarracks();
    HelloWorld* w = world();
    for (int i = 0; i < 4; ++i) {
        ember::ui::Widget* slot = basenodes::widget(panel, ember::StringUtils::formatString("btnTab%d", i));
        if (!slot) continue;
        // The tag carries the slot number to selectUpgradeSlot(), which serves all four tabs.
        slot->setTag(i);
        slot->addClickEventListener([this](ember::Ref* sender) { selectUpgradeSlot(sender); });
        if (w)
            if (ember::Sprite* picture = w->createUnitSprite(6)) {
                picture->setPosition(ember::Vec2(slot->getContentSize().width / 2, slot->getContentSize().height / 2));
                // The picture's scale shrinks as the world's zoom grows: at zoom 2 it is 0.35. A
                // zoom of zero or less counts as 1, which keeps the division defined.
                picture->setScale(0.7f / (w->zoom > 0.0f ? w->zoom : 1.0f));
                slot->addChild(picture);
            }
        // One tab for each barracks, up to four: with two barracks, tabs 0 and 1 show.
        slot->setVisible(i < barracks);
    }
    selectUpgradeSlot(child(panel, "btnTab0"));
}

// Makes the tapped tab the current slot and empties both inputs, since the units chosen for one
// slot do not carry over to the next. The rest of the panel is then drawn by
// refreshUpgradePanel().
void BattleHud::selectUpgradeSlot(ember::Ref* sender) {
    ember::Node* layer = trainLayer();
    ember::Node* panel = child(layer, "ndUpgrade");
    auto* slot = dynamic_cast<ember::Node*>(sender);
    if (!panel || !slot) return;
    const int s = std::min(std::max(slot->getTag(), 0), 3);
    // The layer's tag is the panel's record of the current slot. Picking, starting, paying,
    // collecting and the timer all read it from there.
    layer->setTag(s);
    const bool idle = storedCode(s) < 0;
    for (const char* name : {"btnUpgrade0", "btnUpgrade1"}) {
        ember::Node* input = child(panel, name);
        if (!input) continue;
        if (idle) {
            input->setVisible(true);
            if (ember::Node* picture = input->getChildByName("spt")) picture->removeFromParent();
            if (ember::Node* level = input->getChildByName("lblLevel")) {
                level->setVisible(false);
                level->setLocalZOrder(1);
            }
        }
        // A tag of -1 marks an empty input; any other value is the code of the unit placed in it.
        input->setTag(-1);
    }
    if (idle) basenodes::show(panel, "imgProcessing", false);
    basenodes::show(panel, "btnUpgrade", false);
    refreshUpgradePanel();
}

// Puts the tapped card's unit into the first empty input. Nothing leaves the inventory yet: that
// happens in onStartUnitUpgrade(), so a pick can be undone by a tap on the input.
void BattleHud::onPickUpgradeInput(ember::Ref* sender) {
    ember::Node* layer = trainLayer();
    ember::Node* panel = child(layer, "ndUpgrade");
    auto* button = dynamic_cast<ember::Node*>(sender);
    if (!panel || !button) return;
    const int index = button->getTag();
    // The card's tag is an index into unitInventory, checked here in case the inventory has shrunk
    // since the list was built.
    if (index < 0 || index >= static_cast<int>(unitInventory.size())) return;
    // A slot that is already merging takes no inputs.
    if (storedCode(layer->getTag()) >= 0) return;
    // The refresh below rebuilds the list from nothing, so the scroll position is noted first and
    // put back at its end.
    if (auto* list = dynamic_cast<ember::ui::ScrollView*>(child(panel, "sv")))
        upgradeListScrollX = list->getInnerContainerPosition().x;
    ember::Node* first = child(panel, "btnUpgrade0");
    ember::Node* second = child(panel, "btnUpgrade1");
    const int code = unitCode(unitInventory[index]);
    // The input keeps the unit's code and not its index, because an index would point elsewhere
    // once units are removed. With both inputs filled the tap changes nothing.
    if (first && first->getTag() < 0)
        first->setTag(code);
    else if (second && second->getTag() < 0)
        second->setTag(code);
    refreshUpgradePanel();
}

void BattleHud::onClearUpgradeInput(ember::Ref* sender) {
    auto* input = dynamic_cast<ember::Node*>(sender);
    if (!input) return;
    // Emptying the tag is enough: the refresh takes the picture away and the unit's card returns
    // to the list.
    input->setTag(-1);
    refreshUpgradePanel();
}

// Redraws the whole panel from three sources: the slot in the layer's tag, the codes in the
// inputs' tags and the slot's stored code and end time. Handlers therefore change those first and
// call this last.
void BattleHud::refreshUpgradePanel() {
    ember::Node* layer = trainLayer();
    ember::Node* panel = child(layer, "ndUpgrade");
    if (!panel) return;
    const int s = layer->getTag();
    HelloWorld* w = world();
    ember::Node* inputs[2] = {child(panel, "btnUpgrade0"), child(panel, "btnUpgrade1")};
    for (ember::Node* input : inputs) {
        if (!input) continue;
        if (input->getTag() >= 0) {
            // An input's picture is removed whenever its tag is emptied, and a new code goes only
            // into an empty input, so a picture found here already fits the tag.
            if (!input->getChildByName("spt")) setUnitPicture(w, input, input->getTag(), 1);
        } else {
            if (ember::Node* picture = input->getChildByName("spt")) picture->removeFromParent();
            basenodes::setText(input, "lblLevel", "");
        }
    }

    const std::vector<int> pairs = upgradePairs();
    auto* list = dynamic_cast<ember::ui::ScrollView*>(child(panel, "sv"));
    ember::ui::Widget* templ = basenodes::widget(layer, "btnTemp");
    if (list && templ) {
        list->setScrollBarEnabled(false);
        list->removeAllChildren();
        // Each filled input hides one matching card, and this notes which inputs have had theirs.
        // With four equal units and one of them picked, three cards remain; without the flags all
        // four would vanish.
        bool placed[2] = {false, false};
        const float width = templ->getContentSize().width;
        // Cards a tilted card's width apart, so that no card lies over its neighbour.
        const float step = width + kCardGap;
        // Positions are card centres. With a card 100 wide the step is 160 and the cards stand at
        // 50, 210 and 370.
        float x = width / 2;
        int shown = 0;
        for (int index : pairs) {
            const UnitRecord* record = unitInventory[index];
            if (record->unitType < 0) continue;
            const int code = unitCode(record);
            bool standsForInput = false;
            for (int k = 0; k < 2 && !standsForInput; ++k)
                if (!placed[k] && inputs[k] && inputs[k]->getTag() == code) placed[k] = standsForInput = true;
            if (standsForInput) continue;
            ember::ui::Widget* button = templ->clone();
            button->setVisible(true);
            // Read back by onPickUpgradeInput() as the index of the unit.
            button->setTag(index);
            button->addClickEventListener([this](ember::Ref* sender) { onPickUpgradeInput(sender); });
            button->setPosition(ember::Vec2(x, list->getContentSize().height / 2));
            // Gives a tilt between -5 and -12 degrees, within the angle that kCardGap leaves room
            // for.
            button->setRotation(static_cast<float>(-(std::rand() % 8) - 5));
            if (w)
                if (ember::Sprite* picture = w->createUnitSprite(record->unitType)) {
                    picture->setPosition(
                        ember::Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
                    picture->setName("spt");
                    button->addChild(picture);
                }
            if (ember::ui::Text* level = basenodes::text(button, "lblLevel")) {
                level->setString(ember::StringUtils::formatString("Lv.%d", record->level + 1));
                level->setLocalZOrder(1);
            }
            list->addChild(button);
            x += step;
            ++shown;
        }
        sayIfEmpty(panel, "lblListEmpty", "upgrade list empty", shown == 0);
        const ember::Size own = list->getContentSize();
        // The width counts the cards hidden by the inputs too, so it does not shrink when a unit
        // is picked and the restored scroll position still fits. Four cards 100 wide give 100 + 4
        // * 160 = 740, and a short list takes at least the width of the view.
        list->setInnerContainerSize(
            ember::Size(std::max(width + step * static_cast<float>(pairs.size()), own.width), own.height));
        list->setInnerContainerPosition(ember::Vec2(upgradeListScrollX, 0));
    }

    for (int i = 0; i < 4; ++i)
        if (ember::Node* slot = child(panel, ember::StringUtils::formatString("btnTab%d", i)))
            slot->setColor(i == s ? ember::Color3B::WHITE : ember::Color3B(166, 166, 166));

    GameManager* game = GameManager::getInstance();
    const int64_t end = game->loadTime(endKey(s));
    const int code = storedCode(s);
    // An idle slot has its end time cleared, so an old end is not left for the next merge.
    if (code < 0) game->saveTime(endKey(s), 0);
    auto* start = dynamic_cast<ember::ui::Widget*>(child(panel, "btnUpgrade"));
    // The plus joins the two inputs; while they merge, the working mark stands in their place.
    basenodes::show(panel, "lblPlus", code < 0);
    if (code < 0) {
        for (ember::Node* input : inputs)
            if (input) input->setVisible(true);
        for (const char* name : {"imgProcessing", "btnComplete", "btnFinish"}) basenodes::show(panel, name, false);
        // The start button needs two filled inputs with the same code. Equal codes mean the same
        // type and the same level.
        const bool ready =
            inputs[0] && inputs[1] && inputs[0]->getTag() >= 0 && inputs[0]->getTag() == inputs[1]->getTag();
        if (start) {
            start->setVisible(ready);
            start->setEnabled(ready);
            setButtonLabel(start, "upgrade");
        }
    } else {
        for (ember::Node* input : inputs)
            if (input) input->setVisible(false);
        if (start) start->setVisible(false);
        ember::Node* processing = child(panel, "imgProcessing");
        if (processing) {
            processing->setVisible(true);
            // The stored code is that of the units put in, so the picture and level shown here are
            // those before the merge.
            setUnitPicture(w, processing, code, 10);
        }
        // From here one of two buttons shows: paying with gems while time is left, collecting once
        // the end has passed. updateUpgradeTimer() makes the change if it falls due while the
        // panel is open.
        const int64_t left = end - BuggyServerManager::getInstance()->getServerTime();
        ember::Node* complete = child(panel, "btnComplete");
        if (complete) {
            complete->setVisible(left >= 0);
            basenodes::setText(
                complete, "lbl",
                std::to_string(GameManager::getGemCostForSeconds(static_cast<int>(std::max<int64_t>(left, 0)))));
        }
        if (auto* finish = basenodes::widget(panel, "btnFinish")) {
            finish->setVisible(left < 0);
            finish->addClickEventListener([this](ember::Ref*) { onCollectUpgradedUnit(nullptr); });
            setButtonLabel(finish, "complete");
        }
    }
    refreshUi(0.0f);
}

// Takes two units from the inventory and starts the slot's wait. Every check that can stop the
// start comes before the first removal, so a refusal costs no units.
void BattleHud::onStartUnitUpgrade() {
    ember::Node* layer = trainLayer();
    ember::Node* first = child(child(layer, "ndUpgrade"), "btnUpgrade0");
    if (!first || first->getTag() < 0) return;
    const int s = layer->getTag();
    const int code = first->getTag();
    const int type = code % 1000, level = code / 1000;
    // Matches by type and level, so any two equal units may be used up and not necessarily the two
    // whose cards were tapped.
    auto same = [type, level](const UnitRecord* record) { return record->unitType == type && record->level == level; };
    if (std::count_if(unitInventory.begin(), unitInventory.end(), same) < 2) {
        // The pair left the inventory while it stood in the inputs.
        ember::log("BattleHud: the inventory no longer holds two units of code %d", code);
        refreshUpgradePanel();
        return;
    }
    const int64_t now = clockForTimer();
    // A negative clock means no start, and the units stay in the inventory.
    if (now < 0) return;
    for (int removed = 0; removed < 2; ++removed) {
        // The search starts afresh each time because erase() invalidates the iterator. The count
        // of at least two above guarantees that it finds a unit in both rounds.
        auto it = std::find_if(unitInventory.begin(), unitInventory.end(), same);
        // The selection is dropped before the record is deleted, or it would point at freed
        // memory.
        if (*it == selectedUnitRecord) selectedUnitRecord = nullptr;
        delete *it;
        unitInventory.erase(it);
    }
    ember::logDebug("now: %s", BuggyServerManager::getInstance()->formatTime(now).c_str());
    // The end is stored before the code that marks the slot as busy. The duration is worked out
    // from the level before the merge, as in updateUpgradeTimer(), whose upper limit would
    // otherwise cut it.
    GameManager::getInstance()->saveTime(endKey(s), now + getCompleteTime(type, level));
    store()->setIntegerForKey(unitKey(s).c_str(), code);
    saveInventory();
    saveUserData({4});
    refreshUpgradePanel();
}

// Ends the wait by moving the end time to now. The unit is not handed over here: the next timer
// update finds the end reached and shows the finish button.
void BattleHud::onCompleteUnitUpgradeWithGems(ember::Ref* sender) {
    holdButton(sender);
    auto* button = dynamic_cast<ember::Node*>(sender);
    ember::ui::Text* label = basenodes::text(button, "lbl");
    // The price comes from the button's label, which the refresh and the timer keep up to date, so
    // the player pays the number on screen. A missing label counts as 0.
    const int price = label ? std::atoi(label->getString().c_str()) : 0;
    GameManager* game = GameManager::getInstance();
    if (!hasGems(price)) return;
    ember::Node* layer = trainLayer();
    // The layer holds the slot number, so it must be there before any gems are taken.
    if (!layer) return;
    game->addGem(-price);
    game->saveTime(endKey(layer->getTag()), BuggyServerManager::getInstance()->getServerTime());
    // The new total is sent, not the difference.
    BuggyServerManager::getInstance()->saveUser(ember::StringUtils::formatString("gem=%d", game->getGem()));
}

// Turns the slot's stored code into a unit one level higher. The end time is not checked here,
// because the button leading here shows only once the wait is over.
void BattleHud::onCollectUpgradedUnit(ember::Ref*) {
    ember::Node* layer = trainLayer();
    if (!layer) return;
    const int s = layer->getTag();
    const int code = storedCode(s);
    // The slot is freed before the unit is made, so a second call finds -1 and only redraws the
    // panel.
    store()->setIntegerForKey(unitKey(s).c_str(), -1);
    if (code < 0) {
        refreshUpgradePanel();
        return;
    }
    auto* merged = new UnitRecord();
    // Code 2006 becomes type 6 at level 3. The inventory holds the new record by bare pointer, and
    // onStartUnitUpgrade() deletes it if it is merged again.
    merged->unitType = code % 1000;
    merged->level = code / 1000 + 1;
    unitInventory.push_back(merged);
    saveInventory();
    saveUserData({4});
    ember::Node* panel = child(layer, "ndUpgrade");
    for (const char* name : {"btnUpgrade0", "btnUpgrade1"})
        if (ember::Node* input = child(panel, name)) input->setTag(-1);
    refreshUpgradePanel();
}

// Keeps the countdown, the gem price and the choice of button current while the panel is visible.
// It also brings a stored end that cannot be right back into range.
void BattleHud::updateUpgradeTimer(int64_t now) {
    ember::Node* layer = trainLayer();
    ember::Node* panel = child(layer, "ndUpgrade");
    if (!panel || !panel->isVisible()) return;
    const int s = layer->getTag();
    GameManager* game = GameManager::getInstance();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    int64_t end = game->loadTime(endKey(s));
    const int code = storedCode(s);
    ember::logDebug("str: %s", server->formatTime(end).c_str());
    ember::logDebug("endTime: %s, now: %s", server->formatTime(end).c_str(), server->formatTime(now).c_str());
    // An end already past, or further ahead than kAbsurdlyFar, becomes now, which lets the unit be
    // collected at once.
    if (code >= 0 && (end < now || end - now > kAbsurdlyFar)) {
        end = now;
        game->saveTime(endKey(s), end);
    }
    if (code >= 0) {
        const int full = getCompleteTime(code % 1000, code / 1000);
        // No merge can have more left than its full duration. If that is 600 and the stored end
        // lies 900 ahead, the end is moved to 600 ahead and saved.
        if (end - now > full) {
            end = now + full;
            game->saveTime(endKey(s), end);
        }
    }
    if (code < 0) return;
    ember::Node* complete = child(panel, "btnComplete");
    if (now < end) {
        // The limits above keep this difference small enough for an int.
        const int left = static_cast<int>(end - now);
        basenodes::setText(complete, "lblTimeLeft", GameManager::formatTimeLeft(left));
        basenodes::setText(complete, "lbl", std::to_string(GameManager::getGemCostForSeconds(left)));
    } else {
        // At the end itself and after it the two buttons change places, without a full refresh of
        // the panel.
        if (complete) complete->setVisible(false);
        basenodes::show(panel, "btnFinish", true);
    }
}
