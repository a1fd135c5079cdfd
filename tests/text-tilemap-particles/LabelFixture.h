#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/HeadlessGL.h"

namespace ember {
class Node;
class Size;
} // namespace ember

namespace label_test {

using Rgba = std::array<uint8_t, 4>;

// A kWidth x kHeight headless view whose projection maps node points to
// pixels (origin bottom-left), with the director's renderer attached, and the
// test fonts written once per suite:
// - a bitmap font whose glyphs are solid 8 x 10 cells on a white page, advance
//   10, line height 12, size 12 (space: advance 10, no image; 'W': xoffset 10,
//   advance 20; kerning a-v -2; two CJK ideographs);
// - a character map of four 10 x 8 cells: '0' red, '1' green, '2' blue, '3' white.
class LabelFixture : public ::testing::Test {
public:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 64;
    static constexpr const char* kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Frees the frame's objects and every font cache, so each test starts cold.
    void TearDown() override;

    // One cleared frame of the node alone; answers the draw calls it took.
    static int64_t drawFrame(ember::Node* node);
    // The pixel whose lower-left corner is at (x, y) in points.
    static Rgba pixel(int x, int y);
    // Pixels with alpha above 127 in [x0, x1) x [y0, y1).
    static int litPixels(int x0, int y0, int x1, int y1);
    // The whole view, top row first.
    static std::vector<uint8_t> readPixels();

    static const std::string& bitmapFontPath() { return s_bitmapFont; }
    static const std::string& charMapPath() { return s_charMap; }
    static const std::string& fixtureDir() { return s_dir; }

    static testing_support::HeadlessGL* s_gl;
    static std::string s_dir;
    static std::string s_bitmapFont;
    static std::string s_charMap;
};

// Exact width and height, both printed on failure.
::testing::AssertionResult sizeIs(const ember::Size& actual, float width, float height);

// Writes RGBA pixels (top row first) as a PNG file.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

} // namespace label_test
