/*
 * Owns the GL view and runs the cycle of rewarded videos. viewDidLoad() starts the service and the
 * first load, and a per-frame step then drives the advertising and player services. Each load
 * registers callbacks that lead back here; they tell GameManager about a reward or an ending, and
 * request the next video once one has ended or failed.
 */
#include "game/shell/ios/RootViewController.h"

#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/host/HostPlayerService.h"
#include "ember/platform/ios/Application.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/platform/ios/GLViewImpl.h"
#include "ember/platform/host/HostRewardedAds.h"
#include "game/shell/GameManager.h"

using ember::host::HostRewardedAds;

RootViewController* RootViewController::getInstance() {
    // Never deleted, so the `this` held by the ad callbacks and the scheduler stays valid for the
    // whole run.
    static RootViewController* instance = new RootViewController();
    return instance;
}

std::string RootViewController::rewardedAdUnit() {
    const char* unit = std::getenv("SKIRMORA_AD_UNIT");
    // A variable that is set but empty counts as unset.
    return unit && *unit ? unit : "skirmora-rewarded-test";
}

ember::EMEAGLView* RootViewController::loadView() {
    ember::host::Host* platform = ember::host::Host::get();
    // Without a host there are no screen bounds to size the view from, so the launch goes on with
    // a null view.
    if (!platform) return nullptr;
    const ember::host::HostRect bounds = platform->getScreenBounds();
    const ember::Rect frame(static_cast<float>(bounds.x), static_cast<float>(bounds.y),
                            static_cast<float>(bounds.width), static_cast<float>(bounds.height));
    const int samples = ember::GLViewImpl::nativeSampleCount;
    // Multisampling is asked for only with a positive sample count; the clamp keeps a negative
    // count from turning into a huge unsigned one.
    _view = ember::EMEAGLView::viewWithFrame(frame, ember::GLViewImpl::nativePixelFormat,
                                             ember::GLViewImpl::nativeDepthFormat, false, nullptr, samples > 0,
                                             static_cast<unsigned>(samples > 0 ? samples : 0));
    if (_view) _view->addToWindow();
    return _view;
}

void RootViewController::viewDidLoad() {
    ember::logDebug("advertising service starts");
    HostRewardedAds::getInstance()->start();
    // The service is started before the first load is requested from it.
    createAndLoadRewardedAd();
    ember::Scheduler* scheduler = ember::Director::getInstance()->getScheduler();
    // Drops an earlier registration first, so that calling this again doesn't step the services
    // twice a frame.
    scheduler->unscheduleUpdate(this);
    scheduler->schedulePerFrame([this](float) { step(); }, this, 0, false);
}

void RootViewController::step() {
    HostRewardedAds::getInstance()->step();
    ember::host::HostPlayerService::getInstance()->step();
}

void RootViewController::createAndLoadRewardedAd() {
    // Built anew for each load, because the set is moved into the service along with the request.
    HostRewardedAds::Callbacks callbacks;
    callbacks.loadCompleted = [this](bool loaded) { rewardedAdLoadCompleted(loaded); };
    callbacks.didPresent = [this]() { rewardedAdDidPresent(); };
    callbacks.userDidEarnReward = [this]() { rewardedAdUserDidEarnReward(); };
    callbacks.didDismiss = [this]() { rewardedAdDidDismiss(); };
    callbacks.didFailToPresent = [this]() { rewardedAdDidFailToPresent(); };
    HostRewardedAds::getInstance()->load(rewardedAdUnit(), std::move(callbacks));
}

bool RootViewController::isRewardedAdReady() const { return HostRewardedAds::getInstance()->isReady(); }

void RootViewController::showVideoAds() {
    ember::logDebug("video asked for");
    // A refused showing is closed here directly; one that was accepted reports its end through
    // rewardedAdDidDismiss() or rewardedAdDidFailToPresent().
    if (!HostRewardedAds::getInstance()->present()) {
        ember::logDebug("Ad wasn't ready");
        // Nothing will play: the music paused for it plays again.
        GameManager::getInstance()->onRewardedVideoClosed();
    }
}

void RootViewController::rewardedAdLoadCompleted(bool loaded) {
    if (loaded) {
        ember::logDebug("rewarded ad loaded");
        return;
    }
    ember::log("rewarded ad failed to load");
    // Load again, or no video becomes ready for the rest of the run.
    createAndLoadRewardedAd();
}

void RootViewController::rewardedAdDidPresent() { ember::logDebug("rewardedAdDidPresent:"); }

// The reward is tied to this callback and not to the dismissal, which by itself only reports the
// video as closed.
void RootViewController::rewardedAdUserDidEarnReward() {
    ember::logDebug("rewardedAd:userDidEarnReward:");
    GameManager::getInstance()->onRewardedVideoCompleted();
}

// GameManager hears of the end first, then the next video is requested so that another can become
// ready.
void RootViewController::rewardedAdDidDismiss() {
    GameManager::getInstance()->onRewardedVideoClosed();
    createAndLoadRewardedAd();
}

// Treated like a dismissal: the game is told that the video is over, and a replacement is loaded.
void RootViewController::rewardedAdDidFailToPresent() {
    ember::log("rewardedAd:didFailToPresentWithError");
    GameManager::getInstance()->onRewardedVideoClosed();
    createAndLoadRewardedAd();
}

void RootViewController::didRotateFromInterfaceOrientation() {
    ember::GLView* glView = ember::Director::getInstance()->getOpenGLView();
    // The director may have no GL view, as after a launch that couldn't make one; the size change
    // is then not reported.
    auto* native = glView ? static_cast<ember::EMEAGLView*>(glView->getEAGLView()) : nullptr;
    ember::Application* app = ember::Application::getInstance();
    if (native && app) app->applicationScreenSizeChanged(native->getWidth(), native->getHeight());
}
