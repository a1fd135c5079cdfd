/*
 * Checks UTF-8 and repairs it, both by stepping through the text one sequence at a time with the
 * same decoder, so they agree on what is well-formed.
 */
#include "Utf8.h"

namespace skirmora {
namespace utf8 {

namespace {

// The length of the well-formed sequence at `at`, or 0 with `bad` set to the length of its
// ill-formed prefix (at least 1), which a reader skips as one piece.
size_t sequenceAt(std::string_view text, size_t at, size_t& bad) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    size_t follow = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        // Some leads narrow the second byte: E0 and F0 to shut out overlong forms, ED surrogates,
        // F4 code points above U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (size_t i = 1; i <= follow; ++i) {
        const size_t position = at + i;
        if (position >= text.size() || static_cast<unsigned char>(text[position]) < low ||
            static_cast<unsigned char>(text[position]) > high) {
            // The offending byte is not counted, so it is read again as a possible lead: E2 82 41
            // gives 2 here, and the 41 survives as "A".
            bad = i;
            return 0;
        }
        // Later bytes have the full continuation range again.
        low = 0x80;
        high = 0xBF;
    }
    return follow + 1;
}

} // namespace

bool isValid(std::string_view text) {
    size_t bad = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = sequenceAt(text, at, bad);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string withReplacements(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    size_t bad = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = sequenceAt(text, at, bad);
        if (length == 0) {
            // U+FFFD, once for each ill-formed prefix.
            result += "\xEF\xBF\xBD";
            at += bad;
        } else {
            result.append(text, at, length);
            at += length;
        }
    }
    return result;
}

} // namespace utf8
} // namespace skirmora
