/*
 * Handles a unit's move orders, what it does when it has nothing left to do, and the points from
 * which others can reach it. setMoveTarget stores its point twice, as destination and as
 * resumeDestination, and goIdle uses the second to take an interrupted move up again. Without a
 * stored move, goIdle may start construction or step away from a crowding unit. updateFootprint
 * fills accessPoints, from which getNearestAccessPoint picks a destination for units coming to
 * this one. Tiles are 50 points wide and high.
 */
#include <cmath>
#include <cstdlib>

#include "ember/scene/PointArray.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/internal/MovableShared.h"
#include "game/shell/GameManager.h"

void Movable::clearPath() {
    while (path->count() > 0) path->removeControlPointAtIndex(path->count() - 1);
}

void Movable::stopCurrentAction() { stopActionByTag(actionTag); }

// The argument is ignored. As this is goIdle, a unit with a stored resumeDestination goes on to
// that point.
void Movable::stop(int) { goIdle(); }

void Movable::setMoveTarget(const ember::Vec2& point) {
    activeDestination = ember::Vec2::ZERO;
    destination = point;
    target = nullptr;
    isAutoTargeting = true;
    actionPhase = 0;
    stopCurrentAction();
    resumeDestination = point;
    orderState = 2;
}

// Tries the follow-ups in a fixed order: stored move, stepTarget, pending construction, then
// making room. The early returns leave choppingAssigned as it was, and miningAssigned is not
// changed here, so callers that end a mining job clear it themselves.
void Movable::goIdle() {
    clearPath();
    stopSkillVisual();
    isAutoTargeting = true;
    orderState = 0;
    actionPhase = 0;
    setAnimationState(0);
    activeDestination = ember::Vec2::ZERO;
    moveDirect = false;
    // A zero vector stands for no stored point, here and for stepTarget.
    if (!isZero(resumeDestination)) {
        orderState = 2;
        destination = resumeDestination;
        return;
    }
    if (!isZero(stepTarget)) {
        destination = stepTarget;
        target = nullptr;
        isAutoTargeting = true;
        actionPhase = 0;
        stopCurrentAction();
        // Stored as a normal move, so the next goIdle finds it in the check above.
        resumeDestination = destination;
        orderState = 2;
        return;
    }
    choppingAssigned = false;
    if (buildPending) {
        startConstruction();
        return;
    }
    HelloWorld* world = GameManager::getInstance()->getWorld();
    // Miners leave here because a side step would replace their order and destination.
    if (!world || miningAssigned || !facesTarget || isAir) return;
    if (world->isStandingAlone(this)) {
        // Units that end a chase a few points apart step straight away from each other; no random
        // draw, so the rest of the battle plays as it would.
        Movable* crowding = world->crowdingUnit(this);
        if (!crowding) return;
        ember::Vec2 away = getPosition() - crowding->getPosition();
        // Two units on practically the same point give no usable direction, so the step then goes
        // to the right.
        if (away.length() > 0.01f)
            away.normalize();
        else
            away = ember::Vec2(1.0f, 0.0f);
        const ember::Vec2 place = getPosition() + away * (HelloWorld::kCrowdedDistance * 1.5f);
        const ember::Size map(50.0f * world->mapSizeInTiles.width, 50.0f * world->mapSizeInTiles.height);
        // A place off the map, or one for which isWalkable returns true, is refused and the unit
        // stays idle where it is.
        if (place.x < 0.0f || place.y < 0.0f || place.x >= map.width || place.y >= map.height ||
            world->isWalkable(world->tileAtPosition(place)))
            return;
        orderState = 1;
        destination = place;
        return;
    }

    // Step aside from a unit standing on the same spot.
    TilePoint tile = world->tileAtPosition(getPosition());
    moveDirect = !world->isTileWalkable(tile);
    static const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int dy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    // One draw picks a neighbouring tile, and two more follow only if isWalkable returns true for
    // it. Changing the number of draws shifts the std::rand sequence for whatever draws next.
    int d = std::rand() % 8;
    int columns = static_cast<int>(world->mapSizeInTiles.width);
    int rows = static_cast<int>(world->mapSizeInTiles.height);
    int x = static_cast<int>(tile.x);
    int y = static_cast<int>(tile.y);
    // The axes are limited separately: in column 0 a step of -1 keeps the column, while the row
    // can still change.
    int nx = (x + dx[d] >= 0 && x + dx[d] < columns) ? x + dx[d] : x;
    int ny = (y + dy[d] >= 0 && y + dy[d] < rows) ? y + dy[d] : y;
    TilePoint step{static_cast<float>(nx), static_cast<float>(ny)};
    if (world->isWalkable(step)) {
        int rx = std::rand() % 3 - 1;
        int ry = std::rand() % 3 - 1;
        step = {static_cast<float>(x + rx), static_cast<float>(y + ry)};
    }
    // The second draw can leave the map, as with x = 0 and rx = -1, so the tile is clamped to the
    // valid columns and rows.
    step.x = std::fmax(0.0f, std::fmin(step.x, static_cast<float>(columns - 1)));
    step.y = std::fmax(0.0f, std::fmin(step.y, static_cast<float>(rows - 1)));
    // The step is not stored in resumeDestination, so a later goIdle does not return to it.
    orderState = 1;
    destination = world->tileToPosition(step.x, step.y);
    activeDestination = ember::Vec2::ZERO;
}

