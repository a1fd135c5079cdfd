/*
 * Declares the key frame kinds a timeline plays: one for each animated node property, one for
 * events and one for nested animations. The base class keeps what they share, namely the frame
 * index, the tween settings and plain pointers to timeline and node. A frame is created, given its
 * value and index, attached to its timeline and then to its node; after that it is driven through
 * onEnter and apply. Subclasses supply onEnter and clone, and those with a continuous value also
 * supply onApply.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"

namespace ember {
class Node;
class Sprite;
} // namespace ember

namespace studio {
namespace timeline {

class Timeline;
class ActionTimeline;

// Name the layout loader gives the audio component of a sound node.
extern const char* const PlayableExtension;

// One key frame of a timeline: puts its value on the node when the timeline
// enters it and, while tweened, moves the node's value towards the next key
// frame's value as apply is called. Holds neither its timeline nor its node.
class Frame : public ember::Ref {
public:
    virtual void setFrameIndex(unsigned int frameIndex) { _frameIndex = frameIndex; }
    virtual unsigned int getFrameIndex() const { return _frameIndex; }
    virtual void setTimeline(Timeline* timeline) { _timeline = timeline; }
    virtual Timeline* getTimeline() const { return _timeline; }
    // Virtual because some kinds derive a further pointer from the node or timeline here. An
    // override must call this version first, or _node stays unset.
    virtual void setNode(ember::Node* node) { _node = node; }
    virtual ember::Node* getNode() const { return _node; }
    virtual void setTween(bool tween) { _tween = tween; }
    virtual bool isTween() const { return _tween; }
    // Picks the easing: 0 and 10000 leave the percent unchanged, -1 is the custom curve, and the
    // rest is decided by the engine's easing function.
    virtual void setTweenType(const int& tweenType) { _tweenType = tweenType; }
    virtual int getTweenType() const { return _tweenType; }
    // The values are copied into the frame. An empty list means no parameters, and a custom curve
    // needs at least eight values to be used.
    virtual void setEasingParams(const std::vector<float>& easingParams) { _easingParams = easingParams; }
    virtual const std::vector<float>& getEasingParams() const { return _easingParams; }
    // True for event frames, which also have to act when playback jumps over them; the other kinds
    // here keep the default.
    virtual bool isEnterWhenPassed() const { return _enterWhenPassed; }

    // nextFrame is the following key frame, or this frame when it is the last.
    virtual void onEnter(Frame* nextFrame, int currentFrameIndex) = 0;
    // percent: 0 at this key frame, 1 at the next.
    virtual void apply(float percent);
    // The copy is autoreleased and not attached to a node or timeline; the result is null if it
    // could not be allocated.
    virtual Frame* clone() = 0;

protected:
    Frame() = default;

    // Receives the eased percent, which may lie outside 0 to 1. It does nothing by default, so
    // kinds without in-between values need no override.
    virtual void onApply(float percent) {}
    virtual float tweenPercent(float percent);
    virtual void emitEvent();
    // Copies from the argument into this object, so clone calls it on the new frame and passes
    // itself.
    virtual void copyFrameProperties(Frame* frame);

    unsigned int _frameIndex = 0;
    // Tweening is on unless it is switched off, so a new frame of a continuous kind glides towards
    // its successor.
    bool _tween = true;
    bool _enterWhenPassed = false;
    int _tweenType = 0;
    std::vector<float> _easingParams;
    // Plain pointers without a retain: whoever attaches the frame has to clear or replace them
    // before the timeline or the node goes away.
    Timeline* _timeline = nullptr;
    ember::Node* _node = nullptr;
};

class VisibleFrame : public Frame {
public:
    static VisibleFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }

protected:
    bool _visible = true;
};

// Swaps the picture of a sprite node; on any other node it has no effect.
class TextureFrame : public Frame {
public:
    static TextureFrame* create();

    void setNode(ember::Node* node) override;
    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setTextureName(const std::string& textureName) { _textureName = textureName; }
    const std::string& getTextureName() const { return _textureName; }

protected:
    // The same object as _node, seen as a sprite, or null if it is none. Both are set together in
    // setNode and are not retained.
    ember::Sprite* _sprite = nullptr;
    std::string _textureName;
};

// Carries the skew values; only its rotation-skew subclass is ever created.
class SkewFrame : public Frame {
public:
    void setSkewX(float skewX) { _skewX = skewX; }
    float getSkewX() const { return _skewX; }
    void setSkewY(float skewY) { _skewY = skewY; }
    float getSkewY() const { return _skewY; }

protected:
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    // Distance to the next key frame's value, written by a tweened onEnter and read by onApply. It
    // stays 0 until the first such entry.
    float _betweenSkewX = 0.0f;
    float _betweenSkewY = 0.0f;
};

class RotationSkewFrame : public SkewFrame {
public:
    static RotationSkewFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

protected:
    void onApply(float percent) override;
};

// X and y share one percent, so a tween between two key frames runs along a straight line,
// whatever the easing.
class PositionFrame : public Frame {
public:
    static PositionFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setPosition(const ember::Vec2& position) { _position = position; }
    const ember::Vec2& getPosition() const { return _position; }

protected:
    void onApply(float percent) override;

    ember::Vec2 _position;
    float _betweenX = 0.0f;
    float _betweenY = 0.0f;
};

class ScaleFrame : public Frame {
public:
    static ScaleFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setScaleX(float scaleX) { _scaleX = scaleX; }
    float getScaleX() const { return _scaleX; }
    void setScaleY(float scaleY) { _scaleY = scaleY; }
    float getScaleY() const { return _scaleY; }

protected:
    void onApply(float percent) override;

    // Starts at 1, so a frame that is given no scale shows the node at its natural size and does
    // not hide it.
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _betweenScaleX = 0.0f;
    float _betweenScaleY = 0.0f;
};

class AnchorPointFrame : public Frame {
public:
    static AnchorPointFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setAnchorPoint(const ember::Vec2& anchorPoint) { _anchorPoint = anchorPoint; }
    const ember::Vec2& getAnchorPoint() const { return _anchorPoint; }

protected:
    void onApply(float percent) override;

    ember::Vec2 _betweenAnchorPoint;
    // The default is the centre, unlike the 0, 0 that the XML options reader uses for an element
    // without an anchor.
    ember::Vec2 _anchorPoint{0.5f, 0.5f};
};

// Frames take and store the type as a plain int, so renumbering these would change what already
// stored numbers mean.
enum InnerActionType {
    Loop = 0,
    NoLoop = 1,
    SingleFrame = 2,
};

// Drives the animation of a nested layout: the action timeline that runs on
// the frame's node under the node's own tag.
class InnerActionFrame : public Frame {
public:
    // As animation name it selects the range from 0 to the full duration of the inner timeline.
    static const std::string WholeAnimationName;

    static InnerActionFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setInnerActionType(int type) { _innerActionType = type; }
    int getInnerActionType() const { return _innerActionType; }
    void setSingleFrameIndex(int index) { _singleFrameIndex = index; }
    int getSingleFrameIndex() const { return _singleFrameIndex; }
    // Call this before setting a name or a range, since the setters below check the mode at the
    // time they are called.
    void setEnterWithName(bool enterWithName) { _enterWithName = enterWithName; }
    bool isEnterWithName() const { return _enterWithName; }

    // A frame is either named or ranged: each setter only works in its mode.
    void setAnimationName(const std::string& name);
    const std::string& getAnimationName() const { return _animationName; }
    void setStartFrameIndex(int index);
    int getStartFrameIndex() const { return _startFrameIndex; }
    void setEndFrameIndex(int index);
    int getEndFrameIndex() const { return _endFrameIndex; }

protected:
    // Together with the index 0 below, a new frame shows the first frame of the inner timeline and
    // stops there.
    int _innerActionType = SingleFrame;
    int _startFrameIndex = 0;
    int _endFrameIndex = 0;
    // Read just for SingleFrame; the two looping types use the range or the name.
    int _singleFrameIndex = 0;
    std::string _animationName;
    bool _enterWithName = false;
};

// Tweens red, green and blue each on its own and does not touch opacity, which has a frame kind of
// its own.
class ColorFrame : public Frame {
public:
    static ColorFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setColor(const ember::Color3B& color) { _color = color; }
    const ember::Color3B& getColor() const { return _color; }

protected:
    void onApply(float percent) override;

    ember::Color3B _color{255, 255, 255};
    // Wider than the byte channels, because a distance runs from -255 to 255.
    int _betweenRed = 0;
    int _betweenGreen = 0;
    int _betweenBlue = 0;
};

// Keeps the value as a byte but tweens in float, and the result is limited to 0 to 255 before it
// reaches the node.
class AlphaFrame : public Frame {
public:
    static AlphaFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setAlpha(uint8_t alpha) { _alpha = alpha; }
    uint8_t getAlpha() const { return _alpha; }

protected:
    void onApply(float percent) override;

    uint8_t _alpha = 255;
    int _betweenAlpha = 0;
};

// Emits its event through the owning action timeline, also when the timeline
// steps over it.
class EventFrame : public Frame {
public:
    static EventFrame* create();

    void setNode(ember::Node* node) override;
    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setEvent(const std::string& event) { _event = event; }
    const std::string& getEvent() const { return _event; }

protected:
    // Protected, so that creation goes through create and yields an autoreleased object. It also
    // switches on the enter-when-passed flag.
    EventFrame();

    std::string _event;
    // Looked up in setNode to check the playing range, and not retained. After a change of
    // timeline setNode must be called again to refresh it.
    ActionTimeline* _action = nullptr;
};

class ZOrderFrame : public Frame {
public:
    static ZOrderFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setZOrder(int zOrder) { _zOrder = zOrder; }
    int getZOrder() const { return _zOrder; }

protected:
    // Local to the node's parent: it orders siblings and does not compare across branches of the
    // scene tree.
    int _zOrder = 0;
};

// Sets the blend function at entry with no tween, on nodes that implement BlendProtocol.
class BlendFuncFrame : public Frame {
public:
    static BlendFuncFrame* create();

    void onEnter(Frame* nextFrame, int currentFrameIndex) override;
    Frame* clone() override;

    void setBlendFunc(const ember::BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    const ember::BlendFunc& getBlendFunc() const { return _blendFunc; }

protected:
    ember::BlendFunc _blendFunc{1, 771};
};

} // namespace timeline
} // namespace studio
