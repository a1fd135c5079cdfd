#pragma once

#include "ember/core/Event.h"

#include <vector>

namespace ember {

class Touch;

// The touches of one platform call. The list does not retain them: a listener that keeps
// a touch beyond the call must retain it.
class EventTouch : public Event {
public:
    static const int MAX_TOUCHES = 15;

    enum class EventCode : int {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    EventTouch();

    EventCode getEventCode() const { return _eventCode; }
    const std::vector<Touch*>& getTouches() const { return _touches; }

    void setEventCode(EventCode eventCode) { _eventCode = eventCode; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

} // namespace ember
