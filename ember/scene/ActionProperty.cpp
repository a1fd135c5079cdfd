/*
 * Animates node properties such as rotation, position, size, scale, visibility, opacity and colour
 * over a duration. create builds the action through autoreleasedIfInit, startWithTarget reads the
 * node's present value and, where needed, works out the change, and update typically sets start
 * plus change times progress. startWithTarget therefore has to come before update, and running an
 * action again starts from wherever the node is then. The moves and jumps also follow shifts made
 * by others between updates, so several can act on one node; the remaining actions overwrite their
 * property.
 */
#include "ember/scene/ActionProperty.h"

#include <cmath>
#include <cstdint>

#include "ember/core/Log.h"
#include "ember/scene/Node.h"

namespace ember {

namespace {

// Truncates toward zero and keeps the low 8 bits, so an eased progress below 0
// wraps instead of clamping. Values no integer can hold (NaN from a degenerate
// ease) give 0 rather than an undefined conversion.
uint8_t lowByte(float value) {
    // The test is negated because an ordered comparison with NaN is false; written this way NaN,
    // like infinity, falls into the early return.
    if (!(std::fabs(value) < 2147483648.0f)) return 0;
    // Going through int32_t keeps negative values defined: -10.7 becomes -10 and then 246. Above
    // the range, 280.5 becomes 280 and then 24.
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xffu);
}

} // namespace

// RotateTo

RotateTo* RotateTo::create(float duration, float dstAngle) {
    return autoreleasedIfInit(new RotateTo(), [=](RotateTo* a) { return a->initWithDuration(duration, dstAngle, dstAngle); });
}

bool RotateTo::initWithDuration(float duration, float dstAngleX, float dstAngleY) {
    ActionInterval::initWithDuration(duration);
    _dstAngle = Vec2(dstAngleX, dstAngleY);
    return true;
}

RotateTo* RotateTo::clone() const {
    return autoreleasedIfInit(new RotateTo(),
                 [this](RotateTo* a) { return a->initWithDuration(_duration, _dstAngle.x, _dstAngle.y); });
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    // fmod drops whole turns and keeps the sign, so 370 starts as 10 and -370 as -10. The node is
    // set from this reduced value at the first update, which looks the same but reads differently.
    const float starts[2] = {std::fmod(target->getRotationSkewX(), 360.0f),
                             std::fmod(target->getRotationSkewY(), 360.0f)};
    const float destinations[2] = {_dstAngle.x, _dstAngle.y};
    float diffs[2];
    for (int i = 0; i < 2; ++i) {
        diffs[i] = destinations[i] - starts[i];
        // Picks the shorter way round: from 350 to 10 the difference is -340, which becomes 20.
        // Exactly 180 or -180 is left as it is, so the sign then decides the direction.
        if (diffs[i] > 180.0f) {
            diffs[i] -= 360.0f;
        } else if (diffs[i] < -180.0f) {
            diffs[i] += 360.0f;
        }
    }
    _startAngle = Vec2(starts[0], starts[1]);
    _diffAngle = Vec2(diffs[0], diffs[1]);
}

namespace {

// Equal skews stay one rotation; differing ones keep their difference.
void applyRotation(Node* target, const Vec2& start, const Vec2& delta, float time) {
    if (start.x == start.y && delta.x == delta.y) {
        target->setRotation(start.x + delta.x * time);
    } else {
        target->setRotationSkewX(start.x + delta.x * time);
        target->setRotationSkewY(start.y + delta.y * time);
    }
}

} // namespace

void RotateTo::update(float time) {
    if (_target) applyRotation(_target, _startAngle, _diffAngle, time);
}

// RotateBy

RotateBy* RotateBy::create(float duration, float deltaAngle) { return create(duration, deltaAngle, deltaAngle); }

RotateBy* RotateBy::create(float duration, float deltaAngleX, float deltaAngleY) {
    return autoreleasedIfInit(new RotateBy(), [=](RotateBy* a) { return a->initWithDuration(duration, deltaAngleX, deltaAngleY); });
}

