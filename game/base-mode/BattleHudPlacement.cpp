// Placing new buildings, the button row of a selected building, the worker count, tree
// cutting, finishing work with gems, and the ways out of the hub.
#include <algorithm>
#include <cstdlib>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

using basenodes::child;

namespace {

// Drives the jobs that keep the hub's workers busy: raising a new building, cutting a tree, and
// paying gems to end work early. A job lives in a building's baseTimer fields, and the number of
// free workers is recounted from those states. Starting a job first passes clockForTimer, which
// refuses while the server's time is unknown. placementState is 2 while a new building is being
// placed and returns to 0 on confirm or cancel. Leaving goes through goToTitle, which empties the
// hub before the title scene takes over.
const char* const kRowButtons[] = {"btnInfo", "btnUpgrade", "btnComplete", "btnTrain", "btnCutTree"};

// States 1 to 3 occupy a worker. A new building gets 2 and a tree being cut gets 3, while 0 is
// idle.
bool isBusy(const Movable* building) { return building->baseTimerState >= 1 && building->baseTimerState <= 3; }

// Reads a price back from its label, so the player pays what is shown. The label must start with
// the plain number: "20" gives 20, while a missing label or other text gives 0.
int textNumber(ember::Node* parent, const char* name) {
    ember::ui::Text* label = basenodes::text(parent, name);
    return label ? std::atoi(label->getString().c_str()) : 0;
}

std::string frameFor(int type) {
    // Trees get one of five pictures at random, tree3_0.png to tree3_4.png; other types have a
    // fixed frame.
    if (type == 44) return ember::StringUtils::formatString("tree3_%d.png", std::rand() % 5);
    return HelloWorld::getUnitFrameName(type);
}

} // namespace

// Looks the time up by unit name and level in the table. A cell that holds no number gives 0,
// which callers take as zero seconds.
int BattleHud::getCompleteTime(int unitType, int level) {
    return std::atoi(
        GameManager::getInstance()
            ->getTableCell(GameManager::UNIT_COMPLETE_TIME, GameManager::getUnitName(unitType), std::to_string(level))
            .c_str());
}

// Recounts first, because jobs may have started or ended since freeWorkerCount was last set.
bool BattleHud::hasFreeWorker() {
    updateWorkerLabel();
    return freeWorkerCount > 0;
}

// False means no worker was free and the gem popup was opened instead; placing has not begun.
bool BattleHud::startPlacingKind(int kind) {
    if (!hasFreeWorker()) {
        showNotEnoughWorker();
        return false;
    }
    return beginPlacing(kind, getBuildingKindType(kind));
}

void BattleHud::showPlacementButtons() {
    // A second run would save the positions of nodes already moved off the screen, and hiding
    // could then not bring them back.
    if (placementButtonsShown) return;
    placementButtonsShown = true;
    if (topBar) topBar->setVisible(false);
    const float width = winSize.width, height = winSize.height;
    // Both buttons start at the middle below the edge and spread out. At a width of 1000 they stop
    // at x 350 and 650.
    for (const auto& [name, dx] : {std::pair<const char*, float>{"btnCancel", -150.0f}, {"btnOk", 150.0f}}) {
        ember::Node* button = child(rootNode, name);
        if (!button) continue;
        const float h = button->getContentSize().height;
        button->stopAllActions();
        button->setPosition(ember::Vec2(width / 2, -h / 2));
        button->runAction(
            ember::EaseBackOut::create(ember::MoveTo::create(0.3f, ember::Vec2(width / 2 + dx, h / 2 + 20))));
    }
    for (ember::Node* node : rootNode->getChildren()) {
        if (node->getName() == "btnCancel" || node->getName() == "btnOk") continue;
        // The tag remembers the height for hidePlacementButtons, in whole units. While the
        // placement buttons are up, nothing else may use the tags of these nodes.
        node->setTag(static_cast<int>(node->getPositionY()));
        const float h = node->getContentSize().height;
        // Nodes leave by the nearer edge. With a screen height of 640 and a node height of 80, a
        // node at 600 goes to 720 and one at 50 goes to -80.
        const float y = node->getPositionY() > height / 2 ? height + h : -h;
        node->runAction(ember::EaseBackIn::create(ember::MoveTo::create(0.3f, ember::Vec2(node->getPositionX(), y))));
    }
}

