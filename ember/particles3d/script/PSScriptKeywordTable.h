#pragma once

#include <cstddef>
#include <string>

namespace ember {

// Every class, property and value name a particle script uses, by fixed position; the
// slots past the last keyword are empty. Built before main and never written after.
constexpr std::size_t PS_SCRIPT_KEYWORD_SLOTS = 1000;
constexpr std::size_t PS_SCRIPT_KEYWORD_COUNT = 423;
extern const std::string PSScriptKeywordTable[PS_SCRIPT_KEYWORD_SLOTS];

// Exact, case-sensitive match of a whole text with one entry.
inline bool psKeywordIs(const std::string& text, std::size_t index)
{
    return text == PSScriptKeywordTable[index];
}

} // namespace ember
