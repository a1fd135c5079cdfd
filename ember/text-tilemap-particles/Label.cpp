/*
 * Draws a string in one of two ways: as glyph quads taken from a cached font atlas (TTF, bitmap
 * font or character map), or as a sprite whose texture the platform rendered from a system font.
 * The font, text and box setters mostly just record values and raise _contentDirty or
 * _systemFontDirty; updateContent does the rebuild when the label is next visited or measured.
 * Whether _fontAtlas is set decides which way the rebuild goes, and _currentLabelType with
 * _currLabelEffect picks the shader and the draw command. Batch nodes depend on the atlas, so they
 * are released before it wherever the atlas is given up. Purge and reset events let a TTF label
 * drop its atlas and fetch it again without losing its text.
 */
#include "ember/text-tilemap-particles/Label.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/core/StringUtils.h"
#include "ember/core/math/MathBase.h"
#include "ember/platform/Device.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/renderer/QuadCommand.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/scene/Camera.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontAtlasCache.h"
#include "ember/text-tilemap-particles/FontFNT.h"
#include "ember/text-tilemap-particles/LabelLetter.h"

namespace ember {

namespace {

// Takes the pointer by reference so the owner's field itself becomes null. A second call on the
// same field then does nothing, which reset, updateContent and the destructor rely on when they
// release the same sprites.
template <typename T>
void releaseAndForget(T*& object) {
    if (object) {
        object->release();
        object = nullptr;
    }
}

} // namespace

// The label comes back autoreleased, so a caller that wants to keep it has to retain it or add it
// to a parent.
Label* Label::create() {
    auto* label = new (std::nothrow) Label();
    if (label) label->autorelease();
    return label;
}

// The font, box and text setters leave the label dirty, so the platform renders the text once, at
// the first visit or measurement, and not after every call here.
Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new (std::nothrow) Label(hAlignment, vAlignment);
    if (!label) return nullptr;
    label->setSystemFontName(font);
    label->setSystemFontSize(fontSize);
    label->setDimensions(dimensions.width, dimensions.height);
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new (std::nothrow) Label(hAlignment, vAlignment);
    if (!label) return nullptr;
    if (label->initWithTTF(text, fontFilePath, fontSize, dimensions)) {
        label->autorelease();
        return label;
    }
    // This label was not autoreleased yet, so its creation reference has to be dropped by hand.
    label->release();
    return nullptr;
}

// Field defaults come from reset, which also runs on a live label after a font fails to load, so
// both cases end in the same state.
Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment)
    : _quadCommand(new QuadCommand()), _customCommand(new CustomCommand()) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    reset();
    // Assigned after reset, because reset puts the alignment back to left and top.
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;

    // Both listeners capture this as a plain pointer. The destructor has to remove them, or a
    // later atlas event would call into a destroyed label.
    _purgeTextureListener = EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS,
                                                        [this](EventCustom* event) { handleAtlasPurge(event); });
    _eventDispatcher->addEventListenerWithFixedPriority(_purgeTextureListener, 1);
    _resetTextureListener = EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS,
                                                        [this](EventCustom* event) { handleAtlasReset(event); });
    _eventDispatcher->addEventListenerWithFixedPriority(_resetTextureListener, 2);
}

Label::~Label() {
    delete[] _horizontalKernings;
    _horizontalKernings = nullptr;
    if (_fontAtlas) {
        // Children go first, while the batch nodes and the atlas their letters draw from still
        // exist; the atlas goes last.
        Node::removeAllChildrenWithCleanup(true);
        _letters.clear();
        _underlineNode = nullptr;
        releaseBatchNodes();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }
    // A label whose atlas was dropped again still owns the sprite made for it.
    releaseAndForget(_reusedLetter);
    _eventDispatcher->removeEventListener(_purgeTextureListener);
    _eventDispatcher->removeEventListener(_resetTextureListener);
    releaseAndForget(_textSprite);
    releaseAndForget(_shadowNode);
}

// Returns the label to an empty system font label. The font setters call it when no atlas can be
// obtained, so a failed font change also clears the text, the alignment, the box and the effects.
void Label::reset() {
    releaseAndForget(_textSprite);
    releaseAndForget(_shadowNode);
    // Qualified with the class name so that no override in a subclass runs, as this is also called
    // from the constructor. It clears the letter map and the underline pointer along with the
    // children.
    Label::removeAllChildrenWithCleanup(true);
    releaseAndForget(_reusedLetter);
    _letters.clear();
    releaseBatchNodes();
    if (_fontAtlas) {
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }

    _currentLabelType = LabelType::STRING_TEXTURE;
    _currLabelEffect = LabelEffect::NORMAL;
    // With the text gone there is nothing to lay out, so the label counts as up to date.
    _contentDirty = false;
    _numberOfLines = 0;
    _lengthOfString = 0;
    _utf8Text.clear();
    _utf32Text.clear();
    _fontConfig = TTFConfig();
    _outlineSize = 0.0f;
    _bmFontPath.clear();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;
    delete[] _horizontalKernings;
    _horizontalKernings = nullptr;
    _additionalKerning = 0.0f;
    _lineHeight = 0.0f;
    _lineBreakWithoutSpaces = false;
    _maxLineWidth = 0.0f;
    _labelWidth = 0.0f;
    _labelHeight = 0.0f;
    _labelDimensions = Size::ZERO;
    _hAlignment = TextHAlignment::LEFT;
    _vAlignment = TextVAlignment::TOP;
    _effectColorF = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _textColor = Color4B(255, 255, 255, 255);
    _textColorF = Color4F(1.0f, 1.0f, 1.0f, 1.0f);
    setColor(Color3B::WHITE);
    _shadowBlurRadius = 0.0f;
    // -1 is what GL returns for a uniform that was not found; updateShaderProgram looks up the
    // real locations once a program is chosen.
    _uniformEffectColor = -1;
    _uniformEffectType = -1;
    _uniformTextColor = -1;
    _useDistanceField = false;
    _useA8Shader = false;
    _shadowDirty = false;
    _shadowEnabled = false;
    _blendFuncDirty = false;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _insideBounds = true;
    _isOpacityModifyRGB = false;
    _enableWrap = true;
    // Stays negative until setBMFontFilePath stores the font's own size or a positive requested
    // one.
    _bmFontSize = -1.0f;
    _bmfontScale = 1.0f;
    _overflow = Overflow::NONE;
    _originalFontSize = 0.0f;
    _boldEnabled = false;
    if (_underlineNode) {
        Node::removeChild(_underlineNode, true);
        _underlineNode = nullptr;
    }
    _strikethroughEnabled = false;
    // Undoes the slant that setTTFConfigInternal applies for italics.
    setRotationSkewX(0.0f);
}

