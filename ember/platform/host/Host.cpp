/*
 * Passes the backend's events on to the registered receivers and does the work of one display
 * refresh. A refresh delivers a pending layout pass, then walks the scheduled display links; if
 * one fired, the user defaults are saved, the frame number goes up and the frame hook runs. Links,
 * observers and the view client are held as plain pointers and must be taken out before they die,
 * which a display link's destructor does for itself. Controllers alone are owned here. No lock
 * guards this state, so it has to be used from one thread.
 */
#include "ember/platform/host/Host.h"

#include "ember/core/Log.h"
#include "ember/platform/host/UserDefaultsStore.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// POSIX leaves this declaration to the program. openURL passes it on so that the opener runs with
// the same variables, DISPLAY among them.
extern char** environ;

namespace ember {
namespace host {

namespace {
// Not owned: set only stores the pointer, and the host's own destructor clears it.
Host* g_host = nullptr;
}

Host* Host::get() { return g_host; }
void Host::set(Host* host) { g_host = host; }

// Links may outlive the host. Clearing their flag keeps their destructors from calling invalidate
// later, and the null check passes over holes left by a walk. A host that has already been
// replaced leaves its successor in g_host.
Host::~Host() {
    for (HostDisplayLink* link : _links)
        if (link) link->_scheduled = false;
    if (g_host == this) g_host = nullptr;
}

HostDisplayLink::~HostDisplayLink() {
    if (_scheduled) invalidate();
}

void HostDisplayLink::addToRunLoop() {
    if (Host* host = Host::get()) host->scheduleDisplayLink(this);
}

void HostDisplayLink::invalidate() {
    if (Host* host = Host::get()) host->unscheduleDisplayLink(this);
    // Also needed when no host is left, as only unscheduleDisplayLink would clear the flag
    // otherwise.
    _scheduled = false;
}

// Counts refreshes and fires on the last of each interval. With an interval of 2 the first call
// makes _refreshes 1 and returns false; the second makes it 2, resets it to 0 and calls the
// target. The timestamp moves on even when nothing fires.
bool HostDisplayLink::refresh(double timestamp) {
    _timestamp = timestamp;
    // A frame interval below one would never fire; the link runs at the refresh rate then.
    int interval = std::max(_frameInterval, 1);
    if (++_refreshes < interval) return false;
    _refreshes = 0;
    _target(*this);
    return true;
}

// Adding a link twice keeps one entry but restarts its count, so it next fires a full interval
// later.
void Host::scheduleDisplayLink(HostDisplayLink* link) {
    if (std::find(_links.begin(), _links.end(), link) == _links.end()) _links.push_back(link);
    link->_scheduled = true;
    link->_refreshes = 0;
}

// Erasing during a walk would shift the later links down and leave the count saved by refresh
// beyond the end of the vector.
void Host::unscheduleDisplayLink(HostDisplayLink* link) {
    // While the links are walked a removed one only leaves a hole, closed after the walk.
    if (_refreshing)
        std::replace(_links.begin(), _links.end(), link, static_cast<HostDisplayLink*>(nullptr));
    else
        _links.erase(std::remove(_links.begin(), _links.end(), link), _links.end());
    link->_scheduled = false;
}

bool Host::hasScheduledDisplayLink() const {
    return std::any_of(_links.begin(), _links.end(), [](const HostDisplayLink* link) { return link != nullptr; });
}

bool Host::refresh(double timestamp) {
    if (_needsLayout) {
        // Cleared before the delivery, so a layout pass that calls setNeedsLayout gets another one
        // at the next refresh.
        _needsLayout = false;
        deliverLayout();
    }
    bool fired = false;
    // A target may remove links or add new ones: by index, and links added now wait for the next refresh.
    const bool outermost = !_refreshing;
    _refreshing = true;
    const size_t count = _links.size();
    for (size_t i = 0; i < count; ++i) {
        if (_links[i] && _links[i]->refresh(timestamp)) fired = true;
    }
    // A target may itself cause a refresh. The inner call must leave the holes alone, because the
    // outer loop is still indexing the same vector.
    if (outermost) {
        _refreshing = false;
        _links.erase(std::remove(_links.begin(), _links.end(), nullptr), _links.end());
    }
    // The end of a frame: what it changed in the user defaults is written once.
    if (fired) {
        UserDefaultsStore::saveStandardIfChanged();
        ++_frameNumber;
    }
    // Runs after the count, so the hook sees 1 as the number of the first frame.
    if (fired && _frameHook) _frameHook();
    return fired;
}

void Host::requestQuit(int exitCode) {
    _exitCode = exitCode;
    _quitRequested = true;
}

bool Host::openURL(const std::string& url) {
    // Only web links: anything else could start an arbitrary handler.
    if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) return false;
    // Without a display there is no browser to hand the link to.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland) && !std::getenv("EMBER_URL_OPENER")) {
        ember::log("openURL: no display to open %s", url.c_str());
        return false;
    }
    const char* opener = std::getenv("EMBER_URL_OPENER");
    if (!opener || !*opener) opener = "xdg-open";
    std::string program = opener;
    std::string argument = url;
    // posix_spawnp wants writable strings, hence the local copies. No shell is involved: the link
    // arrives as one argument, and characters such as & or ; in it keep no special meaning.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // Blocks until the opener ends and reaps it. Only a normal exit with status 0 counts as
    // opened.
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first usable variable wins. "de_AT.UTF-8:en" is cut at the first of ":.@" to "de_AT" and
// becomes "de-AT"; a value with nothing before the cut falls through to the next variable.
std::string Host::getPreferredLanguage() const {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value || std::strcmp(value, "C") == 0 || std::strcmp(value, "POSIX") == 0) continue;
        std::string locale = value;
        locale = locale.substr(0, locale.find_first_of(":.@"));
        std::replace(locale.begin(), locale.end(), '_', '-');
        if (!locale.empty()) return locale;
    }
    return "en-US";
}

