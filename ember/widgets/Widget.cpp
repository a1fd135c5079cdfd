/*
 * Turns touches into looks and callbacks, percentages into points, and a model widget into its
 * clone. A touch enters at onTouchBegan; once it is accepted, the later phases reuse the camera it
 * was hit with, tell the parent widgets and then run the widget's own callbacks. Size changes go
 * through setContentSize, which ends in onSizeChanged and so lets child widgets settle against the
 * new size. With a layout component in use, percentages set on the widget are handed to that
 * component instead. Focus is one pointer shared by all widgets and moved in onFocusChange.
 */
#include "ember/widgets/Widget.h"

#include <new>

#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventFocus.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/Touch.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/scene/Camera.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/LayoutComponent.h"

namespace ember {
namespace ui {

Widget* Widget::_focusedWidget = nullptr;

namespace {

// A fraction of the parent's size; 0 where the parent has no size yet.
float fractionOf(float value, float parent) { return parent > 0.f ? value / parent : 0.f; }

// Needs both parent sides above zero, unlike fractionOf, which treats each axis alone: (100, 50)
// in 400 by 200 gives (0.25, 0.25), while a 400 by 0 parent gives zero on both axes.
Vec2 positionPercentIn(const Vec2& position, const Size& parent) {
    if (parent.width <= 0.f || parent.height <= 0.f) return Vec2::ZERO;
    return Vec2(position.x / parent.width, position.y / parent.height);
}

} // namespace

Widget::Widget() = default;

// Returns an autoreleased widget, or null when allocation or init fails; a caller that keeps it
// must retain it or add it to a parent.
Widget* Widget::create() {
    auto* widget = new (std::nothrow) Widget();
    if (widget && widget->init()) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

Widget::~Widget() {
    // The listener's lambdas capture this widget, so the listener must leave the dispatcher before
    // the widget is gone.
    if (_touchListener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
        safeRelease(_touchListener);
    }
    if (_focusedWidget == this) _focusedWidget = nullptr;
    for (auto& entry : _layoutParameterDictionary) entry.second->release();
    _layoutParameterDictionary.clear();
}

bool Widget::init() {
    if (!ProtectedNode::init()) return false;
    // Virtual hooks run from here, not from the constructor, where a subclass's overrides would
    // not be reached. The renderer comes first because setBright below runs a look hook that may
    // use it.
    initRenderer();
    setBright(true);
    onFocusChanged = [this](Widget* losing, Widget* getting) { onFocusChange(losing, getting); };
    setAnchorPoint(Vec2(0.5f, 0.5f));
    ignoreContentAdaptWithSize(true);
    return true;
}

std::string Widget::getDescription() const { return "Widget"; }

// --- State -------------------------------------------------------------------

void Widget::setEnabled(bool enabled) {
    _enabled = enabled;
    // Overwrites a look chosen through setBright; a widget that should be enabled yet look
    // disabled needs setBright(false) after this call.
    setBright(enabled);
}

void Widget::setBright(bool bright) {
    _bright = bright;
    if (_bright) {
        // Clearing the style first gets past the early return in setBrightStyle, so the normal
        // hook runs even if the style was already NORMAL.
        _brightStyle = BrightStyle::NONE;
        setBrightStyle(BrightStyle::NORMAL);
    } else {
        onPressStateChangedToDisabled();
    }
}

void Widget::setBrightStyle(BrightStyle style) {
    if (_brightStyle == style) return;
    _brightStyle = style;
    switch (_brightStyle) {
        case BrightStyle::NORMAL:
            onPressStateChangedToNormal();
            break;
        case BrightStyle::HIGHLIGHT:
            onPressStateChangedToPressed();
            break;
        default:
            break;
    }
}

void Widget::setHighlighted(bool highlight) {
    if (highlight == _highlight) return;
    _highlight = highlight;
    // A widget that is not bright still records the highlight, which onTouchEnded reads, but keeps
    // its disabled look.
    if (_bright)
        setBrightStyle(_highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
    else
        onPressStateChangedToDisabled();
}

void Widget::setTouchEnabled(bool enable) {
    // A repeated call to enable would otherwise register a second listener and lose the pointer to
    // the first.
    if (enable == _touchEnabled) return;
    _touchEnabled = enable;
    if (_touchEnabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else {
        _eventDispatcher->removeEventListener(_touchListener);
        safeRelease(_touchListener);
    }
}

bool Widget::isSwallowTouches() const { return _touchListener && _touchListener->isSwallowTouches(); }

// Has an effect only while touch is enabled. Enabling touch starts with swallowing on, so call
// this after setTouchEnabled(true).
void Widget::setSwallowTouches(bool swallow) {
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

void Widget::updateChildrenDisplayedRGBA() {
    setColor(getColor());
    setOpacity(getOpacity());
}

GLProgramState* Widget::getNormalGLProgramState(Texture2D* texture) {
    return GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP", texture);
}

GLProgramState* Widget::getGrayGLProgramState(Texture2D* texture) {
    return GLProgramState::getOrCreateWithGLProgramName("ShaderUIGrayScale", texture);
}

// --- Callbacks ---------------------------------------------------------------

void Widget::addTouchEventListener(const ccWidgetTouchCallback& callback) { _touchEventCallback = callback; }

void Widget::addClickEventListener(const ccWidgetClickCallback& callback) { _clickEventListener = callback; }

void Widget::addWidgetEventListener(const ccWidgetEventCallback& callback) { _ccEventCallback = callback; }

// --- Scale and flip ----------------------------------------------------------

void Widget::setScaleX(float scaleX) { ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX); }

// Hides the sign that flipping puts on the stored scale: with _flippedX set, setScaleX(2) stores
// -2 and this returns 2.
float Widget::getScaleX() const { return _flippedX ? -ProtectedNode::getScaleX() : ProtectedNode::getScaleX(); }

void Widget::setScaleY(float scaleY) { ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY); }

float Widget::getScaleY() const { return _flippedY ? -ProtectedNode::getScaleY() : ProtectedNode::getScaleY(); }

void Widget::setScale(float scale) {
    setScaleX(scale);
    setScaleY(scale);
    setScaleZ(scale);
}

void Widget::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

float Widget::getScale() const { return getScaleX(); }

// Reads the scale under the old flag and writes it back under the new one, so only the stored sign
// changes: a reported 1.5 stays 1.5 while the stored value goes to -1.5.
void Widget::setFlippedX(bool flippedX) {
    float reported = getScaleX();
    _flippedX = flippedX;
    setScaleX(reported);
}

void Widget::setFlippedY(bool flippedY) {
    float reported = getScaleY();
    _flippedY = flippedY;
    setScaleY(reported);
}

// --- Size --------------------------------------------------------------------

Size Widget::getParentContentSize() const {
    const Node* parent = getParent();
    return parent ? parent->getContentSize() : Size::ZERO;
}

// Sets the size and keeps the asked size, the fraction of the parent and the children in step with
// it. An equal size returns early and leaves _customSize and _sizePercent untouched, so callers
// that need them exact write them afterwards.
void Widget::setContentSize(const Size& contentSize) {
    if (contentSize.equals(nodeState().contentSize)) return;
    Size asked = contentSize; // the argument may alias a member
    ProtectedNode::setContentSize(asked);
    _customSize = asked;
    // With _ignoreSize the renderer decides: asking for 200 by 100 while it measures 120 by 40
    // leaves a content size of 120 by 40 and a _customSize of 200 by 100.
    if (!_unifySize && _ignoreSize) ProtectedNode::setContentSize(getVirtualRendererSize());
    // Until the widget runs, the stored fraction is left alone; onEnter settles it through
    // updateSizeAndPosition.
    if (!_usingLayoutComponent && _running) {
        Size parent = getParentContentSize();
        _sizePercent = Vec2(fractionOf(_customSize.width, parent.width), fractionOf(_customSize.height, parent.height));
    }
    onSizeChanged();
}

void Widget::setSize(const Size& size) { setContentSize(size); }

void Widget::setSizeType(SizeType type) {
    _sizeType = type;
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = getOrCreateLayoutComponent())
            component->setUsingPercentContentSize(_sizeType == SizeType::PERCENT);
    }
}

// Takes fractions, not hundredths: (0.5, 0.25) under an 800 by 600 parent gives 400 by 150 once
// the widget runs. Before that the fraction is only stored, and updateSizeAndPosition uses it
// later only if the size type is PERCENT, which this method does not set.
void Widget::setSizePercent(const Vec2& percent) {
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = getOrCreateLayoutComponent()) {
            component->setUsingPercentContentSize(true);
            component->setPercentContentSize(percent);
            component->refreshLayout();
        }
        return;
    }
    _sizePercent = percent;
    Size size = _customSize;
    if (_running) {
        Size parent = getParentContentSize();
        size = Size(parent.width * percent.x, parent.height * percent.y);
    }
    if (_ignoreSize)
        setContentSize(getVirtualRendererSize());
    else
        setContentSize(size);
    // With _ignoreSize, setContentSize may have recorded the renderer's size in _customSize; this
    // puts the size chosen above back.
    _customSize = size;
}