// The label owns one reference to each batch node. Call this before giving up the atlas, since the
// nodes draw from that atlas's textures.
void Label::releaseBatchNodes() {
    for (SpriteBatchNode* batchNode : _batchNodes) batchNode->release();
    _batchNodes.clear();
}

std::string Label::getDescription() const {
    // The text is appended and not passed through the format string, so a percent sign in it stays
    // literal. Tag 3 with the text Hi gives "<Label | Tag = 3, Label = >Hi".
    return StringUtils::formatString("<Label | Tag = %d, Label = >", _tag) + _utf8Text;
}

// ---------------------------------------------------------------- fonts

bool Label::initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                        const Size& dimensions) {
    // Checked before any font work, so a wrong path leaves the label untouched and makes
    // createWithTTF return null.
    if (!FileUtils::getInstance()->isFileExist(fontFilePath)) return false;
    TTFConfig config(fontFilePath, fontSize);
    // Box and text are applied after the font, because a failed setTTFConfig resets the label and
    // would wipe them.
    if (setTTFConfig(config)) {
        setDimensions(dimensions.width, dimensions.height);
        setString(text);
    }
    return true;
}

// Remembers the size the caller asked for. Changes of the rendering size go through
// setTTFConfigInternal instead, so they leave _originalFontSize alone and the label can return to
// it later.
bool Label::setTTFConfig(const TTFConfig& ttfConfig) {
    _originalFontSize = ttfConfig.fontSize;
    return setTTFConfigInternal(ttfConfig);
}

bool Label::setTTFConfigInternal(const TTFConfig& ttfConfig) {
    // The argument may be our own stored config.
    const TTFConfig config = ttfConfig;
    // Fetched before any field changes. On failure reset clears _fontConfig too, which is why the
    // copy above is needed when the argument refers to it.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
    if (!atlas) {
        reset();
        return false;
    }
    // Must be set before setFontAtlas, which skips its own shader choice for TTF labels. The
    // effect is not known until the outline size is examined below.
    _currentLabelType = LabelType::TTF;
    setFontAtlas(atlas, config.distanceFieldEnabled, true);

    _fontConfig = config;
    // An outline takes precedence over distance field rendering: a config with outline size 2 and
    // the distance field flag on ends up with the flag off and the OUTLINE effect.
    if (_fontConfig.outlineSize > 0) {
        _fontConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _useA8Shader = false;
        _currLabelEffect = LabelEffect::OUTLINE;
    } else {
        _currLabelEffect = LabelEffect::NORMAL;
    }
    // Needed even when the atlas did not change, since setFontAtlas then returns early while the
    // effect may be a different one.
    updateShaderProgram();

    if (_fontConfig.italics) setRotationSkewX(12.0f);
    if (_fontConfig.bold) enableBold();
    if (_fontConfig.underline) enableUnderline();
    // Strikethrough shares the underline's node; the flag just makes drawUnderline raise each line
    // by half a line height.
    if (_fontConfig.strikethrough && !_strikethroughEnabled) {
        enableUnderline();
        _strikethroughEnabled = true;
    }
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset, float fontSize) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageOffset);
    if (!atlas) {
        reset();
        return false;
    }
    auto* font = dynamic_cast<FontFNT*>(atlas->getFont());
    // A size of about zero asks for the font's own size, scaled down from pixels: 32 at a content
    // scale of 2 would give 16. A positive size is taken as it is, and a negative one leaves
    // _bmFontSize unchanged.
    if (std::fabs(fontSize) < kMathEpsilon && font) {
        _bmFontSize = static_cast<float>(font->getOriginalFontSize()) / kContentScaleFactor;
    }
    if (fontSize > 0.0f) _bmFontSize = fontSize;
    _bmFontPath = bmfontFilePath;
    // Set before setFontAtlas, which reads the type to decide whether it picks the shader itself.
    _currentLabelType = LabelType::BMFONT;
    setFontAtlas(atlas, false, false);
    return true;
}

