/*
 * Receives controller events and turns each into at most one of the listener's callbacks. Creation
 * registers a handler with the base listener; that handler reads the event's type and, for
 * buttons, compares the controller's previous and current key state to tell press, release and
 * repeat apart.
 */
#include "ember/platform/EventListenerController.h"

#include <new>

#include "ember/platform/Controller.h"
#include "ember/platform/EventController.h"

namespace ember {

const std::string EventListenerController::LISTENER_ID = "__em_controller";

EventListenerController* EventListenerController::create() {
    auto* listener = new (std::nothrow) EventListenerController();
    if (listener && listener->init()) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

bool EventListenerController::init() {
    // The lambda holds a bare this, so the listener must outlive every call made through it.
    return EventListener::init(Type::GAME_CONTROLLER, LISTENER_ID, [this](Event* event) { onEvent(event); });
}

void EventListenerController::onEvent(Event* event) {
    // The cast relies on init asking for GAME_CONTROLLER events, the type that EventController's
    // constructors set.
    auto* controllerEvent = static_cast<EventController*>(event);
    Controller* controller = controllerEvent->getController();
    switch (controllerEvent->getControllerEventType()) {
        case EventController::ControllerEventType::CONNECTION:
            if (controllerEvent->isConnected()) {
                if (onConnected) onConnected(controller, event);
            } else if (onDisconnected) {
                onDisconnected(controller, event);
            }
            break;
        case EventController::ControllerEventType::BUTTON_STATUS_CHANGED: {
            int keyCode = controllerEvent->getKeyCode();
            // The controller must hold both states before the event is sent. False then true is a
            // press; false twice calls nothing.
            bool wasPressed = controller->getPreviousKeyStatus(keyCode).isPressed;
            bool isPressed = controller->getKeyStatus(keyCode).isPressed;
            if (!wasPressed && isPressed) {
                if (onKeyDown) onKeyDown(controller, keyCode, event);
            } else if (wasPressed && !isPressed) {
                if (onKeyUp) onKeyUp(controller, keyCode, event);
            } else if (wasPressed && isPressed) {
                if (onKeyRepeat) onKeyRepeat(controller, keyCode, event);
            }
            break;
        }
        case EventController::ControllerEventType::AXIS_STATUS_CHANGED:
            if (onAxisEvent) onAxisEvent(controller, controllerEvent->getKeyCode(), event);
            break;
    }
}

} // namespace ember
