// Bodies and shots of a played map that move by their own velocity against the map's tiles:
// the tile lookup by world position, falling and landing, walls and ceilings, straight, falling
// and homing shots.
#include <algorithm>
#include <cmath>

#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/core/Log.h"
#include "game/editor/EditorBody.h"
#include "game/editor/EditorWorld.h"

namespace {

// Moves shots and guided units on a played map and settles the units against blocked tiles. World
// points become column and row, with rows counted down from the top while world y grows upward. A
// guided unit takes its step, then collideWithTiles looks for floor, ceiling and walls in that
// order, corrects motionPosition and ends with placeOnPhysics. Shots move first and then go
// through removeShotIfBlocked; a removed one leaves its lists through forgetMover before it leaves
// its parent. Removal edits the lists being walked, so the loops that remove either start over or
// walk a copy.
constexpr int kDecoTag = 1003;
// Side of a tile in world points. probe steps by 25, half of this, so that it cannot step over a
// tile; the two values have to change together.
constexpr float kTile = 50.0f;

bool positive(const ember::Rect& r) { return r.size.width > 0.0f && r.size.height > 0.0f; }

ember::Rect raised(ember::Rect r, float lift) {
    if (lift > 0.0f) r.origin.y += lift;
    return r;
}

} // namespace

// Gives 5 without a map or off it, and 0 when the map has no tile layer under the tag.
int EditorWorld::getTileGidAt(const ember::Vec2& position, int layerTag, ember::TMXTiledMap* map) {
    if (!map) return 5;
    const ember::Vec2 origin = map->getPosition();
    const ember::Size tiles = map->getMapSize();
    const float x = position.x - origin.x, y = position.y - origin.y;
    // Everything off the map reads as a solid border, never as a tile of another row.
    if (x < 0.0f || y < 0.0f || x >= tiles.width * kTile || y >= tiles.height * kTile) return 5;
    auto* layer = dynamic_cast<ember::TMXLayer*>(map->getChildByTag(layerTag));
    if (!layer) return 0;
    const int column = static_cast<int>(std::floor(x / kTile));
    // Flips the axis: on a map 10 tiles high, y = 120 gives (500 - 120) / 50 = 7.6, so row 7.
    const int row = static_cast<int>(std::floor((tiles.height * kTile - y) / kTile));
    // A y of exactly 0 passes the border test but gives row 10 on a map 10 tiles high, so the row
    // is checked again.
    if (column < 0 || row < 0 || column >= static_cast<int>(tiles.width) || row >= static_cast<int>(tiles.height))
        return 5;
    return static_cast<int>(layer->getTileGIDAt(ember::Vec2(static_cast<float>(column), static_cast<float>(row))));
}

// Rects that do not meet give a width or height of zero or less, so callers test the size before
// they use the overlap.
ember::Rect EditorWorld::intersectRects(const ember::Rect& a, const ember::Rect& b) {
    const float x = std::max(a.getMinX(), b.getMinX()), y = std::max(a.getMinY(), b.getMinY());
    return ember::Rect(x, y, std::min(a.getMaxX(), b.getMaxX()) - x, std::min(a.getMaxY(), b.getMaxY()) - y);
}

// Inverse of the lookup: row 7 on a map 10 tiles high starts at 50 * (10 - 7 - 1) = 100 above the
// map's origin.
ember::Rect EditorWorld::tileRect(int column, int row) const {
    const ember::Vec2 origin = tileMap ? tileMap->getPosition() : ember::Vec2::ZERO;
    return ember::Rect(origin.x + kTile * static_cast<float>(column),
                       origin.y + kTile * (mapHeightTiles - static_cast<float>(row) - 1.0f), kTile, kTile);
}

// Counts everything off the map as open, where getTileGidAt reports a border.
bool EditorWorld::tileIsSolid(int column, int row) const {
    if (!decoLayer || !tileMap) return false;
    if (column < 0 || row < 0 || column >= static_cast<int>(mapWidthTiles) || row >= static_cast<int>(mapHeightTiles))
        return false;
    auto* layer = dynamic_cast<ember::TMXLayer*>(tileMap->getChildByTag(kDecoTag));
    if (!layer) return false;
    const uint32_t gid = layer->getTileGIDAt(ember::Vec2(static_cast<float>(column), static_cast<float>(row)));
    // Clearing the lowest bit lets two neighbouring gids, an even one and the odd one after it,
    // pass as the same blocked tile.
    return (gid & ~1u) == static_cast<uint32_t>(kBlockedGid);
}

namespace {

// The tile under a world point, by column and row; false off the map.
bool tileUnder(const EditorWorld& world, const ember::Vec2& point, int& column, int& row) {
    const ember::Vec2 origin = world.tileMap ? world.tileMap->getPosition() : ember::Vec2::ZERO;
    const float x = point.x - origin.x, y = point.y - origin.y;
    if (x < 0.0f || y < 0.0f || x >= world.mapWidthTiles * kTile || y >= world.mapHeightTiles * kTile) return false;
    column = static_cast<int>(std::floor(x / kTile));
    row = static_cast<int>(std::floor((world.mapHeightTiles * kTile - y) / kTile));
    return row >= 0 && row < static_cast<int>(world.mapHeightTiles);
}

// Probe points from `from` to `to` in steps of 25, the last one exactly at `to`.
template <typename Visit>
bool probe(float from, float to, Visit visit) {
    // Works in both directions: 10 to 58 visits 10, 35 and 58. Equal ends visit that one point.
    const float step = from <= to ? 25.0f : -25.0f;
    for (float at = from; step > 0.0f ? at < to : at > to; at += step)
        if (visit(at)) return true;
    return visit(to);
}

} // namespace

