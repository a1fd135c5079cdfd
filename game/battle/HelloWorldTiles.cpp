/*
 * Converts between world points and map tiles, records which tiles are blocked and answers
 * questions about units and paths. Blocking is kept twice: in the deco and soil layers, and in the
 * manager's walk grid, which buildWalkGrid fills from those layers. isTileWalkable and
 * isStandingAlone read the layers, while isWalkable and isPathBlocked read the grid, so a change
 * made to the layers alone does not reach the latter two.
 */
#include <cmath>

#include "ember/core/Log.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/shell/GameManager.h"

namespace {

// The walk grid is 100 x 100 whatever the map's size: a tile beyond it reads as free.
bool walkGridBlocked(int column, int row) {
    if (column < 0 || row < 0 || column >= GameManager::kGridSide || row >= GameManager::kGridSide) return false;
    return GameManager::getInstance()->walkGrid[column][row] > 0;
}

} // namespace

// Rows count down from the top edge while y grows upwards: on a map 40 tiles high, (75, 1990) is
// column 1, row 0. Points outside the map are clamped to the nearest border tile, so the result
// never shows that the point was off the map.
TilePoint HelloWorld::tileOfPoint(const ember::Vec2& point, const ember::Size& mapSize) {
    float column = std::floor(point.x / kTileSide);
    float row = std::floor((kTileSide * mapSize.height - point.y) / kTileSide);
    if (column < 0.0f) column = 0.0f;
    if (row < 0.0f) row = 0.0f;
    if (column >= mapSize.width) column = mapSize.width - 1.0f;
    if (row >= mapSize.height) row = mapSize.height - 1.0f;
    return {column, row};
}

TilePoint HelloWorld::tileAtPosition(const ember::Vec2& position) const {
    return tileOfPoint(position, mapSizeInTiles);
}

// Gives the middle of the tile: column 1, row 0 on a map 40 tiles high is (75, 1975). Nothing is
// clamped here.
ember::Vec2 HelloWorld::tileToPosition(float x, float y) const {
    return ember::Vec2(x * kTileSide + 25.0f, (mapSizeInTiles.height - y - 1.0f) * kTileSide + 25.0f);
}

bool HelloWorld::isWalkable(const TilePoint& tile) const {
    // True when the tile is blocked: the name stays as the callers know it.
    return walkGridBlocked(static_cast<int>(tile.x), static_cast<int>(tile.y));
}

bool HelloWorld::isBlockedSoilGid(uint32_t gid) {
    // Keeps the shift below between 0 and 22; a smaller gid would wrap around in the unsigned
    // subtraction.
    if (gid < 141 || gid > 163) return false;
    // Bit n stands for gid 141 + n, so the blocked ones are 141 to 145, 151 to 155 and 161 to 163.
    // Gid 147 tests bit 6, which is clear.
    constexpr uint32_t kMask = (0x1Fu << 0) | (0x1Fu << 10) | (0x7u << 20);
    return (kMask >> (gid - 141)) & 1u;
}

void HelloWorld::setTileGidChecked(ember::TMXLayer* layer, uint32_t gid, const TilePoint& tile) {
    if (!layer) return;
    const ember::Size& size = layer->getLayerSize();
    // Tiles off the layer are logged and skipped, so an area hanging over the edge still marks the
    // tiles that are on it.
    if (tile.x < 0.0f || tile.y < 0.0f || tile.x >= size.width || tile.y >= size.height) {
        ember::log("invalied position");
        return;
    }
    layer->setTileGID(gid, ember::Vec2(tile.x, tile.y));
}

// The area runs right and down from the tile under position. Unblocking writes 0, which erases
// whatever deco tile was there.
void HelloWorld::setBlockedArea(const ember::Vec2& position, int width, int height, bool blocked) {
    if (!decoLayer) return;
    TilePoint corner = tileAtPosition(position);
    for (int dx = 0; dx < width; ++dx)
        for (int dy = 0; dy < height; ++dy)
            setTileGidChecked(decoLayer, blocked ? 48 : 0, {corner.x + dx, corner.y + dy});
}