bool RotateBy::initWithDuration(float duration, float deltaAngleX, float deltaAngleY) {
    ActionInterval::initWithDuration(duration);
    _deltaAngle = Vec2(deltaAngleX, deltaAngleY);
    return true;
}

RotateBy* RotateBy::clone() const { return create(_duration, _deltaAngle.x, _deltaAngle.y); }

RotateBy* RotateBy::reverse() const { return create(_duration, -_deltaAngle.x, -_deltaAngle.y); }

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    // Whole turns are kept here, unlike in RotateTo, so 350 turned by 20 ends at 370.
    _startAngle = Vec2(target->getRotationSkewX(), target->getRotationSkewY());
}

void RotateBy::update(float time) {
    if (_target) applyRotation(_target, _startAngle, _deltaAngle, time);
}

// MoveBy

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition) {
    // A z change of 0 leaves the node's depth where it is.
    return create(duration, Vec3(deltaPosition.x, deltaPosition.y, 0.0f));
}

MoveBy* MoveBy::create(float duration, const Vec3& deltaPosition) {
    return autoreleasedIfInit(new MoveBy(), [&](MoveBy* a) { return a->initWithDuration(duration, deltaPosition); });
}

bool MoveBy::initWithDuration(float duration, const Vec3& deltaPosition) {
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

MoveBy* MoveBy::clone() const { return create(_duration, _positionDelta); }

MoveBy* MoveBy::reverse() const { return create(_duration, -_positionDelta); }

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    _previousPosition = _startPosition = target->getPosition3D();
}

void MoveBy::update(float time) {
    if (!_target) return;
    const Vec3 current = _target->getPosition3D();
    // Whatever moved the node since the last update is added to the start. With a move of 100 from
    // 0, time 0.5 gives 50; if something then pushes the node to 60, time 0.6 finds a shift of 10
    // and gives 10 + 60 = 70.
    _startPosition += current - _previousPosition;
    const Vec3 position = _startPosition + _positionDelta * time;
    _target->setPosition3D(position);
    _previousPosition = position;
}

// MoveTo

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return autoreleasedIfInit(new MoveTo(),
                 [&](MoveTo* a) { return a->initWithDuration(duration, Vec3(position.x, position.y, 0.0f)); });
}

bool MoveTo::initWithDuration(float duration, const Vec3& position) {
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

MoveTo* MoveTo::clone() const { return create(_duration, Vec2(_endPosition.x, _endPosition.y)); }

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    if (!target) return;
    // The end position becomes a plain offset, and MoveBy's update does the rest. A shift from
    // outside therefore moves the end point too: pushed by 10, the node stops 10 beyond.
    _positionDelta = _endPosition - target->getPosition3D();
}

// ResizeTo

ResizeTo* ResizeTo::create(float duration, const Size& finalSize) {
    return autoreleasedIfInit(new ResizeTo(), [&](ResizeTo* a) { return a->initWithDuration(duration, finalSize); });
}

bool ResizeTo::initWithDuration(float duration, const Size& finalSize) {
    ActionInterval::initWithDuration(duration);
    _finalSize = finalSize;
    return true;
}

ResizeTo* ResizeTo::clone() const { return create(_duration, _finalSize); }

void ResizeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    _initialSize = target->getContentSize();
    // From width 100 to 40 the change is -60, so time 0.5 gives 70.
    _sizeDelta = _finalSize - _initialSize;
}

void ResizeTo::update(float time) {
    if (_target) _target->setContentSize(_initialSize + _sizeDelta * time);
}

// JumpBy

JumpBy* JumpBy::create(float duration, const Vec2& position, float height, int jumps) {
    return autoreleasedIfInit(new JumpBy(), [&](JumpBy* a) { return a->initWithDuration(duration, position, height, jumps); });
}

