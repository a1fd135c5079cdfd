#pragma once

#include <cstddef>
#include <unordered_map>

#include "ember/core/Ref.h"

namespace ember {

class Font;
class Texture2D;

// The glyph textures made for one font.
class FontAtlas : public Ref {
public:
    static const char* CMD_PURGE_FONTATLAS;
    static const char* CMD_RESET_FONTATLAS;

    explicit FontAtlas(Font* font);
    ~FontAtlas() override;

    Font* getFont() const { return _font; }
    void addTexture(Texture2D* texture, int slot);
    Texture2D* getTexture(int slot) const;
    size_t getTextureCount() const { return _atlasTextures.size(); }

    // Drops every glyph texture; a TrueType atlas tells its labels to
    // rebuild their glyphs.
    void purgeTexturesAtlas();

private:
    void releaseTextures();

    Font* _font;
    std::unordered_map<int, Texture2D*> _atlasTextures;
};

} // namespace ember
