// The data tables: the eight CSV files of the bundle, the splitter every delimited string
// of the game goes through, and the unit-type names that key the unit tables.
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"

namespace {

// Indexed by DataTable value, so each file must stand at the place of its enumerator; kReadOrder
// changes only the order of reading.
const char* const kTableFiles[GameManager::TABLE_COUNT] = {
    "skirmoraLanguageSheet/building_count-Table 1.csv",
    "skirmoraLanguageSheet/building_price-Table 1.csv",
    "skirmoraLanguageSheet/building_upgrade_price-Table 1.csv",
    "skirmoraLanguageSheet/building_ability-Table 1.csv",
    "skirmoraLanguageSheet/castle_storage-Table 1.csv",
    "skirmoraLanguageSheet/unit_complete_time-Table 1.csv",
    "skirmoraLanguageSheet/unit_hp-Table 1.csv",
    "skirmoraLanguageSheet/unit_att-Table 1.csv",
};

// The files are read in this order (the order of their table in the data model).
const GameManager::DataTable kReadOrder[GameManager::TABLE_COUNT] = {
    GameManager::BUILDING_COUNT, GameManager::BUILDING_PRICE,   GameManager::BUILDING_UPGRADE_PRICE,
    GameManager::UNIT_HP,        GameManager::UNIT_ATT,         GameManager::UNIT_COMPLETE_TIME,
    GameManager::CASTLE_STORAGE, GameManager::BUILDING_ABILITY,
};

// The three name lists are indexed by unit type minus the first type in the list's name. The names
// are also the row keys of the unit tables, so their spelling, spaces included, must match the
// first column there.
const char* const kUnitNames1to12[] = {"swordman", "archer",  "catapult", "helicopter", "airport", "barracks",
                                       "castle",   "factory", "farm",     "lumbermill", "mine",    "watcher tower"};
const char* const kUnitNames23to31[] = {"orc axe",    "orc spear", "goblin",         "goblin bomb",    "troll",
                                        "orc bunker", "orc hq",    "zombie orc axe", "zombie swordman"};
// 54 names for the types 38 to 91: type 47 is index 9, "hero orc". Inserting a name in the middle
// would shift the types after it.
const char* const kUnitNames38to91[] = {"underground bunker",
                                        "trigger",
                                        "wizard",
                                        "temple",
                                        "orc barracks",
                                        "orc troll house",
                                        "tree",
                                        "orc worker",
                                        "barbecue",
                                        "hero orc",
                                        "hero goblin",
                                        "hero spearman",
                                        "hero lizardman",
                                        "hero archer",
                                        "hero werewolf",
                                        "hero monk",
                                        "hero fighter",
                                        "hero bear",
                                        "hero healer",
                                        "hero knight",
                                        "hero elf swordman",
                                        "hero assassin",
                                        "hero lion",
                                        "hero wizard",
                                        "hero tanker",
                                        "hero skeleton",
                                        "hero reaper",
                                        "hero ent",
                                        "hero salamander",
                                        "hero undine",
                                        "hero crazy werewolf",
                                        "hero crazy bear",
                                        "hero crazy lion",
                                        "hero lady werewolf",
                                        "hero lady lion",
                                        "hero lady bear",
                                        "hero santa",
                                        "hero rudolph",
                                        "hero santadog",
                                        "hero penguin",
                                        "hero catinboots",
                                        "hero mole",
                                        "hero toymouse",
                                        "hero savagearcher",
                                        "hero batmonster",
                                        "hero memeat",
                                        "hero parasite",
                                        "hero watermelon",
                                        "hero babymino",
                                        "hero mino",
                                        "hero kerberos",
                                        "hero lamia",
                                        "hero chunja",
                                        "hero golem"};

} // namespace