bool JumpBy::initWithDuration(float duration, const Vec2& position, float height, int jumps) {
    // Zero jumps is allowed: the arc in update is then flat and the node moves in a straight line.
    if (jumps < 0) {
        log("JumpBy::initWithDuration error: Number of jumps must be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _delta = position;
    _height = height;
    _jumps = jumps;
    return true;
}

JumpBy* JumpBy::clone() const { return create(_duration, _delta, _height, _jumps); }

// Only the offset is negated; the height stays, so the way back arcs to the same side.
JumpBy* JumpBy::reverse() const { return create(_duration, -_delta, _height, _jumps); }

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    _previousPosition = _startPosition = target->getPosition();
}

void JumpBy::update(float time) {
    if (!_target) return;
    // frac is the progress within the current jump. With 2 jumps, time 0.25 gives 0.5 and time 1
    // gives 0, so the action ends at the offset with no height left over.
    const float frac = std::fmod(time * static_cast<float>(_jumps), 1.0f);
    // 4 * frac * (1 - frac) is a parabola that is 0 at both ends and 1 at 0.5, where the jump
    // reaches its full height.
    float y = _height * 4.0f * frac * (1.0f - frac);
    y += _delta.y * time;
    const float x = _delta.x * time;

    const Vec2 current = _target->getPosition();
    _startPosition += current - _previousPosition;
    const Vec2 position = _startPosition + Vec2(x, y);
    _target->setPosition(position);
    _previousPosition = position;
}

// ScaleTo

ScaleTo* ScaleTo::create(float duration, float s) { return create(duration, s, s, s); }

// The z scale is driven to 1, whatever it was at the start.
ScaleTo* ScaleTo::create(float duration, float sx, float sy) { return create(duration, sx, sy, 1.0f); }

ScaleTo* ScaleTo::create(float duration, float sx, float sy, float sz) {
    return autoreleasedIfInit(new ScaleTo(), [=](ScaleTo* a) { return a->initWithDuration(duration, sx, sy, sz); });
}

bool ScaleTo::initWithDuration(float duration, float sx, float sy, float sz) {
    ActionInterval::initWithDuration(duration);
    _endScaleX = sx;
    _endScaleY = sy;
    _endScaleZ = sz;
    return true;
}

ScaleTo* ScaleTo::clone() const { return create(_duration, _endScaleX, _endScaleY, _endScaleZ); }

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    _startScaleX = target->getScaleX();
    _startScaleY = target->getScaleY();
    _startScaleZ = target->getScaleZ();
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
    _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float time) {
    if (!_target) return;
    _target->setScaleX(_startScaleX + _deltaX * time);
    _target->setScaleY(_startScaleY + _deltaY * time);
    _target->setScaleZ(_startScaleZ + _deltaZ * time);
}

// ScaleBy

ScaleBy* ScaleBy::create(float duration, float s) { return create(duration, s, s, s); }

ScaleBy* ScaleBy::create(float duration, float sx, float sy, float sz) {
    return autoreleasedIfInit(new ScaleBy(), [=](ScaleBy* a) { return a->initWithDuration(duration, sx, sy, sz); });
}

ScaleBy* ScaleBy::clone() const { return create(_duration, _endScaleX, _endScaleY, _endScaleZ); }

// Scaling by 2 is undone by 0.5; a factor of 0 has no inverse and yields infinity.
ScaleBy* ScaleBy::reverse() const { return create(_duration, 1.0f / _endScaleX, 1.0f / _endScaleY, 1.0f / _endScaleZ); }

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    if (!target) return;
    // Here the end fields hold factors, not final scales, so the changes computed by ScaleTo are
    // replaced: scale 3 with factor 2 gives 3 * 2 - 3 = 3 and ends at 6. ScaleTo's update is
    // reused.
    _deltaX = _startScaleX * _endScaleX - _startScaleX;
    _deltaY = _startScaleY * _endScaleY - _startScaleY;
    _deltaZ = _startScaleZ * _endScaleZ - _startScaleZ;
}

// Blink

Blink* Blink::create(float duration, int blinks) {
    return autoreleasedIfInit(new Blink(), [=](Blink* a) { return a->initWithDuration(duration, blinks); });
}

