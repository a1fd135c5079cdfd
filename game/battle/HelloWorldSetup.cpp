/*
 * Turns a loaded tile map into a running battle. setupMap walks the tiles, hands the GIDs of the
 * "unit" layer to createMarker and removes those tiles, plants trees and varies the ground.
 * createMarker tries the network start marks, then the unit table, then the building table, and
 * last a switch for marks with rules of their own. A continued battle skips the markers and takes
 * its units from loadSavedBattle. The walk grid, the raid's change of sides and the hero deck
 * follow, and they depend on the units already being there.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// What a marker GID of the "unit" layer places: a unit of a type and side.
enum Extra : unsigned {
    kNone = 0,
    kTypeName = 1u << 0,     // the name argument is the type's name
    // x moves by -20 to 19 and y by -40 to -1, so units from neighbouring marks do not stand in a
    // strict grid.
    kRandomOffset = 1u << 1, // P + (rand() % 40 - 20, rand() % 40 - 40)
    kFacesRight = 1u << 2,   // faces right in story mode
    kUncommandable = 1u << 3,
    kZombie = 1u << 4,  // speed lowered by rand() % 60
    kChasing = 1u << 5, // keepsChasing
    // The unit is also put in storyActors, in the order in which the map walk meets the marks.
    kStoryActor = 1u << 6,
};

// One row says what a GID creates. {27, 23, 1, nullptr, kRandomOffset | kFacesRight, 180, nullptr}
// puts a unit of type 23 on side 1 near the tile, with the type's own name and an
// attackTriggerSeconds of 180.
struct UnitMarker {
    uint32_t gid;
    int type;
    int side;
    const char* name; // null: the type's name
    unsigned extra;
    int trigger; // attackTriggerSeconds, -1 none
    // Set as the node's name after creation, in place of the name passed to createUnit; null
    // leaves that one. GID 5 is created as "swordman" and then named "hero".
    const char* nodeName;
};

// A GID may stand in one row: the search returns the first match. This table is also asked before
// the buildings and the switch, so a GID added here hides the same one there. Rows may differ in
// the trigger alone, as 19, 27, 28 and 39 do for type 23 with -1, 180, 60 and 300.
constexpr UnitMarker kUnitMarkers[] = {
    {4, 23, 2, nullptr, kFacesRight | kStoryActor, -1, "orc"},
    {5, 1, 0, "swordman", kStoryActor, -1, "hero"},
    {6, 3, 0, "catapult", kNone, -1, nullptr},
    {7, 4, 0, "helicopter", kNone, -1, nullptr},
    {8, 0, 0, nullptr, kNone, -1, nullptr},
    {9, 1, 0, "swordman", kNone, -1, nullptr},
    {10, 2, 0, "archer", kNone, -1, nullptr},
    {14, 34, 1, "wizard", kStoryActor, -1, "undead"},
    {16, 27, 1, "troll", kNone, -1, nullptr},
    {17, 26, 1, nullptr, kNone, -1, nullptr},
    {18, 25, 1, "goblin", kNone, -1, nullptr},
    {19, 23, 1, nullptr, kRandomOffset | kFacesRight, -1, nullptr},
    {20, 24, 1, nullptr, kFacesRight, -1, nullptr},
    {26, 24, 1, nullptr, kNone, 180, nullptr},
    {27, 23, 1, nullptr, kRandomOffset | kFacesRight, 180, nullptr},
    {28, 23, 1, nullptr, kRandomOffset | kFacesRight, 60, nullptr},
    {29, 30, 1, nullptr, kChasing | kZombie, -1, nullptr},
    {30, 31, 1, nullptr, kChasing | kZombie, -1, nullptr},
    {36, 27, 1, "troll", kNone, 300, nullptr},
    {37, 26, 1, nullptr, kNone, 150, nullptr},
    {38, 25, 1, "goblin", kNone, 120, nullptr},
    {39, 23, 1, nullptr, kRandomOffset | kFacesRight, 300, nullptr},
    {65, 0, 3, nullptr, kNone, -1, nullptr},
    {66, 1, 3, "swordman", kNone, -1, nullptr},
    {67, 2, 3, "archer", kNone, -1, nullptr},
    {71, 3, 1, "catapult", kNone, -1, nullptr},
    {72, 4, 1, "helicopter", kNone, -1, nullptr},
    {73, 0, 1, "worker", kNone, -1, nullptr},
    {74, 1, 1, "swordman", kNone, -1, nullptr},
    {75, 2, 1, "archer", kNone, -1, nullptr},
    {76, 30, 1, nullptr, kZombie, -1, nullptr},
    {77, 31, 1, nullptr, kZombie, -1, nullptr},
    {84, 27, 0, "troll", kUncommandable, -1, nullptr},
    {85, 26, 0, nullptr, kUncommandable, -1, nullptr},
    {86, 25, 0, "goblin", kUncommandable, -1, nullptr},
    {87, 24, 0, nullptr, kUncommandable | kFacesRight, -1, nullptr},
    {88, 23, 0, nullptr, kUncommandable | kRandomOffset | kFacesRight, -1, nullptr},
    {91, 45, 0, "orc worker", kNone, -1, nullptr},
    {92, 40, 0, nullptr, kNone, -1, nullptr},
    {106, 27, 3, nullptr, kNone, -1, nullptr},
    {107, 26, 3, nullptr, kNone, -1, nullptr},
    {108, 25, 3, nullptr, kNone, -1, nullptr},
    {109, 23, 3, nullptr, kNone, -1, nullptr},
    {110, 24, 3, nullptr, kNone, -1, nullptr},
    {116, 45, 3, nullptr, kNone, -1, nullptr},
    {117, 40, 3, nullptr, kNone, -1, nullptr},
    {118, 40, 1, nullptr, kNone, -1, nullptr},
    {124, 27, 0, "troll", kNone, -1, nullptr},
    {125, 26, 0, nullptr, kNone, -1, nullptr},
    {126, 25, 0, "goblin", kNone, -1, nullptr},
    {127, 23, 0, nullptr, kRandomOffset, -1, nullptr},
    {128, 24, 0, nullptr, kNone, -1, nullptr},
    {129, 47, 0, nullptr, kNone, -1, nullptr},
};

const UnitMarker* findUnitMarker(uint32_t gid) {
    for (const UnitMarker& marker : kUnitMarkers)
        if (marker.gid == gid) return &marker;
    return nullptr;
}

// A plain building marker: type, name and frame, offset from P, footprint, flags.
struct BuildingMarker {
    uint32_t gid;
    int type;
    int side;
    const char* name;
    const char* frame;
    // Shifts the building's node from P. The footprint is laid from P itself, so changing the
    // offset moves the picture but not the blocked ground.
    float dx, dy;
    int width, height;
    bool delivered;
    bool uncommandable;
};

// For buildings that need little beyond these columns. Castles, hqs and farms, with their
// spawners, smoke or food, are made in createMarker's switch.
constexpr BuildingMarker kBuildingMarkers[] = {
    {55, 10, 0, "lumberMill", "lumberMill.png", 50, -50, 3, 3, false, false},
    {56, 5, 0, "airport", "airport.png", 50, -50, 3, 3, false, false},
    {57, 11, 2, "mine", "mine.png", 50, -50, 3, 3, false, false},
    {58, 6, 0, "barracks", "barracks.png", 50, -50, 3, 3, false, false},
    {60, 12, 0, "watcherTower", "watcherTower.png", 25, 0, 2, 2, true, false},
    {68, 8, 0, "factory", "factory.png", 50, -50, 3, 3, false, false},
    {69, 28, 1, "bunker", "bunker.png", 50, 0, 2, 2, true, false},
    {81, 41, 2, "temple", "bunker.png", 25, 0, 3, 3, false, false},
    {89, 28, 0, "bunker", "bunker.png", 50, 0, 2, 2, true, true},
    {93, 7, 0, "hq", "hq.png", 75, -25, 4, 3, true, false},
    {95, 10, 1, "lumberMill", "lumberMill.png", 50, -50, 3, 3, false, false},
    {96, 5, 1, "airport", "airport.png", 50, -50, 3, 3, false, false},
    {98, 6, 1, "barracks", "barracks.png", 50, -50, 3, 3, false, false},
    {100, 12, 1, "watcherTower", "watcherTower.png", 25, 0, 2, 2, true, false},
};

const BuildingMarker* findBuildingMarker(uint32_t gid) {
    for (const BuildingMarker& marker : kBuildingMarkers)
        if (marker.gid == gid) return &marker;
    return nullptr;
}

// Null when the frame is not in the cache, so the caller has to test the result.
ember::Sprite* spriteOfFrame(const char* name) {
    ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    return frame ? ember::Sprite::createWithSpriteFrame(frame) : nullptr;
}

// A flag (or propeller) at a point of the building's picture, running its loop. A building drawn
// by the unit batch takes only children of its own texture, so a flag of another sheet stands
// beside it instead.
void addFlag(Movable* building, const char* frame, const char* animation, const ember::Vec2& at,
             ember::Node* unitNode) {
    ember::Sprite* flag = spriteOfFrame(frame);
    if (!flag) return;
    GameManager::getInstance()->playAnimation(flag, animation, true, false);
    flag->setPosition(at);
    if (!building->getBatchNode() || flag->getTexture() == building->getTexture()) {
        building->addChild(flag);
        return;
    }
    flag->setPosition(building->getBoundingBox().origin + at);
    unitNode->addChild(flag, building->getLocalZOrder() + 1);
}

} // namespace

void HelloWorld::createMarker(uint32_t gid, int x, int y) {
    GameManager* manager = GameManager::getInstance();
    const ember::Vec2 p = tileToPosition(static_cast<float>(x), static_cast<float>(y));
    const bool story = manager->gameMode == 1;
    // Has to come before the tables: 8 and 65 also have rows there, which would create plain units
    // on both devices without telling the other one.
    if (networkBattle && (gid == 8 || gid == 59 || gid == 64 || gid == 65)) {
        createNetworkPlayerMarker(gid, p);
        return;
    }

    if (const UnitMarker* marker = findUnitMarker(gid)) {
        ember::Vec2 at = p;
        if (marker->extra & kRandomOffset) {
            // Two statements fix the order of the rand() calls, x first. As arguments of one call
            // their order would be unspecified.
            float ox = static_cast<float>(std::rand() % 40 - 20);
            float oy = static_cast<float>(std::rand() % 40 - 40);
            at += ember::Vec2(ox, oy);
        }
        std::string name = marker->name ? marker->name : GameManager::getUnitName(marker->type);
        EnemyBase* unit = createUnit(marker->type, marker->side, false, at, name, 1, "workerAxeStand1.png");
        if (marker->nodeName) unit->setName(marker->nodeName);
        if (marker->extra & kStoryActor) storyActors.pushBack(unit);
        if ((marker->extra & kFacesRight) && story) unit->setFacingRight(true);
        if (marker->extra & kUncommandable) unit->isUncommandable = true;
        if (marker->extra & kChasing) unit->keepsChasing = true;
        if (marker->extra & kZombie) unit->speed -= std::rand() % 60;
        // With -1 the value set by createUnit stays.
        if (marker->trigger >= 0) unit->attackTriggerSeconds = marker->trigger;
        if (gid == 67) ember::logDebug("archer ready");
        return;
    }
    if (const BuildingMarker* marker = findBuildingMarker(gid)) {
        EnemyBase* building = createUnit(marker->type, marker->side, true, p + ember::Vec2(marker->dx, marker->dy),
                                         marker->name, 1, marker->frame);
        // Type 11 takes its id from neutralCounter instead of the one createUnit gave it.
        if (marker->type == 11) {
            building->setTag(0);
            building->unitId = neutralCounter++;
        }
        building->deliveredFlag = marker->delivered;
        building->isUncommandable = marker->uncommandable;
        // Takes the marker's own point as the corner tile, without the dx and dy used for the
        // picture.
        placeBuildingOnGrid(p, marker->width, marker->height, true, building);
        if (gid == 93) addFlag(building, "redFlag0.png", "redFlag", ember::Vec2(232.0f, 335.0f) * unitScale, unitNode);
        if (marker->type == 5)
            addFlag(building, "airportPropeller0.png", "propeller", ember::Vec2(134.0f, 206.0f) * unitScale, unitNode);
        // Production buildings train from the start.
        if (gid == 56 || gid == 58 || gid == 68 || gid == 93 || gid == 96 || gid == 98) building->startTrainingTimer();
        return;
    }
    switch (gid) {
        case 40:
        case 59:
        case 64:
        case 99: {
            // Castles: 64 is the second player's, a third-side castle outside network battles.
            int type = gid == 40 ? 32 : 7;
            // 59 gives side 0, 64 side 3, and both 40 and 99 side 1. What sets 40 apart is its
            // type 32 and the spawning below.
            int side = gid == 59 ? 0 : (gid == 64 ? 3 : 1);
            // The casts cut the position to whole numbers: P = (110.5, 240.25) gives (185, 190).
            ember::Vec2 at(static_cast<float>(static_cast<int>(p.x + 75.0f)),
                           static_cast<float>(static_cast<int>(p.y - 50.0f)));
            // Type 32 borrows the frame of type 7, so both castles look alike.
            EnemyBase* castle =
                createUnit(type, side, true, at, GameManager::getUnitName(type), 1, getUnitFrameName(7));
            if (gid == 59) addFoodCapacity(6);
            if (getPositionY() > 0.0f) setPositionY(0.0f);
            placeBuildingOnGrid(p, 4, 3, true, castle);
            castle->startTrainingTimer();
            addFlag(castle, "blueFlag0.png", "blueFlag", ember::Vec2(192.0f, 255.0f) * unitScale, unitNode);
            if (gid == 40) {
                castle->spawnCount = 1;
                castle->spawnIntervalSeconds = 25;
                castle->spawnType = 31;
            }
            return;
        }
        case 46:
        case 70:
        case 78:
        case 79:
        case 80:
        case 90: {
            EnemyBase* hq = createUnit(29, gid == 90 ? 0 : 1, true, p + ember::Vec2(150.0f, -50.0f), "hq", 1, "hq.png");
            hq->deliveredFlag = true;
            hq->isUncommandable = gid == 90;
            placeBuildingOnGrid(p, 4, 3, true, hq);
            addFlag(hq, "redFlag0.png", "redFlag", ember::Vec2(232.0f, 335.0f) * unitScale, unitNode);
            // Columns are GID, spawned type, seconds between spawns and units per spawn: 78 sends
            // five of type 23 at an interval of 120 seconds. 70 and 90 have no row and keep the
            // values createUnit set.
            const int spawners[][4] = {{46, 30, 30, 1}, {78, 23, 120, 5}, {79, 24, 90, 3}, {80, 23, 60, 2}};
            for (const auto& s : spawners)
                if (static_cast<uint32_t>(s[0]) == gid) {
                    hq->spawnType = s[1];
                    hq->spawnIntervalSeconds = s[2];
                    hq->spawnCount = s[3];
                }
            return;
        }
        case 54:
        case 94: {
            EnemyBase* farm =
                createUnit(9, gid == 54 ? 0 : 1, true, p + ember::Vec2(100.0f, 0.0f), "farm", 1, "farm.png");
            addFoodCapacity(7);
            placeBuildingOnGrid(p, 3, 2, true, farm);
            farm->smokeOrigin = farm->getPosition() + ember::Vec2(-18.0f, 110.0f);
            farm->schedule(EMBER_SCHEDULE_SELECTOR(Movable::emitSmokeTick), 1.7f);
            return;
        }
        case 61:
            createGate(x, y);
            return;
        case 62:
            supportPoints->addControlPoint(p);
            return;
        case 130:
            // setupMap places the deck's heroes on these points by index, in the order of the
            // walk: down one column of tiles, then the next.
            spawnPoints->addControlPoint(p);
            return;
        case 63:
            if (!networkBattle) {
                // Moves the world so that P comes to the middle of the screen, 50 world units to
                // the right. With a width of 960, zoom 1 and P.x = 700 the world goes to 480 + 50
                // - 700 = -170, and P shows at 530. Network battles centre on the player's own
                // castle instead.
                setPosition(ember::Vec2(visibleSize.width * 0.5f + zoom * 50.0f - p.x * zoom,
                                        visibleSize.height * 0.5f - p.y * zoom));
                ember::logDebug("camera at its start position");
            }
            return;
        default:
            return;
    }
}

// Gates are numbered in the order the walk finds them. The number is the tag, the index in
// blockers and the end of the key under which the state is stored, so moving a gate on the map can
// give it another gate's state.
void HelloWorld::createGate(int x, int y) {
    int n = static_cast<int>(blockers.size());
    char key[64];
    std::snprintf(key, sizeof key, "blocker_on_%d_%d_%d_%d", 0, -1, -1, n);
    // Without a stored value the third gate, number 2, is on and the others are off.
    bool on = ember::UserDefault::getInstance()->getBoolForKey(key, n == 2);
    ember::Sprite* gate = spriteOfFrame(on ? "blocker0.png" : "blocker5.png");
    // An empty sprite still takes the gate's place in blockers; without it the later gates would
    // get other numbers and keys.
    if (!gate) gate = ember::Sprite::create();
    TilePoint tile{static_cast<float>(x), static_cast<float>(y)};
    setTileGidChecked(decoLayer, on ? 138 : 0, tile);
    unitNode->addChild(gate, 1);
    gate->setPosition(tileToPosition(tile.x, tile.y));
    // Comes after setPosition because the depth is read from the placed box: the lower a gate
    // stands, the further in front it is drawn. A gate that is off goes to -1000, far behind the
    // units.
    gate->setLocalZOrder(on ? static_cast<int>(-15.0f - gate->getBoundingBox().getMinY()) : -1000);
    gate->setTag(n);
    blockers.pushBack(gate);
    char name[32];
    std::snprintf(name, sizeof name, "%d_%d", x, y);
    gate->setName(name);
}

void HelloWorld::setupMap(ember::TMXTiledMap* map) {
    GameManager* manager = GameManager::getInstance();
    if (manager->stageIndex != -1) {
        addGold(0);
        addLumber(0);
        // A continued battle gets its gold and lumber from the save, so the starting amounts would
        // come on top.
        if (!networkBattle && !manager->continueSavedBattle) {
            addGold(1500);
            addLumber(1000);
        }
    }
    manager->mapSize = map->getMapSize();
    // The HUD is a node as well as the world's view of it: the message goes on that node.
    if (auto* hudNode = dynamic_cast<ember::Node*>(hud)) {
        if (map->getTag() == -5)
            manager->showMessage(LanguageManager::getInstance()->getString("found a shop"), hudNode);
        if (map->getTag() == -3)
            manager->showMessage(LanguageManager::getInstance()->getString("suitcase room"), hudNode);
    }
    if (ember::Node* stageLayer = map->getChildByTag(1002)) stageLayer->setOpacity(255);

    ember::TMXLayer* stageLayer = map->getLayer("stage");
    soilLayer = map->getLayer("soil");
    ember::TMXLayer* unitLayer = map->getLayer("unit");
    decoLayer = map->getLayer("deco");
    // Hidden because the layer serves as data: its GIDs mark trees and gates, which are shown as
    // sprites.
    if (decoLayer) decoLayer->setVisible(false);

    const int width = static_cast<int>(map->getMapSize().width);
    const int height = static_cast<int>(map->getMapSize().height);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const ember::Vec2 tile(static_cast<float>(x), static_cast<float>(y));
            uint32_t gid = unitLayer ? unitLayer->getTileGIDAt(tile) : 0;
            if (gid != 0) {
                if (!manager->continueSavedBattle) createMarker(gid, x, y);
                // Done for continued battles and unknown GIDs too, so that no marker picture stays
                // on the map.
                unitLayer->removeTileAt(tile);
            }
            // In a continued battle the trees come back as records of type 22, and planting them
            // here would double them.
            if (decoLayer && !manager->continueSavedBattle && decoLayer->getTileGIDAt(tile) == 50) {
                plantTree(map->getPosition() + tileToPosition(tile.x, tile.y), {tile.x, tile.y});
            }
            // About half of the soil tiles change to the tile 70 further on, such as 5 to 75. GIDs
            // above 129 are left as they are.
            if (soilLayer && std::rand() % 2 == 0) {
                uint32_t soil = soilLayer->getTileGIDAt(tile);
                if (soil >= 1 && soil <= 129) soilLayer->setTileGID(soil + 70, tile);
            }
            if (stageLayer) {
                // Repeating 24 gives it 3 chances in 12. A draw of index 1 is drawn again and
                // stays 2 in one case of three, otherwise it turns to 21, so 2 comes up on 1 tile
                // in 36 and 21 on 5 in 36.
                static const uint32_t ground[12] = {1, 2, 3, 11, 12, 13, 21, 22, 23, 24, 24, 24};
                int r = std::rand() % 12;
                uint32_t gidOut = ground[r];
                if (r == 1) gidOut = std::rand() % 3 == 0 ? 2 : 21;
                stageLayer->setTileGID(gidOut, tile);
            }
        }

    // Runs after the walk, which has set decoLayer and cleared the markers, and before
    // buildWalkGrid, since restored trees write into decoLayer.
    if (manager->continueSavedBattle) loadSavedBattle();
    // The battle's start ends the continue state, so that the next battle is a fresh one.
    runAction(ember::Sequence::createWithTwoActions(ember::DelayTime::create(1.5f),
                                                    ember::CallFunc::create([this] { onBattleStart(); })));
    scheduleTick();
    for (bool& flag : manager->storyMapFlags) flag = false;
    map->setTag(0);
    buildWalkGrid();
    if (debugDraw) debugDraw->clear();
    if (hud)
        for (int i = 0; i < 6; ++i) hud->setMenuButton(i, -1);
    releaseHunters();
    launchBirds();

    // Turns the side 0 units still waiting in newUnits into enemies. It stands before the building
    // check, which would otherwise count their buildings as the player's, and before the deck,
    // whose heroes must stay on side 0.
    if (isRaid())
        for (Movable* unit : newUnits)
            if (unit->side == 0) {
                unit->side = 1;
                unit->isEnemy = true;
            }

    hadBuildingsAtStart = false;
    for (const ember::Vector<Movable*>* list : {&ownUnits, &newUnits})
        for (Movable* unit : *list)
            if (unit->isBuilding && (list == &ownUnits || unit->side == 0)) hadBuildingsAtStart = true;
    // A player who starts without a building gets no deck: emptying the spawn points makes the
    // condition below fail.
    if (!hadBuildingsAtStart)
        while (spawnPoints->count() > 0) spawnPoints->removeControlPointAtIndex(spawnPoints->count() - 1);

    // A hero arena places the decks itself (setupHeroArena).
    if (spawnPoints->count() > 0 && manager->gameMode != -1 && hud && !hud->raidMode && difficulty != 3 &&
        !isHeroArena(battleType)) {
        // The records belong to this function from here on. They are deleted after the loop,
        // including those it skips, so nothing may keep a pointer to an entry.
        std::vector<UnitRecord*> deck = manager->loadHeroDeck();
        for (size_t i = 0; i < deck.size(); ++i) {
            UnitRecord* entry = deck[i];
            if (!entry || entry->unitType < 0) continue;
            // A deck longer than the way points stacks the rest on the last one.
            size_t point = std::min(i, spawnPoints->count() - 1);
            EnemyBase* hero =
                createUnit(entry->unitType, 0, false, spawnPoints->getControlPointAtIndex(static_cast<int>(point)),
                           GameManager::getUnitName(entry->unitType), 1, "workerAxeStand1.png");
            applyUnitLevel(hero, entry->level);
            // i counts the deck's slots, not the heroes created. If slot 2 is empty, five heroes
            // take the field and the one in slot 6 still goes to the reserve.
            if (i < 6) {
                fieldHeroes.pushBack(hero);
                const int z = static_cast<int>(-hero->getBoundingBox().getMinY());
                hero->setLocalZOrder(z);
                if (hero->skeleton) hero->skeleton->setLocalZOrder(z);
            } else {
                reserveHeroes.pushBack(hero);
                hero->setVisible(false);
                if (hero->skeleton) hero->skeleton->setVisible(false);
                // updateMissions needs newUnits empty to call the enemies destroyed, so a hidden
                // hero left in it could hold back the win. The hero is put in reserveHeroes before
                // it leaves this list.
                newUnits.eraseObject(hero);
            }
        }
        for (UnitRecord* entry : deck) delete entry;
    }
    ember::UserDefault::getInstance()->flush();
    if (networkBattle) MultiplayManager::getInstance()->sendPing();
}

// Creates the local player's start unit for a mark and announces it to the other device, or notes
// where the opponent's will appear. The local player is side 0 on both devices, whichever pair of
// marks is its own. Expects one of the GIDs 8, 59, 64 and 65; createMarker filters for them.
void HelloWorld::createNetworkPlayerMarker(uint32_t gid, const ember::Vec2& p) {
    MultiplayManager* peer = MultiplayManager::getInstance();
    // Each device creates its own player's marks and announces them; the opponent's come as messages.
    const bool mine = peer->isFirstInRoom ? (gid == 8 || gid == 59) : (gid == 65 || gid == 64);
    if (!mine) {
        // The opponent's start units appear where its device creates them: these marks.
        if (gid == 8 || gid == 65) {
            opponentStart.workerMarked = true;
            // Cut to whole numbers like the int32_t coordinates in sendCreateUnit, so the noted
            // place equals the announced one. P = (310.6, 95.4) gives the worker (310, 95) and the
            // castle (385, 45).
            opponentStart.worker = ember::Vec2(std::trunc(p.x), std::trunc(p.y));
        } else {
            opponentStart.castleMarked = true;
            opponentStart.castle = ember::Vec2(std::trunc(p.x + 75.0f), std::trunc(p.y - 50.0f));
        }
        return;
    }
    const bool orc = peer->myRace == 1;
    if (gid == 8 || gid == 65) {
        const int type = orc ? 45 : 0;
        EnemyBase* worker = createUnit(type, 0, false, p, GameManager::getUnitName(type), 1, "workerAxeStand1.png");
        peer->sendCreateUnit(worker->unitId, type, static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), 0);
        return;
    }
    // The look chooses the frame and is sent to the other device as the type, while the unit
    // created here is of type 7 for both races.
    const int look = orc ? 29 : 7;
    const ember::Vec2 at(static_cast<float>(static_cast<int>(p.x + 75.0f)),
                         static_cast<float>(static_cast<int>(p.y - 50.0f)));
    EnemyBase* castle = createUnit(7, 0, true, at, GameManager::getUnitName(7), 1, getUnitFrameName(look));
    // The orc castle is an hq by name as well: its radial menu trains orc workers by that name.
    if (orc) {
        castle->setName("hq");
        castle->animationName = "hq";
    }
    // As every other castle: without its timer a worker queued here would never come out.
    castle->startTrainingTimer();
    peer->sendCreateUnit(castle->unitId, look, static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), 0);
    addFoodCapacity(6);
    if (getPositionY() > 0.0f) setPositionY(0.0f);
    placeBuildingOnGrid(p, 4, 3, true, castle);
    if (orc)
        addFlag(castle, "redFlag0.png", "redFlag", ember::Vec2(232.0f, 335.0f) * unitScale, unitNode);
    else
        addFlag(castle, "blueFlag0.png", "blueFlag", ember::Vec2(192.0f, 255.0f) * unitScale, unitNode);
    // The same centring as marker 63, which createMarker ignores in network battles.
    setPosition(
        ember::Vec2(visibleSize.width * 0.5f + zoom * 50.0f - p.x * zoom, visibleSize.height * 0.5f - p.y * zoom));
}
