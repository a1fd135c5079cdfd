/*
 * Allocates a fired event with its time and a borrowed EventData; dispose frees the event and its
 * own string but not the data.
 */
#include "ember/editor-support/skeleton/Event.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
Event* Event::create(float time, EventData* data) {
    Event* event = SKEL_NEW(Event);
    event->data = data;
    event->time = time;
    return event;
}

void Event::dispose(Event* event) {
    if (!event) return;
    SKEL_FREE(event->stringValue);
    SKEL_FREE(event);
}

} // namespace skel
