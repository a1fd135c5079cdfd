/*
 * Decodes hand-made ETC1 blocks and compares the pixels with colours worked out by hand. One block
 * uses individual mode and one the differential, flipped mode; the image tests combine them to
 * check clipping, row stride, 16-bit output and a refused pixel size. The last test builds PKM
 * headers field by field and checks which are accepted.
 */
#include "ember/platform/EtcDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace ember;

namespace {

using Block = std::array<uint8_t, 8>;

// Individual mode: left half (R 8, G 4, B 0) x 17, right half (15, 0, 0) x 17; left uses
// modifier row 0, right row 1; pixel (0, 0) has modifier index 3 (the rest index 0).
const Block kIndividual = {0x8F, 0x40, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01};

// Differential and flipped: top half (16, 8, 0) in 5 bits, bottom half with deltas +3, -4, 0.
const Block kDifferentialFlipped = {0x83, 0x44, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};

std::array<uint8_t, 3> pixel(const uint8_t* rgb, int x, int y) {
    // Three bytes per pixel in rows of four, so (1, 3) starts at (3 * 4 + 1) * 3 = 39.
    const uint8_t* p = rgb + (y * 4 + x) * 3;
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(EtcDecoderTest, IndividualModeWidensFourBitColoursAndClampsModifiers) {
    uint8_t rgb[48];
    decodeEtc1Block(kIndividual.data(), rgb);
    // Four-bit colours widen by 17, so 8 and 4 become 136 and 68. Index 3 of row 0 subtracts 8,
    // and blue is clamped at 0. Index 0 adds 2 in row 0, giving (138, 70, 2), and 5 in row 1,
    // where red is clamped at 255.
    EXPECT_EQ(pixel(rgb, 0, 0), (std::array<uint8_t, 3>{136 - 8, 68 - 8, 0}));
    EXPECT_EQ(pixel(rgb, 1, 3), (std::array<uint8_t, 3>{138, 70, 2}));
    EXPECT_EQ(pixel(rgb, 2, 0), (std::array<uint8_t, 3>{255, 5, 5}));
    EXPECT_EQ(pixel(rgb, 3, 3), (std::array<uint8_t, 3>{255, 5, 5}));
}

TEST(EtcDecoderTest, DifferentialFlippedBlockSplitsTopAndBottom) {
    uint8_t rgb[48];
    decodeEtc1Block(kDifferentialFlipped.data(), rgb);
    for (int x = 0; x < 4; ++x) {
        // Five-bit 16 widens to 16 * 8 + 16 / 4 = 132, and the modifier 2 makes it 134. Below, the
        // deltas turn 16 and 8 into 19 and 4, which widen to 156 and 33 and end as 158 and 35.
        EXPECT_EQ(pixel(rgb, x, 1), (std::array<uint8_t, 3>{134, 68, 2})) << x;
        EXPECT_EQ(pixel(rgb, x, 2), (std::array<uint8_t, 3>{158, 35, 2})) << x;
    }
}

TEST(EtcDecoderTest, ImageClipsPartialBlocksAndHonoursStride) {
    // 6 x 6 covers 2 x 2 blocks; block 1 (top right) is the individual block, the rest flipped.
    std::vector<uint8_t> data;
    for (int i = 0; i < 4; ++i) {
        const Block& b = i == 1 ? kIndividual : kDifferentialFlipped;
        data.insert(data.end(), b.begin(), b.end());
    }
    const uint32_t stride = 6 * 3 + 5;
    // Each row has 18 pixel bytes and 5 of padding, with 16 more bytes after the last row. The
    // 0xAB fill exposes a write to any of them that the checks below visit.
    std::vector<uint8_t> out(stride * 6 + 16, 0xAB);
    ASSERT_EQ(decodeEtc1Image(data.data(), out.data(), 6, 6, 3, stride), 0);
    EXPECT_EQ(out[4 * 3], 136 - 8);          // (4, 0) is pixel (0, 0) of block 1
    EXPECT_EQ(out[stride * 5 + 5 * 3], 134); // rows 4-5 are the top half of the lower blocks
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t i = 18; i < stride; ++i) {
            ASSERT_EQ(out[y * stride + i], 0xAB) << "padding of row " << y;
        }
    }
    EXPECT_EQ(out[stride * 6], 0xAB);
}

TEST(EtcDecoderTest, SixteenBitOutputIsRgb565LittleEndian) {
    uint8_t out[4 * 2 * 4];
    ASSERT_EQ(decodeEtc1Image(kIndividual.data(), out, 4, 4, 2, 8), 0);
    // (138, 70, 2) at (1, 0)
    const uint16_t expected = ((138 >> 3) << 11) | ((70 >> 2) << 5) | (2 >> 3);
    // 17 << 11 plus 17 << 5 is 0x8A20, so byte 2 must hold 0x20 and byte 3 0x8A.
    EXPECT_EQ(out[2] | (out[3] << 8), expected);
}

TEST(EtcDecoderTest, UnsupportedPixelSizeWritesNothing) {
    std::vector<uint8_t> out(64, 0x11);
    EXPECT_EQ(decodeEtc1Image(kIndividual.data(), out.data(), 4, 4, 4, 16), -1);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0x11));
}

TEST(EtcDecoderTest, PkmHeaderValidation) {
    // Lays out the 16 bytes: six of magic, then type, encoded width and height, and real width and
    // height, high byte first. 260 is stored as 1, 4.
    auto header = [](const char* magic, uint16_t type, uint16_t ew, uint16_t eh, uint16_t w, uint16_t h) {
        std::array<uint8_t, 16> b{};
        for (int i = 0; i < 6; ++i) b[i] = uint8_t(magic[i]);
        const uint16_t fields[5] = {type, ew, eh, w, h};
        for (int i = 0; i < 5; ++i) {
            b[6 + 2 * i] = uint8_t(fields[i] >> 8);
            b[7 + 2 * i] = uint8_t(fields[i]);
        }
        return b;
    };
    // A valid encoded size is the real one rounded up to a multiple of 4: 5 gives 8, 257 gives 260
    // and 3 gives 4.
    struct Case {
        std::array<uint8_t, 16> header;
        bool valid;
    } cases[] = {
        {header("PKM 10", 0, 8, 8, 5, 5), true},  {header("PKM 10", 0, 260, 4, 257, 3), true},
        {header("PKM 20", 0, 8, 8, 5, 5), false}, {header("PKN 10", 0, 8, 8, 5, 5), false},
        {header("PKM 10", 1, 8, 8, 5, 5), false}, {header("PKM 10", 0, 4, 8, 5, 5), false},
        {header("PKM 10", 0, 8, 9, 5, 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidPkmHeader(c.header.data()), c.valid);
    }
    // A width above 255 also needs the high byte, and the result is the real size, not the encoded
    // 260.
    EXPECT_EQ(getPkmWidth(cases[1].header.data()), 257);
    EXPECT_EQ(getPkmHeight(cases[1].header.data()), 3);
}