// True means the shot has left its lists and its parent, so a caller must stop walking the live
// list it came from.
bool EditorWorld::removeShotIfBlocked(EditorBody* shot) {
    shot->placeOnPhysics();
    if (tileMap) return false;
    removeShot(shot);
    return true;
}

void EditorWorld::removeShot(ember::Node* shot) {
    auto* body = dynamic_cast<EditorBody*>(shot);
    if (!body) {
        ember::log("EditorWorld: removeShot was given no shot");
        return;
    }
    body->retain();
    forgetMover(body);
    body->removeFromParentAndCleanup(true);
    body->release();
}

// The tag picks the movement list to leave, matching the lists spawnPendingUnits fills by the same
// tags.
void EditorWorld::forgetMover(EditorBody* body) {
    // Retained while it leaves every list, so the last list cannot free it halfway.
    body->retain();
    body->leaveWorld();
    heroShots.eraseObject(body);
    enemyShots.eraseObject(body);
    switch (body->getTag()) {
        case EditorBody::kStraightShot:
            straightShots.eraseObject(body);
            break;
        case EditorBody::kHomingShot:
            homingShots.eraseObject(body);
            break;
        case EditorBody::kFallingShot:
            fallingShots.eraseObject(body);
            break;
        case EditorBody::kTileBody:
            tileBodies.eraseObject(body);
            break;
        default:
            break;
    }
    enemyUnits.eraseObject(body);
    // autorelease instead of release keeps the pointer usable until the pool is drained; callers
    // still take the body off its parent after this.
    body->autorelease();
}

namespace {

// Removal passes from the front until one removes nothing.
void removeBlocked(EditorWorld& world, ember::Vector<EditorBody*>& list) {
    // Each removal erases from the list being walked, which spoils the iteration, so the pass
    // starts again. The shots must carry the tag of this list, or forgetMover would leave them in
    // it.
    bool removed = true;
    while (removed) {
        removed = false;
        for (EditorBody* shot : list)
            if (world.removeShotIfBlocked(shot)) {
                removed = true;
                break;
            }
    }
}

} // namespace

void EditorWorld::moveStraightShots(float dt) {
    if (worldPaused) return;
    for (EditorBody* shot : straightShots) shot->moveAlongAngle(dt);
    removeBlocked(*this, straightShots);
}

// Adds no movement of its own: motionPosition is brought level with the node before placeOnPhysics
// runs.
void EditorWorld::moveFallingShots(float) {
    if (worldPaused) return;
    for (EditorBody* shot : fallingShots) shot->motionPosition = shot->getPosition();
    removeBlocked(*this, fallingShots);
}

void EditorWorld::moveGuidedUnits(float dt) {
    if (worldPaused) return;
    // A slow frame of 0.2 counts as 0.05, which limits how far a unit can travel into a tile
    // before it is checked.
    dt = std::min(dt, 0.05f);
    // Walks a copy because the landing and wall callbacks run inside the loop.
    const ember::Vector<EditorBody*> units = guidedUnits;
    for (EditorBody* unit : units) {
        if (unit->unitType == 18) {
            unit->stepTowardTarget(dt);
            unit->motionPosition = unit->getPosition();
        } else if (unit->unitType == 11) {
            if (unit->target) {
                const bool right = unit->getPositionX() > unit->target->getPositionX();
                if (right != unit->isFlippedX()) unit->setFacingRight(right);
            }
            unit->stepTowardTarget(dt);
        } else {
            continue;
        }
        collideWithTiles(unit);
    }
}

void EditorWorld::steerHomingShots(float dt) {
    for (EditorBody* shot : homingShots) {
        if (!shot->target) continue;
        const ember::Vec2 offset = shot->getPosition() - shot->target->getPosition();
        // Direction to the target in degrees, about 0 to 360. A target straight above gives offset
        // (0, -d), so -90 + 180 = 90.
        const float toward = std::atan2(offset.y, offset.x) * 180.0f / 3.14f + 180.0f;
        const float turn = toward - static_cast<float>(shot->heading);
        // Turns 2 degrees a call by the shorter way round: heading 300 and direction 90 give -210,
        // so the heading rises through 360 instead of falling.
        if (turn > 0.0f && turn <= 180.0f)
            shot->heading += 2;
        else if (turn > 180.0f)
            shot->heading -= 2;
        else if (turn < 0.0f && turn >= -180.0f)
            shot->heading -= 2;
        else if (turn < -180.0f)
            shot->heading += 2;
        // Negated because the heading grows counterclockwise while node rotation grows clockwise.
        shot->setRotation(-static_cast<float>(shot->heading));
        // Adding 360 before the second modulo brings negative headings back into 0 to 359: -2
        // becomes 358.
        shot->heading = ((shot->heading % 360) + 360) % 360;
        // Mirrors the sprite while it flies to the left, so that it is not drawn upside down.
        shot->setFlippedY(shot->heading >= 91 && shot->heading <= 269);
    }
    const ember::Vector<EditorBody*> shots = homingShots;
    for (EditorBody* shot : shots) {
        shot->moveAlongAngle(dt);
        removeShotIfBlocked(shot);
    }
}

