/*
 * Carries one controller change to the listener, which reads the type first and then the field
 * that goes with it: the connection flag, or the key code for buttons and axes.
 */
#pragma once

#include "ember/core/Event.h"

namespace ember {

class Controller;

// A game controller's connection, button or axis change.
class EventController : public Event {
public:
    enum class ControllerEventType : int {
        CONNECTION = 0,
        BUTTON_STATUS_CHANGED = 1,
        AXIS_STATUS_CHANGED = 2,
    };

    // The two constructors differ only in int against bool, so the type of the last argument
    // decides which field is set.
    EventController(ControllerEventType type, Controller* controller, int keyCode);
    EventController(ControllerEventType type, Controller* controller, bool isConnected);

    ControllerEventType getControllerEventType() const { return _controllerEventType; }
    Controller* getController() const { return _controller; }
    int getKeyCode() const { return _keyCode; }
    void setKeyCode(int keyCode) { _keyCode = keyCode; }
    void setConnectStatus(bool isConnected) { _isConnected = isConnected; }
    bool isConnected() const { return _isConnected; }

protected:
    ControllerEventType _controllerEventType;
    Controller* _controller;
    int _keyCode;
    bool _isConnected;
};

} // namespace ember
