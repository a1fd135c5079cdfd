#include "ember/platform/host/InputPlayer.h"

#include "ember/core/Log.h"

namespace ember {
namespace host {

InputPlayer::InputPlayer(std::vector<InputEvent> events, std::string scriptName)
    : _events(std::move(events)), _scriptName(std::move(scriptName)) {}

void InputPlayer::deliverDue(Host& host, long frame) {
    while (_next < _events.size() && _events[_next].frame <= frame) deliver(host, _events[_next++]);
}

void InputPlayer::deliver(Host& host, const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::TOUCH: {
            std::vector<HostTouch> touches;
            for (const InputTouch& t : event.touches) {
                float x = t.x, y = t.y;
                if (_toView)
                    _toView(x, y);
                else
                    log("input: %s:%d: no mapping from design points to the view", _scriptName.c_str(), event.line);
                touches.push_back({t.id, x, y, 0.0f, 0.0f});
            }
            host.deliverTouches(event.phase, touches.data(), static_cast<int>(touches.size()));
            break;
        }
        case InputEvent::Kind::KEY:
            host.deliverKey(event.keyCode, event.pressed);
            break;
        case InputEvent::Kind::TEXT:
            host.deliverInsertText(event.file);
            break;
        case InputEvent::Kind::SCREENSHOT:
            write(_screenshot, "screenshot", event);
            break;
        case InputEvent::Kind::DUMP:
            write(_dump, "dump", event);
            break;
        case InputEvent::Kind::QUIT:
            host.requestQuit(0);
            break;
    }
}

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
