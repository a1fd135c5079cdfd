/*
 * Wraps an accelerometer sample in an event for the dispatcher; the sample is copied in, so its
 * source may change or die afterwards.
 */
#pragma once

#include "ember/core/Event.h"

namespace ember {

// One accelerometer sample.
class Acceleration : public Ref {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;

    Acceleration() = default;
    // Starts the copy with a fresh Ref base: only the sample is taken over, not the other object's
    // reference count. Assignment likewise leaves the Ref part alone.
    Acceleration(const Acceleration& other) : Ref(), x(other.x), y(other.y), z(other.z), timestamp(other.timestamp) {}
    Acceleration& operator=(const Acceleration& other) {
        x = other.x;
        y = other.y;
        z = other.z;
        timestamp = other.timestamp;
        return *this;
    }
};

// Holds its own copy of the sample it was made from.
class EventAcceleration : public Event {
public:
    explicit EventAcceleration(const Acceleration& acceleration) : Event(Type::ACCELERATION), _acc(acceleration) {}

    // Points into the event itself, so it must not outlive the event.
    Acceleration* getAcceleration() { return &_acc; }
    const Acceleration* getAcceleration() const { return &_acc; }

private:
    Acceleration _acc;
};

} // namespace ember
