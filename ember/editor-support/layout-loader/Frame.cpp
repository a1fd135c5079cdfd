/*
 * Carries out the key frames of a timeline animation. On entry a frame puts its own value on the
 * node and, if tweened, stores the signed distance to the next key frame's value; apply then eases
 * the percent and onApply sets start value plus distance times percent. The distances are kept
 * between the two calls, so onEnter has to run before apply. Frames for visibility, texture, z
 * order, blending, events and nested animations have nothing in between and do their work in
 * onEnter alone. A clone takes over values and timing but neither node nor timeline.
 */
#include "ember/editor-support/layout-loader/Frame.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ember/core/BlendProtocol.h"
#include "ember/editor-support/layout-loader/ActionTimeline.h"
#include "ember/editor-support/layout-loader/Timeline.h"
#include "ember/scene/Node.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/scene/TweenFunction.h"

namespace studio {
namespace timeline {

// A const at namespace scope is private to its source file by default; the extern declaration in
// the header makes this one linkable from elsewhere.
const char* const PlayableExtension = "playable_extension";
// A reserved name: InnerActionFrame::onEnter compares against it before it looks up named
// animations, so an animation with this very name could not be reached.
const std::string InnerActionFrame::WholeAnimationName = "-- ALL --";

namespace {

// Gives an autoreleased object, so a caller that wants to keep the frame must retain it. The
// result is null when memory runs out, which is why each clone checks it.
template <class T>
T* createFrame() {
    T* frame = new (std::nothrow) T();
    if (frame) frame->autorelease();
    return frame;
}

// Truncates toward zero and saturates: an overshooting ease (back, elastic) must not
// wrap an opacity of 270 round to 14. NaN gives 0.
uint8_t saturatedByte(float value) {
    // The negated test matters: comparisons with NaN are false, so NaN returns here, while a plain
    // value <= 0 would let it through to the cast.
    if (!(value > 0.f)) return 0;
    if (value >= 255.f) return 255;
    return static_cast<uint8_t>(value);
}

// The next key frame read as one of this kind; a frame of another kind (a
// malformed timeline) counts as no change.
template <class T>
const T* sameKind(Frame* next, const T* self) {
    // A null next takes the same way out, since dynamic_cast of null gives null. Measured against
    // itself a frame has a distance of 0, so its value just holds.
    const T* other = dynamic_cast<const T*>(next);
    return other ? other : self;
}

// A custom curve reads four control points; fewer values play linearly.
constexpr size_t kCustomCurveValues = 8;

} // namespace

// ---------------------------------------------------------------------------
// Frame

void Frame::apply(float percent) {
    // Without tweening the node keeps the value that onEnter gave it until the next key frame is
    // entered.
    if (!_tween) return;
    // Types 0 and 10000 hand the percent on as it is. For the others the eased percent may go
    // below 0 or above 1, and onApply has to cope with that.
    if (_tweenType != 0 && _tweenType != 10000) percent = tweenPercent(percent);
    onApply(percent);
}

float Frame::tweenPercent(float percent) {
    // A null pointer tells the easing code that there are no parameters.
    const float* params = _easingParams.empty() ? nullptr : _easingParams.data();
    // Type -1 is the custom curve. With 6 values, say, the pointer is dropped here, so the curve
    // code does not read past the end of the vector.
    if (_tweenType == -1 && _easingParams.size() < kCustomCurveValues) params = nullptr;
    return ember::easeByTweenType(_tweenType, params, percent);
}

// The action timeline is looked up at the time of the call. A frame that is not attached to a
// timeline, or whose timeline has no action, stays silent.
void Frame::emitEvent() {
    if (!_timeline) return;
    if (ActionTimeline* action = _timeline->getActionTimeline()) action->emitFrameEvent(this);
}

// Leaves out the node and the timeline, so a copy has to be attached before it has an effect. The
// enter-when-passed flag is not copied either; the constructor of the frame kind decides it.
void Frame::copyFrameProperties(Frame* frame) {
    setFrameIndex(frame->getFrameIndex());
    setTween(frame->isTween());
    setTweenType(frame->getTweenType());
    setEasingParams(frame->getEasingParams());
}

// ---------------------------------------------------------------------------
// VisibleFrame

VisibleFrame* VisibleFrame::create() { return createFrame<VisibleFrame>(); }

// There is no onApply for this kind, so the tween settings have no effect and the change happens
// at the key frame itself.
void VisibleFrame::onEnter(Frame*, int) {
    if (_node) _node->setVisible(_visible);
}

Frame* VisibleFrame::clone() {
    VisibleFrame* frame = create();
    if (!frame) return nullptr;
    frame->setVisible(_visible);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// TextureFrame

TextureFrame* TextureFrame::create() { return createFrame<TextureFrame>(); }

// The cast is done once here and not on every entry. A node that is no sprite leaves _sprite null,
// and onEnter then does nothing.
void TextureFrame::setNode(ember::Node* node) {
    Frame::setNode(node);
    _sprite = dynamic_cast<ember::Sprite*>(node);
}

void TextureFrame::onEnter(Frame*, int) {
    if (!_sprite) return;
    // Changing the texture resets the blend function; the layout's one must stay.
    const ember::BlendFunc blend = _sprite->getBlendFunc();
    // The name is tried as a sprite frame in the cache first; only when the cache has none is it
    // used as a texture name.
    if (ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(_textureName))
        _sprite->setSpriteFrame(frame);
    else
        _sprite->setTexture(_textureName);
    if (_sprite->getBlendFunc() != blend) _sprite->setBlendFunc(blend);
}

Frame* TextureFrame::clone() {
    TextureFrame* frame = create();
    if (!frame) return nullptr;
    frame->setTextureName(_textureName);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// RotationSkewFrame

RotationSkewFrame* RotationSkewFrame::create() { return createFrame<RotationSkewFrame>(); }

void RotationSkewFrame::onEnter(Frame* nextFrame, int) {
    if (!_node) return;
    _node->setRotationSkewX(_skewX);
    _node->setRotationSkewY(_skewY);
    if (_tween) {
        // With a skew of 10 here and 30 on the next key frame the distance is 20, and onApply at
        // 0.25 sets 15.
        const SkewFrame* next = sameKind<SkewFrame>(nextFrame, this);
        _betweenSkewX = next->getSkewX() - _skewX;
        _betweenSkewY = next->getSkewY() - _skewY;
    }
}

void RotationSkewFrame::onApply(float percent) {
    // When both distances are 0 the value from onEnter already stands, and the node is not touched
    // again. If just one of them is 0, both axes are written.
    if (!_node || (_betweenSkewX == 0.0f && _betweenSkewY == 0.0f)) return;
    _node->setRotationSkewX(_skewX + _betweenSkewX * percent);
    _node->setRotationSkewY(_skewY + _betweenSkewY * percent);
}

// The distances are not copied: they depend on the neighbour in the timeline and are worked out
// again when the copy is entered.
Frame* RotationSkewFrame::clone() {
    RotationSkewFrame* frame = create();
    if (!frame) return nullptr;
    frame->setSkewX(_skewX);
    frame->setSkewY(_skewY);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// PositionFrame

PositionFrame* PositionFrame::create() { return createFrame<PositionFrame>(); }

void PositionFrame::onEnter(Frame* nextFrame, int) {
    if (!_node) return;
    _node->setPosition(_position);
    if (_tween) {
        const PositionFrame* next = sameKind(nextFrame, this);
        // From x 100 to x 40 the distance is -60, so onApply at 0.5 gives 70. An overshooting ease
        // of 1.1 gives 34, beyond the target, which is fine for a float.
        _betweenX = next->_position.x - _position.x;
        _betweenY = next->_position.y - _position.y;
    }
}

void PositionFrame::onApply(float percent) {
    // A frame followed by the same position stops writing after onEnter, so a move made by other
    // code in between is not overwritten.
    if (!_node || (_betweenX == 0.0f && _betweenY == 0.0f)) return;
    _node->setPosition(ember::Vec2(_position.x + _betweenX * percent, _position.y + _betweenY * percent));
}

Frame* PositionFrame::clone() {
    PositionFrame* frame = create();
    if (!frame) return nullptr;
    frame->setPosition(_position);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// ScaleFrame

ScaleFrame* ScaleFrame::create() { return createFrame<ScaleFrame>(); }

void ScaleFrame::onEnter(Frame* nextFrame, int) {
    if (!_node) return;
    _node->setScaleX(_scaleX);
    _node->setScaleY(_scaleY);
    if (_tween) {
        const ScaleFrame* next = sameKind(nextFrame, this);
        // The distance is a difference and not a ratio: from scale 1 to 3 the half-way value is 2.
        _betweenScaleX = next->_scaleX - _scaleX;
        _betweenScaleY = next->_scaleY - _scaleY;
    }
}

void ScaleFrame::onApply(float percent) {
    if (!_node || (_betweenScaleX == 0.0f && _betweenScaleY == 0.0f)) return;
    _node->setScaleX(_scaleX + _betweenScaleX * percent);
    _node->setScaleY(_scaleY + _betweenScaleY * percent);
}

Frame* ScaleFrame::clone() {
    ScaleFrame* frame = create();
    if (!frame) return nullptr;
    frame->setScaleX(_scaleX);
    frame->setScaleY(_scaleY);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// AnchorPointFrame

AnchorPointFrame* AnchorPointFrame::create() { return createFrame<AnchorPointFrame>(); }

void AnchorPointFrame::onEnter(Frame* nextFrame, int) {
    if (!_node) return;
    // The last key frame gets itself as nextFrame, so the distance becomes the zero vector and
    // onApply leaves the node alone.
    if (_tween) _betweenAnchorPoint = sameKind(nextFrame, this)->_anchorPoint - _anchorPoint;
    _node->setAnchorPoint(_anchorPoint);
}

void AnchorPointFrame::onApply(float percent) {
    if (!_node || (_betweenAnchorPoint.x == 0.0f && _betweenAnchorPoint.y == 0.0f)) return;
    _node->setAnchorPoint(_betweenAnchorPoint * percent + _anchorPoint);
}

Frame* AnchorPointFrame::clone() {
    AnchorPointFrame* frame = create();
    if (!frame) return nullptr;
    frame->setAnchorPoint(_anchorPoint);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// InnerActionFrame

InnerActionFrame* InnerActionFrame::create() { return createFrame<InnerActionFrame>(); }

// In range mode the name is dropped without notice, so setEnterWithName(true) has to be called
// first.
void InnerActionFrame::setAnimationName(const std::string& name) {
    if (_enterWithName) _animationName = name;
}

// Ignored once the frame is in name mode. A new frame starts in range mode, so no flag is needed
// before this call.
void InnerActionFrame::setStartFrameIndex(int index) {
    if (!_enterWithName) _startFrameIndex = index;
}

void InnerActionFrame::setEndFrameIndex(int index) {
    if (!_enterWithName) _endFrameIndex = index;
}

void InnerActionFrame::onEnter(Frame*, int) {
    if (!_node) return;
    ActionTimeline* outer = _timeline ? _timeline->getActionTimeline() : nullptr;
    // The inner action is looked up on each entry by the node's own tag, so it may be replaced
    // while the outer one runs. No action, or one of another class, gives null and ends the entry
    // below.
    auto* inner = dynamic_cast<ActionTimeline*>(_node->getActionByTag(_node->getTag()));
    // Driving the action that is stepping us would recurse into it.
    if (!inner || inner == outer) return;

    // A single frame is shown paused, so the limit to the remaining outer time further down does
    // not concern it.
    if (_innerActionType == SingleFrame) {
        inner->gotoFrameAndPause(_singleFrameIndex);
        return;
    }

    int start = _startFrameIndex;
    int end = _endFrameIndex;
    // A name the inner timeline does not know leaves start and end at the frame's own fields,
    // which are 0 unless they were set before name mode was switched on.
    if (_enterWithName) {
        if (_animationName == WholeAnimationName) {
            start = 0;
            end = inner->getDuration();
        } else if (inner->hasAnimationInfo(_animationName)) {
            const AnimationInfo& info = inner->getAnimationInfo(_animationName);
            start = info.startIndex;
            end = info.endIndex;
        }
    }

    // The inner range may not outlast what is left of the outer animation.
    if (outer) {
        const int outerDuration = outer->getDuration();
        // The sum is the outer time left minus the inner length; only a negative sum shortens the
        // range. With start 0, end 60, outer duration 100 and this frame at 70 it is -30, so end
        // becomes 30, the 30 frames that remain. At frame 20 it is 20 and end stays 60. The cast
        // keeps the sum signed, as _frameIndex is unsigned.
        end = end + std::min(0, start + outerDuration - end - static_cast<int>(_frameIndex));
    }

    // A type value outside the enum matches neither branch and leaves the inner timeline as it
    // was.
    if (_innerActionType == Loop)
        inner->gotoFrameAndPlay(start, end, true);
    else if (_innerActionType == NoLoop)
        inner->gotoFrameAndPlay(start, end, false);
}

Frame* InnerActionFrame::clone() {
    InnerActionFrame* frame = create();
    if (!frame) return nullptr;
    frame->setInnerActionType(_innerActionType);
    frame->setSingleFrameIndex(_singleFrameIndex);
    // The flag must be set before the name, or the copy would refuse the name. The other branch
    // relies on the copy still being in range mode.
    if (_enterWithName) {
        frame->setEnterWithName(true);
        frame->setAnimationName(_animationName);
    } else {
        frame->setStartFrameIndex(_startFrameIndex);
        frame->setEndFrameIndex(_endFrameIndex);
    }
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// ColorFrame

ColorFrame* ColorFrame::create() { return createFrame<ColorFrame>(); }

void ColorFrame::onEnter(Frame* nextFrame, int) {
    if (!_node) return;
    _node->setColor(_color);
    if (_tween) {
        const ember::Color3B& next = sameKind(nextFrame, this)->_color;
        // The distances are ints because they can be negative: from 200 to 50 is -150.
        _betweenRed = static_cast<int>(next.r) - _color.r;
        _betweenGreen = static_cast<int>(next.g) - _color.g;
        _betweenBlue = static_cast<int>(next.b) - _color.b;
    }
}

void ColorFrame::onApply(float percent) {
    if (!_node || (_betweenRed == 0 && _betweenGreen == 0 && _betweenBlue == 0)) return;
    ember::Color3B color;
    // With red 200 and a distance of -150, percent 0.5 gives 125. An overshoot to 1.5 gives -25,
    // which is held at 0.
    color.r = saturatedByte(_color.r + _betweenRed * percent);
    color.g = saturatedByte(_color.g + _betweenGreen * percent);
    color.b = saturatedByte(_color.b + _betweenBlue * percent);
    _node->setColor(color);
}

Frame* ColorFrame::clone() {
    ColorFrame* frame = create();
    if (!frame) return nullptr;
    frame->setColor(_color);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// AlphaFrame

AlphaFrame* AlphaFrame::create() { return createFrame<AlphaFrame>(); }

void AlphaFrame::onEnter(Frame* nextFrame, int) {
    if (!_node) return;
    _node->setOpacity(_alpha);
    // The distance is signed and runs from -255 to 255, so a fade-out from 255 to 0 stores -255.
    if (_tween) _betweenAlpha = static_cast<int>(sameKind(nextFrame, this)->_alpha) - _alpha;
}

// Unlike the other tweened kinds this one writes even when the distance is 0, so an opacity set by
// other code is overwritten on the next apply. Half-way from 255 to 0 is 127.5, which is stored as
// 127.
void AlphaFrame::onApply(float percent) {
    if (!_node) return;
    _node->setOpacity(saturatedByte(_alpha + _betweenAlpha * percent));
}

Frame* AlphaFrame::clone() {
    AlphaFrame* frame = create();
    if (!frame) return nullptr;
    frame->setAlpha(_alpha);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// EventFrame

EventFrame::EventFrame() { _enterWhenPassed = true; }

// Repeats the steps of createFrame because the constructor is protected and that free template
// could not call it.
EventFrame* EventFrame::create() {
    auto* frame = new (std::nothrow) EventFrame();
    if (frame) frame->autorelease();
    return frame;
}

// The action is taken from the timeline at this moment, so setTimeline has to come before setNode.
// Otherwise _action stays null and onEnter emits nothing.
void EventFrame::setNode(ember::Node* node) {
    Frame::setNode(node);
    _action = _timeline ? _timeline->getActionTimeline() : nullptr;
}

void EventFrame::onEnter(Frame*, int currentFrameIndex) {
    if (!_node || !_action) return;
    const int index = static_cast<int>(_frameIndex);
    // Events outside the range being played are skipped; the first and the last frame of the range
    // still count.
    if (index < _action->getStartFrame() || index > _action->getEndFrame()) return;
    // An event at 10 stays silent while playback is at 8, and is emitted at 10, or at 12 when
    // playback stepped over it.
    if (index <= currentFrameIndex) emitEvent();
}

Frame* EventFrame::clone() {
    EventFrame* frame = create();
    if (!frame) return nullptr;
    frame->setEvent(_event);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// ZOrderFrame

ZOrderFrame* ZOrderFrame::create() { return createFrame<ZOrderFrame>(); }

// A z order has no steps in between, so it changes at the key frame, whatever the tween settings
// say.
void ZOrderFrame::onEnter(Frame*, int) {
    if (_node) _node->setLocalZOrder(_zOrder);
}

Frame* ZOrderFrame::clone() {
    ZOrderFrame* frame = create();
    if (!frame) return nullptr;
    frame->setZOrder(_zOrder);
    frame->copyFrameProperties(this);
    return frame;
}

// ---------------------------------------------------------------------------
// BlendFuncFrame

BlendFuncFrame* BlendFuncFrame::create() { return createFrame<BlendFuncFrame>(); }

void BlendFuncFrame::onEnter(Frame*, int) {
    if (!_node) return;
    // A cast across the class tree: a node that does not implement BlendProtocol gives null and is
    // left unchanged.
    if (auto* blending = dynamic_cast<ember::BlendProtocol*>(_node)) blending->setBlendFunc(_blendFunc);
}

Frame* BlendFuncFrame::clone() {
    BlendFuncFrame* frame = create();
    if (!frame) return nullptr;
    frame->setBlendFunc(_blendFunc);
    frame->copyFrameProperties(this);
    return frame;
}

} // namespace timeline
} // namespace studio
