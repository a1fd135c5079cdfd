/*
 * Checks a variant value that holds nothing, a number, a bool, text, or a vector or map of further
 * values. A table runs values of the different kinds through the conversions; later tests cover
 * range limits, locale, ownership and printing. Since containers nest values, a copy has to
 * duplicate the whole tree, while a move hands over the heap object and leaves the source null.
 * Assignment is tested closely because its right side may live inside the very tree that it
 * replaces.
 */
#include "ember/core/Value.h"

#include <gtest/gtest.h>

#include <locale>
#include <cmath>
#include <string>

using ember::Value;
using ember::ValueMap;
using ember::ValueMapIntKey;
using ember::ValueVector;

namespace {

// One row of the table: a value and what each conversion must make of it.
struct Conversion {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    Value value;
    unsigned char asByte;
    int asInt;
    unsigned int asUnsigned;
    double asDouble;
    bool asBool;
    std::string asString;
};

// gtest finds this by argument-dependent lookup and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

class ValueConversion : public testing::TestWithParam<Conversion> {};

TEST_P(ValueConversion, ReadsEveryKind) {
    const Conversion& c = GetParam();
    EXPECT_EQ(c.value.asByte(), c.asByte);
    EXPECT_EQ(c.value.asInt(), c.asInt);
    EXPECT_EQ(c.value.asUnsignedInt(), c.asUnsigned);
    EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
    // Float has no column of its own; the expected double is narrowed instead.
    EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble));
    EXPECT_EQ(c.value.asBool(), c.asBool);
    EXPECT_EQ(c.value.asString(), c.asString);
}

// A byte keeps the low eight bits: 300 - 256 = 44, 1234 - 4 * 256 = 210, and -3.75 is cut to -3,
// which gives 253. The integer -1 wraps to 4294967295 as unsigned, but a negative float becomes 0.
// Among the texts only "0" and "false" are false, so "", "no" and "0.0" are true, and a null
// pointer acts like empty text. Floats print seven decimals and doubles sixteen. Containers read
// as zero, false and empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueConversion,
    testing::Values(
        Conversion{"none", Value(), 0, 0, 0u, 0.0, false, ""},
        Conversion{"byte", Value(static_cast<unsigned char>('A')), 65, 65, 65u, 65.0, true, "A"},
        Conversion{"byteZero", Value(static_cast<unsigned char>(0)), 0, 0, 0u, 0.0, false, std::string(1, '\0')},
        Conversion{"int300", Value(300), 44, 300, 300u, 300.0, true, "300"},
        Conversion{"intMinus1", Value(-1), 255, -1, 4294967295u, -1.0, true, "-1"},
        Conversion{"intZero", Value(0), 0, 0, 0u, 0.0, false, "0"},
        Conversion{"unsignedMax", Value(4294967295u), 255, -1, 4294967295u, 4294967295.0, true, "4294967295"},
        Conversion{"float2_5", Value(2.5f), 2, 2, 2u, 2.5, true, "2.5000000"},
        Conversion{"floatNegative", Value(-3.75f), 253, -3, 0u, -3.75, true, "-3.7500000"},
        Conversion{"floatZero", Value(0.0f), 0, 0, 0u, 0.0, false, "0.0000000"},
        Conversion{"double", Value(1234.5), 210, 1234, 1234u, 1234.5, true, "1234.5000000000000000"},
        Conversion{"boolTrue", Value(true), 1, 1, 1u, 1.0, true, "true"},
        Conversion{"boolFalse", Value(false), 0, 0, 0u, 0.0, false, "false"},
        Conversion{"string300", Value("300"), 44, 300, 300u, 300.0, true, "300"},
        Conversion{"stringFalse", Value("false"), 0, 0, 0u, 0.0, false, "false"},
        Conversion{"stringZero", Value("0"), 0, 0, 0u, 0.0, false, "0"},
        Conversion{"stringEmpty", Value(""), 0, 0, 0u, 0.0, true, ""},
        Conversion{"stringNo", Value("no"), 0, 0, 0u, 0.0, true, "no"},
        Conversion{"stringZeroPointZero", Value("0.0"), 0, 0, 0u, 0.0, true, "0.0"},
        Conversion{"stringNumberPrefix", Value("42abc"), 42, 42, 42u, 42.0, true, "42abc"},
        Conversion{"nullText", Value(static_cast<const char*>(nullptr)), 0, 0, 0u, 0.0, true, ""},
        Conversion{"vector", Value(ValueVector{Value(1)}), 0, 0, 0u, 0.0, false, ""},
        Conversion{"map", Value(ValueMap{{"a", Value(1)}}), 0, 0, 0u, 0.0, false, ""},
        Conversion{"intKeyMap", Value(ValueMapIntKey{{1, Value(1)}}), 0, 0, 0u, 0.0, false, ""}),
    [](const testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

// The digits 01 after the seventh decimal are dropped, for double and float alike.
TEST(Value, TextToFloatUsesAtMostSevenDecimals) {
    EXPECT_DOUBLE_EQ(Value("12.345678901").asDouble(), 12.3456789);
    EXPECT_FLOAT_EQ(Value("12.345678901").asFloat(), 12.3456789f);
}

TEST(Value, FloatsOutOfIntegerRangeSaturate) {
    // Casting a float outside the range of int is undefined in C++, so the limits have to be
    // checked before the cast. NaN compares false with both limits and needs its own answer, 0.
    EXPECT_EQ(Value(1e20).asInt(), 2147483647);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the negated
    // literal would have a wider type.
    EXPECT_EQ(Value(-1e20).asInt(), -2147483647 - 1);
    EXPECT_EQ(Value(-1.0).asUnsignedInt(), 0u);
    EXPECT_EQ(Value(std::nan("")).asInt(), 0);
}

TEST(Value, TextOutOfIntegerRangeSaturates) {
    // The first two rows lie one beyond the limits, and the third overflows even 64 bits.
    // -2147483648 is the lowest valid number and must pass unchanged. A leading blank and trailing
    // letters are tolerated.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"-2147483649", -2147483647 - 1},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {" 42junk", 42},
        {"junk", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Value(c.text).asInt(), c.value) << c.text;
}

// A global locale that groups digits and uses a decimal comma.
struct GroupingPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits, so 1234567 would come out as 1.234.567 under this locale.
    std::string do_grouping() const override { return "\3"; }
};

