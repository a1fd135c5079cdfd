/*
 * Starts the game on the engine and answers the system when the app leaves, returns or ends.
 * Launch is one ordered chain: view, sound, search paths, sheets, design resolution, language,
 * data tables, then the first scene. The intro, the server client and the open pages are reached
 * through callbacks in GameLinks, each tested before it is called because it may be empty. Going
 * to the background and quitting share one helper for the hero page, found through the GameManager
 * singleton.
 */
#include "game/shell/AppDelegate.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/audio/AudioEngine.h"
#include "ember/core/Log.h"
#include "ember/core/Utils.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/GLView.h"
#include "ember/platform/ios/GLViewImpl.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/LaunchPage.h"
#include "game/shell/ServerClock.h"
#include "game/shell/ios/PlatformBridge.h"

namespace {
// The process's application, made during static initialisation.
AppDelegate theAppDelegate;

// Kept as a function's static so that it is built on first use, whatever order the program's
// static objects are initialised in.
std::string& resourceOverlay() {
    static std::string dir;
    return dir;
}

// The overlay's folders go first, the bundle's after them, in the order the launch names them.
void addSearchPaths(ember::FileUtils* files) {
    std::string overlay = resourceOverlay();
    if (!overlay.empty()) {
        if (overlay.back() != '/') overlay += '/';
        std::vector<std::string> first{overlay};
        for (const char* path : AppDelegate::kSearchPaths) first.push_back(overlay + path);
        // Each path is put at the front, so the list is walked backwards: the overlay folder
        // itself is added last and searched first, followed by its UI, Language and so on.
        for (auto it = first.rbegin(); it != first.rend(); ++it) files->addSearchPath(*it, true);
    }
    for (const char* path : AppDelegate::kSearchPaths) files->addSearchPath(path, false);
}
} // namespace

const char* const AppDelegate::kSearchPaths[10] = {
    "UI", "Language", "fonts", "res", "skeletons", "crossPromotion", "sounds", "useMapSetting", "Logo", "tilemap"};
const char* const AppDelegate::kSpriteSheets[3] = {"SkirmoraNV.plist", "effect.plist", "SkirmoraNumber.plist"};

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::getInstance() { return &theAppDelegate; }

void AppDelegate::initGLContextAttrs() {
    ember::GLContextAttrs attrs = {8, 8, 8, 8, 24, 8, 0};
    ember::GLView::setGLContextAttrs(attrs);
}

int AppDelegate::resolutionPolicyFor(const ember::Size& frameSize) {
    const float ratio = frameSize.height / frameSize.width;
    return ratio > kDesignHeight / kDesignWidth ? 4 : 3;
}

ember::Size AppDelegate::shownDesignSize(const ember::Size& frameSize) {
    // As the view reckons it: the fixed side's scale, the other side rounded up.
    if (resolutionPolicyFor(frameSize) == static_cast<int>(ember::ResolutionPolicy::FIXED_WIDTH))
        return {kDesignWidth, std::ceil(frameSize.height / (frameSize.width / kDesignWidth))};
    // For 2436x1125 the scale is 1125/1334, so the width comes to about 2888.55 and is rounded up
    // to 2889.
    return {std::ceil(frameSize.width / (frameSize.height / kDesignHeight)), kDesignHeight};
}

void AppDelegate::setResourceOverlay(const std::string& dir) { resourceOverlay() = dir; }