bool Blink::initWithDuration(float duration, int blinks) {
    if (blinks < 0) {
        log("Blink::initWithDuration error:blinks should be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _times = blinks;
    return true;
}

Blink* Blink::clone() const { return create(_duration, _times); }

Blink* Blink::reverse() const { return create(_duration, _times); }

void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (!target) return;
    _originalState = target->isVisible();
}

// Puts back the visibility read at the start, since the blinking may break off in either state.
// The manager's remove operations do not call stop, so a blink removed halfway leaves the node as
// the last update set it.
void Blink::stop() {
    if (_target) _target->setVisible(_originalState);
    ActionInterval::stop();
}

void Blink::update(float time) {
    // Once the duration is up the visibility is left alone until stop restores it.
    if (!_target || isDone()) return;
    // With 0 blinks the slice is infinite and the node stays hidden.
    const float slice = 1.0f / static_cast<float>(_times);
    // Each blink is hidden in its first half and shown in the second: with 2 blinks the slice is
    // 0.5, so time 0.1 hides the node and time 0.3 shows it.
    const float m = std::fmod(time, slice);
    _target->setVisible(m > slice / 2.0f);
}

// FadeTo

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    return autoreleasedIfInit(new FadeTo(), [=](FadeTo* a) { return a->initWithDuration(duration, opacity); });
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity) {
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

FadeTo* FadeTo::clone() const { return create(_duration, _toOpacity); }

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) _fromOpacity = target->getOpacity();
}

void FadeTo::update(float time) {
    if (!_target) return;
    // Held as floats for the blend; a downward fade simply has a negative change, so 200 to 100 at
    // time 0.5 gives 150.
    const float from = _fromOpacity;
    const float to = _toOpacity;
    _target->setOpacity(lowByte(from + (to - from) * time));
}

// FadeIn

FadeIn* FadeIn::create(float duration) {
    return autoreleasedIfInit(new FadeIn(), [=](FadeIn* a) { return a->initWithDuration(duration, 255); });
}

FadeIn* FadeIn::clone() const { return create(_duration); }

FadeTo* FadeIn::reverse() const {
    FadeOut* action = FadeOut::create(_duration);
    // The reversed fade is linked to this action and asks for its start opacity when it begins, so
    // this action has to have started by then. A fade-in that began at 80 is undone by a fade-out
    // to 80, not 0.
    action->setReverseAction(const_cast<FadeIn*>(this));
    return action;
}

void FadeIn::startWithTarget(Node* target) {
    _toOpacity = _reverseAction ? _reverseAction->getStartOpacity() : 255;
    FadeTo::startWithTarget(target);
}

// FadeOut

FadeOut* FadeOut::create(float duration) {
    return autoreleasedIfInit(new FadeOut(), [=](FadeOut* a) { return a->initWithDuration(duration, 0); });
}

FadeOut* FadeOut::clone() const { return create(_duration); }

FadeTo* FadeOut::reverse() const {
    FadeIn* action = FadeIn::create(_duration);
    action->setReverseAction(const_cast<FadeOut*>(this));
    return action;
}

void FadeOut::startWithTarget(Node* target) {
    // Without a linked action the fade goes to 0; as the reverse of a fade-in it returns to that
    // fade's starting opacity.
    _toOpacity = _reverseAction ? _reverseAction->getStartOpacity() : 0;
    FadeTo::startWithTarget(target);
}

// TintTo

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    return autoreleasedIfInit(new TintTo(), [=](TintTo* a) { return a->initWithDuration(duration, red, green, blue); });
}

TintTo* TintTo::create(float duration, const Color3B& color) { return create(duration, color.r, color.g, color.b); }

bool TintTo::initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    ActionInterval::initWithDuration(duration);
    _to = Color3B(red, green, blue);
    return true;
}

TintTo* TintTo::clone() const { return create(_duration, _to); }

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) _from = target->getColor();
}

void TintTo::update(float time) {
    if (!_target) return;
    auto channel = [time](uint8_t from, uint8_t to) {
        // to - from is computed as int, so a falling channel works: 200 to 50 is -150, and time
        // 0.5 gives 125.
        return lowByte(static_cast<float>(from) + static_cast<float>(to - from) * time);
    };
    _target->setColor(Color3B(channel(_from.r, _to.r), channel(_from.g, _to.g), channel(_from.b, _to.b)));
}

} // namespace ember
