#include "ember/widgets/Button.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/ActionProperty.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Helper.h"
#include "ember/widgets/LabelLook.h"
#include "ember/widgets/Scale9Sprite.h"

namespace ember {
namespace ui {

namespace {

constexpr int kImageZOrder = -2;
constexpr int kTitleZOrder = -1;
constexpr int kRendererTag = -1;
constexpr float kZoomActionTime = 0.05f;

void showOnly(Scale9Sprite* shown, Scale9Sprite* a, Scale9Sprite* b) {
    shown->setVisible(true);
    a->setVisible(false);
    b->setVisible(false);
}

// Loads an image into a renderer; an empty name keeps what it shows.
void loadInto(Scale9Sprite* renderer, const std::string& name, Widget::TextureResType type) {
    if (name.empty()) return;
    switch (type) {
        case Widget::TextureResType::PLIST:
            renderer->initWithSpriteFrameName(name);
            break;
        case Widget::TextureResType::LOCAL:
            renderer->initWithFile(name);
            break;
        default:
            break;
    }
}

bool containsFntExtension(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find(".fnt") != std::string::npos;
}

} // namespace

Button::Button() { setTouchEnabled(true); }

Button::~Button() = default;

Button* Button::create() {
    auto* button = new (std::nothrow) Button();
    if (button && button->init()) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Button* Button::create(const std::string& normalImage, const std::string& selectedImage,
                       const std::string& disableImage, TextureResType texType) {
    auto* button = new (std::nothrow) Button();
    if (button && button->init(normalImage, selectedImage, disableImage, texType)) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Ref* Button::createInstance() { return Button::create(); }

void Button::registerClass() { ObjectFactory::ClassInfo("Button", &Button::createInstance); }

std::string Button::getDescription() const { return "Button"; }

bool Button::init() { return Widget::init(); }

bool Button::init(const std::string& normalImage, const std::string& selectedImage, const std::string& disableImage,
                  TextureResType texType) {
    if (!Widget::init()) return false;
    loadTextures(normalImage, selectedImage, disableImage, texType);
    return true;
}

void Button::initRenderer() {
    _buttonNormalRenderer = Scale9Sprite::create();
    _buttonClickedRenderer = Scale9Sprite::create();
    _buttonDisabledRenderer = Scale9Sprite::create();
    for (Scale9Sprite* renderer : {_buttonNormalRenderer, _buttonClickedRenderer, _buttonDisabledRenderer}) {
        renderer->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
        addProtectedChild(renderer, kImageZOrder, kRendererTag);
    }
}

// --- Images ------------------------------------------------------------------

void Button::loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                          TextureResType texType) {
    loadTextureNormal(normal, texType);
    loadTexturePressed(selected, texType);
    loadTextureDisabled(disabled, texType);
}

void Button::loadTextureNormal(const std::string& normal, TextureResType texType) {
    _normalFileName = normal;
    _normalTexType = texType;
    loadInto(_buttonNormalRenderer, normal, texType);
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) _customSize = _buttonNormalRenderer->getContentSize();
    applyNormalTexture(!normal.empty());
}

void Button::loadTexturePressed(const std::string& selected, TextureResType texType) {
    _clickedFileName = selected;
    _pressedTexType = texType;
    loadInto(_buttonClickedRenderer, selected, texType);
    applyPressedTexture(!selected.empty());
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType texType) {
    _disabledFileName = disabled;
    _disabledTexType = texType;
    loadInto(_buttonDisabledRenderer, disabled, texType);
    applyDisabledTexture(!disabled.empty());
}

void Button::applyNormalTexture(bool textureLoaded) {
    _normalTextureSize = _buttonNormalRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    if (_unifySize) {
        if (!_scale9Enabled) updateContentSizeWithTextureSize(getNormalSize());
    } else {
        updateContentSizeWithTextureSize(_normalTextureSize);
    }
    _normalTextureLoaded = textureLoaded;
    _normalTextureAdaptDirty = true;
}

void Button::applyPressedTexture(bool textureLoaded) {
    _pressedTextureSize = _buttonClickedRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _pressedTextureLoaded = textureLoaded;
    _pressedTextureAdaptDirty = true;
}

void Button::applyDisabledTexture(bool textureLoaded) {
    _disabledTextureSize = _buttonDisabledRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _disabledTextureLoaded = textureLoaded;
    _disabledTextureAdaptDirty = true;
}

void Button::setCapInsets(const Rect& capInsets) {
    setNormalCapInsets(capInsets);
    setPressedCapInsets(capInsets);
    setDisabledCapInsets(capInsets);
}

void Button::setNormalCapInsets(const Rect& capInsets) {
    _capInsetsNormal = Helper::clampCapInsets(capInsets, _normalTextureSize);
    if (_scale9Enabled) _buttonNormalRenderer->setCapInsets(_capInsetsNormal);
}

void Button::setPressedCapInsets(const Rect& capInsets) {
    _capInsetsPressed = Helper::clampCapInsets(capInsets, _pressedTextureSize);
    if (_scale9Enabled) _buttonClickedRenderer->setCapInsets(_capInsetsPressed);
}

void Button::setDisabledCapInsets(const Rect& capInsets) {
    _capInsetsDisabled = Helper::clampCapInsets(capInsets, _disabledTextureSize);
    if (_scale9Enabled) _buttonDisabledRenderer->setCapInsets(_capInsetsDisabled);
}

void Button::setScale9Enabled(bool able) {
    if (_scale9Enabled == able) return;
    _scale9Enabled = able;
    const auto type = able ? Scale9Sprite::RenderingType::SLICE : Scale9Sprite::RenderingType::SIMPLE;
    _buttonNormalRenderer->setRenderingType(type);
    _buttonClickedRenderer->setRenderingType(type);
    _buttonDisabledRenderer->setRenderingType(type);
    if (_scale9Enabled) {
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    setNormalCapInsets(_capInsetsNormal);
    setPressedCapInsets(_capInsetsPressed);
    setDisabledCapInsets(_capInsetsDisabled);
    // Re-run the current look for the new rendering type.
    _brightStyle = BrightStyle::NONE;
    setBright(_bright);
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

// --- Size --------------------------------------------------------------------

void Button::ignoreContentAdaptWithSize(bool ignore) {
    if (_unifySize) {
        refreshContentSize();
        return;
    }
    // A nine-slice button keeps its custom size.
    if (_scale9Enabled && ignore) return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void Button::refreshContentSize() {
    if (_unifySize) {
        ProtectedNode::setContentSize(_scale9Enabled ? _customSize : getNormalSize());
        onSizeChanged();
        return;
    }
    if (_ignoreSize) Widget::setContentSize(getVirtualRendererSize());
}

Size Button::getNormalSize() const {
    Size title = _titleRenderer ? _titleRenderer->getContentSize() : Size::ZERO;
    Size image = _buttonNormalRenderer ? _buttonNormalRenderer->getContentSize() : Size::ZERO;
    return Size(std::max(title.width, image.width), std::max(title.height, image.height));
}

Size Button::getNormalTextureSize() const { return _normalTextureSize; }

Size Button::getVirtualRendererSize() const {
    if (_unifySize) return getNormalSize();
    if (_titleRenderer && !_normalTextureLoaded && !_titleRenderer->getString().empty())
        return _titleRenderer->getContentSize();
    return _normalTextureSize;
}

Node* Button::getVirtualRenderer() {
    if (!_bright) return _buttonDisabledRenderer;
    switch (_brightStyle) {
        case BrightStyle::NORMAL:
            return _buttonNormalRenderer;
        case BrightStyle::HIGHLIGHT:
            return _buttonClickedRenderer;
        default:
            return nullptr;
    }
}

void Button::onSizeChanged() {
    Widget::onSizeChanged();
    placeTitle();
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

void Button::adaptRenderers() {
    const Vec2 centre(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
    struct Entry {
        Scale9Sprite* renderer;
        bool* dirty;
    };
    for (Entry entry : {Entry{_buttonNormalRenderer, &_normalTextureAdaptDirty},
                        Entry{_buttonClickedRenderer, &_pressedTextureAdaptDirty},
                        Entry{_buttonDisabledRenderer, &_disabledTextureAdaptDirty}}) {
        if (!*entry.dirty) continue;
        entry.renderer->setPreferredSize(nodeState().contentSize);
        entry.renderer->setPosition(centre);
        *entry.dirty = false;
    }
}

// --- Press-state looks ---------------------------------------------------------

void Button::onPressStateChangedToNormal() {
    showOnly(_buttonNormalRenderer, _buttonClickedRenderer, _buttonDisabledRenderer);
    _buttonNormalRenderer->setState(Scale9Sprite::State::NORMAL);
    if (_pressedTextureLoaded) {
        if (!_pressedActionEnabled) return;
        _buttonNormalRenderer->stopAllActions();
        _buttonClickedRenderer->stopAllActions();
        _buttonNormalRenderer->setScale(1.f);
        _buttonClickedRenderer->setScale(1.f);
        if (_titleRenderer) {
            _titleRenderer->stopAllActions();
            if (_unifySize) {
                _titleRenderer->runAction(ScaleTo::create(kZoomActionTime, 1.f, 1.f));
            } else {
                _titleRenderer->setScaleX(1.f);
                _titleRenderer->setScaleY(1.f);
            }
        }
        return;
    }
    _buttonNormalRenderer->stopAllActions();
    _buttonNormalRenderer->setScale(1.f);
    if (_titleRenderer) {
        _titleRenderer->stopAllActions();
        _titleRenderer->setScaleX(1.f);
        _titleRenderer->setScaleY(1.f);
    }
}

void Button::onPressStateChangedToPressed() {
    _buttonNormalRenderer->setState(Scale9Sprite::State::NORMAL);
    const float zoomed = 1.f + _zoomScale;
    if (_pressedTextureLoaded) {
        showOnly(_buttonClickedRenderer, _buttonNormalRenderer, _buttonDisabledRenderer);
        if (!_pressedActionEnabled) return;
        _buttonNormalRenderer->stopAllActions();
        _buttonClickedRenderer->stopAllActions();
        _buttonClickedRenderer->runAction(ScaleTo::create(kZoomActionTime, zoomed, zoomed));
        _buttonNormalRenderer->setScale(zoomed);
        if (_titleRenderer) {
            _titleRenderer->stopAllActions();
            _titleRenderer->runAction(ScaleTo::create(kZoomActionTime, zoomed, zoomed));
        }
        return;
    }
    _buttonNormalRenderer->setVisible(true);
    _buttonClickedRenderer->setVisible(true);
    _buttonDisabledRenderer->setVisible(false);
    _buttonNormalRenderer->stopAllActions();
    _buttonNormalRenderer->setScale(zoomed);
    if (_titleRenderer) {
        _titleRenderer->stopAllActions();
        _titleRenderer->setScaleX(zoomed);
        _titleRenderer->setScaleY(zoomed);
    }
}

void Button::onPressStateChangedToDisabled() {
    if (_disabledTextureLoaded) {
        _buttonNormalRenderer->setVisible(false);
        _buttonDisabledRenderer->setVisible(true);
    } else if (_normalTextureLoaded) {
        _buttonNormalRenderer->setState(Scale9Sprite::State::GRAY);
    }
    _buttonClickedRenderer->setVisible(false);
    _buttonNormalRenderer->setScale(1.f);
    _buttonClickedRenderer->setScale(1.f);
}

// --- Title -------------------------------------------------------------------

void Button::createTitleRendererIfNull() {
    if (_titleRenderer) return;
    _titleRenderer = Label::create();
    _titleRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_titleRenderer, kTitleZOrder, kRendererTag);
}

void Button::placeTitle() {
    if (_titleRenderer)
        _titleRenderer->setPosition(Vec2(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f));
}

void Button::setTitleText(const std::string& text) {
    if (text == getTitleText()) return;
    createTitleRendererIfNull();
    _titleRenderer->setString(text);
    setTitleFontSize(static_cast<float>(_fontSize));
    refreshContentSize();
    placeTitle();
}

std::string Button::getTitleText() const { return _titleRenderer ? _titleRenderer->getString() : std::string(); }

void Button::setTitleFontSize(float size) {
    createTitleRendererIfNull();
    _fontSize = static_cast<int>(size);
    switch (_fontType) {
        case 0:
            _titleRenderer->setSystemFontSize(static_cast<float>(_fontSize));
            break;
        case 1: {
            TTFConfig config = _titleRenderer->getTTFConfig();
            config.fontSize = static_cast<float>(_fontSize);
            _titleRenderer->setTTFConfig(config);
            break;
        }
        default:
            return; // a bitmap font draws at its own size
    }
    refreshContentSize();
}

void Button::setTitleFontName(const std::string& fontName) {
    createTitleRendererIfNull();
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        if (containsFntExtension(fontName)) {
            _titleRenderer->setBMFontFilePath(fontName, Vec2::ZERO, 0.f);
            _fontType = 2;
        } else {
            TTFConfig config = _titleRenderer->getTTFConfig();
            config.fontFilePath = fontName;
            config.fontSize = static_cast<float>(_fontSize);
            const LabelLook look = LabelLook::of(_titleRenderer);
            if (_titleRenderer->setTTFConfig(config)) {
                _fontType = 1;
            } else {
                // A damaged font file (named in the log) leaves the title in the system font, not
                // blank, with the colours, alignment and effects set before the font.
                look.giveBackInSystemFont(_titleRenderer, fontName, static_cast<float>(_fontSize));
                _fontType = 0;
            }
        }
    } else {
        _titleRenderer->setSystemFontName(fontName);
        if (_fontType == 1) _titleRenderer->requestSystemFontRefresh();
        _titleRenderer->setSystemFontSize(static_cast<float>(_fontSize));
        _fontType = 0;
    }
    _fontName = fontName;
    refreshContentSize();
}

std::string Button::getTitleFontName() const {
    if (!_titleRenderer) return _fontName;
    switch (_fontType) {
        case 0:
            return _titleRenderer->getSystemFontName();
        case 1:
            return _titleRenderer->getTTFConfig().fontFilePath;
        default:
            return _titleRenderer->getBMFontFilePath();
    }
}

void Button::setTitleColor(const Color3B& color) {
    createTitleRendererIfNull();
    _titleRenderer->setTextColor(Color4B(color, 255));
}

Color3B Button::getTitleColor() const {
    if (!_titleRenderer) return Color3B::WHITE;
    const Color4B& c = _titleRenderer->getTextColor();
    return Color3B(c.r, c.g, c.b);
}

// --- Cloning -----------------------------------------------------------------

Widget* Button::createCloneInstance() { return Button::create(); }

void Button::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<Button*>(widget);
    if (!model) return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);

    model->_buttonNormalRenderer->copyTo(_buttonNormalRenderer);
    _normalFileName = model->_normalFileName;
    _normalTextureSize = model->_normalTextureSize;
    _normalTexType = model->_normalTexType;
    _normalTextureLoaded = model->_normalTextureLoaded;
    applyNormalTexture(!_normalFileName.empty());

    model->_buttonClickedRenderer->copyTo(_buttonClickedRenderer);
    _clickedFileName = model->_clickedFileName;
    _pressedTextureSize = model->_pressedTextureSize;
    _pressedTexType = model->_pressedTexType;
    _pressedTextureLoaded = model->_pressedTextureLoaded;
    applyPressedTexture(!_clickedFileName.empty());

    model->_buttonDisabledRenderer->copyTo(_buttonDisabledRenderer);
    _disabledFileName = model->_disabledFileName;
    _disabledTextureSize = model->_disabledTextureSize;
    _disabledTexType = model->_disabledTexType;
    _disabledTextureLoaded = model->_disabledTextureLoaded;
    applyDisabledTexture(!_disabledFileName.empty());

    setNormalCapInsets(model->_capInsetsNormal);
    setPressedCapInsets(model->_capInsetsPressed);
    setDisabledCapInsets(model->_capInsetsDisabled);

    if (model->_titleRenderer) {
        setTitleText(model->getTitleText());
        setTitleFontName(model->getTitleFontName());
        setTitleFontSize(static_cast<float>(model->_fontSize));
        setTitleColor(model->getTitleColor());
    }
    _pressedActionEnabled = model->_pressedActionEnabled;
    _zoomScale = model->_zoomScale;
}

} // namespace ui
} // namespace ember
