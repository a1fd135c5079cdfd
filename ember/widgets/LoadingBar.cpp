/*
 * Draws a progress bar by showing part of a single Scale9Sprite child. Loading an image leads to
 * applyTexture, which records the uncropped size and rectangle, fits the sprite to the widget and
 * then shows the percentage. A plain bar is cropped from the recorded rectangle, because the
 * sprite's own rectangle is already cut; a nine-slice bar is resized instead. Size changes just
 * raise a dirty flag, and adaptRenderers does the fitting later.
 */
#include "ember/widgets/LoadingBar.h"

#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/widgets/Helper.h"
#include "ember/widgets/Scale9Sprite.h"

namespace ember {
namespace ui {

LoadingBar::LoadingBar() = default;

LoadingBar::~LoadingBar() = default;

LoadingBar* LoadingBar::create() {
    auto* bar = new (std::nothrow) LoadingBar();
    if (bar && bar->init()) {
        bar->autorelease();
        return bar;
    }
    // Reached when allocation or init fails. The object has not been autoreleased yet, so it is
    // deleted directly; deleting null does nothing.
    delete bar;
    return nullptr;
}

namespace {
Ref* createLoadingBarInstance() { return LoadingBar::create(); }
} // namespace

void LoadingBar::registerClass() { ObjectFactory::ClassInfo("LoadingBar", &createLoadingBarInstance); }

std::string LoadingBar::getDescription() const { return "LoadingBar"; }

void LoadingBar::initRenderer() {
    _barRenderer = Scale9Sprite::create();
    // A new Scale9Sprite starts in slice mode while _scale9Enabled starts false, so the two are
    // brought into line here.
    _barRenderer->setScale9Enabled(false);
    addProtectedChild(_barRenderer, -1, -1);
    // Matches the default direction LEFT. setDirection returns early for an unchanged direction
    // and would not set this anchor.
    _barRenderer->setAnchorPoint(Vec2(0.f, 0.5f));
}

// Pins the sprite by the edge it grows from: the left edge at x 0, or the right edge at
// _totalLength. With a length of 200, a RIGHT bar keeps its right end at x 200 while its width
// changes.
void LoadingBar::setDirection(Direction direction) {
    if (_direction == direction) return;
    _direction = direction;
    switch (_direction) {
        case Direction::LEFT:
            _barRenderer->setAnchorPoint(Vec2(0.f, 0.5f));
            _barRenderer->setPosition(0.f, nodeState().contentSize.height / 2.f);
            break;
        case Direction::RIGHT:
            _barRenderer->setAnchorPoint(Vec2(1.f, 0.5f));
            _barRenderer->setPosition(_totalLength, nodeState().contentSize.height / 2.f);
            break;
        default:
            break;
    }
    // Cropping keeps the rectangle's origin and so the start of the image. Mirroring puts that
    // start at the right edge, where a RIGHT bar begins.
    if (!_scale9Enabled) _barRenderer->setFlippedX(_direction != Direction::LEFT);
}

void LoadingBar::loadTexture(const std::string& texture, TextureResType texType) {
    if (texture.empty()) return;
    _textureFile = texture;
    _renderBarTexType = texType;
    switch (texType) {
        case TextureResType::LOCAL:
            _barRenderer->setTexture(texture);
            break;
        case TextureResType::PLIST:
            _barRenderer->setSpriteFrame(texture);
            break;
        default:
            break;
    }
    // A widget that does not follow the image's size and has no custom size yet takes the image's;
    // a size set earlier is kept.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) _customSize = _barRenderer->getContentSize();
    applyTexture();
}

// Expects the renderer to show the whole image, since its current size and rectangle are recorded
// as the full ones. After a crop they would be too small.
void LoadingBar::applyTexture() {
    _barRendererTextureSize = _barRenderer->getContentSize();
    _fullRect = _barRenderer->getTextureRect();
    switch (_direction) {
        case Direction::LEFT:
            _barRenderer->setAnchorPoint(Vec2(0.f, 0.5f));
            break;
        case Direction::RIGHT:
            _barRenderer->setAnchorPoint(Vec2(1.f, 0.5f));
            break;
        default:
            break;
    }
    if (!_scale9Enabled) _barRenderer->setFlippedX(_direction != Direction::LEFT);
    _barRenderer->setCapInsets(_capInsets);
    updateChildrenDisplayedRGBA();
    fitBarToSize();
    updateContentSizeWithTextureSize(_barRendererTextureSize);
    showPercent();
    // The fit above ran before updateContentSizeWithTextureSize, so another is requested in case
    // the widget's size changed.
    _barRendererAdaptDirty = true;
}

void LoadingBar::setPercent(float percent) {
    if (percent > 100.f) percent = 100.f;
    if (percent < 0.f) percent = 0.f;
    if (_percent == percent) return;
    _percent = percent;
    // The value is stored by now, so a bar without a length still shows it at the next
    // showPercent.
    if (_totalLength <= 0.f) return;
    showPercent();
}

void LoadingBar::showPercent() {
    if (_scale9Enabled) {
        stretchSlicedBar();
        return;
    }
    Rect rect = _fullRect;
    rect.size.width = _percent / 100.f * _barRendererTextureSize.width;
    // The crop also becomes the sprite's size, and the scale from fitBarToSize does the rest. At
    // 25%, a 200-wide image is cut to 50; on a 400-wide widget the scale is 2, so 100 points are
    // covered.
    _barRenderer->setTextureRect(rect, _barRenderer->isTextureRectRotated(), rect.size);
}

// Needs an up-to-date _totalLength: 25% of 400 gives a width of 100.
void LoadingBar::stretchSlicedBar() {
    _barRenderer->setPreferredSize(Size(_percent / 100.f * _totalLength, nodeState().contentSize.height));
}

void LoadingBar::setScale9Enabled(bool enabled) {
    if (_scale9Enabled == enabled) return;
    _scale9Enabled = enabled;
    _barRenderer->setScale9Enabled(_scale9Enabled);
    if (_scale9Enabled) {
        // ignoreContentAdaptWithSize overwrites _prevIgnoreSize with false, so the earlier setting
        // is saved first and put back for when slicing is turned off.
        const bool ignoring = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoring;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Has to follow the flag change, because setCapInsets leaves the renderer alone in plain mode.
    // In slice mode it also undoes the plain crop.
    setCapInsets(_capInsets);
    showPercent();
    _barRendererAdaptDirty = true;
}

void LoadingBar::setCapInsets(const Rect& capInsets) {
    _capInsets = Helper::clampCapInsets(capInsets, _barRendererTextureSize);
    if (!_scale9Enabled) return;
    // The renderer measures insets against its current image size, so the full rectangle is
    // restored before they are set.
    _barRenderer->setTextureRect(_fullRect, _barRenderer->isTextureRectRotated(), _barRendererTextureSize);
    _barRenderer->setCapInsets(_capInsets);
}

void LoadingBar::ignoreContentAdaptWithSize(bool ignore) {
    // A nine-slice bar is stretched to the widget's size, so it cannot also take its size from the
    // image.
    if (_scale9Enabled && ignore) return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

Node* LoadingBar::getVirtualRenderer() { return _barRenderer; }

Size LoadingBar::getVirtualRendererSize() const { return _barRendererTextureSize; }

void LoadingBar::onSizeChanged() {
    Widget::onSizeChanged();
    _barRendererAdaptDirty = true;
}

void LoadingBar::adaptRenderers() {
    if (!_barRendererAdaptDirty) return;
    fitBarToSize();
    _barRendererAdaptDirty = false;
}

void LoadingBar::fitBarToSize() {
    if (_unifySize) {
        _totalLength = nodeState().contentSize.width;
        setPercent(_percent);
    } else if (_ignoreSize) {
        if (_scale9Enabled) return;
        _totalLength = _barRendererTextureSize.width;
        _barRenderer->setScale(1.f);
    } else {
        _totalLength = nodeState().contentSize.width;
        if (_scale9Enabled) {
            stretchSlicedBar();
            _barRenderer->setScale(1.f);
        } else {
            const Size& texture = _barRendererTextureSize;
            // An image without a size cannot be scaled to the widget.
            if (texture.width <= 0.f || texture.height <= 0.f) {
                _barRenderer->setScale(1.f);
                return;
            }
            // A 200 by 20 image on a 400 by 40 widget gets a scale of 2 on both axes.
            _barRenderer->setScaleX(nodeState().contentSize.width / texture.width);
            _barRenderer->setScaleY(nodeState().contentSize.height / texture.height);
        }
    }
    // Placed last because a RIGHT bar sits at the _totalLength computed above.
    switch (_direction) {
        case Direction::LEFT:
            _barRenderer->setPosition(0.f, nodeState().contentSize.height / 2.f);
            break;
        case Direction::RIGHT:
            _barRenderer->setPosition(_totalLength, nodeState().contentSize.height / 2.f);
            break;
        default:
            break;
    }
}

Widget* LoadingBar::createCloneInstance() { return LoadingBar::create(); }

void LoadingBar::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<LoadingBar*>(widget);
    // A null widget or one of another type fails the cast, and nothing is copied.
    if (!model) return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    model->_barRenderer->copyTo(_barRenderer);
    applyTexture();
    // The copied renderer shows the model's cropped rectangle; crop from the
    // model's full image, not from that.
    _fullRect = model->_fullRect;
    _barRendererTextureSize = model->_barRendererTextureSize;
    setCapInsets(model->_capInsets);
    setPercent(model->_percent);
    setDirection(model->_direction);
    _textureFile = model->_textureFile;
    _totalLength = model->_totalLength;
}

} // namespace ui
} // namespace ember