void BattleHud::hidePlacementButtons() {
    // The row goes back to where showing took it from: hiding twice would move it again.
    if (!placementButtonsShown) return;
    placementButtonsShown = false;
    if (topBar) topBar->setVisible(true);
    for (ember::Node* node : rootNode->getChildren()) {
        const float h = node->getContentSize().height;
        if (node->getName() == "btnCancel" || node->getName() == "btnOk") {
            // Moves down by twice the button's height from its resting place at h / 2 + 20: at
            // height 100 it goes from 70 to -130.
            node->runAction(ember::EaseBackIn::create(ember::MoveBy::create(0.3f, ember::Vec2(0, -2 * h))));
            continue;
        }
        node->runAction(ember::EaseBackOut::create(
            ember::MoveTo::create(0.3f, ember::Vec2(node->getPositionX(), static_cast<float>(node->getTag())))));
    }
}

// Returns the server's time, or -1 after telling the player and asking the server for it. Callers
// must stop on a negative result before they charge anything or set a timer.
int64_t BattleHud::clockForTimer() {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    const int64_t now = server->getServerTime();
    if (now >= 0) return now;
    ember::log("BattleHud: no server time yet; asking for it before any timer starts");
    showMessage(tr("server fail try again"));
    server->requestServerTime();
    return -1;
}

// Ends either the move of a standing building or the placing of a new one. A move costs nothing
// and returns early; a new building is paid for here, at the moment of confirming.
void BattleHud::onConfirmPlacement() {
    HelloWorld* w = world();
    if (!w) return;
    if (w->movingBuilding) {
        // A refused spot keeps the outline for another try; the cancel puts the building back.
        if (!w->placementValid) {
            showMessage(tr("you cannot build there"));
            showPlacementButtons();
            return;
        }
        w->dropMovedBuilding();
        placementState = 0;
        return;
    }
    w->clearSelection();
    // Remembered because placementState is back to 0 by the time the save at the end needs to
    // know.
    const bool placing = placementState == 2;
    if (placing) {
        if (!w->placementValid || !w->placementGhost) {
            showMessage(tr("you cannot build there"));
            return;
        }
        // Must come before the payment: placeBuilding refuses to build without a server time, and
        // the price would already be gone.
        if (clockForTimer() < 0) return;
        GameManager* game = GameManager::getInstance();
        game->addGold(-getBuildingGoldPrice(placementKind));
        game->addLumber(-getBuildingLumberPrice(placementKind));
        saveBuildings();
        const int type = getBuildingKindType(placementKind);
        selectedBuilding = placeBuilding(type, static_cast<float>(getCompleteTime(type, 0)));
        if (selectedBuilding) showMessage(tr("construction started"));
    }
    if (selectedBuilding && selectedBuilding->isBuilding) addCollectButton(selectedBuilding);
    placementState = 0;
    hidePlacementButtons();
    // A local copy, because showBuildingButtons writes selectedBuilding itself.
    Movable* placed = selectedBuilding;
    showBuildingButtons(placed);
    if (placed) w->selectUnit(placed);
    // The new building takes up cells, so paths have to be worked out on a fresh grid.
    w->buildWalkGrid();
    updateWorkerLabel();
    saveBuildings();
    // The longer list goes with a new building, which has just cost gold and lumber; otherwise 3
    // alone is saved.
    saveUserData(placing ? std::vector<int>{1, 2, 3} : std::vector<int>{3});
}

void BattleHud::baseBuildingMoved() {
    saveBuildings();
    saveUserData({3});
}

// Puts a moved building back or drops the outline of a new one. Nothing has to be refunded, as the
// price is taken only on confirming.
void BattleHud::onCancelPlacement() {
    HelloWorld* w = world();
    if (w && w->movingBuilding) {
        w->cancelBuildingMove();
        placementState = 0;
        return;
    }
    if (placementState == 2 && w && w->placementGhost) {
        w->placementGhost->removeFromParent();
        w->placementGhost = nullptr;
    }
    placementState = 0;
    hidePlacementButtons();
}

