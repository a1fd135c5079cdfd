// The look half of Label: effects, colours, blending and letter sprites.
#include <cmath>
#include <vector>

#include "ember/renderer/GLProgramState.h"
#include "ember/core/math/MathBase.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/text-tilemap-particles/LabelLetter.h"

namespace ember {

namespace {

// A large order places the line after children of lower order, such as the letter sprites that
// getLetter adds.
constexpr int kUnderlineZOrder = 100000;

// Maps bytes to the range 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
Color4F toColor4F(const Color4B& color) {
    return Color4F(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

} // namespace

// ---------------------------------------------------------------- effects

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int /*blurRadius: not used*/) {
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowOffset = offset;
    _shadowColor3B = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a;

    // The shadow sprite is changed on the spot only when the text sprite is up to date. With a
    // rebuild pending, the fields stored above are enough for now.
    if (!_systemFontDirty && !_contentDirty && _textSprite) {
        const FontDefinition definition = makeFontDefinition();
        if (!_shadowNode) {
            createShadowSprite(definition);
        } else if (shadowColor != _shadowColor4F) {
            // A new colour needs a new sprite. The label's reference is dropped first, or the old
            // one would leak.
            _shadowNode->release();
            _shadowNode = nullptr;
            createShadowSprite(definition);
        } else {
            // With the same colour the existing sprite still fits, so moving it avoids creating
            // another.
            _shadowNode->setPosition(Vec2(offset.width, offset.height));
        }
    }
    // Stored after the branch above, which compares the new colour with the previous one. Assigned
    // earlier, it would make a colour change look like a mere move.
    _shadowColor4F = toColor4F(shadowColor);

    if ((_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP) && _fontAtlas) {
        // Page 0 supplies the texture for the program state; without it, the state is looked up by
        // program name alone.
        Texture2D* texture = _fontAtlas->getTexture(0);
        setGLProgramState(texture ? GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor", texture)
                                  : GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));
    }
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    // A size of zero or less cannot start an outline. If one is already on, the call goes ahead,
    // so that its colour can be changed.
    if (outlineSize <= 0 && _currLabelEffect != LabelEffect::OUTLINE) return;
    if (_currentLabelType == LabelType::TTF) {
        _effectColorF = toColor4F(outlineColor);
        // For TTF the size belongs to the font configuration. Calling again with size 2 and
        // another colour skips this block and replaces the colour alone, without setting the font
        // up again.
        if (outlineSize > 0 && _fontConfig.outlineSize != outlineSize) {
            TTFConfig config = _fontConfig;
            config.outlineSize = outlineSize;
            setTTFConfig(config);
        }
    } else if (outlineColor != _effectColorF || _outlineSize != static_cast<float>(outlineSize)) {
        _effectColorF = toColor4F(outlineColor);
        // Other label types do not keep the outline in the font configuration, so the effect is
        // marked here and the content is rebuilt.
        _currLabelEffect = LabelEffect::OUTLINE;
        _contentDirty = true;
    }
    _outlineSize = static_cast<float>(outlineSize);
}

void Label::enableGlow(const Color4B& glowColor) {
    // Glow relies on the distance field option of the TTF configuration, which the other types do
    // not use.
    if (_currentLabelType != LabelType::TTF) return;
    if (!_fontConfig.distanceFieldEnabled) {
        TTFConfig config = _fontConfig;
        // Glow replaces an outline: the configuration switches to a distance field and the outline
        // size goes back to zero.
        config.outlineSize = 0;
        config.distanceFieldEnabled = true;
        setTTFConfig(config);
        _contentDirty = true;
    }
    // Set after the font change and before updateShaderProgram, so the program is refreshed with
    // the new effect in place. disableEffect keeps the same order.
    _currLabelEffect = LabelEffect::GLOW;
    _effectColorF = toColor4F(glowColor);
    updateShaderProgram();
}

void Label::enableBold() {
    // Without this guard a second call would add the letter spacing again.
    if (_boldEnabled) return;
    _boldEnabled = true;
    // Bold is a white copy of the text shifted 0.9 to the right, made with the shadow. It
    // therefore overwrites the colour and offset of a shadow set earlier.
    enableShadow(Color4B::WHITE, Size(0.9f, 0.0f), 0);
    if (_currentLabelType != LabelType::STRING_TEXTURE) {
        // Gives the shifted copy some room between letters. A system-font label has no letter
        // spacing to widen here, as its text is one picture.
        _additionalKerning += 1.0f;
        _contentDirty = true;
    }
}

void Label::enableUnderline() {
    // One node serves the label, so a repeated call does nothing.
    if (_underlineNode) return;
    _underlineNode = DrawNode::create(2.0f);
    addChild(_underlineNode, kUnderlineZOrder);
    // The new node is empty; the next content update has to take it into account.
    _contentDirty = true;
}

void Label::disableEffect() { disableEffect(LabelEffect::ALL); }

void Label::disableEffect(LabelEffect effect) {
    switch (effect) {
        case LabelEffect::NORMAL:
            break;
        case LabelEffect::OUTLINE:
            if (_currLabelEffect == LabelEffect::OUTLINE) {
                if (_currentLabelType == LabelType::TTF) {
                    TTFConfig config = _fontConfig;
                    // The outline is part of the TTF configuration, so clearing the effect alone
                    // would leave the font outlined.
                    config.outlineSize = 0;
                    setTTFConfig(config);
                }
                _currLabelEffect = LabelEffect::NORMAL;
                _contentDirty = true;
            }
            break;
        case LabelEffect::SHADOW:
            if (_shadowEnabled) {
                _shadowEnabled = false;
                // A missing sprite is normal here: a label drawn from batch nodes can have its
                // shadow enabled without one.
                if (_shadowNode) {
                    _shadowNode->release();
                    _shadowNode = nullptr;
                }
                updateShaderProgram();
            }
            break;
        case LabelEffect::GLOW:
            if (_currLabelEffect == LabelEffect::GLOW) {
                _currLabelEffect = LabelEffect::NORMAL;
                updateShaderProgram();
            }
            break;
        case LabelEffect::ITALICS:
            // Italics is just the node's horizontal skew, so this also clears a skew that the
            // caller set directly.
            setRotationSkewX(0.0f);
            break;
        case LabelEffect::BOLD:
            if (_boldEnabled) {
                _boldEnabled = false;
                _additionalKerning -= 1.0f;
                // Bold is drawn with the shadow, so the two end together, including a shadow that
                // was enabled separately after the bold.
                disableEffect(LabelEffect::SHADOW);
            }
            break;
        case LabelEffect::UNDERLINE:
            if (_underlineNode) {
                // Calls the base method directly, past Label's own removeChild override. The
                // pointer is cleared next, so that enableUnderline can make a new node.
                Node::removeChild(_underlineNode, true);
                _underlineNode = nullptr;
            }
            break;
        case LabelEffect::STRIKETHROUGH:
            _strikethroughEnabled = false;
            // The strikethrough line lives in the underline node, so that node goes as well.
            disableEffect(LabelEffect::UNDERLINE);
            break;
        case LabelEffect::ALL:
            // The cases overlap, since bold also disables the shadow and strikethrough the
            // underline. Repeats do no harm because those nested cases test their own state first
            // and find nothing left to remove.
            for (LabelEffect each : {LabelEffect::SHADOW, LabelEffect::GLOW, LabelEffect::OUTLINE, LabelEffect::ITALICS,
                                     LabelEffect::BOLD, LabelEffect::UNDERLINE, LabelEffect::STRIKETHROUGH})
                disableEffect(each);
            break;
    }
}

// ---------------------------------------------------------------- colours

void Label::setTextColor(const Color4B& color) {
    // A system-font label has to be rebuilt to show another text colour, while the other types
    // just store it. An unchanged colour causes no rebuild.
    if (_currentLabelType == LabelType::STRING_TEXTURE && color != _textColor) _contentDirty = true;
    _textColor = color;
    _textColorF = toColor4F(color);
}

void Label::updateColor() {
    // Without batch nodes there are no quads to recolour; a label shown as a single sprite gets
    // its colour through updateDisplayedColor.
    if (_batchNodes.empty()) return;
    Color4B color(_displayedColor, _displayedOpacity);
    // Premultiplies the colour by the opacity: a channel of 100 at opacity 51 becomes 20. The
    // alpha value itself is unchanged.
    if (_isOpacityModifyRGB) {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255.0f);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255.0f);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255.0f);
    }
    for (SpriteBatchNode* batchNode : _batchNodes) {
        TextureAtlas* textureAtlas = batchNode->getTextureAtlas();
        TexturedQuad* quads = textureAtlas->getQuads();
        // Goes by the quads in use, not the capacity, and repeats for the atlas of each batch
        // node, since the text may span several textures.
        const int64_t count = textureAtlas->getTotalQuads();
        for (int64_t i = 0; i < count; ++i) {
            quads[i].bottomLeft.color = color;
            quads[i].bottomRight.color = color;
            quads[i].topLeft.color = color;
            quads[i].topRight.color = color;
        }
    }
}

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB) {
    if (isOpacityModifyRGB == _isOpacityModifyRGB) return;
    // Has to change before updateColor, which reads it to choose between plain and premultiplied
    // colours.
    _isOpacityModifyRGB = isOpacityModifyRGB;
    updateColor();
}

