// The template map turned into units, buildings, trees, gates and switches, and the placing
// of palette entries, trees and building footprints on the editing grid.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/CustomMap.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"

namespace {

// What a marker of the "unit" layer creates.
struct Marker {
    // Tile id in the "unit" layer. markerFor searches by it, so it must be unique in the table: a
    // second row with the same id would never be reached.
    int gid;
    // Unit type as createUnit and getUnitFrameName take it. Several ids may share one type and
    // differ in the other fields or in the special cases of markUnitLayer.
    int type;
    // 0 player, 1 enemy, 2 neutral, 3 outsider: sortPendingUnits picks the unit's list by it.
    int side;
    const char* name; // null: the type's base name
    // Moves the picture away from the marker's tile centre. The blocked footprint ignores it and
    // stays anchored on the marker's tile.
    float offsetX, offsetY;
    int attackDelay; // seconds, -1 none
    // Replaces the offset by a random one, so a row with jitter set has no use for offsetX and
    // offsetY.
    bool jitter;
    // Sets isPlayer, which also turns the unit's minimap mark from green to yellow.
    bool heroFlag;
};

// Example: {28, 23, 1, nullptr, 0, 0, 60, true, false} puts a type 23 unit on the enemy side under
// its base name, at a random spot near tile 28's centre, with attackTriggerSeconds 60.
const Marker kMarkers[] = {
    {4, 23, 1, "orc", 0, 0, -1, false, false},         {5, 1, 0, "hero", 0, 0, -1, false, false},
    {6, 3, 0, nullptr, 0, 0, -1, false, false},        {7, 4, 0, nullptr, 0, 0, -1, false, false},
    {8, 0, 0, nullptr, 0, 0, -1, false, false},        {9, 1, 0, nullptr, 0, 0, -1, false, false},
    {10, 2, 0, nullptr, 0, 0, -1, false, false},       {14, 34, 1, "undead", 0, 0, -1, false, false},
    {16, 27, 1, nullptr, 0, 0, -1, false, false},      {17, 26, 1, nullptr, 0, 0, -1, false, false},
    {18, 25, 1, nullptr, 0, 0, -1, false, false},      {19, 23, 1, nullptr, 0, 0, -1, true, false},
    {20, 24, 1, nullptr, 0, 0, -1, false, false},      {26, 24, 1, nullptr, 0, 0, 180, false, false},
    {27, 23, 1, nullptr, 0, 0, 180, true, false},      {28, 23, 1, nullptr, 0, 0, 60, true, false},
    {29, 30, 1, nullptr, 0, 0, -1, false, false},      {30, 31, 1, nullptr, 0, 0, -1, false, false},
    {36, 27, 1, nullptr, 0, 0, 300, false, false},     {37, 26, 1, nullptr, 0, 0, 150, false, false},
    {38, 25, 1, nullptr, 0, 0, 120, false, false},     {39, 23, 1, nullptr, 0, 0, 300, true, false},
    {40, 32, 1, nullptr, 150, -100, -1, false, false}, {46, 29, 1, nullptr, 150, -50, -1, false, false},
    {54, 9, 0, nullptr, 100, 0, -1, false, false},     {55, 10, 0, nullptr, 100, -100, -1, false, false},
    {56, 5, 0, nullptr, 100, -100, -1, false, false},  {57, 11, 2, nullptr, 100, -100, -1, false, false},
    {58, 6, 0, nullptr, 100, -100, -1, false, false},  {59, 7, 0, nullptr, 150, -100, -1, false, false},
    {60, 12, 0, nullptr, 50, 0, -1, false, false},     {64, 7, 3, nullptr, 150, -100, -1, false, false},
    {65, 0, 3, nullptr, 0, 0, -1, false, false},       {66, 1, 3, nullptr, 0, 0, -1, false, false},
    {67, 2, 3, nullptr, 0, 0, -1, false, false},       {68, 8, 0, nullptr, 100, -100, -1, false, false},
    {69, 28, 1, nullptr, 50, 0, -1, false, false},     {70, 29, 1, nullptr, 150, -50, -1, false, false},
    {76, 30, 1, nullptr, 0, 0, -1, false, false},      {77, 31, 1, nullptr, 0, 0, -1, false, false},
    {78, 29, 1, nullptr, 150, -50, -1, false, false},  {79, 29, 1, nullptr, 150, -50, -1, false, false},
    {80, 29, 1, nullptr, 150, -50, -1, false, false},  {84, 27, 0, nullptr, 0, 0, -1, false, true},
    {85, 26, 0, nullptr, 0, 0, -1, false, true},       {86, 25, 0, nullptr, 0, 0, -1, false, true},
    {87, 24, 0, nullptr, 0, 0, -1, false, true},       {88, 23, 0, nullptr, 0, 0, -1, true, true},
    {89, 28, 0, nullptr, 50, 0, -1, false, true},      {90, 29, 0, nullptr, 150, -50, -1, false, true},
    {100, 12, 1, nullptr, 50, 0, -1, false, false},
};

// Null means that the id has no row. markUnitLayer then creates nothing, though setupMap still
// takes the tile off the layer.
const Marker* markerFor(int gid) {
    for (const Marker& marker : kMarkers)
        if (marker.gid == gid) return &marker;
    return nullptr;
}

// Attack style of types 0 to 31; higher types use 2.
constexpr int kAttackStyles[32] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2,
                                   2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 0, 0, 1, 1, 0, 0};

