/*
 * Keeps the player's currencies and hero lists in UserDefault and converts hero records between
 * text, memory and stored keys. Currency getters read the store on each call and setters write to
 * it, so the store holds the valid amount. A hero list is stored as a count plus four numbered
 * keys per record, and saving and loading must use the same count key and format. Level and rank
 * travel as one number, level + 100 * rank, in the texts as well as in the store.
 */
#include "game/server/GameManager.h"

#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace skirmora {

namespace {
ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

// atoi() reads the digits at the front and ignores what follows: "12abc" gives 12, and a text
// without leading digits gives 0.
int leadingInteger(const std::string& text) { return atoi(text.c_str()); }
} // namespace

GameManager* GameManager::getInstance() {
    static GameManager* instance = new GameManager();
    return instance;
}

int GameManager::getGem() {
    _gem = store()->getIntegerForKey("KEY_GEM_COUNT", 0);
    return _gem;
}

int GameManager::getGold() { return store()->getIntegerForKey("coinCount", 0); }

int GameManager::getLumber() { return store()->getIntegerForKey("KEY_TREE_COUNT", 0); }

// The sum starts from the stored count, not from a possibly older _gem. A negative amount takes
// gems away.
void GameManager::addGem(int amount) { setGem(getGem() + amount); }

void GameManager::setGem(int value) {
    _gem = value;
    store()->setIntegerForKey("KEY_GEM_COUNT", value);
}

void GameManager::setGold(int value) { store()->setIntegerForKey("coinCount", value); }

void GameManager::setLumber(int value) { store()->setIntegerForKey("KEY_TREE_COUNT", value); }

// Empty pieces are kept, so "a__b" split at "_" gives "a", "" and "b", and an empty text gives one
// empty piece. Callers may therefore rely on field positions.
std::vector<std::string> GameManager::splitString(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::string piece;
    bool quoted = false;
    for (size_t i = 0; i < text.size();) {
        // Quotes matter only for the separator ",": a comma between them does not split, and the
        // quotes stay in the piece. The text a,"b,c",d gives three pieces.
        if (separator == "," && text[i] == '"') {
            quoted = !quoted;
            piece += text[i++];
            continue;
        }
        if (!quoted && text.compare(i, separator.size(), separator) == 0) {
            pieces.push_back(piece);
            piece.clear();
            i += separator.size();
            continue;
        }
        piece += text[i++];
    }
    pieces.push_back(piece);
    return pieces;
}

// "47/203/5/6" gives type 47, level 3, rank 2 and position 5, 6. Position is read only from four
// fields up and the extras only from six, so a lone fifth field is ignored.
std::unique_ptr<UnitRecord> GameManager::parseUnitRecord(const std::string& text) {
    std::vector<std::string> fields = splitString(text, "/");
    if (fields.size() < 2) return nullptr;
    auto record = std::make_unique<UnitRecord>();
    record->unitType = leadingInteger(fields[0]);
    int levelAndRank = leadingInteger(fields[1]);
    record->level = levelAndRank % 100;
    record->rank = levelAndRank / 100;
    if (fields.size() >= 4) {
        record->x = static_cast<float>(atof(fields[2].c_str()));
        record->y = static_cast<float>(atof(fields[3].c_str()));
    }
    if (fields.size() >= 6) {
        record->extra1 = leadingInteger(fields[4]);
        record->extra2 = leadingInteger(fields[5]);
    }
    return record;
}

// Positions lose their fraction and the two extra values are not stored. Keys of a longer list
// saved earlier stay behind, but the new count keeps loadRecords() from reading them.
void GameManager::saveRecords(const char* countKey, const char* format, const std::vector<UnitRecord>& records) {
    store()->setIntegerForKey(countKey, static_cast<int>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const UnitRecord& record = records[i];
        std::string prefix = ember::StringUtils::formatString(format, static_cast<int>(i));
        store()->setIntegerForKey((prefix + "_unitType").c_str(), record.unitType);
        // The rank is capped at 4, so level 7 with rank 5 is stored as 407. The level must stay
        // under 100, or it would be read back as a higher rank.
        store()->setIntegerForKey((prefix + "_levelAndRank").c_str(), record.level + 100 * std::min(record.rank, 4));
        store()->setIntegerForKey((prefix + "_x").c_str(), static_cast<int>(record.x));
        store()->setIntegerForKey((prefix + "_y").c_str(), static_cast<int>(record.y));
    }
    store()->flush();
}

std::vector<UnitRecord> GameManager::loadRecords(const char* countKey, const char* format) {
    std::vector<UnitRecord> records;
    // A count that was never saved reads as 0 and gives an empty list.
    int count = store()->getIntegerForKey(countKey, 0);
    for (int i = 0; i < count; ++i) {
        std::string prefix = ember::StringUtils::formatString(format, i);
        UnitRecord record;
        record.unitType = store()->getIntegerForKey((prefix + "_unitType").c_str(), 0);
        int levelAndRank = store()->getIntegerForKey((prefix + "_levelAndRank").c_str(), 0);
        record.level = levelAndRank % 100;
        record.rank = levelAndRank / 100;
        record.x = static_cast<float>(store()->getIntegerForKey((prefix + "_x").c_str(), -1));
        record.y = static_cast<float>(store()->getIntegerForKey((prefix + "_y").c_str(), -1));
        records.push_back(record);
    }
    return records;
}

void GameManager::saveHeroDeck(std::vector<UnitRecord>& records) {
    saveRecords("KEY_UNITS_HERO_DECK_COUNT", "KEY_UNITS_HERO_DECK_FORMAT_%d", records);
}

void GameManager::saveHeroInventory(std::vector<UnitRecord>& records) {
    saveRecords("KEY_UNITS_HERO_INVENTORY_COUNT", "KEY_UNITS_HERO_INVENTORY_FORMAT_%d", records);
    // The caller's list is emptied once it is stored, unlike in saveHeroDeck();
    // loadHeroInventory() brings it back.
    records.clear();
}

std::vector<UnitRecord> GameManager::loadHeroDeck() {
    return loadRecords("KEY_UNITS_HERO_DECK_COUNT", "KEY_UNITS_HERO_DECK_FORMAT_%d");
}

std::vector<UnitRecord> GameManager::loadHeroInventory() {
    return loadRecords("KEY_UNITS_HERO_INVENTORY_COUNT", "KEY_UNITS_HERO_INVENTORY_FORMAT_%d");
}

// timegm() takes both dates as UTC midnights, so no clock change shortens a day and the division
// by 86400 is exact. From 28 February to 1 March of a leap year gives 2; a second date before the
// first gives a negative count.
int GameManager::daysBetweenDates(int year1, int month1, int day1, int year2, int month2, int day2) {
    struct tm first = {};
    first.tm_year = year1 - 1900;
    first.tm_mon = month1 - 1;
    first.tm_mday = day1;
    struct tm second = {};
    second.tm_year = year2 - 1900;
    second.tm_mon = month2 - 1;
    second.tm_mday = day2;
    return static_cast<int>((timegm(&second) - timegm(&first)) / 86400);
}

} // namespace skirmora