const Vec2& Widget::getSizePercent() { return _sizePercent; }

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    if (_unifySize) {
        setContentSize(Size(_customSize));
        return;
    }
    if (_ignoreSize == ignore) return;
    _ignoreSize = ignore;
    if (_ignoreSize)
        setContentSize(getVirtualRendererSize());
    else
        setContentSize(Size(_customSize));
}

Node* Widget::getVirtualRenderer() { return this; }

Size Widget::getVirtualRendererSize() const { return nodeState().contentSize; }

// Takes the given size when the size is unified or follows the renderer; otherwise the argument
// has no effect and _customSize is applied.
void Widget::updateContentSizeWithTextureSize(const Size& size) {
    if (_unifySize || _ignoreSize)
        setContentSize(size);
    else
        setContentSize(Size(_customSize));
}

// Lets child widgets settle again against the new size. A child whose own size changes comes back
// here for its children, so one change spreads down the tree through widgets only.
void Widget::onSizeChanged() {
    if (_usingLayoutComponent) return;
    for (Node* child : getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) widget->updateSizeAndPosition();
    }
}

void Widget::updateSizeAndPosition() { updateSizeAndPosition(getParentContentSize()); }

// Settles size before position. For the ABSOLUTE type the points stay and the fraction is derived:
// a _customSize of 200 by 100 in a 400 by 400 parent gives (0.5, 0.25). PERCENT runs the other
// way, from fraction to points.
void Widget::updateSizeAndPosition(const Size& parentSize) {
    switch (_sizeType) {
        case SizeType::ABSOLUTE:
            if (_ignoreSize)
                setContentSize(getVirtualRendererSize());
            else
                setContentSize(Size(_customSize));
            _sizePercent = Vec2(fractionOf(_customSize.width, parentSize.width),
                                fractionOf(_customSize.height, parentSize.height));
            break;
        case SizeType::PERCENT: {
            Size size(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
            if (_ignoreSize)
                setContentSize(getVirtualRendererSize());
            else
                setContentSize(size);
            _customSize = size;
            break;
        }
    }
    Vec2 position = getPosition();
    switch (_positionType) {
        case PositionType::ABSOLUTE:
            _positionPercent = positionPercentIn(position, parentSize);
            break;
        case PositionType::PERCENT:
            position = Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
            break;
    }
    setPosition(position);
}

float Widget::getLeftBoundary() const { return getBoundingBox().origin.x; }

float Widget::getBottomBoundary() const { return getBoundingBox().origin.y; }

float Widget::getRightBoundary() const { return getLeftBoundary() + getBoundingBox().size.width; }

float Widget::getTopBoundary() const { return getBottomBoundary() + getBoundingBox().size.height; }

LayoutComponent* Widget::getOrCreateLayoutComponent() { return LayoutComponent::bindLayoutComponent(this); }

// --- Position ----------------------------------------------------------------

void Widget::setPosition(const Vec2& position) {
    // Keeps the stored percentage true to the points, but only while running under a Widget
    // parent; a percentage set earlier must survive until updateSizeAndPosition.
    if (!_usingLayoutComponent && _running) {
        if (auto* parent = dynamic_cast<Widget*>(getParent()))
            _positionPercent = positionPercentIn(position, parent->getContentSize());
    }
    ProtectedNode::setPosition(position);
}

void Widget::setPositionPercent(const Vec2& percent) {
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = getOrCreateLayoutComponent()) {
            component->setPositionPercentX(percent.x);
            component->setPositionPercentY(percent.y);
            component->refreshLayout();
        }
        return;
    }
    // Until the widget runs, the fraction just waits. updateSizeAndPosition then applies it for
    // the PERCENT type, while ABSOLUTE replaces it with one derived from the position.
    _positionPercent = percent;
    if (_running) {
        if (auto* parent = dynamic_cast<Widget*>(getParent())) {
            const Size& size = parent->getContentSize();
            setPosition(Vec2(size.width * percent.x, size.height * percent.y));
        }
    }
}