// Draws the stage tile for one cell. Each of the twelve slots is equally likely, so 24, which
// fills three of them, comes up in a quarter of the draws.
int groundGid() {
    static const int kGround[12] = {1, 2, 3, 11, 12, 13, 21, 22, 23, 24, 24, 24};
    const int r = std::rand() % 12;
    // Slot 1 is split again: a third of its draws stay 2 and the rest become 21. Tile 2 thus has a
    // chance of 1/36, and tile 21 has 1/12 + 2/36 = 5/36.
    if (r == 1) return std::rand() % 3 == 0 ? 2 : 21;
    return kGround[r];
}

// getUnitFrameName answers "workerAxeStand0.png" for types it does not know, so that name is read
// here as "no picture". Type 32 has no case there and so gets the fallback. A building type added
// without a frame name would silently look like the fallback too.
std::string buildingFrame(int type, const std::string& fallback) {
    const std::string frame = EditorWorld::getUnitFrameName(type);
    return frame == "workerAxeStand0.png" ? fallback : frame;
}

// A looping flag or propeller on a building.
void addFlag(EnemyBase* unit, const char* animation, const ember::Vec2& at) {
    // The propeller's frames do not carry the name of its animation, so its first frame is spelled
    // out; for the others "blueFlag" gives "blueFlag0.png".
    const std::string first =
        std::string(animation) == "propeller" ? "airportPropeller0.png" : std::string(animation) + "0.png";
    ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(first);
    // Without the frame the building simply stands undecorated.
    if (!sprite) return;
    unit->addChild(sprite);
    sprite->setPosition(at);
    GameManager::getInstance()->playAnimation(sprite, animation, true, false);
}

} // namespace

// Tile rows count down from the top of the map while world y grows upwards, hence the flip. With
// 50-unit tiles and 40 rows, tile (2, 0) gives (125, 1975). The fixed 25 is half of such a tile
// and must change along with kTileSize.
ember::Vec2 EditorWorld::tileCentre(int x, int y) const {
    return ember::Vec2(static_cast<float>(x * kTileSize + 25),
                       (mapHeightTiles - static_cast<float>(y) - 1.0f) * kTileSize + 25.0f);
}

// The inverse of tileCentre: (125, 1975) on that map gives floor(2.5) = 2 and floor(0.5) = 0.
// Floor matters for points left of or above the map: -0.2 becomes -1, where a cast would give 0
// and pass for a real tile. The result may lie outside the map, so check it with tileInGrid before
// using it as an index.
ember::Vec2 EditorWorld::tileAtPosition(const ember::Vec2& position) const {
    return ember::Vec2(std::floor(position.x / kTileSize),
                       std::floor((mapHeightTiles * kTileSize - position.y) / kTileSize));
}

// Tests against both the editing grid and the map, as the two may differ in size. A tile that
// passes is a valid index into editorGrid and a valid position on the layers.
bool EditorWorld::tileInGrid(const ember::Vec2& tile) const {
    return tile.x >= 0.0f && tile.y >= 0.0f && tile.x < static_cast<float>(gridWidth) &&
           tile.y < static_cast<float>(gridHeight) && tile.x < mapWidthTiles && tile.y < mapHeightTiles;
}

