// The idle main menu headless: about forty hero skeletons wait off screen while the menu's
// actions and tick run. Update and draw are timed apart, against the 16.7 ms of a frame.
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/support/BattleField.h"
#include "bench/support/HeadlessSurface.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/ios/GLViewImpl.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

using benchsupport::bundleDir;

struct Engine {
    ember::host::HeadlessHost host{ember::host::HeadlessHost::Clock::MANUAL};
    Title* title = nullptr;

    Engine() {
        setenv("ALSOFT_DRIVERS", "null", 0);
        benchsupport::keepAllocatorMemory();
        const std::string home = benchsupport::writeBattleField("title-page-bench", 8, [](int, int) { return 0; });
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        ember::host::Host::set(&host);
        if (!host.openScreen(1136, 640)) return;
        ember::Director* director = ember::Director::getInstance();
        ember::GLViewImpl* view = ember::GLViewImpl::create("title page");
        if (!view) return;
        director->setOpenGLView(view);
        host.deliverLayout();
        view->setDesignResolutionSize(AppDelegate::kDesignWidth, AppDelegate::kDesignHeight,
                                      ember::ResolutionPolicy::SHOW_ALL);
        director->setDisplayStats(false);
        auto* files = ember::FileUtils::getInstance();
        for (const char* folder : AppDelegate::kSearchPaths) files->addSearchPath(bundleDir() + "/" + folder);
        for (const char* sheet : AppDelegate::kSpriteSheets)
            ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
        ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
        ember::ui::registerWidgetClasses();
        LanguageManager::getInstance()->loadLanguageFile();
        installPageLinks();
        // An account on this device: the menu opens without its name popup.
        ember::UserDefault::getInstance()->setStringForKey("KEY_Name", "Bench");
        ember::UserDefault::getInstance()->setStringForKey("KEY_SAVED_ID", "7");
        title = Title::create();
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(title);
        director->runWithScene(scene);
        // Past the menu's opening animations: the idle page.
        for (int i = 0; i < 240; ++i) director->mainLoop(1.0f / 60);
    }
};

Engine& engine() {
    static Engine* e = new Engine();
    return *e;
}

void BM_IdleTitlePage(benchmark::State& state) {
    if (!engine().title) {
        state.SkipWithError("no headless GL context");
        return;
    }
    ember::Director* director = ember::Director::getInstance();
    ember::Scheduler* scheduler = director->getScheduler();
    double updateMs = 0.0, drawMs = 0.0;
    long frames = 0;
    // A paused director draws without updating, so the two halves are timed apart.
    director->pause();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scheduler->update(1.0f / 60);
        auto updated = std::chrono::steady_clock::now();
        director->mainLoop(0.0f);
        glFinish();
        auto drawn = std::chrono::steady_clock::now();
        updateMs += std::chrono::duration<double, std::milli>(updated - start).count();
        drawMs += std::chrono::duration<double, std::milli>(drawn - updated).count();
        ++frames;
    }
    director->resume();
    state.counters["update_ms"] = updateMs / static_cast<double>(frames);
    state.counters["draw_ms"] = drawMs / static_cast<double>(frames);
    state.counters["budget_used"] = (updateMs + drawMs) / static_cast<double>(frames) / 16.7;
    state.counters["draws"] = static_cast<double>(director->getRenderer()->getDrawnBatches());
}
BENCHMARK(BM_IdleTitlePage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