void Host::setAccelerometerActive(bool active, double interval) {
    _accelerometerActive = active;
    _accelerometerInterval = interval;
}

// The early return means that the keyboard notifications go out only on a real change. The flag is
// set before they are sent, so the client already reads the new state.
void Host::setTextInputActive(bool active) {
    if (active == _textInputActive) return;
    _textInputActive = active;
    HostRect screen = getScreenBounds();
    HostRect keyboard;
    // A zero-height strip along the bottom edge: on a 320 by 480 screen it lies at y 480 with
    // width 320 and covers nothing.
    keyboard.y = screen.height;
    keyboard.width = screen.width;
    if (active) {
        deliverKeyboard(KeyboardNotification::WILL_SHOW, keyboard, keyboard, 0.0);
        deliverKeyboard(KeyboardNotification::DID_SHOW, keyboard, keyboard, 0.0);
    } else {
        deliverKeyboard(KeyboardNotification::WILL_HIDE, keyboard, keyboard, 0.0);
        deliverKeyboard(KeyboardNotification::DID_HIDE, keyboard, keyboard, 0.0);
    }
}

void Host::addAppObserver(HostAppObserver* observer) {
    if (std::find(_appObservers.begin(), _appObservers.end(), observer) == _appObservers.end())
        _appObservers.push_back(observer);
}

void Host::removeAppObserver(HostAppObserver* observer) {
    _appObservers.erase(std::remove(_appObservers.begin(), _appObservers.end(), observer), _appObservers.end());
}

void Host::setAccelerometerHandler(std::function<void(const AccelerometerSample&)> handler) {
    _accelerometerHandler = std::move(handler);
}

// Without a view client the observer hears nothing either, so it sees only input that reaches a
// view. Keys and scrolling follow the same order.
void Host::deliverTouches(TouchPhase phase, const HostTouch* touches, int count) {
    if (!_viewClient || count <= 0) return;
    if (_inputObserver) _inputObserver->touchesDelivered(phase, touches, count);
    _viewClient->touches(phase, touches, count);
}

void Host::deliverInsertText(const std::string& utf8) {
    if (!_viewClient || !_textInputActive) return;
    if (_inputObserver) _inputObserver->textDelivered(utf8);
    _viewClient->insertText(utf8);
}

