// The base hub headless with a full base: every building kind at work or idle and 200 units in
// the inventory. The hub's tick alone, and whole frames with update and draw timed apart,
// against the 16.7 ms of a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BattleField.h"
#include "bench/support/GameEngine.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/base-mode/BaseLinks.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/BattleLinks.h"
#include "game/hud/HudLinks.h"
#include "game/pages/PageLinks.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/ServerLinks.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

namespace {

// Every kind of the base once, the castle at its top level and one building at work.
std::string fullBase() {
    // Records end in "_" and their fields are split by "/". The closing "_" matters, since the
    // loop below appends its records directly.
    std::string text =
        "7/19/14/15_11/10/19/18_10/10/24/18_12/5/28/12_9/0/20/10_6/0/24/22_8/0/30/22_5/0/34/22_"
        "29/0/30/8_42/0/34/8_28/0/38/12_43/0/38/18_9/0/20/6/1900000000/2_";
    // Twelve more records that differ only in the third field, which runs 6, 8, ... 28.
    for (int i = 0; i < 12; ++i) text += ember::StringUtils::formatString("44/0/%d/26_", 6 + 2 * i);
    return text;
}

std::string fullInventory() {
    static const int kTypes[] = {1, 2, 3, 4, 23, 24, 25, 26, 27, 30, 31, 40};
    std::string text = "_";
    // Types cycle through the twelve in the table and the second field through 0 to 7: i = 13
    // gives "2/5/-1/-1/0/0_". The 12 must follow the table's size.
    for (int i = 0; i < 200; ++i) text += ember::StringUtils::formatString("%d/%d/-1/-1/0/0_", kTypes[i % 12], i % 8);
    return text;
}

// Starts the game once and brings it to the base hub. Any failure on the way leaves hub null,
// which is what both benchmarks test.
struct Engine {
    benchsupport::GameEngine game{"base hub",
                                  benchsupport::writeBattleField("base-hub-bench", 8, [](int, int) { return 0; })};
    BattleHud* hub = nullptr;

    Engine() {
        if (!game.isReady()) return;
        ember::ui::registerWidgetClasses();
        installBattleLinks();
        installServerLinks();
        installHudLinks();
        installPageLinks();
        installBaseLinks();
        // The save is filled in before the scene is created, so that the hub finds a full base
        // when it starts.
        ember::UserDefault* store = ember::UserDefault::getInstance();
        store->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", true);
        store->setStringForKey("KEY_BUILDINGS", fullBase());
        store->setStringForKey("KEY_UNITS_INVENTORY", fullInventory());
        store->setStringForKey("KEY_UNITS_DECK", "_1/0/10/12_2/1/11/12_3/2/12/12_");
        // A fixed server time keeps the fixture from depending on the day it is run.
        BuggyServerManager::getInstance()->setServerTimeFromText("2026-12-16 12:00:00");
        GameManager::getInstance()->gameMode = -1;
        // The scene maker is a link that may be unset, so it is tested before the call and a
        // missing one ends as a null hub.
        auto& createBase = GameLinks::get().createBaseScene;
        ember::Scene* scene = createBase ? createBase() : nullptr;
        if (!scene) return;
        ember::Director* director = ember::Director::getInstance();
        director->runWithScene(scene);
        // 120 steps of 1/60 s, two seconds of game time, let the scene settle before the hub is
        // picked up and anything is timed.
        for (int i = 0; i < 120; ++i) director->mainLoop(1.0f / 60);
        hub = GameManager::getInstance()->battleHud;
    }
};

// Shared by both benchmarks and never destroyed, so the second one continues from the state the
// first left.
Engine& engine() {
    static Engine* e = new Engine();
    return *e;
}

// The hub's own 0.1 s tick and its once-a-second refresh, run back to back.
void BM_BaseHubTick(benchmark::State& state) {
    BattleHud* hub = engine().hub;
    if (!hub) {
        state.SkipWithError("the game did not start or has no hub (the log says why)");
        return;
    }
    for (auto _ : state) {
        hub->update(0.1f);
        // With the countdown at zero the refresh does its full work in every iteration, instead of
        // about one in ten at 0.1 s steps.
        hub->timerRefreshCountdown = 0.0f;
        hub->refreshUi(0.1f);
    }
    // Shown beside the time so that a fixture which loaded only in part can be spotted.
    state.counters["buildings"] = static_cast<double>(hub->buildings.size());
    state.counters["inventory"] = static_cast<double>(hub->unitInventory.size());
}
BENCHMARK(BM_BaseHubTick)->Unit(benchmark::kMicrosecond);

void BM_BaseHubFrameFullBase(benchmark::State& state) {
    if (!engine().hub) {
        state.SkipWithError("the game did not start or has no hub (the log says why)");
        return;
    }
    // The helper runs the benchmark's loop itself, which is why there is none here.
    const benchsupport::FrameTimes times = benchsupport::timeFrames(state);
    state.counters["update_ms"] = times.updateMs;
    state.counters["draw_ms"] = times.drawMs;
    // A share of one frame: 8.35 ms of update and draw together gives 0.5, and above 1 the frame
    // is missed.
    state.counters["budget_used"] = (times.updateMs + times.drawMs) / 16.7;
    state.counters["draws"] = static_cast<double>(ember::Director::getInstance()->getRenderer()->getDrawnBatches());
}
// Wall time is used, so that time spent waiting counts as well as CPU time.
BENCHMARK(BM_BaseHubFrameFullBase)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