void Label::setBMFontSize(float fontSize) {
    if (_currentLabelType == LabelType::BMFONT) {
        setBMFontFilePath(_bmFontPath, Vec2::ZERO, fontSize);
        // The same file can yield the atlas already in use, in which case setFontAtlas returns
        // early without marking the content dirty. The new size still needs a new layout.
        _contentDirty = true;
    }
    _originalFontSize = fontSize;
}

// The three overloads differ just in how the atlas is looked up. If none is found the label is
// reset, text included, and false is returned.
bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(charMapFile, itemWidth, itemHeight, startCharMap);
    if (!atlas) {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startCharMap);
    if (!atlas) {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setCharMap(const std::string& plistFile) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plistFile);
    if (!atlas) {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

// The type changes at once, but an atlas from an earlier font stays in place until updateContent
// sees _systemFontDirty and releases it.
void Label::setSystemFontName(const std::string& font) {
    if (font == _systemFont) return;
    _systemFont = font;
    _currentLabelType = LabelType::STRING_TEXTURE;
    _systemFontDirty = true;
}

void Label::setSystemFontSize(float fontSize) {
    if (_systemFontSize == fontSize) return;
    _systemFontSize = fontSize;
    // The size also becomes the requested one, which restoreRequestedFontSize and
    // applyRequestedFontSize go back to.
    _originalFontSize = fontSize;
    _currentLabelType = LabelType::STRING_TEXTURE;
    _systemFontDirty = true;
}

void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader) {
    // Choosing an atlas cancels a pending switch to a system font. This has to precede the early
    // return, or updateContent would throw away the atlas that was just confirmed.
    if (atlas) _systemFontDirty = false;
    // With the same atlas nothing below runs, neither the dirty flag nor the shader update.
    // Callers that changed something else must do those themselves.
    if (atlas == _fontAtlas) return;

    // The label's own reference, given back through FontAtlasCache::releaseFontAtlas.
    if (atlas) atlas->retain();
    if (_fontAtlas) {
        releaseBatchNodes();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
    }
    _fontAtlas = atlas;
    // Made once and kept across atlas changes; updateContent drops it when the label turns to a
    // system font. It is not a child, so the explicit retain keeps it alive. Its anchor (0, 1) is
    // the top left corner.
    if (!_reusedLetter) {
        _reusedLetter = Sprite::create();
        _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
        _reusedLetter->retain();
        _reusedLetter->setAnchorPoint(Vec2(0.0f, 1.0f));
    }
    if (_fontAtlas) {
        // Overwrites a line height set earlier; handleAtlasReset saves and restores the old value
        // for this reason.
        _lineHeight = _fontAtlas->getLineHeight();
        _contentDirty = true;
    }
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    // Bitmap font and character map labels carry no outline or glow effect, so their shader can be
    // chosen here. TTF labels choose theirs in setTTFConfigInternal.
    if (_currentLabelType != LabelType::TTF) {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderProgram();
    }
}

// Selects the program from the effect first, then from the distance field and A8 flags. Call it
// again whenever one of these, the atlas or, for plain coloured text, the shadow setting changes.
void Label::updateShaderProgram() {
    Texture2D* firstTexture = _fontAtlas ? _fontAtlas->getTexture(0) : nullptr;
    switch (_currLabelEffect) {
        case LabelEffect::NORMAL:
            if (_useDistanceField) {
                setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderLabelDFNormal"));
            } else if (_useA8Shader) {
                setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderLabelNormal"));
            } else {
                // Text without a shadow goes out as a QuadCommand, which is handed the transform
                // itself. With a shadow, customDraw loads the matrix into the program, so it needs
                // the variant that applies one.
                const char* name = _shadowEnabled ? "ShaderPositionTextureColor" : "ShaderPositionTextureColor_noMVP";
                setGLProgramState(firstTexture ? GLProgramState::getOrCreateWithGLProgramName(name, firstTexture)
                                               : GLProgramState::getOrCreateWithGLProgramName(name));
            }
            break;
        case LabelEffect::OUTLINE:
            setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderLabelOutline"));
            if (GLProgram* program = getGLProgram()) {
                _uniformEffectColor = program->getUniformLocation("u_effectColor");
                _uniformEffectType = program->getUniformLocation("u_effectType");
            }
            break;
        case LabelEffect::GLOW:
            // Glow has a program for distance field text alone; for other text the program already
            // set stays in use.
            if (_useDistanceField) {
                setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderLabelDFGlow"));
                if (GLProgram* program = getGLProgram())
                    _uniformEffectColor = program->getUniformLocation("u_effectColor");
            }
            break;
        default:
            return;
    }
    // Uniform locations belong to one program, so they are looked up again after each change of
    // program.
    if (GLProgram* program = getGLProgram()) _uniformTextColor = program->getUniformLocation("u_textColor");
}

