/*
 * Decides whether one field of a save may be stored. The key's form is checked first, then the
 * list of server fields, then the integer table; a key in neither list is text, bounded only by
 * its length. Integers are parsed strictly, so blanks, a plus sign or trailing characters are
 * refused rather than skipped.
 */
#include "FieldLimits.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace skirmora {

namespace {

// Both bounds are inclusive.
struct IntegerField {
    const char* key;
    int64_t low;
    int64_t high;
};

// Account members that hold numbers, with the range the game gives them.
const IntegerField kIntegerFields[] = {
    {"gold", 0, FieldLimits::kMaxResource},
    {"tree", 0, FieldLimits::kMaxResource},
    {"gem", 0, FieldLimits::kMaxResource},
    {"known_gold", 0, FieldLimits::kMaxResource},
    {"known_tree", 0, FieldLimits::kMaxResource},
    {"known_gem", 0, FieldLimits::kMaxResource},
    {"trophy", 0, FieldLimits::kMaxTrophies},
    {"multiplay_trophy", 0, FieldLimits::kMaxTrophies},
    {"stage_clr_idx", -1, 10000},
    {"arena_clr_cnt", 0, 1000000},
    {"rewarded_index", 0, FieldLimits::kMaxResource},
    {"pvp6Ticket", 0, 100},
    {"pvp12Ticket", 0, 100},
    {"hero_tour", 0, 1},
    {"base_tour", 0, 1},
    // The attendance cycle's rewards taken (16 days), and the days (since 1970) of the last
    // attendance reward and of the roulette's last free spin.
    {"attend", 0, 15},
    {"gift_day", 0, 100000000},
    {"roulette_day", 0, 100000000},
};

// Written by the server's own commands only.
const char* const kServerFields[] = {"defence_record", "shield_end", "raid_rest_end", "ban",       "secret",
                                     "password",       "confirm",    "pvp6_week",     "pvp12_week"};

bool validKey(const std::string& key) {
    if (key.empty() || key.size() > FieldLimits::kMaxKeyLength) return false;
    for (char c : key)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

} // namespace

bool FieldLimits::parseInteger(const std::string& text, int64_t& value) {
    // The longest 64-bit value, -9223372036854775808, has exactly 20 characters.
    if (text.empty() || text.size() > 20) return false;
    size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number. 9223372036854775808 passes the length check and is caught here.
    errno = 0;
    long long parsed = strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    value = parsed;
    return true;
}

// An out-of-range number is still written to `value`, so callers must go by the result; text that
// does not parse leaves it untouched.
bool FieldLimits::integerIn(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    return parseInteger(text, value) && value >= low && value <= high;
}

bool FieldLimits::keptByServer(const std::string& key) { return key == "trophy" || key == "multiplay_trophy"; }

std::string FieldLimits::check(const std::string& key, const std::string& value) {
    if (!validKey(key)) return "invalid field";
    // Refused with the same words as a malformed key.
    for (const char* own : kServerFields)
        if (key == own) return "invalid field";
    for (const IntegerField& field : kIntegerFields) {
        if (key != field.key) continue;
        int64_t number = 0;
        return integerIn(value, field.low, field.high, number) ? "" : "invalid value";
    }
    return value.size() > kMaxTextLength ? "too large" : "";
}

} // namespace skirmora
