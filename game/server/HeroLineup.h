#pragma once

#include <cstddef>
#include <string>

// Checks texts that come from other players (or back from the server) before
// they reach the unit tables: hero types 47-91, ranks 0-4, levels under 100,
// integer fields only, and bounded lengths.
class HeroLineup {
public:
    static constexpr size_t kMaxDeckHeroes = 12;
    static constexpr size_t kMaxInventoryHeroes = 1000;
    static constexpr size_t kMaxTextLength = 65536;

    // A hero deck or inventory string ("_"-separated "type/levelAndRank[/x/y]" items).
    static bool isValidHeroText(const std::string& text, size_t maxHeroes);
    // One hero item; false for an item that carries no hero or a bad one.
    static bool isValidHeroItem(const std::string& item);
    // A unit deck or hero-position text: "_"-separated items of "/"-separated numbers.
    static bool isValidNumberRecords(const std::string& text, size_t maxItems);
    static bool isBounded(const std::string& text) { return text.size() <= kMaxTextLength; }
};