// Returns how deep the body has sunk into a floor tile, or -1 when there is none. A box bottom at
// 147 over a tile top at 150 gives 3.
float EditorWorld::findFloorBelow(EditorBody* body) {
    const ember::Rect r = body->getCollisionRect();
    float found = -1.0f;
    probe(r.getMaxX() - 1.0f, r.getMinX() + 1.0f, [&](float x) {
        int column = 0, row = 0;
        if (!tileUnder(*this, ember::Vec2(x, r.getMinY()), column, row)) return false;
        if (body->velocity.y >= 0.0f) return false;
        const ember::Rect overlap = intersectRects(tileRect(column, row), r);
        // The base has to be at or above the top of the overlap; otherwise the body came in from
        // the side and the tile is left to the wall check.
        if (!positive(overlap) || body->getBaseY() < overlap.getMaxY() || !tileIsSolid(column, row)) return false;
        found = overlap.size.height;
        return true;
    });
    return found;
}

void EditorWorld::collideWithTiles(EditorBody* body) {
    if (!tileMap) return;
    float lift = findFloorBelow(body);
    bool landed = lift > 0.0f;
    if (!landed) lift = 0.0f;

    ember::Rect r = body->getCollisionRect();
    if (body->velocity.y > 0.0f)
        probe(r.getMinX() + 1.0f, r.getMaxX() - 1.0f, [&](float x) {
            int column = 0, row = 0;
            if (!tileUnder(*this, ember::Vec2(x, r.getMaxY()), column, row) || !tileIsSolid(column, row)) return false;
            const ember::Rect overlap = intersectRects(tileRect(column, row), r);
            // Tells a ceiling from a wall by shape: an overlap 20 wide and 4 high is a ceiling,
            // one 4 wide and 20 high is not.
            if (overlap.size.width <= 3.0f || overlap.size.height <= 0.0f || overlap.size.width <= overlap.size.height)
                return false;
            body->motionPosition.y -= overlap.size.height;
            body->velocity.y = 0.0f;
            return true;
        });

    auto wall = [&](float x, bool left) {
        // Raised by the pending landing, so the floor tile the body has sunk into is not taken for
        // a wall.
        const ember::Rect box = raised(body->getCollisionRect(), lift);
        const float top = left ? box.getMaxY() - 1.0f : box.getMaxY();
        probe(box.getMinY() + 1.0f, top, [&](float y) {
            int column = 0, row = 0;
            if (!tileUnder(*this, ember::Vec2(x, y), column, row) || !tileIsSolid(column, row)) return false;
            const ember::Rect overlap = intersectRects(tileRect(column, row), box);
            if (!positive(overlap)) return false;
            body->motionPosition.x += left ? overlap.size.width : -overlap.size.width;
            // Asks for the floor again after the sideways push. If it is gone, the landing found
            // earlier is cancelled.
            const float floor = findFloorBelow(body);
            body->onWallHit(floor);
            if (lift > 0.0f && floor <= 0.0f) {
                landed = false;
                lift = 0.0f;
            }
            return true;
        });
    };
    if (body->velocity.x < 0.0f) wall(raised(body->getCollisionRect(), lift).getMinX() - 1.0f, true);
    if (body->velocity.x > 0.0f) wall(raised(body->getCollisionRect(), lift).getMaxX() + 1.0f, false);

    if (body->climbing) {
        body->setClimbing(false);
        climbingUnits.eraseObject(body);
    }
    if (landed) {
        if (!body->onGround) body->onLanded();
        // Not zero, because findFloorBelow accepts falling bodies only; a resting body must still
        // find its floor on the next pass.
        body->velocity.y = -0.001f;
        // Rounds down to hundredths, 3.456 to 3.45, so the body is not lifted clear of the floor.
        body->motionPosition.y += std::floor(100.0f * lift) / 100.0f;
    }
    body->placeOnPhysics();
}

// A rising body gets a tiny downward speed and is lowered by its overlap with the tile at its
// position; others are just placed.
void EditorWorld::updateBodyOnTiles(EditorBody* body) {
    body->placeOnPhysics();
    if (body->velocity.y <= 0.0f) return;
    body->velocity.y = -0.0021f;
    int column = 0, row = 0;
    if (!tileUnder(*this, body->getPosition(), column, row)) return;
    const ember::Rect overlap = intersectRects(body->getCollisionRect(), tileRect(column, row));
    if (positive(overlap)) body->setPositionY(body->getPositionY() - overlap.size.height);
}