void Label::setFontDefinition(const FontDefinition& textDefinition) {
    setSystemFontName(textDefinition._fontName);
    setSystemFontSize(static_cast<float>(textDefinition._fontSize));
    setAlignment(static_cast<TextHAlignment>(textDefinition._alignment),
                 static_cast<TextVAlignment>(textDefinition._vertAlignment));
    setDimensions(textDefinition._dimensions.width, textDefinition._dimensions.height);
    setTextColor(Color4B(textDefinition._fontFillColor, textDefinition._fontAlpha));
    const FontStroke& stroke = textDefinition._stroke;
    // The stroke size is cut to a whole number: 2.8 becomes an outline of 2.
    if (stroke._strokeEnabled && stroke._strokeSize > 0.0f)
        enableOutline(Color4B(stroke._strokeColor, stroke._strokeAlpha), static_cast<int>(stroke._strokeSize));
    // The shadow taken from a definition is black, with its opacity scaled to a byte: 0.5 gives
    // 127 after truncation.
    const FontShadow& shadow = textDefinition._shadow;
    if (shadow._shadowEnabled)
        enableShadow(Color4B(0, 0, 0, static_cast<uint8_t>(shadow._shadowOpacity * 255)), shadow._shadowOffset,
                     static_cast<int>(shadow._shadowBlur));
}

// Describes the label's current state for the platform's text renderer; createTextSprite,
// createShadowSprite and getDrawnLines work from it.
FontDefinition Label::makeFontDefinition() const {
    FontDefinition definition;
    definition._fontName = _systemFont;
    // Fractions are cut off, so a size of 12.7 is rendered as 12.
    definition._fontSize = static_cast<int32_t>(_systemFontSize);
    definition._alignment = static_cast<int32_t>(_hAlignment);
    definition._vertAlignment = static_cast<int32_t>(_vAlignment);
    definition._dimensions = _labelDimensions;
    definition._fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
    definition._fontAlpha = _textColor.a;
    // Left off because the label draws the shadow as a sprite of its own, built by
    // createShadowSprite.
    definition._shadow._shadowEnabled = false;
    definition._enableWrap = _enableWrap;
    definition._overflow = static_cast<int32_t>(_overflow);
    // Both conditions count: the OUTLINE effect with a size of zero produces no stroke.
    if (_currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0.0f) {
        definition._stroke._strokeEnabled = true;
        definition._stroke._strokeSize = _outlineSize;
        definition._stroke._strokeColor =
            Color3B(static_cast<uint8_t>(_effectColorF.r * 255), static_cast<uint8_t>(_effectColorF.g * 255),
                    static_cast<uint8_t>(_effectColorF.b * 255));
        definition._stroke._strokeAlpha = static_cast<uint8_t>(_effectColorF.a * 255);
    } else {
        definition._stroke._strokeEnabled = false;
    }
    return definition;
}

// ---------------------------------------------------------------- text and box

void Label::setString(const std::string& text) {
    // Unchanged text returns before the dirty flag is raised, so setting the same string every
    // frame causes no rebuild.
    if (text == _utf8Text) return;
    _utf8Text = text;
    _contentDirty = true;
    std::u32string utf32;
    if (StringUtils::utf8ToUtf32(_utf8Text, utf32)) _utf32Text = utf32;
}

int Label::getStringNumLines() const {
    // The line count is a result of the layout, so a stale one is rebuilt first, even though the
    // getter is const.
    if (_contentDirty) const_cast<Label*>(this)->updateContent();
    return _numberOfLines;
}

int Label::getStringLength() const { return _lengthOfString; }

void Label::setDimensions(float width, float height) {
    // The height follows the text in this mode, so the caller's value is dropped: (200, 80) is
    // stored as (200, 0).
    if (_overflow == Overflow::RESIZE_HEIGHT) height = 0.0f;
    if (width == _labelWidth && height == _labelHeight) return;
    _labelWidth = width;
    _labelHeight = height;
    _labelDimensions = Size(width, height);
    _maxLineWidth = width;
    _contentDirty = true;
    // The font may have been reduced to fit the old box. Fitting starts over from the requested
    // size, so that a larger box can bring larger text again.
    if (_overflow == Overflow::SHRINK && _originalFontSize > 0.0f) applyRequestedFontSize();
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment == _hAlignment && vAlignment == _vAlignment) return;
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    _contentDirty = true;
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace) {
    if (breakWithoutSpace == _lineBreakWithoutSpaces) return;
    _lineBreakWithoutSpaces = breakWithoutSpace;
    _contentDirty = true;
}

void Label::setOverflow(Overflow overflow) {
    if (_overflow == overflow) return;
    // Refused without notice: setRenderingFontSize has no way to change the size of a character
    // map.
    if (overflow == Overflow::SHRINK && _currentLabelType == LabelType::CHARMAP) return;
    if (overflow == Overflow::RESIZE_HEIGHT) {
        setDimensions(_labelWidth, 0.0f);
        // A height that grows with the text depends on line wrapping, so wrapping is switched back
        // on.
        if (!_enableWrap && _overflow != Overflow::RESIZE_HEIGHT) {
            _enableWrap = true;
            restoreRequestedFontSize();
            _contentDirty = true;
        }
    }
    _overflow = overflow;
    // Leaving SHRINK may find the font reduced; this brings the requested size back before the new
    // layout.
    restoreRequestedFontSize();
    _contentDirty = true;
}

// The size the text is drawn at now, which may be smaller than _originalFontSize. A character map
// has no font size, so its scaled line height stands in for one.
float Label::getRenderingFontSize() const {
    switch (_currentLabelType) {
        case LabelType::TTF:
            return _fontConfig.fontSize;
        case LabelType::STRING_TEXTURE:
            return _systemFontSize;
        case LabelType::BMFONT:
            return _bmFontSize;
        default:
            return _textSprite ? 0.0f : _lineHeight * _bmfontScale;
    }
}

