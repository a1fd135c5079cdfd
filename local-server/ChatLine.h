#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skirmora {

// The one rule for a chat line's text: one line, drawn left to right as written, no longer than
// a chat line can show.
class ChatLine {
public:
    static constexpr size_t kMaxCharacters = 300;
    // The text with ill-formed UTF-8 replaced by U+FFFD; control characters (below U+0020, U+007F,
    // U+0080-U+009F), the line and paragraph separators and the bidirectional embeddings,
    // overrides and isolates (U+202A-U+202E, U+2066-U+2069) dropped; cut after kMaxCharacters
    // characters (or `most`).
    static std::string clean(std::string_view text, size_t most = kMaxCharacters);
};

} // namespace skirmora
