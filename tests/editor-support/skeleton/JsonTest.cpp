#include "ember/editor-support/skeleton/Json.h"
#include "editor-support/skeleton/Disposer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using skel::Json;

namespace {

using JsonDeleter = skeleton_test::Disposer<Json>;
using JsonPtr = std::unique_ptr<Json, JsonDeleter>;

JsonPtr parse(const char* text) { return JsonPtr(Json::create(text)); }

// Parses a copy held in a buffer of exactly its length plus the terminator, so
// ASan reports any read past the end.
JsonPtr parseExact(const std::string& text, std::vector<char>& storage) {
    storage.assign(text.begin(), text.end());
    storage.push_back(0);
    return JsonPtr(Json::create(storage.data()));
}

std::vector<Json*> children(Json* node) {
    std::vector<Json*> out;
    for (Json* c = node->child; c; c = c->next) out.push_back(c);
    return out;
}

} // namespace

TEST(JsonTest, ParsesNestedDocument) {
    JsonPtr root = parse(
        " {\"skeleton\": {\"hash\": \"abc\", \"width\": 120.5},\n"
        "  \"bones\": [ {\"name\": \"root\"}, {\"name\": \"hip\", \"parent\": \"root\", \"length\": 12} ],\n"
        "  \"flags\": [true, false, null], \"n\": -7 } trailing text is not looked at");
    ASSERT_TRUE(root);
    EXPECT_EQ(Json::getError(), nullptr);
    EXPECT_EQ(root->type, skel::JSON_OBJECT);
    EXPECT_EQ(root->size, 4);

    Json* skeleton = Json::getItem(root.get(), "skeleton");
    ASSERT_TRUE(skeleton);
    EXPECT_STREQ(Json::getString(skeleton, "hash", nullptr), "abc");
    EXPECT_FLOAT_EQ(Json::getFloat(skeleton, "width", 0), 120.5f);
    EXPECT_FLOAT_EQ(Json::getFloat(skeleton, "height", 9), 9.0f);

    Json* bones = Json::getItem(root.get(), "bones");
    ASSERT_TRUE(bones);
    EXPECT_EQ(bones->type, skel::JSON_ARRAY);
    ASSERT_EQ(bones->size, 2);
    std::vector<Json*> list = children(bones);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(Json::getString(list[1], "parent", nullptr), "root");
    EXPECT_EQ(Json::getInt(list[1], "length", 0), 12);
    EXPECT_EQ(list[0]->name, nullptr);
    EXPECT_EQ(Json::getItem(bones, nullptr), list[0]); // nameless elements match only a missing name
    EXPECT_EQ(Json::getItem(bones, "name"), nullptr);

    std::vector<Json*> flags = children(Json::getItem(root.get(), "flags"));
    ASSERT_EQ(flags.size(), 3u);
    EXPECT_EQ(flags[0]->type, skel::JSON_TRUE);
    EXPECT_EQ(flags[0]->valueInt, 1);
    EXPECT_EQ(flags[1]->type, skel::JSON_FALSE);
    EXPECT_EQ(flags[2]->type, skel::JSON_NULL);
    EXPECT_EQ(Json::getInt(root.get(), "n", 0), -7);
}

TEST(JsonTest, EmptyContainersHaveNoChildren) {
    for (const char* text : {"[]", "{}", "[ \n\t ]", "{  \r\n }"}) {
        SCOPED_TRACE(text);
        JsonPtr root = parse(text);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->size, 0);
        EXPECT_EQ(root->child, nullptr);
    }
}

TEST(JsonTest, LookupIgnoresCaseAndGettersReturnFieldWhateverTheKind) {
    JsonPtr root = parse("{\"draworder\": 1, \"DrawOrder\": 2, \"s\": \"text\", \"z\": null, \"num\": 4}");
    ASSERT_TRUE(root);
    EXPECT_EQ(Json::getInt(root.get(), "drawOrder", 0), 1); // the first match wins
    EXPECT_EQ(Json::getItem(root.get(), "missing"), nullptr);
    EXPECT_EQ(Json::getItem(root.get(), nullptr), nullptr); // every member has a name
    EXPECT_EQ(Json::getString(root.get(), "z", "default"), nullptr);
    EXPECT_EQ(Json::getString(root.get(), "num", "default"), nullptr);
    EXPECT_FLOAT_EQ(Json::getFloat(root.get(), "s", 5), 0.0f);
    EXPECT_STREQ(Json::getString(root.get(), "absent", "default"), "default");
    EXPECT_EQ(Json::getItem(nullptr, "x"), nullptr);
}

TEST(JsonTest, Numbers) {
    struct Case {
        const char* text;
        float valueFloat;
        int valueInt;
    } cases[] = {
        {"-0.5", -0.5f, 0},
        {"3.9", 3.9f, 3},
        {"-3.9", -3.9f, -3},
        {"1e3", 1000.0f, 1000},
        {"2.5E-1", 0.25f, 0},
        {"0", 0.0f, 0},
        {"42", 42.0f, 42},
        {"1e300", INFINITY, 2147483647},
        {"-1e300", -INFINITY, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonPtr root = parse(c.text);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->type, skel::JSON_NUMBER);
        EXPECT_FLOAT_EQ(root->valueFloat, c.valueFloat);
        EXPECT_EQ(root->valueInt, c.valueInt);
        EXPECT_EQ(root->valueString, nullptr);
    }
}

