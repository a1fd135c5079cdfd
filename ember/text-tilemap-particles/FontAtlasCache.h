#pragma once

#include <string>
#include <unordered_map>

#include "ember/core/math/Vec2.h"

namespace ember {

class Font;
class FontAtlas;
class Texture2D;
struct TTFConfig;

// The font atlases shared by labels, by a key built from font file, size and style. The
// table owns one reference per atlas; callers retain what they keep and give it back
// through releaseFontAtlas.
class FontAtlasCache {
public:
    static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    static FontAtlas* getFontAtlasCharMap(const std::string& plistFile);
    static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                          int startCharMap);

    // Drops one reference; the entry goes when the table held the last one.
    static bool releaseFontAtlas(FontAtlas* atlas);
    static void purgeCachedData();

private:
    static FontAtlas* find(const std::string& key);
    // Stores the font's atlas under the key; null font or atlas stores nothing.
    static FontAtlas* storeAtlasOf(const std::string& key, Font* font);

    // Never destroyed: atlases still held by labels at exit stay reachable.
    static std::unordered_map<std::string, FontAtlas*>& atlasMap();
};

} // namespace ember
