// The map editor: painting across the whole 70 x 70 template one tile per touch move with the
// minimap redraw each move causes, and the custom-map text written and read for a full map.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BattleField.h"
#include "bench/support/HeadlessSurface.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/CustomMap.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"

namespace {

struct Editor {
    benchsupport::HeadlessSurface surface{64, 64};
    ember::Scene* scene = nullptr;
    EditorHud* hud = nullptr;
    EditorWorld* world = nullptr;

    Editor() {
        ember::Director::getInstance();
        auto* files = ember::FileUtils::getInstance();
        for (const char* folder : {"res", "tilemap", "Language", "UI", "fonts"})
            files->addSearchPath(benchsupport::bundleDir() + "/" + folder);
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("SkirmoraNV.plist");
        ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
        GameManager::getInstance()->gameMode = 0;
        scene = EditorWorld::createScene(-5, false);
        scene->retain();
        hud = GameManager::getInstance()->getEditorHud();
        world = hud ? hud->editorWorld : nullptr;
    }
    ~Editor() {
        if (hud) hud->shutdownHud();
        scene->release();
    }
};

// One move of a pencil drag: a tree on the next tile of the map, then the minimap redrawn.
void BM_PaintAcrossTheMap(benchmark::State& state) {
    Editor editor;
    if (!editor.world) {
        state.SkipWithError("the editor scene could not be built");
        return;
    }
    editor.hud->selectedPalette = 1;
    int tile = 0;
    for (auto _ : state) {
        const int x = tile % EditorWorld::kGridSide, y = tile / EditorWorld::kGridSide;
        editor.hud->applyToolAt(editor.world->tileCentre(x, y));
        editor.world->drawMinimap();
        tile = (tile + 1) % (EditorWorld::kGridSide * EditorWorld::kGridSide);
        if (tile == 0) {
            state.PauseTiming();
            for (int i = 0; i < EditorWorld::kGridSide * EditorWorld::kGridSide; ++i)
                editor.world->eraseAt(ember::Vec2(static_cast<float>(i % EditorWorld::kGridSide),
                                                  static_cast<float>(i / EditorWorld::kGridSide)));
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintAcrossTheMap)->Unit(benchmark::kMicrosecond);

// A full map: every other tile a tree and a unit on each tenth tile of every side.
CustomMap fullMap() {
    CustomMap map;
    map.width = map.height = EditorWorld::kGridSide;
    for (int i = 0; i < map.width * map.height; ++i) map.tiles.push_back(i % 2 ? CustomMap::kTree : 0);
    for (int i = 0; i < map.width * map.height; i += 10) {
        const int x = i / map.height, y = i % map.height;
        map.units[i / 10 % CustomMap::SECTION_COUNT].push_back({1, x, y, 3, 2});
    }
    return map;
}

void BM_WriteFullMap(benchmark::State& state) {
    const CustomMap map = fullMap();
    for (auto _ : state) benchmark::DoNotOptimize(map.write());
}
BENCHMARK(BM_WriteFullMap)->Unit(benchmark::kMicrosecond);

void BM_ReadFullMap(benchmark::State& state) {
    const std::string text = fullMap().write();
    for (auto _ : state) {
        CustomMap map;
        std::string error;
        benchmark::DoNotOptimize(CustomMap::read(text, EditorWorld::kGridSide, EditorWorld::kGridSide, map, error));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadFullMap)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
