#pragma once

#include "ember/platform/host/Host.h"

namespace ember {
namespace host {

// Offscreen host: an EGL context on Mesa's surfaceless platform; the engine draws into
// its own frame buffer of the screen's size. Refreshes follow the monotonic clock, or,
// with a manual clock, come only when asked for and as fast as asked.
class HeadlessHost : public Host {
public:
    enum class Clock { MONOTONIC, MANUAL };

    explicit HeadlessHost(Clock clock = Clock::MONOTONIC);
    ~HeadlessHost() override;

    const char* getName() const override { return "headless"; }
    bool openScreen(int width, int height) override;
    void closeScreen() override;
    HostRect getScreenBounds() const override;
    bool resizeScreen(int width, int height) override;
    std::unique_ptr<HostGLContext> createGLContext(HostGLContext* shareGroup) override;
    double getMonotonicTime() const override;
    int run() override;
    void showAlert(const std::string& title, const std::string& message) override;
    bool hasGameControllerSupport() const override { return true; }

    // Manual clock: moves the clock on by `seconds` and runs one refresh at the new time.
    bool advance(double seconds);
    // Runs `count` refreshes one refresh interval apart; returns how many fired a link.
    int stepRefreshes(int count);
    int getPresentedFrames() const { return _presentedFrames; }
    const std::string& getLastAlert() const { return _lastAlert; }

    void setInterfaceOrientation(InterfaceOrientation orientation) { _orientation = orientation; }
    InterfaceOrientation getInterfaceOrientation() const override { return _orientation; }
    void setSystemVersion(double version) { _systemVersion = version; }
    double getSystemVersion() const override { return _systemVersion; }
    void setUserInterfaceIdiom(int idiom) { _idiom = idiom; }
    int getUserInterfaceIdiom() const override { return _idiom; }

    struct Egl;

private:
    friend class HeadlessGLContext;
    bool ensureDisplay();

    Clock _clock;
    double _manualTime = 1000.0;
    double _startTime = 0;
    int _width = 0;
    int _height = 0;
    bool _screenOpen = false;
    int _presentedFrames = 0;
    std::string _lastAlert;
    InterfaceOrientation _orientation = InterfaceOrientation::PORTRAIT;
    double _systemVersion = 13.0;
    int _idiom = 0;
    std::unique_ptr<Egl> _egl;
};

} // namespace host
} // namespace ember
