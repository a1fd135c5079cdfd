#pragma once

#include <string>

namespace ember {
class EMEAGLView;
}

// The game's root view controller: it starts the advertising service when its view loads,
// keeps one rewarded video loaded, shows it when asked, and hands the earned reward and
// the video's end to GameManager. One instance, kept for the whole run.
class RootViewController {
public:
    static RootViewController* getInstance();

    // Makes the GL view on the main screen (multiple touch on) with the attributes the
    // launch prepared; null when no surface can be made.
    ember::EMEAGLView* loadView();
    ember::EMEAGLView* getView() const { return _view; }
    // The view loaded: starts the advertising service and the first load, and steps the
    // platform services every frame from then on.
    void viewDidLoad();
    void showVideoAds();
    bool isRewardedAdReady() const;
    void createAndLoadRewardedAd();
    // The rewarded ad unit: the SKIRMORA_AD_UNIT setting, else the game's test unit.
    static std::string rewardedAdUnit();

    // The advertising service's callbacks.
    void rewardedAdLoadCompleted(bool loaded);
    void rewardedAdDidPresent();
    void rewardedAdUserDidEarnReward();
    void rewardedAdDidDismiss();
    void rewardedAdDidFailToPresent();

    // After a rotation: the application hears the GL view's new size.
    void didRotateFromInterfaceOrientation();

    // Interface constants.
    static constexpr int kSupportedInterfaceOrientations = 26;
    static constexpr bool kShouldAutorotate = true;
    static constexpr bool kPrefersStatusBarHidden = true;
    static constexpr bool kPrefersHomeIndicatorAutoHidden = false;
    static constexpr int kScreenEdgesDeferringSystemGestures = 15;

private:
    RootViewController() = default;
    void step();

    ember::EMEAGLView* _view = nullptr;
};