// Turns the outline into a building under construction that takes the given seconds. Returns null
// without a world, an outline, a server time or a created unit, and in those cases the outline
// stays.
Movable* BattleHud::placeBuilding(int type, float seconds) {
    HelloWorld* w = world();
    if (!w || !w->placementGhost) return nullptr;
    const int64_t now = clockForTimer();
    if (now < 0) return nullptr;
    const ember::Vec2 corner = w->placementGhost->getPosition();
    const int width = static_cast<int>(w->placementFootprint.width);
    const int height = static_cast<int>(w->placementFootprint.height);
    // Cells are 50 wide, so half a cell is 25. A footprint of 3 by 2 with its corner at 100, 200
    // has its centre at 175, 250.
    const ember::Vec2 centre(corner.x + width * 25.0f, corner.y + height * 25.0f);
    EnemyBase* building = w->createUnit(type, 0, true, centre, GameManager::getUnitName(type), 1, frameFor(type));
    if (!building) return nullptr;
    // The grid is given the upper left corner, so the full height is added: in the same example
    // 100, 300.
    w->placeBuildingOnGrid(ember::Vec2(corner.x, corner.y + height * 50.0f), width, height, true, building);
    if (type == 44) {
        building->setScale(0.5f);
        // A tree shows its progress by growing from half to full size over the whole time, where
        // other buildings play an animation.
        building->runAction(ember::ScaleTo::create(seconds, 1.0f));
        GameManager::getInstance()->runSquashStretch(building);
    } else {
        building->runAnimation("underConstrunction", true);
    }
    // The end is a point in server time and the rest is a countdown, so both must be set together:
    // 60 seconds started at 1000 end at 1060.
    building->baseTimerEnd = static_cast<double>(now) + seconds;
    building->baseTimerLeft = seconds;
    building->baseTimerState = 2;
    buildings.pushBack(building);
    w->placementGhost->removeFromParent();
    w->placementGhost = nullptr;
    // Zero of 100 lets the energy bar start empty and serve as a progress bar.
    building->hp = 0;
    building->maxHp = 100;
    building->updateEnergyBar();
    addProgressLabel(building, "Building...", 2);
    return building;
}

// Selects the building and slides in the buttons that suit its type and state. Null clears the
// selection and slides the row down.
void BattleHud::showBuildingButtons(Movable* building) {
    selectedBuilding = building;
    if (!building) {
        for (const char* name : kRowButtons)
            if (ember::Node* button = child(rootNode, name)) {
                const float h = button->getContentSize().height;
                button->runAction(ember::EaseBackOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0, -2 * h))));
            }
        ember::logDebug("unit selected null");
        return;
    }
    for (const char* name : kRowButtons)
        if (ember::Node* button = child(rootNode, name)) {
            // Stops slides still running and puts the whole row below the screen, so that buttons
            // of the previous selection do not stay behind.
            button->stopAllActions();
            button->setPositionY(-2 * button->getContentSize().height);
        }
    std::vector<ember::Node*> row;
    auto add = [&](const char* name) {
        if (ember::Node* button = child(rootNode, name)) row.push_back(button);
    };
    int lumberMills = 0;
    for (Movable* b : buildings)
        if (b->unitType == 10) ++lumberMills;
    if (building->unitType == 44 && building->baseTimerState == 0) {
        add("btnCutTree");
        // Cutting costs 10 gold plus 10 for each building of type 10, so three of them make it 40.
        // onCutTree charges what this label says.
        basenodes::setText(child(rootNode, "btnCutTree"), "lblGold", std::to_string(10 + 10 * lumberMills));
    } else if (building->isBuilding && building->unitType != 44) {
        add("btnInfo");
    }
    // A busy building offers completion in place of training or upgrading, so no second job can be
    // started on it from this row.
    if (buildings.contains(building) && isBusy(building)) {
        add("btnComplete");
        timerRefreshCountdown = 1.0f;
        refreshUi(0.0f);
        // Set again so that the selection matches the row whatever the refresh did to it.
        selectedBuilding = building;
    } else if (building->unitType == 6) {
        add("btnTrain");
    } else if ((building->unitType == 7 || building->unitType == 10 || building->unitType == 11 ||
                building->unitType == 12) &&
               building->level <= 18) {
        add("btnUpgrade");
        GameManager* game = GameManager::getInstance();
        const int gold = getUpgradeGoldPrice(building->unitType, building->level);
        const int lumber = getUpgradeLumberPrice(building->unitType, building->level);
        ember::Node* upgrade = child(rootNode, "btnUpgrade");
        // A price the player cannot pay turns red, but the button stays in the row.
        auto price = [&](const char* name, int value, bool enough) {
            if (ember::ui::Text* label = basenodes::text(upgrade, name)) {
                label->setString(std::to_string(value));
                label->setTextColor(enough ? ember::Color4B(255, 255, 255, 255) : ember::Color4B(255, 0, 0, 255));
            }
        };
        price("lblGold", gold, game->getGold() >= gold);
        price("lblTree", lumber, game->getLumber() >= lumber);
    }
    const int n = static_cast<int>(row.size());
    for (int k = 0; k < n; ++k) {
        ember::Node* button = row[k];
        const float h = button->getContentSize().height;
        button->stopAllActions();
        // Buttons stand 300 apart around the middle: two sit at 150 to either side, three at -300,
        // 0 and 300. They start two heights too low, and the move below lifts them into place.
        button->setPosition(
            ember::Vec2(winSize.width / 2 - static_cast<float>((300 * n - 300) / 2) + 300.0f * k, h / 2 + 20 - 2 * h));
        button->runAction(ember::EaseBackOut::create(ember::MoveBy::create(0.3f, ember::Vec2(0, 2 * h))));
    }
}