TEST(Value, NumbersIgnoreTheGlobalLocale) {
    // The locale owns the new facet through its reference count, so nothing deletes it here. The
    // three texts are made before the old locale returns and compared afterwards, which keeps the
    // change to the conversions alone.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    std::string doubleText = Value(1234567.5).asString();
    std::string floatText = Value(1234.5f).asString();
    std::string intText = Value(1234567).asString();
    std::locale::global(previous);
    EXPECT_EQ(doubleText, "1234567.5000000000000000");
    EXPECT_EQ(floatText, "1234.5000000");
    EXPECT_EQ(intText, "1234567");
}

TEST(Value, CopyIsDeepAndMoveHandsOver) {
    Value original(ValueMap{{"list", Value(ValueVector{Value("x"), Value(2)})}});
    Value copy(original);
    // Changes the copy two levels down, where a shared inner vector would alter the original too.
    copy.asValueMap()["list"].asValueVector()[0] = "changed";
    EXPECT_EQ(original.asValueMap().at("list").asValueVector()[0].asString(), "x");
    EXPECT_NE(&copy.asValueMap(), &original.asValueMap());

    // The address identifies the map on the heap. Finding it again after each move proves that the
    // object was handed over and no entries were copied.
    const ValueMap* heap = &original.asValueMap();
    Value moved(std::move(original));
    EXPECT_EQ(&moved.asValueMap(), heap);
    // A value that was moved from stays usable: it is null and reads as empty text.
    EXPECT_EQ(original.getType(), Value::Type::NONE);
    EXPECT_EQ(original.asString(), "");

    // Starts with text, so the assignment has to change the type as well as take over the map.
    Value target("old");
    target = std::move(moved);
    EXPECT_EQ(&target.asValueMap(), heap);
    EXPECT_TRUE(moved.isNull());
}

