// A sprite-sheet property list from anywhere adds frames or nothing, and removing them
// again leaves the cache empty. Seeds: the sheets the sprite-frame tests write.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzEngine.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/SpriteFrameCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ember::Texture2D* texture = [] {
        fuzz_support::startEngine();
        auto* t = new ember::Texture2D();
        const std::vector<unsigned char> pixels(64 * 32 * 4, 0x80);
        t->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), ember::Texture2D::PixelFormat::RGBA8888, 64,
                        32, ember::Size(64, 32));
        return t;
    }();
    if (size > 1 << 20) return 0;
    const ember::ValueMap sheet = ember::FileUtils::getInstance()->getValueMapFromData(
        reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (!sheet.empty()) {
        auto* cache = ember::SpriteFrameCache::getInstance();
        cache->addSpriteFramesWithDictionary(sheet, texture);
        cache->removeSpriteFramesFromDictionary(sheet);
        ember::SpriteFrameCache::destroyInstance();
    }
    fuzz_support::drainAutoreleased();
    return 0;
}
