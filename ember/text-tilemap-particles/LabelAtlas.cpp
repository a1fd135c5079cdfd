/*
 * Maps each byte of a string to a cell of a grid texture and writes one textured quad for it, side
 * by side from x = 0. setString is the main path: it grows the atlas, stores the text, has
 * updateAtlasValues fill the quads, then sets the content size and the number of quads to draw.
 * updateColor rewrites just the vertex colours. The quads live in the shared _textureAtlas, whose
 * capacity must be raised before they are written.
 */
#include "ember/text-tilemap-particles/LabelAtlas.h"

#include <algorithm>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/StringUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"

namespace ember {

LabelAtlas* LabelAtlas::create() {
    auto* label = new (std::nothrow) LabelAtlas();
    if (!label) return nullptr;
    label->autorelease();
    return label;
}

LabelAtlas* LabelAtlas::create(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight,
                               int startCharMap) {
    auto* label = new (std::nothrow) LabelAtlas();
    if (!label) return nullptr;
    if (!label->initWithString(string, texture, itemWidth, itemHeight, startCharMap)) {
        // The label is not in the autorelease pool yet, so a plain delete is correct here; after
        // autorelease it would be freed twice.
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

LabelAtlas::~LabelAtlas() { _string.clear(); }

bool LabelAtlas::initWithString(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) {
    if (!AtlasNode::initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(string.size()))) return false;
    // Must be set before setString, which fills the quads at once and uses this value to find the
    // cells.
    _mapStartChar = startCharMap;
    setString(string);
    return true;
}

void LabelAtlas::setString(const std::string& label) {
    const int64_t len = static_cast<int64_t>(label.size());
    // Growth comes before updateAtlasValues, which writes no further than the capacity.
    if (_textureAtlas && len > _textureAtlas->getCapacity()) _textureAtlas->resizeCapacity(len);
    _string = label;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(len * _itemWidth), static_cast<float>(_itemHeight)));
    _quadsToDraw = len;
}

void LabelAtlas::updateAtlasValues() {
    // Also guards the division and remainder by _itemsPerRow below.
    if (_itemsPerRow == 0 || !_textureAtlas) return;
    Texture2D* texture = _textureAtlas->getTexture();
    if (!texture) return;
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    // Cell sizes are scaled to pixels because the texture is measured in pixels; the quad
    // positions further down stay unscaled.
    const float scaleFactor = _ignoreContentScaleFactor ? 1.0f : kContentScaleFactor;
    const float itemWidthInPixels = _itemWidth * scaleFactor;
    const float itemHeightInPixels = _itemHeight * scaleFactor;

    // A capacity that could not grow bounds what is written.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(_string.size()), _textureAtlas->getCapacity());
    TexturedQuad* quads = _textureAtlas->getQuads();
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    for (int64_t i = 0; i < n; ++i) {
        // The cast keeps bytes above 127 positive where char is signed.
        const int code = static_cast<unsigned char>(_string[static_cast<size_t>(i)]);
        // Wraps into 0 to 255 even when the byte is below the start. With a start of 48, byte 65
        // gives 17, while byte 32 gives -16, then 240.
        const int cell = ((code - _mapStartChar) % 256 + 256) % 256;
        const int column = cell % _itemsPerRow;
        const int row = cell / _itemsPerRow;
        // With 16 cells per row, cell 17 is column 1, row 1. For cells 16 pixels wide in a
        // 256-pixel texture, left is 0.0625 and right is 0.125.
        const float left = column * itemWidthInPixels / textureWide;
        const float right = left + itemWidthInPixels / textureWide;
        const float top = row * itemHeightInPixels / textureHigh;
        const float bottom = top + itemHeightInPixels / textureHigh;
        const float x0 = static_cast<float>(i * _itemWidth);
        const float x1 = static_cast<float>(i * _itemWidth + _itemWidth);
        const float h = static_cast<float>(_itemHeight);

        TexturedQuad& quad = quads[i];
        // Vertex y grows upwards but the texture rows are counted downwards, so the vertices at
        // height h take the smaller coordinate, top.
        quad.topLeft.position = Vec3(x0, h, 0.0f);
        quad.topLeft.texCoord = TexCoord(left, top);
        quad.bottomLeft.position = Vec3(x0, 0.0f, 0.0f);
        quad.bottomLeft.texCoord = TexCoord(left, bottom);
        quad.topRight.position = Vec3(x1, h, 0.0f);
        quad.topRight.texCoord = TexCoord(right, top);
        quad.bottomRight.position = Vec3(x1, 0.0f, 0.0f);
        quad.bottomRight.texCoord = TexCoord(right, bottom);
        quad.topLeft.color = quad.bottomLeft.color = quad.topRight.color = quad.bottomRight.color = color;
    }
    // The count is raised here but not lowered. After a change from 8 bytes to 5 the atlas still
    // counts 8 quads, and _quadsToDraw keeps the last 3 from being drawn.
    if (n > _textureAtlas->getTotalQuads()) _textureAtlas->increaseTotalQuadsWith(n - _textureAtlas->getTotalQuads());
}

void LabelAtlas::updateColor() {
    if (!_textureAtlas) return;
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Premultiplies the colour by the opacity: 200 at opacity 128 becomes 100 by integer division.
    if (_isOpacityModifyRGB) {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    TexturedQuad* quads = _textureAtlas->getQuads();
    // Quads past the atlas's own count were not filled, so they are left alone.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(_string.size()), _textureAtlas->getTotalQuads());
    for (int64_t i = 0; i < n; ++i) {
        quads[i].topLeft.color = quads[i].bottomLeft.color = quads[i].topRight.color = quads[i].bottomRight.color =
            color;
        _textureAtlas->updateQuad(&quads[i], i);
    }
}

std::string LabelAtlas::getDescription() const {
    return StringUtils::formatString("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

} // namespace ember