TEST(Value, CopyAssigningAMapReplacesEntriesAndKeepsTheMapObject) {
    // Covers one key that must vanish and one that must take the new value, 3.
    Value target(ValueMap{{"old", Value(1)}, {"shared", Value(2)}});
    ValueMap* kept = &target.asValueMap();
    Value source(ValueMap{{"shared", Value(3)}, {"new", Value("n")}});
    // Differs from the 1.0 of a new map, which shows that the setting is copied along with the
    // entries.
    source.asValueMap().max_load_factor(0.5f);

    target = source;

    // The map object is reused, so references to it taken before the assignment still refer to the
    // target's map.
    EXPECT_EQ(&target.asValueMap(), kept);
    EXPECT_EQ(target.asValueMap(), source.asValueMap());
    EXPECT_EQ(target.asValueMap().count("old"), 0u);
    EXPECT_FLOAT_EQ(target.asValueMap().max_load_factor(), 0.5f);
}

TEST(Value, SelfAssignmentLeavesTheValueUnchanged) {
    Value v(ValueVector{Value(1), Value("two")});
    // Going through a reference avoids the compiler warnings about plain self-assignment.
    Value& alias = v;
    v = alias;
    // Releasing the old content before taking the new would leave nothing to take, as both are the
    // same object.
    v = std::move(alias);
    ASSERT_EQ(v.getType(), Value::Type::VECTOR);
    EXPECT_EQ(v.asValueVector(), (ValueVector{Value(1), Value("two")}));
}

// Walking down a tree by assigning a child to its own parent must not read freed memory.
TEST(Value, AssigningAnElementOfItsOwnContainer) {
    Value tree(ValueMap{{"child", Value(ValueMap{{"leaf", Value("deep")}})}});
    // The right side is owned by the map being replaced, so its content must be secured before
    // that map goes. This step replaces a map with a map; the second one also changes the type to
    // text.
    tree = tree.asValueMap()["child"];
    ASSERT_EQ(tree.getType(), Value::Type::MAP);
    tree = tree.asValueMap()["leaf"];
    EXPECT_EQ(tree.asString(), "deep");

    Value list(ValueVector{Value(ValueVector{Value(7), Value(8)}), Value(9)});
    // Passes the bare vector instead of a Value, and it too lives inside the container being
    // replaced.
    list = list.asValueVector()[0].asValueVector();
    EXPECT_EQ(list.asValueVector(), (ValueVector{Value(7), Value(8)}));

    Value moving(ValueVector{Value("inner")});
    // The inner value has to be moved out before the vector around it is destroyed.
    moving = std::move(moving.asValueVector()[0]);
    EXPECT_EQ(moving.asString(), "inner");

    Value text(ValueVector{Value("word")});
    text = text.asValueVector()[0].asString();
    EXPECT_EQ(text.asString(), "word");
}

TEST(Value, NewMapsHaveLoadFactorOne) {
    Value v;
    // The value held nothing before, so a map object has to be created, unlike in the copy test
    // above, which reuses one.
    v = ValueMap{};
    EXPECT_FLOAT_EQ(v.asValueMap().max_load_factor(), 1.0f);
}

TEST(Value, DescriptionOfContainers) {
    // The maps hold a single entry because hashed maps promise no order of entries.
    EXPECT_EQ(Value(ValueVector{}).getDescription(), "\n[\n]\n");
    EXPECT_EQ(Value(ValueMap{{"a", Value("x")}}).getDescription(), "\n{\n\ta: x\n}\n");
    EXPECT_EQ(Value(ValueMapIntKey{{5, Value(1)}}).getDescription(), "\n{\n\t5: 1\n}\n");
    EXPECT_EQ(Value(3).getDescription(), "\n3\n");

    // Vector entries are labelled with their index, and each level adds one tab. A nested
    // container starts on a new line after its label, which leaves a blank at the end of "1: " and
    // "2: ". A null value prints nothing after its label.
    Value nested(ValueVector{Value(true), Value(ValueVector{Value(2.5f)}), Value(ValueMap{{"k", Value()}})});
    EXPECT_EQ(nested.getDescription(),
              "\n[\n"
              "\t0: true\n"
              "\t1: \n\t[\n\t\t0: 2.5000000\n\t]\n"
              "\t2: \n\t{\n\t\tk: \n\t}\n"
              "]\n");
}

TEST(Value, ProcessWideEmptiesAreEmpty) {
    EXPECT_TRUE(Value::Null.isNull());
    EXPECT_TRUE(ember::ValueVectorNull.empty());
    EXPECT_TRUE(ember::ValueMapNull.empty());
    EXPECT_TRUE(ember::ValueMapIntKeyNull.empty());
}

} // namespace