void Host::deliverDeleteBackward() {
    if (_viewClient && _textInputActive) _viewClient->deleteBackward();
}

void Host::deliverKey(int keyCode, bool pressed) {
    if (!_viewClient) return;
    if (_inputObserver) _inputObserver->keyDelivered(keyCode, pressed);
    _viewClient->keyEvent(keyCode, pressed);
}

void Host::deliverMouseScroll(float x, float y, float scrollX, float scrollY) {
    if (!_viewClient) return;
    if (_inputObserver) _inputObserver->scrollDelivered(x, y, scrollY);
    _viewClient->mouseScroll(x, y, scrollX, scrollY);
}

// Goes to the view alone; the input observer has no call for marked text.
void Host::deliverMarkedText(const std::string& utf8) {
    if (_viewClient && _textInputActive) _viewClient->setMarkedText(utf8);
}

void Host::deliverUnmarkText() {
    if (_viewClient && _textInputActive) _viewClient->unmarkText();
}

// The layout waits for the next refresh, so several resizes before it cost one pass.
void Host::screenResized(int width, int height) {
    if (_inputObserver) _inputObserver->screenResized(width, height);
    setNeedsLayout();
}

void Host::deliverKeyboard(KeyboardNotification which, const HostRect& begin, const HostRect& end, double duration) {
    if (_viewClient) _viewClient->keyboardNotification(which, begin, end, duration);
}

void Host::deliverLayout() {
    if (_viewClient) _viewClient->layoutSubviews();
}

void Host::deliverAppNotification(AppNotification which) {
    // Observers may come and go while being notified. The copy keeps the loop valid, the lookup
    // skips one removed earlier in the round, and one added now waits for the next notification.
    std::vector<HostAppObserver*> observers = _appObservers;
    for (HostAppObserver* observer : observers) {
        if (std::find(_appObservers.begin(), _appObservers.end(), observer) != _appObservers.end())
            observer->appNotification(which);
    }
    // A process in the background may be ended without another frame.
    if (which == AppNotification::DID_ENTER_BACKGROUND) UserDefaultsStore::saveStandardIfChanged();
}

HostGameController* Host::connectController(const std::string& vendorName, bool extended, void* backendHandle) {
    auto controller = std::make_unique<HostGameController>();
    controller->vendorName = vendorName;
    controller->extendedGamepad = extended;
    controller->backendHandle = backendHandle;
    HostGameController* result = controller.get();
    // Stored before the observer is told, so getControllers already lists it. The returned pointer
    // survives growth of the vector and is valid until disconnectController.
    _controllers.push_back(std::move(controller));
    if (_controllerObserver) _controllerObserver->controllerConnected(*result);
    return result;
}

void Host::disconnectController(HostGameController* controller) {
    auto it = std::find_if(_controllers.begin(), _controllers.end(),
                           [controller](const auto& c) { return c.get() == controller; });
    if (it == _controllers.end()) return;
    // Taken out of the list but kept alive for the observer's call. The controller is destroyed on
    // return, so pointers to it must be dropped by then.
    std::unique_ptr<HostGameController> owned = std::move(*it);
    _controllers.erase(it);
    if (_controllerObserver) _controllerObserver->controllerDisconnected(*owned);
}

void Host::deliverAcceleration(const AccelerometerSample& sample) {
    if (_accelerometerActive && _accelerometerHandler) _accelerometerHandler(sample);
}

void HostGameController::changeElement(const ControllerElementState& state) {
    int index = static_cast<int>(state.element);
    // The handler array has COUNT entries, so COUNT itself is out of range too.
    if (index < 0 || index >= static_cast<int>(ControllerElement::COUNT)) return;
    if (elementHandler[index])
        elementHandler[index](*this, state);
    else if (gamepadValueChangedHandler)
        gamepadValueChangedHandler(*this, state);
}

void HostGameController::pressPause() {
    if (pauseHandler) pauseHandler(*this);
}

} // namespace host
} // namespace ember