// x and y name the top left tile; the footprint runs right and down from there. Testing two
// opposite corners is enough to keep every index in the loops below inside the grid.
bool EditorWorld::footprintFree(int x, int y, int w, int h) const {
    if (!tileInGrid(ember::Vec2(static_cast<float>(x), static_cast<float>(y))) ||
        !tileInGrid(ember::Vec2(static_cast<float>(x + w - 1), static_cast<float>(y + h - 1))))
        return false;
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) {
            const ember::Vec2 tile(static_cast<float>(x + i), static_cast<float>(y + j));
            // Both sources are needed. editorGrid holds a piece's entry at its anchor tile alone,
            // while the remaining tiles of a building are known only from the marks in the deco
            // layer. The array is indexed row first.
            if (editorGrid[y + j][x + i] != 0 || (decoLayer && decoLayer->getTileGIDAt(tile) != 0)) return false;
        }
    return true;
}

// Looks the pointer up in the lists without reading through it. pendingUnits is included because a
// new unit waits there until the tick sorts it into its side's list.
bool EditorWorld::isOnMap(EnemyBase* unit) const {
    for (const auto* list : {&pendingUnits, &playerUnits, &enemyUnits, &neutralUnits, &outsiderUnits})
        if (list->contains(unit)) return true;
    return false;
}

// The position is in unitLayer's coordinates. Plain sprites on that layer, such as gates and
// switches, fail the cast and are passed over. Where pieces overlap, the first in child order
// wins.
EnemyBase* EditorWorld::pieceAt(const ember::Vec2& position) const {
    for (ember::Node* child : unitLayer->getChildren()) {
        auto* unit = dynamic_cast<EnemyBase*>(child);
        if (unit && unit != moveMarker && isOnMap(unit) && unit->getBoundingBox().containsPoint(position)) return unit;
    }
    return nullptr;
}

// Turns the template into a playable map in one pass over its tiles, then starts the callbacks and
// builds what depends on the finished layers. Units made here sit in pendingUnits until the first
// tick that gets as far as sorting them.
void EditorWorld::setupMap(ember::TMXTiledMap* map) {
    GameManager* manager = GameManager::getInstance();
    manager->mapSize = map->getMapSize();
    if (ember::Node* stage = map->getChildByTag(1002)) stage->setOpacity(255);
    ember::TMXLayer* stage = map->getLayer("stage");
    ember::TMXLayer* soil = map->getLayer("soil");
    ember::TMXLayer* units = map->getLayer("unit");
    decoLayer = map->getLayer("deco");
    // The layer serves as data: its tiles mark trees, blocked cells and gates, which have sprites
    // of their own.
    if (decoLayer) decoLayer->setVisible(false);

    const int w = static_cast<int>(mapWidthTiles), h = static_cast<int>(mapHeightTiles);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const ember::Vec2 tile(static_cast<float>(x), static_cast<float>(y));
            // A template without a "unit" layer is accepted and just yields no markers.
            const int gid = units ? static_cast<int>(units->getTileGIDAt(tile)) : 0;
            if (gid != 0) {
                ember::logDebug("gid: %d", gid);
                markUnitLayer(x, y, gid, tileCentre(x, y));
                // The marker has done its work; left in place, its tile would be drawn under the
                // unit it created.
                units->removeTileAt(tile);
            }
            // createTree writes kTreeGid over this tile, which the walk grid and the minimap look
            // for.
            if (decoLayer && decoLayer->getTileGIDAt(tile) == 50) createTree(map->getPosition() + tileCentre(x, y));
            // A layer without tiles is not built, so the template seeds its deco layer with one.
            if (decoLayer && decoLayer->getTileGIDAt(tile) == 1) decoLayer->setTileGID(0, tile);
            // About half of the soil tiles switch to a second picture 70 ids further on, so 5
            // becomes 75. groundColour relies on this shift when it gives soil from 71 up a shade
            // of its own. Empty cells and invalid ids stay as they are.
            if (soil && std::rand() % 2 == 0) {
                const uint32_t old = soil->getTileGIDAt(tile);
                if (old >= 1 && old != ember::TMXLayer::kInvalidGID) soil->setTileGID(old + 70, tile);
            }
            // The stage picture is drawn afresh for each cell, whatever the template held there.
            if (stage) stage->setTileGID(static_cast<uint32_t>(groundGid()), tile);
        }

    // finishMission and resumeAfterMission stop and restart the first four of these callbacks by
    // name; popTowerBubble is not among them. A new gameplay callback has to be added in all three
    // places.
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tick));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveStraightShots));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveFallingShots));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::moveGuidedUnits));
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::popTowerBubble));
    loadStoryTables();
    map->setTag(0);
    // The queued units enter two seconds after the start, through releaseQueuedUnits.
    if (!queuedUnits.empty())
        runAction(ember::Sequence::create(ember::DelayTime::create(2.0f),
                                          ember::CallFunc::create([this]() { releaseQueuedUnits(); }), nullptr));
    // Must follow the tile loop: it reads the stage tiles and the tree and building marks that the
    // loop has just written.
    buildWalkGrid();
    selectionDrawNode->clear();
    drawBirds();
}

