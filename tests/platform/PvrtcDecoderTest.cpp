#include "ember/platform/PvrtcDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace ember;

namespace {

// Colour words: A in bits 1-15, B in bits 16-31, bit 0 the modulation mode.
constexpr uint32_t kOpaqueBlackA = 0x8000;
constexpr uint32_t kOpaqueWhiteA = 0xFFFE;
constexpr uint32_t kOpaqueBlackB = 0x80000000u;
constexpr uint32_t kOpaqueWhiteB = 0xFFFF0000u;

void putBlock(std::vector<uint8_t>& data, uint32_t index, uint32_t modulation, uint32_t colours) {
    const uint32_t words[2] = {modulation, colours};
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < 4; ++i) data[index * 8 + w * 4 + i] = uint8_t(words[w] >> (8 * i));
    }
}

std::vector<uint8_t> uniform(int blocks, uint32_t modulation, uint32_t colours) {
    std::vector<uint8_t> data(blocks * 8);
    for (int i = 0; i < blocks; ++i) putBlock(data, i, modulation, colours);
    return data;
}

std::array<uint8_t, 4> at(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const uint8_t* p = rgba.data() + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

using RGBA = std::array<uint8_t, 4>;

} // namespace

TEST(PvrtcDecoderTest, TwiddleInterleavesYBelowXAndAppendsTheLongerSide) {
    struct Case {
        uint32_t x, y, blocksX, blocksY, index;
    } cases[] = {
        {1, 0, 4, 4, 2}, {0, 1, 4, 4, 1}, {2, 3, 4, 4, 13}, {3, 1, 4, 2, 7}, {1, 3, 2, 4, 7}, {0, 5, 2, 8, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pvrtcTwiddleIndex(c.x, c.y, c.blocksX, c.blocksY), c.index)
            << c.x << "," << c.y << " in " << c.blocksX << "x" << c.blocksY;
    }
}

TEST(PvrtcDecoderTest, FourBitModulationWeights) {
    struct Case {
        uint32_t modulation, modeBit;
        RGBA expected;
    } cases[] = {
        {0x00000000, 0, {0, 0, 0, 255}},       {0xFFFFFFFF, 0, {255, 255, 255, 255}},
        {0x55555555, 0, {96, 96, 96, 255}},    // 3/8
        {0xAAAAAAAA, 0, {159, 159, 159, 255}}, // 5/8
        {0x55555555, 1, {128, 128, 128, 255}}, // punch-through mode: 1 is one half
        {0xAAAAAAAA, 1, {128, 128, 128, 0}},   // 2 punches alpha out
    };
    for (const Case& c : cases) {
        const auto data = uniform(4, c.modulation, kOpaqueBlackA | kOpaqueWhiteB | c.modeBit);
        std::vector<uint8_t> out(8 * 8 * 4);
        EXPECT_EQ(decompressPvrtc(data.data(), 8, 8, out.data(), false), 32);
        EXPECT_EQ(at(out, 8, 5, 3), c.expected) << std::hex << c.modulation << " mode " << c.modeBit;
    }
}

TEST(PvrtcDecoderTest, TranslucentColoursCarryThreeBitAlpha) {
    // A: alpha 7 (14 of 15), red 15, green 0, blue 0; modulation 0 shows A only.
    const auto data = uniform(4, 0, (0x7F00u << 0));
    std::vector<uint8_t> out(8 * 8 * 4);
    decompressPvrtc(data.data(), 8, 8, out.data(), false);
    EXPECT_EQ(at(out, 8, 0, 0), (RGBA{255, 0, 0, 238}));
}

TEST(PvrtcDecoderTest, BlockCentresTakeTheirOwnColourAndMidpointsBlend) {
    // 16 x 8 in 4-bit mode: a 4 x 2 grid; only block (2, 1) is white.
    std::vector<uint8_t> data = uniform(8, 0, kOpaqueBlackA | kOpaqueBlackB);
    putBlock(data, pvrtcTwiddleIndex(2, 1, 4, 2), 0, kOpaqueWhiteA | kOpaqueWhiteB);
    std::vector<uint8_t> out(16 * 8 * 4);
    decompressPvrtc(data.data(), 16, 8, out.data(), false);
    EXPECT_EQ(at(out, 16, 10, 6), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(at(out, 16, 2, 2), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(at(out, 16, 12, 6)[0], 128); // halfway to block (3, 1)
    EXPECT_EQ(at(out, 16, 10, 0)[0], 128); // halfway to block (2, 0), wrapping from row 1
}

TEST(PvrtcDecoderTest, TwoBitDirectAndInterpolatedModulation) {
    // 16 x 8 in 2-bit mode: a 2 x 2 grid of 8 x 4 blocks.
    std::vector<uint8_t> out(16 * 8 * 4);
    auto data = uniform(4, 0x0000FFFF, kOpaqueBlackA | kOpaqueWhiteB);
    decompressPvrtc(data.data(), 16, 8, out.data(), true);
    EXPECT_EQ(at(out, 16, 3, 1)[0], 255); // bits 0-15 cover rows 0 and 1
    EXPECT_EQ(at(out, 16, 3, 2)[0], 0);

    // Interpolated mode, "both": every stored value 3 except none; the unstored pixels average
    // their four neighbours, all 8/8.
    data = uniform(4, 0xFFFFFFFE, kOpaqueBlackA | kOpaqueWhiteB | 1);
    decompressPvrtc(data.data(), 16, 8, out.data(), true);
    EXPECT_EQ(at(out, 16, 1, 0)[0], 255);
    EXPECT_EQ(at(out, 16, 2, 0)[0], 255);
}
