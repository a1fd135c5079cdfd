// The information popup of a building in its two modes, upgrading a building, the upgrade
// arrow, and the worker popup with its purchase.
#include <algorithm>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

using basenodes::child;

namespace {

// Sets a text through its language key, where basenodes::setText takes the finished text. A label
// that is not found is passed over.
void setKey(ember::Node* parent, const char* name, const std::string& key) {
    if (ember::ui::Text* text = basenodes::text(parent, name)) LanguageManager::getInstance()->setTextByKey(text, key);
}

// A "+N" label placed just after the label it adds to.
void placeAddition(ember::Node* panel, const char* addName, const char* maxName, int amount, bool visible) {
    ember::Node* add = child(panel, addName);
    ember::Node* max = child(panel, maxName);
    if (!add) return;
    add->setVisible(visible);
    basenodes::setText(panel, addName, "+" + std::to_string(amount));
    if (max) add->setPositionX(max->getPositionX() + max->getContentSize().width + 20);
}

} // namespace

// One layout serves both modes: upgradeMode shows the upgrade button, the time and the "+N"
// labels, and without it they are hidden. The type of the selected building picks the panel. With
// nothing selected no popup is opened.
void BattleHud::showCastleInfo(bool upgradeMode) {
    Movable* building = selectedBuilding;
    if (!building) return;
    ember::Node* popup = openPopup("CastleInfo.lyb", "infoLayer");
    if (!popup) return;
    const int type = building->unitType, level = building->level;
    ember::Node* upgrade = child(popup, "btnUpgrade");
    if (upgrade) {
        upgrade->setVisible(upgradeMode);
        basenodes::setText(upgrade, "lblGold", std::to_string(getUpgradeGoldPrice(type, level)));
        basenodes::setText(upgrade, "lblTree", std::to_string(getUpgradeLumberPrice(type, level)));
    }
    basenodes::onClick(popup, "btnUpgrade", [this](ember::Ref*) { onUpgradeBuilding(); });
    if (ember::Node* time = child(popup, "ndUpgradeTime")) {
        time->setVisible(upgradeMode);
        time->setLocalZOrder(100);
        setKey(time, "lblTitle", "upgrade time");
        basenodes::setText(time, "lblTime", GameManager::formatTimeLeft(getCompleteTime(type, level)));
    }
    // All panels are hidden first, and a branch below shows the one that fits. A type without a
    // branch keeps only the common part: health, level, name, picture and description.
    for (const char* panel : {"ndCastle", "ndFarm", "ndAttack", "ndMine", "ndPopulation"})
        basenodes::show(popup, panel, false);
    GameManager* game = GameManager::getInstance();
    basenodes::setText(popup, "lblHP", std::to_string(game->getUnitHp(type, level)));
    // Levels count from 0 in the data and from 1 on the screen: level 0 reads "Lv.1", and the last
    // level, 19, reads "Lv.20".
    basenodes::setText(popup, "lblLevel", ember::StringUtils::formatString("Lv.%d", level + 1));
    setKey(popup, "lblName", GameManager::getUnitName(type));
    if (type == 7) {
        ember::Node* panel = child(popup, "ndCastle");
        if (panel) panel->setVisible(true);
        // The storage figures go by the saved castle level and not by the level of the selected
        // building.
        const int castle = store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0);
        basenodes::setText(panel, "lblPopulationMax", "8");
        basenodes::setText(panel, "lblGoldMax", std::to_string(getGoldStorage(castle)));
        basenodes::setText(panel, "lblTreeMax", std::to_string(getLumberStorage(castle)));
        placeAddition(panel, "lblGoldAdd", "lblGoldMax", getGoldStorage(castle + 1) - getGoldStorage(castle),
                      upgradeMode);
        placeAddition(panel, "lblTreeAdd", "lblTreeMax", getLumberStorage(castle + 1) - getLumberStorage(castle),
                      upgradeMode);
    } else if (type == 9) {
        ember::Node* panel = child(popup, "ndFarm");
        if (panel) {
            panel->setVisible(true);
            panel->setPosition(ember::Vec2::ZERO);
        }
        basenodes::setText(panel, "lblPopulation", "6");
    } else if (type == 10 || type == 11) {
        // Mine and mill share this panel. For the mill (type 10) the icons are swapped for lumber,
        // and labels named after gold then hold lumber figures.
        ember::Node* panel = child(popup, "ndMine");
        if (panel) {
            panel->setVisible(true);
            panel->setPosition(ember::Vec2::ZERO);
        }
        const bool mill = type == 10;
        if (mill) {
            for (const char* name : {"imgGold", "imgGoldStorage"})
                if (auto* image = dynamic_cast<ember::ui::ImageView*>(child(panel, name))) {
                    image->loadTexture("lumberIcon.png");
                    image->setContentSize(ember::Size(78, 92));
                }
            if (ember::Node* gold = child(panel, "imgGold"))
                if (ember::Sprite* pick = ember::Sprite::createWithSpriteFrameName("pickax.png")) {
                    // The small pickaxe lies over the lower right of the icon that stands for the
                    // hourly production, which tells it from the storage icon with the same
                    // picture.
                    pick->setPosition(gold->getPosition() + ember::Vec2(30, -30));
                    pick->setScale(0.6f);
                    panel->addChild(pick);
                }
        }
        // From here on the two kinds differ only in these functions, so the labels below are
        // filled by one piece of code.
        auto capacity = [mill](int l) { return mill ? getLumberMillCapacity(l) : getMineCapacity(l); };
        auto production = [mill](int l) { return mill ? getLumberMillProduction(l) : getMineProduction(l); };
        basenodes::setText(panel, "lblGoldMax", std::to_string(capacity(level)));
        basenodes::setText(panel, "lblGoldPerHour", std::to_string(production(level)));
        // A mine's gain is worked out only while a next level exists: level 18 is compared with
        // 19, and at 19 the table is not asked for level 20. In that case the labels are only
        // shown or hidden and their text is left as it was.
        if (mill || level <= 18) {
            placeAddition(panel, "lblGoldAdd", "lblGoldMax", capacity(level + 1) - capacity(level), upgradeMode);
            placeAddition(panel, "lblGoldPerHourAdd", "lblGoldPerHour", production(level + 1) - production(level),
                          upgradeMode);
        } else {
            basenodes::show(panel, "lblGoldAdd", upgradeMode);
            basenodes::show(panel, "lblGoldPerHourAdd", upgradeMode);
        }
    } else if (type == 12 || type == 28) {
        ember::Node* panel = child(popup, "ndAttack");
        if (panel) panel->setVisible(true);
        basenodes::setText(panel, "lblAttack", std::to_string(game->getUnitAttack(type, level)));
    }
    if (HelloWorld* w = world())
        if (ember::Node* back = child(popup, "imgIconBack"))
            if (ember::Sprite* picture = w->createUnitSprite(type)) {
                picture->setPosition(back->getPosition());
                // Put one step above the icon's background, which would otherwise be free to cover
                // it.
                popup->addChild(picture, back->getLocalZOrder() + 1);
            }
    setKey(popup, "lblDesc", GameManager::getUnitName(type) + " desc");
}

