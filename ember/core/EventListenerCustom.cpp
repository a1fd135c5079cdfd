/*
 * Builds listeners whose id is the event name itself, so each name forms its own group. The typed
 * callback is kept in a member and reached through a lambda that casts the event.
 */
#include "ember/core/EventListenerCustom.h"

#include <new>

#include "ember/core/EventCustom.h"

namespace ember {

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback) {
    auto* listener = new (std::nothrow) EventListenerCustom();
    if (listener && listener->init(eventName, callback)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerCustom::init(const ListenerID& listenerId, const std::function<void(EventCustom*)>& callback) {
    _onCustomEvent = callback;
    // Reads the member at call time through this, so the lambda must not be copied into another
    // listener.
    auto forward = [this](Event* event) {
        if (_onCustomEvent) _onCustomEvent(static_cast<EventCustom*>(event));
    };
    return EventListener::init(Type::CUSTOM, listenerId, forward);
}

bool EventListenerCustom::checkAvailable() {
    return EventListener::checkAvailable() && static_cast<bool>(_onCustomEvent);
}

EventListenerCustom* EventListenerCustom::clone() {
    auto* listener = new (std::nothrow) EventListenerCustom();
    // The listener id doubles as the event name, so it is all a clone needs besides the callback.
    if (listener && listener->init(_listenerID, _onCustomEvent)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

} // namespace ember