// Cuts the text at the first character found in `separators` and then skips the full length of
// `separators`. So "\r\n" takes a line break as one step: in "a\r\nb" the match is at 1 and the
// scan goes on at 3, with "b". A separator of several characters must therefore stand whole in the
// text. The result has at least one part, so callers may read part 0 unchecked.
ember::ValueVector GameManager::splitString(const std::string& text, const std::string& separators) {
    ember::ValueVector parts;
    size_t pos = 0;
    bool quoted = false;
    for (;;) {
        // Reached with empty text, after a separator at the very end, or with no separators given.
        // "a,b," thus yields a third, empty part, and empty `separators` yield the whole text as
        // one part.
        if (pos >= text.size() || separators.empty()) {
            parts.emplace_back(pos < text.size() ? text.substr(pos) : std::string());
            return parts;
        }
        size_t found = text.find_first_of(separators, pos);
        if (found == std::string::npos) {
            parts.emplace_back(text.substr(pos));
            return parts;
        }
        bool taken = false;
        // Only a comma split honours quotes, so that a cell can hold commas itself: `"1,2",b`
        // gives `1,2` and `b`. The search for the end of the cell starts at the closing quote,
        // which passes over the commas before it. Splitting into lines takes no notice of quotes.
        if (separators == "," && text[pos] == '"' && pos + 1 < text.size()) {
            ++pos;
            const size_t closing = text.find('"', pos);
            if (closing != std::string::npos) {
                const size_t after = text.find_first_of(separators, closing);
                if (after == std::string::npos) {
                    parts.emplace_back(text.substr(pos));
                    return parts;
                }
                if (after == closing + 1 || quoted) {
                    parts.emplace_back(text.substr(pos, after - 1 - pos));
                    quoted = true;
                } else {
                    parts.emplace_back(text.substr(pos, after - pos));
                    quoted = false;
                }
                // The end of the quoted cell replaces the comma found earlier, which may lie
                // inside the quotes; the step at the end of the loop then continues behind the
                // whole cell.
                found = after;
                taken = true;
            }
        }
        if (!taken) {
            size_t length = found - pos;
            if (quoted && length > 0) --length;
            parts.emplace_back(text.substr(pos, length));
        }
        pos = found + separators.size();
    }
}

// Returns the first fault as the end of a log sentence, or an empty string when none is found.
// Each filled row must have as many cells as the header. That count misses a last row cut inside
// its last cell, which is why the final line break is checked as well.
std::string GameManager::tableFault(const std::string& text) {
    if (text.empty()) return "it is empty";
    const ember::ValueVector rows = splitString(text, "\r\n");
    const size_t columns = splitString(rows[0].asString(), ",").size();
    if (columns < 2) return "its first line is no header of columns";
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::string& row = rows[i].asString();
        // The line break at the end of the file leaves an empty last part, which is no row.
        if (row.empty()) continue;
        const size_t cells = splitString(row, ",").size();
        if (cells != columns)
            return "line " + std::to_string(i + 1) + " has " + std::to_string(cells) + " cells where the header has " +
                   std::to_string(columns) + " (cut short or damaged)";
    }
    // The bundle ends every line with a line break: a last line without one was cut.
    if (text.back() != '\n' && text.back() != '\r')
        return "its last line (line " + std::to_string(rows.size()) + ") ends without a line break: cut short";
    return "";
}

// A fault is logged but does not stop the reading: the text is returned as it is, and the callers
// use the rows they can. A file that is not found gives an empty text. `who` names the reader in
// the log.
std::string GameManager::readTableFile(const std::string& file, const char* who) {
    ember::FileUtils* files = ember::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(file);
    const std::string text = path.empty() ? std::string() : files->getStringFromFile(path);
    const std::string fault = path.empty() ? "no such file" : tableFault(text);
    if (!fault.empty())
        ember::logFileFault(path.empty() ? file : path, "%s: the table %s cannot be read whole: %s", who,
                            (path.empty() ? file : path).c_str(), fault.c_str());
    return text;
}