// Starts the upgrade of the selected building: checks workers, price, level and clock, then pays,
// sets the timer and saves. The level is not raised here; the building only enters its timed
// state.
void BattleHud::onUpgradeBuilding() {
    // Brings freeWorkerCount up to date before it is tested.
    updateWorkerLabel();
    if (freeWorkerCount < 1) {
        showNotEnoughWorker();
        return;
    }
    Movable* building = selectedBuilding;
    if (!building) return;
    GameManager* game = GameManager::getInstance();
    const int gold = getUpgradeGoldPrice(building->unitType, building->level);
    const int lumber = getUpgradeLumberPrice(building->unitType, building->level);
    const int castle = store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0);
    // The first reason that applies is the one shown, so the order of the tests decides the
    // message: gold, lumber, highest level, castle.
    const char* refusal = nullptr;
    if (game->getGold() < gold)
        refusal = "not enough gold";
    else if (game->getLumber() < lumber)
        refusal = "not enough lumber";
    else if (building->level >= 19)
        refusal = "max level alert";
    else if (building->unitType != 7 && building->level >= castle)
        refusal = "upgrade castle alert";
    if (refusal) {
        showMessage(tr(refusal));
        return;
    }
    // Read before paying: without a valid time the timer could not be set, and the gold and lumber
    // would be gone.
    const int64_t now = clockForTimer();
    if (now < 0) return;
    game->addGold(-gold);
    game->addLumber(-lumber);
    building->baseTimerState = 1;
    building->baseTimerLeft = getCompleteTime(building->unitType, building->level + 1);
    // The end is an absolute time built from the length just set, so baseTimerLeft has to be
    // assigned first.
    building->baseTimerEnd = static_cast<double>(now) + building->baseTimerLeft;
    building->hp = 1;
    building->maxHp = 100;
    building->updateEnergyBar();
    addProgressLabel(building, "Upgrade...", 2);
    showUpgradeArrows(building);
    // The worker it takes is counted at once, not at the next recount.
    updateWorkerLabel();
    closePopup();
    showBuildingButtons(selectedBuilding);
    saveBuildings();
    saveUserData({1, 2, 3});
    if (HelloWorld* w = world())
        if (building->unitType == 10 || building->unitType == 11)
            if (ember::Node* collect = w->getChildByName(collectButtonName(building))) collect->setVisible(false);
}

