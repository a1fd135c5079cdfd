/*
 * Turns the host's game controller notifications into Controller objects and their input into
 * dispatched events. startDiscovery registers one observer with the host; its connect block builds
 * a Controller, lists it, hooks its handlers onto the platform controller and announces it, and
 * its disconnect block announces the loss and deletes it. Between the two, the handlers call
 * onButtonEvent or onAxisEvent, which save the old status, store the new one and dispatch. The
 * static list is the shared state that ties a platform controller back to its Controller.
 */
#include "ember/platform/Controller.h"

#include <algorithm>
#include <functional>

#include "ember/platform/EventController.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/Log.h"
#include "ember/platform/host/Host.h"

namespace ember {

// Connected controllers in order of connection. The connect notification adds to it and the
// disconnect notification removes; the objects themselves are freed in onDisconnected.
std::vector<Controller*> Controller::s_allController;

namespace {
using host::ControllerElement;
using host::ControllerElementState;
using host::HostGameController;

// Observes the platform's connect and disconnect notifications with two stored blocks.
class GCControllerConnectionEventHandler : public host::HostControllerObserver {
public:
    using Block = std::function<void(HostGameController&)>;

    static GCControllerConnectionEventHandler* getInstance() {
        if (!s_instance) s_instance = new GCControllerConnectionEventHandler();
        return s_instance;
    }

    // The destructor takes the observer off the host, and the cleared pointer lets a later
    // startDiscovery build a new one.
    static void destroyInstance() {
        delete s_instance;
        s_instance = nullptr;
    }

    // The blocks are stored before the host learns of the observer, so a notification sent during
    // registration already finds them.
    void observerConnection(Block connection, Block disconnection) {
        _connectionBlock = std::move(connection);
        _disconnectionBlock = std::move(disconnection);
        if (host::Host* platform = host::Host::get()) platform->setControllerObserver(this);
    }

    // The host holds a plain pointer to this observer and must drop it before the memory goes. The
    // host itself may already be gone at that point.
    ~GCControllerConnectionEventHandler() override {
        host::Host* platform = host::Host::get();
        if (platform) platform->setControllerObserver(nullptr);
    }

private:
    void controllerConnected(HostGameController& controller) override {
        if (_connectionBlock) _connectionBlock(controller);
    }
    void controllerDisconnected(HostGameController& controller) override {
        if (_disconnectionBlock) _disconnectionBlock(controller);
    }

