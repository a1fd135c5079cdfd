/*
 * Owns a texture atlas and queues its quads as one draw command, keeping blending and colour in
 * step with the texture's kind of alpha. initWithTexture builds the atlas first, because the blend
 * function and the grid counts are both derived from the texture it holds. With premultiplied
 * alpha the colour given to Node is scaled by opacity, while _colorUnmodified keeps the colour the
 * caller set.
 */
#include "ember/scene/AtlasNode.h"

#include <algorithm>
#include <new>

#include "ember/core/Log.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"

namespace ember {

AtlasNode::~AtlasNode() { safeRelease(_textureAtlas); }

bool AtlasNode::initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, int itemsToRender) {
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _colorUnmodified = Color3B::WHITE;
    _isOpacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    safeRelease(_textureAtlas);
    _textureAtlas = new (std::nothrow) TextureAtlas();
    if (!_textureAtlas) return false;
    if (!texture || !_textureAtlas->initWithTexture(texture, itemsToRender)) {
        log("AtlasNode::initWithTexture: cannot create an atlas of %d quads%s", itemsToRender,
            texture ? "" : " without a texture");
        safeRelease(_textureAtlas);
        return false;
    }
    updateBlendFunc();
    // updateBlendFunc sets Node's flag by a qualified call that bypasses the override here, so
    // this class's own flag is set separately.
    _isOpacityModifyRGB = texture->hasPremultipliedAlpha();
    calculateMaxItems();
    _quadsToDraw = itemsToRender;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(
        GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, texture));
    return true;
}

void AtlasNode::calculateMaxItems() {
    Texture2D* texture = getTexture();
    if (!texture || _itemWidth <= 0 || _itemHeight <= 0) {
        // No grid without a texture or with empty items (no division by zero).
        _itemsPerRow = 0;
        _itemsPerColumn = 0;
        return;
    }
    const Size s = _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // The cast drops a partial item: a texture 100 wide with items of 16 has 6 per row, and the
    // last 4 are not used.
    _itemsPerRow = static_cast<int>(s.width / static_cast<float>(_itemWidth));
    _itemsPerColumn = static_cast<int>(s.height / static_cast<float>(_itemHeight));
}

void AtlasNode::updateAtlasValues() {}

void AtlasNode::updateBlendFunc() {
    Texture2D* texture = getTexture();
    if (texture && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        Node::setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        Node::setOpacityModifyRGB(false);
    }
}

// While opacity modifies the colour, Node holds the scaled value, so the caller's own colour is
// returned instead.
const Color3B& AtlasNode::getColor() const { return _isOpacityModifyRGB ? _colorUnmodified : Node::getColor(); }

void AtlasNode::setColor(const Color3B& color) {
    _colorUnmodified = color;
    Color3B shown = color;
    if (_isOpacityModifyRGB) {
        // At opacity 128 a channel of 200 becomes 200 * 128 / 255, cut to 100.
        shown.r = static_cast<uint8_t>(shown.r * _displayedOpacity / 255);
        shown.g = static_cast<uint8_t>(shown.g * _displayedOpacity / 255);
        shown.b = static_cast<uint8_t>(shown.b * _displayedOpacity / 255);
    }
    Node::setColor(shown);
}

void AtlasNode::setOpacity(uint8_t opacity) {
    // Node takes the opacity first, because setColor scales by _displayedOpacity. Scaling starts
    // again from the unmodified colour, so repeated fades do not darken it step by step.
    Node::setOpacity(opacity);
    if (_isOpacityModifyRGB) setColor(_colorUnmodified);
}

void AtlasNode::setOpacityModifyRGB(bool value) {
    // Read before the flag changes, since getColor chooses its source by that flag.
    const Color3B old = getColor();
    _isOpacityModifyRGB = value;
    setColor(old);
}

void AtlasNode::setIgnoreContentScaleFactor(bool ignoreContentScaleFactor) {
    _ignoreContentScaleFactor = ignoreContentScaleFactor;
}

Texture2D* AtlasNode::getTexture() const { return _textureAtlas ? _textureAtlas->getTexture() : nullptr; }

// Replaces a blend function set through setBlendFunc by the one that fits the new texture. The
// grid counts stay those of the last calculateMaxItems.
void AtlasNode::setTexture(Texture2D* texture) {
    if (!_textureAtlas) return;
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    _isOpacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_textureAtlas) return;
    // More quads than the atlas holds would be read past its array.
    const int64_t count = std::max<int64_t>(0, std::min(_quadsToDraw, _textureAtlas->getCapacity()));
    // With a capacity of 10, a request for 12 quads draws 10, and a negative request draws none.
    _quadCommand.init(nodeState().globalZOrder, _textureAtlas->getTexture(), getGLProgramState(), _blendFunc,
                      _textureAtlas->getQuads(), static_cast<int32_t>(count), transform, flags);
    // The renderer receives a pointer, so the command is a member that outlives this call.
    renderer->addCommand(&_quadCommand);
}

} // namespace ember
