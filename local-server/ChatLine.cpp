/*
 * Reduces chat text to a bounded single line. Ill-formed UTF-8 is replaced first, because the
 * decoding helpers check nothing themselves and would otherwise misjudge lengths or read past the
 * end.
 */
#include "ChatLine.h"

#include "Utf8.h"

namespace skirmora {

namespace {

// The code point of the well-formed sequence at `at` of `length` bytes.
char32_t codePointAt(const std::string& text, size_t at, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
    if (length == 1) return byte(0);
    // The mask keeps the lead byte's payload bits: for C3 A9 it is 0x1F, leaving 3, and (3 << 6) |
    // 0x29 gives U+00E9.
    char32_t point = byte(0) & (0xFFu >> (length + 1));
    for (size_t i = 1; i < length; ++i) point = (point << 6) | (byte(i) & 0x3Fu);
    return point;
}

size_t lengthOf(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

bool dropped(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

} // namespace

std::string ChatLine::clean(std::string_view text, size_t most) {
    // Every sequence is well formed once the ill-formed ones are replaced.
    const std::string whole = utf8::withReplacements(text);
    std::string line;
    size_t characters = 0;
    // Counts kept characters, not bytes, and dropped ones use up none of the limit: "a", a newline
    // and "b" with `most` 2 give "ab".
    for (size_t at = 0; at < whole.size() && characters < most;) {
        const size_t length = lengthOf(static_cast<unsigned char>(whole[at]));
        if (!dropped(codePointAt(whole, at, length))) {
            line.append(whole, at, length);
            ++characters;
        }
        at += length;
    }
    return line;
}

} // namespace skirmora