bool AppDelegate::applicationDidFinishLaunching() {
    ember::Director* director = ember::Director::getInstance();
    ember::logDebug("AppDelegate start");
    ember::logDebug("window size: %dx%d", static_cast<int>(director->getWinSize().width),
                    static_cast<int>(director->getWinSize().height));
    ember::GLView* view = director->getOpenGLView();
    if (!view) {
        view = ember::GLViewImpl::create("Skirmora");
        if (!view) {
            // Nothing can be drawn without a view; the caller reports it.
            ember::log("AppDelegate: no GL view");
            return false;
        }
        director->setOpenGLView(view);
    }

    // Sound starts with the game: the device is opened here, once; while it is missing the
    // engine tries it again on its own wait, not at every sound.
    ember::experimental::AudioEngine::ensureBackEnd();

    ember::FileUtils* files = ember::FileUtils::getInstance();
    // Must precede the sheets and the animation file, which are named without a folder and found
    // through these paths.
    addSearchPaths(files);
    for (const char* sheet : kSpriteSheets) ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");

    director->setAnimationInterval(1.0f / 60);

    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, ember::ResolutionPolicy::SHOW_ALL);
    // The policy depends on the frame's shape, so the second call replaces SHOW_ALL; the cast
    // relies on 3 and 4 being the engine's numbers for fixed height and fixed width.
    const int policy = resolutionPolicyFor(view->getFrameSize());
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, static_cast<ember::ResolutionPolicy>(policy));

    GameManager* game = GameManager::getInstance();
    // Taken after the final policy is set, so that it holds the stretched design size.
    game->winSize = director->getWinSize();
    game->chapterCount = 4;
    game->lastStageNumber = 96;

    LanguageManager::getInstance()->loadLanguageFile();
    LanguageManager::getInstance()->useLanguageFonts();

    director->setProjection(ember::ProjectionType::TWO_D);
    director->setDepthTest(false);

    std::srand(ember::utils::getRandomSeed());

    game->loadDataTables();
    signInPlayerService();

    game->buildVariant = 1;
    game->versionCode = 308;
    game->versionText = "4.20";
    ember::logDebug("version code: %d", game->versionCode);

    ember::Scene* scene = ember::Scene::create();
    GameLinks& links = GameLinks::get();
    // The intro link wins when it is set; if no page comes back, the scene still runs, empty.
    ember::Node* page = links.createIntro ? links.createIntro() : LaunchPage::create();
    if (page) scene->addChild(page);

    std::string digits;
    for (int i = 0; i < 15; ++i) digits += static_cast<char>('0' + std::rand() % 10);
    ember::logDebug("device name: %s", digits.c_str());

    // Runs before the first scene starts, so a clock the link registers is in place by then.
    if (links.createServerClient) links.createServerClient();
    ember::logDebug("clock text sample: %s", ServerClock::formatTime(-12342352).c_str());

    director->runWithScene(scene);
    return true;
}

namespace {

// The open hero page sends its unsaved deck and inventory.
void sendHeroPageChanges() {
    // Does nothing without a hero page; with a page but no link, a log line is all that happens.
    GameManager* game = GameManager::getInstance();
    if (!game->heroPage) return;
    GameLinks& links = GameLinks::get();
    if (links.heroPageEnteredBackground)
        links.heroPageEnteredBackground(game->heroPage);
    else
        ember::log("GameLinks: heroPageEnteredBackground is empty");
}

} // namespace

void AppDelegate::applicationDidEnterBackground() {
    ember::logDebug("background entered");
    ember::Director::getInstance()->stopAnimation();
    GameManager* game = GameManager::getInstance();
    GameLinks& links = GameLinks::get();
    // A stage battle comes back behind its menu.
    if (!game->titlePage && game->getWorld() && game->gameMode == 0 && game->getHudLayer() && links.showBattleMenu)
        links.showBattleMenu(game->getHudLayer());
    if (game->titlePage && links.titleEnteredBackground) links.titleEnteredBackground(game->titlePage);
    sendHeroPageChanges();
}

void AppDelegate::applicationWillTerminate() {
    // Comes before the wait, so that a request it starts is among those waited for. The wait is
    // skipped when the HTTP thread has not started.
    sendHeroPageChanges();
    ember::network::HttpClient* http = ember::network::HttpClient::getInstance();
    if (http->isThreadStarted() && !http->waitUntilIdle(5.0)) ember::log("quit: requests still unanswered after 5 s");
}

void AppDelegate::applicationWillEnterForeground() { ember::Director::getInstance()->startAnimation(); }
