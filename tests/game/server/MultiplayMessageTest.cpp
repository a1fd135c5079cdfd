/*
 * Checks the text form of multiplayer messages in both directions: fields to text, alone and as a
 * batch joined with "/", and text back to fields. Both directions use tables of cases built with
 * one helper, and the tests share no state. The parsing test also hands its texts to the fuzzer as
 * seeds. Some kinds appear in one table only, so a case in one direction does not imply the other.
 */
#include "game/server/MultiplayMessage.h"

#include <gtest/gtest.h>

#include "support/FuzzSeeds.h"

namespace {

// Takes values by copy because it resizes the list. The frame stamp is a separate argument because
// it is the last number in the text of the kinds that carry it, however many values come before.
MultiplayMessage make(const std::string& code, const std::string& subject, std::vector<int32_t> values, int32_t stamp) {
    MultiplayMessage message;
    message.code = code;
    message.subject = subject;
    // Pads a short list with zeros and cuts a long one, so the indexing below stays in range: {77}
    // becomes 77, 0, 0, 0, 0.
    values.resize(5);
    message.value0 = values[0], message.value1 = values[1], message.value2 = values[2];
    message.value3 = values[3], message.value4 = values[4];
    message.frameStamp = stamp;
    return message;
}

TEST(MultiplayMessageTest, BatchTextOfEveryKind) {
    struct Case {
        MultiplayMessage message;
        const char* text;
    };
    // The subject follows the code with no separator, then each number after a "_". Which numbers
    // are written depends on the kind: "9" skips value0, so {0, 45, 300, 520} with stamp 0 gives
    // 917_45_300_520_0, while "j" writes value0 and the stamp. "o" leaves out its stamp of 99, and
    // the unknown "z" gives an empty text.
    const Case cases[] = {
        {make("a", "Bob_1000_-1", {}, 0), "aBob_1000_-1"},
        {make("3", "", {}, 0), "3"},
        {make("2", "", {}, 0), "2"},
        {make("q", "", {}, 0), "q"},
        {make("o", "", {}, 99), "o"},
        {make("p", "", {}, 0), "p"},
        {make("9", "17", {0, 45, 300, 520}, 0), "917_45_300_520_0"},
        {make("4", "12|15|", {0, 300, 520}, 1042), "412|15|_300_520_1042"},
        {make("m", "3|", {0, -5, 7}, 50), "m3|_-5_7_50"},
        {make("j", "12|", {77}, 1044), "j12|_77_1044"},
        {make("b", "1|", {8}, 2), "b1|_8_2"},
        {make("d", "1|", {9}, 3), "d1|_9_3"},
        {make("6", "5", {0, 1, 2, 3}, 4), "65_1_2_3_4"},
        {make("8", "5", {0, 1, 2, 3}, 4), "85_1_2_3_4"},
        {make("v", "5", {0, 1, 2, 3}, 4), "v5_1_2_3_4"},
        {make("t", "5", {0, 1, 2, 3, 4}, 6), "t5_1_2_3_4_6"},
        {make("z", "5", {1}, 6), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message.toBatchText(), c.text) << c.message.code;
    // The unknown kind in the middle must vanish together with its separator, leaving one "/"
    // between its neighbours.
    std::vector<MultiplayMessage> batch = {make("4", "12|15|", {0, 300, 520}, 1042), make("z", "", {}, 0),
                                           make("j", "12|", {77}, 1044)};
    EXPECT_EQ(MultiplayMessage::writeBatch(batch), "412|15|_300_520_1042/j12|_77_1044");
    EXPECT_EQ(MultiplayMessage::writeBatch({make("o", "", {}, 0)}), "o");
    EXPECT_EQ(MultiplayMessage::writeBatch({}), "");
}

TEST(MultiplayMessageTest, ParsesEveryKindItReads) {
    struct Case {
        const char* text;
        MultiplayMessage expected;
    };
    // Numbers land in the slots their kind uses: c_9 fills value1, l_9 fills value0. For "5" the
    // subject is also read as value0, so 542_9 gives subject 42, value0 42 and value1 9. Fields
    // that a kind does not read are ignored, as the 1 in x7_1.
    const Case cases[] = {
        {"917_45_300_520_0", make("9", "17", {0, 45, 300, 520}, 0)},
        {"412|_300_520_1042", make("4", "12|", {0, 300, 520}, 1042)},
        {"m1|_-3_4_5", make("m", "1|", {0, -3, 4}, 5)},
        {"j12|15|_77_1044", make("j", "12|15|", {77}, 1044)},
        {"b2|_6_7", make("b", "2|", {6}, 7)},
        {"65_1_2_3_4", make("6", "5", {0, 1, 2, 3}, 4)},
        {"t5_1_2_3_4_6", make("t", "5", {0, 1, 2, 3, 4}, 6)},
        {"h_1_2_3", make("h", "", {0, 1, 2}, 3)},
        {"k_1_2", make("k", "", {0, 1, 2}, 0)},
        {"c_9", make("c", "", {0, 9}, 0)},
        {"l_9", make("l", "", {9}, 0)},
        {"542_9", make("5", "42", {42, 9}, 0)},
        {"r", make("r", "", {}, 0)},
        {"x7_1", make("x", "7", {}, 0)},
        // A part that starts with the separator: the separator is the code.
        {"_4", make("_", "", {}, 0)},
        {"5-1_0", make("5", "-1", {-1, 0}, 0)},
        {"4_2147483647_-2147483648_0", make("4", "", {0, 2147483647, -2147483648}, 0)},
    };
    std::string batch;
    for (const Case& c : cases) batch += (batch.empty() ? std::string() : "/") + c.text;
    testing_support::recordFuzzSeed("MultiplayBatchFuzz", batch);
    for (const Case& c : cases) {
        testing_support::recordFuzzSeed("MultiplayBatchFuzz", c.text);
        MultiplayMessage parsed;
        ASSERT_TRUE(MultiplayMessage::parse(c.text, parsed)) << c.text;
        const MultiplayMessage& e = c.expected;
        EXPECT_EQ(parsed.code, e.code) << c.text;
        EXPECT_EQ(parsed.subject, e.subject) << c.text;
        // Comparing the six numbers as one list makes a failure print them all together.
        EXPECT_EQ(std::vector<int32_t>(
                      {parsed.value0, parsed.value1, parsed.value2, parsed.value3, parsed.value4, parsed.frameStamp}),
                  std::vector<int32_t>({e.value0, e.value1, e.value2, e.value3, e.value4, e.frameStamp}))
            << c.text;
    }
}

// Short messages, and fields that are no 32-bit number: read like atoi they would stand for
// some other number (a frame past the last one a 32-bit count can hold wraps below zero).
TEST(MultiplayMessageTest, ShortOrMalformedMessagesAreDropped) {
    // The texts fail for different reasons: too few fields, an empty field, letters, a space or
    // plus sign before the digits, a lone minus, or a number out of range. In 52147483648_0 the
    // code is 5 and the subject 2147483648, one more than a 32-bit integer can hold.
    for (const char* text :
         {"", "412|_300_520", "4", "j12|_77", "t5_1_2_3_4", "9_1_2_3", "c", "5", "412|_30x_abc_7", "412|_300__7",
          "52147483648_0", "5_0", "5x_0", "4_1_2_99999999999", "4_1_2_ 7", "4_+1_2_7", "4_1_2_-"}) {
        MultiplayMessage parsed;
        // A leftover code shows that a failed parse clears the output instead of leaving the
        // previous message in it.
        parsed.code = "stale";
        EXPECT_FALSE(MultiplayMessage::parse(text, parsed)) << text;
        EXPECT_TRUE(parsed.code.empty()) << text;
    }
}

} // namespace
