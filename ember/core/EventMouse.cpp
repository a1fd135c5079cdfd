/*
 * Converts the stored view point to GL coordinates on each call.
 */
#include "ember/core/EventMouse.h"

#include "ember/core/Touch.h"

namespace ember {

Vec2 EventMouse::getLocation() const { return Touch::convertToGL(_point); }

} // namespace ember
