#include "game/battle/HelloWorld.h"
#include "game/server/MultiplayManager.h"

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

void HelloWorld::announceTrainedUnit(Movable* unit, int type, const ember::Vec2& at) {
    // The peer creates the unit at the stamped frame; it stays visible here so that both
    // sides see it from the same moment.
    MultiplayManager::getInstance()->sendCreateUnit(unit->unitId, type, static_cast<int32_t>(at.x),
                                                    static_cast<int32_t>(at.y), frameCount + 42);
}