// Sends twenty birds across the view in a loose wedge. Row r holds r birds, so five full rows make
// 15 and the sixth supplies the last 5.
void EditorWorld::drawBirds() {
    const ember::Vec2 p = getPosition();
    // Subtracting the world's position starts the flock at the same part of the screen wherever
    // the map is scrolled.
    const int x0 = static_cast<int>(600.0f - p.x), y0 = static_cast<int>(100.0f - p.y);
    int made = 0;
    for (int r = 1; made < 20; ++r)
        for (int j = 0; j < r && made < 20; ++j, ++made) {
            ember::Sprite* bird = ember::Sprite::createWithSpriteFrameName("bird0.png");
            if (!bird) return;
            GameManager::getInstance()->playAnimation(bird, ember::StringUtils::formatString("bird%d", std::rand() % 3),
                                                      true, false);
            effectLayer->addChild(bird);
            // Birds in a row are 90 apart and each row starts 45 further left, which centres the
            // rows on one another. The random 200 to 599 then breaks up the pattern.
            const float bx = static_cast<float>(x0 - r * 45 + j * 90 + std::rand() % 400 + 200);
            const float by = static_cast<float>(y0 - r * 90 - j * 100 + std::rand() % 400 + 200);
            bird->setPosition(ember::Vec2(bx, by));
            bird->setRotation(static_cast<float>(std::rand() % 30 + 20));
            const float s = 0.7f + 0.01f * static_cast<float>(std::rand() % 60);
            bird->setScale(s);
            const ember::Vec2 flight(static_cast<float>(std::rand() % 200 + 2000),
                                     static_cast<float>(std::rand() % 400 + 2200));
            // Larger birds cross faster, as if nearer: scale 0.7 takes about 2.9 seconds and scale
            // 1.29 about 1.6. The bird removes itself at the end of its flight.
            bird->runAction(ember::Sequence::create(ember::MoveBy::create(2.0f / s, flight),
                                                    ember::CallFunc::create([bird]() { bird->removeFromParent(); }),
                                                    nullptr));
            bird->runAction(ember::ScaleTo::create(2.0f, 0.7f + 0.01f * static_cast<float>(std::rand() % 60)));
        }
    ember::UserDefault::getInstance()->flush();
}

