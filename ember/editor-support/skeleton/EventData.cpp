/*
 * Allocates a named event definition with zeroed default values; dispose frees both strings, so
 * stringValue must be runtime memory or null.
 */
#include "ember/editor-support/skeleton/EventData.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
EventData* EventData::create(const char* name) {
    EventData* data = SKEL_NEW(EventData);
    data->name = SKEL_STRDUP(name);
    return data;
}

void EventData::dispose(EventData* data) {
    if (!data) return;
    SKEL_FREE(data->stringValue);
    SKEL_FREE(data->name);
    SKEL_FREE(data);
}

} // namespace skel
