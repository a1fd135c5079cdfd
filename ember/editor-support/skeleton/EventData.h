#pragma once

namespace skel {

// A named event with its default values; timelines fire Events that refer to it.
struct EventData {
    char* name;
    int intValue;
    float floatValue;
    char* stringValue;

    static EventData* create(const char* name);
    static void dispose(EventData* data);
};

} // namespace skel
