#pragma once

#include "ember/core/EventListener.h"

#include <functional>

namespace ember {

class EventMouse;

// Runs its callbacks for the mouse events of a host with a mouse (the wheel of a desktop
// window); a touch-only device never sends one.
class EventListenerMouse : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerMouse* create();

    bool checkAvailable() override { return true; }
    EventListenerMouse* clone() override;

    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;

protected:
    EventListenerMouse() = default;
    bool init();
};

} // namespace ember
