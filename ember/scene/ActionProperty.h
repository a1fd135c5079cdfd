#pragma once

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"
#include "ember/scene/Action.h"

namespace ember {

// Actions that move one property of their node from the value read at the
// start by start + change * t. Progress outside 0..1 (from eases) is applied
// as it comes. Angles in degrees.

// Turns to an angle the shorter way (within one turn of the start).
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float dstAngle);

    bool initWithDuration(float duration, float dstAngleX, float dstAngleY);

    RotateTo* clone() const override;
    RotateTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    RotateTo() = default;

    Vec2 _dstAngle;
    Vec2 _startAngle;
    Vec2 _diffAngle;
};

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    static RotateBy* create(float duration, float deltaAngleX, float deltaAngleY);

    bool initWithDuration(float duration, float deltaAngleX, float deltaAngleY);

    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    RotateBy() = default;

    Vec2 _deltaAngle;
    Vec2 _startAngle;
};

// Moves by a change. Whatever else moves the node during the run is carried
// along, so several moves add up.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& deltaPosition);
    static MoveBy* create(float duration, const Vec3& deltaPosition);

    bool initWithDuration(float duration, const Vec3& deltaPosition);

    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    MoveBy() = default;

    Vec3 _positionDelta;
    Vec3 _startPosition;
    Vec3 _previousPosition;
};

// Moves to a position (z 0), stacking like MoveBy.
class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);

    bool initWithDuration(float duration, const Vec3& position);

    MoveTo* clone() const override;
    MoveTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;

protected:
    MoveTo() = default;

    Vec3 _endPosition;
};

class ResizeTo : public ActionInterval {
public:
    static ResizeTo* create(float duration, const Size& finalSize);

    bool initWithDuration(float duration, const Size& finalSize);

    ResizeTo* clone() const override;
    ResizeTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    ResizeTo() = default;

    Size _initialSize;
    Size _finalSize;
    Size _sizeDelta;
};

// Moves by a change in `jumps` parabolic hops of the given height.
class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& position, float height, int jumps);

    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    JumpBy* clone() const override;
    JumpBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    JumpBy() = default;

    Vec2 _startPosition;
    Vec2 _delta;
    float _height = 0.0f;
    int _jumps = 0;
    Vec2 _previousPosition;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float s);
    // Scale z goes to 1.
    static ScaleTo* create(float duration, float sx, float sy);
    static ScaleTo* create(float duration, float sx, float sy, float sz);

    bool initWithDuration(float duration, float sx, float sy, float sz);

    ScaleTo* clone() const override;
    ScaleTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    ScaleTo() = default;

    float _startScaleX = 1.0f, _startScaleY = 1.0f, _startScaleZ = 1.0f;
    float _endScaleX = 1.0f, _endScaleY = 1.0f, _endScaleZ = 1.0f;
    float _deltaX = 0.0f, _deltaY = 0.0f, _deltaZ = 0.0f;
};

// Multiplies the scale; the end scale fields hold the factors.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float s);
    static ScaleBy* create(float duration, float sx, float sy, float sz);

    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    ScaleBy() = default;
};

// Hidden in the first half of each of `blinks` slices, shown in the second.
// Puts the starting visibility back when stopped.
class Blink : public ActionInterval {
public:
    static Blink* create(float duration, int blinks);

    bool initWithDuration(float duration, int blinks);

    Blink* clone() const override;
    Blink* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

protected:
    Blink() = default;

    int _times = 0;
    bool _originalState = false;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);

    bool initWithDuration(float duration, uint8_t opacity);

    // Read from the node at the start.
    uint8_t getStartOpacity() const { return _fromOpacity; }
    uint8_t getTargetOpacity() const { return _toOpacity; }

    FadeTo* clone() const override;
    FadeTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    FadeTo() = default;

    uint8_t _toOpacity = 0;
    uint8_t _fromOpacity = 0;
};

// Fades to 255, or back to where its reverse partner started.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);

    // Not retained: the partner must outlive this fade's start.
    void setReverseAction(FadeTo* ac) { _reverseAction = ac; }

    FadeIn* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    FadeIn() = default;

    FadeTo* _reverseAction = nullptr;
};

// Fades to 0, or back to where its reverse partner started.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);

    void setReverseAction(FadeTo* ac) { _reverseAction = ac; }

    FadeOut* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    FadeOut() = default;

    FadeTo* _reverseAction = nullptr;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    static TintTo* create(float duration, const Color3B& color);

    bool initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue);

    TintTo* clone() const override;
    TintTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    TintTo() = default;

    Color3B _to;
    Color3B _from;
};

} // namespace ember
