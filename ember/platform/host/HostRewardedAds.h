#pragma once

#include <functional>
#include <string>

namespace ember {
namespace host {

// The advertising service's rewarded video, faked: a load becomes ready after a number of
// frames (or never), and a shown video ends by earning, by being dismissed, or by failing
// to present. Configured by the environment: SKIRMORA_AD_READY_FRAMES (a count, or "never";
// default 30) and SKIRMORA_AD_OUTCOME ("earn", "dismiss" or "fail"; default "earn").
// Whoever drives it calls step() once per frame on the main thread; every callback runs
// inside step() or present(), so on the main thread.
class HostRewardedAds {
public:
    enum class Outcome { EARN, DISMISS, FAIL };
    struct Callbacks {
        std::function<void(bool loaded)> loadCompleted;
        std::function<void()> didPresent;
        std::function<void()> userDidEarnReward;
        std::function<void()> didDismiss;
        std::function<void()> didFailToPresent;
    };

    static HostRewardedAds* getInstance();

    void configure(int readyAfterFrames, Outcome outcome); // readyAfterFrames < 0: never
    void start() { _started = true; }
    bool isStarted() const { return _started; }
    // Starts loading one video for the ad unit; a load in progress is replaced.
    void load(const std::string& adUnit, Callbacks callbacks);
    bool isReady() const { return _ready; }
    // False (and no callback) when no video is ready.
    bool present();
    void step();
    int loadsStarted() const { return _loadsStarted; }

private:
    HostRewardedAds();

    bool _started = false;
    int _readyAfterFrames = 30;
    Outcome _outcome = Outcome::EARN;
    Callbacks _callbacks;
    bool _loading = false;
    int _framesLeft = 0;
    bool _ready = false;
    bool _showing = false;
    int _loadsStarted = 0;
};

} // namespace host
} // namespace ember
