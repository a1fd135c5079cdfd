/*
 * Runs the engine without a window: contexts live on EGL's surfaceless platform, and a presented
 * frame is flushed and counted instead of shown. The EGL display is set up once, by the first
 * openScreen or createGLContext, and later contexts reuse its display and config through the host,
 * so the host must outlive them. Time comes either from the steady clock, counted from
 * construction, or from a manual counter that only advance moves. run and stepRefreshes both drive
 * frames through refresh, the first until a quit is requested, the second for a given number of
 * steps.
 */
#include "ember/platform/host/headless/HeadlessHost.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "ember/core/Log.h"
#include "ember/platform/host/HostGLDriver.h"

namespace ember {
namespace host {

// Defined here so that the header needs no EGL types. An existing Egl whose display is
// EGL_NO_DISPLAY records a set-up that was tried and failed.
struct HeadlessHost::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface pbuffer = EGL_NO_SURFACE; // only where surfaceless contexts are missing
    bool surfaceless = false;
};

class HeadlessGLContext : public HostGLContext {
public:
    HeadlessGLContext(HeadlessHost& host, EGLContext context) : _host(host), _context(context) {}
    ~HeadlessGLContext() override {
        EGLDisplay display = _host._egl->display;
        // EGL puts off destroying a context that is still current, so it is released from this
        // thread first.
        if (eglGetCurrentContext() == _context) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, _context);
    }

    bool makeCurrent() override {
        // With surfaceless contexts this is EGL_NO_SURFACE, so one call serves both cases.
        EGLSurface surface = _host._egl->pbuffer;
        return eglMakeCurrent(_host._egl->display, surface, surface, _context) == EGL_TRUE;
    }

    bool isCurrent() const override { return eglGetCurrentContext() == _context; }

    bool renderbufferStorageFromLayer(unsigned target, const HostLayer& layer) override {
        if (layer.pixelWidth <= 0 || layer.pixelHeight <= 0) return false;
        GLenum format = layer.colorFormat == "EAGLColorFormat565" ? GL_RGB565 : GL_RGBA8_OES;
        glRenderbufferStorage(target, format, layer.pixelWidth, layer.pixelHeight);
        return glGetError() == GL_NO_ERROR;
    }

    bool presentRenderbuffer(unsigned target) override {
        // Nothing to show: the frame stays in the render buffer, where read-backs find it.
        glFlush();
        // The count belongs to the host, so all contexts of one host add to the same number.
        ++_host._presentedFrames;
        return true;
    }

