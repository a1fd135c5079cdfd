/*
 * Runs a table of byte strings through the UTF-8 replacement and validity functions, where a text
 * must count as valid exactly when replacement leaves it unchanged.
 */
#include "Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, ReplacesEachIllFormedPieceAndKeepsTheRest) {
    struct Case {
        const char* what;
        std::string text;
        std::string replaced;
    };
    const std::string bad = "\xEF\xBF\xBD";
    // C0 can start no valid sequence, so C0 AF is two pieces and gets two replacements, while E2
    // 82 is a proper start that was cut short and gets only one.
    const Case cases[] = {
        {"ASCII", "abc", "abc"},
        {"two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a NUL is a character", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"a lone continuation byte", "a\x80z", "a" + bad + "z"},
        {"a cut sequence leaves the quote after it", "\xE2\x82\"", bad + "\""},
        {"an overlong form", "\xC0\xAF", bad + bad},
        {"an encoded surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"a bad lead byte", "\xFFx", bad + "x"},
        {"cut at the end", "ab\xF0\x9F\x98", "ab" + bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(skirmora::utf8::withReplacements(c.text), c.replaced);
        EXPECT_EQ(skirmora::utf8::isValid(c.text), c.text == c.replaced);
        EXPECT_TRUE(skirmora::utf8::isValid(c.replaced));
    }
}

} // namespace
