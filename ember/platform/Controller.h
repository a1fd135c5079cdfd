/*
 * Declares the controller object and the key codes its events carry. Static functions deal with
 * discovery and the list of connected controllers; instance methods take input changes and answer
 * status queries. Controllers come and go with the host's notifications, so callers borrow the
 * pointers and must drop them on the disconnect event.
 */
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace ember {

class EventController;
class EventDispatcher;
namespace host {
class HostGameController;
}

// One connected game controller: turns the platform controller's element changes into
// key codes, keeps the current and previous status of each code and dispatches
// controller events through the director's event dispatcher.
class Controller {
public:
    // Codes run without gaps from 1000 to 1023, and KEY_MAX is 1024. Controller::init loops from
    // JOYSTICK_LEFT_X to KEY_MAX, so a new code belongs between those two.
    enum Key {
        KEY_NONE = 0,
        JOYSTICK_LEFT_X = 1000,
        JOYSTICK_LEFT_Y,
        JOYSTICK_RIGHT_X,
        JOYSTICK_RIGHT_Y,
        BUTTON_A,
        BUTTON_B,
        BUTTON_C,
        BUTTON_X,
        BUTTON_Y,
        BUTTON_Z,
        BUTTON_DPAD_UP,
        BUTTON_DPAD_DOWN,
        BUTTON_DPAD_LEFT,
        BUTTON_DPAD_RIGHT,
        BUTTON_DPAD_CENTER,
        BUTTON_LEFT_SHOULDER,
        BUTTON_RIGHT_SHOULDER,
        AXIS_LEFT_TRIGGER,
        AXIS_RIGHT_TRIGGER,
        BUTTON_LEFT_THUMBSTICK,
        BUTTON_RIGHT_THUMBSTICK,
        BUTTON_START,
        BUTTON_SELECT,
        BUTTON_PAUSE,
        KEY_MAX
    };

    // Buttons fill in all three fields; an axis change writes value and isAnalog and leaves
    // isPressed alone.
    struct KeyStatus {
        bool isPressed = false;
        float value = 0.0f;
        bool isAnalog = false;
    };

    static const std::vector<Controller*>& getAllController();
    static Controller* getControllerByTag(int tag);
    static Controller* getControllerByDeviceId(int deviceId);
    static void startDiscovery();
    static void stopDiscovery();

    // The platform's connect and disconnect notifications.
    static void onPlatformControllerConnected(host::HostGameController& platformController);
    // Deletes the matching Controller after its event; a platform controller without one is just
    // logged.
    static void onPlatformControllerDisconnected(host::HostGameController& platformController);

    virtual ~Controller();

    const std::string& getDeviceName() const { return _deviceName; }
    int getDeviceId() const { return _deviceId; }
    bool isConnected() const;
    const KeyStatus& getKeyStatus(int keyCode);
    const KeyStatus& getPreviousKeyStatus(int keyCode);
    void setTag(int tag) { _controllerTag = tag; }
    int getTag() const { return _controllerTag; }

    void onButtonEvent(int keyCode, bool isPressed, float value, bool isAnalog);
    void onAxisEvent(int axisCode, float value, bool isAnalog);

private:
    // Private, since a Controller is made by the connect notification, which also sets its
    // platform controller.
    Controller();
    void init();
    void registerListeners();
    void onConnected();
    void onDisconnected();

    std::unordered_map<int, KeyStatus> _allKeyStatus;
    std::unordered_map<int, KeyStatus> _allKeyPrevStatus;
    std::string _deviceName;
    int _deviceId = 0;
    // -1 until setTag gives it another.
    int _controllerTag = -1;

    struct Impl {
        Controller* controller;
        host::HostGameController* platformController; // not owned
    };
    Impl* _impl = nullptr;

    EventDispatcher* _eventDispatcher = nullptr;
    EventController* _connectEvent = nullptr;
    EventController* _keyEvent = nullptr;
    EventController* _axisEvent = nullptr;

    static std::vector<Controller*> s_allController;
};

} // namespace ember
