// The SDL backend in a real window on an X server of its own (Xvfb): the window fits the
// display, F11 and Alt+Enter toggle fullscreen, Escape is the back key, a held mouse stays on
// the window.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ember/core/EventKeyboard.h"
#include "ember/platform/host/sdl/SdlHost.h"
#include "support/VirtualDisplay.h"

using namespace ember::host;

namespace {

// What the view of the window is told.
class SeenByTheView : public HostViewClient {
public:
    void touches(TouchPhase phase, const HostTouch* list, int count) override {
        for (int i = 0; i < count; ++i) touchesSeen.push_back({phase, list[i].x, list[i].y});
    }
    void insertText(const std::string&) override {}
    void deleteBackward() override {}
    void setMarkedText(const std::string&) override {}
    void unmarkText() override {}
    void keyboardNotification(KeyboardNotification, const HostRect&, const HostRect&, double) override {}
    void layoutSubviews() override { ++layouts; }
    void keyEvent(int keyCode, bool pressed) override { keys.emplace_back(keyCode, pressed); }

    struct Touch {
        TouchPhase phase;
        float x, y;
    };
    int layouts = 0;
    std::vector<std::pair<int, bool>> keys;
    std::vector<Touch> touchesSeen;
};

void pushKey(SDL_Keycode key, Uint16 mod) {
    for (bool down : {true, false}) {
        SDL_Event event;
        SDL_zero(event);
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
}

// The X window's own size, as the X server holds it; false where it cannot be asked.
bool xWindowSize(SDL_Window* window, unsigned& width, unsigned& height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    static void* x11 = SDL_LoadObject("libX11.so.6");
    using Geometry = int (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    auto geometry = x11 ? reinterpret_cast<Geometry>(SDL_LoadFunction(x11, "XGetGeometry")) : nullptr;
    if (!geometry) return false;
    Window root;
    int x, y;
    unsigned border, depth;
    return geometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &width, &height, &border, &depth) != 0;
}

// The window system's libraries SDL loads stay mapped until the process ends, so that the leak
// check can name their process-long allocations (and their suppressions apply).
void keepLoadedLibrariesMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            dlopen(line.substr(slash).c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
}

class SdlHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::VirtualDisplay::isInstalled()) GTEST_SKIP() << "no Xvfb (scripts/setup installs it)";
        display = std::make_unique<testing_support::VirtualDisplay>("1280x800");
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display->name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // Video stays up across the windows of one test, as in the program: one connection to
        // the display, not one per window.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        videoUp = true;
        host = std::make_unique<SdlHost>(SdlHost::Clock::FIXED_STEP);
        Host::set(host.get());
        host->setViewClient(&view);
    }
    void TearDown() override {
        if (host) host->setViewClient(nullptr);
        Host::set(nullptr);
        host.reset();
        if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
    }

    // Runs the window's refreshes until `done` holds, or for 20 s of wall-clock time.
    bool runUntil(const std::function<bool()>& done) {
        HostDisplayLink link([](HostDisplayLink&) {});
        link.addToRunLoop();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        host->setFrameHook([&]() {
            if (done() || std::chrono::steady_clock::now() > deadline) host->requestQuit(0);
        });
        host->run();
        host->setFrameHook(nullptr);
        link.invalidate();
        return done();
    }

    bool open(int width, int height) {
        const bool opened = host->openScreen(width, height);
        keepLoadedLibrariesMapped();
        return opened;
    }

    bool screenIs(int width, int height) const {
        const HostRect bounds = host->getScreenBounds();
        return bounds.width == width && bounds.height == height;
    }

    std::unique_ptr<testing_support::VirtualDisplay> display;
    std::unique_ptr<SdlHost> host;
    bool videoUp = false;
    SeenByTheView view;
};

} // namespace

