/*
 * Checks how a FontAtlas renders glyphs onto texture pages and what it records about them. Most
 * tests take the same path: ttf() makes a FreeType font, atlasOf() turns it into a pooled atlas,
 * renderNewLetters() fills the pages, and findLetterDefinition() tells where a glyph landed. The
 * pages are then read back as texels and compared with a second font's bitmaps or with geometric
 * rules. Letters have to be rendered before they are looked up, because a reset atlas holds no
 * definitions. For the GB2312 case a small TrueType file is assembled byte by byte, so its glyph
 * sizes are known exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FontFixture.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontCharMap.h"
#include "ember/text-tilemap-particles/FontFreeType.h"

using namespace ember;
using font_test::FontFixture;
using font_test::Texel;

namespace {

// The result can be null when the font cannot be loaded, so tests compare it with nullptr before
// building an atlas from it.
FontFreeType* ttf(float size, bool distanceField = false, int outline = 0, const char* file = font_test::kSans) {
    return FontFreeType::create(file, size, GlyphCollection::DYNAMIC, nullptr, distanceField, outline);
}

// The font's atlas, handed to the pool as the cache would own it.
FontAtlas* atlasOf(Font* font) {
    // Needs a non-null font that yields an atlas, since the result is used at once. After
    // autorelease the caller holds no reference of its own and must not release the atlas.
    FontAtlas* atlas = font->createFontAtlas();
    atlas->autorelease();
    return atlas;
}

// A glyph's rectangle in whole texels, together with the index of the page it lies on.
struct PageRect {
    int page, x, y, w, h;
};

// The casts drop fractions, so this is exact only while the definition holds whole numbers, as it
// does before any scaling.
PageRect rectOf(const FontLetterDefinition& def) {
    return {def.textureID, static_cast<int>(def.U), static_cast<int>(def.V), static_cast<int>(def.width),
            static_cast<int>(def.height)};
}

// The rectangles are half open, so neighbours that merely touch do not overlap: x 0 with width 10
// and x 10 with width 5 share no texel. Rectangles on different pages never overlap.
bool overlap(const PageRect& a, const PageRect& b) {
    return a.page == b.page && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

using Bytes = std::vector<uint8_t>;

// TrueType data is big-endian. The casts keep just the low 16 bits, so 0xD6D0 becomes D6 D0 and
// higher bits of v are dropped.
void be16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void be32(Bytes& out, uint32_t v) {
    // The high half goes first, and the mask leaves the low half for the second call.
    be16(out, v >> 16);
    be16(out, v & 0xFFFF);
}

// A TrueType glyph: one rectangular contour.
Bytes rectangleGlyph(int16_t width, int16_t height) {
    // Builds a simple glyph record: contour count, bounding box, contour end, instruction length,
    // flags, then all x deltas and all y deltas.
    Bytes g;
    be16(g, 1);
    // The bounding box in the order xMin, yMin, xMax, yMax; it must agree with the points below.
    for (int16_t v : {int16_t(0), int16_t(0), width, height}) be16(g, static_cast<uint16_t>(v));
    be16(g, 3);                                    // last point of the contour
    be16(g, 0);                                    // no instructions
    for (int i = 0; i < 4; ++i) g.push_back(0x01); // on curve, 16-bit deltas
    // Each delta is relative to the previous point. With the y deltas below, the points become
    // (0,0), (width,0), (width,height) and (0,height), and the contour closes by itself.
    for (int16_t dx : {int16_t(0), width, int16_t(0), int16_t(-width)}) be16(g, static_cast<uint16_t>(dx));
    for (int16_t dy : {int16_t(0), int16_t(0), height, int16_t(0)}) be16(g, static_cast<uint16_t>(dy));
    // The short loca format counts in units of two bytes, so a glyph must have an even length.
    // This record has 34 bytes and needs no padding; a change to the flags or deltas could make it
    // odd.
    if (g.size() % 2) g.push_back(0);
    return g;
}

// A font whose only character map is a Windows PRC (GB2312) one: code 0x41 draws a
// 500 x 500 square, GB2312 code 0xD6D0 (the character U+4E2D) an 800 x 300 bar.
Bytes gb2312Font() {
    // The index in this list is the glyph id. Glyph 0 is the one used for codes the map does not
    // contain, and its empty record makes it draw nothing.
    const std::vector<Bytes> glyphs = {Bytes(), rectangleGlyph(500, 500), rectangleGlyph(800, 300)};
    const uint16_t numGlyphs = static_cast<uint16_t>(glyphs.size());
    std::vector<std::pair<std::string, Bytes>> tables;

    Bytes cmap;
    be16(cmap, 0);
    be16(cmap, 1);
    be16(cmap, 3); // Windows
    be16(cmap, 3); // PRC
    be32(cmap, 12);
    // A format 4 map is a list of segments sorted by end code, and the last one must end at
    // 0xFFFF. Here each segment covers a single code.
    const uint16_t codes[3] = {0x41, 0xD6D0, 0xFFFF};
    const uint16_t ids[3] = {1, 2, 0};
    be16(cmap, 4);
    // The subtable length: 14 bytes of header fields, 2 of padding, and 8 for each of the 3
    // segments, 40 in all. It has to follow the number of segments.
    be16(cmap, 16 + 3 * 8);
    be16(cmap, 0);
    be16(cmap, 6); // segments x 2
    // The binary search hints for 3 segments. The largest power of two not above 3 is 2, so the
    // range is 2 x 2 = 4, its logarithm is 1, and the rest is 6 - 4 = 2.
    be16(cmap, 4);
    be16(cmap, 1);
    be16(cmap, 2);
    for (uint16_t c : codes) be16(cmap, c);
    // The format demands a zero word between the end codes and the start codes.
    be16(cmap, 0);
    for (uint16_t c : codes) be16(cmap, c);
    // The delta is added to the code modulo 65536 to give the glyph id. For 0x41 it is 1 - 65 =
    // -64, stored as 0xFFC0, and 0x41 + 0xFFC0 wraps to 1. For 0xD6D0 it is stored as 10546, and
    // 54992 + 10546 wraps to 2.
    for (int i = 0; i < 3; ++i) be16(cmap, static_cast<uint16_t>(ids[i] - codes[i] + (i == 2 ? 1 : 0)));
    // A zero range offset means the glyph id comes from the delta alone, without a glyph id array.
    for (int i = 0; i < 3; ++i) be16(cmap, 0);
    tables.emplace_back("cmap", cmap);

    Bytes glyf, loca;
    for (const Bytes& g : glyphs) {
        // Offsets are stored halved. The entries become 0, 0, 17 and 34: glyph 0 starts where
        // glyph 1 starts, which is how the format marks an empty glyph.
        be16(loca, static_cast<uint16_t>(glyf.size() / 2));
        glyf.insert(glyf.end(), g.begin(), g.end());
    }
    // One entry more than there are glyphs, because a glyph's length is the distance to the next
    // entry.
    be16(loca, static_cast<uint16_t>(glyf.size() / 2));
    tables.emplace_back("glyf", glyf);

    Bytes head;
    be32(head, 0x00010000);
    be32(head, 0x00010000);
    be32(head, 0);
    be32(head, 0x5F0F3CF5);
    be16(head, 0);
    // Units per em. At font size 100 one pixel is 10 units, which is what the expected sizes in
    // the GB2312 test rest on.
    be16(head, 1000);
    for (int i = 0; i < 4; ++i) be32(head, 0); // created, modified
    // The bounding box that encloses both rectangles, so it must grow with a larger glyph.
    for (uint16_t v : {0, 0, 800, 500}) be16(head, v);
    be16(head, 0);
    be16(head, 8);
    be16(head, 2);
    // Zero selects the halved 16-bit offsets written to loca above; the two must change together.
    be16(head, 0); // short offsets
    be16(head, 0);
    tables.emplace_back("head", head);

    Bytes hhea;
    be32(hhea, 0x00010000);
    // Ascender, descender and line gap in font units.
    for (int16_t v : {int16_t(800), int16_t(-200), int16_t(0)}) be16(hhea, static_cast<uint16_t>(v));
    be16(hhea, 1000);
    for (int i = 0; i < 3; ++i) be16(hhea, 0);
    be16(hhea, 1);
    for (int i = 0; i < 7; ++i) be16(hhea, 0);
    // The number of full metric records in hmtx. It equals the glyph count, so each glyph has its
    // own advance and side bearing.
    be16(hhea, numGlyphs);
    tables.emplace_back("hhea", hhea);

    Bytes hmtx;
    for (uint16_t i = 0; i < numGlyphs; ++i) {
        // An advance of one em for each glyph, the empty one included, followed by a zero left
        // side bearing.
        be16(hmtx, 1000);
        be16(hmtx, 0);
    }
    tables.emplace_back("hmtx", hmtx);
    tables.emplace_back("loca", loca);

    Bytes maxp;
    be32(maxp, 0x00010000);
    be16(maxp, numGlyphs);
    // The limits start with 4 points and 1 contour, matching the rectangles; a glyph with more of
    // either needs larger values here.
    for (uint16_t v : {4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) be16(maxp, v);
    tables.emplace_back("maxp", maxp);

    Bytes name;
    be16(name, 0);
    be16(name, 0);
    // With no name records, the string storage starts right after the 6-byte header.
    be16(name, 6);
    tables.emplace_back("name", name);

    Bytes post;
    // Version 3 of this table carries no glyph names, so the fixed header is all that is needed.
    be32(post, 0x00030000);
    for (int i = 0; i < 7; ++i) be32(post, 0);
    tables.emplace_back("post", post);

    Bytes font;
    const uint16_t count = static_cast<uint16_t>(tables.size());
    be32(font, 0x00010000);
    be16(font, count);
    // Search hints for the table directory. With 9 tables the largest power of two is 8, giving 8
    // x 16 = 128, its logarithm 3, and the rest 144 - 128 = 16. The constants hold for 8 to 15
    // tables.
    be16(font, 128);
    be16(font, 3);
    be16(font, count * 16 - 128);
    // Table data starts after the 12-byte header and a 16-byte record for each table: 12 + 144 =
    // 156 with 9 tables, already a multiple of four.
    uint32_t offset = 12 + 16u * count;
    Bytes data;
    // The directory must be sorted by tag, which holds because the tables were appended in
    // alphabetical order.
    for (const auto& [tag, bytes] : tables) {
        for (char c : tag) font.push_back(static_cast<uint8_t>(c));
        be32(font, 0);
        // The offset is taken before this table's bytes are appended. The padding that follows
        // keeps the next table on a four-byte boundary and is not counted in the length.
        be32(font, offset + static_cast<uint32_t>(data.size()));
        be32(font, static_cast<uint32_t>(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
        while (data.size() % 4) data.push_back(0);
    }
    font.insert(font.end(), data.begin(), data.end());
    return font;
}

} // namespace

class FontAtlasTest : public FontFixture {};

TEST_F(FontAtlasTest, PlainGlyphsAreWrittenIntoThePageAsFreeTypeRendersThem) {
    FontFreeType* font = ttf(24);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = atlasOf(font);
    ASSERT_EQ(atlas->getTextureCount(), 1u);
    EXPECT_EQ(atlas->getTexture(0)->getPixelFormat(), Texture2D::PixelFormat::A8);
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), static_cast<float>(font->getFontMaxHeight()));

    EXPECT_TRUE(atlas->renderNewLetters(U"Hg@ W"));
    // The same five characters in another order: the result reports whether anything new was
    // rendered, not whether the letters are available.
    EXPECT_FALSE(atlas->renderNewLetters(U"gW H")) << "letters seen before are not rendered again";

    // A second font of the same file and size draws the reference glyphs.
    FontFreeType* reference = ttf(24);
    const std::vector<Texel> page = readTexture(atlas->getTexture(0));
    // Marks each texel that belongs to a glyph image, so that the rest of the page can be checked
    // for stray ink afterwards.
    std::vector<bool> written(page.size(), false);
    for (char32_t c : std::u32string(U"Hg@W")) {
        SCOPED_TRACE(static_cast<char>(c));
        FontLetterDefinition def;
        ASSERT_TRUE(atlas->findLetterDefinition(c, def));
        long w = 0, h = 0;
        Rect rect;
        int advance = 0;
        const unsigned char* bitmap = reference->getGlyphBitmap(c, w, h, rect, advance);
        ASSERT_NE(bitmap, nullptr);
        // A glyph's area includes a border of one texel on each side. Its size therefore grows by
        // 2 and its offsets move back by 1, which keeps the visible image in place.
        EXPECT_EQ(def.width, rect.size.width + 2);
        EXPECT_EQ(def.height, rect.size.height + 2);
        EXPECT_EQ(def.offsetX, rect.origin.x - 1);
        // The bitmap's origin is relative to the baseline; adding the ascender makes the offset
        // count from the top of the line.
        EXPECT_EQ(def.offsetY, font->getFontAscender() + rect.origin.y - 1);
        EXPECT_EQ(def.xAdvance, advance);
        EXPECT_EQ(def.textureID, 0);
        int mismatches = 0;
        for (long y = 0; y < h; ++y) {
            for (long x = 0; x < w; ++x) {
                // The extra 1 in each direction steps over the border, so bitmap pixel (0,0) is
                // compared with texel (U + 1, V + 1).
                const size_t at = static_cast<size_t>((def.V + 1 + y) * kPage + def.U + 1 + x);
                written[at] = true;
                if (page[at][3] != bitmap[y * w + x]) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    // The border texels were not marked either, so this also demands that they stay empty.
    int strayTexels = 0;
    for (size_t i = 0; i < page.size(); ++i)
        if (!written[i] && page[i][3] != 0) ++strayTexels;
    EXPECT_EQ(strayTexels, 0) << "nothing is drawn outside the glyph images";

    FontLetterDefinition space;
    EXPECT_TRUE(atlas->findLetterDefinition(U' ', space)) << "an empty glyph with an advance is drawable";
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_EQ(space.height, 0.0f);
    EXPECT_GT(space.xAdvance, 0);
}

// One parameter set; minPages is a lower bound, so denser or looser packing does not fail the test
// as long as enough pages appear.
struct LayoutCase {
    const char* name;
    float size;
    bool distanceField;
    int outline;
    size_t minPages;
};

class FontAtlasLayoutTest : public FontFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(FontAtlasLayoutTest, GlyphsStayInsideTheirPageAndNeverOverlap) {
    const LayoutCase& param = GetParam();
    FontFreeType* font = ttf(param.size, param.distanceField, param.outline);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = atlasOf(font);
    std::u32string text;
    // Above size 100 the text has 58 characters instead of 94. Z is in both ranges, which the
    // readback at the end depends on.
    const char32_t last = param.size > 100 ? U'Z' : U'~';
    for (char32_t c = U'!'; c <= last; ++c) text.push_back(c);
    ASSERT_TRUE(atlas->renderNewLetters(text));
    EXPECT_GE(atlas->getTextureCount(), param.minPages);

    std::vector<PageRect> placed;
    for (char32_t c : text) {
        FontLetterDefinition def;
        ASSERT_TRUE(atlas->findLetterDefinition(c, def)) << static_cast<char>(c);
        // A glyph without an area has no place to check. None is expected in this text, since the
        // count after the loop must equal the number of characters.
        if (def.width == 0) continue;
        const PageRect r = rectOf(def);
        // The right and bottom edges are exclusive, so a glyph may end exactly at kPage.
        EXPECT_LE(r.x + r.w, kPage) << static_cast<char>(c);
        EXPECT_LE(r.y + r.h, kPage) << static_cast<char>(c);
        EXPECT_NE(atlas->getTexture(r.page), nullptr);
        // Comparing with the glyphs placed earlier covers each pair once.
        for (const PageRect& other : placed) EXPECT_FALSE(overlap(r, other)) << static_cast<char>(c);
        placed.push_back(r);
    }
    EXPECT_EQ(placed.size(), text.size());
    const bool severalRows = std::any_of(placed.begin(), placed.end(), [](const PageRect& r) { return r.y > 0; });
    EXPECT_TRUE(severalRows);

    // The last page received its glyphs on the GPU too.
    FontLetterDefinition def;
    ASSERT_TRUE(atlas->findLetterDefinition(U'Z', def));
    const std::vector<Texel> page = readTexture(atlas->getTexture(def.textureID));
    int covered = 0;
    const PageRect r = rectOf(def);
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) covered += page[static_cast<size_t>(y * kPage + x)][3] > 0;
    // A coarse bound that a blank page fails: a 40 x 40 area needs more than 200 inked texels. It
    // leaves room for the glyph's open parts and its border.
    EXPECT_GT(covered, r.w * r.h / 8);
}

// The values are name, size, distance field, outline and minimum page count. The name becomes part
// of the test name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FontAtlasLayoutTest,
    ::testing::Values(LayoutCase{"plain24", 24, false, 0, 1}, LayoutCase{"plain64", 64, false, 0, 1},
                      LayoutCase{"outline48", 48, false, 3, 1}, LayoutCase{"distance40", 40, true, 0, 1},
                      LayoutCase{"plain90", 90, false, 0, 2}, LayoutCase{"plain150", 150, false, 0, 4},
                      LayoutCase{"plain240", 240, false, 0, 8}, LayoutCase{"outline200", 200, false, 8, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FontAtlasTest, GlyphsTallerThanTheLineNeverCrossThePageBottom) {
    // A few glyphs reach well beyond the font's line height; over a range of sizes some land
    // on the last row of a page.
    std::u32string text = U"\u0489\u239B\u23A2\u239C\u06B3";
    for (char32_t c = U'A'; c <= U'z'; ++c) text.push_back(c);
    int pagesSeen = 0;
    for (int size = 60; size <= 150; size += 3) {
        SCOPED_TRACE(size);
        FontAtlas* atlas = atlasOf(ttf(static_cast<float>(size)));
        atlas->renderNewLetters(text);
        pagesSeen += static_cast<int>(atlas->getTextureCount());
        // Walks the definitions that exist instead of looking up the text, so a character without
        // a definition is no failure here.
        for (const auto& entry : atlas->getLetterDefinitions()) {
            const FontLetterDefinition& def = entry.second;
            EXPECT_LE(def.V + def.height, kPage) << static_cast<uint32_t>(entry.first);
            EXPECT_LE(def.U + def.width, kPage) << static_cast<uint32_t>(entry.first);
        }
    }
    // The loop runs over 31 sizes, from 60 to 150 in steps of 3. One page for each would give 31,
    // so a larger sum proves that page changes took place.
    EXPECT_GT(pagesSeen, 31) << "several sizes needed more than one page";
}

TEST_F(FontAtlasTest, GlyphLargerThanAPageIsSkippedButKeepsItsAdvance) {
    FontFreeType* font = ttf(700);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = atlasOf(font);
    // Rendering still reports success although the W gets no place on a page.
    EXPECT_TRUE(atlas->renderNewLetters(U"W."));
    FontLetterDefinition def;
    // The definition counts as valid with a zero area, so text layout can still advance past the
    // letter.
    ASSERT_TRUE(atlas->findLetterDefinition(U'W', def));
    EXPECT_EQ(def.width, 0.0f);
    EXPECT_GT(def.xAdvance, 0);
    ASSERT_TRUE(atlas->findLetterDefinition(U'.', def));
    EXPECT_GT(def.width, 0.0f) << "a small glyph of the same font still fits";
    EXPECT_LE(def.V + def.height, kPage);
}

TEST_F(FontAtlasTest, OutlinedPagesHoldTheOutlineInTheFirstChannelAndTheFillInTheSecond) {
    FontFreeType* plain = ttf(32);
    FontFreeType* font = ttf(32, false, 2);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = atlasOf(font);
    EXPECT_EQ(atlas->getTexture(0)->getPixelFormat(), Texture2D::PixelFormat::AI88);
    // An outline of 2 widens the line by 2 above and 2 below.
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), plain->getFontMaxHeight() + 4.0f);
    ASSERT_TRUE(atlas->renderNewLetters(U"O"));

    FontLetterDefinition def;
    ASSERT_TRUE(atlas->findLetterDefinition(U'O', def));
    const std::vector<Texel> page = readTexture(atlas->getTexture(0));
    int outlineOnly = 0, fill = 0;
    // Both start at the page width, beyond any real column, so that the first inked texel replaces
    // them.
    int outlineLeft = kPage, fillLeft = kPage;
    const PageRect r = rectOf(def);
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Texel& t = page[static_cast<size_t>(y * kPage + x)];
            // Channel 0 holds the outline and channel 3 the fill. Ink in the first without the
            // second can only come from the ring around the letter.
            if (t[0] > 0 && t[3] == 0) ++outlineOnly;
            if (t[3] > 0) ++fill;
            if (t[0] > 0) outlineLeft = std::min(outlineLeft, x);
            if (t[3] > 0) fillLeft = std::min(fillLeft, x);
        }
    }
    EXPECT_GT(outlineOnly, 0);
    EXPECT_GT(fill, 0);
    EXPECT_GE(fillLeft - outlineLeft, 1) << "the outline reaches beyond the fill";

    // Each reset makes the first page again and widens the line once more.
    atlas->reset();
    // The added 4 is not taken back on a reset, so one reset makes it 4 + 4 = 8 above the plain
    // font's height.
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), plain->getFontMaxHeight() + 8.0f);
    EXPECT_FALSE(atlas->findLetterDefinition(U'O', def));
    EXPECT_EQ(atlas->getTextureCount(), 1u);
}

TEST_F(FontAtlasTest, DistanceFieldGlyphsReserveTheirSpreadAndRiseInsideTheShape) {
    FontFreeType* font = ttf(32, true);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = atlasOf(font);
    ASSERT_TRUE(atlas->renderNewLetters(U"I"));
    FontLetterDefinition def;
    ASSERT_TRUE(atlas->findLetterDefinition(U'I', def));
    long w = 0, h = 0;
    Rect rect;
    int advance = 0;
    ASSERT_NE(ttf(32, true)->getGlyphBitmap(U'I', w, h, rect, advance), nullptr);
    // The area grows by a spread of 3 and a border of 1 on each side, 8 in all, and the offset
    // moves back by 3 + 1 = 4.
    EXPECT_EQ(def.width, rect.size.width + 8);
    EXPECT_EQ(def.offsetX, rect.origin.x - 4);

    const std::vector<Texel> page = readTexture(atlas->getTexture(0));
    // Reads the distance value at a page position; fractions from halving the glyph size are cut
    // off.
    auto at = [&](float x, float y) { return page[static_cast<size_t>(y) * kPage + static_cast<size_t>(x)][3]; };
    // The field starts one pixel in; the glyph sits 3 pixels inside the field.
    const float left = def.U + 1, top = def.V + 1;
    // Values above 128 lie inside the shape and values below it outside. The point tested is the
    // middle of the glyph bitmap.
    EXPECT_GT(at(left + 3 + w / 2.0f, top + 3 + h / 2.0f), 128) << "inside the stem";
    EXPECT_LT(at(left, top), 128) << "outside the stem";
    // The field's corner is 3 pixels away from the glyph in both directions, while the second
    // point is 1 pixel left of it at half height, so its value must be higher.
    EXPECT_LT(at(left, top), at(left + 2, top + 3 + h / 2.0f)) << "rises towards the edge";
}

TEST_F(FontAtlasTest, DefinitionsAreFoundByValidityAndScaledInPlace) {
    // A font that is not a FreeType one, as the last check needs. The cast selects the texture
    // overload, which a bare nullptr would leave open.
    FontCharMap* font = FontCharMap::create(static_cast<Texture2D*>(nullptr), 8, 8, 0);
    auto* atlas = new FontAtlas(font);
    atlas->autorelease();
    FontLetterDefinition valid;
    valid.U = 10;
    valid.V = 20;
    valid.width = 8;
    valid.height = 6;
    valid.offsetX = 2;
    valid.offsetY = -4;
    valid.textureID = 3;
    valid.validDefinition = true;
    valid.xAdvance = 7;
    FontLetterDefinition invalid;
    invalid.xAdvance = 5;
    atlas->addLetterDefinition(U'a', valid);
    atlas->addLetterDefinition(U'b', invalid);

    const struct {
        char32_t letter;
        bool found;
        int advance;
    } cases[] = {{U'a', true, 7}, {U'b', false, 5}, {U'c', false, -1}};
    // A stored but invalid definition is reported as not found and still copied out, as the 5 for
    // b shows. An unknown letter leaves the output untouched, so the -1 set beforehand survives.
    for (const auto& c : cases) {
        FontLetterDefinition out;
        out.xAdvance = -1;
        EXPECT_EQ(atlas->findLetterDefinition(c.letter, out), c.found) << static_cast<char>(c.letter);
        EXPECT_EQ(out.xAdvance, c.advance) << static_cast<char>(c.letter);
    }

    // Only sizes, offsets and advance are scaled. U, V and the page index stay, because they
    // address texels that have not moved.
    atlas->scaleLetterDefinitions(0.5f);
    FontLetterDefinition scaled;
    ASSERT_TRUE(atlas->findLetterDefinition(U'a', scaled));
    EXPECT_EQ(scaled.U, 10);
    EXPECT_EQ(scaled.V, 20);
    EXPECT_EQ(scaled.textureID, 3);
    EXPECT_EQ(scaled.width, 4);
    EXPECT_EQ(scaled.height, 3);
    EXPECT_EQ(scaled.offsetX, 1);
    EXPECT_EQ(scaled.offsetY, -2);
    // Advances are integers: 7 x 0.5 = 3.5 becomes 3.
    EXPECT_EQ(scaled.xAdvance, 3) << "advances are truncated";

    EXPECT_FALSE(atlas->renderNewLetters(U"abc")) << "only TrueType atlases render";
}

TEST_F(FontAtlasTest, PurgeResetsTrueTypeAtlasesAndAnnouncesItPurgeFirst) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    // The listeners capture this vector by reference, so they must be removed before it goes out
    // of scope. A fatal assertion added between here and the removal would return early and leave
    // them registered.
    std::vector<std::pair<std::string, void*>> events;
    for (const char* name : {FontAtlas::CMD_PURGE_FONTATLAS, FontAtlas::CMD_RESET_FONTATLAS})
        dispatcher->addCustomEventListener(
            name, [&](EventCustom* event) { events.emplace_back(event->getEventName(), event->getUserData()); });

    FontAtlas* trueType = atlasOf(ttf(24));
    trueType->renderNewLetters(U"abc");
    auto* grid = new Texture2D();
    grid->autorelease();
    FontAtlas* charMap = atlasOf(FontCharMap::create(grid, 8, 8, 32));

    charMap->purgeTextures();
    EXPECT_EQ(charMap->getTextureCount(), 1u) << "a complete atlas keeps its texture";
    EXPECT_TRUE(events.empty());

    trueType->purgeTextures();
    // The order matters as well as the names: purge comes before reset, and both carry the atlas
    // itself as user data.
    EXPECT_EQ(events, (std::vector<std::pair<std::string, void*>>{{"__em_PURGE_FONTATLAS", trueType},
                                                                  {"__em_RESET_FONTATLAS", trueType}}));
    EXPECT_TRUE(trueType->getLetterDefinitions().empty());
    EXPECT_EQ(trueType->getTextureCount(), 1u);
    EXPECT_TRUE(trueType->renderNewLetters(U"abc")) << "glyphs render again after the reset";

    dispatcher->removeCustomEventListeners(FontAtlas::CMD_PURGE_FONTATLAS);
    dispatcher->removeCustomEventListeners(FontAtlas::CMD_RESET_FONTATLAS);
}

TEST_F(FontAtlasTest, FontsWithoutUnicodeMapTheirCharactersThroughGB2312) {
    const std::string dir = testing_support::makeTempDir("FontAtlasGB2312");
    const std::string file = writeFile(dir, "gb.ttf", gb2312Font());
    FontFreeType* font = ttf(100, false, 0, file.c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getEncoding(), FontFreeType::EncodingGB2312);
    FontAtlas* atlas = atlasOf(font);
    ASSERT_TRUE(atlas->renderNewLetters(U"A\u4E2DB"));

    FontLetterDefinition square, bar, missing;
    ASSERT_TRUE(atlas->findLetterDefinition(U'A', square)) << "below U+0100 a character is its own code";
    ASSERT_TRUE(atlas->findLetterDefinition(U'\u4E2D', bar));
    // 500 of 1000 units at size 100 make 50 pixels once the border of 2 is taken off; the
    // tolerance of 1 allows for rounding in the rasterizer.
    EXPECT_NEAR(square.width - 2, 50, 1);
    EXPECT_NEAR(square.height - 2, 50, 1);
    EXPECT_NEAR(bar.width - 2, 80, 1) << "the converter found the GB2312 code";
    EXPECT_NEAR(bar.height - 2, 30, 1);
    EXPECT_TRUE(atlas->findLetterDefinition(U'B', missing)) << "not in the map: the empty glyph 0";
    EXPECT_EQ(missing.width, 0.0f);
    // Glyph 0 has the same advance of 1000 units as the others, which is 100 pixels here.
    EXPECT_EQ(missing.xAdvance, 100);
}
