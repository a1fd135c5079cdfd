#include "bench/support/GameEngine.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/support/BattleField.h"
#include "bench/support/HeadlessSurface.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/ios/GLViewImpl.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace benchsupport {

GameEngine::GameEngine(const char* viewName, const std::string& home, const std::string& searchFirst) {
    // No sound device here: OpenAL's null output keeps the sounds the game plays cheap.
    setenv("ALSOFT_DRIVERS", "null", 0);
    keepAllocatorMemory();
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ember::host::Host::set(&_host);
    if (!_host.openScreen(kScreenWidth, kScreenHeight)) return;
    ember::Director* director = ember::Director::getInstance();
    ember::GLViewImpl* view = ember::GLViewImpl::create(viewName);
    if (!view) return;
    director->setOpenGLView(view);
    _host.deliverLayout();
    view->setDesignResolutionSize(AppDelegate::kDesignWidth, AppDelegate::kDesignHeight,
                                  ember::ResolutionPolicy::SHOW_ALL);
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60);
    auto* files = ember::FileUtils::getInstance();
    if (!searchFirst.empty()) files->addSearchPath(searchFirst, true);
    for (const char* folder : AppDelegate::kSearchPaths) files->addSearchPath(bundleDir() + "/" + folder);
    // Without the bundle every page is empty and a frame draws nothing: no number to report.
    for (const char* sheet : AppDelegate::kSpriteSheets) {
        if (!files->isFileExist(sheet)) {
            std::fprintf(stderr, "%s: the asset bundle is not in %s (no %s); the resources target makes it\n",
                         viewName, bundleDir().c_str(), sheet);
            return;
        }
    }
    for (const char* sheet : AppDelegate::kSpriteSheets)
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
    LanguageManager::getInstance()->loadLanguageFile();
    GameManager::getInstance()->winSize = director->getWinSize();
    _ready = true;
}

FrameTimes timeFrames(benchmark::State& state) {
    ember::Director* director = ember::Director::getInstance();
    ember::Scheduler* scheduler = director->getScheduler();
    FrameTimes times;
    director->pause();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scheduler->update(1.0f / 60);
        auto updated = std::chrono::steady_clock::now();
        director->mainLoop(0.0f);
        glFinish();
        auto drawn = std::chrono::steady_clock::now();
        times.updateMs += std::chrono::duration<double, std::milli>(updated - start).count();
        times.drawMs += std::chrono::duration<double, std::milli>(drawn - updated).count();
        ++times.frames;
    }
    director->resume();
    if (times.frames > 0) {
        times.updateMs /= static_cast<double>(times.frames);
        times.drawMs /= static_cast<double>(times.frames);
    }
    return times;
}

} // namespace benchsupport
