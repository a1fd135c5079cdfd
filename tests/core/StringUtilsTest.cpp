/*
 * Checks text formatting, conversion between UTF-8 and UTF-32, character counting, character
 * classes and editing by character. Conversions run in both directions over the same pairs, and
 * then over malformed input, where the output must keep what it held. Output strings therefore
 * start with a marker such as "old" or "keep", which shows whether a call replaced it or left it
 * alone. The conversion core below these calls is also driven directly with raw cursors, to see
 * where it stops when the target is full.
 */
#include "ember/core/StringUtils.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

using namespace ember::StringUtils;

// The parameter is the length of the text to format, without its terminating null.
class FormatLength : public testing::TestWithParam<size_t> {};

// Around the first buffer's edge of 512 characters and past it.
TEST_P(FormatLength, ReturnsWholeText) {
    std::string text(GetParam(), 'q');
    // A different last character exposes a lost or overwritten end. Length 0 is left out because
    // back() on an empty string is undefined.
    if (!text.empty()) text.back() = 'z';
    std::string result = formatString("%s", text.c_str());
    EXPECT_EQ(result, text);
    EXPECT_EQ(result.size(), GetParam());
}

// With the terminating null, 511 characters fill 512 exactly and 512 characters are the first that
// do not fit. 5000 needs far more than one doubling.
INSTANTIATE_TEST_SUITE_P(StringUtils, FormatLength, testing::Values(0, 1, 511, 512, 513, 5000));

TEST(StringUtils, FormatsArgumentsAgainOnLongText) {
    // The 600 dashes do not fit 512 characters, so the text has to be formatted more than once.
    // Each pass must read the arguments from the start for 42 and "end" to come out right.
    std::string pad(600, '-');
    EXPECT_EQ(formatString("%s|%d|%s", pad.c_str(), 42, "end"), pad + "|42|end");
}

TEST(StringUtils, FormatGivesUpOnPersistentEncodingError) {
    // Relies on the C locale, a program's default, having no multibyte form for 0xE9. The
    // formatting error then comes back at every buffer size, so growing the buffer cannot help and
    // the call has to end with empty text.
    const wchar_t bad[] = {static_cast<wchar_t>(0xE9), 0};
    EXPECT_EQ(formatString("%ls", bad), "");
}

TEST(StringUtils, Utf8ToUtf32Accepts) {
    struct Case {
        std::string utf8;
        std::u32string utf32;
    };
    // Covers sequences of one to four bytes, the highest code point, and U+D7FF, the last one
    // before the surrogates. The embedded null needs explicit lengths, since a plain literal would
    // end at it.
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"\xED\x9F\xBF", U"\uD7FF"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const Case& c : cases) {
        std::u32string out = U"old";
        EXPECT_TRUE(utf8ToUtf32(c.utf8, out));
        EXPECT_EQ(out, c.utf32);
        std::string back = "old";
        EXPECT_TRUE(utf32ToUtf8(c.utf32, back));
        EXPECT_EQ(back, c.utf8);
    }
    // Empty input is a success and still clears the old output.
    std::u32string out = U"old";
    EXPECT_TRUE(utf8ToUtf32("", out));
    EXPECT_TRUE(out.empty());
}

TEST(StringUtils, Utf8ToUtf32RejectsMalformedAndKeepsOutput) {
    const std::string bad[] = {
        "\x80",             // lone continuation byte
        "\xC0\xAF",         // overlong two-byte form
        "\xE0\x80\xAF",     // overlong three-byte form
        "\xED\xA0\x80",     // encoded surrogate
        "\xE2\x82",         // truncated
        "ok\xF0\x9F\x98",   // truncated at the end after good text
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "\xC3\x28", // bad continuation
    };
    for (const std::string& text : bad) {
        // The output may change only once the whole text has proved valid: the entry starting with
        // "ok" has two good characters before its error, and neither may show up here.
        std::u32string out = U"keep";
        EXPECT_FALSE(utf8ToUtf32(text, out)) << testing::PrintToString(text);
        EXPECT_EQ(out, U"keep");
    }
}

TEST(StringUtils, Utf32ToUtf8RejectsIllegalCodePoints) {
    // 0x110000 is one past the last code point, and 0xD800 and 0xDFFF are the two ends of the
    // surrogate range. The last entry puts a valid character first, so a partly converted result
    // would be noticed.
    const std::u32string bad[] = {std::u32string(1, char32_t(0x110000)), std::u32string(1, char32_t(0xD800)),
                                  U"a" + std::u32string(1, char32_t(0xDFFF))};
    for (const std::u32string& text : bad) {
        std::string out = "keep";
        EXPECT_FALSE(utf32ToUtf8(text, out));
        EXPECT_EQ(out, "keep");
    }
}

