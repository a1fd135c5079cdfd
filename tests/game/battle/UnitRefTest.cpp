// Battle objects that go while others still hold them: under the sanitizers, a hold that outlives
// what it names is a use after free. Each case lets the world run on well past the moment the
// gone object is freed, so that every holder reads its handle again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleFixture.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/UnitRef.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"

namespace {

class UnitRefTest : public BattleTest {
protected:
    // An open field 20 x 12 with the markers and trees the test names.
    void start(const std::vector<std::pair<std::pair<int, int>, int>>& markers,
               const std::vector<std::pair<int, int>>& trees = {}) {
        auto unit = grid(20, 12);
        for (const auto& [tile, gid] : markers) unit[tile.second][tile.first] = gid;
        auto deco = grid(20, 12);
        for (const auto& [x, y] : trees) deco[y][x] = 50;
        writeMap("stage1.tmx", 20, 12,
                 {{"unit", unit}, {"deco", deco}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        runWorldOnStage(1);
        ASSERT_NE(world->tileMap, nullptr);
        world->hud = &hud;
        world->updateWorld(1.0f / 30.0f);
    }
    void TearDown() override {
        if (world) world->hud = nullptr;
        BattleTest::TearDown();
    }
    Movable* firstOf(const ember::Vector<Movable*>& units, int type) {
        for (Movable* unit : units)
            if (unit->unitType == type) return unit;
        return nullptr;
    }
    EnemyBase* worker(ember::Vec2 at) {
        EnemyBase* unit = world->createUnit(0, 0, false, at, GameManager::getUnitName(0), 1, "workerAxeStand1.png");
        world->updateWorld(1.0f / 30.0f);
        return unit;
    }
    // Seconds of the world's frames: a dead unit fades for six, a felled tree for five.
    void runSeconds(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 30.0f); ++i) frame(1.0f / 30.0f);
    }

    WorldHud hud;
};

TEST(UnitRef, ResolvesUntilItsUnitLeavesTheWorldOrIsFreed) {
    Movable* unit = Movable::create(1, 10, "", 1.0f);
    UnitRef ref = unit, copy;
    copy = ref;
    EXPECT_EQ(ref.get(), unit);
    unit->leaveWorld();
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
    // A handle taken afterwards names nothing either.
    EXPECT_EQ(UnitRef(unit).get(), nullptr);
    unit->release();

    Movable* freed = Movable::create(1, 10, "", 1.0f);
    UnitRefs list;
    list.pushBack(freed);
    ref = freed;
    freed->release();
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
}

// A shot in flight whose shooter falls: the building or unit that shot is freed once the shot
// lands, and the unit it hit, which turns on its attackers, must not aim at it. A shot whose
// target falls meanwhile lands on nothing.
TEST_F(UnitRefTest, AShotWhoseShooterOrTargetFallsInFlight) {
    struct Case {
        const char* what;
        int shooterGid;
        bool shooterFalls;
    };
    const Case cases[] = {
        {"a bunker's spear, the bunker falls", 69, true},
        {"an orc's spear, the orc falls", 20, true},
        {"an orc's spear, its target falls", 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start({{{4, 5}, 9}, {{4, 6}, 9}, {{9, 5}, c.shooterGid}}));
        Movable* shooter = world->enemyUnits.at(0);
        ASSERT_EQ(world->ownUnits.size(), 2u);
        Movable* victim = world->ownUnits.at(0);
        for (Movable* own : world->ownUnits) own->goIdle();
        // The test's own hold: the victim that falls is read after its death.
        victim->retain();
        const int hp = victim->hp;
        shooter->target = victim;
        shooter->launchShot();
        ASSERT_NE(shooter->projectile, nullptr);
        world->onUnitDied(c.shooterFalls ? shooter : victim);
        runSeconds(8.0f);
        if (c.shooterFalls) {
            EXPECT_LT(victim->hp, hp) << "the shot still hits";
            for (Movable* own : world->ownUnits) EXPECT_EQ(own->target, nullptr);
        } else {
            EXPECT_EQ(victim->hp, hp) << "a shot at a fallen unit lands on nothing";
        }
        victim->release();
        dropWorld();
    }
}

// A building that falls in the tick its attackers strike at it: they stand, or find another.
TEST_F(UnitRefTest, AttackersOfABuildingThatFallsInTheSameTick) {
    ASSERT_NO_FATAL_FAILURE(start({{{4, 5}, 9}, {{4, 6}, 9}, {{6, 5}, 98}}));
    Movable* barracks = firstOf(world->enemyUnits, 6);
    ASSERT_NE(barracks, nullptr);
    std::vector<Movable*> army(world->ownUnits.begin(), world->ownUnits.end());
    world->orderAttack(army, barracks);
    for (Movable* own : army) ASSERT_EQ(own->target, barracks);
    barracks->hp = 1;
    runSeconds(10.0f);
    EXPECT_FALSE(world->enemyUnits.contains(barracks));
    for (Movable* own : army) EXPECT_EQ(own->target, nullptr);
}

// Two workers on one tree: the one that fells it carries the wood home, the other goes on to the
// next tree, long after the stump has faded and been freed.
TEST_F(UnitRefTest, AWorkerWhoseTreeIsFelledByAnother) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}, {{9, 6}, {14, 6}}));
    Movable* tree = nullptr;
    Movable* next = nullptr;
    for (Movable* unit : world->neutralUnits)
        if (unit->unitType == 22) (unit->getPositionX() < 600.0f ? tree : next) = unit;
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(next, nullptr);
    tree->hp = 1;
    next->hp = 100000;
    EnemyBase* cutter = worker({350, 300});
    EnemyBase* late = worker({100, 500});
    world->sendWorkerToTree(cutter, tree);
    world->sendWorkerToTree(late, tree);
    runSeconds(12.0f);
    EXPECT_FALSE(world->neutralUnits.contains(tree));
    EXPECT_EQ(late->tree, next);
}

