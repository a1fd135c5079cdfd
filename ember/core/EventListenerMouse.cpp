#include "ember/core/EventListenerMouse.h"

#include <new>

namespace ember {

const std::string EventListenerMouse::LISTENER_ID = "__em_mouse";

EventListenerMouse* EventListenerMouse::create() {
    auto* listener = new (std::nothrow) EventListenerMouse();
    if (listener && listener->init()) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

// No mouse event kind exists to read a button or position from.
bool EventListenerMouse::init() {
    return EventListener::init(Type::MOUSE, LISTENER_ID, [](Event*) {});
}

EventListenerMouse* EventListenerMouse::clone() {
    EventListenerMouse* listener = create();
    if (!listener) return nullptr;
    listener->onMouseDown = onMouseDown;
    listener->onMouseUp = onMouseUp;
    listener->onMouseMove = onMouseMove;
    listener->onMouseScroll = onMouseScroll;
    return listener;
}

} // namespace ember
