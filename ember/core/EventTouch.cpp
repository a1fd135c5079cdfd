/*
 * Reserves room for MAX_TOUCHES pointers before any are set.
 */
#include "ember/core/EventTouch.h"

namespace ember {

EventTouch::EventTouch() : Event(Type::TOUCH) { _touches.reserve(MAX_TOUCHES); }

} // namespace ember
