// The idle main menu headless: about forty hero skeletons wait off screen while the menu's
// actions and tick run. Update and draw are timed apart, against the 16.7 ms of a frame.
#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>

#include <chrono>
#include <vector>

#include "bench/support/BattleField.h"
#include "bench/support/GameEngine.h"
#include "bench/support/HeadlessSurface.h"
#include "ember/director/Director.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"

namespace {

// The idle main menu of a device with an account, past its opening animations.
struct Engine {
    benchsupport::GameEngine game{"title page",
                                  benchsupport::writeBattleField("title-page-bench", 8, [](int, int) { return 0; })};
    Title* title = nullptr;

    Engine() {
        if (!game.isReady()) return;
        ember::ui::registerWidgetClasses();
        installPageLinks();
        // An account on this device: the menu opens without its name popup.
        ember::UserDefault::getInstance()->setStringForKey("KEY_Name", "Bench");
        ember::UserDefault::getInstance()->setStringForKey("KEY_SAVED_ID", "7");
        title = Title::create();
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(title);
        ember::Director* director = ember::Director::getInstance();
        director->runWithScene(scene);
        for (int i = 0; i < 240; ++i) director->mainLoop(1.0f / 60);
    }
};

Engine& engine() {
    static Engine* e = new Engine();
    return *e;
}

// The peer run: the same page with its off-screen heroes taken away, so the difference between
// the two is what the heroes cost.
void removeHeroes(Title* title) {
    std::vector<ember::Node*> heroes;
    for (ember::Node* child : title->getChildren())
        if (dynamic_cast<skel::SkeletonAnimation*>(child)) heroes.push_back(child);
    for (ember::Node* hero : heroes) hero->removeFromParent();
}

// Argument 1: the page as the game builds it; 0: without its heroes (runs second: it takes them away).
void BM_IdleTitlePage(benchmark::State& state) {
    if (!engine().title) {
        state.SkipWithError("the game did not start (the log says why)");
        return;
    }
    if (state.range(0) == 0) removeHeroes(engine().title);
    size_t heroes = 0;
    for (ember::Node* child : engine().title->getChildren())
        heroes += dynamic_cast<skel::SkeletonAnimation*>(child) != nullptr;
    const long faultsBefore = benchsupport::minorPageFaults();
    const benchsupport::FrameTimes times = benchsupport::timeFrames(state);
    ember::Director* director = ember::Director::getInstance();
    state.counters["update_ms"] = times.updateMs;
    state.counters["draw_ms"] = times.drawMs;
    state.counters["budget_used"] = (times.updateMs + times.drawMs) / 16.7;
    state.counters["draws"] = static_cast<double>(director->getRenderer()->getDrawnBatches());
    state.counters["faults_per_frame"] =
        static_cast<double>(benchsupport::minorPageFaults() - faultsBefore) / static_cast<double>(times.frames);
    state.counters["heroes"] = static_cast<double>(heroes);
}
BENCHMARK(BM_IdleTitlePage)->ArgName("heroes")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