// Refreshes the field from the component first, since setPositionPercent does not write it while a
// component is in use.
const Vec2& Widget::getPositionPercent() {
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = getOrCreateLayoutComponent())
            _positionPercent = Vec2(component->getPositionPercentX(), component->getPositionPercentY());
    }
    return _positionPercent;
}

void Widget::setPositionType(PositionType type) {
    _positionType = type;
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = getOrCreateLayoutComponent()) {
            bool percent = type == PositionType::PERCENT;
            component->setPositionPercentXEnabled(percent);
            component->setPositionPercentYEnabled(percent);
        }
    }
}

// --- Life cycle and drawing --------------------------------------------------

void Widget::onEnter() {
    // The parent is known by now, so percentages set earlier can turn into points; with a layout
    // component this step is left out.
    if (!_usingLayoutComponent) updateSizeAndPosition();
    ProtectedNode::onEnter();
}

void Widget::onExit() {
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!nodeState().visible) return;
    // Lets subclasses fit their drawing nodes to the current state before the base class visits
    // them; an invisible widget skips this work.
    adaptRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

// --- Touch -------------------------------------------------------------------

Widget* Widget::getAncestorWidget(Node* node) {
    // Looks past plain nodes, unlike propagateTouchEvent, which considers the direct parent only.
    if (!node) return nullptr;
    for (Node* parent = node->getParent(); parent; parent = parent->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(parent)) return widget;
    }
    return nullptr;
}

