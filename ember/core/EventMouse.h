#pragma once

#include "ember/core/Event.h"
#include "ember/core/math/Vec2.h"

namespace ember {

// A mouse button, move or wheel turn at a point of the view; hosts with a mouse produce it.
class EventMouse : public Event {
public:
    enum class MouseEventType : int { NONE = 0, DOWN = 1, UP = 2, MOVE = 3, SCROLL = 4 };

    explicit EventMouse(MouseEventType mouseEventType) : Event(Type::MOUSE), _mouseEventType(mouseEventType) {}

    MouseEventType getMouseEventType() const { return _mouseEventType; }

    // View points: origin top-left, design-resolution units, as a touch keeps them.
    void setCursorPosition(float x, float y) { _point = Vec2(x, y); }
    Vec2 getLocationInView() const { return _point; }
    // The same point in GL coordinates.
    Vec2 getLocation() const;

    // Wheel steps; y above 0 turns the wheel away from the user.
    void setScrollData(float scrollX, float scrollY) {
        _scrollX = scrollX;
        _scrollY = scrollY;
    }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }

private:
    MouseEventType _mouseEventType;
    Vec2 _point;
    float _scrollX = 0.0f;
    float _scrollY = 0.0f;
};

} // namespace ember
