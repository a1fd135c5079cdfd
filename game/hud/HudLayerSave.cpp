#include <cstdio>
#include <string>

#include "ember/core/Value.h"
#include "ember/platform/UserDefault.h"
#include "game/battle/Fog.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"

namespace {

void appendField(std::string& record, const ember::Value& value) {
    record += value.asString();
    record += ',';
}

void appendUnit(std::string& record, Movable* unit) {
    appendField(record, ember::Value(unit->unitType));
    appendField(record, ember::Value(unit->frameName));
    appendField(record, ember::Value(unit->maxHp));
    appendField(record, ember::Value(unit->hp));
    appendField(record, ember::Value(unit->getName()));
    appendField(record, ember::Value(unit->side));
    appendField(record, ember::Value(static_cast<int>(unit->getPosition().x)));
    appendField(record, ember::Value(static_cast<int>(unit->getPosition().y)));
    appendField(record, ember::Value(unit->isBuilding));
    appendField(record, ember::Value(unit->attackTriggerSeconds));
    appendField(record, ember::Value(unit->isUncommandable));
    appendField(record, ember::Value(unit->deliveredFlag));
    appendField(record, ember::Value(unit->spawnType));
    appendField(record, ember::Value(unit->spawnCount));
    appendField(record, ember::Value(unit->spawnIntervalSeconds));
    // Only the first five queued kinds are kept.
    for (size_t i = 0; i < 5; ++i)
        appendField(record, ember::Value(i < unit->trainingQueue.size() ? unit->trainingQueue.at(i)->getTag() : -1));
    appendField(record, ember::Value(unit->keepsChasing));
}

std::string slotKey(const char* prefix, int slot) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", prefix, slot);
    return key;
}

} // namespace

void HudLayer::saveGame(int slot) {
    GameManager* manager = GameManager::getInstance();
    HelloWorld* world = manager->getWorld();
    if (!world) return;

    std::string record;
    appendField(record, ember::Value(manager->stageIndex));
    appendField(record, ember::Value(world->clockSecond));
    appendField(record, ember::Value(world->gold));
    appendField(record, ember::Value(world->lumber));
    appendField(record, ember::Value(world->getPosition().x));
    appendField(record, ember::Value(world->getPosition().y));
    for (const ember::Vector<Movable*>* list : {&world->ownUnits, &world->neutralUnits, &world->recruitableUnits})
        for (Movable* unit : *list) appendUnit(record, unit);
    for (Movable* unit : world->enemyUnits) appendUnit(record, unit);
    // The enemy group has no "," after its last field.
    if (!world->enemyUnits.empty()) record.pop_back();

    std::string extra = ember::Value(world->difficulty).asString() + ",";
    for (Fog* cell : world->fogCells) extra += ember::Value(cell->shownLevel).asString();
    extra += ',';

    ember::UserDefault* store = ember::UserDefault::getInstance();
    store->setStringForKey(slotKey("savedData", slot).c_str(), record);
    store->setStringForKey(slotKey("savedDataExtra", slot).c_str(), extra);
}
