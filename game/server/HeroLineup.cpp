/*
 * Decides whether a hero or number text has the expected form before other code parses it. Texts
 * are measured first, then split at "_" into items and at "/" into fields, and the first bad item
 * refuses the whole text. Empty items are skipped without being counted.
 */
#include "game/server/HeroLineup.h"
#include "game/server/SplitText.h"

#include "game/shell/GameManager.h"

#include <cstdlib>

namespace {
bool isInteger(const std::string& field) {
    // Nine characters at most keep the value inside an int, so atoi() cannot overflow later.
    if (field.empty() || field.size() > 9) return false;
    size_t start = field[0] == '-' ? 1 : 0;
    if (start == field.size()) return false;
    for (size_t i = start; i < field.size(); ++i)
        if (field[i] < '0' || field[i] > '9') return false;
    return true;
}
bool isNumber(const std::string& field) {
    size_t dot = field.find('.');
    if (dot == std::string::npos) return isInteger(field);
    std::string fraction = field.substr(dot + 1);
    // "12.5" and "12." pass, while ".5" fails because the part before the dot must be an integer.
    return isInteger(field.substr(0, dot)) && fraction.find_first_not_of("0123456789") == std::string::npos;
}
} // namespace

bool HeroLineup::isValidHeroItem(const std::string& item) {
    std::vector<std::string> fields = splitText(item, "/");
    if (fields.size() < 2 || fields.size() > 6) return false;
    for (const auto& field : fields)
        if (!isInteger(field)) return false;
    int type = atoi(fields[0].c_str());
    int levelAndRank = atoi(fields[1].c_str());
    // 203 means level 3 and rank 2; the rank limit of 4 makes 499 the highest accepted value.
    return type >= 47 && type <= 91 && levelAndRank >= 0 && levelAndRank % 100 < 100 && levelAndRank / 100 <= 4;
}

bool HeroLineup::isValidHeroText(const std::string& text, size_t maxHeroes) {
    if (!isBounded(text)) return false;
    size_t heroes = 0;
    for (const auto& item : splitText(text, "_")) {
        if (item.empty()) continue;
        if (!isValidHeroItem(item) || ++heroes > maxHeroes) return false;
    }
    return true;
}

bool HeroLineup::isValidNumberRecords(const std::string& text, size_t maxItems) {
    if (!isBounded(text)) return false;
    size_t items = 0;
    for (const auto& item : splitText(text, "_")) {
        if (item.empty()) continue;
        if (++items > maxItems) return false;
        for (const auto& field : splitText(item, "/"))
            if (!isNumber(field)) return false;
    }
    return true;
}
