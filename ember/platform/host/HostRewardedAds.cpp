/*
 * Walks one simulated video through loading, ready and showing, with flags that load(), present()
 * and step() share. A load completes in a later step(), present() uses up the ready video, and the
 * following step() ends it; for another video the caller must load again.
 */
#include "ember/platform/host/HostRewardedAds.h"

#include <cstdlib>
#include <cstring>

namespace ember {
namespace host {

HostRewardedAds* HostRewardedAds::getInstance() {
    static HostRewardedAds instance;
    return &instance;
}

HostRewardedAds::HostRewardedAds() {
    if (const char* frames = std::getenv("SKIRMORA_AD_READY_FRAMES")) {
        if (std::strcmp(frames, "never") == 0)
            _readyAfterFrames = -1;
        else if (*frames)
            _readyAfterFrames = std::atoi(frames);
    }
    if (const char* outcome = std::getenv("SKIRMORA_AD_OUTCOME")) {
        if (std::strcmp(outcome, "dismiss") == 0) _outcome = Outcome::DISMISS;
        if (std::strcmp(outcome, "fail") == 0) _outcome = Outcome::FAIL;
    }
}

void HostRewardedAds::configure(int readyAfterFrames, Outcome outcome) {
    _readyAfterFrames = readyAfterFrames;
    _outcome = outcome;
}

void HostRewardedAds::load(const std::string& adUnit, Callbacks callbacks) {
    _callbacks = std::move(callbacks);
    _ready = false;
    _showing = false;
    _loading = true;
    _framesLeft = _readyAfterFrames;
    ++_loadsStarted;
}

bool HostRewardedAds::present() {
    if (!_ready) return false;
    _ready = false;
    // A failed presentation still returns true, because the ready video is used up; the failure
    // itself is told through the callback.
    if (_outcome == Outcome::FAIL) {
        if (_callbacks.didFailToPresent) _callbacks.didFailToPresent();
        return true;
    }
    _showing = true;
    if (_callbacks.didPresent) _callbacks.didPresent();
    return true;
}

void HostRewardedAds::step() {
    if (_showing) {
        // The video plays for one frame, then ends as configured.
        _showing = false;
        // A copy, because a callback may call load() for the next video, which replaces _callbacks
        // while these still run.
        Callbacks callbacks = _callbacks;
        if (_outcome == Outcome::EARN && callbacks.userDidEarnReward) callbacks.userDidEarnReward();
        if (callbacks.didDismiss) callbacks.didDismiss();
        return;
    }
    // At a count of 2, two steps count down and the third completes the load; a negative setting
    // leaves it loading.
    if (!_loading || _readyAfterFrames < 0) return;
    if (_framesLeft > 0) {
        --_framesLeft;
        return;
    }
    _loading = false;
    _ready = true;
    if (_callbacks.loadCompleted) _callbacks.loadCompleted(true);
}

} // namespace host
} // namespace ember
