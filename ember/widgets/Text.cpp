/*
 * A text widget drawn by a single label child. Changes to the string, font, size, area or outline
 * end in labelContentChanged, which passes the label's new measure to the widget and marks the
 * label as needing a fit. adaptRenderers does that fit later, once for however many changes came
 * before, and fitLabelToSize stores the resulting scale, which the press looks start from. _type
 * says whether the font is a file or a system font, so later size changes go to the right label
 * call.
 */
#include "ember/widgets/Text.h"

#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/platform/FileUtils.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/LabelLook.h"

namespace ember {
namespace ui {

namespace {

constexpr int kLabelZOrder = -1;
constexpr int kLabelTag = -1;

// The label keeps colours as floats 0..1; widgets report bytes.
Color4B toBytes(const Color4F& c) {
    // The casts cut rather than round, and do not clamp: 0.5 gives 127.5 and so 127, and 1 gives
    // 255. Components have to be within 0 to 1 to fit a byte.
    return Color4B(static_cast<uint8_t>(c.r * 255), static_cast<uint8_t>(c.g * 255), static_cast<uint8_t>(c.b * 255),
                   static_cast<uint8_t>(c.a * 255));
}

} // namespace

Text::Text() = default;

Text::~Text() = default;

Text* Text::create() {
    auto* text = new (std::nothrow) Text();
    if (text && text->init()) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Text* Text::create(const std::string& textContent, const std::string& fontName, float fontSize) {
    auto* text = new (std::nothrow) Text();
    if (text && text->init(textContent, fontName, fontSize)) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Ref* Text::createInstance() { return Text::create(); }

void Text::registerClass() { ObjectFactory::ClassInfo("Text", &Text::createInstance); }

// The description is "Label" although the class is registered as "Text", so the two names are not
// interchangeable.
std::string Text::getDescription() const { return "Label"; }

bool Text::init() { return Widget::init(); }

bool Text::init(const std::string& textContent, const std::string& fontName, float fontSize) {
    // The setters use _labelRenderer at once, so Widget::init has to succeed first. The font name
    // comes before the size, because setFontSize picks its label call by the _type that
    // setFontName settles.
    if (!Widget::init()) return false;
    setFontName(fontName);
    setFontSize(fontSize);
    setString(textContent);
    return true;
}

void Text::initRenderer() {
    _labelRenderer = Label::create();
    addProtectedChild(_labelRenderer, kLabelZOrder, kLabelTag);
}

// Has to run after the label has changed, since it reads the label's new content size.
void Text::labelContentChanged() {
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

// --- Text and font -------------------------------------------------------------

void Text::setString(const std::string& text) {
    if (text == _labelRenderer->getString()) return;
    _labelRenderer->setString(text);
    labelContentChanged();
}

const std::string& Text::getString() const { return _labelRenderer->getString(); }

size_t Text::getStringLength() const { return static_cast<size_t>(_labelRenderer->getStringLength()); }

void Text::setFontName(const std::string& name) {
    // Any existing file is taken for a TrueType font; the label judges whether it is one.
    if (FileUtils::getInstance()->isFileExist(name)) {
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontFilePath = name;
        config.fontSize = _fontSize;
        // The look is read before the new font is tried, so what a failure gives back is the look
        // from before the attempt.
        const LabelLook look = LabelLook::of(_labelRenderer);
        if (_labelRenderer->setTTFConfig(config)) {
            _type = Type::TTF;
        } else {
            // A damaged font file (named in the log) leaves the text in the system font, not blank,
            // with the area, alignment, colours and effects set before the font.
            look.giveBackInSystemFont(_labelRenderer, name, _fontSize);
            _type = Type::SYSTEM;
        }
    } else {
        _labelRenderer->setSystemFontName(name);
        // This tests the kind of font being left, so it has to come before _type is overwritten.
        if (_type == Type::TTF) _labelRenderer->requestSystemFontRefresh();
        _type = Type::SYSTEM;
    }
    // The requested name is kept even after the fallback to the system font, so a clone tries the
    // same file again.
    _fontName = name;
    labelContentChanged();
}

void Text::setFontSize(float size) {
    if (_type == Type::SYSTEM) {
        _labelRenderer->setSystemFontSize(size);
    } else {
        // The whole config is read, changed and set again, which keeps the font path and the other
        // settings.
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontSize = size;
        _labelRenderer->setTTFConfig(config);
    }
    _fontSize = size;
    labelContentChanged();
}

void Text::setTextAreaSize(const Size& size) {
    _labelRenderer->setDimensions(size.width, size.height);
    if (!_ignoreSize) _customSize = size;
    labelContentChanged();
}

const Size& Text::getTextAreaSize() const { return _labelRenderer->getDimensions(); }

void Text::setTextHorizontalAlignment(TextHAlignment alignment) {
    // The label takes both alignments in one call, so the other one is read back and passed on
    // unchanged.
    _labelRenderer->setAlignment(alignment, _labelRenderer->getVerticalAlignment());
}

TextHAlignment Text::getTextHorizontalAlignment() const { return _labelRenderer->getHorizontalAlignment(); }

void Text::setTextVerticalAlignment(TextVAlignment alignment) {
    _labelRenderer->setAlignment(_labelRenderer->getHorizontalAlignment(), alignment);
}

TextVAlignment Text::getTextVerticalAlignment() const { return _labelRenderer->getVerticalAlignment(); }

void Text::setTextColor(const Color4B& color) { _labelRenderer->setTextColor(color); }

const Color4B& Text::getTextColor() const { return _labelRenderer->getTextColor(); }

// --- Effects -------------------------------------------------------------------

void Text::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius) {
    _labelRenderer->enableShadow(shadowColor, offset, blurRadius);
}

void Text::enableOutline(const Color4B& outlineColor, int outlineSize) {
    _labelRenderer->enableOutline(outlineColor, outlineSize);
    labelContentChanged();
}

void Text::enableGlow(const Color4B& glowColor) { _labelRenderer->enableGlow(glowColor); }

void Text::disableEffect() { _labelRenderer->disableEffect(); }

void Text::disableEffect(LabelEffect effect) { _labelRenderer->disableEffect(effect); }

bool Text::isShadowEnabled() const { return _labelRenderer->isShadowEnabled(); }

Size Text::getShadowOffset() const { return _labelRenderer->getShadowOffset(); }

float Text::getShadowBlurRadius() const { return _labelRenderer->getShadowBlurRadius(); }

Color4B Text::getShadowColor() const { return toBytes(_labelRenderer->getShadowColor()); }

int Text::getOutlineSize() const { return static_cast<int>(_labelRenderer->getOutlineSize()); }

LabelEffect Text::getLabelEffectType() const { return _labelRenderer->getLabelEffectType(); }

Color4B Text::getEffectColor() const { return toBytes(_labelRenderer->getEffectColor()); }

LabelLetter* Text::getLetter(int index) { return _labelRenderer->getLetter(index); }

void Text::setBlendFunc(const BlendFunc& blendFunc) { _labelRenderer->setBlendFunc(blendFunc); }

const BlendFunc& Text::getBlendFunc() const { return _labelRenderer->getBlendFunc(); }

// --- Size and fitting -------------------------------------------------------------

Size Text::getAutoRenderSize() {
    if (_ignoreSize) return _labelRenderer->getContentSize();
    // Measure without the wrap width, then wrap inside the widget again.
    _labelRenderer->setDimensions(0, 0);
    Size natural = _labelRenderer->getContentSize();
    _labelRenderer->setDimensions(nodeState().contentSize.width, nodeState().contentSize.height);
    return natural;
}

Node* Text::getVirtualRenderer() { return _labelRenderer; }

Size Text::getVirtualRendererSize() const { return _labelRenderer->getContentSize(); }

void Text::onSizeChanged() {
    Widget::onSizeChanged();
    _labelRendererAdaptDirty = true;
}

void Text::adaptRenderers() {
    if (!_labelRendererAdaptDirty) return;
    fitLabelToSize();
    _labelRendererAdaptDirty = false;
}

// A widget that ignores its own size shows the label unscaled. Otherwise the label wraps to the
// widget first, and whatever mismatch is left is scaled away on each axis: a label measuring 100
// by 50 in a 100 by 40 widget gets scales 1 and 0.8.
void Text::fitLabelToSize() {
    const Vec2 centre(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
    if (_ignoreSize) {
        _labelRenderer->setScale(1.f);
        _normalScaleValueX = _normalScaleValueY = 1.f;
        _labelRenderer->setPosition(centre);
        return;
    }
    _labelRenderer->setDimensions(nodeState().contentSize.width, nodeState().contentSize.height);
    const Size textureSize = _labelRenderer->getContentSize();
    // An empty label would make the divisions below divide by zero.
    if (textureSize.width <= 0.f || textureSize.height <= 0.f) {
        _labelRenderer->setScale(1.f);
        return;
    }
    _normalScaleValueX = nodeState().contentSize.width / textureSize.width;
    _normalScaleValueY = nodeState().contentSize.height / textureSize.height;
    _labelRenderer->setScaleX(_normalScaleValueX);
    _labelRenderer->setScaleY(_normalScaleValueY);
    _labelRenderer->setPosition(centre);
}

// --- Press looks -------------------------------------------------------------------

void Text::onPressStateChangedToNormal() {
    if (!_touchScaleChangeEnabled) return;
    _labelRenderer->setScaleX(_normalScaleValueX);
    _labelRenderer->setScaleY(_normalScaleValueY);
}

// The offset is added to the fitted scale, not to the current one, so repeated presses do not add
// up: a fit of 0.8 with an offset of 0.1 gives 0.9 every time.
void Text::onPressStateChangedToPressed() {
    if (!_touchScaleChangeEnabled) return;
    _labelRenderer->setScaleX(_normalScaleValueX + _onSelectedScaleOffset);
    _labelRenderer->setScaleY(_normalScaleValueY + _onSelectedScaleOffset);
}

void Text::onPressStateChangedToDisabled() {}

// --- Cloning -----------------------------------------------------------------------

Widget* Text::createCloneInstance() { return Text::create(); }

// Goes through the setters so that the label itself changes, not just the fields. The content size
// comes after the font, string and area, because those setters can resize the widget.
void Text::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<Text*>(widget);
    if (!model) return;
    setFontName(model->_fontName);
    setFontSize(model->_fontSize);
    setTextColor(model->getTextColor());
    setString(model->getString());
    setTouchScaleEnabled(model->_touchScaleChangeEnabled);
    setTextHorizontalAlignment(model->getTextHorizontalAlignment());
    setTextVerticalAlignment(model->getTextVerticalAlignment());
    setTextAreaSize(model->getTextAreaSize());
    setContentSize(model->getContentSize());
    // A copy of a text that shrinks to fit its box shrinks too, where it would be cut.
    _labelRenderer->setOverflow(model->_labelRenderer->getOverflow());

    switch (model->getLabelEffectType()) {
        case LabelEffect::OUTLINE:
            enableOutline(model->getEffectColor(), model->getOutlineSize());
            break;
        case LabelEffect::GLOW:
            // Glow needs a TrueType font.
            if (_type == Type::TTF) _labelRenderer->enableGlow(model->getEffectColor());
            break;
        default:
            break;
    }
    // Checked apart from the switch because a shadow can go with an outline or a glow.
    if (model->isShadowEnabled())
        _labelRenderer->enableShadow(model->getShadowColor(), model->getShadowOffset(),
                                     static_cast<int>(model->getShadowBlurRadius()));
}

} // namespace ui
} // namespace ember