TEST(JsonTest, StringEscapes) {
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {R"("a\"b\\c\/d")", "a\"b\\c/d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\q")", "q"},
        {R"("\u0041")", "A"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("x\udc00y")", "xy"},       // lone low surrogate
        {R"("x\u0000y")", "xy"},       // zero writes nothing
        {R"("x\ud83dy")", "xy"},       // high surrogate without its pair
        {R"("x\ud83d\u0041y")", "xy"}, // second half not a low surrogate: both dropped
        {R"("\u41zzq")", "Aq"},        // fewer digits: the scan stops, four characters consumed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonPtr root = parse(c.text);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->type, skel::JSON_STRING);
        EXPECT_EQ(std::string(root->valueString), c.expected);
    }
}

TEST(JsonTest, MalformedTextFailsAtTheUnexpectedCharacter) {
    struct Case {
        const char* text;
        size_t errorOffset;
    } cases[] = {
        {"[1, 2,]", 6},         {"[1 2]", 3}, {"{\"a\" 1}", 5}, {"{\"a\": 1,}", 8},          {"{a: 1}", 1}, {"nul", 0},
        {"[true, fals]", 7},    {"-", 0},     {"@", 0},         {"[1, [2, {\"x\": }]]", 14}, {"", 0},       {"   ", 3},
        {"{\"a\": [1, 2}", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse(c.text));
        ASSERT_NE(Json::getError(), nullptr);
        EXPECT_EQ(static_cast<size_t>(Json::getError() - c.text), c.errorOffset);
    }
    EXPECT_FALSE(parse(nullptr));
    EXPECT_EQ(Json::getError(), nullptr);
    // A good parse clears the position of the failed one.
    EXPECT_FALSE(parse("]"));
    EXPECT_TRUE(parse("1"));
    EXPECT_EQ(Json::getError(), nullptr);
}

TEST(JsonTest, TruncatedTextNeverReadsPastTheEnd) {
    std::vector<char> storage;
    // A string that the text ends inside is accepted up to the end.
    for (const char* text : {"\"abc", "\"ab\\", "\"\\u12", "\"\\ud83d\\ude0", "\"\\ud83d\\u"}) {
        SCOPED_TRACE(text);
        JsonPtr root = parseExact(text, storage);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->type, skel::JSON_STRING);
    }
    JsonPtr root = parseExact("\"ab\\", storage);
    EXPECT_STREQ(root->valueString, "ab");

    // Inside a container the end is where the parse fails.
    const std::string full = "{\"bones\": [{\"name\": \"r\\u00e9\", \"x\": -1.5e2}, [true, null]], \"k\": \"v\"}";
    ASSERT_TRUE(parseExact(full, storage));
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(parseExact(full.substr(0, cut), storage));
        ASSERT_NE(Json::getError(), nullptr);
        EXPECT_LE(static_cast<size_t>(Json::getError() - storage.data()), cut);
    }
}

// A \u escape whose characters run into the closing quote ends the string at the quote:
// the copy never steps over it, so it never writes past what the string was given.
TEST(JsonTest, EscapesThatRunIntoTheClosingQuoteStopThere) {
    std::vector<char> storage;
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(["r\u "parent", 1])", "r"},
        {R"(["\u1"])", ""},
        {R"(["\ud83d\u"])", ""},
        {R"(["\ud83d\ude0"])", ""},
        // The escape's characters hide an escaped quote; the quote still ends the string.
        {R"(["\uabc\\"])", "\xE0\xAA\xBC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonPtr root = parseExact(c.text, storage);
        if (!root) continue; // what follows the cut string may not parse: what counts is no overflow
        ASSERT_NE(root->child, nullptr);
        ASSERT_EQ(root->child->type, skel::JSON_STRING);
        EXPECT_STREQ(root->child->valueString, c.expected);
    }
    // A longer form of the same: the rest of the document was copied into the name.
    std::string text = "{\"bones\": [{\"name\": \"r\\u \"parent\": \"";
    text += std::string(4000, 'x') + "\"}]}";
    parseExact(text, storage);
}

TEST(JsonTest, DeepNestingFailsInsteadOfOverflowingTheStack) {
    std::string ok(Json::kMaxDepth, '[');
    ok += std::string(Json::kMaxDepth, ']');
    EXPECT_TRUE(parse(ok.c_str()));

    std::string deep(100000, '[');
    EXPECT_FALSE(parse(deep.c_str()));
    ASSERT_NE(Json::getError(), nullptr);
    EXPECT_EQ(Json::getError() - deep.c_str(), Json::kMaxDepth);
}
