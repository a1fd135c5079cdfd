#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The stand-in for what a phone's platform gives the engine: a view with a GL
// surface and touches, a GL context that presents, a display link, text input,
// an alert, motion, game controllers and a few system queries. Backends live in
// host/headless and host/sdl; platform code talks to nothing else.
namespace ember {
namespace host {

struct HostTouch {
    intptr_t id; // stable while the finger is down
    float x, y;  // points, origin at the view's top-left
    float force, maxForce;
};

enum class TouchPhase { BEGAN, MOVED, ENDED, CANCELLED };

struct HostRect {
    double x = 0, y = 0, width = 0, height = 0;
};

enum class KeyboardNotification { WILL_SHOW, DID_SHOW, WILL_HIDE, DID_HIDE };

// The receiver of a view's input (the native view).
class HostViewClient {
public:
    virtual ~HostViewClient() = default;
    virtual void touches(TouchPhase phase, const HostTouch* touches, int count) = 0;
    virtual void insertText(const std::string& utf8) = 0;
    virtual void deleteBackward() = 0;
    virtual void setMarkedText(const std::string& utf8) = 0;
    virtual void unmarkText() = 0;
    // Keyboard frames in view points.
    virtual void keyboardNotification(KeyboardNotification which, const HostRect& begin, const HostRect& end,
                                      double duration) = 0;
    // The view changed size.
    virtual void layoutSubviews() = 0;
    // A hardware key went down or up (hosts with a keyboard); 6 is the back key.
    virtual void keyEvent(int keyCode, bool pressed) {}
    // A mouse wheel turned with the pointer at (x, y), view points from the top-left (hosts
    // with a mouse); steps, y above 0 away from the user.
    virtual void mouseScroll(float x, float y, float scrollX, float scrollY) {}
};

// Sees each touch and key just before the view gets it (a session being recorded).
class HostInputObserver {
public:
    virtual ~HostInputObserver() = default;
    virtual void touchesDelivered(TouchPhase phase, const HostTouch* touches, int count) = 0;
    virtual void keyDelivered(int keyCode, bool pressed) = 0;
    virtual void scrollDelivered(float x, float y, float scrollY) {}
    // The screen took a new size in points; the view follows at the next layout pass.
    virtual void screenResized(int width, int height) {}
    // Text typed into the field that has the keyboard.
    virtual void textDelivered(const std::string& utf8) {}
};

enum class AppNotification { DID_BECOME_ACTIVE, WILL_RESIGN_ACTIVE, DID_ENTER_BACKGROUND, WILL_ENTER_FOREGROUND };

class HostAppObserver {
public:
    virtual ~HostAppObserver() = default;
    virtual void appNotification(AppNotification which) = 0;
};

// The colour buffer's storage comes from the view, as a layer gives it.
struct HostLayer {
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::string colorFormat; // "EAGLColorFormat565" or "EAGLColorFormatRGBA8"
    bool retainedBacking = false;
};

// An OpenGL ES 2 context; what a share group is, the backend decides.
class HostGLContext {
public:
    virtual ~HostGLContext() = default;
    virtual bool makeCurrent() = 0;
    virtual bool isCurrent() const = 0;
    // Gives the bound render buffer storage for the layer; false when it cannot.
    virtual bool renderbufferStorageFromLayer(unsigned target, const HostLayer& layer) = 0;
    // Shows the colour render buffer of the bound frame buffer.
    virtual bool presentRenderbuffer(unsigned target) = 0;
    virtual void* getProcAddress(const char* name) const = 0;
};

// Calls its target every `frameInterval` display refreshes while it is added to the run loop.
class HostDisplayLink {
public:
    using Target = std::function<void(HostDisplayLink&)>;
    explicit HostDisplayLink(Target target) : _target(std::move(target)) {}
    // A link that goes leaves the run loop: the host keeps no pointer to it.
    ~HostDisplayLink();
    HostDisplayLink(const HostDisplayLink&) = delete;
    HostDisplayLink& operator=(const HostDisplayLink&) = delete;
    void setFrameInterval(int interval) { _frameInterval = interval; }
    int getFrameInterval() const { return _frameInterval; }
    double getTimestamp() const { return _timestamp; }
    void addToRunLoop();
    void invalidate();
    bool isScheduled() const { return _scheduled; }

private:
    friend class Host;
    bool refresh(double timestamp);

