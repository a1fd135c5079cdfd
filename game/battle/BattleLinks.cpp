/*
 * Hands the shell three functions through the shared GameLinks object, so that code holding only
 * those links can get a path finder, a world's node or a unit.
 */
#include "game/battle/BattleLinks.h"

#include "game/battle/AStar.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameLinks.h"

void installBattleLinks() {
    GameLinks::get().createPathFinder = []() -> PathFinder* { return AStar::create(); };
    GameLinks::get().worldNode = [](HelloWorld* world) -> ember::Node* { return world; };
    // A unit of the player's from a saved record (the raid decks put on the map).
    GameLinks::get().createUnit = [](HelloWorld* world, const GameLinks::UnitSpawn& spawn) -> Movable* {
        EnemyBase* unit = world->createUnit(spawn.unitType, 0, false, spawn.position, spawn.name, 1,
                                            HelloWorld::getUnitFrameName(spawn.unitType));
        // Health and attack replace the created values only when above 0; current and maximum
        // health are set together.
        if (spawn.hp > 0) unit->maxHp = unit->hp = spawn.hp;
        if (spawn.attack > 0) unit->attack = spawn.attack;
        return unit;
    };
}