// Counted anew from the buildings instead of being adjusted per job, so the number cannot drift.
// Five workers with two busy buildings show "3/5".
void BattleHud::updateWorkerLabel() {
    int busy = 0;
    for (Movable* building : buildings)
        if (isBusy(building)) ++busy;
    freeWorkerCount = workerCount - busy;
    basenodes::setText(topBar, "lblWorker", ember::StringUtils::formatString("%d/%d", freeWorkerCount, workerCount));
}

Movable* BattleHud::soonestBusyBuilding() const {
    Movable* soonest = nullptr;
    for (Movable* building : buildings) {
        if (!isBusy(building)) continue;
        // Compares whole seconds: 12.8 and 12.1 count as equal, and the earlier building in the
        // list is kept. Null comes back when nothing is busy.
        if (!soonest || static_cast<int>(building->baseTimerLeft) < static_cast<int>(soonest->baseTimerLeft))
            soonest = building;
    }
    return soonest;
}

// Offers to end the soonest job for gems, which frees a worker. The price shown is that of the
// moment of opening; onFinishBuildingWithGems works it out again.
void BattleHud::showNotEnoughWorker() {
    ember::Node* popup = openPopup("NotEnoughWorkerUseGem.lyb", "notEnoughWorker");
    if (!popup) return;
    if (ember::ui::Text* label = basenodes::text(popup, "lbl"))
        LanguageManager::getInstance()->setTextByKey(label, "not enough worker use gem");
    Movable* soonest = soonestBusyBuilding();
    const int seconds = soonest ? static_cast<int>(std::max(0.0, soonest->baseTimerLeft)) : 0;
    basenodes::setText(child(popup, "btnOk"), "lbl", std::to_string(GameManager::getGemCostForSeconds(seconds)));
    basenodes::onClick(popup, "btnOk", [this](ember::Ref*) { onFinishBuildingWithGems(); });
}

void BattleHud::onFinishBuildingWithGems() {
    Movable* soonest = soonestBusyBuilding();
    if (!soonest) return;
    GameManager* game = GameManager::getInstance();
    // The time has run on since the popup opened, and another building may now be the soonest, so
    // both are looked up afresh before paying.
    const int price = GameManager::getGemCostForSeconds(static_cast<int>(std::max(0.0, soonest->baseTimerLeft)));
    if (!hasGems(price)) return;
    game->addGem(-price);
    // Only the remaining time is cut. baseTimerState stays as it is, so the building still counts
    // as busy until its timer is handled.
    soonest->baseTimerLeft = 0;
    closePopup();
    saveUserData({0});
}

void BattleHud::showNotEnoughBarracks() {
    ember::Node* popup = openPopup("NotEnoughWorkerUseGem.lyb", "notEnoughWorker");
    if (!popup) return;
    if (ember::ui::Text* label = basenodes::text(popup, "lbl"))
        LanguageManager::getInstance()->setTextByKey(label, "not enough barracks use gem");
    const int64_t now = BuggyServerManager::getInstance()->getServerTime();
    // Minus one means that none has been found yet, so the first upgrade in progress is taken as
    // it comes.
    int seconds = -1;
    for (UnitRecord* record : unitInventory) {
        if (record->constructionState != 1) continue;
        const int left = static_cast<int>(record->endTime - static_cast<double>(now));
        if (seconds < 0 || left < seconds) seconds = left;
    }
    basenodes::setText(child(popup, "btnOk"), "lbl", std::to_string(GameManager::getGemCostForSeconds(seconds)));
    basenodes::onClick(popup, "btnOk", [this](ember::Ref*) { onNotEnoughBarracksOk(); });
}

// The popup prices the soonest unit upgrade; its button pays that price, as the worker popup's
// does for the soonest building.
void BattleHud::onNotEnoughBarracksOk() {
    // A missing time must stop this: -1 would make the remaining time, and so the price, far too
    // large, and would end up in endTime.
    const int64_t now = clockForTimer();
    if (now < 0) return;
    UnitRecord* soonest = nullptr;
    for (UnitRecord* record : unitInventory)
        if (record->constructionState == 1 && (!soonest || record->endTime < soonest->endTime)) soonest = record;
    // The last upgrade may have ended while the popup was open; then it closes without charging.
    if (!soonest) {
        closePopup();
        return;
    }
    GameManager* game = GameManager::getInstance();
    const int left = static_cast<int>(std::max(0.0, soonest->endTime - static_cast<double>(now)));
    const int price = GameManager::getGemCostForSeconds(left);
    if (!hasGems(price)) return;
    game->addGem(-price);
    // Moving the end to the present makes the upgrade due. constructionState is left at 1 here.
    soonest->endTime = static_cast<double>(now);
    timerRefreshCountdown = 0.0f;
    closePopup();
    saveUserData({0});
}

