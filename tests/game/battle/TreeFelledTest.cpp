#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/server/MultiplayMessage.h"
#include "game/server/MultiplayBattle.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"

namespace {

// Gives the manager the world's own frame counter and ignores requests to end the battle. The
// world pointer is read without a check, so it must be set before a frame is asked for.
struct WorldFrame : MultiplayBattle {
    explicit WorldFrame(HelloWorld* w) : world(w) {}
    int getBattleFrame() const override { return world->frameCount; }
    void endBattleOnLostLink() override {}
    void endBattleOnBrokenRule() override {}
    HelloWorld* world;
};

// A network battle on an open field with one tree at tile (9, 6).
class TreeFelledTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        auto deco = grid(20, 12);
        deco[6][9] = 50;
        // A second tree at column 2, row 9, for the report of a worker that is too far away.
        deco[9][2] = 50;
        auto units = grid(20, 12);
        units[1][18] = 74; // an enemy swordman far off
        writeMap("stage1.tmx", 20, 12,
                 {{"unit", units}, {"deco", deco}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        runWorldOnStage(1);
        ASSERT_NE(world->tileMap, nullptr);
        world->networkBattle = 1;
        // A frame number other than zero, so that the stamp in the message can be recognised.
        world->frameCount = 300;
        // There is no break, so of the two trees the last one in newUnits is kept; tileOpen relies
        // on that being the one at column 9, row 6.
        for (Movable* unit : world->newUnits)
            if (unit->unitType == 22) tree = unit;
        ASSERT_NE(tree, nullptr);
        peer()->outgoing.clear();
        peer()->battle = &frame;
    }
    void TearDown() override {
        // The manager outlives the fixture, whose member it points to.
        peer()->battle = nullptr;
        peer()->outgoing.clear();
        BattleTest::TearDown();
    }
    static MultiplayManager* peer() { return MultiplayManager::getInstance(); }
    EnemyBase* unit(int type, int side, bool building, ember::Vec2 at, int id) {
        EnemyBase* created =
            world->createUnit(type, side, building, at, GameManager::getUnitName(type), 1, "workerAxeStand1.png");
        // Replaces the id createUnit gave, so that the tests can name the unit in a message.
        created->unitId = id;
        return created;
    }
    // Felling has to clear the tree's deco tile as well as make the tile walkable.
    bool tileOpen() const {
        return world->decoLayer->getTileGIDAt(ember::Vec2(9, 6)) == 0u && world->isTileWalkable({9, 6});
    }

    Movable* tree = nullptr;
    // Inside this class the name hides the frame() function other fixtures call, so the tests here
    // step with updateWorld.
    WorldFrame frame{nullptr};
};

TEST_F(TreeFelledTest, AnOwnWorkerFellingATreeReportsItWithItsDropOff) {
    frame.world = world;
    struct Case {
        bool withCastle;
        int dropOff, workerId;
    };
    // Without a castle the drop-off field is -1; with one it is the castle's id, 40.
    for (const Case& c : {Case{false, -1, 17}, Case{true, 40, 18}}) {
        SCOPED_TRACE(c.withCastle);
        if (c.withCastle) unit(7, 0, true, {200, 150}, 40);
        EnemyBase* cutter = unit(0, 0, false, {430.5f, 290.9f}, c.workerId);
        world->updateWorld(1.0f / 30.0f);
        Movable* target = tree;
        if (c.withCastle) {
            // A second tree for the second round, placed where the first stood.
            target = unit(22, 2, false, tree->getPosition(), 91);
            world->updateWorld(1.0f / 30.0f);
        }
        // One point left, so a single chop fells it.
        target->hp = 1;
        cutter->tree = target;
        // Set again because the updates may have moved the cutter. The message cuts the fractions
        // off instead of rounding: 430.5 and 290.9 are sent as 430 and 290.
        cutter->setPosition(ember::Vec2(430.5f, 290.9f));
        peer()->outgoing.clear();
        cutter->chopTreeTick();
        ASSERT_EQ(peer()->outgoing.size(), 1u);
        const MultiplayMessage& sent = peer()->outgoing.back();
        EXPECT_EQ(sent.toBatchText(), "t" + std::to_string(target->unitId) + "_" + std::to_string(c.workerId) +
                                          "_430_290_" + std::to_string(c.dropOff) + "_" +
                                          std::to_string(world->frameCount));
        EXPECT_FALSE(world->neutralUnits.contains(target));
        EXPECT_TRUE(tileOpen());
    }
}

TEST_F(TreeFelledTest, TheOpponentsReportFellsTheTreeAndSendsItsWorkerHome) {
    EnemyBase* castle = unit(7, 1, true, {800, 150}, 5);
    EnemyBase* cutter = unit(0, 1, false, {300, 300}, 8);
    world->updateWorld(1.0f / 30.0f);
    ASSERT_TRUE(world->neutralUnits.contains(tree));

    // Carries the fields in the order of the sent text: tree, worker, the worker's x and y,
    // drop-off.
    MultiplayMessage report;
    report.code = "t";
    report.subject = std::to_string(tree->unitId);
    report.value1 = 8;
    report.value2 = 420;
    report.value3 = 310;
    report.value4 = 5;
    // A report of a tree that is not there changes nothing.
    MultiplayMessage stray = report;
    // Worker and castle stay valid, so the unknown tree alone makes the report void.
    stray.subject = "999";
    world->applyReceivedMessage(stray);
    EXPECT_TRUE(world->neutralUnits.contains(tree));
    EXPECT_FALSE(cutter->carryingWood);

    // A worker said to fell the other tree from far off: the tree falls, the worker stays put.
    Movable* other = nullptr;
    for (Movable* unit : world->neutralUnits)
        if (unit->unitType == 22 && unit != tree) other = unit;
    ASSERT_NE(other, nullptr);
    // The other tile's centre is (125, 125), so the reported spot is about 348 points away.
    ASSERT_GT((other->getPosition() - ember::Vec2(420, 310)).length(), 300.0f);
    MultiplayMessage far = report;
    far.subject = std::to_string(other->unitId);
    world->applyReceivedMessage(far);
    EXPECT_FALSE(world->neutralUnits.contains(other));
    EXPECT_EQ(cutter->getPosition(), ember::Vec2(300, 300));
    EXPECT_FALSE(cutter->carryingWood);

    // Applied last, because it moves the worker and gives it wood, and the checks above need it
    // untouched.
    world->applyReceivedMessage(report);
    EXPECT_FALSE(world->neutralUnits.contains(tree));
    EXPECT_TRUE(tileOpen());
    EXPECT_EQ(cutter->getPosition(), ember::Vec2(420, 310));
    EXPECT_TRUE(cutter->carryingWood);
    // The id 5 in the report has been resolved to the castle itself.
    EXPECT_EQ(cutter->dropOff, castle);
    EXPECT_EQ(cutter->orderState, 6);
    EXPECT_EQ(cutter->tree, nullptr);
}

} // namespace
