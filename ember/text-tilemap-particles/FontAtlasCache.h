#pragma once

#include <string>
#include <unordered_map>

namespace ember {

class FontAtlas;

// The font atlases shared by labels, by font key.
class FontAtlasCache {
public:
    // The cache takes one reference on the atlas.
    static void addFontAtlas(const std::string& key, FontAtlas* atlas);
    static FontAtlas* getFontAtlas(const std::string& key);
    static bool releaseFontAtlas(FontAtlas* atlas);
    static void purgeCachedData();

private:
    static std::unordered_map<std::string, FontAtlas*> _atlasMap;
};

} // namespace ember
