/*
 * Checks which requests share a font atlas in FontAtlasCache and when an atlas and its font file
 * data go away. The cache's table holds one reference to an atlas and each label adds its own;
 * getting an atlas from the cache does not add one for the caller. Tests clear the autorelease
 * pool before they look at lifetimes, since objects waiting there still count as alive. Whether a
 * font is gone is read from FontFreeType's file data table, not from a pointer that may have been
 * freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixture.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontAtlasCache.h"
#include "ember/platform/FontDefinition.h"
#include "ember/text-tilemap-particles/FontFreeType.h"
#include "support/ImageFixtures.h"

using namespace ember;
using font_test::FontFixture;

namespace {

// The defaults describe a plain, dynamically filled font, so a case names just what differs from
// that.
TTFConfig config(float size, int outline = 0, bool distanceField = false,
                 GlyphCollection glyphs = GlyphCollection::DYNAMIC) {
    return TTFConfig(font_test::kSans, size, glyphs, nullptr, distanceField, outline);
}

bool holdsFontData(const char* file) { return FontFreeType::fontDataCache().count(file) > 0; }

// What a label does with its atlas around a purge: gives it back on the purge event and
// fetches it again, rendering its text, on the reset event.
struct LabelStandIn {
    TTFConfig ttf;
    FontAtlas* atlas = nullptr;

    explicit LabelStandIn(const TTFConfig& c) : ttf(c) { fetch(); }
    ~LabelStandIn() { FontAtlasCache::releaseFontAtlas(atlas); }
    // Takes one reference, which releaseFontAtlas gives back in onPurge or in the destructor. Only
    // the letters of "Hi" are rendered, so a test can tell these glyphs from ones never asked for.
    void fetch() {
        atlas = FontAtlasCache::getFontAtlasTTF(ttf);
        atlas->retain();
        atlas->renderNewLetters(U"Hi");
    }
    // The event carries the atlas concerned. The pointer keeps its old value after the release
    // because onReset still has to compare against it.
    void onPurge(void* data) {
        if (data == atlas) FontAtlasCache::releaseFontAtlas(atlas);
    }
    // Must follow onPurge for the same atlas: fetch() overwrites the pointer without releasing, so
    // a reference still held would be lost.
    void onReset(void* data) {
        if (data != atlas) return;
        atlas = nullptr;
        fetch();
    }
};

} // namespace

class FontAtlasCacheTest : public FontFixture {};

TEST_F(FontAtlasCacheTest, LabelsOfTheSameFileSizeAndOutlineShareOneAtlas) {
    // Each case asks for two atlases and compares the pointers. 24 against 24.5 shows that sizes
    // are not rounded to whole numbers for the key.
    const struct {
        const char* name;
        TTFConfig first;
        TTFConfig second;
        bool shared;
    } cases[] = {
        {"same config", config(24), config(24), true},
        {"glyph sets do not make the key", config(24), config(24, 0, false, GlyphCollection::BASIC_LATIN), true},
        {"other size", config(24), config(24.5f), false},
        {"outline", config(24), config(24, 1), false},
        {"distance field", config(24), config(24, 0, true), false},
        {"distance field with outline is the outline atlas", config(24, 2, true), config(24, 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FontAtlas* first = FontAtlasCache::getFontAtlasTTF(c.first);
        FontAtlas* second = FontAtlasCache::getFontAtlasTTF(c.second);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first == second, c.shared);
        // Empties the cache so the next pair does not find an atlas made for this one.
        FontAtlasCache::purgeCachedData();
    }
    FontAtlas* glow = FontAtlasCache::getFontAtlasTTF(config(24, 2, true));
    auto* font = static_cast<FontFreeType*>(glow->getFont());
    EXPECT_FALSE(font->isDistanceFieldEnabled()) << "an outline turns the distance field off";
}

TEST_F(FontAtlasCacheTest, CharacterMapAtlasesAreKeyedByTextureOrFileAndGrid) {
    const std::string dir = testing_support::makeTempDir("FontAtlasCacheCharMap");
    // A 32 x 16 image of opaque white pixels, four bytes each: room for a 4 x 2 grid of 8 x 8
    // cells.
    const std::string image =
        writeFile(dir, "grid.png", image_fixtures::png(32, 16, 6, 8, image_fixtures::Bytes(32 * 16 * 4, 255)));
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(image);
    ASSERT_NE(texture, nullptr);

    FontAtlas* byTexture = FontAtlasCache::getFontAtlasCharMap(texture, 8, 8, 48);
    ASSERT_NE(byTexture, nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(texture, 8, 8, 48), byTexture);
    // The last argument is part of the key, so the same texture and cell size with another value
    // give another atlas.
    EXPECT_NE(FontAtlasCache::getFontAtlasCharMap(texture, 8, 8, 32), byTexture);
    FontAtlas* byFile = FontAtlasCache::getFontAtlasCharMap(image, 8, 8, 48);
    ASSERT_NE(byFile, nullptr);
    // The atlas made from the file is separate from the one made from its texture, though both use
    // the same image.
    EXPECT_NE(byFile, byTexture);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(image, 8, 8, 48), byFile);
    EXPECT_NE(FontAtlasCache::getFontAtlasCharMap(image, 16, 8, 48), byFile);
}

TEST_F(FontAtlasCacheTest, FontsThatCannotBeMadeLeaveNothingCached) {
    const std::string dir = testing_support::makeTempDir("FontAtlasCacheMissing");
    const std::string empty = writeFile(dir, "empty.ttf", std::string());
    // Two ways to fail: a file that does not exist, and one that exists but holds no bytes.
    for (const std::string& file : {dir + "/missing.ttf", empty}) {
        SCOPED_TRACE(file);
        TTFConfig c = config(24);
        c.fontFilePath = file;
        EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(c), nullptr);
        // Objects left in the autorelease pool by the failed attempt go now, before the file data
        // is checked.
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_FALSE(holdsFontData(file.c_str())) << "the failed font gave its file data back";
    }
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(dir + "/missing.fnt"), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(dir + "/missing.plist"), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(dir + "/missing.png", 8, 8, 0), nullptr);
    // The cast picks the texture overload; a bare nullptr could also convert to the string
    // parameter.
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(static_cast<Texture2D*>(nullptr), 8, 8, 0), nullptr);
}

// Follows the reference count down: 1 for the table, 3 with two labels, then 2, 1 and 0. At 0 the
// atlas goes, and its font's file data with it.
TEST_F(FontAtlasCacheTest, AnAtlasGoesWithItsLastLabel) {
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config(20));
    ASSERT_NE(atlas, nullptr);
    PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_TRUE(holdsFontData(font_test::kSans)) << "the cache keeps the atlas and so its font";

    atlas->retain(); // two labels
    atlas->retain();
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(config(20)), atlas) << "still cached for the other label";
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    EXPECT_EQ(atlas->getReferenceCount(), 1u);
    // From here on `atlas` must not be used, as this gives up the last reference.
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas)) << "the table's own reference";
    EXPECT_FALSE(holdsFontData(font_test::kSans)) << "atlas and font are gone";

    // Made without the cache, so its table does not know this atlas. releaseFontAtlas then returns
    // false and leaves the reference alone, and the test has to release it itself.
    auto* stranger = new FontAtlas(FontFreeType::create(font_test::kSans, 20, GlyphCollection::DYNAMIC, nullptr));
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(stranger));
    stranger->release();
}

// Two labels share one atlas when the cache is purged, and must share one again afterwards with
// their glyphs back. An atlas that no label holds must simply disappear.
TEST_F(FontAtlasCacheTest, PurgeFreesUnusedAtlasesAndLetsLabelsRebuildTheirGlyphs) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    {
        LabelStandIn first(config(22));
        LabelStandIn second(config(22));
        ASSERT_EQ(first.atlas, second.atlas);
        // Nobody retains this one, so the table's reference is its only one once the pool is
        // cleared.
        FontAtlasCache::getFontAtlasTTF(TTFConfig(font_test::kMono, 22)); // cached, unused
        PoolManager::getInstance()->getCurrentPool()->clear();
        for (LabelStandIn* label : {&first, &second}) {
            dispatcher->addCustomEventListener(FontAtlas::CMD_PURGE_FONTATLAS,
                                               [label](EventCustom* e) { label->onPurge(e->getUserData()); });
            dispatcher->addCustomEventListener(FontAtlas::CMD_RESET_FONTATLAS,
                                               [label](EventCustom* e) { label->onReset(e->getUserData()); });
        }

        FontAtlasCache::purgeCachedData();

        EXPECT_FALSE(holdsFontData(font_test::kMono)) << "the unused atlas is freed";
        ASSERT_NE(first.atlas, nullptr);
        EXPECT_EQ(first.atlas, second.atlas) << "the labels share again";
        FontLetterDefinition def;
        EXPECT_TRUE(first.atlas->findLetterDefinition(U'H', def)) << "glyphs rendered again";
        // "x" is not in "Hi", so a rebuilt atlas holds the labels' letters and not a whole
        // character set.
        EXPECT_FALSE(first.atlas->findLetterDefinition(U'x', def));
        EXPECT_EQ(first.atlas->getReferenceCount(), 3u) << "the table and the two labels";
        dispatcher->removeCustomEventListeners(FontAtlas::CMD_PURGE_FONTATLAS);
        dispatcher->removeCustomEventListeners(FontAtlas::CMD_RESET_FONTATLAS);
    }
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(config(22))->getReferenceCount(), 1u);
    FontAtlasCache::purgeCachedData();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // With the table purged and the pool cleared, no font file data may remain loaded.
    EXPECT_TRUE(FontFreeType::fontDataCache().empty());
}