// The mine goes while workers walk to it and dig in it.
TEST_F(UnitRefTest, WorkersOfAMineThatGoes) {
    // An orc far away keeps the battle from being won meanwhile.
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}, {{12, 5}, 57}, {{19, 11}, 20}}));
    Movable* mine = firstOf(world->neutralUnits, 11);
    ASSERT_NE(mine, nullptr);
    EnemyBase* walking = worker({100, 300});
    EnemyBase* digging = worker({560, 280});
    digging->goMineGold(mine);
    for (int i = 0; i < 900 && !digging->insideMine; ++i) frame(1.0f / 30.0f);
    ASSERT_TRUE(digging->insideMine);
    walking->goMineGold(mine);
    world->onUnitDied(mine);
    runSeconds(10.0f);
    for (Movable* worker : {static_cast<Movable*>(walking), static_cast<Movable*>(digging)}) {
        EXPECT_EQ(worker->mine, nullptr);
        EXPECT_FALSE(worker->insideMine);
    }
}

// A selected unit that dies, or is taken off the map, leaves the selection and every order the
// selection gives afterwards.
TEST_F(UnitRefTest, ASelectedUnitThatDies) {
    ASSERT_NO_FATAL_FAILURE(start({{{4, 5}, 9}, {{4, 6}, 9}, {{15, 5}, 20}}));
    Movable* dying = world->ownUnits.at(0);
    Movable* staying = world->ownUnits.at(1);
    world->selectAllUnits();
    ASSERT_EQ(world->selectedUnits.size(), 2u);
    world->onUnitDied(dying);
    runSeconds(8.0f);
    ASSERT_EQ(world->selectedUnits.size(), 1u);
    EXPECT_EQ(world->selectedUnits.at(0), staying);
    world->moveGroup(std::vector<Movable*>(world->selectedUnits.begin(), world->selectedUnits.end()), {300, 300});
    world->onStopButton();
    EXPECT_EQ(world->selectionIds(), std::to_string(staying->unitId) + "|");
}

} // namespace
