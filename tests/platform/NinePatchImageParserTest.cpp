/*
 * Checks how cap insets are read from the border alphas of nine-patch images. The tests build
 * small RGBA buffers in memory, wrap them in an Image, give a parser the image, a frame and a
 * rotation flag, and compare parseCapInset with a rectangle worked out by hand. One parser can be
 * pointed at another image or frame between calls, and the images are released only after the last
 * parse that reads them.
 */
#include "ember/platform/NinePatchImageParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/platform/Image.h"

namespace {

using namespace ember;

// An RGBA image whose border alphas are given; the inside is opaque grey.
Image* makeImage(int width, int height, const std::vector<unsigned char>& topRow,
                 const std::vector<unsigned char>& leftColumn) {
    // The fill value covers alpha too, so inner pixels have alpha 128. They count as marked when a
    // frame's first row or column falls on them.
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 128);
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(x * 4 + 3)] = topRow[static_cast<size_t>(x)];
    // The corner pixel lies on both borders; leftColumn[0] is written last and wins over
    // topRow[0].
    for (int y = 0; y < height; ++y)
        pixels[static_cast<size_t>(y * width * 4 + 3)] = leftColumn[static_cast<size_t>(y)];
    Image* image = new Image();
    // EXPECT rather than ASSERT, since gtest's fatal macros need a function that returns void. The
    // caller must release the returned image.
    EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false));
    return image;
}

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_FLOAT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_FLOAT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_FLOAT_EQ(actual.size.width, expected.size.width);
    EXPECT_FLOAT_EQ(actual.size.height, expected.size.height);
}

// The suffix is matched with its case, and at least one character must stand before it, so a bare
// ".9.png" is refused.
TEST(NinePatchImageParser, IsNinePatchImage) {
    EXPECT_TRUE(NinePatchImageParser::isNinePatchImage("a.9.png"));
    EXPECT_TRUE(NinePatchImageParser::isNinePatchImage("ui/button.9.png"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage(".9.png"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage("a.9.PNG"));
    EXPECT_FALSE(NinePatchImageParser::isNinePatchImage("a.png"));
}

TEST(NinePatchImageParser, WholeImageInsets) {
    struct Case {
        const char* name;
        std::vector<unsigned char> top, left;
        Rect inset;
    };
    const Case cases[] = {
        {"markers", {0, 255, 255, 0, 0}, {0, 255, 0, 0, 0}, Rect(1, 1, 2, 1)},
        {"no markers", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, Rect()},
        // A marker that runs to the far edge ends there: the position past it is transparent.
        {"to the edge", {0, 0, 255, 255, 255}, {0, 0, 0, 255, 255}, Rect(2, 3, 3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image* image = makeImage(5, 5, c.top, c.left);
        NinePatchImageParser parser(image, Rect(0, 0, 5, 5), false);
        expectRect(parser.parseCapInset(), c.inset);
        image->release();
    }
}

TEST(NinePatchImageParser, FrameBeyondImageReadsNothingOutside) {
    Image* image = makeImage(5, 5, {0, 255, 255, 255, 255}, {0, 255, 255, 255, 255});
    // The frame claims more than the image holds; positions past it count as transparent.
    NinePatchImageParser parser(image, Rect(1, 1, 40, 40), false);
    // The frame starts at (1, 1), so its border is read from inner pixels: offsets 0 to 3 are
    // marked and offset 4 is already past the 5-pixel image.
    expectRect(parser.parseCapInset(), Rect(0, 0, 4, 4));
    parser.setSpriteFrameInfo(image, Rect(0, 0, 40, 40), false);
    expectRect(parser.parseCapInset(), Rect(1, 1, 4, 4));
    parser.setSpriteFrameInfo(image, Rect(-3, -3, 2, 2), true);
    // No position of this frame lies in the image, so all four marker ends stay 0; the rotated
    // form (ve, h - he, ve - vs, he - hs) then leaves just h = 2.
    expectRect(parser.parseCapInset(), Rect(0, 2, 0, 0));
    parser.setSpriteFrameInfo(nullptr, Rect(0, 0, 5, 5), false);
    expectRect(parser.parseCapInset(), Rect());
    image->release();
}

TEST(NinePatchImageParser, FrameInsideSheet) {
    // An 8 x 6 sheet holding a 4 x 4 frame at (3, 1).
    const int width = 8, height = 6;
    std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 4), 0);
    auto setAlpha = [&](int x, int y, unsigned char a) { pixels[static_cast<size_t>((y * width + x) * 4 + 3)] = a; };
    setAlpha(4, 1, 255);
    setAlpha(5, 1, 255);
    setAlpha(3, 3, 255);
    Image* image = new Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false));

    NinePatchImageParser parser;
    parser.setSpriteFrameInfo(image, Rect(3, 1, 4, 4), false);
    expectRect(parser.parseCapInset(), Rect(1, 2, 2, 1));

    // Rotated: the vertical markers are read from the column at x + height - 1.
    setAlpha(6, 2, 255);
    // Column 3 still holds its marker at offset 2. Reading it instead of column 6 would give (3,
    // 1, 1, 2), so the expected rectangle tells the two columns apart.
    Image* rotated = new Image();
    ASSERT_TRUE(rotated->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8, false));
    parser.setSpriteFrameInfo(rotated, Rect(3, 1, 4, 4), true);
    // horizontal (1, 3), vertical (1, 2): (ve, h - he, ve - vs, he - hs)
    expectRect(parser.parseCapInset(), Rect(2, 1, 1, 2));
    rotated->release();
    image->release();
}

} // namespace