void Label::updateDisplayedColor(const Color3B& parentColor) {
    // The base call goes first because it brings _displayedColor up to date, and that value is
    // passed on below.
    Node::updateDisplayedColor(parentColor);
    if (_textSprite) {
        _textSprite->updateDisplayedColor(_displayedColor);
        if (_shadowNode) _shadowNode->updateDisplayedColor(_displayedColor);
    }
    // The underline is drawn in the displayed colour.
    if (_underlineNode) _contentDirty = true;
    // Letter sprites handed out by getLetter get the colour as well, so they match the rest of the
    // text.
    for (auto& entry : _letters) entry.second->updateDisplayedColor(_displayedColor);
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    if (_textSprite) {
        // The shadow sprite depends on the text sprite and is updated together with it, after the
        // base call has worked out the displayed opacity.
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
        if (_shadowNode) _shadowNode->updateDisplayedOpacity(_displayedOpacity);
    }
    for (auto& entry : _letters) entry.second->updateDisplayedOpacity(_displayedOpacity);
}

void Label::setBlendFunc(const BlendFunc& blendFunc) {
    _blendFunc = blendFunc;
    _blendFuncDirty = true;
    if (_textSprite) {
        _textSprite->setBlendFunc(blendFunc);
        if (_shadowNode) _shadowNode->setBlendFunc(blendFunc);
    }
}

