/*
 * Steps a sprite through an animation's frames by comparing the action's progress with a table of
 * frame start times. initWithAnimation builds that table, as fractions of one loop, and sets a
 * duration that covers all loops. startWithTarget rewinds the position and may keep the sprite's
 * present frame, update shows the frames that have come due, and stop puts the kept frame back.
 * _nextFrame and _executedLoops carry the position from one update to the next, so init has to
 * come before start, and start before update.
 */
#include "ember/scene/Animate.h"

#include <cmath>
#include <new>

#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/Log.h"
#include "ember/scene/Animation.h"
#include "ember/scene/AnimationFrame.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrame.h"

namespace ember {

Animate* Animate::create(Animation* animation) {
    auto* action = new (std::nothrow) Animate();
    // A failed init falls through to the delete, which also accepts the null of a failed
    // allocation.
    if (action && action->initWithAnimation(animation)) {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

Animate::~Animate() {
    safeRelease(_animation);
    safeRelease(_origFrame);
    safeRelease(_frameDisplayedEvent);
}

void Animate::setAnimation(Animation* animation) {
    // The split times and the duration stay as initWithAnimation computed them; changing the
    // pointer does not rebuild them.
    if (_animation != animation) assignRetained(_animation, animation);
}

bool Animate::initWithAnimation(Animation* animation) {
    if (!animation) {
        log("Animate::initWithAnimation: argument Animation must be non-nullptr");
        return false;
    }
    const float singleDuration = animation->getDuration();
    // The action lasts for all loops together: a pass of 2 seconds with 3 loops gives 6 seconds.
    if (!ActionInterval::initWithDuration(singleDuration * static_cast<float>(animation->getLoops()))) return false;
    _nextFrame = 0;
    setAnimation(animation);
    safeRelease(_origFrame);
    _executedLoops = 0;

    const auto& frames = animation->getFrames();
    _splitTimes.clear();
    _splitTimes.reserve(frames.size());
    float accumulatedUnits = 0.0f;
    const float newUnitOfTimeValue = singleDuration / animation->getTotalDelayUnits();
    for (AnimationFrame* frame : frames) {
        // Stored before the frame's own units are added, so a value is the frame's start. Units of
        // 1, 2 and 1 at 0.5 seconds make a pass of 2 seconds and the split times 0, 0.25 and 0.75.
        _splitTimes.push_back(accumulatedUnits * newUnitOfTimeValue / singleDuration);
        accumulatedUnits += frame->getDelayUnits();
    }
    return true;
}

// The animation is cloned too, so a later change of loops or delay on one action's animation does
// not reach the other's.
Animate* Animate::clone() const { return Animate::create(_animation->clone()); }

Animate* Animate::reverse() const {
    const auto& frames = _animation->getFrames();
    Vector<AnimationFrame*> reversed(frames.size());
    // Frames keep their own delay units while their order turns round: units 1 and 3 start at 0
    // and 0.25, reversed they start at 0 and 0.75.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        AnimationFrame* copy = (*it)->clone();
        if (!copy) break;
        reversed.pushBack(copy);
    }
    Animation* animation = Animation::create(reversed, _animation->getDelayPerUnit(), _animation->getLoops());
    if (!animation) return nullptr;
    // Animation::create takes no restore flag, so it has to be carried over separately.
    animation->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return Animate::create(animation);
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The cast is unchecked: the target has to be a Sprite.
    auto* sprite = static_cast<Sprite*>(target);
    safeRelease(_origFrame);
    if (_animation->getRestoreOriginalFrame()) {
        _origFrame = sprite->getSpriteFrame();
        // Held by a reference of its own, because update replaces this frame on the sprite.
        safeRetain(_origFrame);
    }
    _nextFrame = 0;
    _executedLoops = 0;
}

void Animate::stop() {
    if (_animation->getRestoreOriginalFrame() && _target && _origFrame) {
        auto* sprite = static_cast<Sprite*>(_target);
        // The blend function is saved and set again so that changing the frame cannot alter the
        // sprite's blending.
        const BlendFunc blend = sprite->getBlendFunc();
        sprite->setSpriteFrame(_origFrame);
        sprite->setBlendFunc(blend);
    }
    // The base class stops last, since the restore above still needs _target.
    ActionInterval::stop();
}

void Animate::update(float t) {
    // A progress of 1 is used as it is, so the last update shows every frame left.
    if (t < 1.0f) {
        // Progress over the whole action becomes loop number plus position in the loop: with 3
        // loops, 0.5 becomes 1.5, which is loop 1 at 0.5.
        t *= static_cast<float>(_animation->getLoops());
        const auto loopNumber = static_cast<unsigned int>(t);
        if (loopNumber > _executedLoops) {
            _nextFrame = 0;
            ++_executedLoops;
        }
        t = std::fmod(t, 1.0f);
    }

    // One call shows all frames that are due, so after a long step the sprite ends on the latest
    // of them, and passed frames with user information still send their event.
    const auto& frames = _animation->getFrames();
    const int numberOfFrames = static_cast<int>(frames.size());
    const int splitCount = static_cast<int>(_splitTimes.size());
    auto* sprite = static_cast<Sprite*>(_target);

    // Frames added to the animation after init have no split time and are never shown.
    for (int i = _nextFrame; i < numberOfFrames && i < splitCount; ++i) {
        // Written so that a split time that is not a number (a loop of no length) shows nothing.
        if (!(_splitTimes[static_cast<size_t>(i)] <= t)) break;

        AnimationFrame* frame = frames.at(static_cast<size_t>(i));
        _currFrameIndex = i;
        // A frame without a sprite frame leaves the picture as it is, but still takes its time and
        // can send its event.
        if (SpriteFrame* spriteFrame = frame->getSpriteFrame()) {
            const BlendFunc blend = sprite->getBlendFunc();
            sprite->setSpriteFrame(spriteFrame);
            sprite->setBlendFunc(blend);
        }

        const ValueMap& info = frame->getUserInfo();
        if (!info.empty()) {
            if (!_frameDisplayedEvent) _frameDisplayedEvent = new (std::nothrow) EventCustom(kFrameDisplayedEvent);
            if (_frameDisplayedEvent) {
                _frameDisplayedEventInfo.target = _target;
                // Points into the frame's own map, and the event data is reused for the next
                // frame, so a listener should copy what it wants to keep.
                _frameDisplayedEventInfo.userInfo = &info;
                _frameDisplayedEvent->setUserData(&_frameDisplayedEventInfo);
                EventDispatcher::getCurrent()->dispatchEvent(_frameDisplayedEvent);
            }
        }
        _nextFrame = i + 1;
    }
}

} // namespace ember
