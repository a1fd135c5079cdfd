/*
 * Advances a frame counter by elapsed time and reports the share of the current phase that is done
 * through onProgress.
 */
#include "ember/editor-support/armature/ProcessBase.h"

#include <cmath>

namespace studio {

// The tween length and loop arguments are ignored at this level.
void ProcessBase::play(int durationTo, int, int, int easing) {
    _paused = false;
    _completed = false;
    _playing = true;
    _currentFrame = 0;
    _phaseFrames = durationTo;
    _easing = easing;
}

void ProcessBase::pause() {
    _paused = true;
    _playing = false;
}

void ProcessBase::resume() {
    _paused = false;
    _playing = true;
}

void ProcessBase::stop() {
    _completed = true;
    _playing = false;
}

void ProcessBase::update(float dt) {
    // A step longer than a second (a stall, a debugger) is dropped rather than jumped.
    if (_completed || _paused || _frameCount <= 0 || dt > 1) return;
    if (_phaseFrames <= 0) {
        _progress = 1;
        _currentFrame = 0;
    } else {
        // With 1/60 s per frame and time scale 1, a step of 0.05 s adds 3 frames. In a phase of
        // 10, frame 9 becomes 12: progress is 1.2, passed on unclamped, and the counter wraps to
        // 2.
        const float frames = _currentFrame + _timeScale * (dt / _frameInterval);
        _progress = frames / float(_phaseFrames);
        _currentFrame = std::fmod(frames, float(_phaseFrames));
    }
    onProgress(_progress);
}

int ProcessBase::getCurrentFrameIndex() {
    // Truncates: 11 frames at progress 0.55 give 5.5, so index 5.
    _frameIndex = int(float(_frameCount - 1) * _progress);
    return _frameIndex;
}

void ProcessBase::seekFrame(int frameIndex) {
    // Seeking skips the blend-in, so the phase length becomes that of the body.
    if (_loopType == EnterOnce) _loopType = Once;
    if (_loopType == EnterLoop) _loopType = Loop;
    _frameIndex = frameIndex;
    _phaseFrames = _bodyFrames;
}

} // namespace studio
