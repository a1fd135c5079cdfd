#pragma once

#include <string>

#include "ember/text-tilemap-particles/Font.h"

namespace ember {

class Texture2D;

// A grid image of equal cells, one character per cell in code order from the first
// character, left to right and top to bottom.
class FontCharMap : public Font {
public:
    static FontCharMap* create(const std::string& plistFile);
    static FontCharMap* create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    // Null when the item width or height is not positive.
    FontAtlas* createFontAtlas() override;
    int* getHorizontalKerningForText(const std::u32string& text, int& outNumLetters) const override;

    Texture2D* getTexture() const { return _texture; }
    int getMapStartChar() const { return _mapStartChar; }
    int getItemWidth() const { return _itemWidth; }
    int getItemHeight() const { return _itemHeight; }

protected:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

private:
    Texture2D* _texture;
    int _mapStartChar;
    int _itemWidth;
    int _itemHeight;
};

} // namespace ember