// Unlike the public setters, this normally rebuilds the content before it returns, so the effect
// of the new size can be measured straight away.
void Label::setRenderingFontSize(float fontSize) {
    switch (_currentLabelType) {
        case LabelType::STRING_TEXTURE:
            setSystemFontSize(fontSize);
            break;
        case LabelType::BMFONT:
            // Zero would make setBMFontFilePath fall back to the font's own size, so a tiny size
            // is passed instead. The rebuild is then left to the next visit or measurement.
            if (std::fabs(fontSize) < kMathEpsilon) {
                setBMFontFilePath(_bmFontPath, Vec2::ZERO, 0.1f);
                _contentDirty = true;
                return;
            }
            setBMFontFilePath(_bmFontPath, Vec2::ZERO, fontSize);
            _contentDirty = true;
            break;
        case LabelType::TTF: {
            // Working on a copy keeps outline, bold and the other settings while the size alone
            // changes.
            TTFConfig config = _fontConfig;
            config.fontSize = fontSize;
            setTTFConfigInternal(config);
            break;
        }
        default:
            break;
    }
    updateContent();
}

// Goes back to the requested size without calling updateContent, so setDimensions stays a cheap
// setter and the rebuild waits.
void Label::applyRequestedFontSize() {
    switch (_currentLabelType) {
        case LabelType::STRING_TEXTURE:
            setSystemFontSize(_originalFontSize);
            break;
        case LabelType::BMFONT:
            setBMFontFilePath(_bmFontPath, Vec2::ZERO, _originalFontSize);
            _contentDirty = true;
            break;
        case LabelType::TTF: {
            TTFConfig config = _fontConfig;
            config.fontSize = _originalFontSize;
            setTTFConfigInternal(config);
            break;
        }
        default:
            break;
    }
}

void Label::restoreRequestedFontSize() {
    // Differences under one unit are ignored: 24 requested and 18 drawn is restored, 24 and 23.5
    // is not. If no size was ever requested the value is 0, the difference is not positive, and
    // nothing happens.
    if (_originalFontSize - getRenderingFontSize() >= 1.0f) setRenderingFontSize(_originalFontSize);
}

const Size& Label::getContentSize() const {
    // The size is known only after layout, so pending changes are applied before it is reported.
    if (_systemFontDirty || _contentDirty) const_cast<Label*>(this)->updateContent();
    return nodeState().contentSize;
}

Rect Label::getBoundingBox() const {
    // Called for its side effect: it brings the stored content size up to date before the base
    // class reads it.
    getContentSize();
    return Node::getBoundingBox();
}

// ---------------------------------------------------------------- rebuilding

void Label::updateContent() {
    // Carries out the switch to a system font that the setters merely noted. Dropping the atlas
    // here is what sends the code below down the system font branch.
    if (_systemFontDirty) {
        if (_fontAtlas) {
            releaseBatchNodes();
            releaseAndForget(_reusedLetter);
            FontAtlasCache::releaseFontAtlas(_fontAtlas);
            _fontAtlas = nullptr;
        }
        _systemFontDirty = false;
    }
    // The sprites hold rendered text and cannot be edited, so they are discarded and built again
    // if still needed.
    releaseAndForget(_textSprite);
    releaseAndForget(_shadowNode);

    bool updated = true;
    if (_fontAtlas) {
        std::u32string utf32;
        if (StringUtils::utf8ToUtf32(_utf8Text, utf32)) _utf32Text = utf32;
        computeKernings();
        // If alignment fails, the content stays dirty and the next visit tries again.
        updated = alignText();
    } else {
        // The platform lays a system font's lines out: the letters' lines of an earlier font
        // would tell widths it does not draw.
        _lengthOfString = static_cast<int>(_utf32Text.size());
        _textDesiredHeight = 0.0f;
        _linesWidth.clear();
        _linesOffsetX.clear();
        // Counts line breaks in the text, not lines the platform wraps: empty text gives 0, "a\nb"
        // gives 2, and a trailing break counts as one more line.
        _numberOfLines =
            _utf8Text.empty() ? 0 : 1 + static_cast<int>(std::count(_utf8Text.begin(), _utf8Text.end(), '\n'));
        const FontDefinition definition = makeFontDefinition();
        createTextSprite(definition);
        // Has to follow createTextSprite, whose sprite it needs and whose texture it may share.
        if (_shadowEnabled) createShadowSprite(definition);
    }

    // Comes after the layout because it reads the line widths or the text sprite's size.
    drawUnderline();
    if (updated) _contentDirty = false;
}

void Label::drawUnderline() {
    if (!_underlineNode) return;
    _underlineNode->clear();
    if (_numberOfLines > 0 && _fontAtlas) {
        // Lines share the text height evenly and y grows upwards. Three lines in a height of 60
        // are 20 each, so the underlines lie at 40, 20 and 0 with a thickness of about 3.3;
        // strikethrough moves them to 50, 30 and 10.
        const float lineHeight = _textDesiredHeight / _numberOfLines;
        _underlineNode->setLineWidth(lineHeight / 6.0f);
        const Color4F color(_displayedColor, 1.0f);
        for (int i = 0; i < _numberOfLines && i < static_cast<int>(_linesWidth.size()); ++i) {
            float y = lineHeight * static_cast<float>(_numberOfLines - 1 - i);
            if (_strikethroughEnabled) y += lineHeight / 2.0f;
            const float offsetX = i < static_cast<int>(_linesOffsetX.size()) ? _linesOffsetX[i] : 0.0f;
            _underlineNode->drawLine(Vec2(offsetX, y), Vec2(_linesWidth[i] + offsetX, y), color);
        }
    } else if (_textSprite) {
        // No widths are known per line here, so a single line spans the whole sprite. At a height
        // of 24 it is 4 thick and strikethrough puts it at 12.
        const Size size = _textSprite->getContentSize();
        _underlineNode->setLineWidth(size.height / 6.0f);
        const float y = _strikethroughEnabled ? size.height / 2.0f : 0.0f;
        _underlineNode->drawLine(Vec2(0.0f, y), Vec2(size.width, y), Color4F(_textSprite->getDisplayedColor(), 1.0f));
    }
}

