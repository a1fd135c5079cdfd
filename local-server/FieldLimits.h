#pragma once

#include <cstdint>
#include <string>

namespace skirmora {

// What a saved account field may hold, by the game's meaning of it: resources and
// counts are bounded integers, texts are bounded in length, and the fields the
// server keeps itself (defence record, shield, ban, secret) are not the client's to set.
class FieldLimits {
public:
    static constexpr size_t kMaxFields = 2000;
    static constexpr size_t kMaxKeyLength = 64;
    static constexpr size_t kMaxTextLength = 256 * 1024;
    static constexpr size_t kMaxMapLength = 1024 * 1024;
    static constexpr int64_t kMaxResource = 2147483647;
    static constexpr int64_t kMaxTrophies = 100000;
    // What the game counts for a player who has not yet played a PvP battle.
    static constexpr int64_t kStartingPvpTrophies = 1000;

    // Empty when `value` may be saved under `key`, else the reason it may not.
    static std::string check(const std::string& key, const std::string& value);
    // Fields the game's client sends with its saves but only the server's records change
    // (trophies by raid results, PvP trophies by the PvP relay's results): a save's value is
    // checked, then left unsaved.
    static bool keptByServer(const std::string& key);
    // The colosseum records times in whole seconds; the game uploads only those above a minute.
    static constexpr int64_t kMinArenaSeconds = 61;
    static constexpr int64_t kMaxArenaSeconds = 24 * 3600;
    // A hero arena's week starts at 1000 trophies and a battle moves them by at most 10; a week
    // holds at most 3 tickets at its start, one refilled an hour and one an hour for a video.
    static constexpr int64_t kHeroArenaWeekBattles = 3 + 2 * 24 * 7;
    static constexpr int64_t kMaxHeroArenaTrophies = 1000 + 10 * kHeroArenaWeekBattles;
    // A whole decimal integer ("-12", "7"): no blanks, no exponent, no overflow.
    static bool parseInteger(const std::string& text, int64_t& value);
    // parseInteger within [low, high].
    static bool integerIn(const std::string& text, int64_t low, int64_t high, int64_t& value);
};

} // namespace skirmora