void Label::setGlobalZOrder(float globalZOrder) {
    Node::setGlobalZOrder(globalZOrder);
    if (_textSprite) {
        // The picture and its shadow must share the label's global order, or they would be sorted
        // apart from it.
        _textSprite->setGlobalZOrder(globalZOrder);
        if (_shadowNode) _shadowNode->setGlobalZOrder(globalZOrder);
    }
}

void Label::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    if (_textSprite) _textSprite->setCameraMask(mask, applyChildren);
    if (_shadowNode) _shadowNode->setCameraMask(mask, applyChildren);
}

// ---------------------------------------------------------------- letters

LabelLetter* Label::getLetter(int letterIndex) {
    // Tested before the content update: text drawn as one picture has no letters to return, so
    // there is no need to run a layout.
    if (_systemFontDirty || _currentLabelType == LabelType::STRING_TEXTURE) return nullptr;
    // The length and the records may be out of date until this has run, so the range checks must
    // come after it.
    if (_contentDirty) updateContent();
    if (_textSprite || !_fontAtlas || letterIndex < 0 || letterIndex >= _lengthOfString ||
        letterIndex >= static_cast<int>(_lettersInfo.size()))
        return nullptr;
    const LetterInfo& info = _lettersInfo[letterIndex];
    // Such a character has no quad that a sprite could take over, so the caller gets null and
    // nothing is cached.
    if (!info.valid || info.atlasIndex < 0) return nullptr;

    // Returning the same sprite keeps changes the caller made to it, and stops two sprites from
    // sharing one quad.
    auto cached = _letters.find(letterIndex);
    if (cached != _letters.end()) return cached->second;

    FontLetterDefinition definition;
    _fontAtlas->findLetterDefinition(info.utf32Char, definition);
    const int slot = definition.textureID;
    LabelLetter* letter = nullptr;
    // A glyph without area or without a matching batch node still gets a sprite, but one with no
    // texture or quad.
    if (definition.width <= 0.0f || definition.height <= 0.0f || slot < 0 ||
        slot >= static_cast<int>(_batchNodes.size())) {
        letter = LabelLetter::create();
    } else {
        const float scale = updateBitmapFontScale();
        const Rect rect(definition.U, definition.V, definition.width, definition.height);
        letter = LabelLetter::createWithTexture(_fontAtlas->getTexture(slot), rect, false);
        if (!letter) return nullptr;
        // The letter is tied to the quad already laid out for this character instead of getting a
        // new one, so moving the sprite can move that character within the label.
        letter->setTextureAtlas(_batchNodes[slot]->getTextureAtlas());
        letter->setAtlasIndex(info.atlasIndex);
        const float lineOffsetX =
            info.lineIndex < static_cast<int>(_linesOffsetX.size()) ? _linesOffsetX[info.lineIndex] : 0.0f;
        // The records hold the top left corner, but a sprite is placed by its centre. With x 10,
        // width 20, scale 1 and line offset 5, the centre is at 25; with y 30, height 16 and
        // vertical offset 4, it is at 26.
        letter->setPosition(Vec2(info.positionX + scale * definition.width / 2.0f + lineOffsetX,
                                 _letterOffsetY + info.positionY - scale * definition.height / 2.0f));
        letter->setOpacity(_realOpacity);
        applyLetterScale(letter);
        letter->setDirty(true);
    }
    if (!letter) return nullptr;
    // The label takes the sprite as a child before caching it, so the map can hold a plain
    // pointer.
    addChild(letter);
    _letters[letterIndex] = letter;
    return letter;
}

