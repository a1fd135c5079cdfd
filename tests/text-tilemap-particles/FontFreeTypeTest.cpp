/*
 * Tests TrueType fonts from loading to glyph images, kerning, distance maps and atlases. Most
 * tests create fonts through one helper and look at the results directly, without drawing. Fonts
 * of one file share a cache entry with a reference count, and several tests follow that count
 * through failed loads, pool clearing and a library shutdown. The expected values depend on the
 * DejaVu and Terminus fonts installed on the system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontFreeType.h"

using namespace ember;
using font_test::FontFixture;

namespace {

// Puts the rarely used arguments last with defaults; note that create takes the distance field
// flag before the outline. The pool owns the returned font, so clearing the pool destroys it
// unless the test retained it.
FontFreeType* ttf(const char* file, float size, int outline = 0, bool distanceField = false,
                  GlyphCollection glyphs = GlyphCollection::DYNAMIC, const char* custom = nullptr) {
    return FontFreeType::create(file, size, glyphs, custom, distanceField, outline);
}

// Size and advance are kept even when there is no image, because a space has an advance but a null
// bitmap.
struct Glyph {
    std::vector<unsigned char> bytes;
    long width = 0, height = 0;
    Rect rect;
    int advance = 0;
    bool null = true;
};

// The glyph image, copied while it is valid; an owned (outlined) image is freed.
Glyph glyphOf(FontFreeType* font, char32_t c, int bytesPerPixel) {
    Glyph g;
    unsigned char* bitmap = font->getGlyphBitmap(c, g.width, g.height, g.rect, g.advance);
    g.null = bitmap == nullptr;
    // bytesPerPixel has to match the font: 1 for a plain glyph, 2 for an outlined one, which
    // interleaves outline and fill. A larger value would read past the image.
    if (bitmap) g.bytes.assign(bitmap, bitmap + g.width * g.height * bytesPerPixel);
    if (bitmap && font->getOutlineSize() > 0) delete[] bitmap;
    return g;
}

} // namespace

class FontFreeTypeTest : public FontFixture {};

// Three ways to fail: no file, a file of zero bytes, and bytes that are no font. In each case the
// cache must hold no entry for the path, or the file data would stay behind with no font to
// release it.
TEST_F(FontFreeTypeTest, UnreadableFilesGiveNoFontAndReturnTheirFileData) {
    const std::string dir = testing_support::makeTempDir("FontFreeTypeUnreadable");
    const std::string files[] = {dir + "/missing.ttf", writeFile(dir, "empty.ttf", std::string()),
                                 writeFile(dir, "text.ttf", std::string("not a font at all"))};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ttf(file.c_str(), 20), nullptr);
        EXPECT_EQ(FontFreeType::fontDataCache().count(file), 0u);
    }
}

TEST_F(FontFreeTypeTest, SizesOfOneFileShareItsBytesUntilTheLastFontGoes) {
    FontFreeType* small = ttf(font_test::kSans, 12);
    FontFreeType* large = ttf(font_test::kSans, 40);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(FontFreeType::fontDataCache().count(font_test::kSans), 1u);
    // Indexing the map would insert an empty entry for an unknown path, so the count is asserted
    // first. The 12 and 40 point fonts each hold one reference, which makes 2.
    EXPECT_EQ(FontFreeType::fontDataCache()[font_test::kSans].referenceCount, 2);
    EXPECT_GT(large->getFontMaxHeight(), small->getFontMaxHeight());
    EXPECT_GT(large->getFontAscender(), 0);
    EXPECT_STREQ(large->getFontFamily(), "DejaVu Sans");
    // Both fonts are owned only by the pool, so this destroys them; the last one to go must take
    // the shared file bytes with it.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(FontFreeType::fontDataCache().empty());
}

TEST_F(FontFreeTypeTest, KerningComesFromTheFontsPairTable) {
    FontFreeType* sans = ttf(font_test::kSans, 32);
    FontFreeType* mono = ttf(font_test::kMono, 32);
    const struct {
        const char* name;
        FontFreeType* font;
        std::u32string text;
        // Entry i is the adjustment between letter i - 1 and letter i, so entry 0 is zero in each
        // case. "AVA" gives {0, -1, -1}: both A-V and V-A move closer.
        std::vector<int> sign; // -1 negative, 0 zero
    } cases[] = {
        {"AV pulls together", sans, U"AVA", {0, -1, -1}},
        {"no pair", sans, U"HH", {0, 0}},
        {"one letter", sans, U"A", {0}},
        {"monospace has no pairs", mono, U"AV", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no text can produce, so a call that forgets to write the count is
        // noticed.
        int count = -1;
        // The array is allocated for the caller, with one entry per character, and must be freed
        // with delete[].
        std::unique_ptr<int[]> kerning(c.font->getHorizontalKerningForText(c.text, count));
        ASSERT_NE(kerning, nullptr);
        ASSERT_EQ(count, static_cast<int>(c.text.size()));
        for (int i = 0; i < count; ++i) {
            if (c.sign[i] < 0)
                EXPECT_LT(kerning[i], 0) << i;
            else
                EXPECT_EQ(kerning[i], 0) << i;
        }
    }
    // Empty text returns no array at all, yet the count is still written as 0.
    int count = -1;
    EXPECT_EQ(sans->getHorizontalKerningForText(U"", count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(FontFreeTypeTest, GlyphImagesPlainOutlinedAndEmpty) {
    FontFreeType* plain = ttf(font_test::kSans, 24);
    FontFreeType* outlined = ttf(font_test::kSans, 24, 2);
    ASSERT_NE(outlined, nullptr);
    EXPECT_FLOAT_EQ(outlined->getOutlineSize(), 2.0f);

    for (FontFreeType* font : {plain, outlined}) {
        // Asking for two bytes a pixel is harmless for the plain font here, since a null image is
        // never copied.
        const Glyph space = glyphOf(font, U' ', 2);
        EXPECT_TRUE(space.null);
        EXPECT_GT(space.advance, 0);
    }

    const Glyph fill = glyphOf(plain, U'I', 1);
    const Glyph both = glyphOf(outlined, U'I', 2);
    ASSERT_FALSE(fill.null);
    ASSERT_FALSE(both.null);
    // The stroke of radius 2 widens the image by about 2 pixels each side.
    EXPECT_NEAR(both.width, fill.width + 4, 1);
    EXPECT_NEAR(both.height, fill.height + 4, 1);
    EXPECT_EQ(both.rect.size.width, both.width);
    // The outline grows the image but not the spacing, so outlined and plain text lay out alike.
    EXPECT_EQ(both.advance, fill.advance);
    // Left column: outline only. Middle: the fill copied unchanged into the second channel.
    const long midY = both.height / 2;
    // Two bytes a pixel, row by row: the first pixel of the middle row sits at midY * width * 2,
    // with the outline at +0 and the fill at +1.
    EXPECT_GT(both.bytes[(midY * both.width) * 2 + 0], 0);
    EXPECT_EQ(both.bytes[(midY * both.width) * 2 + 1], 0);
    // The fill sits at an offset inside the larger outlined image. Comparing sums shows that no
    // coverage was lost or added without having to know that offset.
    int fillSum = 0, copiedSum = 0;
    for (unsigned char v : fill.bytes) fillSum += v;
    for (long i = 0; i < both.width * both.height; ++i) copiedSum += both.bytes[i * 2 + 1];
    EXPECT_EQ(copiedSum, fillSum);
}

// The map is larger than its input by three pixels on each side, so the 10 x 12 block gives 16 x
// 18. The caller owns the returned array.
TEST_F(FontFreeTypeTest, DistanceMapAddsThreePixelsEachSideAndIsHighInside) {
    // A 10 x 12 solid block.
    std::vector<unsigned char> block(10 * 12, 255);
    std::unique_ptr<unsigned char[]> field(FontFreeType::makeDistanceMap(block.data(), 10, 12));
    ASSERT_NE(field, nullptr);
    const int w = 16, h = 18;
    auto at = [&](int x, int y) { return static_cast<int>(field[y * w + x]); };
    // The bounds work out to more than 176 at the centre and less than 96 at the outer column, so
    // values rise going inwards with the outline in between.
    EXPECT_GT(at(8, 9), 128 + 16 * 3) << "centre: deep inside";
    EXPECT_LT(at(0, 9), 128 - 16 * 2) << "three pixels outside";
    EXPECT_LT(at(0, 0), at(0, 9)) << "the corner is further out";
    EXPECT_EQ(at(0, 9), at(w - 1, 9)) << "symmetric";
    EXPECT_EQ(at(8, 0), at(8, h - 1));
    // Monotonic across the left edge of the block.
    for (int x = 0; x < 8; ++x) EXPECT_LE(at(x, 9), at(x + 1, 9)) << x;

    // Both an outline of 2 and a distance field are requested; the outline wins and the flag reads
    // false.
    FontFreeType* outlinedGlow = ttf(font_test::kSans, 24, 2, true);
    EXPECT_FALSE(outlinedGlow->isDistanceFieldEnabled()) << "outline and distance field exclude each other";
}

TEST_F(FontFreeTypeTest, AtlasesPreRenderTheirGlyphCollection) {
    // letters is the number of definitions expected straight after the atlas is made, and a sample
    // of 0 skips the lookup. Basic Latin gives 95, the codes from space (32) to '~' (126). The
    // custom text is UTF-8 for three characters, but the repeated one counts once, so 2.
    const struct {
        GlyphCollection glyphs;
        const char* custom;
        size_t letters;
        char32_t sample;
    } cases[] = {
        {GlyphCollection::DYNAMIC, nullptr, 0, 0},
        {GlyphCollection::BASIC_LATIN, nullptr, 95, U'~'},
        {GlyphCollection::LATIN1, nullptr, 189, U'\u00FE'},
        {GlyphCollection::CUSTOM, "\xC3\xA9t\xC3\xA9", 2, U'\u00E9'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.glyphs));
        FontFreeType* font = ttf(font_test::kSans, 14, 0, false, c.glyphs, c.custom);
        ASSERT_NE(font, nullptr);
        FontAtlas* atlas = font->createFontAtlas();
        EXPECT_EQ(font->createFontAtlas(), atlas) << "one atlas per font";
        EXPECT_EQ(atlas->getLetterDefinitions().size(), c.letters);
        FontLetterDefinition def;
        if (c.sample) {
            EXPECT_TRUE(atlas->findLetterDefinition(c.sample, def));
        }
        // Both calls above gave the same atlas, which the test releases once.
        atlas->release();
    }
}

TEST_F(FontFreeTypeTest, AFontOutlivingAShutdownIsStillDestroyedSafely) {
    FontFreeType* survivor = ttf(font_test::kSans, 18, 1);
    ASSERT_NE(survivor, nullptr);
    // The extra reference keeps this font alive through the pool clearing, so it is still there
    // when the library is shut down underneath it.
    survivor->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    FontFreeType::shutdownFreeType();
    EXPECT_FALSE(FontFreeType::isFreeTypeInitialized());
    EXPECT_TRUE(FontFreeType::fontDataCache().empty());
    // After the shutdown the object can still be called, but it yields no image and no kerning.
    EXPECT_TRUE(glyphOf(survivor, U'A', 2).null) << "its face went with the library";
    int count = 0;
    EXPECT_EQ(survivor->getHorizontalKerningForText(U"AV", count), nullptr);

    FontFreeType* next = ttf(font_test::kSans, 18, 1); // starts the library again
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(FontFreeType::isFreeTypeInitialized());
    // Old and new font name the same path. If the old one still released its share, the new font's
    // count would fall from 1 to 0 and its file data would be dropped while in use.
    survivor->release();
    EXPECT_EQ(FontFreeType::fontDataCache()[font_test::kSans].referenceCount, 1)
        << "the old font does not give back data it no longer holds";
    EXPECT_FALSE(glyphOf(next, U'A', 2).null);
}

// Terminus carries bitmap strikes (one bit a pixel) at the sizes it was drawn for; FreeType
// hands those out in place of rendered outlines, and they must come out a byte a pixel.
TEST_F(FontFreeTypeTest, EmbeddedOneBitStrikesComeOutAByteAPixel) {
    std::string terminus;
    // With an error code the iterator does not throw on a missing directory; the loop simply runs
    // zero times and the assertion below reports the absent font.
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/fonts/truetype/terminus", missing))
        if (entry.path().extension() == ".ttf") terminus = entry.path().string();
    ASSERT_FALSE(terminus.empty()) << "fonts-terminus (scripts/setup) is not installed";
    FontFreeType* font = ttf(terminus.c_str(), 20);
    ASSERT_NE(font, nullptr);
    const Glyph glyph = glyphOf(font, U'H', 1);
    ASSERT_FALSE(glyph.null);
    // A bar row needs at least five lit pixels below, so a narrower glyph could not pass.
    ASSERT_GT(glyph.width, 4);
    for (unsigned char v : glyph.bytes) EXPECT_TRUE(v == 0 || v == 255) << int(v);
    // The H's rows: some hold its two stems apart, one its bar.
    int stemRows = 0, barRows = 0;
    // Counts lit pixels in each row. Exactly 2 means two stems one pixel wide, and 5 or more means
    // the crossbar. Bits unpacked in the wrong order or with a wrong row length would break this
    // pattern.
    for (long y = 0; y < glyph.height; ++y) {
        int on = 0;
        for (long x = 0; x < glyph.width; ++x) on += glyph.bytes[y * glyph.width + x] == 255;
        stemRows += on == 2;
        barRows += on >= 5;
    }
    EXPECT_GE(stemRows, 6);
    EXPECT_GE(barRows, 1);
}
