/*
 * Checks how JsonDictionaryHelper reads values from a parsed JSON document when they are present,
 * null, missing or of another kind. The tests share one document with a member of each kind and a
 * null root, and pass defaults that differ from the stored values, so a fallback can be told from
 * a real read. Lookups of nested values return references into the document, and failed ones
 * return a null value that can be passed on to further lookups.
 */
#include <gtest/gtest.h>

#include <string>

#include "rapidjson/document.h"

#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"

using studio::JsonDictionaryHelper;

namespace {

class JsonDictionaryHelperTest : public testing::Test {
protected:
    void SetUp() override {
        // "u" fits an unsigned but not a signed 32-bit integer, and "big" needs 64 bits. The array
        // mixes kinds, so a valid index can still hold the wrong one.
        doc.Parse(R"({"i": 5, "n": null, "f": 2.5, "u": 4000000000, "big": -5000000000,
                      "b": true, "bf": false, "b1": 1, "s": "hi",
                      "arr": [1.5, null, "x", {"k": 1}, 7], "obj": {"k": 3}})");
        // A fatal failure in SetUp makes googletest skip the test body, so no test reads a
        // half-parsed document.
        ASSERT_FALSE(doc.HasParseError());
    }
    JsonDictionaryHelper* h = JsonDictionaryHelper::getInstance();
    rapidjson::Document doc;
    // A default-constructed rapidjson value is null, which makes this a root without members.
    rapidjson::Value nullRoot;
};

