/*
 * Sorts mouse events by their kind and runs the matching public callback. The callbacks are
 * assigned after create and may be changed later, since the lambda reads them from the listener at
 * each event.
 */
#include "ember/core/EventListenerMouse.h"

#include <new>

#include "ember/core/EventMouse.h"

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

bool EventListenerMouse::init() {
    return EventListener::init(Type::MOUSE, LISTENER_ID, [this](Event* event) {
        // The cast is unchecked: it relies on this id receiving nothing but mouse events.
        auto* mouse = static_cast<EventMouse*>(event);
        switch (mouse->getMouseEventType()) {
            case EventMouse::MouseEventType::DOWN:
                if (onMouseDown) onMouseDown(mouse);
                break;
            case EventMouse::MouseEventType::UP:
                if (onMouseUp) onMouseUp(mouse);
                break;
            case EventMouse::MouseEventType::MOVE:
                if (onMouseMove) onMouseMove(mouse);
                break;
            case EventMouse::MouseEventType::SCROLL:
                if (onMouseScroll) onMouseScroll(mouse);
                break;
            // Listed without a default, so a compiler can warn when a new kind is added and not
            // handled here.
            case EventMouse::MouseEventType::NONE:
                break;
        }
    });
}

EventListenerMouse* EventListenerMouse::clone() {
    EventListenerMouse* listener = create();
    if (!listener) return nullptr;
    // A callback added to the class must be copied here too, or clones will lack it.
    listener->onMouseDown = onMouseDown;
    listener->onMouseUp = onMouseUp;
    listener->onMouseMove = onMouseMove;
    listener->onMouseScroll = onMouseScroll;
    return listener;
}

} // namespace ember
