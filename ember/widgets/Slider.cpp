/*
 * Turns touches on a bar into an integer value and draws that value as a thumb position and a
 * partly shown progress image. Loading an image or changing the size only records the new measures
 * and sets dirty flags; adaptRenderers later fits the bar and the progress image to the content
 * size. Both fits end in setPercent, the one place that turns the value into a distance along the
 * bar. Touch handlers go the other way, through percentFromTouch into setPercent, and then report
 * with dispatchPercentEvent. Both directions rely on _barLength, which fitBar sets, so before the
 * first fit the thumb sits at 0.
 */
#include "ember/widgets/Slider.h"

#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/core/Touch.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/widgets/Helper.h"
#include "ember/widgets/Scale9Sprite.h"
#include "ember/widgets/internal/SpriteImages.h"

namespace ember {
namespace ui {

namespace {

// Wraps create() in a plain function returning the base Ref type, the form that registerClass
// hands to the factory.
Ref* createSliderInstance() { return Slider::create(); }

} // namespace

Slider::Slider() { setTouchEnabled(true); }

Slider::~Slider() = default;

// Gives back an autoreleased slider, so a caller that wants to keep it must retain it or add it to
// a parent. The result is null if allocation or init fails.
Slider* Slider::create() {
    auto* slider = new (std::nothrow) Slider();
    if (slider && slider->init()) {
        slider->autorelease();
        return slider;
    }
    delete slider;
    return nullptr;
}

void Slider::registerClass() { ObjectFactory::ClassInfo("Slider", &createSliderInstance); }

std::string Slider::getDescription() const { return "Slider"; }

bool Slider::init() { return Widget::init(); }

void Slider::initRenderer() {
    _barRenderer = Scale9Sprite::create();
    _progressBarRenderer = Scale9Sprite::create();
    _barRenderer->setScale9Enabled(false);
    _progressBarRenderer->setScale9Enabled(false);
    // Anchored at the middle of its left edge, the progress image grows to the right from x = 0,
    // where fitProgressBar puts it.
    _progressBarRenderer->setAnchorPoint(Vec2(0.f, 0.5f));
    addProtectedChild(_barRenderer, -2, -1);
    addProtectedChild(_progressBarRenderer, -2, -1);

    _slidBallNormalRenderer = Sprite::create();
    _slidBallPressedRenderer = Sprite::create();
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer = Sprite::create();
    _slidBallDisabledRenderer->setVisible(false);
    // The three looks of the thumb share one parent node, so setPercent moves them together while
    // the press state methods choose which of them is visible.
    _slidBallRenderer = Node::create();
    _slidBallRenderer->addChild(_slidBallNormalRenderer);
    _slidBallRenderer->addChild(_slidBallPressedRenderer);
    _slidBallRenderer->addChild(_slidBallDisabledRenderer);
    _slidBallRenderer->setCascadeColorEnabled(true);
    _slidBallRenderer->setCascadeOpacityEnabled(true);
    addProtectedChild(_slidBallRenderer, -1, -1);
}

// --- Loading -----------------------------------------------------------------------

void Slider::loadBarTexture(const std::string& fileName, TextureResType texType) {
    _textureFile = fileName;
    _barTexType = texType;
    if (!fileName.empty()) loadInto(_barRenderer, fileName, texType);
    // A slider that is to keep a custom size but has none yet takes the size of the bar image.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) _customSize = _barRenderer->getContentSize();
    applyBarTexture();
}

// Shared by loading and cloning: it reads the measures back from the renderer, so the image must
// already be in place. The saved size is what fitBar scales against, and the saved rectangle is
// what setBarCapInsets restores.
void Slider::applyBarTexture() {
    updateChildrenDisplayedRGBA();
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
    updateContentSizeWithTextureSize(_barRenderer->getContentSize());
    _barTextureSize = _barRenderer->getContentSize();
    _originalBarRect = _barRenderer->getTextureRect();
}

void Slider::loadProgressBarTexture(const std::string& fileName, TextureResType texType) {
    _progressBarTextureFile = fileName;
    _progressBarTexType = texType;
    if (!fileName.empty()) loadInto(_progressBarRenderer, fileName, texType);
    applyProgressBarTexture();
}

void Slider::applyProgressBarTexture() {
    updateChildrenDisplayedRGBA();
    _progressBarRenderer->setAnchorPoint(Vec2(0.f, 0.5f));
    // This size stands for the full value: setPercent crops a share of it and fitProgressBar
    // scales against it. It must therefore describe the whole image and not a cropped one.
    _progressBarTextureSize = _progressBarRenderer->getContentSize();
    _originalProgressBarRect = _progressBarRenderer->getTextureRect();
    _progressBarRendererDirty = true;
}

void Slider::loadBallTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                              TextureResType texType) {
    loadBallTextureNormal(normal, texType);
    loadBallTexturePressed(pressed, texType);
    loadBallTextureDisabled(disabled, texType);
}

void Slider::loadBallTextureNormal(const std::string& normal, TextureResType texType) {
    _slidBallNormalTextureFile = normal;
    _ballNTexType = texType;
    // An empty name resets the sprite, unlike the two bar loaders, which leave their renderer's
    // image as it is.
    if (normal.empty())
        _slidBallNormalRenderer->init();
    else
        loadInto(_slidBallNormalRenderer, normal, texType);
    updateChildrenDisplayedRGBA();
}

void Slider::loadBallTexturePressed(const std::string& pressed, TextureResType texType) {
    _slidBallPressedTextureFile = pressed;
    _ballPTexType = texType;
    // The flag, not the sprite, tells onPressStateChangedToPressed whether to swap images or to
    // enlarge the normal ball.
    _isSliderBallPressedTextureLoaded = !pressed.empty();
    if (pressed.empty())
        _slidBallPressedRenderer->init();
    else
        loadInto(_slidBallPressedRenderer, pressed, texType);
    updateChildrenDisplayedRGBA();
}

void Slider::loadBallTextureDisabled(const std::string& disabled, TextureResType texType) {
    _slidBallDisabledTextureFile = disabled;
    _ballDTexType = texType;
    // Without a disabled image, onPressStateChangedToDisabled falls back to a gray version of the
    // normal ball.
    _isSliderBallDisabledTexturedLoaded = !disabled.empty();
    if (disabled.empty())
        _slidBallDisabledRenderer->init();
    else
        loadInto(_slidBallDisabledRenderer, disabled, texType);
    updateChildrenDisplayedRGBA();
}

// --- Value -------------------------------------------------------------------------

void Slider::setPercent(int percent) {
    if (percent > _maxPercent) percent = _maxPercent;
    if (percent < 0) percent = 0;
    _percent = percent;
    // The ratio is worked out in double and only then narrowed. Value 25 of 100 on a bar 200 long
    // gives 0.25 and a distance of 50.
    const float ratio = _maxPercent > 0 ? static_cast<float>(static_cast<double>(percent) / _maxPercent) : 0.f;
    const float distance = _barLength * ratio;
    _slidBallRenderer->setPosition(distance, nodeState().contentSize.height / 2.f);
    if (_scale9Enabled) {
        // A nine-slice image is resized to the distance instead of cropped, which keeps its end
        // caps whole.
        _progressBarRenderer->setPreferredSize(Size(distance, nodeState().contentSize.height));
    } else {
        Rect rect = _progressBarRenderer->getTextureRect();
        // The image is cropped from the right, and the scale set by fitProgressBar does the rest:
        // an 80 wide image on a bar 200 long is scaled by 2.5, so at 25 percent its visible 20 end
        // at 50, right under the thumb.
        rect.size.width = _progressBarTextureSize.width * ratio;
        _progressBarRenderer->setTextureRect(rect, _progressBarRenderer->isTextureRectRotated(), rect.size);
    }
}

// --- Touch -------------------------------------------------------------------------

bool Slider::hitTest(const Vec2& point, const Camera* camera, Vec3* /*hitPoint*/) const {
    // The thumb is tested apart from the bar because it can stick out beyond it. Each rectangle is
    // checked in its renderer's own space, so the renderer's position and scale are accounted for.
    // The normal ball's size and transform serve for every press state.
    const Rect ball(Vec2::ZERO, _slidBallNormalRenderer->getContentSize());
    if (isScreenPointInRect(point, camera, _slidBallNormalRenderer->getWorldToNodeTransform(), ball, nullptr))
        return true;
    const Rect bar(Vec2::ZERO, _barRenderer->getContentSize());
    return isScreenPointInRect(point, camera, _barRenderer->getWorldToNodeTransform(), bar, nullptr);
}

// A slider that has no length yet reads every touch as 0 rather than dividing by zero.
float Slider::percentFromTouch(const Vec2& point) const {
    if (_barLength <= 0.f) return 0.f;
    Vec3 local;
    // The base version is named explicitly because the override above does not fill in the hit
    // point.
    Widget::hitTest(point, _hittedByCamera, &local);
    // The result is not limited to the valid range, as setPercent clamps it. At x = 50 on a bar
    // 200 long with a maximum of 100 it is 25; callers cut off any fraction.
    return local.x / _barLength * _maxPercent;
}

bool Slider::onTouchBegan(Touch* touch, Event* event) {
    // The base class goes first, because _hitted and _touchBeganPosition are read right after it.
    const bool claimed = Widget::onTouchBegan(touch, event);
    if (_hitted) {
        // The callback may drop the last outside reference to the slider, so an extra one is held
        // until the work is done. After release() only the local claimed is used.
        retain();
        setPercent(static_cast<int>(percentFromTouch(_touchBeganPosition)));
        dispatchPercentEvent();
        release();
    }
    return claimed;
}

// A drag changes no highlight and is not passed on, so a scroll view around the
// slider stays put while the thumb follows the finger.
void Slider::onTouchMoved(Touch* touch, Event* /*event*/) {
    retain();
    _touchMovePosition = touch->getLocation();
    setPercent(static_cast<int>(percentFromTouch(_touchMovePosition)));
    // Sent for each move, even when the integer value has not changed.
    dispatchPercentEvent();
    release();
}

void Slider::onTouchEnded(Touch* touch, Event* event) {
    retain();
    Widget::onTouchEnded(touch, event);
    dispatchPercentEvent();
    dispatchPercentEvent();
    release();
}

// The value reached by the drag is kept, not rolled back, and is reported once more.
void Slider::onTouchCancelled(Touch* touch, Event* event) {
    retain();
    Widget::onTouchCancelled(touch, event);
    dispatchPercentEvent();
    release();
}

void Slider::dispatchPercentEvent() {
    retain();
    if (_ccEventCallback) {
        // The handler may replace or clear _ccEventCallback while it runs; calling a copy keeps
        // the function alive until it returns.
        auto callback = _ccEventCallback;
        callback(this, static_cast<int>(EventType::PERCENT_CHANGED));
    }
    release();
}

// --- Looks -------------------------------------------------------------------------

void Slider::onPressStateChangedToNormal() {
    _slidBallNormalRenderer->setVisible(true);
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer->setVisible(false);
    // Program and scale are set back as well as visibility, since the disabled look may have
    // grayed this ball and the pressed look may have enlarged it.
    _slidBallNormalRenderer->setGLProgramState(getNormalGLProgramState(_slidBallNormalRenderer->getTexture()));
    _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX, _sliderBallNormalTextureScaleY);
}