std::vector<std::string> Label::getDrawnLines() const {
    if (_utf8Text.empty()) return {};
    if (_currentLabelType != LabelType::STRING_TEXTURE) return atlasLines();
    // In pixels, as the text's texture is drawn.
    FontDefinition definition = makeFontDefinition();
    // The size is cut to a whole number again after scaling: 15 at a scale of 1.5 gives 22, not
    // 22.5.
    definition._fontSize = static_cast<int32_t>(definition._fontSize * kContentScaleFactor);
    definition._dimensions.width *= kContentScaleFactor;
    definition._dimensions.height *= kContentScaleFactor;
    return Device::getTextLinesForText(_utf8Text.c_str(), definition);
}

void Label::createTextSprite(const FontDefinition& definition) {
    _currentLabelType = LabelType::STRING_TEXTURE;
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return;
    // Empty text or a font the platform cannot find: nothing to show.
    if (!texture->initWithString(_utf8Text.c_str(), definition)) {
        texture->release();
        setContentSize(Size::ZERO);
        return;
    }
    _textSprite = Sprite::createWithTexture(texture);
    // The sprite keeps the texture alive from here on, so the creation reference is given up.
    texture->release();
    if (!_textSprite) return;
    // The sprite is not a child of the label, so camera mask, draw order, colour and opacity have
    // to be copied to it by hand.
    _textSprite->setCameraMask(getCameraMask());
    _textSprite->setGlobalZOrder(getGlobalZOrder());
    _textSprite->setAnchorPoint(Vec2::ZERO);
    setContentSize(_textSprite->getContentSize());
    // Applied only if a blend function was set explicitly; otherwise the sprite keeps the one it
    // chose for its texture.
    if (_blendFuncDirty) _textSprite->setBlendFunc(_blendFunc);
    // Balanced by releaseAndForget in updateContent, reset or the destructor, as no parent holds
    // this sprite.
    _textSprite->retain();
    _textSprite->updateDisplayedColor(_displayedColor);
    _textSprite->updateDisplayedOpacity(_displayedOpacity);
}

void Label::createShadowSprite(const FontDefinition& definition) {
    if (!_textSprite) return;
    // The text's texture can serve as the shadow if there is no stroke and colour and opacity
    // match. Otherwise the text is rendered a second time in the shadow's colour.
    const bool sameLook = !definition._stroke._strokeEnabled && definition._fontFillColor == _shadowColor3B &&
                          definition._fontAlpha == _shadowOpacity;
    if (sameLook) {
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
    } else {
        FontDefinition shadowDefinition = definition;
        shadowDefinition._fontFillColor = _shadowColor3B;
        shadowDefinition._fontAlpha = _shadowOpacity;
        // The stroke is recoloured along with the fill, so the shadow is one even silhouette and
        // not a copy of the outline's colour.
        shadowDefinition._stroke._strokeColor = _shadowColor3B;
        shadowDefinition._stroke._strokeAlpha = _shadowOpacity;
        auto* texture = new (std::nothrow) Texture2D();
        if (!texture) return;
        if (texture->initWithString(_utf8Text.c_str(), shadowDefinition))
            _shadowNode = Sprite::createWithTexture(texture);
        texture->release();
    }
    // If the second texture could not be made, the text is shown without its shadow.
    if (!_shadowNode) return;
    if (_blendFuncDirty) _shadowNode->setBlendFunc(_blendFunc);
    _shadowNode->setCameraMask(getCameraMask());
    _shadowNode->setGlobalZOrder(getGlobalZOrder());
    _shadowNode->setAnchorPoint(Vec2::ZERO);
    _shadowNode->setPosition(Vec2(_shadowOffset.width, _shadowOffset.height));
    _shadowNode->retain();
    _shadowNode->updateDisplayedColor(_displayedColor);
    _shadowNode->updateDisplayedOpacity(_displayedOpacity);
}

