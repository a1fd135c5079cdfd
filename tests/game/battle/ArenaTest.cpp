/*
 * Feeds move messages to a world in a network battle and checks the units they name. A walking
 * worker simply takes the new destination, while one inside a mine must first be brought out,
 * which also changes the mine's tag and, for the last worker out, its picture. The test relies on
 * this order: worker 12 walks, then 10 and 11 leave one after the other.
 */
#include <gtest/gtest.h>

#include <string>

#include "BattleFixture.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

namespace {

// The subject lists unit ids, each closed by a bar as in "12|", and the two values carry the
// destination.
MultiplayMessage move(const std::string& ids, int x, int y) {
    MultiplayMessage message;
    message.code = "4";
    message.subject = ids;
    message.value1 = x;
    message.value2 = y;
    return message;
}

// The opponent's move orders as a network battle applies them ("4"): walking units and
// workers that are inside a gold mine.
class NetworkEnemyMoveTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        auto unit = grid(20, 12);
        unit[1][1] = 9; // one own swordman keeps the battle going
        // The map goes into the temporary directory that the fixture puts first on the search
        // path, so it is found ahead of a bundled map of the same name.
        writeMap("stage1.tmx", 20, 12, {{"unit", unit}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        makeWorld();
        world->networkBattle = 1;
        world->loadMap(1);
        ASSERT_NE(world->tileMap, nullptr);
        mine = world->createUnit(11, 2, true, {500, 300}, "goldMine", 1, "mine1.png");
        for (int i = 0; i < 3; ++i) {
            EnemyBase* worker =
                world->createUnit(0, 1, false, {300.0f + 40.0f * i, 200}, "worker", 1, "workerAxeStand1.png");
            worker->unitId = 10 + i;
            workers[i] = worker;
        }
        world->updateWorld(0.02f);
        // Workers 10 and 11 are inside the mine, 12 walks.
        mine->setTag(2);
        for (int i = 0; i < 2; ++i) {
            workers[i]->mine = mine;
            workers[i]->insideMine = true;
            workers[i]->untargetable = true;
            workers[i]->attackKind = 2;
            workers[i]->miningAssigned = true;
            workers[i]->setVisible(false);
        }
    }
    // The world owns these units and the fixture keeps no reference, so the pointers are good only
    // while the world lives.
    EnemyBase* mine = nullptr;
    EnemyBase* workers[3] = {};
};

TEST_F(NetworkEnemyMoveTest, MovedUnitsWalkAndMinersLeaveTheMine) {
    ASSERT_TRUE(world->applyReceivedMessage(move("12|", 700, 400)));
    Movable* walker = workers[2];
    EXPECT_EQ(walker->destination, ember::Vec2(700, 400));
    EXPECT_EQ(walker->orderState, 1);
    EXPECT_EQ(walker->target, nullptr);
    EXPECT_FALSE(walker->isAutoTargeting);
    EXPECT_EQ(walker->activeDestination, ember::Vec2::ZERO);

    // One of two miners leaves: the mine keeps its look while a worker is still inside.
    ember::SpriteFrame* full = mine->getSpriteFrame();
    // The tag drops from 2 to 1, and the frame must stay the one read just before.
    ASSERT_TRUE(world->applyReceivedMessage(move("10|", 200, 100)));
    Movable* miner = workers[0];
    EXPECT_TRUE(miner->isVisible());
    EXPECT_FALSE(miner->insideMine);
    EXPECT_FALSE(miner->untargetable);
    EXPECT_FALSE(miner->miningAssigned);
    EXPECT_TRUE(miner->deliveredFlag);
    EXPECT_EQ(miner->attackKind, 0);
    EXPECT_EQ(miner->orderState, 0);
    EXPECT_EQ(miner->destination, ember::Vec2(200, 100));
    EXPECT_EQ(mine->getTag(), 1);
    EXPECT_EQ(mine->getSpriteFrame(), full);

    // The last one out empties it.
    ASSERT_TRUE(world->applyReceivedMessage(move("11|", 200, 150)));
    EXPECT_EQ(mine->getTag(), 0);
    // The picture is compared only if the sheet with this frame is loaded.
    if (ember::SpriteFrame* empty = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("mine0.png"))
        EXPECT_EQ(mine->getSpriteFrame(), empty);
    EXPECT_FALSE(workers[1]->insideMine);
}

} // namespace