// A bitmap font with a requested size of 24 uses _bmfontScale. A size of 0 hides the letter by
// scaling it to zero, and the initial -1 falls through to scale 1. Other label types follow the
// last two rules.
void Label::applyLetterScale(Sprite* letter) {
    if (_currentLabelType == LabelType::BMFONT && _bmFontSize > 0.0f)
        letter->setScale(_bmfontScale);
    else if (std::fabs(_bmFontSize) < kMathEpsilon)
        letter->setScale(0.0f);
    else
        letter->setScale(1.0f);
}

// Applies a new layout to sprites handed out earlier, so callers can keep their pointers while the
// character index still exists. With cached letters present, _fontAtlas must be set, because it is
// used here without a test.
void Label::refreshLetterSprites() {
    // Indices are collected first because erasing from the map inside the loop would invalidate
    // its iterator.
    std::vector<int> beyondText;
    for (auto& entry : _letters) {
        const int index = entry.first;
        LabelLetter* letter = entry.second;
        // If the text shrinks from 8 characters to 5, cached letters 5 to 7 have no record left
        // and are removed below.
        if (index >= _lengthOfString || index >= static_cast<int>(_lettersInfo.size())) {
            beyondText.push_back(index);
            continue;
        }
        const LetterInfo& info = _lettersInfo[index];
        FontLetterDefinition definition;
        // A default definition replaces whatever a failed lookup may have left, so the sprite does
        // not show an old glyph.
        if (!info.valid || !_fontAtlas->findLetterDefinition(info.utf32Char, definition))
            definition = FontLetterDefinition();
        const int slot = definition.textureID;
        const bool hasSlot = slot >= 0 && slot < static_cast<int>(_batchNodes.size());
        // A letter whose page is out of range takes page 0, which keeps it from holding on to a
        // texture of the former atlas.
        letter->setTexture(_fontAtlas->getTexture(hasSlot ? slot : 0));
        if (definition.width <= 0.0f || definition.height <= 0.0f || !hasSlot || info.atlasIndex < 0) {
            // Detaches the sprite from the batch. With its old index it could otherwise write over
            // a quad that now belongs to another character.
            letter->setTextureAtlas(nullptr);
        } else {
            letter->setTextureRect(Rect(definition.U, definition.V, definition.width, definition.height), false,
                                   Size(definition.width, definition.height));
            // Both the atlas and the index are set again, since a new layout may have moved the
            // character to another batch node or quad.
            letter->setTextureAtlas(_batchNodes[slot]->getTextureAtlas());
            letter->setAtlasIndex(info.atlasIndex);
        }
        const float lineOffsetX =
            info.lineIndex < static_cast<int>(_linesOffsetX.size()) ? _linesOffsetX[info.lineIndex] : 0.0f;
        // Uses the same corner-to-centre rule as getLetter, but with the scale already stored, so
        // that scale must be current by now.
        letter->setPosition(Vec2(info.positionX + _bmfontScale * definition.width / 2.0f + lineOffsetX,
                                 _letterOffsetY + info.positionY - _bmfontScale * definition.height / 2.0f));
        applyLetterScale(letter);
        letter->setDirty(true);
    }
    for (int index : beyondText) {
        // The pointer is copied out before the erase, and the entry goes before the node does, so
        // the map does not hold a removed sprite.
        LabelLetter* letter = _letters[index];
        _letters.erase(index);
        Node::removeChild(letter, true);
    }
}

} // namespace ember