void Movable::updateFootprint() {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    float mapWidth = world ? world->mapSizeInTiles.width : 0.0f;
    float mapHeight = world ? world->mapSizeInTiles.height : 0.0f;
    int count = 0;
    auto add = [&](float px, float py) {
        // The last slot stays free because getNearestAccessPoint writes the unit's own position
        // there. Points beyond the limit are dropped, and the corners are added first.
        if (count >= kAccessPointSlots - 1) return;
        px = std::fmax(1.0f, std::fmin(px, 50.0f * mapWidth - 1.0f));
        py = std::fmax(1.0f, std::fmin(py, 50.0f * mapHeight - 1.0f));
        accessPoints[count++] = ember::Vec2(px, py);
    };
    if (isBuilding || unitType == 22) {
        int w = static_cast<int>(footprintSize.x);
        int h = static_cast<int>(footprintSize.y);
        const ember::Rect ground = getFootprintRect();
        float left = ground.getMinX();
        float bottom = ground.getMinY();
        float right = ground.getMaxX();
        float top = ground.getMaxY();
        // The points lie 2 outside the edges: four corners, then one per tile along every side. A
        // footprint of 2 by 2 asks for 4 + 4 + 4 = 12.
        add(left - 2.0f, bottom - 2.0f);
        add(right + 2.0f, bottom - 2.0f);
        add(left - 2.0f, top + 2.0f);
        add(right + 2.0f, top + 2.0f);
        for (int k = 0; k < w; ++k) {
            add(left + 25.0f + 50.0f * k, bottom - 2.0f);
            add(left + 25.0f + 50.0f * k, top + 2.0f);
        }
        for (int k = 0; k < h; ++k) {
            add(left - 2.0f, bottom + 25.0f + 50.0f * k);
            add(right + 2.0f, bottom + 25.0f + 50.0f * k);
        }
    } else {
        float x = getPositionX();
        float y0 = std::trunc(getBoundingBox().getMinY());
        // Eight points in a 3 by 3 grid, 50 apart and starting at the bottom of the bounding box;
        // the centre one is left out.
        for (int i = -1; i <= 1; ++i)
            for (int j = 0; j <= 2; ++j)
                if (!(i == 0 && j == 1)) add(x + 50.0f * i, y0 + 50.0f * j);
    }
    accessPointCount = count;
}

ember::Rect Movable::getFootprintRect() const {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    const float mapHeight = world ? world->mapSizeInTiles.height : 0.0f;
    // The footprint tile is its top-left corner; rows count down from the map's top.
    const float left = footprintTile.x * 50.0f;
    // Turns rows counted from the top into a y counted from the bottom: on a map 40 tiles high,
    // tile row 10 with height 2 gives (40 - 10 - 2) * 50 = 1400.
    const float bottom = (mapHeight - footprintTile.y - footprintSize.y) * 50.0f;
    return ember::Rect(left, bottom, 50.0f * footprintSize.x, 50.0f * footprintSize.y);
}

// Compares horizontal plus vertical distance, and the first point wins a tie. Points for which
// isWalkable returns true are skipped; if none remains within 90000, the result is the unit's own
// position. Buildings and type 22 use the points stored by the last updateFootprint.
ember::Vec2 Movable::getNearestAccessPoint(const ember::Vec2& from) {
    // A unit that walks has its points around where it stands now: those of its creation lie
    // around the map's corner, before it was put in its place, and an attacker walked there.
    if (!isBuilding && unitType != 22) updateFootprint();
    accessPoints[kAccessPointSlots - 1] = getPosition();
    HelloWorld* world = GameManager::getInstance()->getWorld();
    ember::Vec2 best = getPosition();
    float bestDistance = 90000.0f;
    // No access points (count 0) leaves the unit's own position: nothing to divide or index.
    for (int i = 0; world && i < accessPointCount; ++i) {
        const ember::Vec2& point = accessPoints[i];
        if (world->isWalkable(world->tileAtPosition(point))) continue;
        float distance = std::fabs(point.x - from.x) + std::fabs(point.y - from.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = point;
        }
    }
    return best;
}
