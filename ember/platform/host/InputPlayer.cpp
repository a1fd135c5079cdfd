/*
 * Plays scripted events in order from one cursor: those due by the given frame reach the host
 * until a wait, or a capture of an undrawn frame, holds the cursor. Frames spent in a met wait
 * push all later events back by as much. Failure is sticky: it stops later waits and asks the host
 * to quit with code 1. deliverDue() must be called again as frames pass, since a held event is
 * retried only there.
 */
#include "ember/platform/host/InputPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "ember/core/Log.h"

namespace ember {
namespace host {

InputPlayer::InputPlayer(std::vector<InputEvent> events, std::string scriptName)
    : _events(std::move(events)), _scriptName(std::move(scriptName)), _clock([]() {
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      }) {}

void InputPlayer::deliverDue(Host& host, long frame) {
    while (_next < _events.size() && _events[_next].frame + _shift <= frame) {
        const InputEvent& event = _events[_next];
        if (event.kind == InputEvent::Kind::WAIT && !waitMet(host, event, frame)) return;
        const bool looks = event.kind == InputEvent::Kind::SCREENSHOT || event.kind == InputEvent::Kind::DUMP;
        // The cursor stays put, so the capture and everything after it are tried again on the next
        // call. Frames lost here are not added to _shift.
        if (looks && _frameDrawn && !_frameDrawn()) {
            _wantsDrawnFrame = true;
            return;
        }
        if (looks) _wantsDrawnFrame = false;
        ++_next;
        if (event.kind != InputEvent::Kind::WAIT) deliver(host, event);
    }
}

// Runs in two stages: first the wait's frames, then its seconds by the clock. The probe is asked
// in both, so a wait can be met early.
bool InputPlayer::waitMet(Host& host, const InputEvent& wait, long frame) {
    if (_failed) return false;
    const double now = _clock();
    if (!_waiting) {
        _waiting = true;
        _waitFrom = frame;
        _clockStarted = false;
        _movingFrames = 0;
    }
    const bool met = _probe && _probe(wait);
    if (met) {
        _waiting = false;
        // A wait first tried at frame 100 and met at 140 adds 40, so an event scripted for 120
        // comes due at 160.
        _shift += frame - _waitFrom;
        // What a FRAMES+SECONDS deadline of this wait would budget; never its words, which a
        // later log wait would find.
        log("input: %s:%d: met after %ld frames", _scriptName.c_str(), wait.line, frame - _waitFrom);
        return true;
    }
    // With 60 frames, a wait begun at frame 100 starts its clock at 160, so slow drawing doesn't
    // eat into the seconds.
    if (_probe && frame - _waitFrom < wait.waitFrames) return false;
    if (_probe && !_clockStarted) {
        _clockStarted = true;
        _deadline = now + wait.waitSeconds;
    }
    // A moving node keeps renewing the deadline, but for a bounded number of calls: 2 seconds
    // allow 120. After that the last deadline runs out by the clock, so an endless animation still
    // fails the wait.
    if (wait.waitFor == InputEvent::WaitFor::STILL && _moving && _moving(wait) &&
        ++_movingFrames <= static_cast<long>(wait.waitSeconds * 60.0)) {
        _deadline = std::max(_deadline, now + wait.waitSeconds);
        return false;
    }
    if (!_probe) {
        log("input: %s:%d: nothing answers a wait", _scriptName.c_str(), wait.line);
    } else if (now < _deadline) {
        return false;
    } else {
        const std::string played =
            wait.waitFrames > 0 ? "played " + std::to_string(wait.waitFrames) + " frames, then " : "";
        log("input: %s:%d: %swaited %s s for the %s \"%s\"; it never showed", _scriptName.c_str(), wait.line,
            played.c_str(), InputScript::formatNumber(static_cast<float>(wait.waitSeconds)).c_str(),
            InputScript::waitForName(wait.waitFor), wait.waitText.c_str());
    }
    _failed = true;
    host.requestQuit(1);
    return false;
}

void InputPlayer::deliver(Host& host, const InputEvent& event) {
    if (_watcher) _watcher(event);
    switch (event.kind) {
        case InputEvent::Kind::TOUCH: {
            std::vector<HostTouch> touches;
            for (const InputTouch& t : event.touches) {
                double x = t.x, y = t.y;
                if (_toView)
                    _toView(x, y);
                else
                    log("input: %s:%d: no mapping from design points to the view", _scriptName.c_str(), event.line);
                touches.push_back({t.id, static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f});
            }
            // One finger that isn't cancelled goes in as a mouse event at rounded points;
            // otherwise, or when postMouse() returns false, the touches are delivered directly.
            if (_posted && touches.size() == 1 && event.phase != TouchPhase::CANCELLED &&
                host.postMouse(event.phase, static_cast<int>(std::lround(touches[0].x)),
                               static_cast<int>(std::lround(touches[0].y))))
                break;
            host.deliverTouches(event.phase, touches.data(), static_cast<int>(touches.size()));
            break;
        }
        case InputEvent::Kind::KEY:
            if (_posted && host.postKey(event.keyCode, event.pressed)) break;
            host.deliverKey(event.keyCode, event.pressed);
            break;
        case InputEvent::Kind::WHEEL: {
            double x = event.touches.front().x, y = event.touches.front().y;
            if (_toView)
                _toView(x, y);
            else
                log("input: %s:%d: no mapping from design points to the view", _scriptName.c_str(), event.line);
            host.deliverMouseScroll(static_cast<float>(x), static_cast<float>(y), 0.0f, event.wheelSteps);
            break;
        }
        case InputEvent::Kind::TEXT:
            // For this kind, file carries the words to type, not a path.
            host.deliverInsertText(event.file);
            break;
        case InputEvent::Kind::SCREENSHOT:
            write(_screenshot, "screenshot", event);
            // A play that failed ends: its later waits would wait for nothing.
            if (_failed) host.requestQuit(1);
            break;
        case InputEvent::Kind::DUMP:
            write(_dump, "dump", event);
            if (_failed) host.requestQuit(1);
            break;
        case InputEvent::Kind::RESIZE:
            if (!host.resizeScreen(event.screenWidth, event.screenHeight))
                log("input: %s:%d: the screen cannot change size", _scriptName.c_str(), event.line);
            break;
        case InputEvent::Kind::QUIT:
            host.requestQuit(0);
            break;
        case InputEvent::Kind::WAIT:
            break;
    }
}

// Records the failure but leaves the quit request to deliver(), which checks _failed right after.
void InputPlayer::write(const Writer& writer, const char* what, const InputEvent& event) {
    if (!writer) {
        log("input: %s:%d: nothing writes a %s", _scriptName.c_str(), event.line, what);
        _failed = true;
        return;
    }
    if (writer(event.file)) return;
    log("input: %s:%d: cannot write the %s %s", _scriptName.c_str(), event.line, what, event.file.c_str());
    _failed = true;
}

} // namespace host
} // namespace ember