TEST(StringUtils, ConversionCoreReportsTargetExhausted) {
    const std::string text = "ab\xC3\xA9";
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text.data());
    // Room for two of the three characters: 'a' and 'b' fill it and the two-byte character is left
    // over.
    char32_t target[2];
    char32_t* cursor = target;
    EXPECT_EQ(convertUtf8ToUtf32(&source, source + text.size(), &cursor, target + 2, strictConversion),
              targetExhausted);
    EXPECT_EQ(cursor - target, 2);
    EXPECT_EQ(*source, 0xC3); // left on the lead byte of the character that did not fit

    const char32_t wide[] = {U'a', 0x20AC};
    const char32_t* wideSource = wide;
    // The text needs 1 + 3 = 4 bytes but only 3 are there, so the conversion stops after 'a' with
    // the source on the second character.
    unsigned char bytes[3];
    unsigned char* byteCursor = bytes;
    EXPECT_EQ(convertUtf32ToUtf8(&wideSource, wide + 2, &byteCursor, bytes + 3, strictConversion), targetExhausted);
    EXPECT_EQ(wideSource, wide + 1);
}

TEST(StringUtils, CountUtf8Characters) {
    EXPECT_EQ(countUtf8Characters(""), 0);
    EXPECT_EQ(countUtf8Characters("abc"), 3);
    EXPECT_EQ(countUtf8Characters("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4);
    // Malformed text counts as 0 altogether, not as the two good characters before the error, so 0
    // does not tell empty text from bad text.
    EXPECT_EQ(countUtf8Characters("ab\xE2\x82"), 0);
    EXPECT_EQ(countUtf8Characters("ab\xED\xA0\x80"), 0);
}

TEST(StringUtils, CharacterClasses) {
    struct Case {
        char32_t c;
        bool space, cjk, nonBreaking;
    };
    // Neighbouring values pin the edges of ranges, such as 0x9FBF inside and 0x9FC0 outside. The
    // classes overlap: 0x3000 is both a space and CJK, while 0x2060 is non-breaking without being
    // a space.
    const Case cases[] = {
        {0x0009, true, false, false},   {0x000D, true, false, false}, {0x0020, true, false, false},
        {0x00A0, true, false, true},    {0x200A, true, false, false}, {0x200B, false, false, false},
        {0x202F, true, false, true},    {0x3000, true, true, false},  {0x2007, true, false, true},
        {0x2060, false, false, true},   {0x4E2D, false, true, false}, {0x9FBF, false, true, false},
        {0x9FC0, false, false, false},  {0xAC00, false, true, false}, {0x1F682, false, true, false},
        {0x1F683, false, false, false}, {U'a', false, false, false},  {0x2FE0, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUnicodeSpace(c.c), c.space) << std::hex << static_cast<uint32_t>(c.c);
        EXPECT_EQ(isCJKUnicode(c.c), c.cjk) << std::hex << static_cast<uint32_t>(c.c);
        EXPECT_EQ(isUnicodeNonBreaking(c.c), c.nonBreaking) << std::hex << static_cast<uint32_t>(c.c);
    }
}

TEST(StringUTF8, EditsByCharacter) {
    // Three characters in 1 + 2 + 3 = 6 bytes. Positions and counts below are in characters, so a
    // mix-up with bytes would split a sequence.
    StringUTF8 text("a\xC3\xA9\xE2\x82\xAC");
    ASSERT_EQ(text.length(), 3u);
    EXPECT_EQ(text.toString(1, 1), "\xC3\xA9");
    // A count beyond the end is cut to what is left, and a start beyond the end gives empty text.
    EXPECT_EQ(text.toString(1, 99), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(text.toString(5, 1), "");

    // A position equal to the length appends. The text then has four characters, so position 5 is
    // refused.
    EXPECT_TRUE(text.insert(3, "!"));
    EXPECT_EQ(text.toString(), "a\xC3\xA9\xE2\x82\xAC!");
    EXPECT_FALSE(text.insert(5, "x"));
    EXPECT_TRUE(text.insert(0, "\xF0\x9F\x98\x80"));
    EXPECT_EQ(text.length(), 5u);
    // Malformed text inserts nothing but is not a failure.
    EXPECT_TRUE(text.insert(1, "\xC0\xAF"));
    EXPECT_EQ(text.length(), 5u);

    // Index 2 is now the two-byte character, behind the inserted one and 'a'.
    EXPECT_TRUE(text.deleteChar(2));
    EXPECT_EQ(text.toString(),
              "\xF0\x9F\x98\x80"
              "a\xE2\x82\xAC!");
    // Four characters are left, so the last index is 3. Unlike insert, deletion does not accept
    // the length itself.
    EXPECT_FALSE(text.deleteChar(4));
    EXPECT_EQ(text.length(), 4u);
}

TEST(StringUTF8, ReplaceWithMalformedOrEmbeddedNul) {
    StringUTF8 text("abc");
    // Malformed text empties the string here, while insert leaves the existing text as it was.
    text.replace("x\xE2\x82");
    EXPECT_EQ(text.length(), 0u);
    // The argument carries all five bytes, but the text ends at the embedded null.
    text.replace(std::string("ab\0cd", 5));
    EXPECT_EQ(text.toString(), "ab");
}

} // namespace
