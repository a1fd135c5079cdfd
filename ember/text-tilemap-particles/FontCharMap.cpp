/*
 * Builds a font from an image divided into equal cells. The create overloads end in a font that
 * holds the texture, the cell size and the first character code, taken from arguments or from a
 * plist. createFontAtlas later turns these into one letter definition per whole cell, with the
 * texture as the only page. Cell sizes aren't checked at creation, so a bad size shows up only as
 * a null atlas.
 */
#include "ember/text-tilemap-particles/FontCharMap.h"

#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/core/Value.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/text-tilemap-particles/FontAtlas.h"

namespace ember {

namespace {

// A missing key counts as 0. For the item width or height, createFontAtlas then refuses the font.
int intValue(const ValueMap& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() ? 0 : it->second.asInt();
}

} // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile) {
    const std::string pathStr = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const size_t slash = pathStr.find_last_of('/');
    // The image name in the plist is relative to the plist's own folder: "fonts/digits.plist"
    // naming "digits.png" loads "fonts/digits.png".
    const std::string relPathStr = (slash == std::string::npos ? pathStr : pathStr.substr(0, slash)) + "/";

    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(pathStr);
    auto name = dict.find("textureFilename");
    const std::string texturePathStr = relPathStr + (name == dict.end() ? std::string() : name->second.asString());
    Texture2D* texture = TextureCache::getCurrent()->addImage(texturePathStr);
    if (!texture) return nullptr;

    auto* font = new (std::nothrow)
        FontCharMap(texture, intValue(dict, "itemWidth"), intValue(dict, "itemHeight"), intValue(dict, "firstChar"));
    if (!font) return nullptr;
    font->autorelease();
    return font;
}

FontCharMap* FontCharMap::create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    Texture2D* texture = TextureCache::getCurrent()->addImage(charMapFile);
    if (!texture) return nullptr;
    return create(texture, itemWidth, itemHeight, startCharMap);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    auto* font = new (std::nothrow) FontCharMap(texture, itemWidth, itemHeight, startCharMap);
    if (!font) return nullptr;
    font->autorelease();
    return font;
}

FontCharMap::FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
    : _texture(texture), _mapStartChar(startCharMap), _itemWidth(itemWidth), _itemHeight(itemHeight) {}

// A grid has no kerning pairs. The null result says so, and the letter count is left unset.
int* FontCharMap::getHorizontalKerningForText(const std::u32string&, int&) const { return nullptr; }

FontAtlas* FontCharMap::createFontAtlas() {
    if (!_texture) return nullptr;
    // This check must come before the divisions below, which would otherwise divide by zero or
    // give negative counts.
    if (_itemWidth <= 0 || _itemHeight <= 0) {
        log("FontCharMap: item size %dx%d is not a grid", _itemWidth, _itemHeight);
        return nullptr;
    }
    auto* atlas = new (std::nothrow) FontAtlas(this);
    if (!atlas) return nullptr;
    atlas->setLineHeight(static_cast<float>(_itemHeight));

    const Size& size = _texture->getContentSizeInPixels();
    // The casts drop partial cells at the right and bottom edges. An image 100 pixels wide with
    // 16-pixel cells has 6 columns, and its last 4 pixels are unused.
    const int itemsPerColumn = static_cast<int>(size.height / _itemHeight);
    const int itemsPerRow = static_cast<int>(size.width / _itemWidth);
    const float scaleFactor = kContentScaleFactor;

    FontLetterDefinition def;
    def.offsetX = 0;
    def.offsetY = 0;
    def.textureID = 0;
    def.validDefinition = true;
    // Width, height, U and V are in points, while the advance stays in pixels, as
    // FontLetterDefinition expects. At a scale factor of 2, a 16-pixel cell is 8 points wide and
    // advances by 16.
    def.width = _itemWidth / scaleFactor;
    def.height = _itemHeight / scaleFactor;
    def.xAdvance = _itemWidth;

    // Codes run on from one row to the next without gaps. Starting at 32 with 16 columns, the cell
    // in row 1, column 1 gets 32 + 16 + 1 = 49.
    int charId = _mapStartChar;
    for (int row = 0; row < itemsPerColumn; ++row) {
        for (int col = 0; col < itemsPerRow; ++col) {
            def.U = _itemWidth * col / scaleFactor;
            def.V = _itemHeight * row / scaleFactor;
            atlas->addLetterDefinition(static_cast<char32_t>(charId), def);
            ++charId;
        }
    }
    // The slot must match the textureID of 0 given to the definitions above.
    atlas->addTexture(_texture, 0);
    return atlas;
}

} // namespace ember
