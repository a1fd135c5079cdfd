#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/core/Touch.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"

namespace {

// The heads-up layer as the world sees it: it keeps the result it is handed.
struct SessionHud : WorldHud {
    void showBattleEndResult(bool won) override { results.push_back(won); }
    std::vector<bool> results;
};

// A campaign stage played through touches and the world's commands: a castle, a gold mine,
// two trees, a swordman and one enemy on a 20 x 12 field.
class SessionTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        auto unit = grid(20, 12);
        unit[5][2] = 59;  // castle
        unit[5][12] = 57; // gold mine
        unit[9][5] = 9;   // swordman
        unit[1][18] = 74; // enemy swordman
        auto deco = grid(20, 12);
        deco[9][9] = deco[9][10] = 50;
        writeMap("stage1.tmx", 20, 12,
                 {{"unit", unit}, {"deco", deco}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        runWorldOnStage(1);
        ASSERT_NE(world->tileMap, nullptr);
        world->hud = &hud;
        // Out of the way, so that touches land on the map.
        world->minimapOrigin = ember::Vec2(10000.0f, 10000.0f);
        world->updateWorld(1.0f / 30.0f);
    }
    void TearDown() override {
        for (ember::Touch* touch : touches) touch->release();
        if (world) world->hud = nullptr;
        BattleTest::TearDown();
    }

    std::vector<ember::Touch*> at(const ember::Vec2& screen) {
        auto* touch = new ember::Touch();
        touch->setTouchInfo(0, screen.x, director->getWinSize().height - screen.y);
        touches.push_back(touch);
        return {touch};
    }
    // Brings the point to the middle of the screen and returns where it shows.
    ember::Vec2 lookAt(const ember::Vec2& point) {
        ember::Vec2 camera =
            ember::Vec2(world->visibleSize.width, world->visibleSize.height) / 2.0f - point * world->zoom;
        world->scrollTo(camera);
        return point * world->zoom + world->getPosition();
    }
    void tap(const ember::Vec2& point) {
        const ember::Vec2 screen = lookAt(point);
        world->onTouchesBegan(at(screen));
        world->onTouchesEnded(at(screen));
    }
    void drag(const ember::Vec2& from, const ember::Vec2& by) {
        world->onTouchesBegan(at(from));
        world->onTouchesMoved(at(from + by));
        world->onTouchesEnded(at(from + by));
    }
    template <class Done>
    bool runUntil(Done done, int frames = 9000) {
        for (int i = 0; i < frames; ++i) {
            frame(1.0f / 30.0f);
            if (done()) return true;
        }
        return false;
    }
    Movable* ownOfType(int type, Movable* other = nullptr) {
        for (Movable* unit : world->ownUnits)
            if (unit->unitType == type && unit != other) return unit;
        return nullptr;
    }
    Movable* neutralOfType(int type) {
        for (Movable* unit : world->neutralUnits)
            if (unit->unitType == type) return unit;
        return nullptr;
    }

    SessionHud hud;
    std::vector<ember::Touch*> touches;
};

TEST_F(SessionTest, TrainAWorkerBuildAFarmGatherAndWin) {
    world->gold = 1000;
    world->lumber = 500;
    Movable* castle = ownOfType(7);
    Movable* mine = neutralOfType(11);
    Movable* tree = neutralOfType(22);
    ASSERT_NE(castle, nullptr);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(tree, nullptr);
    const int food = world->foodCap;

    // Train a worker at the castle.
    tap(castle->getPosition());
    ASSERT_EQ(world->selectedUnits.size(), 1u);
    ASSERT_EQ(world->selectedUnits.at(0), castle);
    world->trainUnit(0);
    EXPECT_EQ(world->gold, 1000 - HelloWorld::getGoldCost(0));
    ASSERT_TRUE(runUntil([&] { return ownOfType(0) != nullptr; }));
    Movable* worker = ownOfType(0);
    EXPECT_EQ(world->unitsTrained, 1);

    // Build a farm with it: select, choose the farm, drag the outline onto open ground.
    tap(worker->getPosition());
    ASSERT_EQ(world->selectedUnits.size(), 1u);
    ASSERT_TRUE(world->startBuilding(9));
    ASSERT_NE(world->placementGhost, nullptr);
    const ember::Vec2 ground = lookAt(world->tileToPosition(7, 3));
    drag(ground, ember::Vec2(60.0f, 0.0f));
    ASSERT_EQ(world->placementGhost, nullptr);
    ASSERT_TRUE(worker->buildPending);
    ASSERT_TRUE(runUntil([&] { return worker->underConstruction; }));
    Movable* farm = worker->buildingUnderConstruction;
    ASSERT_NE(farm, nullptr);
    ASSERT_TRUE(runUntil([&] { return farm->isActive && !worker->underConstruction; }));
    EXPECT_EQ(world->foodCap, food + 7);

    // Gold: the worker to the mine, and 40 gold home.
    const int gold = world->gold;
    tap(worker->getPosition());
    tap(mine->getPosition());
    EXPECT_TRUE(worker->miningAssigned);
    ASSERT_TRUE(runUntil([&] { return world->gold >= gold + 40; }));
    EXPECT_EQ(world->goldEarned >= 40, true);

    // Lumber: the worker to a tree, and 40 lumber home.
    const int lumber = world->lumber;
    tap(worker->getPosition());
    tap(tree->getPosition());
    EXPECT_TRUE(worker->choppingAssigned);
    ASSERT_TRUE(runUntil([&] { return world->lumber >= lumber + 40; }));

    // Win: the swordman attacks the last enemy.
    Movable* swordman = ownOfType(1);
    ASSERT_NE(swordman, nullptr);
    ASSERT_EQ(world->enemyUnits.size(), 1u);
    Movable* enemy = world->enemyUnits.at(0);
    enemy->hp = 1;
    tap(swordman->getPosition());
    ASSERT_EQ(world->selectedUnits.size(), 1u);
    tap(enemy->getPosition());
    ASSERT_TRUE(runUntil([&] { return world->battleEnded; }));
    EXPECT_TRUE(world->wonFlag);
    EXPECT_FALSE(world->combatFrozen);
    EXPECT_EQ(world->enemiesKilled, 1);
    EXPECT_EQ(hud.results, std::vector<bool>{true});
}

} // namespace
