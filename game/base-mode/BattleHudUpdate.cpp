// The hub's clock: work timers and their completion, rewarded videos, and once a second the
// server's replies, raid results and the tiles of units that stopped walking.
#include <algorithm>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

// Adds to a stock without passing its cap; a stock already past the cap stays.
int addCapped(int stock, int amount, int cap) {
    if (static_cast<int64_t>(stock) + amount <= cap) return stock + amount;
    return stock < cap ? cap : stock;
}

} // namespace

int BattleHud::drawRandomUnitType() {
    static const int kTable[][2] = {{1, 60},  {2, 60},  {3, 24}, {4, 10}, {25, 36}, {26, 2},
                                    {23, 14}, {24, 14}, {27, 2}, {31, 2}, {30, 2},  {40, 1}};
    int r = std::rand() % 227 + 1;
    for (const auto& row : kTable) {
        r -= row[1];
        if (r <= 0) return row[0];
    }
    return 1;
}

int BattleHud::getUnitOfTheDay(int counter) {
    static const int kDays[11] = {25, 1, 2, 3, 31, 30, 23, 24, 27, 4, 26};
    const int index = counter % 11;
    return index < 0 ? 1 : kDays[index];
}

void BattleHud::update(float dt) {
    PageBase::update(dt);
    BuggyServerManager* server = BuggyServerManager::getInstance();
    const int64_t now = server->getServerTime();
    int lumberMills = 0;
    for (Movable* building : buildings)
        if (building->unitType == 10) ++lumberMills;
    for (Movable* building : buildings) {
        if (building->baseTimerState < 1 || building->baseTimerState > 3) continue;
        building->baseTimerLeft -= dt;
        building->maxHp = 100;
        const int full =
            building->unitType == 44 ? 60 + 60 * lumberMills : getCompleteTime(building->unitType, building->level);
        // The end is moved only against a known clock; before it the stored end stays.
        if (building->baseTimerLeft > full && now >= 0) {
            building->baseTimerLeft = full;
            building->baseTimerEnd = static_cast<double>(full + now);
            saveBuildings();
            saveUserData({3});
        }
        building->hp = full > 0 ? static_cast<int>(100.0 - building->baseTimerLeft * 100.0 / full) : 100;
        building->updateEnergyBar();
        if (building->baseTimerLabel)
            building->baseTimerLabel->setString(
                GameManager::formatTimeLeft(static_cast<int>(std::max(0.0, building->baseTimerLeft))));
        if (building->baseTimerLeft <= 0) {
            completeBuilding(building);
            break;
        }
    }

    GameManager* game = GameManager::getInstance();
    // A reward's watched time starts its cool-down: it waits for a known clock.
    if (game->videoRewarded && now >= 0) {
        game->videoRewarded = false;
        ember::logDebug("is video done in bhud");
        if (game->videoType >= 9 && game->videoType <= 11)
            giveVideoStoreReward(game->videoType, now);
        else if (!grantRaidOrDrawVideo(game->videoType, now))
            // The title's ticket, a battle's support and the PvP ticket are paid where they
            // were watched; their flag only ends here.
            ember::logDebug("BattleHud: video %d was paid where it was watched", game->videoType);
    }

    secondTimer += dt;
    if (secondTimer < 0) return;
    if (server->requestFailed &&
        (waitingForUserData || defenceRecordRequested || revengeRequested || shieldRequested)) {
        server->requestFailed = false;
        hideLoading();
        // A paid shield that failed charges nothing: its gems come back.
        if (shieldRequested && shieldGemPrice > 0) {
            if (!shieldGemsFromServer) game->addGem(shieldGemPrice);
            shieldGemsFromServer = false;
            showMessage(tr("shield not bought"));
        } else {
            showMessage(tr("server fail try again"));
        }
        // The request that failed is over: its flag goes, so no later reply takes its branch.
        defenceRecordRequested = revengeRequested = shieldRequested = false;
        opponentPrice = shieldGemPrice = 0;
        if (waitingForUserData) {
            waitingForUserData = false;
            showAccountFetchFailed();
        }
        return;
    }
    secondTimer -= 1.0f;
    applyRaidResult();
    if (serverReplyState == 3) {
        serverReplyState = 4;
        handleServerReply();
    }
    if (dataLoaded) storeWalkedTiles();
}

