/*
 * Puts the engine in an SDL window with an OpenGL ES 2 context and turns SDL events into the
 * host's touches, keys, text, scrolling, controller changes and app notifications. run repeats
 * three steps: drain the events, refresh, then sleep to the next deadline. A frame reaches the
 * window in presentRenderbuffer, which sets a flag on the host so that run knows whether the swap
 * may already have waited for the display. openScreen has to succeed first, because contexts,
 * posted input and fullscreen need its window. Posted input goes through SDL's own queue and so
 * takes the same path as real input.
 */
#include "ember/platform/host/sdl/SdlHost.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "ember/core/EventKeyboard.h"
#include "ember/core/Log.h"
#include "ember/platform/host/HostGLDriver.h"

namespace ember {
namespace host {

namespace {
// Touch ids: fingers keep SDL's ids, the mouse gets one no finger has.
constexpr intptr_t kMouseTouchId = -2;
// The comparison is strict: an axis value of 16384 / 32767 is just above one half and counts as
// pressed, 16383 does not.
constexpr float kTriggerPressThreshold = 0.5f;

using BlitFramebuffer = void(GL_APIENTRYP)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
} // namespace

// Looks up the host's window at each call instead of keeping its own pointer, so the host must
// outlive the context and the window must be open whenever the context is used for drawing.
class SdlGLContext : public HostGLContext {
public:
    SdlGLContext(SdlHost& host, SDL_GLContext context) : _host(host), _context(context) {}
    ~SdlGLContext() override {
        // Detached first, so that the context is not current on this thread when it is deleted.
        if (SDL_GL_GetCurrentContext() == _context) SDL_GL_MakeCurrent(_host._window, nullptr);
        SDL_GL_DeleteContext(_context);
    }

    bool makeCurrent() override {
        if (SDL_GL_MakeCurrent(_host._window, _context) != 0) return false;
        // GL strings and extensions can be queried only with a current context, so the look-up
        // waits for the first successful makeCurrent.
        if (!_blitLoaded) loadBlit();
        return true;
    }

    bool isCurrent() const override { return SDL_GL_GetCurrentContext() == _context; }

    bool renderbufferStorageFromLayer(unsigned target, const HostLayer& layer) override {
        int w = 0, h = 0;
        // The window's size in pixels wins over the layer's, so the render buffer matches the
        // window one to one. The layer's size serves only when SDL reports none.
        SDL_GL_GetDrawableSize(_host._window, &w, &h);
        if (w <= 0 || h <= 0) {
            w = layer.pixelWidth;
            h = layer.pixelHeight;
        }
        if (w <= 0 || h <= 0) return false;
        GLenum format = layer.colorFormat == "EAGLColorFormat565" ? GL_RGB565 : GL_RGBA8_OES;
        glRenderbufferStorage(target, format, w, h);
        // presentRenderbuffer copies exactly this area, so the size is recorded along with the
        // storage.
        _width = w;
        _height = h;
        return glGetError() == GL_NO_ERROR;
    }