    Target _target;
    int _frameInterval = 1;
    int _refreshes = 0;
    double _timestamp = 0;
    bool _scheduled = false;
};

// Game controller elements as a gamepad profile names them.
enum class ControllerElement {
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT,
    LEFT_STICK_X,
    LEFT_STICK_Y,
    RIGHT_STICK_X,
    RIGHT_STICK_Y,
    BUTTON_A,
    BUTTON_B,
    BUTTON_X,
    BUTTON_Y,
    LEFT_SHOULDER,
    RIGHT_SHOULDER,
    LEFT_TRIGGER,
    RIGHT_TRIGGER,
    COUNT
};

struct ControllerElementState {
    ControllerElement element;
    float value; // buttons 0..1, sticks -1..1 with y up
    bool pressed;
    bool analog;
};

// A connected controller. Handlers are installed by the engine; the backend only changes values.
class HostGameController {
public:
    using ElementHandler = std::function<void(HostGameController&, const ControllerElementState&)>;
    using PauseHandler = std::function<void(HostGameController&)>;

    std::string vendorName;
    bool extendedGamepad = true;
    void* backendHandle = nullptr;

    // Per-element handlers take precedence over the gamepad's own value-change handler.
    ElementHandler elementHandler[static_cast<int>(ControllerElement::COUNT)];
    ElementHandler gamepadValueChangedHandler;
    PauseHandler pauseHandler;

    void changeElement(const ControllerElementState& state);
    void pressPause();
};

class HostControllerObserver {
public:
    virtual ~HostControllerObserver() = default;
    virtual void controllerConnected(HostGameController& controller) = 0;
    virtual void controllerDisconnected(HostGameController& controller) = 0;
};

struct AccelerometerSample {
    double x, y, z;   // in g
    double timestamp; // seconds
};

enum class InterfaceOrientation { PORTRAIT = 1, UPSIDE_DOWN = 2, LANDSCAPE_RIGHT = 3, LANDSCAPE_LEFT = 4 };

class Host {
public:
    virtual ~Host();

    // The host the process runs on; set once at start-up.
    static Host* get();
    static void set(Host* host);

    virtual const char* getName() const = 0;

    // The main screen: a window, or an offscreen surface, of this size in points.
    virtual bool openScreen(int width, int height) = 0;
    virtual void closeScreen() = 0;
    virtual HostRect getScreenBounds() const = 0;
    // Asks for another screen size; the view follows at the layout pass once the screen has it
    // (a window system answers later). False when the screen cannot change size.
    virtual bool resizeScreen(int width, int height) { return false; }
    // A window covering the display, or back to its size before.
    virtual void setFullscreen(bool fullscreen) {}
    virtual bool isFullscreen() const { return false; }
    // Queues a left mouse button change or move at (x, y), view points, or a key, to be taken
    // like the window system's own events by the host's event handling (a test hook). False
    // when the host has no event queue.
    virtual bool postMouse(TouchPhase phase, int x, int y) { return false; }
    virtual bool postKey(int keyCode, bool pressed) { return false; }
    virtual float getScreenScale() const { return 1.0f; }

    virtual std::unique_ptr<HostGLContext> createGLContext(HostGLContext* shareGroup) = 0;

    // Seconds on the clock display-link timestamps use.
    virtual double getMonotonicTime() const = 0;

    // Runs display refreshes and input until requestQuit; returns the exit code.
    virtual int run() = 0;
    void requestQuit(int exitCode = 0);
    bool isQuitRequested() const { return _quitRequested; }
    // Called after every refresh that fired a display link.
    void setFrameHook(std::function<void()> hook) { _frameHook = std::move(hook); }
    // Refreshes that fired a display link so far: the frames an input script counts.
    long getFrameNumber() const { return _frameNumber; }
    // How run() paces refreshes: kDisplayPace (the default) at the display's refresh rate,
    // 0 as fast as they go (no waiting for the display either), n > 0 at most n a second.
    static constexpr int kDisplayPace = -1;
    virtual void setRefreshRateCap(int perSecond) { _refreshRateCap = perSecond < 0 ? kDisplayPace : perSecond; }
    int getRefreshRateCap() const { return _refreshRateCap; }