// ---------------------------------------------------------------- drawing

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Empty text alone does not stop the visit, because the label may still have children to draw.
    if (!nodeState().visible || (_utf8Text.empty() && _children.empty())) return;
    // Must precede the transform work below: the anchor point is relative to the content size, so
    // a rebuild can move the text.
    if (_systemFontDirty || _contentDirty) updateContent();

    uint32_t flags = processParentFlags(parentTransform, parentFlags);

    if (!_utf8Text.empty() && _shadowEnabled && (_shadowDirty || (flags & FLAGS_DIRTY_MASK))) {
        // The shadow's matrix is computed by moving the label by the offset for a moment,
        // transforming, and moving it back.
        nodeState().position.x += _shadowOffset.width;
        nodeState().position.y += _shadowOffset.height;
        nodeState().transformDirty = nodeState().inverseDirty = true;
        _shadowTransform = transform(parentTransform);
        nodeState().position.x -= _shadowOffset.width;
        nodeState().position.y -= _shadowOffset.height;
        // Marked dirty a second time so the cached matrices are recomputed from the restored
        // position; otherwise they would keep the shadow's offset.
        nodeState().transformDirty = nodeState().inverseDirty = true;
        _shadowDirty = false;
    }

    const bool visibleByCamera = isVisitableByVisitingCamera();
    // Children and the text sprite have camera masks of their own, so they are still visited when
    // this camera does not see the label.
    if (_children.empty() && !_textSprite && !visibleByCamera) return;

    MatrixStack* stack = MatrixStack::getCurrent();
    stack->push(MatrixStackType::MODELVIEW, modelViewTransform());
    if (_children.empty()) {
        drawContent(visibleByCamera, renderer, flags);
    } else {
        // The loop below stops at the first child that does not belong before the text, which is
        // valid only for a sorted list. The second loop continues from the same index.
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (!visitedBeforeDraw(child)) break;
            child->visit(renderer, modelViewTransform(), flags);
        }
        drawContent(visibleByCamera, renderer, flags);
        for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, modelViewTransform(), flags);
    }
    stack->pop(MatrixStackType::MODELVIEW);
}

// The shadow is visited before the text so that it lies underneath. The camera test applies to
// atlas text only, as the sprites were given the label's camera mask.
void Label::drawContent(bool visibleByCamera, Renderer* renderer, uint32_t flags) {
    if (_textSprite) {
        if (_shadowNode) _shadowNode->visit(renderer, modelViewTransform(), flags);
        _textSprite->visit(renderer, modelViewTransform(), flags);
    } else if (visibleByCamera && !_utf8Text.empty()) {
        draw(renderer, modelViewTransform(), flags);
    }
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_batchNodes.empty() || _lengthOfString < 1) return;

    // The visibility result is kept between frames and recomputed only if it may have changed. For
    // a camera other than the default it is tested every time, since the stored result may come
    // from another camera.
    Camera* visiting = Camera::getVisitingCamera();
    if (!visiting) {
        // Drawn outside a camera pass (offscreen captures): nothing to cull against.
        _insideBounds = true;
    } else if (visiting != Camera::getDefaultCamera() || (flags & FLAGS_TRANSFORM_DIRTY) ||
               visiting->isViewProjectionUpdated()) {
        _insideBounds = renderer->checkVisibility(transform, nodeState().contentSize);
    }
    if (!_insideBounds) return;

    // One pass over one texture is enough here, so the quads can be queued directly. A shadow
    // needs a second pass with another matrix, and TTF text needs uniforms set, so both use the
    // custom command.
    if ((_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP) && !_shadowEnabled) {
        // Letters bring their quads up to date before the atlas's quads are handed to the
        // renderer.
        for (auto& entry : _letters) entry.second->updateTransform();
        TextureAtlas* textureAtlas = _batchNodes.front()->getTextureAtlas();
        _quadCommand->init(nodeState().globalZOrder, textureAtlas->getTexture(), getGLProgramState(), _blendFunc,
                           textureAtlas->getQuads(), textureAtlas->getTotalQuads(), transform, flags);
        renderer->addCommand(_quadCommand.get());
    } else {
        _customCommand->init(nodeState().globalZOrder, transform, flags);
        const bool transformUpdated = (flags & FLAGS_TRANSFORM_DIRTY) != 0;
        // The command runs later, when the renderer works through its queue, so the matrix is
        // captured by value. The label is captured as a plain pointer and has to stay alive until
        // then.
        _customCommand->func = [this, transform, transformUpdated]() { customDraw(transform, transformUpdated); };
        renderer->addCommand(_customCommand.get());
    }
}

void Label::customDraw(const Mat4& transform, bool /*transformUpdated*/) {
    GLProgram* program = getGLProgram();
    if (!program) return;
    program->use();
    glStateBlendFunc(_blendFunc.src, _blendFunc.dst);
    // The shadow goes first so the text covers it. With bold on, this pass uses the text's own
    // colour, so the offset copy thickens the glyphs.
    if (_shadowEnabled) drawShadow(program, _boldEnabled ? _textColorF : _shadowColor4F);

    // Set after the shadow pass, which left its own matrix in the program.
    program->setUniformsForBuiltins(transform);
    for (auto& entry : _letters) entry.second->updateTransform();

    if (_currentLabelType == LabelType::TTF) {
        switch (_currLabelEffect) {
            case LabelEffect::OUTLINE:
                // The outline is drawn at once in the effect colour. The effect type then goes to
                // 0 with the text colour set, so the shared loop at the end draws the glyphs on
                // top.
                program->setUniformLocationWith1i(_uniformEffectType, 1);
                program->setUniformLocationWith4f(_uniformEffectColor, _effectColorF.r, _effectColorF.g,
                                                  _effectColorF.b, _effectColorF.a);
                for (SpriteBatchNode* batchNode : _batchNodes) batchNode->getTextureAtlas()->drawQuads();
                program->setUniformLocationWith1i(_uniformEffectType, 0);
                program->setUniformLocationWith4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b,
                                                  _textColorF.a);
                break;
            case LabelEffect::GLOW:
                program->setUniformLocationWith4f(_uniformEffectColor, _effectColorF.r, _effectColorF.g,
                                                  _effectColorF.b, _effectColorF.a);
                program->setUniformLocationWith4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b,
                                                  _textColorF.a);
                break;
            case LabelEffect::NORMAL:
                program->setUniformLocationWith4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b,
                                                  _textColorF.a);
                break;
            default:
                break;
        }
    }
    for (SpriteBatchNode* batchNode : _batchNodes) batchNode->getTextureAtlas()->drawQuads();
}