// Handles one marker: 63 places the camera, 619 and 629 make a gate or a switch, and other ids go
// through kMarkers. Code that depends on gid rather than on type separates markers that share a
// type.
void EditorWorld::markUnitLayer(int x, int y, int gid, const ember::Vec2& centre) {
    const ember::Vec2 tile(static_cast<float>(x), static_cast<float>(y));
    if (gid == 63) {
        // Scrolls the world so that the marker's tile lands in the middle of the view, 50 units to
        // the right.
        setPosition(ember::Vec2(viewSize.width / 2.0f + 50.0f - centre.x, viewSize.height / 2.0f - centre.y));
        ember::logDebug("camera at its start position");
        return;
    }
    if (gid == 619 || gid == 629) {
        const bool gate = gid == 619;
        // Gates and switches are numbered separately, in the order of setupMap's scan: down each
        // column, columns from left to right. The number is part of the stored key, so a gate
        // added to the template can renumber those scanned after it.
        const int n = static_cast<int>(gate ? blockerSprites.size() : triggerSprites.size());
        // Gate n and switch n read the same key, which is what pairs them. With nothing stored,
        // pair 2 starts on and the others start off.
        const bool on = ember::UserDefault::getInstance()->getBoolForKey(
            ember::StringUtils::formatString("blocker_on_%d_%d_%d_%d", 0, -1, -1, n).c_str(), n == 2);
        ember::Sprite* sprite =
            ember::Sprite::createWithSpriteFrameName(gate ? (on ? "blocker0.png" : "blocker5.png") : "trigger.png");
        if (!sprite) return;
        unitLayer->addChild(sprite, 1);
        sprite->setPosition(centre);
        sprite->setTag(n);
        if (gate) {
            // While the gate is on, its non-zero deco tile makes footprintFree refuse the cell.
            if (decoLayer) decoLayer->setTileGID(on ? 138 : 0, tile);
            // Pieces lower on the screen are drawn in front: a bottom edge at y 400 gives -415. A
            // gate that is off drops to -1000, beneath pieces sorted by their height on most of
            // the map.
            sprite->setLocalZOrder(on ? static_cast<int>(-15.0f - sprite->getBoundingBox().origin.y) : -1000);
            // Keeps the tile's coordinates with the sprite, for example "12_7".
            sprite->setName(ember::StringUtils::formatString("%d_%d", x, y));
            blockerSprites.pushBack(sprite);
        } else {
            sprite->setFlippedX(on);
            triggerSprites.pushBack(sprite);
        }
        return;
    }
    const Marker* marker = markerFor(gid);
    if (!marker) return;
    // Type 32 is treated as a building here whatever isBuilding says of it. It borrows type 7's
    // size and gets the castle picture below.
    const bool building = GameManager::isBuilding(marker->type) || marker->type == 32;
    ember::Vec2 position = centre + ember::Vec2(marker->offsetX, marker->offsetY);
    // x moves by -20 to 19 and y by -40 to -1, so units on neighbouring markers do not stand in
    // ranks.
    if (marker->jitter)
        position =
            centre + ember::Vec2(static_cast<float>(std::rand() % 40 - 20), static_cast<float>(std::rand() % 40 - 40));
    const std::string name = marker->name ? marker->name : getUnitBaseName(marker->type);
    // The frame passed here is a placeholder; the right picture is set straight after.
    EnemyBase* unit = createUnit(marker->type, marker->side, building, position, name, 1, "workerAxeStand0.png");
    if (building)
        unit->setSpriteFrame(buildingFrame(marker->type, "castle.png"));
    else
        unit->setSpriteFrame(getUnitFrameName(marker->type));
    if (marker->attackDelay >= 0) unit->attackTriggerSeconds = marker->attackDelay;
    if (marker->heroFlag) unit->isPlayer = true;
    if (marker->type == 30 || marker->type == 31) {
        // Takes 0 to 59 off the speed, so that a group of these units spreads out instead of
        // walking as one.
        unit->speed -= std::rand() % 60;
        // Markers 76 and 77 create the same two types without this flag.
        if (gid == 29 || gid == 30) unit->keepsChasing = true;
    }
    // Overrides the range that createUnit took from the type; markers 5 and 66, also type 1, keep
    // the type's own.
    if (gid == 9) unit->attackRangeSq = 300000;
    // With several such markers the last one scanned becomes the hero.
    if (gid == 5) hero = unit;
    if (gid == 4 || gid == 5 || gid == 14) speakers.pushBack(unit);
    static const int kFacing[] = {4, 19, 20, 27, 28, 39, 87, 88};
    if (GameManager::getInstance()->gameMode == 1)
        for (int facing : kFacing)
            if (gid == facing) {
                unit->facingLeft = false;
                unit->setFlippedX(false);
            }
    const ember::Size size = GameManager::getBuildingSize(marker->type == 32 ? 7 : marker->type);
    // Uses the marker's tile centre, not the shifted position: the offset would otherwise move the
    // blocked tiles along with the picture.
    if (building) placeBuildingOnGrid(centre, static_cast<int>(size.width), static_cast<int>(size.height), true, unit);
    if (marker->type == 7 || marker->type == 32) {
        // A positive y shows the band below the map, so the camera is brought back to the map's
        // lower edge.
        if (getPositionY() > 0.0f) setPositionY(0.0f);
        addFoodCapacity(6);
    }
    if (marker->type == 9) {
        addFoodCapacity(7);
        // A point in the layer's coordinates, computed once from where the building stands now.
        unit->smokeOrigin = unit->getPosition() + ember::Vec2(-18.0f, 110.0f);
        unit->schedule(EMBER_SCHEDULE_SELECTOR(Movable::emitSmokeTick), 1.7f);
    }
    // Flag positions are measured within the building's own picture, since the flag is its child.
    if (marker->type == 7 || marker->type == 32) addFlag(unit, "blueFlag", ember::Vec2(192.0f, 255.0f));
    if (marker->type == 29) addFlag(unit, "redFlag", ember::Vec2(232.0f, 335.0f));
    if (marker->type == 5) addFlag(unit, "propeller", ember::Vec2(134.0f, 206.0f));
    if (marker->type == 5 || marker->type == 6 || marker->type == 7 || marker->type == 8 || marker->type == 32)
        unit->startTrainingTimer();
    // Markers 46, 70 and 78 to 80 all create type 29, so the waves have to be chosen by gid.
    // Marker 70 gets none.
    if (gid == 46) {
        unit->spawnType = 30;
        unit->spawnCount = 1;
        unit->spawnIntervalSeconds = 30;
    } else if (gid >= 78 && gid <= 80) {
        // Indexed by gid - 78: marker 79 gives 3 units of type 23 with an interval of 90.
        static const int kCounts[3] = {5, 3, 2}, kPeriods[3] = {120, 90, 60};
        unit->spawnType = 23;
        unit->spawnCount = kCounts[gid - 78];
        unit->spawnIntervalSeconds = kPeriods[gid - 78];
    } else if (gid == 40) {
        unit->spawnType = 31;
        unit->spawnCount = 1;
        unit->spawnIntervalSeconds = 25;
    }
}

