/*
 * Starts movements on an armature, advances them and reports their events. play looks a movement
 * up by name, starts the clock inherited from ProcessBase and gathers in _activeTweens the tweens
 * of the bones that have a track; pause, resume, stop and update then work on that list.
 * onProgress handles the end of a phase: it switches the loop type, queues movement events and
 * moves a playlist on. update steps the clock, then the tweens, and empties the event queues last.
 * Animation data must be set before anything is played by index.
 */
#include "ember/editor-support/armature/ArmatureAnimation.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "ember/core/Log.h"
#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/Bone.h"
#include "ember/editor-support/armature/DisplayManager.h"
#include "ember/editor-support/armature/Tween.h"

namespace studio {

// The result is autoreleased, so a caller that wants to keep it must retain it. A failed
// allocation or init gives null, and deleting a null pointer does nothing.
ArmatureAnimation* ArmatureAnimation::create(Armature* armature) {
    auto* animation = new (std::nothrow) ArmatureAnimation();
    if (animation && animation->init(armature)) {
        animation->autorelease();
        return animation;
    }
    delete animation;
    return nullptr;
}

// Gives back the two references this class takes. The armature, the tweens and the event targets
// are held as bare pointers and are not released.
ArmatureAnimation::~ArmatureAnimation() {
    ember::safeRelease(_animationData);
    ember::safeRelease(_userObject);
}

bool ArmatureAnimation::init(Armature* armature) {
    _armature = armature;
    _activeTweens.clear();
    return true;
}

// The tweens keep a paused state of their own, so they are paused along with the clock. Tweens of
// bones without a track in this movement are not in the list and stay untouched.
void ArmatureAnimation::pause() {
    for (Tween* tween : _activeTweens) tween->pause();
    ProcessBase::pause();
}

void ArmatureAnimation::resume() {
    for (Tween* tween : _activeTweens) tween->resume();
    ProcessBase::resume();
}

void ArmatureAnimation::stop() {
    for (Tween* tween : _activeTweens) tween->stop();
    // The list is emptied only after each tween has been stopped. From here on pause and resume
    // reach no tween until play fills it again.
    _activeTweens.clear();
    ProcessBase::stop();
}

void ArmatureAnimation::setAnimationData(AnimationData* data) { ember::assignRetained(_animationData, data); }
void ArmatureAnimation::setUserObject(ember::Ref* userObject) { ember::assignRetained(_userObject, userObject); }

ssize_t ArmatureAnimation::getMovementCount() const {
    return _animationData ? ssize_t(_animationData->movementNames.size()) : 0;
}

void ArmatureAnimation::setSpeedScale(float speedScale) {
    if (speedScale == _speedScale) return;
    _speedScale = speedScale;
    // The effective rate is the caller's scale times the movement's own: 2 with a movement scale
    // of 0.5 gives 1. A nested armature receives that product as its speed scale and multiplies it
    // by its own movement's scale, so a nested scale of 0.5 ends at 0.5.
    _timeScale = _movementData ? _speedScale * _movementData->scale : _speedScale;
    for (const auto& entry : _armature->getBones()) {
        Bone* bone = entry.second;
        bone->getTween()->setTimeScale(_timeScale);
        if (Armature* nested = bone->getNestedArmature()) nested->getAnimation()->setSpeedScale(_timeScale);
    }
}

void ArmatureAnimation::play(const std::string& animationName, int durationTo, int loop) {
    // An empty name or absent data returns before any state changes, so the current movement
    // carries on.
    if (animationName.empty() || !_animationData) return;
    _movementData = _animationData->getMovement(animationName);
    if (!_movementData) return;

    _frameCount = _movementData->duration;
    _movementID = animationName;
    _timeScale = _speedScale * _movementData->scale;
    // Only -1 asks for the movement's own value; 0 is kept as a real length.
    durationTo = durationTo == -1 ? _movementData->durationTo : durationTo;
    // A durationTween of 0 means the body lasts as long as the movement has frames: duration 10
    // gives 10, while a durationTween of 20 stretches the same movement to 20.
    const int body = _movementData->durationTween == 0 ? _movementData->duration : _movementData->durationTween;
    const int easing = _movementData->easing;
    loop = loop < 0 ? (_movementData->loop ? 1 : 0) : loop;
    // A direct call to play thus ends a running playlist. playNextInList sets the flag again after
    // its own call.
    _playlistActive = false;

    ProcessBase::play(durationTo, body, loop, easing);
    if (_frameCount == 0) {
        _loopType = SingleFrame;
    } else {
        // Both types begin with the entry phase of durationTo; onProgress changes them to Loop or
        // Once when that phase ends.
        _loopType = loop ? EnterLoop : EnterOnce;
        _bodyFrames = body;
    }

    _activeTweens.clear();
    for (const auto& entry : _armature->getBones()) {
        Bone* bone = entry.second;
        MovementBoneData* track = _movementData->getMovementBoneData(bone->getName());
        Tween* tween = bone->getTween();
        if (track && !track->frames.empty()) {
            _activeTweens.push_back(tween);
            // The length is written into the movement data itself, before the tween is handed the
            // track.
            track->duration = float(_movementData->duration);
            tween->play(track, durationTo, body, loop, easing);
            tween->setTimeScale(_timeScale);
            if (Armature* nested = bone->getNestedArmature()) nested->getAnimation()->setSpeedScale(_timeScale);
        } else if (!bone->isIgnoreMissingTrack()) {
            bone->getDisplayManager()->showDisplay(-1, false);
            tween->stop();
        }
    }
    // Updates the armature with a zero step, so the new movement takes hold without any time
    // passing.
    _armature->update(0);
}

void ArmatureAnimation::playAt(int animationIndex, int durationTo, int loop) {
    playByIndex(animationIndex, durationTo, loop);
}

void ArmatureAnimation::playByIndex(int animationIndex, int durationTo, int loop) {
    const std::vector<std::string>& names = _animationData->movementNames;
    if (animationIndex < 0 || size_t(animationIndex) >= names.size()) {
        ember::log("ArmatureAnimation: no movement at index %d", animationIndex);
        return;
    }
    play(names[size_t(animationIndex)], durationTo, loop);
}

void ArmatureAnimation::playList(const std::vector<std::string>& movementNames, int durationTo, bool loop) {
    _playlist = movementNames;
    _playlistLoop = loop;
    _playlistDurationTo = durationTo;
    // Must be set before playNextInList, which returns at once while the flag is false.
    _playlistActive = true;
    _playlistIndex = 0;
    playNextInList();
}

void ArmatureAnimation::playListByIndex(const std::vector<int>& movementIndexes, int durationTo, bool loop) {
    std::vector<std::string> names;
    const std::vector<std::string>& all = _animationData->movementNames;
    for (int index : movementIndexes) {
        if (index < 0 || size_t(index) >= all.size()) {
            ember::log("ArmatureAnimation: no movement at index %d", index);
            // One bad index drops the whole request before the stored playlist or the current
            // movement is touched.
            return;
        }
        names.push_back(all[size_t(index)]);
    }
    playList(names, durationTo, loop);
}

void ArmatureAnimation::playNextInList() {
    if (!_playlistActive) return;
    if (_playlistLoop) {
        if (_playlist.empty()) return;
        const std::string name = _playlist[size_t(_playlistIndex)];
        // Advances before playing and wraps at the end: in a list of three, index 2 would become 3
        // and goes back to 0.
        _playlistIndex = size_t(_playlistIndex + 1) >= _playlist.size() ? 0 : _playlistIndex + 1;
        // Loop is forced to 0 so that the movement ends through the Once case of onProgress, which
        // calls back here. A looping movement would never hand over to the next name.
        play(name, _playlistDurationTo, 0);
    } else if (size_t(_playlistIndex) < _playlist.size()) {
        const std::string name = _playlist[size_t(_playlistIndex)];
        ++_playlistIndex;
        play(name, _playlistDurationTo, 0);
    }
    // play has just cleared the flag; without this line the list would stop after one movement.
    _playlistActive = true;
}

void ArmatureAnimation::playFromFrame(int frameIndex) {
    // Valid frames run from 0 to duration - 1; anything else leaves playback as it is.
    if (frameIndex < 0 || !_movementData || frameIndex >= _movementData->duration) return;
    // The old value is saved because a frame event callback may call this while the flag is
    // already true; it must still be true on return.
    const bool suppressed = _suppressFrameEvents;
    _suppressFrameEvents = true;
    _playing = true;
    _paused = _completed = false;
    ProcessBase::seekFrame(frameIndex);
    // A movement of one frame has nowhere to go: it stays at its start.
    _progress = _movementData->duration > 1 ? float(_frameIndex) / float(_movementData->duration - 1) : 0;
    // Scales the progress to the current phase: at frame index 5 of an 11-frame movement progress
    // is 0.5, so a phase of 20 frames stands at 10.
    _currentFrame = float(_phaseFrames) * _progress;
    for (Tween* tween : _activeTweens) tween->playFromFrame(frameIndex);
    _armature->update(0);
    _suppressFrameEvents = suppressed;
}

void ArmatureAnimation::pauseAtFrame(int frameIndex) {
    playFromFrame(frameIndex);
    // Pausing has to come second, since playFromFrame clears the paused state.
    pause();
}

void ArmatureAnimation::update(float dt) {
    ProcessBase::update(dt);
    // A tween may restart the movement of a nested armature, never this list.
    const std::vector<Tween*> tweens = _activeTweens;
    // The copy is taken after the clock step, so if that step started another movement, it is the
    // new movement's tweens that run.
    for (Tween* tween : tweens) tween->update(dt);

    if (!_frameEventQueue.empty() || !_movementEventQueue.empty()) {
        // Callbacks may drop the last other reference; the armature lives to the frame's end.
        _armature->retain();
        _armature->autorelease();
    }
    while (!_frameEventQueue.empty()) {
        FrameEventRecord record = _frameEventQueue.front();
        // The record is copied and popped before the callbacks run, so a nested update cannot
        // deliver it twice. Events queued by a callback are still handled by this loop.
        _frameEventQueue.pop();
        _suppressFrameEvents = true;
        if (_frameEventTarget && _frameEventCallback)
            (_frameEventTarget->*_frameEventCallback)(record.bone, record.frameEventName, record.originFrameIndex,
                                                      record.currentFrameIndex);
        if (_frameEventListener)
            _frameEventListener(record.bone, record.frameEventName, record.originFrameIndex, record.currentFrameIndex);
        _suppressFrameEvents = false;
    }
    // Movement events follow all frame events. A frame event queued by one of these callbacks
    // waits for the next update.
    while (!_movementEventQueue.empty()) {
        MovementEventRecord record = _movementEventQueue.front();
        _movementEventQueue.pop();
        if (_movementEventTarget && _movementEventCallback)
            (_movementEventTarget->*_movementEventCallback)(record.armature, record.movementType, record.movementID);
        if (_movementEventListener) _movementEventListener(record.armature, record.movementType, record.movementID);
    }
}

void ArmatureAnimation::onProgress(float progress) {
    if (progress < 1) return;
    switch (_loopType) {
        case Once:
            _progress = 1;
            // The finished state is set before playNextInList, because play may restart the clock
            // there and the new movement must not be marked complete.
            _completed = true;
            _playing = false;
            queueMovementEvent(_armature, COMPLETE, _movementID);
            playNextInList();
            break;
        case EnterOnce:
            _loopType = Once;
            // Carries the overrun into the body: progress 1.25 over 8 entry frames leaves 2
            // frames, which is 0.2 of a 10-frame body.
            _currentFrame = (_progress - 1) * float(_phaseFrames);
            _progress = _bodyFrames > 0 ? _currentFrame / float(_bodyFrames) : 1;
            if (_progress >= 1) break;
            _phaseFrames = _bodyFrames;
            queueMovementEvent(_armature, START, _movementID);
            break;
        case EnterLoop:
            _loopType = Loop;
            _progress = std::fmod(_progress, 1.0f);
            // Keeps the overrun, so frame 10 of an 8-frame phase becomes 2. The zero test is
            // needed because fmod by zero gives NaN.
            _currentFrame = _phaseFrames == 0 ? 0 : std::fmod(_currentFrame, float(_phaseFrames));
            // A body of 0 or 1 frames becomes a phase of 1, so later laps have a length to wrap
            // on.
            _phaseFrames = _bodyFrames < 2 ? 1 : _bodyFrames;
            queueMovementEvent(_armature, START, _movementID);
            break;
        default:
            if (_phaseFrames > 0) _currentFrame = std::fmod(_currentFrame, float(_phaseFrames));
            queueMovementEvent(_armature, LOOP_COMPLETE, _movementID);
            break;
    }
}

void ArmatureAnimation::setMovementEventCallback(ember::Ref* target, SEL_MovementEventCallFunc callback) {
    _movementEventTarget = target;
    _movementEventCallback = callback;
}

void ArmatureAnimation::setFrameEventCallback(ember::Ref* target, SEL_FrameEventCallFunc callback) {
    _frameEventTarget = target;
    _frameEventCallback = callback;
}

void ArmatureAnimation::setMovementEventListener(
    const std::function<void(Armature*, MovementEventType, const std::string&)>& listener) {
    _movementEventListener = listener;
}

void ArmatureAnimation::setFrameEventListener(
    const std::function<void(Bone*, const std::string&, int, int)>& listener) {
    _frameEventListener = listener;
}

void ArmatureAnimation::queueMovementEvent(Armature* armature, MovementEventType type,
                                           const std::string& movementName) {
    // An event nobody listens for is dropped here, so a listener set later does not receive
    // earlier ones.
    if ((_movementEventTarget && _movementEventCallback) || _movementEventListener)
        _movementEventQueue.push(MovementEventRecord{armature, type, movementName});
}

void ArmatureAnimation::queueFrameEvent(Bone* bone, const std::string& eventName, int originFrame, int currentFrame) {
    if ((_frameEventTarget && _frameEventCallback) || _frameEventListener)
        _frameEventQueue.push(FrameEventRecord{bone, eventName, originFrame, currentFrame});
}

} // namespace studio