    bool presentRenderbuffer(unsigned target) override {
        GLint source = 0;
        // The frame is taken from whichever frame buffer is bound now. Zero means it was drawn
        // straight into the window and needs no copy.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &source);
        if (source != 0) {
            // Without a copy function nothing is swapped and the host's flag stays unset, so run
            // keeps its pace by sleeping. The message is logged once per context.
            if (!_blit) {
                if (!_warned) ember::log("sdl: the driver cannot copy frames to the window");
                _warned = true;
                return false;
            }
            // The ANGLE names have the same values as the read and draw targets of ES 3 and of the
            // NV extension, so this serves whichever function loadBlit found.
            glBindFramebuffer(GL_READ_FRAMEBUFFER_ANGLE, source);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER_ANGLE, 0);
            // Source and target rectangles are equal, so nothing is scaled and nearest filtering
            // is exact.
            _blit(0, 0, _width, _height, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        SDL_GL_SwapWindow(_host._window);
        // Binding GL_FRAMEBUFFER sets the read and draw targets together, so the engine finds its
        // own frame buffer bound again after the swap.
        glBindFramebuffer(GL_FRAMEBUFFER, source);
        // run reads this to skip its sleep when vsync is on.
        _host._presented = true;
        return true;
    }

    void* getProcAddress(const char* name) const override { return SDL_GL_GetProcAddress(name); }

    SDL_GLContext handle() const { return _context; }

private:
    void loadBlit() {
        // Set before the search, so a driver without any of the functions is not asked again at
        // each makeCurrent.
        _blitLoaded = true;
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // The prefix is ten characters long, so index 10 holds the major version: "OpenGL ES 3.2"
        // gives '3' and uses the core function, "OpenGL ES 2.0" gives '2' and goes on to the
        // extensions. With neither extension the pointer stays null.
        bool es3 = version && std::strncmp(version, "OpenGL ES ", 10) == 0 && version[10] >= '3';
        if (es3)
            _blit = reinterpret_cast<BlitFramebuffer>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
        else if (SDL_GL_ExtensionSupported("GL_ANGLE_framebuffer_blit"))
            _blit = reinterpret_cast<BlitFramebuffer>(SDL_GL_GetProcAddress("glBlitFramebufferANGLE"));
        else if (SDL_GL_ExtensionSupported("GL_NV_framebuffer_blit"))
            _blit = reinterpret_cast<BlitFramebuffer>(SDL_GL_GetProcAddress("glBlitFramebufferNV"));
    }

    SdlHost& _host;
    SDL_GLContext _context;
    BlitFramebuffer _blit = nullptr;
    bool _blitLoaded = false;
    bool _warned = false;
    // Size in pixels of the storage last allocated from a layer; zero until then.
    int _width = 0;
    int _height = 0;
};

SdlHost::SdlHost(Clock clock) : _clock(clock) {}

// closeScreen checks each resource before releasing it, so it may have run already, or the screen
// may never have opened.
SdlHost::~SdlHost() { closeScreen(); }

bool SdlHost::openScreen(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // A game keeps the screen on by its own settings; inhibiting the screensaver would also
    // pull in a session-bus connection that is never released.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SDL counts subsystem starts, so this one is paired with a quit in the failure branch below
    // or in closeScreen.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ember::log("sdl: %s", SDL_GetError());
        return false;
    }
    // SDL picks the window's pixel format and GL library from these attributes, so they have to be
    // set before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // Frames are blitted into the window, and OpenGL ES does not allow a blit into a multisampled
    // target.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    int w = width, h = height;
    // There is no window yet, so this measures against the first display and leaves out the frame.
    fitToDisplay(w, h, 0, 0);
    _window = SDL_CreateWindow("Skirmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!_window) {
        ember::log("sdl: cannot open a window: %s", SDL_GetError());
        // Takes back the start above; closeScreen would not, since it quits video only when there
        // is a window.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    // The window manager's frame is known once the window is there; the frame fits as well.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(_window, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) {
        // Starts from the size already fitted, so this second pass can only shrink it further. The
        // window is centred again because its size may have changed.
        fitToDisplay(w, h, left + right, top + bottom);
        SDL_SetWindowSize(_window, w, h);
        SDL_SetWindowPosition(_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    if (w != width || h != height)
        ember::log("sdl: a %dx%d window does not fit the display; opened at %dx%d", width, height, w, h);
    // The size really opened is stored, which may be smaller than the one asked for.
    _width = w;
    _height = h;
    // Typing reaches the game only while a text field asked for the keyboard.
    SDL_StopTextInput();
    return true;
}

void SdlHost::closeScreen() {
    for (auto& entry : _controllersById) {
        // Pads are closed while their subsystem is still running.
        if (entry.second) SDL_GameControllerClose(static_cast<SDL_GameController*>(entry.second->backendHandle));
    }
    _controllersById.clear();
    if (_controllersOn) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    _controllersOn = false;
    // The video subsystem is quit only together with a window, which matches the one start
    // openScreen leaves behind. Clearing the pointer makes a second call do nothing.
    if (_window) {
        SDL_DestroyWindow(_window);
        _window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

void SdlHost::fitToDisplay(int& width, int& height, int frameWidth, int frameHeight) const {
    // SDL returns a negative index on failure; the first display stands in then.
    const int display = _window ? std::max(SDL_GetWindowDisplayIndex(_window), 0) : 0;
    SDL_Rect usable;
    // If the display's room is unknown, the size is left as it was.
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    // One factor for both sides keeps the proportions. For a 1000x2000 window with a 40-pixel
    // frame height on a usable 1920x1040, the factors are 1.92 and 0.5, so 0.5 is taken and the
    // window becomes 500x1000.
    const double room = std::min(static_cast<double>(usable.w - frameWidth) / width,
                                 static_cast<double>(usable.h - frameHeight) / height);
    // At 1 or more the window fits already; at 0 or less the frame alone fills the display and no
    // size would help.
    if (room >= 1.0 || room <= 0.0) return;
    // Rounding down must not leave a side of zero on a very narrow window.
    width = std::max(1, static_cast<int>(width * room));
    height = std::max(1, static_cast<int>(height * room));
}

namespace {

// An X window goes fullscreen at the window manager's word; with no window manager SDL lays
// the window out at the display's size while the X window keeps its own, so the window itself
// is moved over the display.
void coverDisplayWithXWindow(SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in beforehand, or it refuses the
    // call.
    SDL_VERSION(&info.version);
    // On other window systems, such as Wayland, the window is left to SDL.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
    // libX11 is SDL's own, already loaded: the game does not link it.
    static void* x11 = SDL_LoadObject("libX11.so.6");
    using MoveResize = int (*)(Display*, Window, int, int, unsigned, unsigned);
    using Flush = int (*)(Display*);
    // The library handle is static, so it is loaded once and kept; the two functions are looked up
    // by name at each call.
    auto moveResize = x11 ? reinterpret_cast<MoveResize>(SDL_LoadFunction(x11, "XMoveResizeWindow")) : nullptr;
    auto flush = x11 ? reinterpret_cast<Flush>(SDL_LoadFunction(x11, "XFlush")) : nullptr;
    if (!moveResize || !flush) {
        ember::log("sdl: fullscreen keeps the window's size: libX11 has no XMoveResizeWindow");
        return;
    }
    moveResize(info.info.x11.display, info.info.x11.window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
               static_cast<unsigned>(bounds.h));
    // Xlib only queues the move, so the flush sends it to the server now.
    flush(info.info.x11.display);
#else
    (void)window;
#endif
}

} // namespace

bool SdlHost::resizeScreen(int width, int height) {
    if (!_window || width <= 0 || height <= 0) return false;
    // The new size is meant for a normal window, so fullscreen is left first.
    if (isFullscreen()) setFullscreen(false);
    // The stored size is not changed here: SDL's size event reaches handleEvent, which updates it
    // and calls screenResized.
    SDL_SetWindowSize(_window, width, height);
    return true;
}

void SdlHost::setFullscreen(bool fullscreen) {
    // Asking for the current state does nothing, which also keeps a repeated request from saving
    // the fullscreen size as the windowed one.
    if (!_window || fullscreen == isFullscreen()) return;
    if (fullscreen) SDL_GetWindowSize(_window, &_windowedWidth, &_windowedHeight);
    // The desktop kind of fullscreen keeps the display's video mode and stretches the window over
    // it.
    if (SDL_SetWindowFullscreen(_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        ember::log("sdl: cannot %s fullscreen: %s", fullscreen ? "go" : "leave", SDL_GetError());
        return;
    }
    if (fullscreen) coverDisplayWithXWindow(_window);
    // Not every window manager (nor the lack of one) gives the window its size back.
    if (!fullscreen && _windowedWidth > 0) SDL_SetWindowSize(_window, _windowedWidth, _windowedHeight);
}

bool SdlHost::isFullscreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the bit of plain fullscreen, so the test is true for
    // both kinds.
    return _window && (SDL_GetWindowFlags(_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool SdlHost::postMouse(TouchPhase phase, int x, int y) {
    if (!_window) return false;
    SDL_Event event;
    // A zeroed event has mouse id 0, not SDL_TOUCH_MOUSEID, so handleEvent does not take it for a
    // copy of a finger.
    SDL_zero(event);
    // A move posted without a press before it is dropped by handleEvent, just as a hovering mouse
    // is.
    if (phase == TouchPhase::MOVED) {
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(_window);
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = x;
        event.motion.y = y;
    } else {
        // Phases other than MOVED and BEGAN count as a release.
        event.type = phase == TouchPhase::BEGAN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(_window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = phase == TouchPhase::BEGAN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y;
    }
    // SDL_PushEvent returns 1 when queued, 0 when filtered out and a negative number on failure.
    // The touch is delivered only at the next pumpEvents.
    return SDL_PushEvent(&event) == 1;
}

bool SdlHost::postKey(int keyCode, bool pressed) {
    // Back is the only key that can be posted; it travels as Escape, which handleEvent turns back
    // into KEY_BACK.
    if (!_window || keyCode != ember::EventKeyboard::KEY_BACK) return false;
    SDL_Event event;
    SDL_zero(event);
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(_window);
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    return SDL_PushEvent(&event) == 1;
}

HostRect SdlHost::getScreenBounds() const {
    HostRect bounds;
    bounds.width = _width;
    bounds.height = _height;
    return bounds;
}

std::unique_ptr<HostGLContext> SdlHost::createGLContext(HostGLContext* shareGroup) {
    if (!_window) return nullptr;
    // SDL shares with whichever context is current, so the group's context is made current before
    // the new one is created.
    if (shareGroup) shareGroup->makeCurrent();
    // SDL keeps attributes between calls, so sharing is also switched off explicitly when there is
    // no group.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareGroup ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(_window);
    if (!context) {
        ember::log("sdl: cannot create an OpenGL ES 2 context: %s", SDL_GetError());
        return nullptr;
    }
    // SDL leaves the new context current, and the swap interval applies to the current context.
    applySwapInterval();
    keepGLDriverMapped();
    return std::make_unique<SdlGLContext>(*this, context);
}

void SdlHost::setRefreshRateCap(int perSecond) {
    // The base class stores the cap first, because applySwapInterval reads it back. With no
    // current context the interval waits for createGLContext.
    Host::setRefreshRateCap(perSecond);
    if (SDL_GL_GetCurrentContext()) applySwapInterval();
}

// Only the display's pace waits for the display; a cap of its own is kept by sleeping.
void SdlHost::applySwapInterval() {
    if (getRefreshRateCap() == kDisplayPace) {
        // Stays false if the driver refuses, and run then falls back to sleeping between frames.
        _vsync = SDL_GL_SetSwapInterval(1) == 0;
        return;
    }
    _vsync = false;
    if (SDL_GL_SetSwapInterval(0) != 0) ember::log("sdl: the driver keeps frames to the display: %s", SDL_GetError());
}

double SdlHost::getMonotonicTime() const {
    // Fixed time moves only in run, by one refresh interval per loop, however long the frame took.
    if (_clock == Clock::FIXED_STEP) return _fixedTime;
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

int SdlHost::run() {
    using namespace std::chrono;
    // Forgets a quit from an earlier run. The cap is read once, so its new interval counts from
    // the next run.
    _quitRequested = false;
    const int cap = getRefreshRateCap();
    const double interval = cap > 0 ? 1.0 / cap : kRefreshInterval;
    auto period = duration_cast<steady_clock::duration>(duration<double>(interval));
    auto next = steady_clock::now();
    while (!_quitRequested) {
        // Events come before the refresh, so the frame sees the latest input, and a quit among
        // them ends the loop without drawing another frame.
        pumpEvents();
        if (_quitRequested) break;
        // Cleared for each frame: a refresh that presents nothing did not wait for the display and
        // still has to sleep.
        _presented = false;
        if (_clock == Clock::FIXED_STEP) _fixedTime += kRefreshInterval;
        refresh(getMonotonicTime());
        // The deadline moves on even when the sleep is skipped. With a 20 ms period, a frame
        // ending 5 ms late keeps the schedule and catches up, while one ending 70 ms late restarts
        // it from now.
        next += period;
        // A presented frame already waited for the display when vsync is on.
        if (cap != 0 && !(_vsync && _presented)) std::this_thread::sleep_until(next);
        if (steady_clock::now() > next + period) next = steady_clock::now();
    }
    return _exitCode;
}

void SdlHost::setTextInputActive(bool active) {
    if (active)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    // handleEvent passes on backspace and return only while isTextInputActive holds, so the base
    // class is told as well as SDL.
    Host::setTextInputActive(active);
}

void SdlHost::showAlert(const std::string& title, const std::string& message) {
    // The box blocks the loop until it is dismissed; the log is used only if it cannot be shown.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(), _window) != 0)
        ember::log("alert: %s: %s", title.c_str(), message.c_str());
}

void SdlHost::startWirelessControllerDiscovery() {
    if (_controllersOn) return;
    // Once the subsystem is up, SDL also announces pads that were already plugged in as added
    // devices, so handleEvent connects them like new ones. After a failure the flag stays false
    // and a later call tries again.
    _controllersOn = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!_controllersOn) ember::log("sdl: no game controller support: %s", SDL_GetError());
}

void SdlHost::pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(&event);
}

void SdlHost::setBackground(bool background) {
    // Minimizing may bring both a minimized and a hidden event; the second finds the state
    // unchanged, so the notifications go out once.
    if (background == _background) return;
    _background = background;
    if (background) {
        // The two notifications mirror each other: active is given up before the background is
        // entered, and the foreground is entered before active returns.
        deliverAppNotification(AppNotification::WILL_RESIGN_ACTIVE);
        deliverAppNotification(AppNotification::DID_ENTER_BACKGROUND);
    } else {
        deliverAppNotification(AppNotification::WILL_ENTER_FOREGROUND);
        deliverAppNotification(AppNotification::DID_BECOME_ACTIVE);
    }
}

namespace {
// Returns false and leaves the element unset for buttons without a counterpart. Start never gets
// here, since handleEvent treats it as pause.
bool buttonElement(Uint8 button, ControllerElement& element) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            element = ControllerElement::BUTTON_A;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            element = ControllerElement::BUTTON_B;
            return true;
        case SDL_CONTROLLER_BUTTON_X:
            element = ControllerElement::BUTTON_X;
            return true;
        case SDL_CONTROLLER_BUTTON_Y:
            element = ControllerElement::BUTTON_Y;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            element = ControllerElement::LEFT_SHOULDER;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            element = ControllerElement::RIGHT_SHOULDER;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            element = ControllerElement::DPAD_UP;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            element = ControllerElement::DPAD_DOWN;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            element = ControllerElement::DPAD_LEFT;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            element = ControllerElement::DPAD_RIGHT;
            return true;
        default:
            return false;
    }
}

// Maps an axis as buttonElement does a button; on false the element must not be read.
bool axisElement(Uint8 axis, ControllerElement& element) {
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            element = ControllerElement::LEFT_STICK_X;
            return true;
        case SDL_CONTROLLER_AXIS_LEFTY:
            element = ControllerElement::LEFT_STICK_Y;
            return true;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            element = ControllerElement::RIGHT_STICK_X;
            return true;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            element = ControllerElement::RIGHT_STICK_Y;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            element = ControllerElement::LEFT_TRIGGER;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            element = ControllerElement::RIGHT_TRIGGER;
            return true;
        default:
            return false;
    }
}
} // namespace

void SdlHost::handleEvent(const void* raw) {
    // The pointer must refer to an SDL_Event; it is passed untyped so that the declaration needs
    // no SDL type.
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    switch (event.type) {
        case SDL_QUIT:
            requestQuit(0);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // SDL sends this event for sizes set by code as well as by the user, so
                    // resizeScreen and setFullscreen are followed up here too.
                    _width = event.window.data1;
                    _height = event.window.data2;
                    screenResized(_width, _height);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    setBackground(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    setBackground(false);
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            // Touches already come as finger events; the mouse copies SDL makes of them are dropped.
            Uint32 which = event.type == SDL_MOUSEMOTION ? event.motion.which : event.button.which;
            if (which == SDL_TOUCH_MOUSEID) break;
            // Only the left button acts as a touch; motion has no button to test and is checked
            // against _mouseDown below.
            if (event.type != SDL_MOUSEMOTION && event.button.button != SDL_BUTTON_LEFT) break;
            HostTouch touch{kMouseTouchId, 0, 0, 0, 0};
            // A held button is followed past the window's edge; a finger stops at the screen's.
            const auto onWindow = [](int v, int side) {
                // On a window 800 wide, 850 becomes 799 and -5 becomes 0. The inner max keeps the
                // upper bound from falling below the lower one when the side is 0, which
                // std::clamp does not allow.
                return static_cast<float>(std::clamp(v, 0, std::max(side - 1, 0)));
            };
            if (event.type == SDL_MOUSEMOTION) {
                // Moving without a held button is hovering, which a finger cannot do.
                if (!_mouseDown) break;
                touch.x = onWindow(event.motion.x, _width);
                touch.y = onWindow(event.motion.y, _height);
                deliverTouches(TouchPhase::MOVED, &touch, 1);
            } else {
                touch.x = onWindow(event.button.x, _width);
                touch.y = onWindow(event.button.y, _height);
                bool down = event.type == SDL_MOUSEBUTTONDOWN;
                // A second press or a release without a press is ignored, so began and ended come
                // in pairs.
                if (down == _mouseDown) break;
                _mouseDown = down;
                deliverTouches(down ? TouchPhase::BEGAN : TouchPhase::ENDED, &touch, 1);
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
            int x = 0, y = 0;
            // The position is asked from SDL separately and is in window coordinates, like the
            // mouse events.
            SDL_GetMouseState(&x, &y);
            // With flipped scrolling SDL reports both amounts with the opposite sign; the factor
            // turns them back.
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            deliverMouseScroll(static_cast<float>(x), static_cast<float>(y), flip * static_cast<float>(event.wheel.x),
                               flip * static_cast<float>(event.wheel.y));
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window: 0.25 across a width of 800 is
            // 200.
            HostTouch touch{static_cast<intptr_t>(event.tfinger.fingerId), event.tfinger.x * _width,
                            event.tfinger.y * _height, event.tfinger.pressure, 1.0f};
            TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::BEGAN
                               : event.type == SDL_FINGERUP ? TouchPhase::ENDED
                                                            : TouchPhase::MOVED;
            deliverTouches(phase, &touch, 1);
            break;
        }
        case SDL_TEXTINPUT:
            deliverInsertText(event.text.text);
            break;
        case SDL_TEXTEDITING:
            // An empty composition is not passed on.
            if (event.edit.text[0]) deliverMarkedText(event.edit.text);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // F11 and Alt+Enter are the desktop's own fullscreen keys; the game never sees them.
            if (event.key.keysym.sym == SDLK_F11 ||
                ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
                 (event.key.keysym.mod & KMOD_ALT))) {
                // Auto-repeat is ignored, or a held key would switch back and forth. The release
                // is swallowed along with the press.
                if (event.type == SDL_KEYDOWN && !event.key.repeat) setFullscreen(!isFullscreen());
                break;
            }
            // Escape is the device's back key, also while a text field has the keyboard: the
            // back key closes the popup the field is in.
            if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK) {
                // Holding the key gives one press and one release, without repeats between them.
                if (!event.key.repeat) deliverKey(ember::EventKeyboard::KEY_BACK, event.type == SDL_KEYDOWN);
                break;
            }
            // Otherwise only the keys an on-screen keyboard has, and only while it is open.
            if (event.type == SDL_KEYUP || !isTextInputActive()) break;
            // Ordinary characters arrive as SDL_TEXTINPUT; these two keys produce no such text and
            // are handled here. Repeats are let through, so a held backspace goes on deleting.
            if (event.key.keysym.sym == SDLK_BACKSPACE) deliverDeleteBackward();
            if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) deliverInsertText("\n");
            break;
        case SDL_CONTROLLERDEVICEADDED: {
            // For an added device this number is a device index, while the later events carry the
            // instance id, so the id is looked up and used as the key.
            SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
            if (!pad) break;
            int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            if (_controllersById.count(id)) {
                // Opening a pad again only raises SDL's count for it, so this close gives back the
                // extra one and the first stays open.
                SDL_GameControllerClose(pad);
                break;
            }
            const char* name = SDL_GameControllerName(pad);
            _controllersById[id] = connectController(name ? name : "", true, pad);
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = _controllersById.find(event.cdevice.which);
            if (it == _controllersById.end()) break;
            HostGameController* controller = it->second;
            _controllersById.erase(it);
            // The handle is read out before disconnectController, after which the controller is
            // not touched again. The pad itself is closed last.
            auto* pad = static_cast<SDL_GameController*>(controller->backendHandle);
            disconnectController(controller);
            SDL_GameControllerClose(pad);
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = _controllersById.find(event.cbutton.which);
            if (it == _controllersById.end()) break;
            bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
                // Pause acts on the press alone; the release is dropped.
                if (down) it->second->pressPause();
                break;
            }
            ControllerElement element;
            if (!buttonElement(event.cbutton.button, element)) break;
            // A button has just two values, 1 when down and 0 when up. The last flag is false here
            // and true for axes.
            it->second->changeElement({element, down ? 1.0f : 0.0f, down, false});
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto it = _controllersById.find(event.caxis.which);
            if (it == _controllersById.end()) break;
            ControllerElement element;
            if (!axisElement(event.caxis.axis, element)) break;
            // The range is lopsided: 32767 gives exactly 1, but -32768 gives slightly less than -1
            // and is clamped.
            float value = event.caxis.value / 32767.0f;
            if (value < -1.0f) value = -1.0f;
            // Sticks report y up, as the controller framework does.
            if (element == ControllerElement::LEFT_STICK_Y || element == ControllerElement::RIGHT_STICK_Y)
                value = -value;
            // Only triggers can count as pressed; for sticks this is false at any deflection.
            bool pressed =
                (element == ControllerElement::LEFT_TRIGGER || element == ControllerElement::RIGHT_TRIGGER) &&
                value > kTriggerPressThreshold;
            it->second->changeElement({element, value, pressed, true});
            break;
        }
        default:
            break;
    }
}

} // namespace host
} // namespace ember
