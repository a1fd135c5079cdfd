/*
 * Decodes hand-made DXT and ATITC blocks and compares the pixels with values worked out from the
 * palette arithmetic. Small builders pack endpoints and indices into 8-byte halves, which are
 * joined with the alpha half first where a format has one. The decoders write 32-bit words with
 * alpha in the top byte and red in the lowest. ATITC reuses the alpha builders because its alpha
 * halves have the same layout.
 */
#include "ember/platform/S3tcDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ember/platform/AtitcDecoder.h"

using namespace ember;

namespace {

// Both colours and the indices are stored low byte first. Pixel i takes its index from bits 2i and
// 2i + 1, so 0xE4 (binary 11 10 01 00) gives the first four pixels indices 0, 1, 2, 3 and the rest
// index 0.
std::array<uint8_t, 8> colourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
            uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

std::array<uint32_t, 16> decodeBlock(const std::vector<uint8_t>& block, S3tcMode mode) {
    std::array<uint32_t, 16> out{};
    decodeS3tcBlock(block.data(), out.data(), 4, mode);
    return out;
}

std::vector<uint8_t> concat(std::initializer_list<std::array<uint8_t, 8>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// DXT5 alpha block: two endpoints and one 3-bit index for every pixel.
std::array<uint8_t, 8> interpolatedAlpha(uint8_t a0, uint8_t a1, const std::array<int, 16>& indices) {
    uint64_t bits = 0;
    // The indices fill 16 * 3 = 48 bits, the six bytes after the endpoints. The last shift is 45,
    // so the cast to 64 bits must come before it.
    for (int i = 0; i < 16; ++i) bits |= uint64_t(indices[i]) << (3 * i);
    std::array<uint8_t, 8> b{a0, a1};
    for (int i = 0; i < 6; ++i) b[2 + i] = uint8_t(bits >> (8 * i));
    return b;
}

} // namespace

// The first colour is greater than the second, which selects the palette of four opaque colours:
// index 2 lies nearer colour 0 and index 3 nearer colour 1.
TEST(S3tcDecoderTest, Dxt1FourColourPaletteInterpolatesByThirds) {
    // Indices 0, 1, 2, 3 for the first four pixels.
    const auto out = decodeBlock(concat({colourBlock(0xFFFF, 0x0000, 0xE4)}), S3tcMode::DXT1);
    EXPECT_EQ(out[0], 0xFFF8FFF8u); // five-bit red and blue keep their low bits zero
    EXPECT_EQ(out[1], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFFA2A7A2u); // (2 * 248) * 21 >> 6 = 162, (2 * 255) * 21 >> 6 = 167
    EXPECT_EQ(out[3], 0xFF515351u);
}

// With c0 not greater than c1, index 2 becomes the average of the two and index 3 has zero alpha
// as well as zero colour.
TEST(S3tcDecoderTest, Dxt1EqualColoursUseThreeColoursAndTransparentBlack) {
    // Pure red 5-6-5 lands in byte 0; indices 0, 2, 3.
    const auto out = decodeBlock(concat({colourBlock(0xF800, 0xF800, 0x38)}), S3tcMode::DXT1);
    EXPECT_EQ(out[0], 0xFF0000F8u);
    EXPECT_EQ(out[1], 0xFF0000F8u);
    EXPECT_EQ(out[2], 0x00000000u);
}

// Green 63 widens to 255 and blue 16 to 16 * 8 = 128 = 0x80. Pixel 5 lies in the second row, so a
// decoder that fills just the first row fails here.
TEST(S3tcDecoderTest, GreenWidensSixBitsAndBlueLandsInByteTwo) {
    const auto out = decodeBlock(concat({colourBlock(0x07E0 | 0x0010, 0, 0)}), S3tcMode::DXT1);
    EXPECT_EQ(out[5], 0xFF80FF00u);
}

TEST(S3tcDecoderTest, Dxt3ExplicitAlphaScalesNibbles) {
    // Each byte holds two pixels, low nibble first, and a nibble n becomes n * 17. So 0x1F gives
    // pixel 0 alpha 255 and pixel 1 alpha 17, and 0x80 gives pixel 3 alpha 136.
    const std::array<uint8_t, 8> alpha = {0x1F, 0x80, 0, 0, 0, 0, 0, 0xF0};
    const auto out = decodeBlock(concat({alpha, colourBlock(0xFFFF, 0xFFFF, 0)}), S3tcMode::DXT3);
    EXPECT_EQ(out[0] >> 24, 0xFFu);
    EXPECT_EQ(out[1] >> 24, 17u);
    EXPECT_EQ(out[3] >> 24, 136u);
    EXPECT_EQ(out[15] >> 24, 255u);
    EXPECT_EQ(out[4] >> 24, 0u);
    EXPECT_EQ(out[0] & 0xFFFFFF, 0xF8FFF8u);
}

TEST(S3tcDecoderTest, Dxt5AlphaFollowsBothEndpointOrders) {
    std::array<int, 16> sevens;
    sevens.fill(7);
    auto out = decodeBlock(concat({interpolatedAlpha(255, 0, sevens), colourBlock(0, 0, 0)}), S3tcMode::DXT5);
    // With a0 > a1 there are six steps between the endpoints; index 7 is (1 * 255 + 6 * 0) / 7 =
    // 36, rounded down.
    for (uint32_t p : out) ASSERT_EQ(p >> 24, 36u);

    // With a0 not greater than a1 there are only four steps between, and indices 6 and 7 stand for
    // the constants 0 and 255. Here a0 = 0 and a1 = 255, so index 0 would give 0 and index 1 gives
    // 255.
    std::array<int, 16> mixed{7, 6, 2, 5, 0, 1};
    out = decodeBlock(concat({interpolatedAlpha(0, 255, mixed), colourBlock(0, 0, 0)}), S3tcMode::DXT5);
    EXPECT_EQ(out[0] >> 24, 255u);
    EXPECT_EQ(out[1] >> 24, 0u);
    EXPECT_EQ(out[2] >> 24, 51u);  // (4 * 0 + 255) / 5
    EXPECT_EQ(out[3] >> 24, 204u); // (0 + 4 * 255) / 5
    EXPECT_EQ(out[5] >> 24, 255u);

    std::array<int, 16> middle{2, 4};
    out = decodeBlock(concat({interpolatedAlpha(70, 0, middle), colourBlock(0, 0, 0)}), S3tcMode::DXT5);
    EXPECT_EQ(out[0] >> 24, 60u); // 6 * 70 / 7
    EXPECT_EQ(out[1] >> 24, 40u); // 4 * 70 / 7
}

// Pixels of a partial block at the right or bottom keep their old contents. The input still holds
// a block for each partial one: 6 x 4 takes two blocks, though only columns 0 to 3 are written.
TEST(S3tcDecoderTest, ImageWritesOnlyWholeBlocks) {
    const uint32_t kUntouched = 0x12345678;
    struct Case {
        int width, height, blocks;
    } cases[] = {{2, 2, 1}, {6, 4, 2}, {4, 3, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        for (int i = 0; i < c.blocks; ++i) {
            const auto b = colourBlock(0xFFFF, 0xFFFF, 0);
            data.insert(data.end(), b.begin(), b.end());
        }
        std::vector<uint32_t> out(c.width * c.height, kUntouched);
        decodeS3tc(data.data(), out.data(), c.width, c.height, S3tcMode::DXT1);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // The integer division rounds down to whole blocks: width 6 covers 4 columns,
                // while width 2 or height 3 covers nothing.
                const bool covered = x < c.width / 4 * 4 && y < c.height / 4 * 4;
                EXPECT_EQ(out[y * c.width + x], covered ? 0xFFF8FFF8u : kUntouched)
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(S3tcDecoderTest, BlocksAreReadInRowOrder) {
    // 8 x 8: blocks red, green, blue, white.
    const auto data = concat({colourBlock(0xF800, 0xF800, 0), colourBlock(0x07E0, 0x07E0, 0),
                              colourBlock(0x001F, 0x001F, 0), colourBlock(0xFFFF, 0xFFFF, 0)});
    std::vector<uint32_t> out(64);
    decodeS3tc(data.data(), out.data(), 8, 8, S3tcMode::DXT1);
    EXPECT_EQ(out[0], 0xFF0000F8u);
    EXPECT_EQ(out[7], 0xFF00FF00u);
    EXPECT_EQ(out[4 * 8 + 3], 0xFFF80000u);
    EXPECT_EQ(out[63], 0xFFF8FFF8u);
}

// Unlike in DXT1, the palette runs in order from colour 0 to colour 1, so index 1 is the
// two-thirds mix and index 3 is colour 1 itself.
TEST(AtitcDecoderTest, ColourExpansionAndThirdsWithModeBitClear) {
    // Colour 0: 5-5-5 all ones; colour 1: black. Indices 0, 1, 2, 3.
    std::array<uint32_t, 16> out{};
    const auto block = colourBlock(0x7FFF, 0x0000, 0xE4);
    decodeAtitcBlock(block.data(), out.data(), 4, AtitcMode::RGB);
    EXPECT_EQ(out[0], 0xFFF8FFF8u);
    EXPECT_EQ(out[1], 0xFFA2A7A2u); // 248 * 2 * 21 >> 6 = 162, 255 * 2 * 21 >> 6 = 167
    EXPECT_EQ(out[2], 0xFF515351u);
    EXPECT_EQ(out[3], 0xFF000000u);
}

// The top bit of colour 0 selects this mode. The quarter is taken from the packed word, not from
// each channel, so green's low bits spill into byte 0 and borrows cross channels: the result is
// 0xBABFFA, where separate channels would give 0xBAC0BA.
TEST(AtitcDecoderTest, ModeBitGivesZeroEntryAndQuarterDifference) {
    std::array<uint32_t, 16> out{};
    const auto block = colourBlock(0xFFFF, 0xFFFF, 0xE4);
    decodeAtitcBlock(block.data(), out.data(), 4, AtitcMode::RGB);
    EXPECT_EQ(out[0], 0u);
    // 0xF8FFF8 - (0xF8FFF8 >> 2), byte 0 even.
    EXPECT_EQ(out[1], 0xFF000000u | ((0xF8FFF8u - (0xF8FFF8u >> 2)) & 0xFFFFFEu));
    EXPECT_EQ(out[2], 0xFFF8FFF8u);
    EXPECT_EQ(out[3], 0xFFF8FFF8u);
}

TEST(AtitcDecoderTest, AlphaModesShareTheDxtAlphaBlocks) {
    std::array<int, 16> sevens;
    sevens.fill(7);
    const auto data = concat({interpolatedAlpha(255, 0, sevens), colourBlock(0x7FFF, 0, 0)});
    std::vector<uint32_t> out(16);
    decodeAtitc(data.data(), out.data(), 4, 4, AtitcMode::INTERPOLATED_ALPHA);
    // Index 7 between 255 and 0 gives alpha 36 = 0x24, as in DXT5.
    EXPECT_EQ(out[9], 0x24F8FFF8u);

    const std::array<uint8_t, 8> explicitAlpha = {0x0F, 0, 0, 0, 0, 0, 0, 0};
    const auto data3 = concat({explicitAlpha, colourBlock(0x7FFF, 0, 0)});
    decodeAtitc(data3.data(), out.data(), 4, 4, AtitcMode::EXPLICIT_ALPHA);
    EXPECT_EQ(out[0], 0xFFF8FFF8u);
    // Zero alpha leaves the colour bytes intact; they are not multiplied by alpha.
    EXPECT_EQ(out[1], 0x00F8FFF8u);
}
