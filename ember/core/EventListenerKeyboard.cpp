/*
 * Splits key events between two public callbacks, one for a press and one for a release. Both are
 * assigned after create, so the lambda looks them up on each event and skips an empty one.
 */
#include "ember/core/EventListenerKeyboard.h"

#include <new>

#include "ember/core/EventKeyboard.h"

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

bool EventListenerKeyboard::init() {
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, [this](Event* event) {
        auto* key = static_cast<EventKeyboard*>(event);
        if (key->isPressed()) {
            if (onKeyPressed) onKeyPressed(key->getKeyCode(), event);
        } else if (onKeyReleased) {
            onKeyReleased(key->getKeyCode(), event);
        }
    });
}

// One callback is enough; with neither set the listener has nothing to run.
bool EventListenerKeyboard::checkAvailable() { return onKeyPressed || onKeyReleased; }

EventListenerKeyboard* EventListenerKeyboard::clone() {
    EventListenerKeyboard* listener = create();
    if (!listener) return nullptr;
    // The lambda made by create is bound to the new object, so only the public callbacks need
    // copying.
    listener->onKeyPressed = onKeyPressed;
    listener->onKeyReleased = onKeyReleased;
    return listener;
}

} // namespace ember
