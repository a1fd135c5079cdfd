#pragma once

#include <memory>

#include "ember/platform/host/Host.h"

namespace ember {

// Drives the director from the display link: one main-loop call every `interval`
// display refreshes, with the time since the previous tick; ticks are ignored
// while the application is inactive.
class EMDirectorCaller : private host::HostAppObserver {
public:
    static EMDirectorCaller* sharedDirectorCaller();
    static void destroy();

    ~EMDirectorCaller() override;

    void startMainLoop();
    void stopMainLoop();
    // Seconds per engine frame; the display link's frame interval becomes (int)(seconds x 60).
    void setAnimationInterval(double interval);
    void doCaller(host::HostDisplayLink& sender);
    void initLastDisplayTime();
    void appDidBecomeActive();
    void appDidBecomeInactive();

    int interval() const { return interval_; }
    void setInterval(int interval) { interval_ = interval; }
    bool isAppActive() const { return isAppActive_; }
    host::HostDisplayLink* displayLink() const { return displayLink_.get(); }
    double lastDisplayTime() const { return lastDisplayTime_; }

private:
    EMDirectorCaller();
    void appNotification(host::AppNotification which) override;

    std::unique_ptr<host::HostDisplayLink> displayLink_;
    int interval_ = 1;
    bool isAppActive_ = true;
    double lastDisplayTime_ = 0;
};

} // namespace ember
