#pragma once

#include <string_view>

namespace skirmora {

// The one rule for a player's name, wherever it enters: registration, rename, saves,
// arena entries, shared maps and the chat relay.
class NameRule {
public:
    // Valid UTF-8 with no control characters (NUL among them): safe to store, list and relay.
    static bool isClean(std::string_view text);
    // A clean name that is not empty.
    static bool accepts(std::string_view name);
};

} // namespace skirmora
