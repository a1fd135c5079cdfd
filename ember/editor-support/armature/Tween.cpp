/*
 * Drives one bone through a track of key frames, first blending from a starting pose and then
 * walking the frames. play() sets up the blend-in; onProgress() turns progress into a fraction of
 * the current span, and interpolateTo() writes the result into the bone's animated values. A span
 * is a start pose plus a difference, both owned here, while the target pose is borrowed from the
 * bone. setSpan() replaces the span and applies the display, order and blend state of its first
 * frame. play() has to come before any progress, since it sets the track and the frame counts.
 */
#include "ember/editor-support/armature/Tween.h"

#include <cmath>
#include <new>

#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/ArmatureAnimation.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/Bone.h"
#include "ember/editor-support/armature/DisplayManager.h"
#include "ember/editor-support/armature/TransformUtils.h"
#include "ember/editor-support/armature/internal/ArmatureMath.h"
#include "ember/core/Utils.h"
#include "ember/scene/TweenFunction.h"

namespace studio {

namespace {

// The custom curve reads four control points.
constexpr int kCustomCurveValues = 8;

} // namespace

Tween* Tween::create(Bone* bone) {
    Tween* tween = new (std::nothrow) Tween();
    if (tween && tween->init(bone)) {
        tween->autorelease();
        return tween;
    }
    delete tween;
    return nullptr;
}

Tween::~Tween() {
    ember::safeRelease(_spanStart);
    ember::safeRelease(_spanDelta);
}

// Can run again on the same tween: the old span poses are released before new ones are made. The
// bone must not be null.
bool Tween::init(Bone* bone) {
    ember::safeRelease(_spanStart);
    ember::safeRelease(_spanDelta);
    _spanStart = new FrameData();
    _spanDelta = new FrameData();
    _bone = bone;
    _target = bone->getAnimatedValues();
    _target->displayIndex = -1;
    _animation = bone->getArmature() ? bone->getArmature()->getAnimation() : nullptr;
    return true;
}

// With zero span frames no position passes the range test in advanceKeyFrames(), so its next call
// searches again from key frame 0.
void Tween::resetSpan() {
    _spanStartFrame = 0;
    _spanFrames = 0;
    _fromIndex = 0;
    _toIndex = 0;
}

void Tween::play(MovementBoneData* track, int durationTo, int durationTween, int loop, int easing) {
    ProcessBase::play(durationTo, durationTween, loop, easing);
    _loopType = loop ? EnterLoop : EnterOnce;
    resetSpan();
    const bool differentTrack = track != _track;
    _track = track;
    _frameCount = ember::utils::truncateToward0<int>(track->duration);

    FrameData* first = track->getFrameData(0);
    _target->displayIndex = first->displayIndex;

    Armature* armature = _bone->getArmature();
    ArmatureData* armatureData = armature ? armature->getArmatureData() : nullptr;
    // For these files the target is made relative to the bone's own data. A scale difference of 0
    // has to mean no scaling, so 1 is added back to each scale.
    if (armatureData && armatureData->dataVersion >= kVersionCombined) {
        TransformUtils::subtractSample(*_target, *_bone->getBoneData());
        _target->scaleX += 1;
        _target->scaleY += 1;
    }

    if (_frameCount == 0) {
        _loopType = SingleFrame;
        setSpan(durationTo == 0 ? first : _target, first, true);
        _keyFrameEasing = 0;
    } else if (track->frames.size() > 1) {
        _bodyFrames = ember::utils::truncateToward0<int>(float(durationTween) * track->scale);
        // A delayed loop blends towards the pose where it will start: a delay of 0.25 aims at 0.75
        // of the track. _spanDelta holds that pose only until setSpan() has turned it into a
        // difference.
        if (loop && track->delay != 0) {
            setSpan(_target, interpolateTo(advanceKeyFrames(1 - track->delay), _spanDelta), true);
        } else {
            setSpan(differentTrack && durationTo != 0 ? _target : first, first, true);
        }
    }
    interpolateTo(0);
}

void Tween::onProgress(float p) {
    bool completed = false;
    if (p >= 1) {
        switch (_loopType) {
            case EnterOnce:
                _loopType = Once;
                // Progress beyond the blend-in carries over into the body: 1.2 over 10 blend
                // frames, with 40 body frames, becomes 0.2 * 10 / 40 = 0.05, which is frame 2.
                if (_bodyFrames > 0) {
                    p = (p - 1) * float(_phaseFrames) / float(_bodyFrames);
                    _progress = p;
                    if (p < 1) {
                        _phaseFrames = _bodyFrames;
                        _currentFrame = p * float(_bodyFrames);
                        resetSpan();
                        break;
                    }
                }
                completed = true;
                break;
            case Once:
                completed = true;
                break;
            case EnterLoop:
                _loopType = Loop;
                _phaseFrames = _bodyFrames < 2 ? 1 : _bodyFrames;
                if (_track->delay == 0) {
                    _progress = _currentFrame = 0;
                } else {
                    _currentFrame = (1 - _track->delay) * float(_phaseFrames);
                    _progress = _currentFrame / float(_phaseFrames);
                }
                p = _progress;
                resetSpan();
                break;
            default:
                if (_phaseFrames > 0) _currentFrame = std::fmod(_currentFrame, float(_phaseFrames));
                break;
        }
        if (completed) {
            _progress = 1;
            _completed = true;
            _playing = false;
            p = 1;
        }
    }

    // Negative loop types ease directly over the span set by play(), along a quarter sine: 0.5
    // becomes about 0.71. The others look up their key frames instead.
    if (_loopType < 0 && p < 1) {
        p = float(std::sin(double(p) * (kPi / 2)));
        _progress = p;
    }
    if (_loopType >= 0) p = advanceKeyFrames(p);
    if (_keyFrameEasing != kTweenNone) interpolateTo(p);
}

// When just one end is hidden (negative display index), the span holds the visible end's pose,
// with `to` subtracted from itself, rather than moving to or from the hidden one.
void Tween::setSpan(FrameData* from, FrameData* to, bool limit) {
    if (from->displayIndex < 0 && to->displayIndex >= 0) {
        _spanStart->copy(to);
        _spanDelta->subtract(to, to, limit);
    } else if (to->displayIndex < 0 && from->displayIndex >= 0) {
        _spanStart->copy(from);
        _spanDelta->subtract(to, to, limit);
    } else {
        _spanStart->copy(from);
        _spanDelta->subtract(from, to, limit);
    }
    // An untweened frame is copied whole. The target's flag is then set again, so that a later
    // blend starting from the target is not held still by interpolateTo().
    if (!from->tweened) {
        _target->copy(from);
        _target->tweened = true;
    }
    enterKeyFrame(from);
}

void Tween::enterKeyFrame(FrameData* frame) {
    if (!frame) return;
    DisplayManager* displays = _bone->getDisplayManager();
    if (!displays->isDisplayLocked()) _bone->showDisplay(frame->displayIndex, false);
    _target->zOrder = frame->zOrder;
    _bone->updateDrawOrder();
    _bone->setBlendFunc(frame->blendFunc);
    Armature* nested = _bone->getNestedArmature();
    if (nested && !frame->movementName.empty()) nested->getAnimation()->play(frame->movementName, -1, -1);
}

// Each value is start + fraction * difference: 10 with a difference of 20 gives 15 at 0.25. `node`
// may be _spanDelta itself, since each field is read before it is overwritten.
FrameData* Tween::interpolateTo(float fraction, FrameData* node) {
    if (!node) node = _target;
    if (!_spanStart->tweened) fraction = 0;
    node->x = std::fmaf(fraction, _spanDelta->x, _spanStart->x);
    node->y = std::fmaf(fraction, _spanDelta->y, _spanStart->y);
    node->scaleX = std::fmaf(fraction, _spanDelta->scaleX, _spanStart->scaleX);
    node->scaleY = std::fmaf(fraction, _spanDelta->scaleY, _spanStart->scaleY);
    node->skewX = std::fmaf(fraction, _spanDelta->skewX, _spanStart->skewX);
    node->skewY = std::fmaf(fraction, _spanDelta->skewY, _spanStart->skewY);
    _bone->setTransformDirty(true);
    if (_spanDelta->hasColor) interpolateColorTo(fraction, node);
    return node;
}

void Tween::interpolateColorTo(float fraction, FrameData* node) {
    node->a = int(float(_spanStart->a) + fraction * float(_spanDelta->a));
    node->r = int(float(_spanStart->r) + fraction * float(_spanDelta->r));
    node->g = int(float(_spanStart->g) + fraction * float(_spanDelta->g));
    node->b = int(float(_spanStart->b) + fraction * float(_spanDelta->b));
    _bone->updateColor();
}

float Tween::advanceKeyFrames(float p) {
    if (p > 1 && _track->delay != 0) p = std::fmod(p, 1.0f);
    const float played = float(_frameCount - 1) * p;

    // The span found last time is kept while the position stays in it; its end frame is excluded.
    if (!(played >= float(_spanStartFrame) && played < float(_spanStartFrame + _spanFrames))) {
        auto& frames = _track->frames;
        const int count = int(frames.size());
        FrameData* firstFrame = frames.at(0);
        FrameData* lastFrame = frames.at(size_t(count - 1));
        if (played < float(firstFrame->startFrame)) {
            setSpan(firstFrame, firstFrame, true);
            return _progress;
        }
        if (played >= float(lastFrame->startFrame)) {
            // On first reaching the last key frame the walk below still runs, so events of frames
            // on the way are queued; later calls just hold that frame.
            if (_pastLastKeyFrame) {
                setSpan(lastFrame, lastFrame, true);
                return _progress;
            }
            _pastLastKeyFrame = true;
        } else {
            _pastLastKeyFrame = false;
        }

        FrameData* from = nullptr;
        FrameData* to = nullptr;
        // Bounded: key frames out of order in a damaged file must not spin for ever.
        for (int steps = 0; steps <= 2 * count; ++steps) {
            // Key frames stepped over queue their events too, even when one update jumps several.
            // With frames at 0, 10 and 20, a search from the start for position 12 passes 0 and
            // stops at 10, giving a span of 10 frames and a fraction of 0.2.
            _fromIndex = _toIndex;
            from = frames.at(size_t(_fromIndex));
            _spanStartFrame = from->startFrame;
            _toIndex = _fromIndex + 1 >= count ? 0 : _fromIndex + 1;
            to = frames.at(size_t(_toIndex));
            if (!from->eventName.empty() && _animation && !_animation->isFrameEventsSuppressed())
                _animation->queueFrameEvent(_bone, from->eventName, from->startFrame, int(played));
            if (played == float(from->startFrame) || (_pastLastKeyFrame && _fromIndex == count - 1)) break;
            if (!(played < float(from->startFrame) || played >= float(to->startFrame))) break;
        }
        _spanFrames = to->startFrame - from->startFrame;
        _keyFrameEasing = from->easing;
        setSpan(from, to, false);
    }

    // A span of no frames (a one-frame movement) stays at its start.
    const float fraction = _spanFrames == 0 ? 0 : (played - float(_spanStartFrame)) / float(_spanFrames);
    // The key frame's own easing wins; 0 falls back to the one given to play().
    const int curve = _keyFrameEasing != 0 ? _keyFrameEasing : _easing;
    if (curve == 0 || curve == kTweenNone || _pastLastKeyFrame) return fraction;
    const float* params = _spanStart->easingParams;
    // A custom curve short of its eight values is passed null instead of an incomplete array.
    if (curve == -1 && _spanStart->easingParamCount < kCustomCurveValues) params = nullptr;
    return ember::easeByTweenType(curve, params, fraction);
}

void Tween::playFromFrame(int frameIndex) {
    seekFrame(frameIndex);
    resetSpan();
    _playing = true;
    _paused = false;
    _completed = false;
    // A track of one frame has nowhere to go: it stays at its start.
    _progress = _frameCount > 1 ? float(_frameIndex) / float(_frameCount - 1) : 0;
    _currentFrame = float(_phaseFrames) * _progress;
}

void Tween::pauseAtFrame(int frameIndex) {
    playFromFrame(frameIndex);
    // Must follow playFromFrame(), which clears the paused flag.
    pause();
}

} // namespace studio
