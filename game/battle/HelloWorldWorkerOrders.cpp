/*
 * Sets a worker's order fields for gold, wood or building work. Nothing moves here: a zero
 * activeDestination makes Movable::updateUnit plan a route to destination on a later update. Empty
 * hands go to goMineGold or goCutTree, a loaded worker is routed to its drop-off first, and
 * construction stores what to build and where before moveGroup takes over.
 */
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

void HelloWorld::sendWorkerToMine(Movable* worker, Movable* mine) {
    if (!worker->carryingGold) {
        worker->goMineGold(mine);
        return;
    }
    // Gold in hand goes home first; the cycle then returns to the worker's own mine.
    worker->miningAssigned = true;
    // Forgets the last failed search; updateUnit would otherwise skip the search for the same
    // start and goal tiles.
    worker->failedPathStart = worker->failedPathGoal = ember::Vec2::ZERO;
    worker->orderState = 5;
    if (worker->dropOff) worker->destination = worker->dropOff->getNearestAccessPoint(worker->getPosition());
    worker->activeDestination = ember::Vec2::ZERO;
}

void HelloWorld::sendWorkerToTree(Movable* worker, Movable* tree) {
    if (!worker->carryingWood) {
        worker->goCutTree(tree);
        return;
    }
    worker->choppingAssigned = true;
    worker->failedPathStart = worker->failedPathGoal = ember::Vec2::ZERO;
    // Walks straight without a path search until updateUnit finds the worker on an unwalkable
    // tile.
    worker->moveDirect = true;
    worker->orderState = 6;
    if (worker->dropOff) worker->destination = worker->dropOff->getNearestAccessPoint(worker->getPosition());
    worker->activeDestination = ember::Vec2::ZERO;
}

void HelloWorld::orderConstruction(Movable* worker, int type, int tileX, int tileY) {
    ember::Size size = GameManager::getBuildingSize(type);
    placementFootprint = size;
    worker->buildSize = ember::Vec2(size.width, size.height);
    worker->buildType = type;
    worker->buildTileX = static_cast<float>(tileX);
    worker->buildTileY = static_cast<float>(tileY);
    worker->buildFrameName = getUnitFrameName(type);
    worker->buildPending = true;
    const float h = tileMap ? tileMap->getMapSize().height : mapSizeInTiles.height;
    // Tile rows count down from the top while y grows upwards, hence the flip. On a map 40 tiles
    // high, tile (4, 10) with a 2 by 2 footprint gives (275, 1525).
    ember::Vec2 point(50.0f * tileX + 25.0f + 25.0f * size.width,
                      50.0f * (h - static_cast<float>(tileY) - 1.0f) + 25.0f + 25.0f * size.height);
    moveGroup({worker}, point);
}
