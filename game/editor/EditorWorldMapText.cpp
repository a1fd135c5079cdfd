// The editor world written as a custom-map text, and rebuilt from one. The battle world reads
// the same text through the same checked reader.
#include "ember/core/Log.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/CustomMap.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// A building is recorded by its stored footprint tile, because parseCustomMap shifts its position
// to the middle of the footprint and the position alone would give another tile. Other units are
// recorded by the tile they stand on.
CustomMap::Unit recordOf(const EditorWorld& world, EnemyBase* unit) {
    const ember::Vec2 tile = unit->isBuilding ? unit->footprintTile : world.tileAtPosition(unit->getPosition());
    CustomMap::Unit record;
    record.type = unit->unitType;
    record.x = static_cast<int>(tile.x);
    record.y = static_cast<int>(tile.y);
    record.state = unit->orderState;
    record.delay = unit->attackTriggerSeconds;
    return record;
}

} // namespace

// Tiles are written column by column, x outside and y inside, and parseCustomMap depends on that
// order. Without a decoLayer each tile is written as 0, so the count still equals width times
// height.
std::string EditorWorld::writeCustomMap() const {
    CustomMap map;
    map.width = gridWidth;
    map.height = gridHeight;
    map.tiles.reserve(static_cast<size_t>(gridWidth * gridHeight));
    for (int x = 0; x < gridWidth; ++x)
        for (int y = 0; y < gridHeight; ++y)
            map.tiles.push_back(decoLayer ? static_cast<int>(decoLayer->getTileGIDAt(
                                                ember::Vec2(static_cast<float>(x), static_cast<float>(y))))
                                          : 0);
    for (EnemyBase* unit : playerUnits) map.units[CustomMap::PLAYER].push_back(recordOf(*this, unit));
    for (EnemyBase* unit : outsiderUnits) map.units[CustomMap::THIRD_SIDE].push_back(recordOf(*this, unit));
    for (EnemyBase* unit : enemyUnits) map.units[CustomMap::ENEMY].push_back(recordOf(*this, unit));
    // Neutral units of type 22 are left out of the text, so the unit records don't bring them
    // back.
    for (EnemyBase* unit : neutralUnits)
        if (unit->unitType != 22) map.units[CustomMap::NEUTRAL].push_back(recordOf(*this, unit));
    return map.write();
}

// Returns false, with the grid size and units untouched, when the text is refused. Otherwise it
// takes over the map's size, places trees, then units, and redraws the minimap.
bool EditorWorld::parseCustomMap() {
    GameManager* manager = GameManager::getInstance();
    const std::string text = manager->customMapText;
    // The pending text is cleared before it is read, so it is used once, even if refused.
    manager->customMapText.clear();
    CustomMap map;
    std::string error;
    // The whole text is checked before anything of it is built.
    if (!CustomMap::read(text, kGridSide, kGridSide, map, error)) {
        ember::log("custom map refused: %s", error.c_str());
        if (EditorHud* page = hud())
            page->showInstanceMessage(LanguageManager::getInstance()->getString("this map cannot be played"), 0.0f);
        return false;
    }
    gridWidth = map.width;
    gridHeight = map.height;
    // Undoes the column order: with a height of 50, k = 103 is x = 2, y = 3. Only tree tiles are
    // placed from this list; buildings claim their ground from their own records further down.
    for (size_t k = 0; k < map.tiles.size(); ++k)
        if (map.tiles[k] == kTreeGid)
            placeObjectAt(1, ember::Vec2(static_cast<float>(static_cast<int>(k) / gridHeight),
                                         static_cast<float>(static_cast<int>(k) % gridHeight)));

    // Maps a section's number to the side createUnit expects. The two numberings differ: section 1
    // is side 3.
    static const int kSides[CustomMap::SECTION_COUNT] = {0, 3, 1, 2};
    for (int s = 0; s < CustomMap::SECTION_COUNT; ++s)
        for (const CustomMap::Unit& record : map.units[s]) {
            const bool building = GameManager::isBuilding(record.type);
            const ember::Vec2 centre = tileCentre(record.x, record.y);
            EnemyBase* unit =
                createUnit(record.type, kSides[s], building, centre, "worker", 1, getUnitFrameName(record.type));
            // The tag packs the tile row by row, unlike the tile list: with a width of 50, tile
            // (3, 2) gives 103.
            unit->setTag(record.x + gridWidth * record.y);
            // Only enemy records carry an order; the others read as a freshly placed piece.
            unit->orderState = s == CustomMap::ENEMY ? record.state : -1;
            // A castle's minutes are read as the detail shows them and the battle plays them.
            unit->attackTriggerSeconds = s != CustomMap::ENEMY               ? 0
                                         : record.type == CustomMap::kWaveCastle ? CustomMap::wavePeriodMinutes(record.delay)
                                                                                 : record.delay;
            // Finds the first palette entry, counted from 1, that stands for this type; 0 means
            // the palette has none.
            const int entry = [&] {
                for (int e = 1; e <= kPaletteCount; ++e)
                    if (getPaletteUnitType(e) == record.type) return e;
                return 0;
            }();
            editorGrid[record.y][record.x] = entry;
            if (!building) continue;
            const ember::Size size = GameManager::getBuildingSize(record.type);
            const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
            placeBuildingOnGrid(centre, w, h, true, unit);
            // Moves the building from its recorded tile to the middle of its footprint, half a 50
            // point cell for each extra column to the right and each extra row down. A 3 by 3
            // building shifts by (50, -50), a 1 by 1 not at all.
            unit->setPosition(unit->getPosition() + ember::Vec2((w - 1) * 25.0f, -(h - 1) * 25.0f));
            unit->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
        }
    drawMinimap();
    return true;
}
