/*
 * Checks that BundleReader, set up over a local buffer with init, honours the bounds it was given.
 * Each test moves with seek, then compares a read's return value with tell or the bytes delivered.
 * The raw read hands over whatever is left, while the typed reads accept or refuse a value as a
 * whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ember/models3d/BundleReader.h"

using namespace ember;

TEST(BundleReaderTest, ShortReadsCountThePartialElement) {
    char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    BundleReader reader;
    EXPECT_EQ(reader.read(bytes, 1, 1), 0) << "no buffer yet";
    reader.init(bytes, 10);
    // Position 8 leaves two of the ten bytes, so a single 4-byte element is cut in half and still
    // counts as 1.
    ASSERT_TRUE(reader.seek(8, 0));
    char out[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(reader.read(out, 4, 1), 1);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[2], 'c') << "missing bytes keep what the destination held";
    EXPECT_EQ(reader.tell(), 10);
    EXPECT_EQ(reader.read(out, 1, 1), 0);

    reader.seek(0, 0);
    EXPECT_EQ(reader.read(out, 0, 7), 7) << "zero-size elements copy nothing";
    EXPECT_EQ(reader.tell(), 0);
    // The whole-value forms refuse a value cut by the end.
    int value = 0;
    // Three bytes remain from 7: too few for a 4-byte int or for 2 x 2 bytes, exactly enough for 1
    // x 3.
    reader.seek(7, 0);
    EXPECT_FALSE(reader.readValue(&value));
    EXPECT_EQ(reader.tell(), 7);
    EXPECT_FALSE(reader.readArray(out, 2, 2));
    EXPECT_TRUE(reader.readArray(out, 1, 3));
    // A mesh with no indices reads into an empty vector, whose data() is null.
    std::vector<uint16_t> none;
    EXPECT_TRUE(reader.readArray(none.data(), 2, 0));
    EXPECT_EQ(reader.tell(), 10);
}

TEST(BundleReaderTest, MatrixNeedsAllSixteenElementsTouched) {
    struct Case {
        // A matrix is 16 floats, 64 bytes. With 63 the last float is partly there and counts; with
        // 60 only 15 are reached, so the read fails.
        int bytesLeft;
        bool read;
    } cases[] = {{64, true}, {63, true}, {60, false}, {0, false}};
    for (const Case& c : cases) {
        // The spare leading byte keeps the vector non-empty when bytesLeft is 0 and starts the
        // floats at an odd offset.
        std::vector<char> bytes(c.bytesLeft + 1, 0);
        BundleReader reader;
        reader.init(bytes.data(), static_cast<int64_t>(bytes.size()));
        reader.seek(1, 0);
        float matrix[16];
        EXPECT_EQ(reader.readMatrix(matrix), c.read) << c.bytesLeft << " bytes left";
    }
}

TEST(BundleReaderTest, StringsAndSeeking) {
    char bytes[32] = {};
    // Layout: length 3 at 0, "abc" at 4, length 10 at 7, so the second text would start at 11 of
    // 20.
    const uint32_t three = 3, ten = 10;
    std::memcpy(bytes, &three, 4);
    std::memcpy(bytes + 4, "abc", 3);
    std::memcpy(bytes + 7, &ten, 4);
    BundleReader reader;
    reader.init(bytes, 20);
    EXPECT_EQ(reader.readString(), "abc");
    // Length 10 with 9 bytes left: empty, and the position stays after the length field.
    EXPECT_EQ(reader.readString(), "");
    EXPECT_EQ(reader.tell(), 11);

    // The second argument picks the base: 0 the start, 1 the current position, 2 the end (20 - 4 =
    // 16). Another value is refused without moving.
    EXPECT_TRUE(reader.seek(-4, 1));
    EXPECT_EQ(reader.tell(), 7);
    EXPECT_TRUE(reader.seek(5, 1));
    EXPECT_EQ(reader.tell(), 12);
    EXPECT_TRUE(reader.seek(-4, 2));
    EXPECT_EQ(reader.tell(), 16);
    EXPECT_FALSE(reader.seek(1, 3));
    EXPECT_EQ(reader.tell(), 16);
    // Seeking outside the buffer succeeds, so the reads themselves must reject such a position.
    EXPECT_TRUE(reader.seek(100, 0));
    char out[4];
    EXPECT_EQ(reader.read(out, 1, 1), 0);
    EXPECT_EQ(reader.readString(), "");
    EXPECT_TRUE(reader.seek(-200, 1));
    EXPECT_EQ(reader.read(out, 1, 1), 0) << "before the start reads nothing";
}
