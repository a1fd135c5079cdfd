/*
 * Formats text and converts, checks, counts and cuts UTF-8. The lead byte gives a sequence's
 * length, isLegalUtf8Sequence then judges its bytes, and the counting, decoding and splitting code
 * all rest on that pair. The string conversions run the cursor-based cores on a worst-case buffer
 * and hand it over only on success. StringUTF8 keeps one string per character, so its positions
 * count code points, not bytes.
 */
#include "ember/core/StringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ember {
namespace StringUtils {

namespace {

constexpr size_t kFormatInitialLength = 512;
// An encoding error does not go away with more room; stop after a few tries.
constexpr int kFormatMaxGrowths = 4;

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kMaxLegalUtf32 = 0x10FFFF;
constexpr char32_t kSurrogateHighStart = 0xD800;
constexpr char32_t kSurrogateLowEnd = 0xDFFF;

// Judges by the lead byte alone. Continuation bytes (0x80 to 0xBF) also give 0, and leads from
// 0xF8 up give 4 or 5; isLegalUtf8Sequence has to reject both.
int trailingBytes(unsigned char lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// Indexed by the number of trailing bytes: the sum that the UTF-8 marker bits leave behind when
// whole bytes are shifted together. For two bytes it is (0xC0 << 6) + 0x80 = 0x3080.
const char32_t kOffsetsFromUtf8[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
// Indexed by the total number of bytes; the entry for 1 is zero, so ASCII is written unchanged.
const unsigned char kFirstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

bool isSurrogate(char32_t c) { return c >= kSurrogateHighStart && c <= kSurrogateLowEnd; }

} // namespace

// Formats into 512 characters first and, if vsnprintf reports a longer result, resizes to that
// length and formats again. A 600-character result thus takes two passes, while one of exactly 512
// fits at once. Returns an empty string when the errors persist.
std::string formatString(const char* format, ...) {
    std::string text(kFormatInitialLength, '\0');
    va_list args;
    va_start(args, format);
    // vsnprintf uses up the list it is given, so each attempt needs a fresh copy of args.
    va_list attempt;
    va_copy(attempt, args);
    // The extra 1 is the string's own terminator slot, where vsnprintf puts its closing NUL.
    int n = vsnprintf(&text[0], text.size() + 1, format, attempt);
    va_end(attempt);
    int growths = 0;
    while (n < 0) {
        if (++growths > kFormatMaxGrowths) {
            va_end(args);
            return std::string();
        }
        // Grows by half each time: 512, 768, 1152, 1728, 2592.
        text.resize(text.size() * 3 / 2);
        va_copy(attempt, args);
        n = vsnprintf(&text[0], text.size() + 1, format, attempt);
        va_end(attempt);
    }
    if (static_cast<size_t>(n) > text.size()) {
        text.resize(static_cast<size_t>(n));
        va_copy(attempt, args);
        vsnprintf(&text[0], text.size() + 1, format, attempt);
        va_end(attempt);
    } else {
        text.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return text;
}

// The length must be the one the lead byte calls for, since a mismatch is not detected here, and
// that many bytes must be readable.
bool isLegalUtf8Sequence(const unsigned char* bytes, int length) {
    if (length < 1 || length > 4) return false;
    for (int i = 1; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) return false;
    }
    unsigned char lead = bytes[0];
    if (length > 1) {
        unsigned char second = bytes[1];
        // These four leads narrow the second byte: 0xE0 and 0xF0 would otherwise allow overlong
        // forms, 0xED surrogates, and 0xF4 values above 0x10FFFF.
        if (lead == 0xE0 && second < 0xA0) return false;
        if (lead == 0xED && second > 0x9F) return false;
        if (lead == 0xF0 && second < 0x90) return false;
        if (lead == 0xF4 && second > 0x8F) return false;
    }
    // Rejects a lone continuation byte, and 0xC0 and 0xC1, which could only start overlong forms
    // of ASCII.
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (lead > 0xF4) return false;
    return true;
}

int utf8SequenceLength(unsigned char leadByte) { return trailingBytes(leadByte) + 1; }

long utf8StringLength(const unsigned char* text) {
    if (!text || !*text) return 0;
    const unsigned char* end = text + strlen(reinterpret_cast<const char*>(text));
    long count = 0;
    while (text < end) {
        int length = utf8SequenceLength(*text);
        // The room check comes first so that the legality check never reads past the end.
        if (length > end - text || !isLegalUtf8Sequence(text, length)) return 0;
        text += length;
        ++count;
    }
    return count;
}

// Both cursors are written back on every outcome. On a cut-off or illegal sequence, or a full
// target, the source cursor stays on the lead byte of the sequence not converted, so a caller can
// tell where it stopped.
ConversionResult convertUtf8ToUtf32(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                    char32_t** targetStart, char32_t* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const unsigned char* source = *sourceStart;
    char32_t* target = *targetStart;
    while (source < sourceEnd) {
        int extra = trailingBytes(*source);
        if (extra >= sourceEnd - source) {
            result = sourceExhausted;
            break;
        }
        if (!isLegalUtf8Sequence(source, extra + 1)) {
            result = sourceIllegal;
            break;
        }
        const unsigned char* lead = source;
        char32_t c = 0;
        // Adds whole bytes, markers included, and takes the markers off at the end. For C3 A9:
        // 0xC3 << 6 is 0x30C0, plus 0xA9 is 0x3169, minus 0x3080 is 0xE9.
        for (int i = 0; i < extra; ++i) {
            c += *source++;
            c <<= 6;
        }
        c += *source++;
        c -= kOffsetsFromUtf8[extra];

        if (target >= targetEnd) {
            // The sequence has already been read, so step back to its lead byte.
            source = lead;
            result = targetExhausted;
            break;
        }
        if (c <= kMaxLegalUtf32) {
            if (isSurrogate(c)) {
                if (flags == strictConversion) {
                    source = lead;
                    result = sourceIllegal;
                    break;
                }
                *target++ = kReplacementCharacter;
            } else {
                *target++ = c;
            }
        } else {
            result = sourceIllegal;
            *target++ = kReplacementCharacter;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult convertUtf32ToUtf8(const char32_t** sourceStart, const char32_t* sourceEnd,
                                    unsigned char** targetStart, unsigned char* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const char32_t* source = *sourceStart;
    unsigned char* target = *targetStart;
    while (source < sourceEnd) {
        char32_t c = *source;
        // Strict mode stops with the source cursor on the surrogate; lenient mode encodes it as
        // three bytes.
        if (flags == strictConversion && isSurrogate(c)) {
            result = sourceIllegal;
            break;
        }
        int bytes;
        if (c < 0x80)
            bytes = 1;
        else if (c < 0x800)
            bytes = 2;
        else if (c < 0x10000)
            bytes = 3;
        else if (c <= kMaxLegalUtf32)
            bytes = 4;
        else {
            // A value above the Unicode range becomes U+FFFD and the loop goes on, in either mode,
            // but the result still reports sourceIllegal.
            bytes = 3;
            c = kReplacementCharacter;
            result = sourceIllegal;
        }
        if (bytes > targetEnd - target) {
            result = targetExhausted;
            break;
        }
        // The source advances only once the room is known, so a full target leaves the cursor on
        // the unwritten character.
        ++source;
        target += bytes;
        unsigned char* cursor = target;
        // Fills the bytes from last to first, six bits at a time. For 0xE9 the last byte is 0xA9,
        // then c is 3 and the first byte is 3 | 0xC0 = 0xC3.
        for (int i = bytes; i > 1; --i) {
            *--cursor = static_cast<unsigned char>((c | 0x80) & 0xBF);
            c >>= 6;
        }
        *--cursor = static_cast<unsigned char>(c | kFirstByteMark[bytes]);
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool utf8ToUtf32(const std::string& text, std::u32string& out) {
    if (text.empty()) {
        out.clear();
        return true;
    }
    // Each code point takes at least one byte, so the byte count is always enough room.
    std::u32string working(text.size(), U'\0');
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text.data());
    char32_t* target = &working[0];
    if (convertUtf8ToUtf32(&source, source + text.size(), &target, target + working.size(), strictConversion) !=
        conversionOK)
        return false;
    working.resize(static_cast<size_t>(target - working.data()));
    out = std::move(working);
    return true;
}

bool utf32ToUtf8(const std::u32string& text, std::string& out) {
    if (text.empty()) {
        out.clear();
        return true;
    }
    // Four bytes is the longest encoding of one code point.
    std::string working(text.size() * 4, '\0');
    const char32_t* source = text.data();
    unsigned char* begin = reinterpret_cast<unsigned char*>(&working[0]);
    unsigned char* target = begin;
    if (convertUtf32ToUtf8(&source, source + text.size(), &target, begin + working.size(), strictConversion) !=
        conversionOK)
        return false;
    working.resize(static_cast<size_t>(target - begin));
    out = std::move(working);
    return true;
}

std::string truncateUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // Steps back while the first byte left out is a continuation byte. With 61 C3 A9 and a limit
    // of 2, the cut moves from A9 to C3 and only 61 is kept.
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

long countUtf8Characters(const std::string& text) {
    // Counting ends at the first NUL, even if the string holds more after it.
    return utf8StringLength(reinterpret_cast<const unsigned char*>(text.c_str()));
}

// Includes the no-break spaces U+00A0, U+2007 and U+202F, so code looking for break points must
// also ask isUnicodeNonBreaking.
bool isUnicodeSpace(char32_t c) {
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Wider than ideographs: the ranges also take in kana, Hangul syllables, the ideographic space
// U+3000 and, in the last one, many emoji.
bool isCJKUnicode(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x9FBF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0x1F004 && c <= 0x1F682);
}

bool isUnicodeNonBreaking(char32_t c) { return c == 0x00A0 || c == 0x2007 || c == 0x202F || c == 0x2060; }

StringUTF8::StringUTF8(const std::string& text) { replace(text); }

std::vector<std::string> StringUTF8::splitCharacters(const std::string& text) {
    std::vector<std::string> characters;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text.c_str());
    // This pass checks the whole text, so the loop below can step by lead byte alone. One
    // malformed sequence anywhere gives an empty list.
    long count = utf8StringLength(cursor);
    if (count == 0) return characters;
    characters.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        int length = utf8SequenceLength(*cursor);
        characters.emplace_back(reinterpret_cast<const char*>(cursor), static_cast<size_t>(length));
        cursor += length;
    }
    return characters;
}

void StringUTF8::replace(const std::string& text) { _characters = splitCharacters(text); }

std::string StringUTF8::toString() const { return toString(0, _characters.size()); }

std::string StringUTF8::toString(std::size_t pos, std::size_t count) const {
    std::string text;
    if (pos >= _characters.size()) return text;
    // Compares with what is left instead of adding first, as pos + count could overflow. With 5
    // characters, pos 3 and a huge count, the end is 5.
    std::size_t end = count > _characters.size() - pos ? _characters.size() : pos + count;
    for (std::size_t i = pos; i < end; ++i) text += _characters[i];
    return text;
}

bool StringUTF8::deleteChar(std::size_t pos) {
    if (pos >= _characters.size()) return false;
    _characters.erase(_characters.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

bool StringUTF8::insert(std::size_t pos, const std::string& text) {
    // A position equal to the length is allowed and appends. Empty or malformed text inserts
    // nothing and still returns true.
    if (pos > _characters.size()) return false;
    std::vector<std::string> inserted = splitCharacters(text);
    _characters.insert(_characters.begin() + static_cast<std::ptrdiff_t>(pos), inserted.begin(), inserted.end());
    return true;
}

} // namespace StringUtils
} // namespace ember
