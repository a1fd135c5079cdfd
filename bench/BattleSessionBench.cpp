#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/GameEngine.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "bench/support/BattleField.h"
#include "game/battle/BattleLinks.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/hud/HudLinks.h"
#include "game/shell/GameManager.h"

namespace {

constexpr int kSide = 100;
constexpr int kGameSpeed = 3;
// Ten minutes of battle at game speed 3, one frame a 60th of a second.
constexpr int kFrames = 10 * 60 * 60 / kGameSpeed;

// A 100 x 100 open field with a pond and a tree line, written once for the run. The player's castle
// at the left, a support point in the corner. The run's saves go beside it.
const std::string& fieldDir() {
    static const std::string dir = benchsupport::writeBattleField("battle-session-bench", kSide, [](int x, int y) {
        return x == 0 && y == 0 ? 62 : (x == 5 && y == 50 ? 59 : 0);
    });
    return dir;
}

// The program's engine with the battle's links, and an empty scene running.
struct Engine {
    benchsupport::GameEngine game{"battle session", fieldDir(), fieldDir()};
    bool ready = false;

    Engine() {
        if (!game.isReady()) return;
        installBattleLinks();
        installHudLinks();
        ember::Director* director = ember::Director::getInstance();
        director->runWithScene(ember::Scene::create());
        director->mainLoop(1.0f / 60);
        ready = true;
    }
};

Engine& engine() {
    static Engine* e = new Engine();
    return *e;
}

// Stage 1 with its HUD, two armies of perSide units facing each other across the middle.
struct Battle {
    ember::Scene* scene = nullptr;
    HelloWorld* world = nullptr;
    HudLayer* hud = nullptr;

    explicit Battle(int perSide) {
        GameManager* game = GameManager::getInstance();
        game->gameMode = 0;
        game->continueSavedBattle = false;
        scene = HelloWorld::createScene(1, 0, 0);
        scene->retain();
        world = game->getWorld();
        hud = game->getHudLayer();
        ember::Director::getInstance()->replaceScene(scene);
        std::mt19937 random(5);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < perSide; ++i) {
                float x = side == 0 ? 1500.0f + random() % 900 : 2600.0f + random() % 900;
                float y = 1000.0f + random() % 3000;
                int type = i % 3 == 0 ? 2 : 1;
                EnemyBase* unit = world->createUnit(type, side, false, {x, y}, GameManager::getUnitName(type), 1,
                                                    HelloWorld::getUnitFrameName(type));
                // Nobody dies: the armies keep their size for the whole battle.
                unit->hp = unit->maxHp = 1000000000;
            }
        world->updateWorld(1.0f / 60.0f);
        // The camera on the front, so that the frames draw the fight.
        ember::Vec2 camera = ember::Vec2(world->visibleSize.width, world->visibleSize.height) / 2.0f -
                             ember::Vec2(2550.0f, 2500.0f) * world->zoom;
        world->scrollTo(camera);
        world->gameSpeed = kGameSpeed;
        ember::Director::getInstance()->setTimeScale(static_cast<float>(kGameSpeed));
    }
    ~Battle() {
        ember::Director::getInstance()->setTimeScale(1.0f);
        if (hud) hud->shutdownHud();
        GameManager::getInstance()->setHudLayer(nullptr);
        ember::Director::getInstance()->replaceScene(ember::Scene::create());
        ember::Director::getInstance()->mainLoop(1.0f / 60);
        scene->release();
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Every 20 s of battle the player's army attack-moves at the enemy's side, or back.
    void order(int frame) {
        const int period = 20 * 60 / kGameSpeed;
        if (frame % period != 0) return;
        std::vector<Movable*> army(world->ownUnits.begin(), world->ownUnits.end());
        const bool forward = (frame / period) % 2 == 0;
        world->attackMoveGroup(army, forward ? ember::Vec2(3000.0f, 2500.0f) : ember::Vec2(1800.0f, 2500.0f));
    }
};

double percentile(std::vector<double> values, int p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() * static_cast<size_t>(p) / 100];
}

// One whole scripted battle per iteration: every frame's update and draw is timed.
void BM_TenMinuteBattle(benchmark::State& state) {
    if (!engine().ready) {
        state.SkipWithError("the game did not start (the log says why)");
        return;
    }
    ember::Director* director = ember::Director::getInstance();
    std::vector<double> frames;
    frames.reserve(kFrames);
    double saveMs = 0.0, restoreMs = 0.0;
    size_t units = 0, onScreen = 0;
    for (auto _ : state) {
        Battle battle(static_cast<int>(state.range(0)));
        director->mainLoop(1.0f / 60);
        for (int frame = 0; frame < kFrames; ++frame) {
            battle.order(frame);
            auto start = std::chrono::steady_clock::now();
            director->mainLoop(1.0f / 60);
            glFinish();
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        units = battle.world->ownUnits.size() + battle.world->enemyUnits.size();
        onScreen = 0;
        for (const ember::Vector<Movable*>* list : {&battle.world->ownUnits, &battle.world->enemyUnits})
            for (Movable* unit : *list) onScreen += battle.world->isNearScreen(unit->getPosition()) ? 1 : 0;

        auto saveStart = std::chrono::steady_clock::now();
        battle.hud->saveGame(0);
        saveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - saveStart).count();

        // The restore into a fresh world of the same stage, as continuing the slot does.
        HelloWorld* fresh = HelloWorld::create();
        fresh->retain();
        fresh->stageIndex = 1;
        fresh->loadMap(1);
        GameManager::getInstance()->savedBattleSlot = 0;
        auto restoreStart = std::chrono::steady_clock::now();
        fresh->loadSavedBattle();
        restoreMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - restoreStart).count();
        if (fresh->newUnits.size() < units) std::fprintf(stderr, "battle session bench: restore lost units\n");
        fresh->shutdownWorld();
        fresh->release();
        GameManager::getInstance()->setWorld(battle.world);
    }
    state.counters["frame_p50_ms"] = percentile(frames, 50);
    state.counters["frame_p99_ms"] = percentile(frames, 99);
    state.counters["save_ms"] = saveMs;
    state.counters["restore_ms"] = restoreMs;
    state.counters["units"] = static_cast<double>(units);
    state.counters["units_on_screen"] = static_cast<double>(onScreen);
    state.counters["save_kb"] = ember::UserDefault::getInstance()->getStringForKey("savedData0").size() / 1024.0;
}

} // namespace

// Units a side; one iteration is the whole ten-minute battle.
BENCHMARK(BM_TenMinuteBattle)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