// The common way to make a unit from a marker, a palette entry or a tree. It fills in the type's
// combat values, adds the unit to unitLayer and queues it in pendingUnits. The caller adjusts the
// picture, tag and special values afterwards.
EnemyBase* EditorWorld::createUnit(int type, int side, bool isBuilding, const ember::Vec2& position,
                                   const std::string& name, int scale, const std::string& frameName) {
    const int hp = getUnitHitPoints(type);
    // A body of its own, so that a played map's units take shots and fall on the tiles.
    EditorBody* unit = EditorBody::createUnit(type, hp, getUnitSpeed(type), frameName);
    unit->hp = unit->maxHp = hp;
    unit->setName(name);
    unit->attack = getUnitAttack(type);
    // The sight values are squared distances: 200000 is a reach of about 447 units and 500000
    // about 707.
    switch (type) {
        case 27:
            unit->attackKind = 3;
            unit->sightRangeSq = 200000;
            break;
        case 24:
            unit->attackKind = 1;
            unit->sightRangeSq = 220000;
            break;
        case 23:
            unit->attackKind = 2;
            unit->sightRangeSq = 200000;
            break;
        case 28:
        case 29:
        case 12:
            unit->attackKind = 0;
            unit->sightRangeSq = 400000;
            break;
        case 3:
            unit->attackKind = 0;
            unit->sightRangeSq = 500000;
            break;
        default:
            unit->attackKind = 0;
            unit->sightRangeSq = 200000;
            break;
    }
    unit->attackStyle = type >= 0 && type < 32 ? kAttackStyles[type] : 2;
    unit->splash = type == 3 ? 1 : 0;
    unit->attackRangeSq = getUnitRangeSquared(type);
    unit->attackInterval = getUnitAttackInterval(type);
    switch (type) {
        case 1:
        case 2:
        case 23:
        case 24:
        case 25:
        case 27:
            unit->hitDelay = 0.3f;
            break;
        case 3:
        case 12:
        case 28:
        case 29:
            unit->hitDelay = 0.0f;
            break;
        case 0:
            unit->hitDelay = 0.5f;
            break;
        default:
            unit->hitDelay = 0.2f;
            break;
    }
    // Scales the width alone; the height is left as it is.
    unit->setScaleX(static_cast<float>(scale));
    unit->side = side;
    unit->setPosition(position);
    unit->destination = position;
    // The lower a unit stands, the further in front it is drawn. For player and enemy ground units
    // the tick later replaces this by an order taken from the bounding box.
    unit->setLocalZOrder(static_cast<int>(-position.y));
    unit->isEnemy = side == 1;
    // The unit belongs to no side's list until sortPendingUnits runs, so code that needs it at
    // once must use the returned pointer.
    pendingUnits.pushBack(unit);
    unit->isBuilding = isBuilding;
    if (isBuilding) unit->isUncommandable = true;
    unitLayer->addChild(unit);
    if (type == 4) {
        unit->isAir = true;
        // Ground units on the map have orders of zero or below, so 10 keeps this type above them.
        // The tick leaves the order of air units alone.
        unit->setLocalZOrder(10);
    }
    return unit;
}

