#pragma once

#include <string>

#include "BattleFixture.h"
#include "ember/scene/Scene.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"

namespace {

inline ember::Node* findNamed(ember::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (ember::Node* child = root->getChildByName(name)) return child;
    for (ember::Node* child : root->getChildren())
        if (ember::Node* found = findNamed(child, name)) return found;
    return nullptr;
}

inline bool shown(ember::Node* node) { return node && node->isVisible(); }

class HudTest : public BattleTest {
protected:
    explicit HudTest(int width = 320, int height = 240) : BattleTest(width, height) {}
    void TearDown() override {
        drop();
        BattleTest::TearDown();
    }

    // Leaves the battle as every way out does: HUD shut down, then the scene goes.
    void drop() {
        if (hud) hud->shutdownHud();
        game()->setHudLayer(nullptr);
        if (scene) scene->release();
        scene = nullptr;
        hud = nullptr;
        sceneWorld = nullptr;
    }

    // The battle scene of stage 1 on a small open map, in the given game mode.
    void build(int mode, int battleType = 0, int multiplay = 0) {
        ASSERT_NO_FATAL_FAILURE(build(mode, battleType, multiplay, {{1, 3, 9}, {14, 3, 74}}));
    }
    struct Marker {
        int x, y, gid;
    };
    void build(int mode, int battleType, int multiplay, const std::vector<Marker>& markers) {
        auto unit = grid(16, 8);
        for (const Marker& m : markers) unit[m.y][m.x] = m.gid;
        writeMap("stage1.tmx", 16, 8, {{"unit", unit}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
        for (int i = 0; i < 2; ++i)
            writeMap("battleSingle" + std::to_string(i) + ".tmx", 16, 8,
                     {{"unit", unit}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
        game()->gameMode = mode;
        scene = HelloWorld::createScene(1, battleType, multiplay);
        ASSERT_NE(scene, nullptr);
        scene->retain();
        hud = game()->getHudLayer();
        for (ember::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<HelloWorld*>(child)) sceneWorld = found;
        ASSERT_NE(sceneWorld, nullptr);
        ASSERT_NE(hud, nullptr);
        // The battle's start 1.5 s in (the support offer, which pauses a campaign battle) runs
        // only where a test asks for it.
        if (!keepBattleStart) sceneWorld->stopAllActions();
    }

    ember::Scene* scene = nullptr;
    HudLayer* hud = nullptr;
    HelloWorld* sceneWorld = nullptr;
    bool keepBattleStart = false;
};

} // namespace
