#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/core/Director.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/renderer/Texture2D.h"
#include "ember/text-tilemap-particles/Font.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontAtlasCache.h"

using namespace ember;

namespace {

class TestFont : public Font {
public:
    explicit TestFont(bool trueType) : _trueType(trueType) {}
    FontAtlas* createFontAtlas() override { return nullptr; }
    bool isTrueType() const override { return _trueType; }

private:
    bool _trueType;
};

FontAtlas* makeAtlas(bool trueType) {
    auto* font = new TestFont(trueType);
    auto* atlas = new FontAtlas(font);
    font->release();
    auto* texture = new Texture2D();
    atlas->addTexture(texture, 0);
    texture->release();
    return atlas;
}

} // namespace

TEST(FontAtlasCacheTest, PurgeReleasesEveryAtlasAndResetsTheOnesStillInUse) {
    Director* director = Director::getInstance();
    director->getEventDispatcher()->setEnabled(true);
    std::vector<std::pair<std::string, void*>> events;
    for (const char* name : {"__em_PURGE_FONTATLAS", "__em_RESET_FONTATLAS"})
        director->getEventDispatcher()->addCustomEventListener(
            name, [&](EventCustom* event) { events.emplace_back(event->getEventName(), event->getUserData()); });

    FontAtlas* cachedOnly = makeAtlas(true);
    FontAtlas* usedTrueType = makeAtlas(true);
    FontAtlas* usedBitmap = makeAtlas(false);
    for (FontAtlas* atlas : {cachedOnly, usedTrueType, usedBitmap}) {
        FontAtlasCache::addFontAtlas("atlas" + std::to_string(atlas->getObjectId()), atlas);
        atlas->release();
    }
    usedTrueType->retain();  // a label still holds these two
    usedBitmap->retain();

    FontAtlasCache::purgeCachedData();

    EXPECT_EQ(FontAtlasCache::getFontAtlas("atlas" + std::to_string(usedTrueType->getObjectId())), nullptr);
    EXPECT_EQ(usedTrueType->getReferenceCount(), 1u);
    EXPECT_EQ(usedTrueType->getTextureCount(), 0u);
    EXPECT_EQ(usedBitmap->getTextureCount(), 0u);
    // Only the TrueType atlas in use announces itself, purge first.
    EXPECT_EQ(events, (std::vector<std::pair<std::string, void*>>{{"__em_PURGE_FONTATLAS", usedTrueType},
                                                                   {"__em_RESET_FONTATLAS", usedTrueType}}));
    usedTrueType->release();
    usedBitmap->release();

    FontAtlasCache::purgeCachedData();  // empty: nothing
    director->end();
    director->mainLoop();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