void Slider::onPressStateChangedToPressed() {
    _slidBallNormalRenderer->setGLProgramState(getNormalGLProgramState(_slidBallNormalRenderer->getTexture()));
    if (_isSliderBallPressedTextureLoaded) {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallPressedRenderer->setVisible(true);
        _slidBallDisabledRenderer->setVisible(false);
    } else {
        // The zoom is added to the scale, not multiplied: with the defaults 1 and 0.1 the ball
        // grows to 1.1.
        _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX + _zoomScale,
                                          _zoomScale + _sliderBallNormalTextureScaleY);
    }
}

void Slider::onPressStateChangedToDisabled() {
    if (_isSliderBallDisabledTexturedLoaded) {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallDisabledRenderer->setVisible(true);
    } else {
        _slidBallNormalRenderer->setGLProgramState(getGrayGLProgramState(_slidBallNormalRenderer->getTexture()));
    }
    // Undoes the enlargement left by a press that was still active when the slider was disabled.
    _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX, _sliderBallNormalTextureScaleY);
    _slidBallPressedRenderer->setVisible(false);
}

// --- Sizes -------------------------------------------------------------------------

Node* Slider::getVirtualRenderer() { return _barRenderer; }

// The bar image alone gives the slider its natural size; thumb and progress image do not count.
Size Slider::getVirtualRendererSize() const { return _barRenderer->getContentSize(); }

