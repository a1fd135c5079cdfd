// Unit records in their two stored forms (a key group, a base-string element), the four
// numbered lists of heroes and units, and units made from records in the running world.
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/Shorthands.h"

namespace {

// Returns a temporary string. Callers take its c_str() within the same call, which is as long as
// it lives.
std::string key(const std::string& baseKey, const char* suffix) { return baseKey + suffix; }

} // namespace

// Changes the caller's record too: a rank above 4 is lowered to 4 before it is stored. The end
// time and construction state have no key here, so they do not survive a save and load.
void GameManager::saveUnitRecord(const std::string& baseKey, UnitRecord* record) {
    if (!record) return;
    if (record->rank > 4) record->rank = 4;
    store()->setIntegerForKey(key(baseKey, "_unitType").c_str(), record->unitType);
    // Level and rank share one number: level 12 at rank 3 is stored as 312 and split again by 100
    // on loading. The level must stay below 100, or it would carry into the rank.
    store()->setIntegerForKey(key(baseKey, "_levelAndRank").c_str(), record->level + record->rank * 100);
    store()->setIntegerForKey(key(baseKey, "_x").c_str(), static_cast<int>(record->x));
    store()->setIntegerForKey(key(baseKey, "_y").c_str(), static_cast<int>(record->y));
}

// The record is newly allocated and belongs to the caller. It is never null, even when nothing was
// saved under the key.
UnitRecord* GameManager::loadUnitRecord(const std::string& baseKey) {
    auto* record = new UnitRecord();
    record->unitType = store()->getIntegerForKey(key(baseKey, "_unitType").c_str());
    const int levelAndRank = store()->getIntegerForKey(key(baseKey, "_levelAndRank").c_str());
    record->level = levelAndRank % 100;
    record->rank = levelAndRank / 100;
    record->x = static_cast<float>(store()->getIntegerForKey(key(baseKey, "_x").c_str()));
    record->y = static_cast<float>(store()->getIntegerForKey(key(baseKey, "_y").c_str()));
    return record;
}

// Reads elements 0 to count - 1 in their saved order. The caller must free every record in the
// list.
std::vector<UnitRecord*> GameManager::loadRecordList(const char* countKey, const char* elementFormat) {
    std::vector<UnitRecord*> list;
    const int count = store()->getIntegerForKey(countKey, 0);
    for (int i = 0; i < count; ++i) list.push_back(loadUnitRecord(ember::StringUtils::formatString(elementFormat, i)));
    return list;
}

// When a list gets shorter, the old elements beyond the new count stay in the store, but the
// loader stops at the count. A null entry would be counted without being written, so the list must
// hold none.
void GameManager::saveRecordList(const char* countKey, const char* elementFormat,
                                 const std::vector<UnitRecord*>& list) {
    store()->setIntegerForKey(countKey, static_cast<int>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        saveUnitRecord(ember::StringUtils::formatString(elementFormat, static_cast<int>(i)), list[i]);
}

// The count key and element format must match those in saveHeroInventory, or the saved list will
// not be found.
std::vector<UnitRecord*> GameManager::loadHeroInventory() {
    return loadRecordList("KEY_UNITS_HERO_INVENTORY_COUNT", "KEY_UNITS_HERO_INVENTORY_FORMAT_%d");
}

std::vector<UnitRecord*> GameManager::loadHeroDeck() {
    return loadRecordList("KEY_UNITS_HERO_DECK_COUNT", "KEY_UNITS_HERO_DECK_FORMAT_%d");
}

std::vector<UnitRecord*> GameManager::loadUnitInventory() {
    return loadRecordList("KEY_UNITS_INVENTORY_COUNT", "KEY_UNITS_INVENTORY_%d");
}

std::vector<UnitRecord*> GameManager::loadUnitDeck() {
    return loadRecordList("KEY_UNITS_DECK_COUNT", "KEY_UNITS_DECK_%d");
}

// Unlike the deck savers, this takes over the records: after it the list is empty and no pointer
// once held in it may be used, including copies kept in other lists.
void GameManager::saveHeroInventory(std::vector<UnitRecord*>& list) {
    saveRecordList("KEY_UNITS_HERO_INVENTORY_COUNT", "KEY_UNITS_HERO_INVENTORY_FORMAT_%d", list);
    store()->flush();
    // The list is emptied, so its records are this call's to free.
    for (UnitRecord* record : list) delete record;
    list.clear();
}

// The records stay with the caller. The list is flushed at once, which saveUnitDeck leaves out.
void GameManager::saveHeroDeck(const std::vector<UnitRecord*>& list) {
    saveRecordList("KEY_UNITS_HERO_DECK_COUNT", "KEY_UNITS_HERO_DECK_FORMAT_%d", list);
    store()->flush();
}

void GameManager::saveUnitDeck(const std::vector<UnitRecord*>& list) {
    // Setting the count to 0 is enough to empty the deck, since loading never looks past it.
    if (list.empty()) {
        store()->setIntegerForKey("KEY_UNITS_DECK_COUNT", 0);
        ember::logDebug("save deck count 0");
        return;
    }
    saveRecordList("KEY_UNITS_DECK_COUNT", "KEY_UNITS_DECK_%d", list);
}

// Fields are type, packed level and rank, x, y, end time and construction state. "3/205/7/9" gives
// type 3, level 5, rank 2 at (7, 9). Fewer than two fields give null; otherwise the caller owns
// the record.
UnitRecord* GameManager::parseUnitRecord(const std::string& element) {
    const ember::ValueVector parts = splitString(element, "/");
    if (parts.size() < 2) return nullptr;
    auto* record = new UnitRecord();
    record->unitType = parts[0].asInt();
    const int levelAndRank = parts[1].asInt();
    record->level = levelAndRank % 100;
    record->rank = levelAndRank / 100;
    // Position and construction data are read only in whole pairs, so a third or fifth field
    // without its partner is ignored and the record keeps its initial values.
    if (parts.size() >= 4) {
        record->x = static_cast<float>(parts[2].asInt());
        record->y = static_cast<float>(parts[3].asInt());
    }
    if (parts.size() >= 6) {
        record->endTime = static_cast<double>(parts[4].asInt());
        record->constructionState = parts[5].asInt();
    }
    return record;
}

// Returns null without a record, a running world or a linked createUnit function. The record is
// only read, so it stays with the caller. Hp and attack are worked out from type and level, not
// stored.
Movable* GameManager::createUnitFromRecord(UnitRecord* record) {
    GameLinks& links = GameLinks::get();
    if (!record || !world || !links.createUnit) return nullptr;
    GameLinks::UnitSpawn spawn;
    spawn.unitType = record->unitType;
    spawn.position = ember::Vec2(record->x, record->y);
    spawn.name = getUnitName(record->unitType);
    spawn.frameName = "workerAxeStand1.png";
    spawn.level = record->level;
    spawn.endTime = record->endTime;
    // Measured against the server's clock; it is negative once the end time has passed.
    spawn.remainingTime = record->endTime - static_cast<double>(getServerTime());
    spawn.hp = getUnitHp(record->unitType, record->level);
    spawn.attack = getUnitAttack(record->unitType, record->level);
    return links.createUnit(world, spawn);
}
