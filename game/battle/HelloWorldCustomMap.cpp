/*
 * Builds a battle from the text of a custom map: first the trees, then the units of each section,
 * then the opening view and the walk grid. The text is read and checked in full before anything is
 * created, so a refused map leaves nothing behind. If the player has a castle the view opens
 * there, otherwise on the middle of the player's pieces. A map without any piece for the player is
 * lost at once.
 */
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/CustomMap.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/shell/GameManager.h"

namespace {

// Gives the side number that createUnit expects for each section, so the order of entries must
// follow the section indexes.
constexpr int kSides[CustomMap::SECTION_COUNT] = {0, 3, 1, 2};

} // namespace

void HelloWorld::parseCustomMap() {
    GameManager* manager = GameManager::getInstance();
    const std::string text = manager->customMapText;
    // The text is cleared once copied, so the same map is not built again by a later battle.
    manager->customMapText.clear();

    CustomMap map;
    std::string error;
    // Without a tile map both sizes are passed as 0.
    const int templateWidth = tileMap ? static_cast<int>(tileMap->getMapSize().width) : 0;
    const int templateHeight = tileMap ? static_cast<int>(tileMap->getMapSize().height) : 0;
    if (!CustomMap::read(text, templateWidth, templateHeight, map, error)) {
        // Nothing of the map has been built: the battle does not start.
        ember::log("custom map refused: %s", error.c_str());
        unschedule(EMBER_SCHEDULE_SELECTOR(HelloWorld::tick));
        refuse("this map cannot be played");
        return;
    }
    customMapWidth = map.width;
    customMapHeight = map.height;

    for (size_t i = 0; i < map.tiles.size(); ++i) {
        if (map.tiles[i] != CustomMap::kTree) continue;
        // Tiles are stored column by column: with a height of 100, index 205 is column 2, row 5.
        const int column = static_cast<int>(i) / map.height;
        const int row = static_cast<int>(i) % map.height;
        const TilePoint tile{static_cast<float>(column), static_cast<float>(row)};
        plantTree(tileToPosition(tile.x, tile.y), tile);
    }

    bool castleCentred = false;
    for (int s = 0; s < CustomMap::SECTION_COUNT; ++s)
        for (const CustomMap::Unit& record : map.units[s]) {
            const int type = record.type;
            const bool building = GameManager::isBuilding(type);
            const ember::Vec2 p = tileToPosition(static_cast<float>(record.x), static_cast<float>(record.y));
            EnemyBase* unit =
                createUnit(type, kSides[s], building, p, GameManager::getUnitName(type), 1, getUnitFrameName(type));
            if (s == CustomMap::ENEMY && !building) {
                unit->orderState = record.state;
                // Only an enemy set to attack moves at the player after its minutes; the editor
                // shows every other state as one that stays.
                unit->attackTriggerSeconds = record.state == CustomMap::kAttackState ? std::abs(record.delay) * 60 : -1;
            }
            // The tag encodes the tile: on a map 50 wide, column 3 of row 2 gives 103.
            unit->setTag(record.x + map.width * record.y);
            if (!building) continue;

            const ember::Size size = GameManager::getBuildingSize(type);
            const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
            placeBuildingOnGrid(p, width, height, true, unit);
            const int typeBefore = unit->unitType;
            // The wave settings must be in place before completeBuilding, which starts the
            // training timer. A period of 3 minutes is stored as 180 seconds.
            if (s == CustomMap::ENEMY && type == CustomMap::kWaveCastle) {
                unit->spawnType = 23;
                unit->spawnCount = 2;
                unit->spawnIntervalSeconds = CustomMap::wavePeriodMinutes(record.delay) * 60;
            }
            completeBuilding(unit);
            // An enemy building keeps the type it had before completion, whatever completeBuilding
            // and its calls did to it.
            if (s == CustomMap::ENEMY) unit->unitType = typeBefore;
            if (s == CustomMap::PLAYER && type == 7) {
                // Moves the layer so that the castle's tile lands 50 units, times the zoom, right
                // of the screen's middle. With several castles the last one read decides the view.
                setPosition(ember::Vec2(visibleSize.width * 0.5f + zoom * 50.0f - p.x * zoom,
                                        visibleSize.height * 0.5f - p.y * zoom));
                castleCentred = true;
            }
            // The position p belongs to the footprint's upper left tile, so the centre lies half
            // of the remaining tiles to the right and down. For 3 by 2 tiles and p at (125, 475)
            // it is (175, 450).
            const ember::Vec2 centre(p.x + static_cast<float>(width - 1) * 25.0f,
                                     p.y - static_cast<float>(height - 1) * 25.0f);
            // Neutral buildings other than type 11 stay at p. Type 11 is centred, loses its tile
            // tag and gets its number from neutralCounter instead.
            if (s != CustomMap::NEUTRAL) {
                unit->setPosition(centre);
            } else if (type == 11) {
                unit->setPosition(centre);
                unit->setTag(0);
                unit->unitId = neutralCounter++;
            }
            // Has to follow the moves above, so that the footprint is taken from the final
            // position.
            unit->updateFootprint();
        }
    if (!castleCentred) centreOnPlayerRecords(map);
    // Built once, after every tree and building has blocked its tiles.
    buildWalkGrid();
    // A map shared before the upload asked for the player's pieces: with none to play, the
    // battle is lost at once rather than standing for ever.
    if (map.units[CustomMap::PLAYER].empty()) {
        ember::log("custom map: the player has no piece on it; the battle is lost");
        endBattle(false);
    }
}

// Averages the positions of the player's pieces. For (100, 100) and (300, 500) the middle is (200,
// 300), which at zoom 1 in a 1000 by 600 view asks for the layer position (300, 0).
void HelloWorld::centreOnPlayerRecords(const CustomMap& map) {
    // Without a castle to open on, the battle opens on the player's own pieces, clear of the
    // HUD's corners and group buttons.
    const std::vector<CustomMap::Unit>& own = map.units[CustomMap::PLAYER];
    // An empty list would divide by zero below.
    if (own.empty()) return;
    ember::Vec2 sum;
    for (const CustomMap::Unit& record : own)
        sum += tileToPosition(static_cast<float>(record.x), static_cast<float>(record.y));
    const ember::Vec2 middle = sum / static_cast<float>(own.size());
    ember::Vec2 position(visibleSize.width * 0.5f - middle.x * zoom, visibleSize.height * 0.5f - middle.y * zoom);
    scrollTo(position);
}
