/*
 * Carries a name, which the dispatcher uses as the listener id, and a raw pointer that is neither
 * copied nor freed; the sender must keep the data alive during the dispatch.
 */
#pragma once

#include <string>

#include "ember/core/Event.h"

namespace ember {

// A named notification carrying an untyped pointer.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName) : Event(Type::CUSTOM), _eventName(eventName) {}

    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }
    const std::string& getEventName() const { return _eventName; }

protected:
    void* _userData = nullptr;
    std::string _eventName;
};

} // namespace ember