// Worker, selection, server time and gold are all checked before anything is spent, so a refusal
// leaves both the tree and the gold untouched.
void BattleHud::onCutTree() {
    updateWorkerLabel();
    if (freeWorkerCount < 1) {
        showNotEnoughWorker();
        return;
    }
    if (!selectedBuilding) return;
    const int64_t now = clockForTimer();
    if (now < 0) return;
    GameManager* game = GameManager::getInstance();
    const int price = textNumber(child(rootNode, "btnCutTree"), "lblGold");
    if (game->getGold() < price) {
        showMessage(tr("not enough gold"));
        return;
    }
    game->addGold(-price);
    selectedBuilding->baseTimerState = 3;
    // Cutting takes ten seconds: started at 500, it ends at 510.
    selectedBuilding->baseTimerEnd = static_cast<double>(now + 10);
    selectedBuilding->baseTimerLeft = 10;
    selectedBuilding->hp = 1;
    selectedBuilding->maxHp = 100;
    selectedBuilding->updateEnergyBar();
    addProgressLabel(selectedBuilding, "Upgrade...", 2);
    // The tree is busy now, so drawing the row again takes the cut button away and a second cut
    // cannot be paid for.
    showBuildingButtons(selectedBuilding);
    updateWorkerLabel();
    saveBuildings();
    saveUserData({1, 3});
}

void BattleHud::onCompleteWithGems() {
    if (!selectedBuilding) return;
    GameManager* game = GameManager::getInstance();
    // Charges the number shown on the button, which has to be kept current while the job runs.
    const int price = textNumber(btnComplete, "lblCount");
    if (!hasGems(price)) return;
    game->addGem(-price);
    saveUserData({0});
    selectedBuilding->baseTimerLeft = 0;
    if (selectedBuilding->unitType == 44)
        if (HelloWorld* w = world()) w->clearSelection();
}

// The info and upgrade buttons open the same view; the flag tells it which one was pressed.
void BattleHud::onInfoButton() { showCastleInfo(false); }

void BattleHud::onUpgradeButton() { showCastleInfo(true); }

void BattleHud::onPopulationButton() {}

// Empties the hub before it is replaced. Scheduled callbacks stop before the nodes and lists go,
// so that none of them runs on half-cleared data.
void BattleHud::prepareToLeave() {
    unlinkShop();
    unscheduleAllCallbacks();
    removeAllChildren();
    buildings.clear();
    deckUnits.clear();
    heroUnits.clear();
    // The records are the hub's own; nothing else keeps them once it goes.
    for (auto* list : {&heroRecords, &unitDeck, &unitInventory}) {
        // A record must be in just one of these lists, or it would be deleted twice.
        for (UnitRecord* record : *list) delete record;
        list->clear();
    }
    delete pendingHire;
    pendingHire = nullptr;
    // May point at a record deleted above, so it must not outlive the lists.
    selectedUnitRecord = nullptr;
    spareRecords.clear();
    topPlayerIds.clear();
    topPlayerNames.clear();
    topPlayerTrophies.clear();
    if (keyboardListener) getEventDispatcher()->removeEventListener(keyboardListener);
    keyboardListener = nullptr;
    // These pointed at nodes that removeAllChildren has already let go.
    rootNode = nullptr;
    btnComplete = nullptr;
    selectedBuilding = nullptr;
}

// The world is shut down first, while the hub can still reach it. The GameManager then forgets the
// hub before it is emptied, so nothing finds a half-cleared hub there.
void BattleHud::goToTitle() {
    if (HelloWorld* w = world()) w->shutdownWorld();
    GameManager* game = GameManager::getInstance();
    game->battleHud = nullptr;
    prepareToLeave();
    auto& createTitle = GameLinks::get().createTitlePage;
    // The title is made through a factory that may not be set; an empty one gives null instead of
    // a call that throws.
    ember::Node* title = createTitle ? createTitle(-1) : nullptr;
    if (!title) {
        ember::log("GameLinks: createTitlePage is empty");
        return;
    }
    ember::Scene* scene = ember::Scene::create();
    scene->addChild(title);
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(1.0f, scene, ember::Color3B::BLACK));
}
