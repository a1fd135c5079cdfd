// The hero page headless with 200 heroes: one tick of the page with a populated store, a whole
// frame with update and draw timed apart, and the rebuild of the deck and the strip, unchanged
// and after one hero changed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/BattleField.h"
#include "bench/support/GameEngine.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/pages/PageLinks.h"
#include "game/pages/HeroPage.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"

namespace {

struct Engine {
    benchsupport::GameEngine game{"hero page",
                                  benchsupport::writeBattleField("hero-page-bench", 8, [](int, int) { return 0; })};
    HeroPage* page = nullptr;

    Engine() {
        if (!game.isReady()) return;
        ember::Director* director = ember::Director::getInstance();
        ember::ui::registerWidgetClasses();
        installPageLinks();
        ember::UserDefault* store = ember::UserDefault::getInstance();
        store->setBoolForKey("KEY_HERO_ALERT_NEVER_SHOW", true);
        BuggyServerManager* server = BuggyServerManager::getInstance();
        server->setServerTimeFromText("2026-12-16 12:00:00");
        // Twelve in the deck, the rest in the strip; most of the strip lies off screen.
        std::vector<UnitRecord*> inventory, deck;
        for (int i = 0; i < 200; ++i) {
            auto* record = new UnitRecord();
            record->unitType = 47 + i % 18;
            record->rank = i % 5;
            record->level = i % 10;
            (i < 12 ? deck : inventory).push_back(record);
        }
        GameManager::getInstance()->saveHeroDeck(deck);
        for (UnitRecord* record : deck) delete record;
        GameManager::getInstance()->saveHeroInventory(inventory);
        page = HeroPage::create();
        ember::Scene* scene = ember::Scene::create();
        if (page) scene->addChild(page);
        director->runWithScene(scene);
        for (int i = 0; i < 60; ++i) director->mainLoop(1.0f / 60);
    }
};

Engine& engine() {
    static Engine* e = new Engine();
    return *e;
}

void BM_HeroPageTick(benchmark::State& state) {
    if (!engine().page) {
        state.SkipWithError("the game did not start (the log says why)");
        return;
    }
    for (auto _ : state) engine().page->update(0.0f);
}
BENCHMARK(BM_HeroPageTick)->Unit(benchmark::kMicrosecond);

void BM_HeroPageFrame200Heroes(benchmark::State& state) {
    if (!engine().page) {
        state.SkipWithError("the game did not start (the log says why)");
        return;
    }
    const benchsupport::FrameTimes times = benchsupport::timeFrames(state);
    ember::Director* director = ember::Director::getInstance();
    state.counters["update_ms"] = times.updateMs;
    state.counters["draw_ms"] = times.drawMs;
    state.counters["draws"] = static_cast<double>(director->getRenderer()->getDrawnBatches());
}
BENCHMARK(BM_HeroPageFrame200Heroes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshHeroLists200(benchmark::State& state) {
    if (!engine().page) {
        state.SkipWithError("the game did not start (the log says why)");
        return;
    }
    for (auto _ : state) engine().page->refreshHeroLists();
}
BENCHMARK(BM_RefreshHeroLists200)->Unit(benchmark::kMillisecond);

// The rebuild after a change, as after a draw or an upgrade: one hero of the strip changes type.
void BM_RefreshHeroLists200OneChanged(benchmark::State& state) {
    if (!engine().page) {
        state.SkipWithError("the game did not start (the log says why)");
        return;
    }
    GameManager* game = GameManager::getInstance();
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Saving hands the records back to the store, which frees them.
        std::vector<UnitRecord*> inventory = game->loadHeroInventory();
        inventory[100]->unitType = 47 + ++turn % 18;
        game->saveHeroInventory(inventory);
        state.ResumeTiming();
        engine().page->refreshHeroLists();
    }
}
BENCHMARK(BM_RefreshHeroLists200OneChanged)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