void Label::drawShadow(GLProgram* program, const Color4F& shadowColor) {
    if (_currentLabelType == LabelType::TTF) {
        switch (_currLabelEffect) {
            case LabelEffect::OUTLINE:
                // Type 2 marks the shadow pass; customDraw sets 1 for the outline and 0 for the
                // glyphs afterwards, so the value does not linger.
                program->setUniformLocationWith1i(_uniformEffectType, 2);
                program->setUniformLocationWith4f(_uniformEffectColor, shadowColor.r, shadowColor.g, shadowColor.b,
                                                  shadowColor.a);
                break;
            case LabelEffect::NORMAL:
                program->setUniformLocationWith4f(_uniformTextColor, shadowColor.r, shadowColor.g, shadowColor.b,
                                                  shadowColor.a);
                break;
            case LabelEffect::GLOW:
                // Glyph and glow both take the shadow's colour, so the two together form one
                // silhouette.
                program->setUniformLocationWith4f(_uniformTextColor, shadowColor.r, shadowColor.g, shadowColor.b,
                                                  shadowColor.a);
                program->setUniformLocationWith4f(_uniformEffectColor, shadowColor.r, shadowColor.g, shadowColor.b,
                                                  shadowColor.a);
                break;
            default:
                break;
        }
        program->setUniformsForBuiltins(_shadowTransform);
        for (auto& entry : _letters) entry.second->updateTransform();
        for (SpriteBatchNode* batchNode : _batchNodes) batchNode->getTextureAtlas()->drawQuads();
        return;
    }

    // These labels take their colour from the node and not from a uniform, so the label is
    // recoloured for this pass and its old values are put back at the end.
    const Color3B oldColor = _realColor;
    const uint8_t oldOpacity = _displayedOpacity;
    // The shadow fades with the label: half alpha on a label opacity of 200 comes out near 100.
    _displayedOpacity = static_cast<uint8_t>(shadowColor.a * (oldOpacity / 255.0f) * 255.0f);
    setColor(Color3B(shadowColor));
    program->setUniformsForBuiltins(_shadowTransform);
    for (auto& entry : _letters) entry.second->updateTransform();
    for (SpriteBatchNode* batchNode : _batchNodes) batchNode->getTextureAtlas()->drawQuads();
    // Restored before setColor, in the same order as above, so the right opacity is in place when
    // the colour is applied.
    _displayedOpacity = oldOpacity;
    setColor(oldColor);
}

// ---------------------------------------------------------------- children and atlas events

void Label::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    // A letter may be removed like any other child, so its map entry has to go too, or the map
    // would refer to a node that may be destroyed. Erasing invalidates the iterator, hence the
    // break.
    for (auto it = _letters.begin(); it != _letters.end(); ++it) {
        if (it->second == child) {
            _letters.erase(it);
            break;
        }
    }
    // The underline is not retained apart from being a child.
    if (child == _underlineNode) _underlineNode = nullptr;
    Node::removeChild(child, cleanup);
}

// Letters and the underline are children as well, so the fields that refer to them are cleared
// together with the child list.
void Label::removeAllChildrenWithCleanup(bool cleanup) {
    Node::removeAllChildrenWithCleanup(cleanup);
    _letters.clear();
    _underlineNode = nullptr;
}

void Label::handleAtlasPurge(EventCustom* event) {
    // The event reaches every label; its user data tells which atlas is meant, and labels using
    // another one ignore it.
    if (_currentLabelType != LabelType::TTF || !_fontAtlas || _fontAtlas != event->getUserData()) return;
    // Letters stay as children during the purge but must let go of the old atlas's texture.
    for (auto& entry : _letters) entry.second->setTexture(nullptr);
    releaseBatchNodes();
    // The pointer stays until the reset event, which matches on it.
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
}

void Label::handleAtlasReset(EventCustom* event) {
    if (_currentLabelType != LabelType::TTF || !_fontAtlas || _fontAtlas != event->getUserData()) return;
    // The reference was already given back in handleAtlasPurge. Clearing the pointer keeps
    // setFontAtlas from releasing it again, or from taking the returned atlas for an unchanged one
    // and returning early.
    _fontAtlas = nullptr;
    const float lineHeight = _lineHeight;
    setTTFConfig(_fontConfig);
    // setFontAtlas loaded the font's default line height, so a different earlier value is put
    // back. After a failed reload the label is a STRING_TEXTURE one and nothing is restored.
    if (_currentLabelType != LabelType::STRING_TEXTURE && _lineHeight != lineHeight) {
        _lineHeight = lineHeight;
        _contentDirty = true;
    }
    // The indices are copied first because getLetter may change the map while it is being walked.
    // The letters lost their texture in the purge, so each is requested again; after a failed
    // reload the map is empty and nothing is fetched.
    std::vector<int> indices;
    indices.reserve(_letters.size());
    for (auto& entry : _letters) indices.push_back(entry.first);
    for (int index : indices) getLetter(index);
}

} // namespace ember
