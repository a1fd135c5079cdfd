/*
 * Packs the running battle into two strings of text and stores them in the user defaults under
 * keys that end in the slot number. The main record holds six battle-wide fields and then one run
 * of fields for each unit; the extra record holds the difficulty, the fog levels and the building
 * work in progress. Units are gathered once into a single ordered list that feeds both records,
 * because the extra record refers to units by their position in that list.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "ember/core/StringUtils.h"
#include "ember/core/Value.h"
#include "ember/platform/UserDefault.h"
#include "game/battle/Fog.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"

namespace {

// Each field is closed by a comma and nothing is escaped, so a value must not hold a comma itself
// or the fields after it would shift.
void appendField(std::string& record, const ember::Value& value) {
    record += value.asString();
    record += ',';
}

// Each unit takes 21 fields, whatever its state, so a record can be cut into units by counting.
// The training queue is padded to keep that true: a queue with the tags 3 and 8 is written as
// 3,8,-1,-1,-1.
void appendUnit(std::string& record, Movable* unit) {
    appendField(record, ember::Value(unit->unitType));
    appendField(record, ember::Value(unit->frameName));
    appendField(record, ember::Value(unit->maxHp));
    appendField(record, ember::Value(unit->hp));
    appendField(record, ember::Value(unit->getName()));
    appendField(record, ember::Value(unit->side));
    // The cast drops the fraction, so a unit at x 103.8 is stored at 103.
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

// The four groups in their stored order: own, neutral, recruitable, enemy. Units made since
// the last world update still wait in newUnits; each joins the group it is about to join.
std::vector<Movable*> unitsInSaveOrder(HelloWorld* world) {
    // The enemy flag is tested first and outranks the side. A waiting unit that is no enemy and
    // has a side other than 0, 2 or 3 gets -1, which matches no group, and is left out of the
    // list.
    auto groupOf = [](Movable* unit) {
        if (unit->isEnemy) return 3;
        if (unit->side == 3) return 2;
        if (unit->side == 2) return 1;
        return unit->side == 0 ? 0 : -1;
    };
    const ember::Vector<Movable*>* lists[4] = {&world->ownUnits, &world->neutralUnits, &world->recruitableUnits,
                                               &world->enemyUnits};
    std::vector<Movable*> units;
    for (int group = 0; group < 4; ++group) {
        for (Movable* unit : *lists[group]) units.push_back(unit);
        // Waiting units follow the listed ones of the same group, so each group stays in one
        // unbroken run.
        for (Movable* unit : world->newUnits)
            if (groupOf(unit) == group) units.push_back(unit);
    }
    return units;
}

// Sites still being raised: "site:builder:seconds left" by unit number, ";" between them.
std::string siteField(const std::vector<Movable*>& units) {
    std::string field;
    for (size_t builder = 0; builder < units.size(); ++builder) {
        Movable* worker = units[builder];
        if (!worker->underConstruction || !worker->buildingUnderConstruction) continue;
        // A site that is not in the list has no number to be stored under, so its entry is
        // skipped.
        auto site = std::find(units.begin(), units.end(), worker->buildingUnderConstruction);
        if (site == units.end()) continue;
        if (!field.empty()) field += ';';
        // With the builder at position 4 and its site at position 7, the entry starts "7:4:" and
        // ends with the time left.
        field += std::to_string(site - units.begin()) + ":" + std::to_string(builder) + ":" +
                 ember::Value(worker->constructionTimeLeft()).asString();
    }
    return field;
}

} // namespace

void HudLayer::saveGame(int slot) {
    GameManager* manager = GameManager::getInstance();
    HelloWorld* world = manager->getWorld();
    // Without a world nothing is written, and what the slot held before stays.
    if (!world) return;

    std::string record;
    appendField(record, ember::Value(manager->stageIndex));
    appendField(record, ember::Value(world->clockSecond));
    appendField(record, ember::Value(world->gold));
    appendField(record, ember::Value(world->lumber));
    appendField(record, ember::Value(world->getPosition().x));
    appendField(record, ember::Value(world->getPosition().y));
    // The record and the site numbers must come from this same list; another order would make the
    // numbers point at other units.
    const std::vector<Movable*> units = unitsInSaveOrder(world);
    for (Movable* unit : units) appendUnit(record, unit);
    // The enemy group, last, has no "," after its last field.
    if (!units.empty() && units.back()->isEnemy) record.pop_back();

    std::string extra = ember::Value(world->difficulty).asString() + ",";
    // Fog levels are written back to back with no separator: difficulty 1 and the levels 0, 2, 1
    // with no sites give "1,021,".
    for (Fog* cell : world->fogCells) extra += ember::Value(cell->shownLevel).asString();
    extra += ',';
    const std::string sites = siteField(units);
    if (!sites.empty()) extra += sites + ",";

    ember::UserDefault* store = ember::UserDefault::getInstance();
    store->setStringForKey(ember::StringUtils::formatString("savedData%d", slot).c_str(), record);
    store->setStringForKey(ember::StringUtils::formatString("savedDataExtra%d", slot).c_str(), extra);
}
