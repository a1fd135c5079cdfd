#include "ember/core/EventListenerKeyboard.h"

#include <new>

namespace ember {

const std::string EventListenerKeyboard::LISTENER_ID = "__em_keyboard";

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* listener = new (std::nothrow) EventListenerKeyboard();
    if (listener && listener->init()) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

// No keyboard event kind exists to read a key from, so the installed callback has nothing
// to forward.
bool EventListenerKeyboard::init() {
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, [](Event*) {});
}

bool EventListenerKeyboard::checkAvailable() { return onKeyPressed || onKeyReleased; }

EventListenerKeyboard* EventListenerKeyboard::clone() {
    EventListenerKeyboard* listener = create();
    if (!listener) return nullptr;
    listener->onKeyPressed = onKeyPressed;
    listener->onKeyReleased = onKeyReleased;
    return listener;
}

} // namespace ember
