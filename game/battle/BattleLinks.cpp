#include "game/battle/BattleLinks.h"

#include "ember/director/Director.h"
#include "ember/scene/Layer.h"
#include "game/battle/AStar.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

void installBattleLinks() {
    GameLinks::get().createPathFinder = []() -> PathFinder* { return AStar::create(); };
    GameLinks::get().worldNode = [](HelloWorld* world) -> ember::Node* { return world; };
    // A unit of the player's from a saved record (the raid decks put on the map).
    GameLinks::get().createUnit = [](HelloWorld* world, const GameLinks::UnitSpawn& spawn) -> Movable* {
        EnemyBase* unit = world->createUnit(spawn.unitType, 0, false, spawn.position, spawn.name, 1,
                                            HelloWorld::getUnitFrameName(spawn.unitType));
        if (spawn.hp > 0) unit->maxHp = unit->hp = spawn.hp;
        if (spawn.attack > 0) unit->attack = spawn.attack;
        return unit;
    };
}

ember::Node* createBattleForStage(int stage) {
    GameManager* game = GameManager::getInstance();
    game->gameMode = 0;
    game->stageIndex = stage;
    ember::Node* root = ember::Node::create();
    ember::Size size = ember::Director::getInstance()->getWinSize();
    auto* backdrop = ember::LayerColor::create(ember::Color4B(0, 0, 0, 255), size.width, size.height);
    backdrop->setName("grayLayer");
    root->addChild(backdrop);
    HelloWorld* world = HelloWorld::create();
    if (!world) return nullptr;
    world->stageIndex = stage;
    root->addChild(world);
    world->loadMap(stage);
    return root;
}
