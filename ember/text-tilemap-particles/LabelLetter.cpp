#include "ember/text-tilemap-particles/LabelLetter.h"

#include <new>

#include "ember/renderer/TextureAtlas.h"

namespace ember {

LabelLetter* LabelLetter::create() {
    auto* letter = new (std::nothrow) LabelLetter();
    if (letter && letter->init()) {
        letter->_letterVisible = true;
        letter->autorelease();
        return letter;
    }
    delete letter;
    return nullptr;
}

LabelLetter* LabelLetter::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    auto* letter = new (std::nothrow) LabelLetter();
    if (letter && letter->initWithTexture(texture, rect, rotated)) {
        letter->_letterVisible = true;
        // The quad is drawn by the label's batch node, never by the letter.
        letter->Sprite::setVisible(false);
        letter->autorelease();
        return letter;
    }
    delete letter;
    return nullptr;
}

LabelLetter::~LabelLetter() = default;

void LabelLetter::setVisible(bool visible) {
    _letterVisible = visible;
    updateColor();
}

void LabelLetter::updateColor() {
    if (!_textureAtlas) return;
    Color4B color(_displayedColor, _letterVisible ? _displayedOpacity : 0);
    if (_opacityModifyRGB) {
        color.r = static_cast<uint8_t>(color.r * color.a / 255.0f);
        color.g = static_cast<uint8_t>(color.g * color.a / 255.0f);
        color.b = static_cast<uint8_t>(color.b * color.a / 255.0f);
    }
    spriteState().quad.bottomLeft.color = color;
    spriteState().quad.bottomRight.color = color;
    spriteState().quad.topLeft.color = color;
    spriteState().quad.topRight.color = color;
    // Only the colours go to the atlas: the letter's own corners may not be
    // brought up to date yet. A letter whose quad was clipped away has no slot.
    if (_atlasIndex >= 0 && _atlasIndex < _textureAtlas->getTotalQuads()) {
        TexturedQuad& quad = _textureAtlas->getQuads()[_atlasIndex];
        quad.bottomLeft.color = color;
        quad.bottomRight.color = color;
        quad.topLeft.color = color;
        quad.topRight.color = color;
    }
}

void LabelLetter::updateTransform() {
    // Letters are never visited, so a moved letter is seen by its transform flags too.
    if (nodeState().spriteDirty || nodeState().transformDirty || nodeState().transformUpdated) {
        const Mat4& m = getNodeToParentTransform();
        const float x1 = _quadOffset.x;
        const float y1 = _quadOffset.y;
        const float x2 = x1 + _rect.size.width;
        const float y2 = y1 + _rect.size.height;
        const float z = nodeState().positionZ;
        auto corner = [&m, z](float x, float y) {
            return Vec3(m.m[0] * x + m.m[4] * y + m.m[12], m.m[1] * x + m.m[5] * y + m.m[13], z);
        };
        spriteState().quad.bottomLeft.position = corner(x1, y1);
        spriteState().quad.bottomRight.position = corner(x2, y1);
        spriteState().quad.topLeft.position = corner(x1, y2);
        spriteState().quad.topRight.position = corner(x2, y2);
        if (_textureAtlas && _atlasIndex >= 0 && _atlasIndex < _textureAtlas->getTotalQuads())
            _textureAtlas->updateQuad(&spriteState().quad, _atlasIndex);
        nodeState().spriteDirty = false;
        nodeState().spriteRecursiveDirty = false;
        nodeState().transformUpdated = false;
    }
    Node::updateTransform();
}

} // namespace ember