// Places a palette entry with its top left tile at the given one. Null does not always mean
// refusal: a tree is placed and still returns null. Even a refused entry has already erased what
// stood on the tile.
EnemyBase* EditorWorld::placeObjectAt(int entry, const ember::Vec2& tile) {
    if (!tileInGrid(tile)) return nullptr;
    const int x = static_cast<int>(tile.x), y = static_cast<int>(tile.y);
    const ember::Vec2 centre = tileCentre(x, y);
    // Must come before footprintFree, which would otherwise find the old piece on the tile and
    // refuse.
    eraseAt(tile);
    const int type = getPaletteUnitType(entry);
    // An entry without a unit type therefore works as an eraser.
    if (type < 0) return nullptr;
    const ember::Size size = GameManager::getBuildingSize(type);
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    // What stood on the tile itself gave way; the rest of the footprint must be free, or the map
    // would hold pieces over one another. A refused entry leaves no cell behind that no unit
    // stands for. The footprint covers x..x+w-1 and y..y+h-1: it may end on the last column or row.
    if (!footprintFree(x, y, w, h)) return nullptr;
    // Only the anchor tile records the entry, so a building counts once however many tiles it
    // covers.
    editorGrid[y][x] = entry;
    if (entry == 1) {
        createTree(centre);
        return nullptr;
    }
    // The mine is made as neutral, side 2; the other units placed here belong to the player's
    // side.
    EnemyBase* unit = entry == 2 ? createUnit(11, 2, true, centre, "mine", 1, "mine.png")
                                 : createUnit(type, 0, GameManager::isBuilding(type), centre, getUnitBaseName(type), 1,
                                              getUnitFrameName(type));
    // Packs the tile into one number: in a grid 100 wide, tile (7, 3) gives 307, and remainder and
    // quotient by gridWidth give it back.
    unit->setTag(x + gridWidth * y);
    unit->setSpriteFrame(getUnitFrameName(unit->unitType));
    // Neither stay nor attack chosen yet, and no delay; an orc castle sends its waves as often as
    // it may.
    unit->orderState = -1;
    unit->attackTriggerSeconds = type == CustomMap::kWaveCastle ? CustomMap::kLeastWaveMinutes : 0;
    if (unit->isBuilding) {
        // Comes before the shift below, because the footprint must be anchored on the tile that
        // was chosen.
        placeBuildingOnGrid(tileCentre(x, y), w, h, true, unit);
        // Moves the picture from the anchor tile's centre to the footprint's centre. A 3 by 2
        // building moves 50 right and 25 down; y falls because the rows run downwards.
        unit->setPosition(unit->getPosition() + ember::Vec2((w - 1) * 25.0f, -(h - 1) * 25.0f));
        unit->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
    }
    return unit;
}

// A tree is a neutral unit of type 22 plus a kTreeGid tile in the deco layer. The unit gives the
// picture, while the tile is what footprintFree, buildWalkGrid and drawMinimap look at, so whoever
// removes one must remove the other.
void EditorWorld::createTree(const ember::Vec2& position) {
    EnemyBase* tree = createUnit(22, 2, false, position, "tree", 1,
                                 ember::StringUtils::formatString("tree2_%d.png", std::rand() % 5));
    // createUnit sets this for buildings alone, and a tree is not one.
    tree->isUncommandable = true;
    const ember::Vec2 tile = tileAtPosition(position);
    tree->setTag(static_cast<int>(tile.x) + gridWidth * static_cast<int>(tile.y));
    tree->setPosition(position);
    tree->setLocalZOrder(static_cast<int>(-tree->getBoundingBox().origin.y));
    // The position may lie outside the grid; such a tree is still created but marks no tile.
    if (decoLayer && tileInGrid(tile)) decoLayer->setTileGID(kTreeGid, tile);
}

// anchorCentre is the centre of the top left tile. The footprint is also stored in the unit, where
// drawMinimap reads it. Without a unit just the tiles are marked or cleared.
void EditorWorld::placeBuildingOnGrid(const ember::Vec2& anchorCentre, int w, int h, bool block, EnemyBase* unit) {
    setBlockedArea(anchorCentre, w, h, block);
    if (!unit) return;
    unit->footprintTile = tileAtPosition(anchorCentre);
    unit->footprintSize = ember::Vec2(static_cast<float>(w), static_cast<float>(h));
}

