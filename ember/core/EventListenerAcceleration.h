/*
 * Declares the listener for acceleration events, which are all filed under one shared id.
 */
#pragma once

#include "ember/core/EventListener.h"

#include <functional>

namespace ember {

class Acceleration;

class EventListenerAcceleration : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerAcceleration* create(const std::function<void(Acceleration*, Event*)>& callback);

    // True even with an empty callback, because the forwarding lambda then simply does nothing
    // with the event.
    bool checkAvailable() override { return true; }
    EventListenerAcceleration* clone() override;

protected:
    EventListenerAcceleration() = default;
    bool init(const std::function<void(Acceleration*, Event*)>& callback);

    std::function<void(Acceleration*, Event*)> onAccelerationEvent;
};

} // namespace ember
