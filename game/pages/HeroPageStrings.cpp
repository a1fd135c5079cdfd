/*
 * Turns hero lists into the text kept in UserDefault and reads such text back into records. Items
 * stand between underscores with their fields between slashes; the two save methods write the
 * current list as text and hand GameManager copies of the records. Reading takes two to six fields
 * per item, so it accepts both the inventory form of two and the deck form of four.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/pages/HeroPage.h"
#include "game/shell/GameManager.h"

namespace {

// Copies for GameManager, which frees the list it is handed.
std::vector<UnitRecord*> copies(const std::vector<UnitRecord*>& list) {
    std::vector<UnitRecord*> out;
    out.reserve(list.size());
    for (const UnitRecord* record : list) out.push_back(new UnitRecord(*record));
    return out;
}

// Accepts only a whole decimal number within int range; out is untouched on failure. errno is
// cleared first because strtol sets it on overflow but does not reset it.
bool readInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

// Keeps empty parts: "_5/203_" splits at the underscore into an empty part, "5/203" and another
// empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

} // namespace

// Level 3 at rank 2 becomes 203, which readHeroString takes apart by remainder and division by
// 100; the pair survives only while the level is below 100.
int HeroPage::encodeLevelAndRank(const UnitRecord& record) { return record.level + record.rank * 100; }

std::string HeroPage::formatInventoryString(const std::vector<UnitRecord*>& list) {
    std::string text = "_";
    for (const UnitRecord* record : list)
        text += ember::StringUtils::formatString("%d/%d_", record->unitType, encodeLevelAndRank(*record));
    return text;
}

std::string HeroPage::formatDeckString(const std::vector<UnitRecord*>& list) {
    std::string text = "_";
    for (const UnitRecord* record : list)
        text += ember::StringUtils::formatString("%d/%d/%d/%d_", record->unitType, encodeLevelAndRank(*record),
                                                 static_cast<int>(record->x), static_cast<int>(record->y));
    return text;
}

std::vector<UnitRecord> HeroPage::readHeroString(const std::string& text) {
    std::vector<UnitRecord> records;
    for (const std::string& item : split(text, '_')) {
        const std::vector<std::string> fields = split(item, '/');
        // Drops the empty parts outside the outer underscores without a log line.
        if (fields.size() < 2) continue;
        int numbers[6] = {};
        bool readable = fields.size() <= 6;
        for (size_t i = 0; readable && i < fields.size(); ++i) readable = readInt(fields[i], numbers[i]);
        // A negative second field would split into a negative level or rank.
        if (!readable || numbers[1] < 0) {
            ember::log("HeroPage: hero item '%s' is not readable; skipped", ember::quoted(item).c_str());
            continue;
        }
        UnitRecord record;
        record.unitType = numbers[0];
        record.level = numbers[1] % 100;
        record.rank = numbers[1] / 100;
        if (fields.size() >= 4) {
            record.x = static_cast<float>(numbers[2]);
            record.y = static_cast<float>(numbers[3]);
        }
        if (fields.size() >= 6) {
            record.endTime = numbers[4];
            record.constructionState = numbers[5];
        }
        records.push_back(record);
    }
    return records;
}

void HeroPage::saveInventoryString() {
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_HERO_INVENTORY", formatInventoryString(inventory));
    std::vector<UnitRecord*> list = copies(inventory);
    GameManager::getInstance()->saveHeroInventory(list);
}

void HeroPage::saveDeckString() {
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_HERO_DECK", formatDeckString(deck));
    std::vector<UnitRecord*> list = copies(deck);
    GameManager::getInstance()->saveHeroDeck(list);
    for (UnitRecord* record : list) delete record;
}