// The default doubles as the sign for "no picture" in buildingFrame, so changing it means changing
// the comparison there.
std::string EditorWorld::getUnitFrameName(int type) {
    switch (type) {
        case 1:
            return "swordmanStand0.png";
        case 2:
            return "archerStand0.png";
        case 3:
            return "catapult0.png";
        case 4:
            return "helicopter0.png";
        case 5:
            return "airport.png";
        case 6:
            return "barracks.png";
        case 7:
            return "castle.png";
        case 8:
            return "factory.png";
        case 9:
            return "farm.png";
        case 10:
            return "lumberMill.png";
        case 11:
            return "mine.png";
        case 12:
            return "watcherTower.png";
        case 22:
        case 44:
            return "tree3_0.png";
        case 23:
            return "orcAxeStand0.png";
        case 24:
            return "orcSpearStand0.png";
        case 25:
            return "goblinStand0.png";
        case 26:
            return "goblinBombStand0.png";
        case 27:
            return "trollStand0.png";
        case 28:
            return "bunker.png";
        case 29:
            return "hq.png";
        case 30:
            return "zombieOrc0.png";
        case 31:
            return "zombieHuman0.png";
        case 38:
            return "undergroundBunker.png";
        case 39:
            return "trigger.png";
        case 40:
            return "wizardStand0.png";
        case 41:
            return "alter.png";
        case 42:
            return "axeport.png";
        case 43:
            return "statueHouse.png";
        case 45:
            return "goblinAxeStand0.png";
        case 46:
            return "barbecue.png";
        default:
            return "workerAxeStand0.png";
    }
}

// Redraws the moving units and the view frame. Buildings are left to drawMinimap, which runs far
// less often. Hidden enemies and outsiders are skipped, while player units are marked whether
// visible or not.
void EditorWorld::drawMinimapUnits() {
    if (!minimapUnits) return;
    minimapUnits->clear();
    const float half = minimapTileSize / 2.0f;
    auto mark = [&](EnemyBase* unit, const ember::Color4F& colour) {
        // Half a cell is taken off so that the square is centred on the unit.
        const ember::Vec2 at = unit->getPosition() * minimapScale + minimapOrigin - ember::Vec2(half, half);
        minimapUnits->drawSolidRect(at, at + ember::Vec2(minimapTileSize, minimapTileSize), colour);
    };
    for (EnemyBase* unit : playerUnits)
        if (!unit->isBuilding) mark(unit, unit->isPlayer ? ember::Color4F::YELLOW : ember::Color4F::GREEN);
    for (EnemyBase* unit : enemyUnits)
        if (!unit->isBuilding && unit->isVisible()) mark(unit, ember::Color4F::RED);
    for (EnemyBase* unit : outsiderUnits)
        if (!unit->isBuilding && unit->isVisible()) mark(unit, ember::Color4F::YELLOW);
    minimapUnits->drawRect(
        minimapViewRect.origin,
        minimapViewRect.origin + ember::Vec2(minimapViewRect.size.width, minimapViewRect.size.height),
        ember::Color4F::WHITE);
}

void EditorWorld::addFoodCapacity(int amount) {
    foodCapacity += amount;
    // The editor's HUD has no food label: the count is kept for the story HUD that shows it.
}

// Brings the waiting units in as enemies, putting them straight into the lists without passing
// through pendingUnits. Points are handed out from the front: with three units and two points, the
// third stays where it is. Points left over are dropped, so they cannot reach a later group.
void EditorWorld::releaseQueuedUnits() {
    for (EnemyBase* unit : queuedUnits) {
        enemyUnits.pushBack(unit);
        if (auto* body = dynamic_cast<EditorBody*>(unit)) {
            bodies.pushBack(body);
            spawnerUnits.pushBack(body);
        }
        if (queuedPoints->count() > 0) {
            unit->setPosition(queuedPoints->getControlPointAtIndex(0));
            queuedPoints->removeControlPointAtIndex(0);
        }
        showBombEffect(unit);
    }
    while (queuedPoints->count() > 0) queuedPoints->removeControlPointAtIndex(0);
    queuedUnits.clear();
}

// A short burst over the unit: it grows for 0.3 seconds, shrinks for 0.2 and removes itself. The
// spin is set for a full second, so it is cut off about halfway, near 200 degrees.
void EditorWorld::showBombEffect(EnemyBase* unit) {
    ember::Sprite* bomb = ember::Sprite::createWithSpriteFrameName("bombEffect0.png");
    if (!bomb) return;
    unit->addChild(bomb);
    bomb->setPosition(ember::Vec2(unit->getContentSize().width / 2.0f, unit->getContentSize().height / 2.0f));
    bomb->setScale(0.5f);
    bomb->runAction(ember::RotateBy::create(1.0f, 400.0f));
    bomb->runAction(ember::Sequence::create(ember::ScaleTo::create(0.3f, 1.5f), ember::ScaleTo::create(0.2f, 0.1f),
                                            ember::CallFunc::create([bomb]() { bomb->removeFromParent(); }), nullptr));
}