// Turns the file into a map of rows by their first cell, each row being a map of cells by column
// name. A later row with the same first cell replaces the earlier one. An empty text is no special
// case: splitString still gives one empty row as the header, and the loop has nothing to do.
void GameManager::loadTable(ember::ValueMap& table, const std::string& file) {
    const std::string text = readTableFile(file, "GameManager");
    const ember::ValueVector rows = splitString(text, "\r\n");
    const ember::ValueVector header = splitString(rows[0].asString(), ",");
    // A row cut short (named by readTableFile) is left out rather than read as values.
    const bool lastCut = !text.empty() && text.back() != '\n' && text.back() != '\r';
    for (size_t i = 1; i < rows.size(); ++i) {
        const ember::ValueVector cells = splitString(rows[i].asString(), ",");
        if (lastCut && i + 1 == rows.size()) continue;
        ember::ValueMap row;
        // Column 0 is the row's key and is not stored again. Cells beyond the header are dropped,
        // and columns a short row lacks stay absent, which getTableCell answers with an empty
        // string.
        for (size_t j = 1; j < cells.size() && j < header.size(); ++j) row[header[j].asString()] = cells[j];
        table[cells[0].asString()] = ember::Value(std::move(row));
    }
}

// kReadOrder decides only the sequence; the same enumerator picks both the map and its file, so
// the two stay paired.
void GameManager::loadDataTables() {
    for (DataTable table : kReadOrder) loadTable(dataTables[table], kTableFiles[table]);
}

// A table number out of range, an unknown row and an unknown column all give an empty string, just
// as an empty cell does. Callers choose their own fallback: the unit values become 0, the storages
// a fixed amount.
std::string GameManager::getTableCell(int table, const std::string& row, const std::string& column) const {
    if (table < 0 || table >= TABLE_COUNT) return std::string();
    auto rowIt = dataTables[table].find(row);
    if (rowIt == dataTables[table].end() || rowIt->second.getType() != ember::Value::Type::MAP) return std::string();
    const ember::ValueMap& cells = rowIt->second.asValueMap();
    auto cell = cells.find(column);
    return cell == cells.end() ? std::string() : cell->second.asString();
}

// Types 32 and 33 share their names, and so their table rows, with types 7 and 29. Type 0 and the
// numbers in the gaps, such as 13 to 22 or 34 to 37, fall through to "worker", so an unknown type
// reads the worker's values instead of failing.
std::string GameManager::getUnitName(int type) {
    if (type == 0) ember::logDebug("get unit worker");
    if (type == 7 || type == 32) ember::logDebug("get unit castlename");
    if (type >= 1 && type <= 12) return kUnitNames1to12[type - 1];
    if (type >= 23 && type <= 31) return kUnitNames23to31[type - 23];
    if (type == 32) return "castle";
    if (type == 33) return "orc hq";
    if (type >= 38 && type <= 91) return kUnitNames38to91[type - 38];
    return "worker";
}

// The unit's name is the row and the level the column. A level the table lacks gives 0, since atoi
// of an empty string is 0.
int GameManager::getUnitHp(int type, int level) {
    return std::atoi(getTableCell(UNIT_HP, getUnitName(type), std::to_string(level)).c_str());
}

int GameManager::getUnitAttack(int type, int level) {
    return std::atoi(getTableCell(UNIT_ATT, getUnitName(type), std::to_string(level)).c_str());
}

// The "resources" cell holds gold and lumber joined by an underscore: "5000_7000" means 5000 gold
// and 7000 lumber. Without the cell a fixed amount stands in.
int GameManager::getGoldStorage(int castleLevel) {
    const std::string cell = getTableCell(CASTLE_STORAGE, std::to_string(castleLevel), "resources");
    if (cell.empty()) return 400000;
    return splitString(cell, "_")[0].asInt();
}

int GameManager::getLumberStorage(int castleLevel) {
    const std::string cell = getTableCell(CASTLE_STORAGE, std::to_string(castleLevel), "resources");
    if (cell.empty()) return 600000;
    const ember::ValueVector parts = splitString(cell, "_");
    // A cell with no underscore has only the gold part, so lumber takes the same fallback as a
    // missing cell.
    return parts.size() < 2 ? 600000 : parts[1].asInt();
}

// A castle level not saved yet counts as 0; if the table has no row "0", the fallback of
// getGoldStorage applies.
int GameManager::getCurrentGoldStorage() {
    return getGoldStorage(ember::UserDefault::getInstance()->getIntegerForKey("KEY_CASTLE_LEVEL", 0));
}

int GameManager::getCurrentLumberStorage() {
    return getLumberStorage(ember::UserDefault::getInstance()->getIntegerForKey("KEY_CASTLE_LEVEL", 0));
}
