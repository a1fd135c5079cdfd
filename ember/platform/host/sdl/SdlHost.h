#pragma once

#include <map>

#include "ember/platform/host/Host.h"

struct SDL_Window;

namespace ember {
namespace host {

// A desktop window through SDL2 with an OpenGL ES 2.0 context. The mouse and
// fingers become touches, text input goes to the view, game controllers become
// host controllers; other keys and buttons a phone lacks go nowhere. With a fixed-step
// clock the window still refreshes at its pace, but each refresh moves the clock on by
// exactly one refresh interval, so a session plays the same as its recording played headless.
class SdlHost : public Host {
public:
    enum class Clock { MONOTONIC, FIXED_STEP };

    explicit SdlHost(Clock clock = Clock::MONOTONIC);
    ~SdlHost() override;

    const char* getName() const override { return "sdl"; }
    bool openScreen(int width, int height) override;
    void closeScreen() override;
    HostRect getScreenBounds() const override;
    bool resizeScreen(int width, int height) override;
    void setFullscreen(bool fullscreen) override;
    bool isFullscreen() const override;
    bool postMouse(TouchPhase phase, int x, int y) override;
    bool postKey(int keyCode, bool pressed) override;
    std::unique_ptr<HostGLContext> createGLContext(HostGLContext* shareGroup) override;
    double getMonotonicTime() const override;
    int run() override;
    void setTextInputActive(bool active) override;
    void showAlert(const std::string& title, const std::string& message) override;
    bool hasGameControllerSupport() const override { return true; }
    void startWirelessControllerDiscovery() override;
    void setRefreshRateCap(int perSecond) override;

    SDL_Window* window() const { return _window; }

private:
    friend class SdlGLContext;
    void pumpEvents();
    void handleEvent(const void* event);
    void setBackground(bool background);
    void applySwapInterval();
    // The largest size of the window's shape that fits the display's usable area, less the frame.
    void fitToDisplay(int& width, int& height, int frameWidth, int frameHeight) const;

    Clock _clock;
    double _fixedTime = 1000.0;
    SDL_Window* _window = nullptr;
    int _width = 0;
    int _height = 0;
    // The window's size before it went fullscreen.
    int _windowedWidth = 0;
    int _windowedHeight = 0;
    bool _vsync = false;
    bool _background = false;
    bool _mouseDown = false;
    bool _presented = false;
    bool _controllersOn = false;
    std::map<int, HostGameController*> _controllersById;
};

} // namespace host
} // namespace ember