// Hangs a looping arrow on a building. The arrow can be reached through building->upgradeArrow, or
// by a name made of the building's position cut to whole numbers, such as upgradeArrow_120_64 for
// (120.7, 64.2).
void BattleHud::showUpgradeArrows(Movable* building) {
    HelloWorld* w = world();
    if (!w || !building) return;
    ember::Sprite* arrow = ember::Sprite::createWithSpriteFrameName("greenArrow.png");
    if (!arrow) return;
    w->addChild(arrow, 11);
    arrow->setPosition(building->getPosition() + ember::Vec2(0, -40));
    building->upgradeArrow = arrow;
    arrow->setName(ember::StringUtils::formatString("upgradeArrow_%d_%d", static_cast<int>(building->getPositionX()),
                                                    static_cast<int>(building->getPositionY())));
    arrow->setOpacity(0);
    // Climbs 40 in half a second and then jumps back in no time. The fading loop below lasts 3 *
    // 1/6 = 0.5 s as well, so the jump falls in the moment when the arrow is invisible. Change one
    // length and the jump shows.
    arrow->runAction(ember::RepeatForever::create(ember::Sequence::create(
        ember::MoveBy::create(0.5f, ember::Vec2(0, 40)), ember::MoveBy::create(0.0f, ember::Vec2(0, -40)), nullptr)));
    arrow->runAction(ember::RepeatForever::create(ember::Sequence::create(ember::FadeIn::create(1.0f / 6),
                                                                          ember::DelayTime::create(1.0f / 6),
                                                                          ember::FadeOut::create(1.0f / 6), nullptr)));
    arrow->setRotation(-90);
    arrow->setScale(0.5f * w->unitScale);
}

