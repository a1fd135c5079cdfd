/*
 * Checks that a battle saved as comma-separated text comes back as the right units. Each test
 * writes a hand-made save into slot 0 of the user defaults, loads it into a new world and inspects
 * newUnits, which follows the order of the records.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "BattleFixture.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"

namespace {

class SavedBattleTest : public BattleTest {
protected:
    // A slot holding the header and the given unit records, restored into a fresh world.
    void restore(int stage, const std::string& units) {
        makeWorld();
        // Set before loading, because the castle's flag depends on the stage.
        world->stageIndex = stage;
        ember::UserDefault::getInstance()->setStringForKey("savedData0", "1,10,0,0,0.0000000,0.0000000," + units);
        ember::UserDefault::getInstance()->setStringForKey("savedDataExtra0", "0,,");
        // Selects the slot whose keys, ending in 0, were just written.
        game()->savedBattleSlot = 0;
        world->loadSavedBattle();
    }
    static std::string castle(int side) {
        // A record has 21 fields, starting with type, frame, full hp, current hp, name, side, x
        // and y.
        return "7,workerAxeStand1.png,100,100,castle," + std::to_string(side) +
               ",600,600,true,-1,false,false,-1,-1,-1,-1,-1,-1,-1,-1,false";
    }
    // The flag may hang on the building or on the world's unit node, so both are searched.
    bool hasDecoration(const std::string& name) const {
        Movable* building = world->newUnits.at(0);
        if (building->getChildByName(name)) return true;
        return world->unitNode && world->unitNode->getChildByName(name);
    }
};

TEST_F(SavedBattleTest, CastleFlagFollowsTheStageAndOnlyThePlayersAddsFood) {
    struct Case {
        int stage, side;
        const char* flag;
        int food;
    };
    // The two stage 11 cases differ only in side: the flag stays blue, but the food cap drops from
    // 6 to 0.
    for (const Case& c : {Case{12, 0, "redFlag", 6}, Case{11, 0, "blueFlag", 6}, Case{11, 1, "blueFlag", 0}}) {
        // Stage and side in one number: stage 11, side 1 traces as 111.
        SCOPED_TRACE(c.stage * 10 + c.side);
        restore(c.stage, castle(c.side));
        ASSERT_EQ(world->newUnits.size(), 1u);
        EXPECT_TRUE(hasDecoration(c.flag));
        EXPECT_FALSE(hasDecoration(c.stage > 11 ? "blueFlag" : "redFlag"));
        EXPECT_EQ(world->foodCap, c.food);
        EXPECT_TRUE(world->newUnits.at(0)->isActive);
    }
}

TEST_F(SavedBattleTest, TreeTakesANewFrameAndWoundedUnitsKeepTheirHp) {
    restore(1,
            "22,stored.png,10,10,tree,2,300,300,false,-1,false,false,-1,-1,-1,-1,-1,-1,-1,-1,false,"
            "1,workerAxeStand1.png,150,90,grunt,1,400,300,false,12,true,true,3,2,20,-1,-1,-1,-1,-1,true");
    ASSERT_EQ(world->newUnits.size(), 2u);
    Movable* tree = world->newUnits.at(0);
    // The saved stored.png must not survive; tree2_0.png to tree2_4.png are accepted.
    EXPECT_TRUE(std::regex_match(tree->frameName, std::regex("tree2_[0-4]\\.png"))) << tree->frameName;
    EXPECT_FALSE(tree->facesTarget);
    Movable* grunt = world->newUnits.at(1);
    EXPECT_EQ(grunt->hp, 90);
    EXPECT_EQ(grunt->maxHp, 150);
    EXPECT_EQ(grunt->attackTriggerSeconds, 12);
    EXPECT_TRUE(grunt->isUncommandable);
    EXPECT_TRUE(grunt->deliveredFlag);
    // The values 3, 2 and 20 differ, so swapped fields would show.
    EXPECT_EQ(grunt->spawnType, 3);
    EXPECT_EQ(grunt->spawnCount, 2);
    EXPECT_EQ(grunt->spawnIntervalSeconds, 20);
    EXPECT_TRUE(grunt->keepsChasing);
    EXPECT_EQ(grunt->getName(), "grunt");
    EXPECT_EQ(grunt->getPosition(), ember::Vec2(400.0f, 300.0f));
}

} // namespace