    Block _connectionBlock;
    Block _disconnectionBlock;
    static GCControllerConnectionEventHandler* s_instance;
};

GCControllerConnectionEventHandler* GCControllerConnectionEventHandler::s_instance = nullptr;

} // namespace

const std::vector<Controller*>& Controller::getAllController() { return s_allController; }

// Tags need not be unique: the first match in connection order is returned. Controllers start with
// tag -1, so asking for -1 gives the first untagged one.
Controller* Controller::getControllerByTag(int tag) {
    for (Controller* controller : s_allController)
        if (controller->_controllerTag == tag) return controller;
    return nullptr;
}

Controller* Controller::getControllerByDeviceId(int deviceId) {
    for (Controller* controller : s_allController)
        if (controller->_deviceId == deviceId) return controller;
    return nullptr;
}

// Does nothing without a host or without controller support. A repeated call keeps the same
// observer and merely replaces its blocks.
void Controller::startDiscovery() {
    host::Host* platform = host::Host::get();
    if (!platform || !platform->hasGameControllerSupport()) return;
    platform->startWirelessControllerDiscovery();
    GCControllerConnectionEventHandler::getInstance()->observerConnection(
        [](HostGameController& platformController) { onPlatformControllerConnected(platformController); },
        [](HostGameController& platformController) { onPlatformControllerDisconnected(platformController); });
}

void Controller::stopDiscovery() { GCControllerConnectionEventHandler::destroyInstance(); }

// The order matters: registerListeners dereferences the platform pointer, so that is set first,
// and the controller is in the list before onConnected, so listeners to the event can find it
// there.
void Controller::onPlatformControllerConnected(HostGameController& platformController) {
    auto* controller = new Controller();
    controller->_impl->platformController = &platformController;
    controller->_deviceName = platformController.vendorName;
    s_allController.push_back(controller);
    controller->registerListeners();
    controller->onConnected();
}

void Controller::onPlatformControllerDisconnected(HostGameController& platformController) {
    // The address of the platform object is the identity here, so the host must pass the same
    // object on connect and disconnect.
    auto it = std::find_if(s_allController.begin(), s_allController.end(), [&](Controller* controller) {
        return controller->_impl->platformController == &platformController;
    });
    if (it == s_allController.end()) {
        ember::log("disconnect:Could not find the controller");
        return;
    }
    Controller* controller = *it;
    // This dispatches the event and then deletes the controller, so nothing may be read through
    // the pointer afterwards. While the listeners run, the controller is still in the list.
    controller->onDisconnected();
    s_allController.erase(std::find(s_allController.begin(), s_allController.end(), controller));
}

Controller::Controller() : _impl(new Impl{this, nullptr}) { init(); }

Controller::~Controller() {
    // The platform controller may outlive us: its handlers must not call back into freed memory.
    if (HostGameController* platform = _impl->platformController) {
        for (auto& handler : platform->elementHandler) handler = nullptr;
        platform->gamepadValueChangedHandler = nullptr;
        platform->pauseHandler = nullptr;
    }
    delete _impl;
    safeRelease(_connectEvent);
    safeRelease(_keyEvent);
    safeRelease(_axisEvent);
}

// Gives both maps an entry for the 24 codes 1000 to 1023, so a status can be asked for before its
// first event.
void Controller::init() {
    _allKeyStatus.max_load_factor(1.0f);
    _allKeyPrevStatus.max_load_factor(1.0f);
    for (int key = JOYSTICK_LEFT_X; key < KEY_MAX; ++key) {
        _allKeyStatus.emplace(key, KeyStatus());
        _allKeyPrevStatus.emplace(key, KeyStatus());
    }
    // Taken once, at construction. If it is null, statuses are still updated but no events go out.
    _eventDispatcher = EventDispatcher::getCurrent();
    // One event object per kind is reused for each dispatch, so a listener that needs the key code
    // later must copy it.
    _connectEvent = new EventController(EventController::ControllerEventType::CONNECTION, this, false);
    _keyEvent = new EventController(EventController::ControllerEventType::BUTTON_STATUS_CHANGED, this, 0);
    _axisEvent = new EventController(EventController::ControllerEventType::AXIS_STATUS_CHANGED, this, 0);
}

bool Controller::isConnected() const { return _impl->platformController != nullptr; }

// A code outside the enum gets a new default entry: not pressed, value 0. The reference stays
// valid while the controller lives and shows later changes, so copy it for a snapshot.
const Controller::KeyStatus& Controller::getKeyStatus(int keyCode) { return _allKeyStatus[keyCode]; }

const Controller::KeyStatus& Controller::getPreviousKeyStatus(int keyCode) { return _allKeyPrevStatus[keyCode]; }

void Controller::onConnected() {
    _connectEvent->setConnectStatus(true);
    if (_eventDispatcher) _eventDispatcher->dispatchEvent(_connectEvent);
}

// The event goes out before the deletion, so listeners can still use the controller. It must have
// been created with new, and no member may be touched after the last line.
void Controller::onDisconnected() {
    _connectEvent->setConnectStatus(false);
    if (_eventDispatcher) _eventDispatcher->dispatchEvent(_connectEvent);
    delete this;
}

// The old status is saved before the new one is written, so a listener can compare the two: on a
// release after a press, previous has isPressed true and current has it false.
void Controller::onButtonEvent(int keyCode, bool isPressed, float value, bool isAnalog) {
    _allKeyPrevStatus[keyCode] = _allKeyStatus[keyCode];
    KeyStatus& status = _allKeyStatus[keyCode];
    status.isPressed = isPressed;
    status.value = value;
    status.isAnalog = isAnalog;
    _keyEvent->setKeyCode(keyCode);
    if (_eventDispatcher) _eventDispatcher->dispatchEvent(_keyEvent);
}

// isPressed is left as it was, so it stays false for a code that is reported through here alone.
void Controller::onAxisEvent(int axisCode, float value, bool isAnalog) {
    _allKeyPrevStatus[axisCode] = _allKeyStatus[axisCode];
    KeyStatus& status = _allKeyStatus[axisCode];
    status.value = value;
    status.isAnalog = isAnalog;
    _axisEvent->setKeyCode(axisCode);
    if (_eventDispatcher) _eventDispatcher->dispatchEvent(_axisEvent);
}

void Controller::registerListeners() {
    HostGameController* platform = _impl->platformController;
    auto slot = [platform](ControllerElement element) -> HostGameController::ElementHandler& {
        return platform->elementHandler[static_cast<int>(element)];
    };
    // The handlers capture this and are stored in the platform controller, which may live longer;
    // the destructor clears them for that reason.
    auto button = [this](int keyCode) {
        return [this, keyCode](HostGameController&, const ControllerElementState& state) {
            onButtonEvent(keyCode, state.pressed, state.value, state.analog);
        };
    };
    slot(ControllerElement::DPAD_UP) = button(BUTTON_DPAD_UP);
    slot(ControllerElement::DPAD_DOWN) = button(BUTTON_DPAD_DOWN);
    slot(ControllerElement::DPAD_LEFT) = button(BUTTON_DPAD_LEFT);
    slot(ControllerElement::DPAD_RIGHT) = button(BUTTON_DPAD_RIGHT);

    bool extended = platform->extendedGamepad;
    if (extended) {
        // The sign turns the vertical axes round: a host value of 0.75 on a Y stick is reported as
        // -0.75, while X values pass unchanged.
        auto axis = [this](int axisCode, float sign) {
            return [this, axisCode, sign](HostGameController&, const ControllerElementState& state) {
                onAxisEvent(axisCode, sign * state.value, state.analog);
            };
        };
        slot(ControllerElement::LEFT_STICK_X) = axis(JOYSTICK_LEFT_X, 1.0f);
        slot(ControllerElement::LEFT_STICK_Y) = axis(JOYSTICK_LEFT_Y, -1.0f);
        slot(ControllerElement::RIGHT_STICK_X) = axis(JOYSTICK_RIGHT_X, 1.0f);
        slot(ControllerElement::RIGHT_STICK_Y) = axis(JOYSTICK_RIGHT_Y, -1.0f);
    }

    // Covers the face buttons, shoulders and triggers. D-pad and stick elements fall to the
    // default case because their own handlers above report them; a case here as well would send
    // their events twice.
    platform->gamepadValueChangedHandler = [this, extended](HostGameController&, const ControllerElementState& state) {
        switch (state.element) {
            case ControllerElement::BUTTON_A:
                onButtonEvent(BUTTON_A, state.pressed, state.value, state.analog);
                break;
            case ControllerElement::BUTTON_B:
                onButtonEvent(BUTTON_B, state.pressed, state.value, state.analog);
                break;
            case ControllerElement::BUTTON_X:
                onButtonEvent(BUTTON_X, state.pressed, state.value, state.analog);
                break;
            case ControllerElement::BUTTON_Y:
                onButtonEvent(BUTTON_Y, state.pressed, state.value, state.analog);
                break;
            case ControllerElement::LEFT_SHOULDER:
                onButtonEvent(BUTTON_LEFT_SHOULDER, state.pressed, state.value, state.analog);
                break;
            case ControllerElement::RIGHT_SHOULDER:
                onButtonEvent(BUTTON_RIGHT_SHOULDER, state.pressed, state.value, state.analog);
                break;
            case ControllerElement::LEFT_TRIGGER:
                // Triggers are reported as axes, and just for an extended gamepad.
                if (extended) onAxisEvent(AXIS_LEFT_TRIGGER, state.value, state.analog);
                break;
            case ControllerElement::RIGHT_TRIGGER:
                if (extended) onAxisEvent(AXIS_RIGHT_TRIGGER, state.value, state.analog);
                break;
            default:
                break;
        }
    };

    // Captures nothing: it looks its Controller up by the platform object's address when the pause
    // comes.
    platform->pauseHandler = [](HostGameController& pressed) {
        auto it = std::find_if(s_allController.begin(), s_allController.end(), [&](Controller* controller) {
            return controller->_impl->platformController == &pressed;
        });
        if (it == s_allController.end()) {
            ember::log("Could not find the controller");
            return;
        }
        (*it)->onButtonEvent(BUTTON_PAUSE, true, 1.0f, false);
        (*it)->onButtonEvent(BUTTON_PAUSE, false, 0.0f, false);
    };
}

} // namespace ember