    void* getProcAddress(const char* name) const override { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

    EGLContext handle() const { return _context; }

private:
    HeadlessHost& _host;
    EGLContext _context;
};

namespace {
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

HeadlessHost::HeadlessHost(Clock clock) : _clock(clock), _startTime(steadySeconds()) {}

HeadlessHost::~HeadlessHost() {
    closeScreen();
    if (_egl && _egl->display != EGL_NO_DISPLAY) {
        // EGL keeps current contexts and surfaces alive past their destruction, so this thread
        // lets go before the pbuffer and the display go.
        eglMakeCurrent(_egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (_egl->pbuffer != EGL_NO_SURFACE) eglDestroySurface(_egl->display, _egl->pbuffer);
        eglTerminate(_egl->display);
        eglReleaseThread();
    }
}

bool HeadlessHost::ensureDisplay() {
    // The first attempt decides: after a failure later calls return false without trying again.
    if (_egl) return _egl->display != EGL_NO_DISPLAY;
    _egl = std::make_unique<Egl>();
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Without the entry point the display stays EGL_NO_DISPLAY and the next check reports it.
    if (getPlatformDisplay)
        _egl->display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (_egl->display == EGL_NO_DISPLAY) {
        ember::log("headless: no surfaceless EGL display");
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(_egl->display, &major, &minor)) {
        ember::log("headless: eglInitialize failed (0x%04X)", eglGetError());
        // Marks the failure for later calls and keeps the destructor from terminating a display
        // that never came up.
        _egl->display = EGL_NO_DISPLAY;
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_NONE};
    EGLint count = 0;
    // eglChooseConfig can succeed and still match nothing, so the count is checked too.
    if (!eglChooseConfig(_egl->display, attributes, &_egl->config, 1, &count) || count < 1) {
        ember::log("headless: no RGBA8 OpenGL ES 2 config");
        eglTerminate(_egl->display);
        _egl->display = EGL_NO_DISPLAY;
        return false;
    }
    const char* extensions = eglQueryString(_egl->display, EGL_EXTENSIONS);
    _egl->surfaceless = extensions && std::strstr(extensions, "EGL_KHR_surfaceless_context");
    if (!_egl->surfaceless) {
        // One pixel is enough: the surface only lets the context become current, while frames go
        // to render buffers.
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        _egl->pbuffer = eglCreatePbufferSurface(_egl->display, _egl->config, pbufferAttributes);
    }
    return true;
}

bool HeadlessHost::openScreen(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (!ensureDisplay()) return false;
    // Opening an already open screen just replaces the size; unlike resizeScreen, it does not call
    // screenResized.
    _width = width;
    _height = height;
    _screenOpen = true;
    return true;
}

// The EGL display and its contexts stay, so opening again reuses them.
void HeadlessHost::closeScreen() { _screenOpen = false; }

bool HeadlessHost::resizeScreen(int width, int height) {
    if (!_screenOpen || width <= 0 || height <= 0) return false;
    _width = width;
    _height = height;
    screenResized(width, height);
    return true;
}

HostRect HeadlessHost::getScreenBounds() const {
    HostRect bounds;
    bounds.width = _width;
    bounds.height = _height;
    return bounds;
}

std::unique_ptr<HostGLContext> HeadlessHost::createGLContext(HostGLContext* shareGroup) {
    // A context needs the display but not an open screen.
    if (!ensureDisplay()) return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // The cast is unchecked: a share group must be a context made by this kind of host.
    EGLContext share = shareGroup ? static_cast<HeadlessGLContext*>(shareGroup)->handle() : EGL_NO_CONTEXT;
    EGLContext context = eglCreateContext(_egl->display, _egl->config, share, attributes);
    if (context == EGL_NO_CONTEXT) {
        ember::log("headless: eglCreateContext failed (0x%04X)", eglGetError());
        return nullptr;
    }
    keepGLDriverMapped();
    return std::make_unique<HeadlessGLContext>(*this, context);
}

double HeadlessHost::getMonotonicTime() const {
    // The manual clock starts at 1000, so two calls of advance(0.5) give 1001; the other clock
    // starts near zero.
    return _clock == Clock::MANUAL ? _manualTime : steadySeconds() - _startTime;
}

bool HeadlessHost::advance(double seconds) {
    _manualTime += seconds;
    return refresh(getMonotonicTime());
}

int HeadlessHost::stepRefreshes(int count) {
    int fired = 0;
    for (int i = 0; i < count; ++i) {
        // Only the manual clock is moved on by a step; otherwise the refresh uses the time that
        // has really passed. No step sleeps.
        bool did = _clock == Clock::MANUAL ? advance(kRefreshInterval) : refresh(getMonotonicTime());
        if (did) ++fired;
    }
    return fired;
}

int HeadlessHost::run() {
    // Cleared so that a quit from an earlier run does not end this one at once. The cap is read
    // once, so a change made during the loop counts from the next run.
    _quitRequested = false;
    const int cap = getRefreshRateCap();
    // Fixed steps play as fast as they draw, unless a cap was asked for.
    if (_clock == Clock::MANUAL && cap <= 0) {
        while (!_quitRequested) advance(kRefreshInterval);
        return _exitCode;
    }
    using namespace std::chrono;
    // A cap of 50 gives 0.02 seconds; zero or a negative cap falls back to the usual interval.
    const double interval = cap > 0 ? 1.0 / cap : kRefreshInterval;
    auto period = duration_cast<steady_clock::duration>(duration<double>(interval));
    auto next = steady_clock::now();
    while (!_quitRequested) {
        // Deadlines are added up from the previous one, not from the wake-up time, so small
        // oversleeps do not build up. A cap of zero skips the sleep.
        next += period;
        if (cap != 0) std::this_thread::sleep_until(next);
        if (_clock == Clock::MANUAL)
            advance(kRefreshInterval);
        else
            refresh(getMonotonicTime());
        // After a stall, keep the cadence from now instead of firing a burst.
        if (steady_clock::now() > next + period) next = steady_clock::now();
    }
    return _exitCode;
}

void HeadlessHost::showAlert(const std::string& title, const std::string& message) {
    // Only the latest alert is kept, title and message parted by a line break.
    _lastAlert = title + "\n" + message;
    ember::log("alert: %s: %s", title.c_str(), message.c_str());
}

} // namespace host
} // namespace ember
