#pragma once

namespace skel {

struct EventData;

// One fired event as an event timeline keeps it; values default to the data's.
struct Event {
    EventData* data; // not owned
    float time;
    int intValue;
    float floatValue;
    char* stringValue;

    static Event* create(float time, EventData* data);
    static void dispose(Event* event);
};

} // namespace skel
