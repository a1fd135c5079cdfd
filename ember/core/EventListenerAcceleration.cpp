/*
 * Adapts a typed acceleration callback to the general one of the base class. The lambda given to
 * the base casts the event, takes the reading out of it and passes both on.
 */
#include "ember/core/EventListenerAcceleration.h"

#include "ember/core/EventAcceleration.h"

#include <new>

namespace ember {

const std::string EventListenerAcceleration::LISTENER_ID = "__em_acceleration";

EventListenerAcceleration* EventListenerAcceleration::create(
    const std::function<void(Acceleration*, Event*)>& callback) {
    auto* listener = new (std::nothrow) EventListenerAcceleration();
    if (listener && listener->init(callback)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerAcceleration::init(const std::function<void(Acceleration*, Event*)>& callback) {
    // Captures this, so the lambda serves only the object that made it; clone therefore goes
    // through create to get its own.
    auto forward = [this](Event* event) {
        auto* accelerationEvent = static_cast<EventAcceleration*>(event);
        if (onAccelerationEvent) {
            onAccelerationEvent(accelerationEvent->getAcceleration(), event);
        }
    };
    if (!EventListener::init(Type::ACCELERATION, LISTENER_ID, forward)) return false;
    // An empty callback is accepted here; the lambda tests for it on each event.
    onAccelerationEvent = callback;
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone() { return create(onAccelerationEvent); }

} // namespace ember