TEST_F(SdlHostTest, AWindowLargerThanTheDisplayOpensFittedToItKeepingItsShape) {
    const struct {
        int width, height;
        int fittedWidth, fittedHeight;
    } cases[] = {{2560, 1440, 1280, 720}, {1000, 2000, 400, 800}, {1334, 750, 1280, 719}, {800, 600, 800, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_TRUE(open(c.width, c.height));
        EXPECT_TRUE(screenIs(c.fittedWidth, c.fittedHeight));
        int w = 0, h = 0;
        SDL_GetWindowSize(host->window(), &w, &h);
        EXPECT_EQ(w, c.fittedWidth);
        EXPECT_EQ(h, c.fittedHeight);
        host->closeScreen();
    }
}

TEST_F(SdlHostTest, F11AndAltEnterToggleFullscreenAndTheViewLaysOutAtTheNewSize) {
    ASSERT_TRUE(open(640, 360));
    const int layouts = view.layouts;
    pushKey(SDLK_F11, KMOD_NONE);
    EXPECT_TRUE(runUntil([&]() { return host->isFullscreen() && screenIs(1280, 800) && view.layouts > layouts; }));
    // With no window manager the X window itself covers the display, so a click lands where
    // the game drew.
    unsigned width = 0, height = 0;
    EXPECT_TRUE(runUntil([&]() {
        return xWindowSize(host->window(), width, height) && width == 1280 && height == 800;
    })) << width
        << "x" << height;
    pushKey(SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(runUntil([&]() { return !host->isFullscreen() && screenIs(640, 360); }));
    EXPECT_TRUE(runUntil([&]() { return xWindowSize(host->window(), width, height) && width == 640 && height == 360; }))
        << width << "x" << height;
    pushKey(SDLK_RETURN, KMOD_RALT);
    EXPECT_TRUE(runUntil([&]() { return host->isFullscreen() && screenIs(1280, 800); }));
    // The game never sees the desktop's own keys.
    EXPECT_TRUE(view.keys.empty());
}

// Fullscreen asked for before the first frame, as the program's --fullscreen does: the X
// window itself starts at the display's size, not only the layout.
TEST_F(SdlHostTest, FullscreenAtTheStartSizesTheXWindowToTheDisplay) {
    ASSERT_TRUE(open(640, 360));
    host->setFullscreen(true);
    unsigned width = 0, height = 0;
    EXPECT_TRUE(runUntil([&]() {
        return host->isFullscreen() && screenIs(1280, 800) && xWindowSize(host->window(), width, height) &&
               width == 1280 && height == 800;
    })) << width
        << "x" << height;
}

TEST_F(SdlHostTest, EscapeIsTheBackKeyWithAndWithoutTextInput) {
    ASSERT_TRUE(open(640, 360));
    const std::vector<std::pair<int, bool>> backPressed{{ember::EventKeyboard::KEY_BACK, true},
                                                        {ember::EventKeyboard::KEY_BACK, false}};
    for (bool textInput : {false, true}) {
        SCOPED_TRACE(textInput ? "a text field has the keyboard" : "no text field has the keyboard");
        view.keys.clear();
        host->setTextInputActive(textInput);
        pushKey(SDLK_ESCAPE, KMOD_NONE);
        EXPECT_TRUE(runUntil([&]() { return view.keys.size() >= 2; }));
        EXPECT_EQ(view.keys, backPressed);
    }
}

// A held button is followed past the window's edge (SDL captures the mouse), but a finger
// cannot leave the screen: the view gets the edge, so a recording of it is a point on the screen.
TEST_F(SdlHostTest, AMouseHeldPastTheWindowsEdgeTouchesAtTheEdge) {
    ASSERT_TRUE(open(640, 360));
    const struct {
        TouchPhase phase;
        int x, y;
        float seenX, seenY;
    } steps[] = {{TouchPhase::BEGAN, 320, 180, 320, 180},
                 {TouchPhase::MOVED, -40, 500, 0, 359},
                 {TouchPhase::MOVED, 700, -3, 639, 0},
                 {TouchPhase::ENDED, 900, 200, 639, 200}};
    for (const auto& step : steps) ASSERT_TRUE(host->postMouse(step.phase, step.x, step.y));
    EXPECT_TRUE(runUntil([&]() { return view.touchesSeen.size() >= 4; }));
    ASSERT_EQ(view.touchesSeen.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(view.touchesSeen[i].phase, steps[i].phase) << i;
        EXPECT_EQ(view.touchesSeen[i].x, steps[i].seenX) << i;
        EXPECT_EQ(view.touchesSeen[i].y, steps[i].seenY) << i;
    }
}
