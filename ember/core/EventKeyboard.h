#pragma once

#include "ember/core/Event.h"

namespace ember {

// A key going down or up, by its key code (6 is the back key). Hosts with a keyboard
// produce it; a touch-only device never does.
class EventKeyboard : public Event {
public:
    EventKeyboard(int keyCode, bool isPressed) : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed) {}

    int getKeyCode() const { return _keyCode; }
    bool isPressed() const { return _isPressed; }

    static constexpr int KEY_BACK = 6;

private:
    int _keyCode;
    bool _isPressed;
};

} // namespace ember
