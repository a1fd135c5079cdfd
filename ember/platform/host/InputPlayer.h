#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ember/platform/host/InputScript.h"

namespace ember {
namespace host {

// Plays a script's events into the host as if a player's fingers and keys made them: each
// one reaches the view through the host's delivery calls, like a window's own input.
class InputPlayer {
public:
    // Design points to the view's points (origin at its top left), in double so that a recorded
    // point comes back as the very float the view had.
    using ToView = std::function<void(double& x, double& y)>;
    // Writes the file; false when it could not.
    using Writer = std::function<bool(const std::string& path)>;
    // Whether what a wait waits for shows now.
    using Probe = std::function<bool(const InputEvent& wait)>;
    // Whether what a still wait waits for shows but still moves (an opening animation).
    using Moving = std::function<bool(const InputEvent& wait)>;
    // Wall-clock seconds from any fixed point.
    using Clock = std::function<double()>;
    // Whether the frame just ended reached the screen.
    using Drawn = std::function<bool()>;
    // Sees each event just before it is delivered.
    using Watcher = std::function<void(const InputEvent& event)>;

    InputPlayer(std::vector<InputEvent> events, std::string scriptName);

    void setToView(ToView toView) { _toView = std::move(toView); }
    void setScreenshot(Writer screenshot) { _screenshot = std::move(screenshot); }
    void setDump(Writer dump) { _dump = std::move(dump); }
    void setProbe(Probe probe) { _probe = std::move(probe); }
    // A node that shows and moves plays frames, however slowly they are drawn: meanwhile a still
    // wait counts its SECONDS as the game's time (60 frames a second), not the wall clock's.
    void setMoving(Moving moving) { _moving = std::move(moving); }
    void setWatcher(Watcher watcher) { _watcher = std::move(watcher); }
    // One finger's touches and the keys go into the host's event queue, as a window system's
    // mouse and keyboard events, at whole view points (a test hook for the window's own input path).
    void setPostedAsHostEvents(bool posted) { _posted = posted; }
    // Waits keep to the steady clock unless a test sets its own.
    void setClock(Clock clock) { _clock = std::move(clock); }
    // A run that leaves frames undrawn says which: a screenshot or dump due on one of them waits
    // for the next frame, which it asks to be drawn (wantsDrawnFrame), so that both show that frame.
    void setFrameDrawn(Drawn drawn) { _frameDrawn = std::move(drawn); }
    bool wantsDrawnFrame() const { return _wantsDrawnFrame; }

    // Delivers every event due by `frame` (frames drawn so far); a quit asks the host to end.
    // A wait holds back what follows it until it is met; met late, it fails the play and
    // asks the host to end with exit code 1.
    void deliverDue(Host& host, long frame);
    // Some screenshot or dump could not be written.
    bool hasFailed() const { return _failed; }
    // Frames the waits so far have taken.
    long framesWaited() const { return _shift; }
    bool isFinished() const { return _next >= _events.size(); }

private:
    void deliver(Host& host, const InputEvent& event);
    void write(const Writer& writer, const char* what, const InputEvent& event);
    // Whether the wait is met at `frame`; fails the play when its deadline has passed.
    bool waitMet(Host& host, const InputEvent& wait, long frame);

    std::vector<InputEvent> _events;
    std::string _scriptName;
    size_t _next = 0;
    ToView _toView;
    Writer _screenshot;
    Writer _dump;
    Probe _probe;
    Moving _moving;
    Watcher _watcher;
    Clock _clock;
    Drawn _frameDrawn;
    bool _wantsDrawnFrame = false;
    bool _failed = false;
    bool _posted = false;
    long _shift = 0;
    bool _waiting = false;
    long _waitFrom = 0;
    // The wait's wall clock runs once the frames it plays are drawn.
    bool _clockStarted = false;
    double _deadline = 0;
    // Frames the still wait's node has shown in motion.
    long _movingFrames = 0;
};

} // namespace host
} // namespace ember