void BattleHud::completeBuilding(Movable* building) {
    HelloWorld* w = world();
    GameManager* game = GameManager::getInstance();
    building->stopAllActions();
    // The work bar goes with the work: hidden, it would be shown again with the building by the
    // world's on-screen pass and stay over its roof, where a base read back draws none.
    for (ember::Sprite** bar : {&building->energyBarFrame, &building->energyBarFill, &building->energyBarBack})
        if (*bar) {
            (*bar)->removeFromParent();
            *bar = nullptr;
        }
    if (building->baseTimerLabel) {
        building->baseTimerLabel->removeFromParent();
        building->baseTimerLabel = nullptr;
    }
    if (building->upgradeArrow) {
        building->upgradeArrow->removeFromParent();
        building->upgradeArrow = nullptr;
    }
    std::vector<int> sync;
    const int state = building->baseTimerState;
    if (state == 1) {
        building->level += 1;
        if (building->unitType == 7) {
            store()->setIntegerForKey("KEY_CASTLE_LEVEL", building->level);
            unitCapacity = building->level * 2 + 50;
        }
    }
    if (HelloWorld* w = world())
        w->setUnitFrame(building, building->unitType == 44 ? building->frameName
                                                           : getBuildingFrame(building->unitType, building->level));
    if (building->unitType == 44) {
        building->stopAllActions();
        building->setScale(1.0f);
    }
    building->baseTimerLeft = 0;
    if (state == 3) {
        if (building->unitType == 44) {
            int lumberMills = 0;
            for (Movable* b : buildings)
                if (b->unitType == 10) ++lumberMills;
            const int cap = getLumberStorage(store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0));
            game->setLumber(addCapped(game->getLumber(), 40 + 120 * lumberMills, cap));
            sync.push_back(2);
            if (game->getLumber() >= cap) showMessage(tr("tree reached max"));
        }
        building->retain();
        // A felled tree leaves the selection with its buttons before it leaves the world.
        if (selectedBuilding == building && w) w->clearSelection();
        if (w) w->setBlockedArea(building->getPosition(), 1, 1, false);
        buildings.eraseObject(building);
        if (selectedBuilding == building) selectedBuilding = nullptr;
        if (w) w->removeUnit(building);
        building->release();
    } else {
        building->baseTimerState = 0;
        setTableHp(building);
    }
    updateWorkerLabel();
    saveBuildings();
    sync.push_back(3);
    sync.push_back(0);
    saveUserData(sync);
}

void BattleHud::applyRaidResult() {
    GameManager* game = GameManager::getInstance();
    if (game->pendingTrophy == 0 && game->pendingLumber == 0 && game->pendingGold == 0) return;
    const int64_t sum = static_cast<int64_t>(store()->getIntegerForKey("KEY_TROPHY", 1000)) + game->pendingTrophy;
    // Past the server's limit the count stops at the limit rather than starting over.
    const int trophies = static_cast<int>(std::min<int64_t>(std::max<int64_t>(sum, 0), 100000));
    store()->setIntegerForKey("KEY_TROPHY", trophies);
    basenodes::setText(basenodes::child(rootNode, "btnTrophy"), "lbl", std::to_string(trophies));
    const int castleLevel = store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0);
    game->setGold(addCapped(game->getGold(), game->pendingGold, getGoldStorage(castleLevel)));
    game->setLumber(addCapped(game->getLumber(), game->pendingLumber, getLumberStorage(castleLevel)));
    BuggyServerManager::getInstance()->saveUser("gold=" + std::to_string(game->getGold()) +
                                                "&tree=" + std::to_string(game->getLumber()) +
                                                "&trophy=" + std::to_string(trophies));
    game->pendingGold = game->pendingLumber = game->pendingTrophy = 0;
}

void BattleHud::handleServerReply() {
    // Every awaited reply is handled, in this order: one reply may answer more than one flag.
    if (waitingForUserData) {
        waitingForUserData = false;
        loadData();
        dataLoaded = true;
        GameManager::getInstance()->battleDataLoaded = true;
        hideLoading();
    }
    if (defenceRecordRequested) {
        defenceRecordRequested = false;
        hideLoading();
        showDefenceRecord();
    }
    if (revengeRequested) {
        revengeRequested = false;
        if (opponentMayBeRaided) {
            leaveForRaid();
        } else {
            // Nothing is fought or paid for a raid the server would not take.
            hideLoading();
            opponentPrice = 0;
            GameManager::getInstance()->isRevenge = false;
            showMessage(tr("base cannot be raided now"));
        }
    }
    if (shieldRequested) {
        shieldRequested = false;
        shieldGemPrice = 0;
        hideLoading();
    }
}

void BattleHud::leaveForRaid() {
    chargeOpponentPrice();
    unschedule(EMBER_SCHEDULE_SELECTOR(BattleHud::update));
    unschedule(EMBER_SCHEDULE_SELECTOR(BattleHud::refreshUi));
    if (HelloWorld* w = world()) w->shutdownWorld();
    GameManager* game = GameManager::getInstance();
    game->battleHud = nullptr;
    game->gameMode = -3;
    prepareToLeave();
    auto& createBattle = GameLinks::get().createBattleScene;
    if (!createBattle) {
        ember::log("GameLinks: createBattleScene is empty");
        return;
    }
    ember::Director::getInstance()->replaceScene(
        ember::TransitionFade::create(0.3f, createBattle(-3, 0, false), ember::Color3B::BLACK));
}

void BattleHud::storeWalkedTiles() {
    auto walking = [](const ember::Vector<Movable*>& list) {
        for (Movable* unit : list)
            if (unit->orderState == 1) return true;
        return false;
    };
    if (!unitsWalking || revengeRequested) {
        if (walking(deckUnits) || walking(heroUnits)) unitsWalking = true;
        return;
    }
    if (walking(heroUnits) || walking(deckUnits)) return;
    unitsWalking = false;
    HelloWorld* w = world();
    if (!w) return;
    for (size_t i = 0; i < deckUnits.size() && i < unitDeck.size(); ++i) {
        const TilePoint tile = w->tileAtPosition(deckUnits.at(i)->getPosition());
        unitDeck[i]->x = tile.x;
        unitDeck[i]->y = tile.y;
    }
    saveDeck(false);
    for (size_t i = 0; i < heroUnits.size() && i < heroRecords.size(); ++i) {
        const TilePoint tile = w->tileAtPosition(heroUnits.at(i)->getPosition());
        heroRecords[i]->x = tile.x;
        heroRecords[i]->y = tile.y;
    }
    saveHeroPositions();
}
