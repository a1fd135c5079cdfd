#include "ember/text-tilemap-particles/FontAtlasCache.h"

#include "ember/text-tilemap-particles/FontAtlas.h"

namespace ember {

std::unordered_map<std::string, FontAtlas*> FontAtlasCache::_atlasMap;

void FontAtlasCache::addFontAtlas(const std::string& key, FontAtlas* atlas) {
    if (!atlas) return;
    atlas->retain();
    auto it = _atlasMap.find(key);
    if (it != _atlasMap.end()) {
        it->second->release();
        it->second = atlas;
    } else {
        _atlasMap.emplace(key, atlas);
    }
}

FontAtlas* FontAtlasCache::getFontAtlas(const std::string& key) {
    auto it = _atlasMap.find(key);
    return it == _atlasMap.end() ? nullptr : it->second;
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
    for (auto it = _atlasMap.begin(); it != _atlasMap.end(); ++it) {
        if (it->second == atlas) {
            _atlasMap.erase(it);
            atlas->release();
            return true;
        }
    }
    return false;
}

void FontAtlasCache::purgeCachedData() {
    std::unordered_map<std::string, FontAtlas*> atlases;
    atlases.swap(_atlasMap);
    for (auto& entry : atlases) {
        FontAtlas* atlas = entry.second;
        // Labels still hold it: they must drop their glyphs too.
        if (atlas->getReferenceCount() > 1) atlas->purgeTexturesAtlas();
        atlas->release();
    }
}

} // namespace ember
