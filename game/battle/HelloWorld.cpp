/*
 * Creates the battle world, tears it down again and keeps its gold, lumber and food counters.
 * create() hands over an initialised world or null; init() registers it with GameManager and
 * builds the nodes that units are drawn in. shutdownWorld() stops what still runs, while the
 * destructor gives back the held references. Both withdraw the registrations only where they still
 * point at this world, so a world that has since taken its place stays registered.
 */
#include "game/battle/HelloWorld.h"

#include <algorithm>
#include <new>
#include <string>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/director/Director.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/Fog.h"
#include "game/battle/WorldHud.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"

// When init() fails, the destructor runs on a half-built world, which is why it checks its
// pointers before releasing them.
HelloWorld* HelloWorld::create() {
    auto* world = new (std::nothrow) HelloWorld();
    if (!world) return nullptr;
    if (!world->init()) {
        delete world;
        return nullptr;
    }
    world->autorelease();
    return world;
}

// May run after shutdownWorld(): the fog list is then already empty and the pointer comparisons no
// longer match, so nothing is undone twice.
HelloWorld::~HelloWorld() {
    clearFogCells();
    if (networkBattle && MultiplayManager::getInstance()->battle == this)
        MultiplayManager::getInstance()->battle = nullptr;
    if (GameManager::getInstance()->getWorld() == this) GameManager::getInstance()->setWorld(nullptr);
    for (ember::DrawNode* node : {minimapBackground, minimapTerrain, minimapUnits})
        if (node) node->release();
    if (supportPoints) supportPoints->release();
    if (spawnPoints) spawnPoints->release();
}

bool HelloWorld::init() {
    visibleSize = ember::Director::getInstance()->getWinSize();
    // Registered before the layer's own init; if that fails, the destructor takes the registration
    // back.
    GameManager::getInstance()->setWorld(this);
    if (!ember::Layer::init()) return false;
    paused = false;
    // The world's own frames (fog cells, shadows, gates); the launch loads the unit sheet.
    auto* frames = ember::SpriteFrameCache::getInstance();
    if (!frames->isSpriteFramesWithFileLoaded("battleWorld.plist"))
        frames->addSpriteFramesWithFile("battleWorld.plist");

    unitBatch = ember::SpriteBatchNode::create("SkirmoraNV.png", 29);
    if (unitBatch) addChild(unitBatch, 10);
    unitNode = ember::Node::create();
    addChild(unitNode, 10);

    supportPoints = ember::PointArray::create(100);
    // This reference pairs with the release in the destructor, as does the one on spawnPoints.
    supportPoints->retain();
    spawnPoints = ember::PointArray::create(100);
    spawnPoints->retain();

    debugDraw = ember::DrawNode::create();
    addChild(debugDraw, 125);

    moveMarker = EnemyBase::create(0, 0, 0, "workerAxeStand0.png");
    unitNode->addChild(moveMarker, 110);
    // unitNode holds the marker from here on, so the creator's reference is given back, and only
    // after addChild.
    moveMarker->release();
    moveMarker->setOpacity(0);
    moveMarker->isEnemy = false;
    moveMarker->isDead = true;

    maxZoom = 2.0f;
    minZoom = 1.0f;
    GameManager::getInstance()->playSound(1);
    // zoom still has its default of 2.0 here, equal to maxZoom, so the battle opens at its closest
    // view.
    setScale(zoom);
    setAnchorPoint(ember::Vec2::ZERO);
    return true;
}

void HelloWorld::clearFogCells() {
    // The rings hold each other's cells: emptying them first lets every cell go.
    for (Fog* cell : fogCells) cell->clearRings();
    // fogCells stores raw pointers and retains nothing itself, so each cell's first reference is
    // released by hand. Clearing the list afterwards makes a second call do nothing.
    for (Fog* cell : fogCells) {
        cell->removeFromParent();
        cell->release();
    }
    fogCells.clear();
}

// A negative amount is a payment: addGold(-50) with 200 gold leaves 150 and raises goldSpent by
// 50. Zero takes the second branch and changes no total.
void HelloWorld::addGold(int amount) {
    if (amount >= 1)
        goldEarned += amount;
    else
        goldSpent -= amount;
    gold += amount;
    if (hud && hud->goldLabel) hud->goldLabel->setString(std::to_string(gold));
}

void HelloWorld::addLumber(int amount) {
    if (amount >= 1)
        lumberEarned += amount;
    else
        lumberSpent -= amount;
    lumber += amount;
    if (hud && hud->lumberLabel) hud->lumberLabel->setString(std::to_string(lumber));
}

void HelloWorld::addFoodCapacity(int amount) {
    if (GameManager::getInstance()->stageIndex == -1) return;
    // The cap stops at 100: 95 plus 10 gives 100.
    foodCap = std::min(foodCap + amount, 100);
    showFood();
}

void HelloWorld::showFood() {
    if (!hud || !hud->foodLabel) return;
    // The colosseum's army is fixed and nothing feeds it: a cap there would read as "14/0".
    if (GameManager::getInstance()->isColosseum) {
        hud->foodLabel->setString(std::to_string(foodUsed));
        return;
    }
    // An army no castle, barbecue or farm feeds (a map of the editor gives one) is its own cap:
    // "1/0" would read as an army over it.
    const int cap = foodCap > 0 ? foodCap : foodUsed;
    // With 3 food used, a cap of 10 shows "3/10" and a cap of 0 shows "3/3".
    hud->foodLabel->setString(std::to_string(foodUsed) + "/" + std::to_string(cap));
}

void HelloWorld::shutdownWorld() {
    if (touchListener && getEventDispatcher()) getEventDispatcher()->removeEventListener(touchListener);
    // Forgetting the listener keeps a second call from removing it again.
    touchListener = nullptr;
    if (GameManager::getInstance()->getWorld() == this) GameManager::getInstance()->setWorld(nullptr);
    if (networkBattle && MultiplayManager::getInstance()->battle == this)
        MultiplayManager::getInstance()->battle = nullptr;
    for (ember::Vector<Movable*>* list : {&enemyFieldHeroes, &fieldHeroes, &enemyUnits, &ownUnits, &neutralUnits})
        for (Movable* unit : *list) {
            unit->stopAllActions();
            unit->unscheduleAllCallbacks();
        }
    // Catches children of unitNode that are in none of the lists above, such as moveMarker. A unit
    // found in both places is merely stopped twice.
    if (unitNode)
        for (ember::Node* child : unitNode->getChildren()) {
            child->stopAllActions();
            child->unscheduleAllCallbacks();
        }
    unscheduleAllCallbacks();
    stopAllActions();
    clearFogCells();
}
