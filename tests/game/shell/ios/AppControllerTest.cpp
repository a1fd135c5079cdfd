/*
 * Launches the iOS shell on a headless host and checks what the launch leaves behind in the
 * director, game manager, sound, ads and pixels. The launch suite starts the engine once, and its
 * tests then share that engine and the same global singletons, so a test sets the state it depends
 * on and most put shared values back. Game time is stepped by hand through the host's clock, which
 * is why results that arrive later are read after a few frames. The last test builds and destroys
 * its own host and controller three times, so the global host and hooks must be cleared between
 * engines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "ember/audio/AudioEngine.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/GLView.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/platform/host/HostPlayerService.h"
#include "ember/platform/host/HostRewardedAds.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/ios/EMDirectorCaller.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/LaunchPage.h"
#include "game/shell/ios/AppController.h"
#include "game/shell/ios/PlatformBridge.h"
#include "game/shell/ios/RootViewController.h"
#include "support/BuildPaths.h"
#include "support/GLDriver.h"
#include "support/TestPaths.h"

using ember::host::HostRewardedAds;

// The cases pin the switch between the two policies to a narrow band: 1136x640 has a ratio of
// 1.7750 and gets 4, while 2368x1334 has about 1.7751 and gets 3. Wider frames such as 2436x1125
// (2.17) get 3, squarer ones such as 2048x1536 (1.33) get 4.
TEST(ResolutionPolicy, FixedWidthOnlyForFramesTallerThanTheDesign) {
    struct Case {
        float width, height;
        int policy;
    } cases[] = {{2048, 1536, 4}, {2436, 1125, 3}, {1334, 750, 3}, {1136, 640, 4}, {2368, 1334, 3}, {1920, 1080, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(AppDelegate::resolutionPolicyFor(ember::Size(c.width, c.height)), c.policy)
            << c.width << "x" << c.height;
}

// The engine comes up once per process, as on the device: every test of this suite shares
// one launch.
class LaunchTest : public ::testing::Test {
protected:
    // At 1136x640 the launch falls just on the policy 4 side of the switch, which the first launch
    // test sees as FIXED_WIDTH.
    static constexpr int kWidth = 1136;
    static constexpr int kHeight = 640;

    // Order matters here: the environment, search paths, host, ad outcome and hooks must all be in
    // place before didFinishLaunching(), which uses them. A failed ASSERT returns early and leaves
    // the controller null, which the teardown copes with.
    static void SetUpTestSuite() {
        const std::string base = testing_support::makeTempDir("Launch");
        // The temporary directory keeps saved data of earlier runs from changing the expected
        // values. The final 1 makes setenv replace a value that is already set.
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
        // The launch's folders are looked up in the built bundle.
        for (const char* folder : AppDelegate::kSearchPaths)
            ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder, true);
        host = new ember::host::HeadlessHost(ember::host::HeadlessHost::Clock::MANUAL);
        ember::host::Host::set(host);
        ASSERT_TRUE(host->openScreen(kWidth, kHeight));
        testing_support::keepGLDriverLoaded();
        // Set before the launch because the rewarded video test expects a video to become ready
        // without starting a load itself.
        HostRewardedAds::getInstance()->configure(2, HostRewardedAds::Outcome::EARN);
        // The hook keeps the page it hands over so that a test can compare its parent with the
        // running scene. The pointer takes no reference, so it is good only while something else
        // holds the page.
        GameLinks::get().createIntro = []() -> ember::Node* {
            firstPage = LaunchPage::create();
            return firstPage;
        };
        GameLinks::get().createServerClient = []() { ++serverClients; };
        controller = new AppController();
        controller->didFinishLaunching();
    }

    // The director is ended and given one more main loop while the host and controller still
    // exist; they are deleted only after that. The view check skips the shutdown when the launch
    // never got as far as a view.
    static void TearDownTestSuite() {
        ember::Director* director = ember::Director::getInstance();
        if (director->getOpenGLView()) {
            director->end();
            director->mainLoop();
        }
        ember::EMDirectorCaller::destroy();
        ember::host::Host::set(nullptr);
        delete controller;
        delete host;
        // The hooks are global, so they are reset to keep a later test's engine from calling this
        // suite's lambdas.
        GameLinks::get() = GameLinks();
    }

    // Stops each test at once when the launch gave no view, since the bodies use the view and
    // director without further checks.
    void SetUp() override { ASSERT_NE(ember::Director::getInstance()->getOpenGLView(), nullptr); }

    // Steps the manual clock one frame at a time at the 60 Hz interval the launch sets, so
    // frames(4) is about 0.067 s of game time however long it really takes.
    static void frames(int count) {
        for (int i = 0; i < count; ++i) host->advance(1.0 / 60);
    }

    // Static because gtest builds a new fixture object for each test, while the launch has to
    // outlive them all.
    static ember::host::HeadlessHost* host;
    static AppController* controller;
    static ember::Node* firstPage;
    // Counts calls of the server client hook; one launch must make exactly one.
    static int serverClients;
};

ember::host::HeadlessHost* LaunchTest::host = nullptr;
AppController* LaunchTest::controller = nullptr;
ember::Node* LaunchTest::firstPage = nullptr;
int LaunchTest::serverClients = 0;

TEST_F(LaunchTest, SetsTheLaunchValuesAndRunsTheFirstPage) {
    ember::Director* director = ember::Director::getInstance();
    ember::GLView* view = director->getOpenGLView();
    EXPECT_EQ(view->getResolutionPolicy(), ember::ResolutionPolicy::FIXED_WIDTH);
    EXPECT_FLOAT_EQ(view->getDesignResolutionSize().width, 2368.0f);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    const std::vector<std::string>& paths = ember::FileUtils::getInstance()->getSearchPaths();
    ASSERT_GE(paths.size(), 10u);
    // Only the last ten entries are compared, in order, so other paths may come before them. With
    // 20 paths, i = 0 reads index 10 and i = 9 reads index 19.
    for (int i = 0; i < 10; ++i) {
        const std::string& path = paths[paths.size() - 10 + i];
        const std::string tail = std::string(AppDelegate::kSearchPaths[i]) + "/";
        // Without this check a path shorter than the tail would make the unsigned subtraction
        // below wrap around, and substr would throw.
        ASSERT_GE(path.size(), tail.size());
        EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << i;
    }
    GameManager* game = GameManager::getInstance();
    EXPECT_EQ(game->buildVariant, 1);
    EXPECT_EQ(game->versionCode, 308);
    EXPECT_STREQ(game->versionText, "4.20");
    EXPECT_EQ(game->chapterCount, 4);
    EXPECT_EQ(game->lastStageNumber, 96);
    EXPECT_TRUE(game->winSize.equals(director->getWinSize()));
    EXPECT_NE(ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png"), nullptr);
    EXPECT_NE(ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("workerAxeStand1.png"), nullptr);
    EXPECT_EQ(LanguageManager::getInstance()->getString("worker"), "Worker");
    EXPECT_GT(game->getGoldStorage(0), 0);

    // The scene, the page's parent and the pixels are read only after some frames, so that the
    // first page is running and drawn.
    frames(3);
    ember::Scene* scene = director->getRunningScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(firstPage, nullptr);
    EXPECT_EQ(firstPage->getParent(), scene);
    EXPECT_EQ(serverClients, 1);
    // The launch page's backdrop fills the screen around the drawn shell.
    const std::vector<uint8_t> pixels = ember::host::readFramebufferPixels(kWidth, kHeight);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
    // Byte offset of a point at the left edge, half way up: row 320, column 5, four bytes a pixel,
    // so (320 * 1136 + 5) * 4 = 1454100.
    const size_t corner = (static_cast<size_t>(kHeight / 2) * kWidth + 5) * 4;
    EXPECT_NEAR(pixels[corner], 46, 2);
    EXPECT_NEAR(pixels[corner + 1], 92, 2);
    EXPECT_NEAR(pixels[corner + 2], 56, 2);
    const long white = std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v > 250; });
    EXPECT_GT(white, 1000);
}

TEST_F(LaunchTest, BackgroundOpensTheBattleMenuOnlyForAStageBattle) {
    GameManager* game = GameManager::getInstance();
    int menus = 0;
    int titleHooks = 0;
    GameLinks::get().showBattleMenu = [&](HudLayer*) { ++menus; };
    GameLinks::get().titleEnteredBackground = [&](PageBase*) { ++titleHooks; };
    game->setWorld(reinterpret_cast<HelloWorld*>(0x40));
    game->setHudLayer(reinterpret_cast<HudLayer*>(0x50));
    struct Case {
        int mode;
        bool title;
        int menus;
        // Mode 0 opens the menu once and the negative modes do not. The last case has mode 0 again
        // but with a title page, which takes the notification instead: its hook runs and no menu
        // opens.
        int titleHooks;
    } cases[] = {{0, false, 1, 0}, {-1, false, 0, 0}, {-3, false, 0, 0}, {0, true, 0, 1}};
    LaunchPage* title = LaunchPage::create();
    for (const Case& c : cases) {
        // Both counters start from zero in each case, so the expected numbers are per notification
        // and not running totals.
        menus = titleHooks = 0;
        game->gameMode = c.mode;
        game->titlePage = c.title ? title : nullptr;
        host->deliverAppNotification(ember::host::AppNotification::DID_ENTER_BACKGROUND);
        EXPECT_FALSE(ember::Director::getInstance()->isValid());
        EXPECT_EQ(menus, c.menus) << c.mode;
        EXPECT_EQ(titleHooks, c.titleHooks) << c.mode;
        host->deliverAppNotification(ember::host::AppNotification::WILL_ENTER_FOREGROUND);
        EXPECT_TRUE(ember::Director::getInstance()->isValid());
    }
    // The game manager is shared with the other tests, so the fake pointers and the page must not
    // stay in it.
    game->titlePage = nullptr;
    game->setWorld(nullptr);
    game->setHudLayer(nullptr);
    game->gameMode = 0;
}

TEST_F(LaunchTest, RewardedVideosReportTheirRealReadyStateAndReload) {
    GameManager* game = GameManager::getInstance();
    // Gives the load enough frames to finish; the service is configured with 2 here.
    frames(4);
    EXPECT_TRUE(isVideoAdReady());
    game->videoRewarded = false;
    game->showVideo(8);
    // The reward arrives with the next frame, not inside showVideo().
    frames(1);
    EXPECT_TRUE(game->videoRewarded);
    EXPECT_EQ(game->videoType, 8);
    // Dismissed: a new video loads.
    EXPECT_FALSE(isVideoAdReady());
    frames(4);
    EXPECT_TRUE(isVideoAdReady());

    // A failed presentation loads again instead of leaving no video for the run.
    HostRewardedAds::getInstance()->configure(2, HostRewardedAds::Outcome::FAIL);
    const int loads = HostRewardedAds::getInstance()->loadsStarted();
    game->videoRewarded = false;
    game->showVideo(8);
    // Checked before any frame is stepped: the failure is handled and the new load started within
    // showVideo() itself.
    EXPECT_EQ(HostRewardedAds::getInstance()->loadsStarted(), loads + 1);
    EXPECT_FALSE(game->videoRewarded);
    frames(4);
    EXPECT_TRUE(isVideoAdReady());

    // Asked for while none is ready: nothing plays and nothing is rewarded.
    HostRewardedAds::getInstance()->configure(-1, HostRewardedAds::Outcome::EARN);
    // A video is still ready from the step before, so a new load is started to replace it with one
    // that never becomes ready.
    RootViewController::getInstance()->createAndLoadRewardedAd();
    frames(4);
    EXPECT_FALSE(isVideoAdReady());
    game->showVideo(7);
    frames(2);
    EXPECT_FALSE(game->videoRewarded);
}

TEST_F(LaunchTest, MusicRestartsAndEffectsFollowTheSoundSwitch) {
    using ember::experimental::AudioEngine;
    GameManager* game = GameManager::getInstance();
    // Leaves no current music, so that the volume set next has no playing sound to act on and must
    // come back from the saved value when music starts.
    AudioEngine::stop(game->currentMusicId);
    game->currentMusicId = -1;
    game->setMusicVolume(0.2f); // nothing plays yet: only saved
    EXPECT_FLOAT_EQ(game->getMusicVolume(), 0.2f);
    game->playSound(0);
    const int first = game->currentMusicId;
    ASSERT_NE(first, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_FLOAT_EQ(AudioEngine::getVolume(first), 0.2f);
    // Starting the same music again must give a new id and end the old sound, so two copies never
    // overlap.
    game->playSound(0);
    EXPECT_NE(game->currentMusicId, first);
    EXPECT_FALSE(AudioEngine::isLive(first));

    game->setSoundVolume(0.0f);
    // The count includes the music now playing. Sound 1 below replaces that music and leaves the
    // count at live, so live + 1 after sound 5 comes from the effect alone.
    const size_t live = AudioEngine::getLiveCount();
    game->playSound(5);
    game->playSound(-1);
    game->playSound(11);
    EXPECT_EQ(AudioEngine::getLiveCount(), live);
    game->playSound(1); // music whatever the effect switch
    EXPECT_TRUE(AudioEngine::isLive(game->currentMusicId));
    game->setSoundVolume(0.5f);
    game->playSound(5);
    EXPECT_EQ(AudioEngine::getLiveCount(), live + 1);
    AudioEngine::stop(game->currentMusicId);
    // Puts both volumes back to full for the tests that share this game manager.
    game->setSoundVolume(1.0f);
    game->setMusicVolume(1.0f);
}

TEST_F(LaunchTest, TheMusicPlaysAgainAfterADismissedVideo) {
    using ember::experimental::AudioEngine;
    GameManager* game = GameManager::getInstance();
    HostRewardedAds::getInstance()->configure(1, HostRewardedAds::Outcome::DISMISS);
    RootViewController::getInstance()->createAndLoadRewardedAd();
    frames(3);
    ASSERT_TRUE(isVideoAdReady());
    game->playSound(0);
    // The music's decode finishes on a worker: wait on the clock, not on a count of frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (AudioEngine::getState(game->currentMusicId) != AudioEngine::AudioIdState::PLAYING &&
           std::chrono::steady_clock::now() < deadline) {
        frames(1);
        // Stepping the manual clock takes almost no real time, so the short sleep gives the
        // decoding thread a chance to finish.
        usleep(5000);
    }
    ASSERT_EQ(AudioEngine::getState(game->currentMusicId), AudioEngine::AudioIdState::PLAYING);
    game->videoRewarded = false;
    game->showVideo(9);
    // The music pauses within showVideo(); the dismissal comes with the next frame, resumes it and
    // gives no reward.
    EXPECT_EQ(AudioEngine::getState(game->currentMusicId), AudioEngine::AudioIdState::PAUSED);
    frames(1);
    EXPECT_FALSE(game->videoRewarded);
    EXPECT_EQ(AudioEngine::getState(game->currentMusicId), AudioEngine::AudioIdState::PLAYING);

    // Asked for while none is ready: nothing plays, and the music goes on.
    HostRewardedAds::getInstance()->configure(-1, HostRewardedAds::Outcome::EARN);
    RootViewController::getInstance()->createAndLoadRewardedAd();
    frames(2);
    // With no video there is no dismissal to resume the music, so this call must not pause it in
    // the first place.
    game->showVideo(7);
    EXPECT_EQ(AudioEngine::getState(game->currentMusicId), AudioEngine::AudioIdState::PLAYING);
    AudioEngine::stop(game->currentMusicId);
    HostRewardedAds::getInstance()->configure(2, HostRewardedAds::Outcome::EARN);
}

TEST_F(LaunchTest, PlayerServiceSignInGivesThePlayerId) {
    // The id is set before signing in and reaches the game manager by the next frame.
    ember::host::HostPlayerService::getInstance()->configure("G:1234");
    signInPlayerService();
    frames(1);
    EXPECT_EQ(GameManager::getInstance()->playerId, "G:1234");
}

// The engine ends and starts again in one process, each time with a new GL context: nothing
// of an earlier context or director may be used by the next.
TEST(EngineRestartTest, TheGameLaunchesDrawsAndEndsThreeTimesInOneProcess) {
    using ember::experimental::AudioEngine;
    // Half the suite's width and height, so the ratio and policy stay the same with a quarter of
    // the pixels; the white threshold below drops from 1000 to 250 to match.
    constexpr int kWidth = 568, kHeight = 320;
    for (int launch = 0; launch < 3; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        auto host = std::make_unique<ember::host::HeadlessHost>(ember::host::HeadlessHost::Clock::MANUAL);
        ember::host::Host::set(host.get());
        ASSERT_TRUE(host->openScreen(kWidth, kHeight));
        testing_support::keepGLDriverLoaded();
        ember::Node* page = nullptr;
        // The hook holds a reference to this pass's local page, so each launch installs its own
        // and the last one is dropped after the loop.
        GameLinks::get().createIntro = [&page]() -> ember::Node* { return page = LaunchPage::create(); };
        GameLinks::get().createServerClient = [] {};
        // The search paths go with the engine; each launch sets them as the program does.
        for (const char* folder : AppDelegate::kSearchPaths)
            ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder, true);
        auto controller = std::make_unique<AppController>();
        controller->didFinishLaunching();
        ember::Director* director = ember::Director::getInstance();
        ASSERT_NE(director->getOpenGLView(), nullptr);
        EXPECT_NE(AudioEngine::getBackEnd(), nullptr) << "the device opens at the start, before any sound";
        for (int i = 0; i < 5; ++i) host->advance(1.0 / 60);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->getParent(), director->getRunningScene());
        GameManager::getInstance()->playSound(0);
        EXPECT_TRUE(AudioEngine::isLive(GameManager::getInstance()->currentMusicId)) << "sound starts with each engine";

        const std::vector<uint8_t> pixels = ember::host::readFramebufferPixels(kWidth, kHeight);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
        // The same left edge point as in the suite, for this size: (160 * 568 + 3) * 4 = 363532.
        const size_t corner = (static_cast<size_t>(kHeight / 2) * kWidth + 3) * 4;
        EXPECT_NEAR(pixels[corner], 46, 2);
        EXPECT_NEAR(pixels[corner + 1], 92, 2);
        EXPECT_NEAR(pixels[corner + 2], 56, 2);
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v > 250; }), 250);

        // The engine shuts down while its host is still set; the sound back end must be gone after
        // this one main loop.
        director->end();
        director->mainLoop();
        EXPECT_EQ(AudioEngine::getBackEnd(), nullptr) << "sound ends with the engine";
        ember::EMDirectorCaller::destroy();
        // The global host pointer is cleared before the host is freed, so nothing can reach a
        // deleted host before the next launch sets its own.
        ember::host::Host::set(nullptr);
        controller.reset();
        host.reset();
    }
    GameLinks::get() = GameLinks();
}