// Numbers are converted and clamped: 2.5 drops its fraction to give 2, 4000000000 becomes
// 2147483647 and -5000000000 becomes -2147483648. Text is not parsed as a number.
TEST_F(JsonDictionaryHelperTest, IntegersFallBackOnMissingNullOrForeignValues) {
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        {"i", 5},           {"n", -7} /* null is the default, not 0 */,
        {"missing", -7},    {"I", -7} /* names are case-sensitive */,
        {"s", -7},          {"f", 2},
        {"big", INT32_MIN}, {"u", INT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(h->getIntValue(doc, c.key, -7), c.expected) << c.key;
    EXPECT_EQ(h->getIntValue(nullRoot, "i", -7), -7);
    EXPECT_EQ(h->getIntValue(doc["arr"], "i", -7), -7); // a non-object root reads like null
    EXPECT_EQ(h->getIntValue(doc, nullptr, -7), -7);
}

TEST_F(JsonDictionaryHelperTest, FloatsReadEveryNumberKind) {
    EXPECT_FLOAT_EQ(h->getFloatValue(doc, "f", 9.f), 2.5f);
    EXPECT_FLOAT_EQ(h->getFloatValue(doc, "i", 9.f), 5.f);
    // Floats have the range for these values, so the clamping seen for integers does not happen
    // here.
    EXPECT_FLOAT_EQ(h->getFloatValue(doc, "u", 9.f), 4e9f);
    EXPECT_FLOAT_EQ(h->getFloatValue(doc, "big", 9.f), -5e9f);
    EXPECT_FLOAT_EQ(h->getFloatValue(doc, "n", 9.f), 9.f);
    EXPECT_FLOAT_EQ(h->getFloatValue(doc, "s", 9.f), 9.f);
    EXPECT_FLOAT_EQ(h->getFloatValue(nullRoot, "f", 9.f), 9.f);
}

TEST_F(JsonDictionaryHelperTest, BooleansAreTrueOnlyForJsonTrue) {
    EXPECT_TRUE(h->getBooleanValue(doc, "b", false));
    EXPECT_FALSE(h->getBooleanValue(doc, "bf", true));
    // Null and missing give the default, but a present value of another kind gives false, even
    // against a default of true.
    EXPECT_FALSE(h->getBooleanValue(doc, "b1", true)); // the number 1 is not true
    EXPECT_TRUE(h->getBooleanValue(doc, "n", true));
    EXPECT_TRUE(h->getBooleanValue(doc, "missing", true));
    EXPECT_TRUE(h->getBooleanValue(nullRoot, "b", true));
}

TEST_F(JsonDictionaryHelperTest, StringsGiveTheTextOrTheDefault) {
    EXPECT_STREQ(h->getStringValue(doc, "s", "d"), "hi");
    EXPECT_STREQ(h->getStringValue(doc, "n", "d"), "d");
    EXPECT_STREQ(h->getStringValue(doc, "i", "d"), "d");
    // Without a default argument the result is a null pointer, so such callers must test it before
    // use.
    EXPECT_EQ(h->getStringValue(doc, "missing"), nullptr);
    EXPECT_EQ(h->getStringValue(nullRoot, "s"), nullptr);
}

TEST_F(JsonDictionaryHelperTest, ArrayReadersStayInsideTheArray) {
    EXPECT_EQ(h->getArrayCount(doc, "arr", -1), 5);
    // An object has members but no array length, so the default comes back.
    EXPECT_EQ(h->getArrayCount(doc, "obj", -1), -1);
    EXPECT_EQ(h->getArrayCount(doc, "n", -1), -1);

    EXPECT_FLOAT_EQ(h->getFloatValueFromArray(doc, "arr", 0, 9.f), 1.5f);
    EXPECT_FLOAT_EQ(h->getFloatValueFromArray(doc, "arr", 4, 9.f), 7.f);
    // Index 1 is null and 2 is a string. The others lie outside the valid range of 0 to 4.
    for (int index : {1, 2, 5, -1, 1000})
        EXPECT_FLOAT_EQ(h->getFloatValueFromArray(doc, "arr", index, 9.f), 9.f) << index;
    EXPECT_FLOAT_EQ(h->getFloatValueFromArray(doc, "obj", 0, 9.f), 9.f);

    EXPECT_STREQ(h->getStringValueFromArray(doc, "arr", 2, "d"), "x");
    EXPECT_STREQ(h->getStringValueFromArray(doc, "arr", 1, "d"), "d");
    EXPECT_STREQ(h->getStringValueFromArray(doc, "arr", 5, "d"), "d");

    const rapidjson::Value& item = h->getSubDictionaryAt(doc, "arr", 3);
    EXPECT_EQ(h->getIntValue(item, "k", 0), 1);
    // Equal addresses show that these lookups refer to the element itself and not to a copy, so
    // the reference lasts only as long as the document.
    EXPECT_EQ(&h->getDictionaryFromArray(doc, "arr", 3), &item);
    EXPECT_EQ(&h->getArrayElement(doc["arr"], 3), &item);
    // An index a damaged file gets wrong reads as null instead of past the array.
    EXPECT_TRUE(h->getSubDictionaryAt(doc, "arr", 5).IsNull());
    EXPECT_TRUE(h->getArrayElement(doc["arr"], -1).IsNull());
    EXPECT_TRUE(h->getArrayElement(doc["obj"], 0).IsNull());
}

TEST_F(JsonDictionaryHelperTest, MissingSubDictionaryIsASharedNullWithDefaults) {
    EXPECT_EQ(h->getIntValue(h->getSubDictionary(doc, "obj"), "k", 0), 3);
    const rapidjson::Value& missing = h->getSubDictionary(doc, "nothing");
    EXPECT_TRUE(missing.IsNull());
    EXPECT_FALSE(h->isNonNull(missing));
    // Failed lookups share one null value whatever root they began from. Chained reads therefore
    // need no check between steps and end at the caller's default.
    EXPECT_EQ(&missing, &h->getSubDictionary(nullRoot, "obj"));
    EXPECT_EQ(h->getIntValue(missing, "k", 4), 4);

    EXPECT_TRUE(h->hasMember(doc, "n")); // present, even though null
    EXPECT_FALSE(h->hasMember(doc, "nothing"));
    EXPECT_FALSE(h->hasMember(nullRoot, "n"));
    EXPECT_TRUE(h->hasArrayElement(doc["arr"], 4));
    // The array has five elements, so 5 is the first index past the end.
    EXPECT_FALSE(h->hasArrayElement(doc["arr"], 5));
    EXPECT_FALSE(h->hasArrayElement(doc["arr"], -1));
    EXPECT_FALSE(h->hasArrayElement(doc["obj"], 0));
}

} // namespace
