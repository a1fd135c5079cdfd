/*
 * Checks that bitmap font descriptions, in text and in binary form, are parsed into a
 * configuration and turned into an atlas with kerning. The data goes from a .fnt file through
 * loadConfiguration(), which caches its result by file, into a FontFNT and from there into the
 * atlas. Binary input is assembled here by block() and binaryFnt(), which makes it easy to cut
 * short for the malformed cases. The configuration cache is shared between fonts, so one test
 * follows its reference counts through a purge.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FontFixture.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontFNT.h"
#include "support/ImageFixtures.h"

using namespace ember;
using font_test::FontFixture;

namespace {

using Bytes = std::vector<uint8_t>;

// The binary format is little-endian, low byte first, the opposite of TrueType data.
void put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
    // The low half goes first: 70000 is 0x00011170 and becomes 70 11 01 00.
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// A block is one type byte, a 32-bit size and the data. The size counts the data alone, without
// the 5 bytes in front of it, so a reader can skip types it does not know.
void block(Bytes& out, uint8_t type, const Bytes& data) {
    out.push_back(type);
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// The values of one character record. Offsets and advance are signed, because a glyph may start
// left of the pen position.
struct BinaryChar {
    uint32_t id;
    uint16_t x, y, w, h;
    int16_t xoffset, yoffset, xadvance;
};

// A binary description: info (size), common (line height), the page, chars and kerning pairs.
Bytes binaryFnt(int16_t size, uint16_t lineHeight, const std::string& page, const std::vector<BinaryChar>& chars,
                const std::vector<std::tuple<uint32_t, uint32_t, int16_t>>& kernings) {
    // The three letters identify the format and the byte after them is its version.
    Bytes out = {'B', 'M', 'F', 3};
    Bytes info;
    put16(info, static_cast<uint16_t>(size));
    // Pads the info block to its 14 fixed bytes; apart from the size, all its fields stay zero.
    info.resize(14, 0);
    block(out, 1, info);
    Bytes common;
    put16(common, lineHeight);
    // The common block has 15 fixed bytes, of which only the line height is filled in.
    common.resize(15, 0);
    block(out, 2, common);
    // The page name is stored with its terminating zero, hence the extra byte in the range.
    block(out, 3, Bytes(page.c_str(), page.c_str() + page.size() + 1));
    Bytes records;
    for (const BinaryChar& c : chars) {
        // Each record must come to exactly 20 bytes: 4 for the id, 8 for the rectangle, 6 for
        // offsets and advance, and 1 each for page and channel.
        put32(records, c.id);
        for (uint16_t v : {c.x, c.y, c.w, c.h}) put16(records, v);
        for (int16_t v : {c.xoffset, c.yoffset, c.xadvance}) put16(records, static_cast<uint16_t>(v));
        records.push_back(0);
        records.push_back(15);
    }
    block(out, 4, records);
    block(out, 9, Bytes(7, 0xEE)); // unknown: skipped by its size
    Bytes pairs;
    for (const auto& [first, second, amount] : kernings) {
        // A kerning record takes 10 bytes: two character ids and a signed amount.
        put32(pairs, first);
        put32(pairs, second);
        put16(pairs, static_cast<uint16_t>(amount));
    }
    // Written even without pairs, so the data then ends with a block of size zero.
    block(out, 5, pairs);
    return out;
}

// Holds several edge cases at once: two page lines, of which only the second names an image that
// SetUp writes, a character id beyond 16 bits, and a final line without an ending.
const char* const kText =
    "info face=\"Test\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1\n"
    "common lineHeight=36 base=29 scaleW=64 scaleH=64 pages=1 packed=0\n"
    "page id=0 file=\"first.png\"\n"
    "page id=1 file=\"page.png\"\n"
    "chars count=3\n"
    "char id=65   x=2     y=4     width=10    height=12    xoffset=1     yoffset=3     xadvance=11    page=0  chnl=15\n"
    "char id=86   x=14    y=4     width=9     height=12    xoffset=-1    yoffset=3     xadvance=10    page=0  chnl=15\n"
    "char id=70000 x=30   y=4     width=8     height=8     xoffset=0     yoffset=0     xadvance=8     page=0  chnl=15\n"
    "kernings count=2\n"
    "kerning first=65  second=86  amount=-2\n"
    "kerning first=86  second=65  amount=-3"; // no line feed: not read

} // namespace

class FontFNTTest : public FontFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FontFixture::SetUp());
        dir = testing_support::makeTempDir("FontFNT");
        writeFile(dir, "page.png", image_fixtures::png(64, 64, 6, 8, image_fixtures::Bytes(64 * 64 * 4, 200)));
    }
    std::string dir;
};

TEST_F(FontFNTTest, TextDescriptionBecomesACompleteAtlas) {
    const std::string file = writeFile(dir, "text.fnt", std::string(kText));
    BMFontConfiguration* configuration = FontFNT::loadConfiguration(file);
    ASSERT_NE(configuration, nullptr);
    // Comparing pointers shows that the second call returned the cached object and not an equal
    // copy.
    EXPECT_EQ(FontFNT::loadConfiguration(file), configuration) << "parsed once";
    EXPECT_EQ(configuration->getFontSize(), 32);
    EXPECT_EQ(configuration->getCommonHeight(), 36);
    EXPECT_EQ(configuration->getAtlasName(), dir + "/page.png") << "the later page line wins";
    EXPECT_EQ(*configuration->getCharacterSet(), (std::set<unsigned int>{65, 86, 70000}));
    EXPECT_EQ(configuration->getKerningDictionary().size(), 1u) << "the last line has no line feed";

    // The vector is the position of the font's image inside a larger texture, and it is added to
    // each character's rectangle: V at (14, 4) becomes (114, 204).
    FontFNT* font = FontFNT::create(file, Vec2(100, 200));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getOriginalFontSize(), 32);
    std::unique_ptr<FontAtlas, void (*)(FontAtlas*)> atlas(font->createFontAtlas(), [](FontAtlas* a) { a->release(); });
    ASSERT_NE(atlas, nullptr);
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), 36);
    ASSERT_NE(atlas->getTexture(0), nullptr);
    EXPECT_EQ(atlas->getTexture(0)->getPixelsWide(), 64);

    FontLetterDefinition v;
    ASSERT_TRUE(atlas->findLetterDefinition(U'V', v));
    EXPECT_EQ(v.U, 114);
    EXPECT_EQ(v.V, 204);
    EXPECT_EQ(v.width, 9);
    EXPECT_EQ(v.height, 12);
    EXPECT_EQ(v.offsetX, -1);
    EXPECT_EQ(v.offsetY, 3);
    EXPECT_EQ(v.xAdvance, 10);
    EXPECT_EQ(v.textureID, 0);
    EXPECT_FALSE(atlas->findLetterDefinition(static_cast<char32_t>(70000), v)) << "beyond 16 bits";
    // The configuration lists three characters, but the one with id 70000 gets no definition in
    // the atlas.
    EXPECT_EQ(atlas->getLetterDefinitions().size(), 2u);

    int count = 0;
    // The returned array belongs to the caller and is freed with delete[]. Its length comes back
    // through count.
    std::unique_ptr<int[]> kerning(font->getHorizontalKerningForText(U"AVA", count));
    ASSERT_EQ(count, 3);
    // Each entry is the adjustment against the character before it. The first has none, A followed
    // by V gives -2, and V followed by A gives 0 because that pair was never read.
    EXPECT_EQ(kerning[0], 0);
    EXPECT_EQ(kerning[1], -2);
    EXPECT_EQ(kerning[2], 0) << "the unread pair";
    EXPECT_EQ(font->getHorizontalKerningForText(U"", count), nullptr);
}

TEST_F(FontFNTTest, BinaryDescriptionReadsLikeTheText) {
    const std::string file = writeFile(
        dir, "binary.fnt",
        binaryFnt(24, 30, "page.png", {{65, 2, 4, 10, 12, 1, 3, 11}, {86, 14, 4, 9, 12, -1, 3, 10}}, {{65, 86, -2}}));
    FontFNT* font = FontFNT::create(file);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getOriginalFontSize(), 24);
    EXPECT_EQ(font->getConfiguration()->getAtlasName(), dir + "/page.png");
    std::unique_ptr<FontAtlas, void (*)(FontAtlas*)> atlas(font->createFontAtlas(), [](FontAtlas* a) { a->release(); });
    ASSERT_NE(atlas, nullptr);
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), 30);
    FontLetterDefinition a;
    ASSERT_TRUE(atlas->findLetterDefinition(U'A', a));
    EXPECT_EQ(a.U, 2);
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.offsetY, 3);
    EXPECT_EQ(a.xAdvance, 11);
    FontLetterDefinition v;
    ASSERT_TRUE(atlas->findLetterDefinition(U'V', v));
    EXPECT_EQ(v.offsetX, -1);
    int count = 0;
    std::unique_ptr<int[]> kerning(font->getHorizontalKerningForText(U"AV", count));
    // The amount went through an unsigned 16-bit write, so reading -2 shows that it is taken as
    // signed again.
    EXPECT_EQ(kerning[1], -2);
}

TEST_F(FontFNTTest, MalformedDescriptionsAreRejectedOrGiveNoAtlas) {
    const Bytes valid = binaryFnt(24, 30, "page.png", {{65, 2, 4, 10, 12, 1, 3, 11}}, {});
    const struct {
        const char* name;
        Bytes bytes;
        bool parses;
    } cases[] = {
        {"header only", Bytes{'B', 'M', 'F', 3}, true},
        {"block runs past the end", Bytes(valid.begin(), valid.end() - 3), false},
        {"truncated block header",
         [&] {
             // The valid data ends on a block boundary. The two bytes added are a block type and
             // the first of four size bytes, so the header cannot be read in full.
             Bytes b = valid;
             b.push_back(4);
             b.push_back(1);
             return b;
         }(),
         false},
        {"only three bytes", Bytes{'B', 'M', 'F'}, false},
        {"starts with a zero byte", Bytes{0, 'c', 'h', 'a', 'r', '\n'}, false},
        {"text without chars", Bytes{'i', 'n', 'f', 'o', ' ', 'f', 'a', 'c', 'e', '\n'}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = writeFile(dir, std::string(c.name) + ".fnt", c.bytes);
        BMFontConfiguration* configuration = FontFNT::loadConfiguration(file);
        EXPECT_EQ(configuration != nullptr, c.parses);
        // A description may parse and still hold no characters. The atlas is refused in that case
        // as well, so the check after this applies to each row.
        if (configuration) {
            EXPECT_TRUE(configuration->getCharacterSet()->empty());
        }
        EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(file), nullptr);
    }
    EXPECT_EQ(FontFNT::create(dir + "/missing.fnt"), nullptr);
    // The text itself is well formed; the font is refused because the image it names does not
    // exist.
    const std::string noImage =
        writeFile(dir, "noimage.fnt", "common lineHeight=10\npage id=0 file=\"gone.png\"\nchar id=65 x=0 y=0\n");
    EXPECT_EQ(FontFNT::create(noImage), nullptr);
}

TEST_F(FontFNTTest, OverlongLinesAreCutToTheLineBuffer) {
    // The char line's keys lie beyond 511 bytes: the cut line keeps only its id.
    const std::string text = "common lineHeight=10\npage id=0 file=\"page.png\"\nchar id=65" + std::string(520, ' ') +
                             "x=5 y=6 width=7 height=8 xadvance=9\n";
    // The id takes 10 bytes and the spaces 520, so x= starts at byte 530 of its line, beyond the
    // cut.
    BMFontConfiguration* configuration = FontFNT::loadConfiguration(writeFile(dir, "long.fnt", text));
    ASSERT_NE(configuration, nullptr);
    // The lookup throws if the character is absent, so it also proves that the id before the cut
    // was kept.
    const BMFontDef& def = configuration->getFontDefDictionary().at(65);
    EXPECT_EQ(def.rect.size.width, 0);
    EXPECT_EQ(def.xAdvance, 0);
}

TEST_F(FontFNTTest, PurgeReleasesEveryConfigurationButUsersKeepTheirs) {
    const std::string file = writeFile(dir, "text.fnt", std::string(kText));
    FontFNT* font = FontFNT::create(file);
    ASSERT_NE(font, nullptr);
    // Takes a reference of our own before the pool is cleared, because the pool's was the only one
    // from create() to keep the font alive.
    font->retain();
    // Drops the pooled references now, so that the counts below contain nothing but lasting
    // owners.
    PoolManager::getInstance()->getCurrentPool()->clear();
    BMFontConfiguration* configuration = font->getConfiguration();
    EXPECT_EQ(configuration->getReferenceCount(), 2u) << "the cache and the font";
    FontFNT::purgeCachedData();
    EXPECT_EQ(configuration->getReferenceCount(), 1u) << "the font keeps it";
    // The font still holds the old configuration, so its address cannot be reused and a different
    // pointer really means a new object.
    EXPECT_NE(FontFNT::loadConfiguration(file), configuration) << "parsed again after the purge";
    FontFNT::purgeCachedData();
    FontFNT::purgeCachedData(); // no cache: nothing
    // Balances the retain above.
    font->release();
}
