/*
 * Checks small helpers: rounding up to a power of two, clocks, language codes, the shared random
 * engine, and parsing of numbers, points, sizes and rectangles. Most tests walk a table and add
 * the input to the failure message, which tells the rows apart. The geometry parsers answer
 * malformed text with zeros, so their result alone does not tell it from text that really holds
 * zeros.
 */
#include "ember/core/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace ember;
using namespace ember::utils;

TEST(Utils, NextPowerOfTwo) {
    // 0 stays 0 although it is no power of two, and exact powers are kept. 65537 is 2^16 + 1, so
    // it comes out right only if the bits above the lower 16 are handled too.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048}, {65537, 131072}};
    for (const auto& c : cases) EXPECT_EQ(nextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(Utils, AtofTruncated) {
    // Decimals after the seventh are cut, not rounded: rounding would give 3.1415927 here and
    // -0.1234568 below.
    EXPECT_DOUBLE_EQ(atofTruncated("3.14159265358979"), 3.1415926);
    EXPECT_DOUBLE_EQ(atofTruncated("-0.12345678"), -0.1234567);
    EXPECT_DOUBLE_EQ(atofTruncated("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(atofTruncated("12abc"), 12.0);
    EXPECT_EQ(atofTruncated(nullptr), 0.0);
    EXPECT_EQ(atofTruncated(""), 0.0);

    // Of the 300 digits only the first 256 count.
    std::string digits(300, '1');
    EXPECT_DOUBLE_EQ(atofTruncated(digits.c_str()), atof(std::string(256, '1').c_str()));
    // A point beyond the first 248 characters does not cut the digits after it.
    std::string late = std::string(250, '0') + "1.123456789";
    // The zeros, the 1 and the point take 252 characters, so the 256 that are read leave four
    // decimals: 1.1234.
    EXPECT_DOUBLE_EQ(atofTruncated(late.c_str()), atof(late.substr(0, 256).c_str()));
}

TEST(Utils, ClocksAgree) {
    double seconds = getTime();
    int64_t milliseconds = getTimeInMilliseconds();
    // One second of tolerance allows for the time between the two reads, yet catches a wrong unit
    // or a different starting point.
    EXPECT_NEAR(seconds * 1000.0, static_cast<double>(milliseconds), 1000.0);
    // Holds for seconds counted from the Unix epoch, not for a clock that starts with the program.
    EXPECT_GT(seconds, 1.6e9);
    EXPECT_EQ(getFpsImagesLength(), 28127);
}

TEST(Utils, LanguageTypeByIso2) {
    struct Case {
        const char* code;
        LanguageType type;
    };
    // The first two characters decide, so "zh-Hans" and "pt_BR" match. Case matters, and unknown,
    // short, empty or null codes fall back to English.
    const Case cases[] = {
        {"zh", LanguageType::CHINESE},   {"zh-Hans", LanguageType::CHINESE},  {"ja", LanguageType::JAPANESE},
        {"fr", LanguageType::FRENCH},    {"it", LanguageType::ITALIAN},       {"de", LanguageType::GERMAN},
        {"es", LanguageType::SPANISH},   {"nl", LanguageType::DUTCH},         {"ru", LanguageType::RUSSIAN},
        {"hu", LanguageType::HUNGARIAN}, {"pt_BR", LanguageType::PORTUGUESE}, {"ko", LanguageType::KOREAN},
        {"ar", LanguageType::ARABIC},    {"nb", LanguageType::NORWEGIAN},     {"pl", LanguageType::POLISH},
        {"tr", LanguageType::TURKISH},   {"uk", LanguageType::UKRAINIAN},     {"ro", LanguageType::ROMANIAN},
        {"bg", LanguageType::BULGARIAN}, {"be", LanguageType::BELARUSIAN},    {"en", LanguageType::ENGLISH},
        {"xx", LanguageType::ENGLISH},   {"e", LanguageType::ENGLISH},        {"", LanguageType::ENGLISH},
        {"ZH", LanguageType::ENGLISH},
    };
    for (const Case& c : cases) EXPECT_EQ(getLanguageTypeByIso2(c.code), c.type) << c.code;
    EXPECT_EQ(getLanguageTypeByIso2(nullptr), LanguageType::ENGLISH);
    // Pins the numeric value, so an enumerator added or moved ahead of this one is noticed.
    EXPECT_EQ(static_cast<int>(LanguageType::BELARUSIAN), 19);
}

TEST(Utils, RandomEngineIsOneSharedGenerator) {
    std::mt19937& engine = getRandomEngine();
    EXPECT_EQ(&engine, &getRandomEngine());
    // The shared engine advances: a copy replays exactly what it draws next.
    std::mt19937 copy = engine;
    EXPECT_EQ(engine(), copy());
    // Fetching the engine again must not reseed it: this draw still follows the copy.
    EXPECT_EQ(getRandomEngine()(), copy());
}

TEST(Utils, PointAndSizeFromString) {
    struct Case {
        const char* text;
        float x, y;
    };
    // Blanks around the braces and after the comma are accepted. Otherwise the text needs one pair
    // of braces with exactly two numbers, and a failure keeps nothing: "{1,}" gives 0 for x as
    // well.
    const Case cases[] = {
        {"{1.5,2}", 1.5f, 2.0f},
        {" {-3, 4.25} ", -3.0f, 4.25f},
        {"{1,2,3}", 0, 0},
        {"{1}", 0, 0},
        {"{,2}", 0, 0},
        {"{1,}", 0, 0},
        {"{}", 0, 0},
        {"", 0, 0},
        {"}1,2{", 0, 0},
        {"{1,2", 0, 0},
        {"{{1,2}}", 0, 0},
        {"1,2", 0, 0},
    };
    for (const Case& c : cases) {
        Vec2 point = pointFromString(c.text);
        EXPECT_FLOAT_EQ(point.x, c.x) << c.text;
        EXPECT_FLOAT_EQ(point.y, c.y) << c.text;
        Size size = sizeFromString(c.text);
        EXPECT_FLOAT_EQ(size.width, c.x) << c.text;
        EXPECT_FLOAT_EQ(size.height, c.y) << c.text;
    }
}

TEST(Utils, RectFromString) {
    struct Case {
        const char* text;
        Rect rect;
    };
    // The bad rows lack a closing brace, a number, the comma between the pairs, or the inner
    // braces. The whole rectangle is then empty, even where the first pair was readable.
    const Case cases[] = {
        {"{{1,2},{3,4}}", Rect(1, 2, 3, 4)},
        {"{{-1.5, 2}, {30, 40.5}}", Rect(-1.5f, 2, 30, 40.5f)},
        {"{{1,2},{3,4}", Rect()},
        {"{{1,2},{3}}", Rect()},
        {"{{1,2}{3,4}}", Rect()},
        {"{1,2,3,4}", Rect()},
        {"", Rect()},
    };
    for (const Case& c : cases) {
        Rect rect = rectFromString(c.text);
        EXPECT_FLOAT_EQ(rect.origin.x, c.rect.origin.x) << c.text;
        EXPECT_FLOAT_EQ(rect.origin.y, c.rect.origin.y) << c.text;
        EXPECT_FLOAT_EQ(rect.size.width, c.rect.size.width) << c.text;
        EXPECT_FLOAT_EQ(rect.size.height, c.rect.size.height) << c.text;
    }
}

} // namespace
