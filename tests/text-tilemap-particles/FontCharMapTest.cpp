/*
 * Checks that a character map font cuts an image into equal cells and gives consecutive characters
 * one definition each. The same grid can come from an image path, a loaded texture or a plist
 * description, and expectDigitsRow() holds all three to one result. Other tests cover the order of
 * cells in a grid with several rows and the inputs that must yield no font or no atlas.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FontFixture.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontAtlasCache.h"
#include "ember/text-tilemap-particles/FontCharMap.h"
#include "support/ImageFixtures.h"

using namespace ember;
using font_test::FontFixture;

namespace {

// Wraps key and value elements in a complete property list, so tests write just the entries they
// care about.
std::string plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           entries + "</dict></plist>\n";
}

} // namespace

class FontCharMapTest : public FontFixture {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone; the wrapper stops
        // this one too, before any files are written.
        ASSERT_NO_FATAL_FAILURE(FontFixture::SetUp());
        dir = testing_support::makeTempDir("FontCharMap");
        // Ten 16 x 32 cells in one row.
        image =
            writeFile(dir, "digits.png", image_fixtures::png(160, 32, 6, 8, image_fixtures::Bytes(160 * 32 * 4, 255)));
    }

    // Expects ten cells of 16 x 32 starting at the character 0. Its assertions return from this
    // helper only, so callers wrap the call to stop the test as well.
    static void expectDigitsRow(FontAtlas* atlas) {
        ASSERT_NE(atlas, nullptr);
        EXPECT_FLOAT_EQ(atlas->getLineHeight(), 32);
        EXPECT_EQ(atlas->getLetterDefinitions().size(), 10u);
        for (int i = 0; i < 10; ++i) {
            FontLetterDefinition def;
            ASSERT_TRUE(atlas->findLetterDefinition(static_cast<char32_t>('0' + i), def)) << i;
            // Cells follow each other without gaps: the digit 3 starts at 16 x 3 = 48.
            EXPECT_EQ(def.U, 16 * i);
            EXPECT_EQ(def.V, 0);
            EXPECT_EQ(def.width, 16);
            EXPECT_EQ(def.height, 32);
            EXPECT_EQ(def.xAdvance, 16);
            EXPECT_EQ(def.textureID, 0);
        }
        FontLetterDefinition def;
        // The colon follows 9 in the character table, so a definition for it would mean an
        // eleventh cell.
        EXPECT_FALSE(atlas->findLetterDefinition(U':', def));
        ASSERT_NE(atlas->getTexture(0), nullptr);
        EXPECT_EQ(atlas->getTexture(0)->getPixelsWide(), 160);
    }

    std::string dir;
    std::string image;
};

TEST_F(FontCharMapTest, EachFormMakesOneDefinitionPerCell) {
    ASSERT_NO_FATAL_FAILURE(expectDigitsRow(FontAtlasCache::getFontAtlasCharMap(image, 16, 32, '0')));
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(image);
    ASSERT_NO_FATAL_FAILURE(expectDigitsRow(FontAtlasCache::getFontAtlasCharMap(texture, 16, 32, '0')));
    // The third form names the image relative to the description and gives the first character as
    // a number; 48 is the code of the character 0.
    const std::string description =
        writeFile(dir, "digits.plist",
                  plist("<key>textureFilename</key><string>digits.png</string><key>itemWidth</key><integer>16</integer>"
                        "<key>itemHeight</key><integer>32</integer><key>firstChar</key><integer>48</integer>"));
    ASSERT_NO_FATAL_FAILURE(expectDigitsRow(FontAtlasCache::getFontAtlasCharMap(description)));

    FontCharMap* font = FontCharMap::create(texture, 16, 32, '0');
    int count = 7;
    EXPECT_EQ(font->getHorizontalKerningForText(U"01", count), nullptr);
    EXPECT_EQ(font->getFontMaxHeight(), 0);
}

TEST_F(FontCharMapTest, CellsFillRowsLeftToRightThenTopToBottom) {
    const std::string grid =
        writeFile(dir, "grid.png", image_fixtures::png(32, 24, 6, 8, image_fixtures::Bytes(32 * 24 * 4, 255)));
    // The atlas comes with a reference that the caller owns. The deleter releases it even when an
    // assertion ends the test early.
    std::unique_ptr<FontAtlas, void (*)(FontAtlas*)> atlas(FontCharMap::create(grid, 10, 8, 'a')->createFontAtlas(),
                                                           [](FontAtlas* a) { a->release(); });
    ASSERT_NE(atlas, nullptr);
    // 3 cells per row (the 2 spare pixels are no cell), 3 rows.
    EXPECT_EQ(atlas->getLetterDefinitions().size(), 9u);
    // The first and third cells of the top row, then the fourth character, which wraps to the
    // second row, and the ninth in the last cell: column 2 x 10 = 20, row 2 x 8 = 16.
    const struct {
        char32_t letter;
        float u, v;
    } cases[] = {{U'a', 0, 0}, {U'c', 20, 0}, {U'd', 0, 8}, {U'i', 20, 16}};
    for (const auto& c : cases) {
        FontLetterDefinition def;
        ASSERT_TRUE(atlas->findLetterDefinition(c.letter, def)) << static_cast<char>(c.letter);
        EXPECT_EQ(def.U, c.u) << static_cast<char>(c.letter);
        EXPECT_EQ(def.V, c.v) << static_cast<char>(c.letter);
    }
}

TEST_F(FontCharMapTest, EmptyCellsOrMissingImagesGiveNoAtlas) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(image);
    // A zero in either direction, in both, and a negative width; each must be refused for a
    // texture and for an image path alike.
    const struct { int width, height; } sizes[] = {{0, 32}, {16, 0}, {0, 0}, {-16, 32}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(texture, s.width, s.height, '0'), nullptr);
        EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(image, s.width, s.height, '0'), nullptr);
    }
    // A description without the grid keys reads zeros.
    const std::string bare =
        writeFile(dir, "bare.plist", plist("<key>textureFilename</key><string>digits.png</string>"));
    // Missing grid keys do not stop the font from being made. The failure shows up later, when an
    // atlas is requested from a grid of 0 x 0 cells.
    EXPECT_NE(FontCharMap::create(bare), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(bare), nullptr);

    // Here the image itself is missing, so not even the font is created, with or without a
    // description.
    const std::string lost = writeFile(dir, "lost.plist", plist("<key>textureFilename</key><string>gone.png</string>"));
    EXPECT_EQ(FontCharMap::create(lost), nullptr);
    EXPECT_EQ(FontCharMap::create(dir + "/gone.png", 16, 32, '0'), nullptr);
}