bool HelloWorld::isTileBlockedOnMap(int x, int y) const {
    ember::Vec2 tile(static_cast<float>(x), static_cast<float>(y));
    if (decoLayer && isBlockerGid(decoLayer->getTileGIDAt(tile))) return true;
    return soilLayer && isBlockedSoilGid(soilLayer->getTileGIDAt(tile));
}

void HelloWorld::buildWalkGrid() {
    GameManager* manager = GameManager::getInstance();
    int width = static_cast<int>(mapSizeInTiles.width);
    int height = static_cast<int>(mapSizeInTiles.height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) manager->setGridCell(x, y, isTileBlockedOnMap(x, y) ? 1 : 0);
}

void HelloWorld::placeBuildingOnGrid(const ember::Vec2& corner, int width, int height, bool blocked,
                                     Movable* building) {
    setBlockedArea(corner, width, height, blocked);
    if (!building) return;
    TilePoint tile = tileAtPosition(corner);
    building->footprintTile = ember::Vec2(tile.x, tile.y);
    building->footprintSize = ember::Vec2(static_cast<float>(width), static_cast<float>(height));
    building->updateFootprint();
}

// True means free here, the reverse of isWalkable, and a tile off the map counts as not walkable.
bool HelloWorld::isTileWalkable(const TilePoint& tile) const {
    if (tile.x < 0.0f || tile.y < 0.0f || tile.x >= mapSizeInTiles.width || tile.y >= mapSizeInTiles.height)
        return false;
    return !isTileBlockedOnMap(static_cast<int>(tile.x), static_cast<int>(tile.y));
}

bool HelloWorld::isStandingAlone(Movable* unit) const {
    const ember::Vec2 position = unit->getPosition();
    // Only exactly equal coordinates count as sharing a spot; a unit one point away does not.
    for (const ember::Vector<Movable*>* list : {&ownUnits, &enemyUnits})
        for (Movable* other : *list)
            if (other != unit && other->getPositionX() == position.x && other->getPositionY() == position.y)
                return false;
    return isTileWalkable(tileAtPosition(position));
}

Movable* HelloWorld::crowdingUnit(Movable* unit) {
    // Only an own unit with nothing to fight steps aside, and only from another one at rest: a
    // fight is never broken up.
    if (!ownUnits.contains(unit) || findTargetForOwnUnit(unit)) return nullptr;
    const ember::Vec2 position = unit->getPosition();
    Movable* nearest = nullptr;
    // Starting at the limit means only units strictly closer than kCrowdedDistance qualify; with
    // none, the result stays null.
    float best = kCrowdedDistance;
    for (Movable* other : ownUnits) {
        const bool resting = (other->orderState == 0 || other->orderState == 4) && !other->target;
        if (other == unit || !resting || other->isBuilding || other->isAir || other->miningAssigned) continue;
        const float distance = other->getPosition().distance(position);
        if (distance < best) {
            best = distance;
            nearest = other;
        }
    }
    return nearest;
}

// Tests one point every 50 along the line, leaving out the start: from (25, 25) to (175, 25) it
// looks at x 75, 125 and 175, then passes the end.
bool HelloWorld::isPathBlocked(const ember::Vec2& from, const ember::Vec2& to) const {
    ember::Vec2 d = to - from;
    if (d.x == 0.0f && d.y == 0.0f) return false;
    // A point that is not a number would never pass its end.
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return false;
    float angle = std::atan2(d.y, d.x);
    ember::Vec2 step(std::cos(angle) * kTileSide, std::sin(angle) * kTileSide);
    ember::Vec2 offset;
    auto passed = [](float o, float end) { return end >= 0.0f ? o > end : o < end; };
    // Each sample advances 50 points, so the walk ends after |d| / 50 + 1 samples.
    for (;;) {
        offset.x += step.x;
        if (passed(offset.x, d.x)) return false;
        offset.y += step.y;
        if (passed(offset.y, d.y)) return false;
        TilePoint tile = tileAtPosition(from + offset);
        if (walkGridBlocked(static_cast<int>(tile.x), static_cast<int>(tile.y))) return true;
    }
}

// Ranks mobile units at 2, buildings whose attackKind is not 2 at 1, and the remaining buildings
// and null at 0.
int HelloWorld::getTargetPriority(const Movable* unit) {
    if (!unit) return 0;
    if (!unit->isBuilding) return 2;
    return unit->attackKind != 2 ? 1 : 0;
}
