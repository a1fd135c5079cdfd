/*
 * Times a battle between two armies without a visible window, first as world update plus scheduler
 * tick at three army sizes, then as the fog and minimap work alone. Each benchmark builds its own
 * Battle, which loads the field, places the units and runs one update before the timed loop
 * starts. The director, sprite frame cache and GameManager are shared instances rather than parts
 * of a Battle, so its destructor shuts the world down and empties the autorelease pool before
 * another is built.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/HeadlessSurface.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/AnimationCache.h"
#include "bench/support/BattleField.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/BattleLinks.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

namespace {

constexpr int kSide = 100;

using benchsupport::bundleDir;

// A 100 x 100 open field with a pond and a tree line, written once for the run.
std::string writeField() {
    return benchsupport::writeBattleField("battle-bench", kSide,
                                          [](int x, int y) { return x == 0 && y == 0 ? 62 : 0; });
}

// The surface is declared first, so it exists before the constructor body touches the director and
// is destroyed only after the destructor body has released the world.
struct Battle {
    benchsupport::HeadlessSurface surface{64, 64};
    HelloWorld* world = nullptr;

    explicit Battle(int perSide) {
        // A function-local static, so the links are installed and the field written once, however
        // many battles are built.
        static const std::string field = [] {
            installBattleLinks();
            return writeField();
        }();
        ember::Director::getInstance();
        auto* files = ember::FileUtils::getInstance();
        files->addSearchPath(field, true);
        files->addSearchPath(bundleDir() + "/res");
        files->addSearchPath(bundleDir() + "/tilemap");
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("SkirmoraNV.plist");
        GameManager* game = GameManager::getInstance();
        game->gameMode = 0;
        game->stageIndex = 1;
        world = HelloWorld::create();
        world->retain();
        world->stageIndex = 1;
        world->loadMap(1);
        // The fixed seed gives the same positions in every run, which keeps timings comparable.
        std::mt19937 random(5);
        // Two armies facing each other across the middle of the map.
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < perSide; ++i) {
                // Side 0 gets x from 1500 to 2399 and side 1 from 2600 to 3499, so the armies
                // start at least 201 apart.
                float x = side == 0 ? 1500.0f + random() % 900 : 2600.0f + random() % 900;
                float y = 1000.0f + random() % 3000;
                int type = i % 3 == 0 ? 2 : 1;
                EnemyBase* unit = world->createUnit(type, side, false, {x, y}, "swordman", 1, "swordmanStand0.png");
                // Nobody dies: the armies stay the same size for the whole measurement.
                unit->hp = unit->maxHp = 1000000000;
            }
        world->updateWorld(1.0f / 60.0f);
        if (!world->tileMap || world->fogCells.empty() || world->ownUnits.size() != static_cast<size_t>(perSide))
            std::fprintf(stderr, "battle bench: the field did not load (%zu own units)\n", world->ownUnits.size());
    }
    ~Battle() {
        world->shutdownWorld();
        world->release();
        // Runs after the world's release and while the surface still exists, so pooled objects do
        // not outlive it.
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

void BM_WorldUpdate(benchmark::State& state) {
    Battle battle(static_cast<int>(state.range(0)));
    ember::Scheduler* scheduler = ember::Director::getInstance()->getScheduler();
    std::vector<double> times;
    for (auto _ : state) {
        // Each step is timed separately because a percentile needs the single samples, not the
        // total the library keeps.
        auto start = std::chrono::steady_clock::now();
        battle.world->updateWorld(1.0f / 60.0f);
        scheduler->update(1.0f / 60.0f); // the hits the units scheduled
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 1000 samples this picks index 990; with one sample it picks index 0, so the index stays
    // in range.
    state.counters["p99_us"] = times.empty() ? 0.0 : times[times.size() * 99 / 100];
    state.counters["updates_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The three calls are made directly and the world is not updated in between, so each pass works on
// the same 600 units.
void BM_FogAndMinimap(benchmark::State& state) {
    Battle battle(300);
    for (auto _ : state) {
        battle.world->updateFog();
        battle.world->redrawMinimap();
        battle.world->redrawMinimapUnits();
    }
}

} // namespace

// Units a side; the renderer is off, fog and minimap run on their timers.
BENCHMARK(BM_WorldUpdate)->Arg(100)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FogAndMinimap)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