// The rectangle is in the widget's own space, from (0, 0) to the content size, and the transform
// accounts for position, scale and rotation. Without a camera or with an empty size nothing is
// hit.
bool Widget::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const {
    if (!camera || nodeState().contentSize.width <= 0.f || nodeState().contentSize.height <= 0.f) return false;
    Rect rect(0.f, 0.f, nodeState().contentSize.width, nodeState().contentSize.height);
    return isScreenPointInRect(point, camera, getWorldToNodeTransform(), rect, hitPoint);
}

bool Widget::isClippingParentContainsPoint(const Vec2& point) {
    const Camera* camera = Camera::getVisitingCamera();
    // Falls back to the camera kept from an accepted touch; with neither camera, the first
    // clipping parent makes the answer false.
    if (!camera) camera = _hittedByCamera;
    for (Node* node = getParent(); node; node = node->getParent()) {
        auto* layout = dynamic_cast<Layout*>(node);
        if (!layout || !layout->isClippingEnabled()) continue;
        if (!layout->hitTest(point, camera, nullptr)) return false;
    }
    return true;
}

// Decides whether the touch belongs to this widget; returning false leaves its listener out of the
// rest of that touch. Every widget ancestor must be enabled, and every parent node, widget or not,
// must be visible.
bool Widget::onTouchBegan(Touch* touch, Event* /*event*/) {
    _hitted = false;
    bool reachable = isVisible() && isEnabled();
    for (Widget* ancestor = getAncestorWidget(this); reachable && ancestor; ancestor = getAncestorWidget(ancestor))
        reachable = ancestor->isEnabled();
    for (Node* node = getParent(); reachable && node; node = node->getParent()) reachable = node->isVisible();
    if (!reachable) return false;

    _touchBeganPosition = touch->getLocation();
    const Camera* camera = Camera::getVisitingCamera();
    if (hitTest(_touchBeganPosition, camera, nullptr) && isClippingParentContainsPoint(_touchBeganPosition)) {
        _hittedByCamera = camera;
        _hitted = true;
    }
    if (!_hitted) return false;

    retain(); // an ancestor's intercept or a callback may remove this widget
    // The highlight is set before the parents are told, so an intercepting parent can take it away
    // again.
    setHighlighted(true);
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    pushDownEvent();
    release();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* /*event*/) {
    retain();
    _touchMovePosition = touch->getLocation();
    // Sliding off the widget drops the highlight and sliding back restores it, so the last move
    // decides between click and cancel in onTouchEnded. Only the widget's own area counts here,
    // not the clipping parents.
    setHighlighted(hitTest(_touchMovePosition, _hittedByCamera, nullptr));
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::MOVED, this, touch);
    moveEvent();
    release();
}

