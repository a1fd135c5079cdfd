/*
 * Keeps the play state and frame position that derived classes build on. play starts a phase, the
 * owner calls update with the seconds passed, and each accepted step ends in onProgress, where a
 * derived class does its own work. A new object is paused and completed, so updates do nothing
 * until play is called and _frameCount is above zero.
 */
#pragma once

#include "ember/core/Ref.h"

namespace studio {

enum LoopType {
    SingleFrame = -4,
    // This and EnterLoop mark the blend-in; seekFrame turns them into Once and Loop.
    EnterOnce = -3,
    EnterLoop = -2,
    Loop = 0,
    LoopBack = 1,
    Once = 2,
};

// The frame clock shared by an armature's animation and its bones' tweens: animation
// time runs at 60 frames per second times the time scale, in a blend-in phase of
// `durationTo` frames, then the body.
class ProcessBase : public ember::Ref {
public:
    ~ProcessBase() override = default;

    virtual void play(int durationTo, int durationTween, int loop, int easing);
    virtual void pause();
    virtual void resume();
    virtual void stop();
    virtual void update(float dt);
    virtual int getCurrentFrameIndex();
    virtual void setTimeScale(float timeScale) { _timeScale = timeScale; }
    virtual float getTimeScale() const { return _timeScale; }
    virtual void setPaused(bool paused) { _paused = paused; }
    virtual bool isPaused() const { return _paused; }
    virtual void setCompleted(bool completed) { _completed = completed; }
    virtual bool isCompleted() const { return _completed; }
    virtual void setPlaying(bool playing) { _playing = playing; }
    virtual bool isPlaying() const { return _playing; }
    virtual float getProgress() const { return _progress; }
    virtual int getFrameCount() const { return _frameCount; }
    virtual void seekFrame(int frameIndex);

    int getLoopType() const { return _loopType; }
    float getCurrentFrame() const { return _currentFrame; }
    int getPhaseFrames() const { return _phaseFrames; }
    int getBodyFrames() const { return _bodyFrames; }

protected:
    ProcessBase() = default;
    virtual void onProgress(float progress) {}

    float _timeScale = 1;
    bool _paused = true;
    bool _completed = true;
    bool _playing = false;
    // Share of the phase done; it can pass 1 on the step that ends a phase.
    float _progress = 0;
    int _frameCount = 0;
    int _loopType = LoopBack;
    int _easing = 0;
    // Seconds per frame, the divisor that turns elapsed time into frames.
    float _frameInterval = 1.0f / 60;
    int _bodyFrames = 0;
    // Fractional position within the phase, kept below _phaseFrames by the wrap in update.
    float _currentFrame = 0;
    int _frameIndex = 0;
    // Length of the phase now running: durationTo after play, _bodyFrames after a seek.
    int _phaseFrames = 0;
};

} // namespace studio
