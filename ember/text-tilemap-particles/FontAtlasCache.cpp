/*
 * Hands out shared font atlases, so that requests with the same settings get the same object. Each
 * getter turns its arguments into a text key, looks that key up through find, and only on a miss
 * creates the font and lets storeAtlasOf enter its atlas in the table. The table's own reference
 * keeps an atlas alive between requests. releaseFontAtlas and purgeCachedData compare the
 * reference count with 1 to see whether that reference is the last one left.
 */
#include "ember/text-tilemap-particles/FontAtlasCache.h"

#include <vector>

#include "ember/core/StringUtils.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontCharMap.h"
#include "ember/platform/FontDefinition.h"
#include "ember/text-tilemap-particles/FontFNT.h"
#include "ember/text-tilemap-particles/FontFreeType.h"

namespace ember {

// The map is built by the first call, so code that runs during static initialisation in another
// file can already use it.
std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap() {
    static auto* map = new std::unordered_map<std::string, FontAtlas*>();
    return *map;
}

namespace {

const size_t kMaxKeyLength = 254;

// The file name after the file-name lookup table; relative to nothing, the public path join
// gives exactly that.
std::string resolvedName(const std::string& fileName) {
    return FileUtils::getInstance()->fullPathFromRelativeFile(fileName, "");
}

// Keys past 254 bytes lose their tail. The formatted keys put the numbers before the file name, so
// a cut takes characters from the name and leaves the sizes whole.
std::string cutKey(std::string key) {
    if (key.size() > kMaxKeyLength) key.resize(kMaxKeyLength);
    return key;
}

} // namespace

FontAtlas* FontAtlasCache::find(const std::string& key) {
    auto it = atlasMap().find(key);
    return it == atlasMap().end() ? nullptr : it->second;
}

// The getters pass the result of a create call straight in, so a failed font arrives here as null.
// Nothing is stored on failure, and the next request with that key tries again.
FontAtlas* FontAtlasCache::storeAtlasOf(const std::string& key, Font* font) {
    if (!font) return nullptr;
    FontAtlas* atlas = font->createFontAtlas();
    if (!atlas) return nullptr;
    // The new atlas's own reference becomes the table's.
    atlasMap()[key] = atlas;
    return atlas;
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig& config) {
    const std::string realFontFilename = resolvedName(config.fontFilePath);
    // An outline switches the distance field off, and the key uses this effective value. Size 24
    // without outline gives "df 24.00 0 name" with the field on, while outline 2 gives "24.00 2
    // name" whether or not the field was requested.
    const bool useDistanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
    const std::string key =
        cutKey(StringUtils::formatString(useDistanceField ? "df %.2f %d %s" : "%.2f %d %s", config.fontSize,
                                         config.outlineSize, realFontFilename.c_str()));
    if (FontAtlas* atlas = find(key)) return atlas;
    return storeAtlasOf(key, FontFreeType::create(realFontFilename, config.fontSize, config.glyphs, config.customGlyphs,
                                                  useDistanceField, config.outlineSize));
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset) {
    const std::string realFontFilename = resolvedName(fontFileName);
    const std::string key =
        cutKey(StringUtils::formatString("%.2f %.2f %s", imageOffset.x, imageOffset.y, realFontFilename.c_str()));
    if (FontAtlas* atlas = find(key)) return atlas;
    return storeAtlasOf(key, FontFNT::create(realFontFilename, imageOffset));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& plistFile) {
    const std::string key = cutKey(plistFile);
    if (FontAtlas* atlas = find(key)) return atlas;
    return storeAtlasOf(key, FontCharMap::create(plistFile));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    if (!texture) return nullptr;
    // This key is a short prefix and four integers, far below the limit, so it isn't cut. Texture
    // name 7 with 16x16 cells from character 32 gives "name:7_16_16_32".
    const std::string key =
        StringUtils::formatString("name:%u_%d_%d_%d", texture->getName(), itemWidth, itemHeight, startCharMap);
    if (FontAtlas* atlas = find(key)) return atlas;
    return storeAtlasOf(key, FontCharMap::create(texture, itemWidth, itemHeight, startCharMap));
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                               int startCharMap) {
    const std::string key =
        cutKey(StringUtils::formatString("%d %d %d %s", itemWidth, itemHeight, startCharMap, charMapFile.c_str()));
    if (FontAtlas* atlas = find(key)) return atlas;
    return storeAtlasOf(key, FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap));
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas) {
    if (!atlas) return false;
    // The search goes by pointer, since the caller passes no key. An atlas that isn't in the table
    // is left untouched and yields false.
    for (auto it = atlasMap().begin(); it != atlasMap().end(); ++it) {
        if (it->second != atlas) continue;
        // The entry has to go before the release that frees the atlas, or the table would keep a
        // dangling pointer. At count 2 the release leaves the entry in place with count 1.
        if (atlas->getReferenceCount() == 1) atlasMap().erase(it);
        atlas->release();
        return true;
    }
    return false;
}

void FontAtlasCache::purgeCachedData() {
    // The loop walks a copy because erasing entries, or labels releasing and fetching atlases
    // during purgeTextures, changes the map and could invalidate its iterators.
    std::vector<std::pair<std::string, FontAtlas*>> atlases(atlasMap().begin(), atlasMap().end());
    for (auto& entry : atlases) {
        FontAtlas* atlas = entry.second;
        if (atlas->getReferenceCount() == 1) {
            atlasMap().erase(entry.first);
            atlas->release();
        } else {
            // Labels still hold it: the entry and the table's reference stay while they give it
            // back and fetch it again, so neither their release nor the purge can free it early.
            atlas->purgeTextures();
        }
    }
}

} // namespace ember