void Widget::onTouchEnded(Touch* touch, Event* /*event*/) {
    retain();
    _touchEndPosition = touch->getLocation();
    // Parents hear of the end before _highlight is read: an interceptTouchEvent override that
    // clears the sender's highlight turns this release into a cancel.
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::ENDED, this, touch);
    if (_highlight) {
        setHighlighted(false);
        releaseUpEvent();
    } else {
        cancelUpEvent();
    }
    release();
}

void Widget::onTouchCancelled(Touch* touch, Event* /*event*/) {
    retain();
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::CANCELED, this, touch);
    if (_highlight) setHighlighted(false);
    cancelUpEvent();
    release();
}

// Reaches a direct parent that is a widget; a plain node in between ends the chain. The parent
// borrows the hit camera for the length of the call, so its override can run hit tests of its own.
void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    auto* parent = dynamic_cast<Widget*>(getParent());
    if (!parent) return;
    parent->_hittedByCamera = _hittedByCamera;
    parent->interceptTouchEvent(event, sender, touch);
    parent->_hittedByCamera = nullptr;
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    propagateTouchEvent(event, sender, touch);
}

// Callbacks are copied before the call: a callback may replace itself.
void Widget::pushDownEvent() {
    // A callback may drop the last outside reference to this widget, so it is held until the
    // method is done.
    retain();
    if (_touchEventCallback) {
        auto callback = _touchEventCallback;
        callback(this, TouchEventType::BEGAN);
    }
    release();
}

void Widget::moveEvent() {
    retain();
    if (_touchEventCallback) {
        auto callback = _touchEventCallback;
        callback(this, TouchEventType::MOVED);
    }
    release();
}

void Widget::releaseUpEvent() {
    retain();
    // Focus moves before the callbacks run, so with the default onFocusChanged they already see
    // this widget as focused.
    if (_focusEnabled && _focusedWidget != this) dispatchFocusEvent(_focusedWidget, this);
    if (_touchEventCallback) {
        auto callback = _touchEventCallback;
        callback(this, TouchEventType::ENDED);
    }
    if (_clickEventListener) {
        auto callback = _clickEventListener;
        callback(this);
    }
    release();
}

void Widget::cancelUpEvent() {
    retain();
    if (_touchEventCallback) {
        auto callback = _touchEventCallback;
        callback(this, TouchEventType::CANCELED);
    }
    release();
}

// --- Layout parameters -------------------------------------------------------

void Widget::setLayoutParameter(LayoutParameter* parameter) {
    // Null is ignored, so this cannot remove a parameter. One is held per kind: a second of the
    // same kind replaces the first, other kinds stay stored, and the kind set last becomes the
    // current one.
    if (!parameter) return;
    int kind = static_cast<int>(parameter->getLayoutType());
    LayoutParameter*& slot = _layoutParameterDictionary[kind];
    assignRetained(slot, parameter);
    _layoutParameterType = parameter->getLayoutType();
}