    // Opening or closing text input also shows or hides the (zero-height) keyboard.
    virtual void setTextInputActive(bool active);
    bool isTextInputActive() const { return _textInputActive; }

    virtual void showAlert(const std::string& title, const std::string& message) = 0;
    virtual bool openURL(const std::string& url);
    // Locale identifier such as "en-US", first preferred language.
    virtual std::string getPreferredLanguage() const;
    virtual int getUserInterfaceIdiom() const { return 0; } // 0 phone, 1 tablet
    virtual InterfaceOrientation getInterfaceOrientation() const { return InterfaceOrientation::PORTRAIT; }
    virtual double getSystemVersion() const { return 13.0; }
    virtual std::string getBundleShortVersion() const { return "4.20"; }

    virtual bool hasGameControllerSupport() const { return false; }
    virtual void startWirelessControllerDiscovery() {}
    virtual void setAccelerometerActive(bool active, double interval);

    // Receivers. The view client is the native view on the screen, if any.
    void setViewClient(HostViewClient* client) { _viewClient = client; }
    HostViewClient* getViewClient() const { return _viewClient; }
    void addAppObserver(HostAppObserver* observer);
    void removeAppObserver(HostAppObserver* observer);
    void setControllerObserver(HostControllerObserver* observer) { _controllerObserver = observer; }
    void setInputObserver(HostInputObserver* observer) { _inputObserver = observer; }
    void setAccelerometerHandler(std::function<void(const AccelerometerSample&)> handler);

    // Entry points the backends feed and tests call.
    void deliverTouches(TouchPhase phase, const HostTouch* touches, int count);
    void deliverInsertText(const std::string& utf8);
    void deliverDeleteBackward();
    void deliverKey(int keyCode, bool pressed);
    void deliverMouseScroll(float x, float y, float scrollX, float scrollY);
    void deliverMarkedText(const std::string& utf8);
    void deliverUnmarkText();
    void deliverKeyboard(KeyboardNotification which, const HostRect& begin, const HostRect& end, double duration);
    void deliverLayout();
    // The backend's screen took a new size: the observer hears of it, the view lays out again.
    void screenResized(int width, int height);
    // The view's client gets a layout pass before the next refresh's display links.
    void setNeedsLayout() { _needsLayout = true; }
    void deliverAppNotification(AppNotification which);
    HostGameController* connectController(const std::string& vendorName, bool extended, void* backendHandle = nullptr);
    void disconnectController(HostGameController* controller);
    const std::vector<std::unique_ptr<HostGameController>>& getControllers() const { return _controllers; }
    void deliverAcceleration(const AccelerometerSample& sample);
    bool isAccelerometerActive() const { return _accelerometerActive; }
    double getAccelerometerInterval() const { return _accelerometerInterval; }

    // Display links added to the run loop; fired by refresh.
    void scheduleDisplayLink(HostDisplayLink* link);
    void unscheduleDisplayLink(HostDisplayLink* link);
    bool hasScheduledDisplayLink() const;

protected:
    // One display refresh at `timestamp`; returns whether any link fired.
    bool refresh(double timestamp);

    int _exitCode = 0;
    bool _quitRequested = false;

private:
    HostViewClient* _viewClient = nullptr;
    std::vector<HostAppObserver*> _appObservers;
    HostControllerObserver* _controllerObserver = nullptr;
    HostInputObserver* _inputObserver = nullptr;
    std::vector<std::unique_ptr<HostGameController>> _controllers;
    std::function<void(const AccelerometerSample&)> _accelerometerHandler;
    std::vector<HostDisplayLink*> _links;
    bool _refreshing = false;
    std::function<void()> _frameHook;
    long _frameNumber = 0;
    int _refreshRateCap = kDisplayPace;
    bool _textInputActive = false;
    bool _needsLayout = false;
    bool _accelerometerActive = false;
    double _accelerometerInterval = 0.02;
};

// The refresh rate every backend models.
constexpr double kRefreshInterval = 1.0 / 60.0;

} // namespace host
} // namespace ember