// Shows the four conditions for workers and the price of buying what is still unmet. Meeting
// conditions lowers the price; a purchase is remembered apart from them.
void BattleHud::showWorkerPopup() {
    ember::Node* popup = openPopup("WorkerPopup.lyb", "workerPopup");
    if (!popup) return;
    ember::Node* body = child(popup, "imgBody");
    setKey(body, "lblTitle", "worker");
    const int stage = store()->getIntegerForKey("LastClearStage", -1);
    // Stages count from 0 and -1 means none cleared, so stage + 1 is the number cleared. The last
    // entry counts from stage 12 on: stage 11 gives 12 of 12 for the first goal and 0 for the
    // last, stage 23 gives 12 of 12 for both.
    const int progress[4] = {0, stage + 1, store()->getIntegerForKey("KEY_ARENA_CLEAR_COUNT", 0), stage - 11};
    const int targets[4] = {0, 12, 20, 12};
    const bool bought = store()->getBoolForKey("KEY_WORKER_BOUGHT", false);
    // The first condition has nothing to fulfil, so the count starts at 1.
    int met = 1;
    for (int j = 0; j < 4; ++j) {
        const std::string text = tr(ember::StringUtils::formatString("worker condition %d", j));
        const std::string name = ember::StringUtils::formatString("lblCondition%d", j);
        if (j == 0) {
            basenodes::setText(body, name, text);
        } else {
            // Kept between 0 and the target for display only: with stage 5 the last goal stands at
            // -6 and is shown as 0/12. The test for done uses the raw number.
            const int shown = std::min(std::max(progress[j], 0), targets[j]);
            basenodes::setText(body, name,
                               ember::StringUtils::formatString("%s(%d/%d)", text.c_str(), shown, targets[j]));
            const bool done = progress[j] >= targets[j];
            // A purchase ticks every goal, but it does not raise met, which counts only what was
            // really reached.
            basenodes::show(body, ember::StringUtils::formatString("imgClear%d", j), done || bought);
            if (done) ++met;
        }
        if (ember::Node* place = child(body, ember::StringUtils::formatString("img%d", j))) {
            if (ember::Sprite* worker = ember::Sprite::createWithSpriteFrameName("workerAxeStand0.png")) {
                // The position is read from the layout's image before that image is removed, and
                // the worker takes its place.
                worker->setPosition(place->getPosition());
                body->addChild(worker);
            }
            place->removeFromParent();
        }
    }
    auto* buy = dynamic_cast<ember::ui::Button*>(child(body, "btnBuy"));
    if (buy) {
        buy->addClickEventListener([this](ember::Ref* sender) { onBuyWorker(sender); });
        // 200 gems for each unmet condition: 600 when only the first is met, 200 when one is left.
        // With all four met the price is 0 and the button is off.
        basenodes::setText(buy, "lbl", std::to_string((4 - met) * 200));
        buy->setEnabled(met < 4);
    }
    setKey(body, "lblOr", "or");
    // With four workers there is nothing left to buy, whether they were earned or paid for.
    if (workerCount > 3) {
        if (buy) buy->setVisible(false);
        basenodes::show(body, "lblOr", false);
    }
}

// Buys the remaining workers at once, whatever number of conditions is open, and shows the popup
// anew.
void BattleHud::onBuyWorker(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Button*>(sender);
    if (!button) return;
    button->setEnabled(false);
    button->runAction(ember::Sequence::create(
        ember::DelayTime::create(1.0f), ember::CallFunc::create([button]() { button->setEnabled(true); }), nullptr));
    ember::ui::Text* label = basenodes::text(button, "lbl");
    // The price is read back from the button, where showWorkerPopup wrote it. That label must stay
    // a plain number, because atoi turns other text into 0.
    const int price = label ? std::atoi(label->getString().c_str()) : 0;
    GameManager* game = GameManager::getInstance();
    if (!hasGems(price)) return;
    game->addGem(-price);
    // The flag and the worker count are set before the popup is opened again, since
    // showWorkerPopup reads both to tick the goals and hide the button.
    store()->setBoolForKey("KEY_WORKER_BOUGHT", true);
    workerCount = 4;
    updateWorkerLabel();
    closePopup();
    showWorkerPopup();
    saveUserData({0});
}
