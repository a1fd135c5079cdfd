/*
 * Defines what each unit type is and builds units from that. A table gives the base figures by
 * type id, the getters read it with defaults for unknown ids, and createUnit combines them with
 * GameManager's hit points and attack into a unit placed in the scene. New units wait in newUnits
 * until updateWorld sorts them into the list of their side. The rest plants trees, applies levels,
 * decides who may hit whom, and changes a unit's frame, moving it out of the sprite batch when the
 * textures differ.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

namespace {

// Base figures of one unit type. The type id is the row's index, so a row put in the middle would
// shift the ids of those after it.
struct UnitTypeRow {
    const char* frame;
    // Passed to EnemyBase::create. updateWorld halves a unit's speed when it takes the unit out of
    // newUnits, so 600 becomes 300.
    int speed;
    // A squared distance, as Sq says: 50176 is a reach of 224.
    float attackRangeSq;
    // Squared too, and compared directly with squared distances when a target is sought: 75000 is
    // about 274, 150000 about 387.
    float sightRangeSq;
    // 0 cannot hit units in the air, 1 can. Units with 2 are not called to help, do not count as
    // fighters when a defeat is judged, and are not put into the attack order by orderAttack.
    int attackKind;
    // Also a factor in applyUnitLevel, where a longer interval gives a stronger single hit.
    float attackInterval;
    float hitDelay;
    float buildTime;
};

// Ids 0-91; ids 13-21 and 34-37 have no type of their own and read the defaults.
constexpr UnitTypeRow kUnitTypes[92] = {
    {"workerAxeStand0.png", 600, 50176.0f, 75000.0f, 0, 1.0f, 0.5f, 8.0f},                     // 0
    {"swordmanStand0.png", 650, 50176.0f, 75000.0f, 0, 1.2f, 0.3f, 10.0f},                     // 1
    {"archerStand0.png", 600, 50176.0f, 150000.0f, 1, 1.5f, 0.3f, 15.0f},                      // 2
    {"catapult0.png", 300, 124609.0f, 250000.0f, 1, 4.0f, 0.0f, 30.0f},                        // 3
    {"helicopter0.png", 650, 24964.0f, 300000.0f, 1, 1.1f, 0.3f, 15.0f},                       // 4
    {"airport.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 25.0f},                           // 5
    {"barracks.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 20.0f},                          // 6
    {"castle.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 40.0f},                            // 7
    {"factory.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 30.0f},                           // 8
    {"farm.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 10.0f},                              // 9
    {"lumberMill.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 15.0f},                        // 10
    {"mine.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 10.0f},                              // 11
    {"watcherTower.png", 0, 99868.0f, 87500.0f, 1, 1.1f, 0.0f, 12.0f},                         // 12
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 13
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 14
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 15
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 16
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 17
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 18
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 19
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 20
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 21
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 10.0f},                   // 22
    {"orcAxeStand0.png", 550, 50176.0f, 75000.0f, 0, 1.2f, 0.3f, 15.0f},                       // 23
    {"orcSpearStand0.png", 550, 54990.0f, 75000.0f, 1, 1.5f, 0.3f, 20.0f},                     // 24
    {"goblinStand0.png", 900, 50176.0f, 75000.0f, 0, 0.7f, 0.3f, 8.0f},                        // 25
    {"goblinBombStand0.png", 600, 50176.0f, 75000.0f, 0, 0.1f, 0.2f, 20.0f},                   // 26
    {"trollStand0.png", 330, 50176.0f, 75000.0f, 0, 1.0f, 0.3f, 40.0f},                        // 27
    {"bunker.png", 0, 99868.0f, 87500.0f, 1, 1.1f, 0.0f, 12.0f},                               // 28
    {"hq.png", 0, 99868.0f, 87500.0f, 1, 1.1f, 0.0f, 40.0f},                                   // 29
    {"zombieOrc0.png", 250, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                        // 30
    {"zombieHuman0.png", 250, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                      // 31
    {"castle.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                            // 32
    {"hq.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                                // 33
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 34
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 35
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 36
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 37
    {"undergroundBunker.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                 // 38
    {"trigger.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                           // 39
    {"wizardStand0.png", 450, 37442.0f, 150000.0f, 1, 2.0f, 0.4f, 35.0f},                      // 40
    {"alter.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 35.0f},                             // 41
    {"axeport.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 20.0f},                           // 42
    {"statueHouse.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 30.0f},                       // 43
    {"tree3_0.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 10.0f},                           // 44
    {"goblinAxeStand0.png", 600, 50176.0f, 75000.0f, 0, 1.0f, 0.5f, 8.0f},                     // 45
    {"barbecue.png", 450, 50176.0f, 150000.0f, 2, 2.0f, 0.2f, 10.0f},                          // 46
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 2.0f, 1.3f, 10.0f},                   // 47
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 0, 1.6f, 1.13f, 10.0f},                  // 48
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 1.56f, 0.73f, 10.0f},                 // 49
    {"workerAxeStand0.png", 450, 50176.0f, 150000.0f, 0, 2.0f, 1.33f, 10.0f},                  // 50
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 1, 2.0f, 1.2f, 10.0f},                   // 51
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 0, 2.0f, 0.76f, 10.0f},                  // 52
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 1.1f, 0.9f, 10.0f},                   // 53
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 35.0f / 30.0f, 19.0f / 30.0f, 10.0f}, // 54
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 2.0f, 19.0f / 30.0f, 10.0f},          // 55
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 1, 2.0f, 32.0f / 30.0f, 10.0f},          // 56
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 2.0f, 20.0f / 30.0f, 10.0f},          // 57
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 20.0f / 30.0f, 10.0f}, // 58
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 29.0f / 30.0f, 10.0f}, // 59
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 2.0f, 20.0f / 30.0f, 10.0f},          // 60
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 1, 1.5f, 13.0f / 30.0f, 10.0f},          // 61
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 0, 2.0f, 40.0f / 30.0f, 10.0f},          // 62
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 70.0f / 30.0f, 22.0f / 30.0f, 10.0f}, // 63
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 1, 2.0f, 37.0f / 30.0f, 10.0f},          // 64
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 0, 2.0f, 0.6f, 10.0f},                   // 65
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 26.0f / 30.0f, 10.0f}, // 66
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 1, 2.0f, 0.8f, 10.0f},                   // 67
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 68
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 69
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 0, 2.0f, 0.2f, 10.0f},                   // 70
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 1, 1.5f, 25.0f / 30.0f, 10.0f},          // 71
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 2.0f, 20.0f / 30.0f, 10.0f},          // 72
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 1, 2.0f, 23.0f / 30.0f, 10.0f},          // 73
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 1, 50.0f / 30.0f, 38.0f / 30.0f, 10.0f}, // 74
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 26.0f / 30.0f, 10.0f}, // 75
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 28.0f / 30.0f, 10.0f}, // 76
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 0, 1.0f, 20.0f / 30.0f, 10.0f},          // 77
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 29.0f / 30.0f, 10.0f}, // 78
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 19.0f / 30.0f, 10.0f}, // 79
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 2.5f, 1.9f, 10.0f},                   // 80
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 1.0f, 10.0f},          // 81
    {"workerAxeStand0.png", 800, 50176.0f, 150000.0f, 0, 2.0f, 22.0f / 30.0f, 10.0f},          // 82
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 0, 2.0f, 40.0f / 30.0f, 10.0f},          // 83
    {"workerAxeStand0.png", 550, 50176.0f, 150000.0f, 1, 2.0f, 29.0f / 30.0f, 10.0f},          // 84
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 25.0f / 30.0f, 10.0f}, // 85
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 1, 1.5f, 23.0f / 30.0f, 10.0f},          // 86
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 19.0f / 30.0f, 10.0f}, // 87
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 50.0f / 30.0f, 16.0f / 30.0f, 10.0f}, // 88
    {"workerAxeStand0.png", 700, 50176.0f, 150000.0f, 0, 55.0f / 30.0f, 25.0f / 30.0f, 10.0f}, // 89
    {"workerAxeStand0.png", 650, 50176.0f, 150000.0f, 0, 2.0f, 13.0f / 30.0f, 10.0f},          // 90
    {"workerAxeStand0.png", 430, 50176.0f, 150000.0f, 0, 65.0f / 30.0f, 47.0f / 30.0f, 10.0f}, // 91
};

// Null for an id outside 0 to 91, which lets the getters fall back to their defaults. The bound is
// written out and must follow the size of the table.
const UnitTypeRow* rowOf(int type) { return type >= 0 && type < 92 ? &kUnitTypes[type] : nullptr; }

} // namespace

// Reads the table for 1 to 46 alone. Type 0 and the rows from 47 on hold the default frame anyway,
// so a new frame in one of those rows has no effect here until the range is widened.
std::string HelloWorld::getUnitFrameName(int type) {
    return type >= 1 && type <= 46 ? kUnitTypes[type].frame : "workerAxeStand0.png";
}

// This getter and the six below accept every int. Their defaults equal row 13, so an id without a
// row acts like one of the unused ids.
int HelloWorld::getUnitSpeed(int type) { return rowOf(type) ? rowOf(type)->speed : 450; }
// The result is squared; compare it with a squared distance.
float HelloWorld::getAttackRangeSq(int type) { return rowOf(type) ? rowOf(type)->attackRangeSq : 50176.0f; }
int HelloWorld::getAttackKind(int type) { return rowOf(type) ? rowOf(type)->attackKind : 0; }
float HelloWorld::getSightRangeSq(int type) { return rowOf(type) ? rowOf(type)->sightRangeSq : 150000.0f; }
float HelloWorld::getAttackInterval(int type) { return rowOf(type) ? rowOf(type)->attackInterval : 2.0f; }
float HelloWorld::getHitDelay(int type) { return rowOf(type) ? rowOf(type)->hitDelay : 0.2f; }
float HelloWorld::getBuildTime(int type) { return rowOf(type) ? rowOf(type)->buildTime : 10.0f; }

// Builds a unit, puts it in the scene and queues it in newUnits. The position is set late, after
// the parent and the footprint, and the draw order is then taken again. The caller gets a pointer
// it does not own: the reference held here is released before the return.
EnemyBase* HelloWorld::createUnit(int type, int side, bool building, const ember::Vec2& position,
                                  const std::string& name, int scaleX, const std::string& frameName) {
    // Sides 0 and 1 count separately, so the same id can occur once on each side and a lookup must
    // go through one side's list. Other sides keep 0 unless the caller sets an id, as plantTree
    // does.
    int id = 0;
    if (side == 0) id = ++ownUnitCounter;
    if (side == 1) id = ++enemyUnitCounter;
    int baseHp = GameManager::getUnitBaseHp(type);
    EnemyBase* unit = EnemyBase::create(type, baseHp, getUnitSpeed(type), frameName);
    unit->unitId = id;
    // Units start with full hit points at the base value; applyUnitLevel later replaces both
    // figures for a level.
    unit->maxHp = unit->hp = baseHp;
    unit->setName(name);
    unit->animationName = name;
    unit->attack = GameManager::getUnitBaseAttack(type);
    switch (type) {
        case 23:
            unit->armour = 2;
            break;
        case 24:
        case 47:
            unit->armour = 1;
            break;
        case 27:
            unit->armour = 3;
            break;
        default:
            unit->armour = 0;
            break;
    }
    unit->attackRangeSq = static_cast<int32_t>(getAttackRangeSq(type));
    unit->attackKind = getAttackKind(type);
    unit->splash = (type == 3 || type == 40 || type == 61 || type == 67 || type == 74) ? 1 : 0;
    unit->sightRangeSq = static_cast<int32_t>(getSightRangeSq(type));
    unit->attackInterval = getAttackInterval(type);
    unit->hitDelay = getHitDelay(type);

    // Scales the width alone, so -1 mirrors the figure.
    unit->setScaleX(static_cast<float>(scaleX));
    unit->setAnimationState(0);
    unit->side = side;
    unit->motionPosition = position;
    unit->setLocalZOrder(static_cast<int>(-unit->getBoundingBox().getMinY()));
    unit->isEnemy = side == 1;
    if (side == 0) unit->isPlayer = true;
    if (side == 1 && (type <= 12 || (type >= 23 && type <= 27 && stageIndex >= 12)))
        unit->setColor(ember::Color3B(255, 200, 200));

    // Not yet in the list of its side: until updateWorld empties newUnits, the unit is neither
    // found as a target nor counted as food. This also lets code that walks the side lists create
    // units without changing those lists.
    newUnits.pushBack(unit);
    unit->isBuilding = building;
    if (building) {
        unit->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
        unit->facesTarget = false;
        unit->isActive = true;
    }
    bool tree = !building && (type == 22 || type == 44);
    if (tree) {
        // Trees take one tile, the one under their position. Buildings get no footprint here.
        unit->footprintSize = ember::Vec2(1.0f, 1.0f);
        TilePoint tile = tileAtPosition(position);
        unit->footprintTile = ember::Vec2(tile.x, tile.y);
    }
    // The batch takes only sprites of its own texture; anything else goes under the unit node.
    ember::Node* parent = unitNode;
    if ((building || tree) && unitBatch && unit->getTexture() == unitBatch->getTexture()) parent = unitBatch;
    parent->addChild(unit);

    unit->updateFootprint();
    unit->setPosition(position);
    // Repeats the earlier calculation because the bounding box has moved with setPosition. A lower
    // edge at y 250 gives -250, so figures further down the screen are drawn in front.
    unit->setLocalZOrder(static_cast<int>(-unit->getBoundingBox().getMinY()));
    unit->stop();
    // The two flying types get a fixed order of 10. Ground units on the map have negative orders,
    // so flyers are drawn above them; updateWorld uses the same 10.
    if (type == 4 || type == 82) {
        unit->isAir = true;
        unit->setLocalZOrder(10);
    }
    // The lists and the parent hold the unit now.
    unit->release();
    return unit;
}

// Gives tree2_0.png to tree2_4.png. The name takes 12 characters with its end mark, well within
// the buffer.
std::string HelloWorld::randomTreeFrame() {
    char frame[32];
    std::snprintf(frame, sizeof frame, "tree2_%d.png", std::rand() % 5);
    return frame;
}

// The tile must be the one under the position, because fellTree later finds the cell to clear from
// the tree's position. Side 2 sends the tree to neutralUnits.
EnemyBase* HelloWorld::plantTree(const ember::Vec2& position, const TilePoint& tile) {
    EnemyBase* tree = createUnit(22, 2, false, position, "tree", 1, randomTreeFrame());
    tree->facesTarget = false;
    // createUnit leaves the id at 0 for side 2. applyTreeFelled finds trees by this number, so in
    // a network battle both games must plant their trees in the same order.
    tree->unitId = neutralCounter++;
    setTileGidChecked(decoLayer, 49, tile);
    return tree;
}

// Calculates attack, hit points and skill chance afresh from GameManager's figures, so a second
// call does not pile up on the first. Hit points are filled to the new maximum, and a wounded unit
// is therefore healed.
void HelloWorld::applyUnitLevel(Movable* unit, int newLevel) {
    GameManager* manager = GameManager::getInstance();
    unit->level = newLevel;
    // Each rank adds a fifth: rank 0 gives 1.0 and rank 5 gives 2.0.
    float f = 1.0f + 0.2f * static_cast<float>(unit->rank);
    // Multiplying by the interval makes slow attackers hit harder: a base of 10, an interval of
    // 1.5 and rank 5 give 30. The cast drops fractions.
    unit->attack = static_cast<int32_t>(static_cast<float>(manager->getUnitAttack(unit->unitType, newLevel)) *
                                        getAttackInterval(unit->unitType) * f);
    unit->hp = unit->maxHp = static_cast<int32_t>(static_cast<float>(manager->getUnitHp(unit->unitType, newLevel)) * f);
    unit->skillChance = GameManager::getGradeStat(unit->unitType, unit->rank);
    // Raises skill chance and attack by half and leaves hit points alone. It must run after both
    // figures are set.
    auto boost = [unit]() {
        unit->skillChance = static_cast<int32_t>(static_cast<float>(unit->skillChance) * 1.5f);
        unit->attack = static_cast<int32_t>(static_cast<float>(unit->attack) * 1.5f);
    };
    if (unit->unitType == manager->getMonthlyEventHero()) boost();
    // A type that is the hero of both events is raised twice: 30 becomes 45 and then 67, as the
    // half is cut off.
    if (unit->unitType == manager->getMidMonthEventHero()) boost();
}

// With registerUnit the unit is queued for its side, given a parent if it has none, and added to
// the units that updateWorld moves. Without it only the flags and the flying order are set, for a
// unit registered elsewhere.
void HelloWorld::addUnit(Movable* unit, bool registerUnit) {
    if (registerUnit) {
        newUnits.pushBack(unit);
        if (!unit->getParent()) unitNode->addChild(unit);
        movingUnits.pushBack(unit);
    }
    unit->isBuilding = false;
    unit->stop();
    if (unit->unitType == 4 || unit->unitType == 82) {
        unit->isAir = true;
        unit->setLocalZOrder(10);
    }
}

// Two rules: kind 0 cannot reach the air, and type 44 can be hit by type 40 alone. validTarget
// repeats both and adds the checks for a living, targetable unit, so a change here belongs there
// too.
bool HelloWorld::canAttack(const Movable* attacker, const Movable* target) {
    if (attacker->attackKind == 0 && target->isAir) return false;
    if (target->unitType == 44) return attacker->unitType == 40;
    return true;
}

// An unknown frame name or a null unit leaves everything as it was.
void HelloWorld::setUnitFrame(Movable* unit, const std::string& frameName) {
    ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!unit || !frame) return;
    // A batch draws every child with its own texture: a frame of another sheet would show a
    // wrong cut of the unit sheet, or nothing.
    if (unitBatch && unit->getParent() == unitBatch && frame->getTexture() != unitBatch->getTexture()) {
        // Holds the unit while it has no parent, so that leaving the batch cannot delete it. Its
        // draw order is read before the removal and carried over.
        unit->retain();
        const int z = unit->getLocalZOrder();
        unit->removeFromParentAndCleanup(false);
        // From here on the unit stays under unitNode; setting a frame of the batch's own texture
        // later does not bring it back.
        unitNode->addChild(unit, z);
        unit->release();
    }
    unit->setSpriteFrame(frame);
}
