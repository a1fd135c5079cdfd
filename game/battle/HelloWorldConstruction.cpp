/*
 * Turns a building site into a working building, and brings trained units into the battle through
 * commands stamped for a later frame. A trained unit is not created at once: it is sent to the
 * opponent and queued here, and until the queue is worked off its food can be counted from there.
 */
#include <string>

#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"
#include "game/server/MultiplayManager.h"

// Undoes the site's look and inactive state, then returns the first access point, or the
// building's position if it has none.
ember::Vec2 HelloWorld::completeBuilding(Movable* building) {
    building->stopAllActions();
    building->setRotation(0.0f);
    if (!building->frameName.empty()) building->setSpriteFrame(building->frameName);
    building->isActive = true;
    building->startTrainingTimer();
    addBuildingDecoration(building);
    updateFoodCapacity();
    return building->accessPointCount > 0 ? building->accessPoints[0] : building->getPosition();
}

void HelloWorld::queueTrainedUnit(int type, const ember::Vec2& at) {
    // The id is taken now so that the opponent hears of the unit under the id it will have.
    const int id = ++ownUnitCounter;
    const int32_t x = static_cast<int32_t>(at.x), y = static_cast<int32_t>(at.y);
    // The message and the queued record carry the same stamp, so both sides can act on the same
    // frame.
    const int32_t stamp = frameCount + MultiplayManager::FRAME_LEAD;
    MultiplayManager::getInstance()->sendCreateUnit(id, type, x, y, stamp);
    pendingCommands.push_back(MultiplayMessage::unitCreated(id, type, x, y, stamp));
}

// Adds up the food of units queued but not yet created, reading the unit type from value1 of each
// creation record.
int HelloWorld::pendingTrainedFood() const {
    int food = 0;
    for (const MultiplayMessage& record : pendingCommands)
        if (record.code == "9") food += GameManager::getFoodCost(record.value1);
    return food;
}