// Only marks both renderers, so several size changes before the next adaptRenderers cost one fit.
void Slider::onSizeChanged() {
    Widget::onSizeChanged();
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::adaptRenderers() {
    if (_barRendererAdaptDirty) {
        // The bar must be fitted first: it sets _barLength, which the setPercent call at the end
        // of fitProgressBar uses.
        fitBar();
        _barRendererAdaptDirty = false;
    }
    if (_progressBarRendererDirty) {
        fitProgressBar();
        _progressBarRendererDirty = false;
    }
}

// Takes the touch and value length from the content width, whichever way the image itself is
// fitted, then places the bar at the centre.
void Slider::fitBar() {
    _barLength = nodeState().contentSize.width;
    if (_unifySize) {
        _barRenderer->setPreferredSize(nodeState().contentSize);
    } else if (_ignoreSize) {
        _barRenderer->setScale(1.f);
    } else if (_scale9Enabled) {
        _barRenderer->setPreferredSize(nodeState().contentSize);
        // Nine-slice drawing stretches through the preferred size, so any scale left from plain
        // mode is reset, or the caps would be stretched too.
        _barRenderer->setScale(1.f);
    } else if (_barTextureSize.width <= 0.f || _barTextureSize.height <= 0.f) {
        _barRenderer->setScale(1.f);
    } else {
        // A 150 x 10 image in a 300 x 20 slider is scaled by 2 on both axes.
        _barRenderer->setScaleX(nodeState().contentSize.width / _barTextureSize.width);
        _barRenderer->setScaleY(nodeState().contentSize.height / _barTextureSize.height);
    }
    _barRenderer->setPosition(nodeState().contentSize.width / 2.f, nodeState().contentSize.height / 2.f);
    setPercent(_percent);
}

void Slider::fitProgressBar() {
    // Scaling uses the saved full size, not the renderer's current one: at 25 percent the cropped
    // image is a quarter as wide and would come out four times too large.
    const Size& texture = _progressBarTextureSize;
    const bool sized = texture.width > 0.f && texture.height > 0.f;
    if (_unifySize) {
        _progressBarRenderer->setPreferredSize(nodeState().contentSize);
    } else if (_ignoreSize) {
        // An image without a size keeps scale 1 rather than dividing by zero.
        if (!_scale9Enabled) {
            if (sized) {
                _progressBarRenderer->setScaleX(nodeState().contentSize.width / texture.width);
                _progressBarRenderer->setScaleY(nodeState().contentSize.height / texture.height);
            } else {
                _progressBarRenderer->setScale(1.f);
            }
        }
    } else if (_scale9Enabled) {
        _progressBarRenderer->setPreferredSize(nodeState().contentSize);
        _progressBarRenderer->setScale(1.f);
    } else if (!sized) {
        _progressBarRenderer->setScale(1.f);
        return;
    } else {
        _progressBarRenderer->setScaleX(nodeState().contentSize.width / texture.width);
        _progressBarRenderer->setScaleY(nodeState().contentSize.height / texture.height);
    }
    _progressBarRenderer->setPosition(0.f, nodeState().contentSize.height / 2.f);
    // The steps above fit the image for a full bar; this cuts it back to the current value.
    setPercent(_percent);
}

// --- Nine-slice --------------------------------------------------------------------

void Slider::setScale9Enabled(bool enabled) {
    if (_scale9Enabled == enabled) return;
    _scale9Enabled = enabled;
    _barRenderer->setScale9Enabled(_scale9Enabled);
    _progressBarRenderer->setScale9Enabled(_scale9Enabled);
    if (_scale9Enabled) {
        // ignoreContentAdaptWithSize overwrites _prevIgnoreSize, so the old setting is saved first
        // and put back after the call, ready for when nine-slice is switched off.
        const bool ignoring = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoring;
    } else {
        // _scale9Enabled is already false here; otherwise ignoreContentAdaptWithSize would refuse
        // to restore a true setting.
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Insets given while nine-slice was off were only stored, so they are handed to the renderers
    // now.
    setBarCapInsets(_capInsetsBarRenderer);
    setProgressBarCapInsets(_capInsetsProgressBarRenderer);
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::setBarCapInsets(const Rect& capInsets) {
    // The clamped insets are what is kept, so the getter can return less than was passed in.
    _capInsetsBarRenderer = Helper::clampCapInsets(capInsets, _barRenderer->getContentSize());
    if (!_scale9Enabled) return;
    _barRenderer->setTextureRect(_originalBarRect, _barRenderer->isTextureRectRotated(), _barTextureSize);
    _barRenderer->setCapInsets(_capInsetsBarRenderer);
}

void Slider::setProgressBarCapInsets(const Rect& capInsets) {
    _capInsetsProgressBarRenderer = Helper::clampCapInsets(capInsets, _progressBarRenderer->getContentSize());
    if (!_scale9Enabled) return;
    // In plain mode setPercent leaves the renderer cropped to the value, so the whole image is
    // restored before it is sliced.
    _progressBarRenderer->setTextureRect(_originalProgressBarRect, _progressBarRenderer->isTextureRectRotated(),
                                         _progressBarTextureSize);
    _progressBarRenderer->setCapInsets(_capInsetsProgressBarRenderer);
}

void Slider::ignoreContentAdaptWithSize(bool ignore) {
    // Nine-slice needs the content size to stretch to, so the request is dropped and
    // _prevIgnoreSize stays as it was.
    if (_scale9Enabled && ignore) return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

// --- Cloning -----------------------------------------------------------------------

Widget* Slider::createCloneInstance() { return Slider::create(); }

void Slider::copySpecialProperties(Widget* widget) {
    auto* model = dynamic_cast<Slider*>(widget);
    // A widget of another type has none of these properties, and nothing is copied from it.
    if (!model) return;
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    model->_barRenderer->copyTo(_barRenderer);
    applyBarTexture();
    model->_progressBarRenderer->copyTo(_progressBarRenderer);
    applyProgressBarTexture();
    // The copied progress renderer shows the model's cropped rectangle; crop from
    // the model's full image, not from that.
    _progressBarTextureSize = model->_progressBarTextureSize;
    _originalProgressBarRect = model->_originalProgressBarRect;
    takeFrameOf(_slidBallNormalRenderer, model->_slidBallNormalRenderer);
    updateChildrenDisplayedRGBA();
    takeFrameOf(_slidBallPressedRenderer, model->_slidBallPressedRenderer);
    updateChildrenDisplayedRGBA();
    takeFrameOf(_slidBallDisabledRenderer, model->_slidBallDisabledRenderer);
    updateChildrenDisplayedRGBA();
    // Comes after the full progress size is in place, since the crop is computed from it.
    setPercent(model->_percent);
    _maxPercent = model->_maxPercent;
    _isSliderBallPressedTextureLoaded = model->_isSliderBallPressedTextureLoaded;
    _isSliderBallDisabledTexturedLoaded = model->_isSliderBallDisabledTexturedLoaded;
    // The clone reports to the same handler as the model, but passes itself as the sender.
    _ccEventCallback = model->_ccEventCallback;
}

} // namespace ui
} // namespace ember