LayoutParameter* Widget::getLayoutParameter() const {
    auto it = _layoutParameterDictionary.find(static_cast<int>(_layoutParameterType));
    return it == _layoutParameterDictionary.end() ? nullptr : it->second;
}

// --- Focus -------------------------------------------------------------------

Widget* Widget::getCurrentFocusedWidget() { return _focusedWidget; }

void Widget::requestFocus() {
    if (this == _focusedWidget) return;
    dispatchFocusEvent(_focusedWidget, this);
}

void Widget::dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus) {
    // The caller may name a widget that no longer has focus; the shared pointer then says who
    // loses it.
    if (widgetLoseFocus && !widgetLoseFocus->isFocused()) widgetLoseFocus = _focusedWidget;
    if (widgetLoseFocus == widgetGetFocus) return;
    // Both widgets are told, each with the same pair. The default handler sets the same flags and
    // pointer both times, so running it twice changes nothing more.
    if (widgetGetFocus && widgetGetFocus->onFocusChanged)
        widgetGetFocus->onFocusChanged(widgetLoseFocus, widgetGetFocus);
    if (widgetLoseFocus && widgetLoseFocus->onFocusChanged)
        widgetLoseFocus->onFocusChanged(widgetLoseFocus, widgetGetFocus);
    EventFocus event(widgetLoseFocus, widgetGetFocus);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

void Widget::onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus) {
    if (widgetLostFocus) widgetLostFocus->setFocused(false);
    if (widgetGetFocus) {
        widgetGetFocus->setFocused(true);
        _focusedWidget = widgetGetFocus;
    }
}

// Looks further only if this widget is focused or current is a layout; otherwise current comes
// straight back. A Layout parent makes the choice, and without one a current that is a layout is
// asked itself.
Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    auto* currentLayout = dynamic_cast<Layout*>(current);
    if (!_focused && !currentLayout) return current;
    if (auto* parent = dynamic_cast<Layout*>(getParent())) return parent->findNextFocusedWidget(direction, current);
    if (currentLayout) return currentLayout->findNextFocusedWidget(direction, current);
    return current;
}

// --- Cloning -----------------------------------------------------------------

Widget* Widget::createCloneInstance() { return Widget::create(); }

Widget* Widget::clone() {
    Widget* widget = createCloneInstance();
    if (!widget) return nullptr;
    widget->copyProperties(this);
    widget->copyClonedWidgetChildren(this);
    return widget;
}

void Widget::copyClonedWidgetChildren(Widget* model) {
    for (Node* child : model->getChildren()) {
        auto* widgetChild = dynamic_cast<Widget*>(child);
        // Plain nodes are left out of the clone, together with everything under them, widgets
        // included.
        if (!widgetChild) continue;
        Widget* copy = widgetChild->createCloneInstance();
        if (!copy) continue;
        copy->copyProperties(widgetChild);
        copy->copyClonedWidgetChildren(widgetChild);
        addChild(copy);
    }
}

void Widget::copyProperties(Widget* model) {
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    // setEnabled above also sets the look, so the separate bright state has to be copied after it.
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    _actionTag = model->_actionTag;
    // Written straight to the field, since ignoreContentAdaptWithSize would resize the clone at
    // once; setContentSize below then reads the right flag.
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->nodeState().contentSize);
    // Has to follow setContentSize, which records the content size it was given as _customSize.
    _customSize = model->_customSize;
    _sizeType = model->_sizeType;
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    // The reported scale is already in place, and setFlippedX keeps it while changing the stored
    // sign.
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    setCascadeColorEnabled(model->isCascadeColorEnabled());
    setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
    _touchEventCallback = model->_touchEventCallback;
    _clickEventListener = model->_clickEventListener;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;
    copySpecialProperties(model);
    // Each parameter is cloned, so a later edit on one widget's parameter does not reach the
    // other's.
    for (auto& entry : model->_layoutParameterDictionary) setLayoutParameter(entry.second->clone());
    // The clone is placed by the same kind of parameter as its model, not by the last one copied.
    _layoutParameterType = model->_layoutParameterType;
}

} // namespace ui
} // namespace ember
