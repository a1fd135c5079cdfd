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
    // Design points to the view's points (origin at its top left).
    using ToView = std::function<void(float& x, float& y)>;
    // Writes the file; false when it could not.
    using Writer = std::function<bool(const std::string& path)>;

    InputPlayer(std::vector<InputEvent> events, std::string scriptName);

    void setToView(ToView toView) { _toView = std::move(toView); }
    void setScreenshot(Writer screenshot) { _screenshot = std::move(screenshot); }
    void setDump(Writer dump) { _dump = std::move(dump); }

    // Delivers every event due by `frame` (frames drawn so far); a quit asks the host to end.
    void deliverDue(Host& host, long frame);
    // Some screenshot or dump could not be written.
    bool hasFailed() const { return _failed; }
    bool isFinished() const { return _next >= _events.size(); }

private:
    void deliver(Host& host, const InputEvent& event);
    void write(const Writer& writer, const char* what, const InputEvent& event);

    std::vector<InputEvent> _events;
    std::string _scriptName;
    size_t _next = 0;
    ToView _toView;
    Writer _screenshot;
    Writer _dump;
    bool _failed = false;
};

} // namespace host
} // namespace ember
