/*
 * Checks the exact text a battle is saved as, and that building the stage again from a slot gives
 * the same battle back. Units a test creates wait in newUnits until sortNewUnits() moves them into
 * the side lists that the save is written from, so sorting comes before saveGame(). Each slot is
 * two strings in UserDefault: savedData with header and units, savedDataExtra with difficulty and
 * fog. restore() goes the other way, from stored text through build() to a sorted world.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionManager.h"
#include "ember/widgets/Button.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/Fog.h"

namespace {

class BattleSaveTest : public HudTest {
protected:
    void TearDown() override {
        // restore() raises this flag on the game object, which outlives drop(); left up, it would
        // carry over into a later build.
        game()->continueSavedBattle = false;
        HudTest::TearDown();
    }

    // Sorts freshly created units into their side lists as the world update does.
    void sortNewUnits() {
        // The list is emptied at the end because tests sort more than once: otherwise the grunt of
        // the first test would enter enemyUnits again along with the barracks and be saved twice.
        for (Movable* unit : sceneWorld->newUnits) {
            if (unit->side == 0) sceneWorld->ownUnits.pushBack(unit);
            if (unit->side == 1) sceneWorld->enemyUnits.pushBack(unit);
            if (unit->side == 2) sceneWorld->neutralUnits.pushBack(unit);
            if (unit->side == 3) sceneWorld->recruitableUnits.pushBack(unit);
        }
        sceneWorld->newUnits.clear();
    }

    // hp differs from maxHp so that swapping the two saved fields would show; the text must read
    // "40,25".
    Movable* addUnit(int type, int side, bool building, ember::Vec2 at, const std::string& name) {
        EnemyBase* unit = sceneWorld->createUnit(type, side, building, at, name, 1, "workerAxeStand1.png");
        unit->setPosition(at);
        unit->maxHp = 40;
        unit->hp = 25;
        return unit;
    }

    static std::string stored(const std::string& key) {
        return ember::UserDefault::getInstance()->getStringForKey(key.c_str());
    }
    static void store(const std::string& key, const std::string& value) {
        ember::UserDefault::getInstance()->setStringForKey(key.c_str(), value);
    }

    void setHeader() {
        game()->stageIndex = 3;
        sceneWorld->clockSecond = 125;
        sceneWorld->gold = 500;
        sceneWorld->lumber = 300;
        sceneWorld->setPosition(ember::Vec2(-1250.5f, -420.0f));
    }

    // Builds the stage again continuing the given slot.
    void restore(int slot) {
        // Flag and slot must be set before build(), which reads them. A failed ASSERT returns only
        // from this method, so callers wrap the call too.
        drop();
        game()->continueSavedBattle = true;
        game()->savedBattleSlot = slot;
        ASSERT_NO_FATAL_FAILURE(build(0));
        sortNewUnits();
    }

    static const std::string kHeader;
};

// Must match setHeader(). Both coordinates are exact as floats, so the seven decimals show no
// rounding.
const std::string BattleSaveTest::kHeader = "3,125,500,300,-1250.5000000,-420.0000000,";

TEST_F(BattleSaveTest, RecordsHoldHeaderUnitsAndFogByteForByte) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    sortNewUnits();
    // The map's own units are left out of the lists so that only the test's are written.
    sceneWorld->ownUnits.clear();
    sceneWorld->enemyUnits.clear();
    setHeader();
    sceneWorld->difficulty = 2;
    // Cell i takes digit i % 10, so cell 13 gets pattern[3], level 1. All levels from 0 to 3
    // occur.
    const std::string pattern = "0001122333";
    for (size_t i = 0; i < sceneWorld->fogCells.size(); ++i)
        sceneWorld->fogCells[i]->shownLevel = pattern[i % 10] - '0';
    std::string fog;
    for (size_t i = 0; i < sceneWorld->fogCells.size(); ++i) fog += pattern[i % 10];

    // No units: every field, the last one too, is followed by ",".
    hud->saveGame(1);
    EXPECT_EQ(stored("savedData1"), kHeader);
    EXPECT_EQ(stored("savedDataExtra1"), "2," + fog + ",");

    // One enemy and nothing else: 27 fields, no trailing ","; positions truncated toward zero.
    Movable* grunt = addUnit(1, 1, false, ember::Vec2(99.9f, -0.5f), "grunt");
    sortNewUnits();
    hud->saveGame(1);
    // Six header fields plus 21 for the unit make the 27 counted below. The position (99.9, -0.5)
    // is written as 99,0.
    EXPECT_EQ(stored("savedData1"), kHeader +
                                        "1,workerAxeStand1.png,40,25,grunt,1,99,0,false,-1,false,false,-1,-1,-1,-1,-1,"
                                        "-1,-1,-1,false");
    EXPECT_EQ(GameManager::splitString(stored("savedData1"), ",").size(), 27u);

    // Own units first; a building keeps only the first five of seven queued kinds.
    Movable* barracks = addUnit(6, 0, true, ember::Vec2(300.0f, 200.0f), "barracks");
    for (int kind = 1; kind <= 7; ++kind) {
        ember::ui::Button* item = ember::ui::Button::create();
        item->setTag(kind);
        barracks->trainingQueue.pushBack(item);
    }
    barracks->keepsChasing = true;
    grunt->spawnType = 4;
    sortNewUnits();
    hud->saveGame(1);
    // The queued kinds 1 to 5 fill fields 16 to 20 of the barracks' record, and keepsChasing is
    // its last field. The grunt's spawnType of 4 is its 13th.
    EXPECT_EQ(stored("savedData1"),
              kHeader +
                  "6,workerAxeStand1.png,40,25,barracks,0,300,200,true,-1,false,false,-1,-1,-1,1,2,"
                  "3,4,5,true,"
                  "1,workerAxeStand1.png,40,25,grunt,1,99,0,false,-1,false,false,4,-1,-1,-1,-1,-1,"
                  "-1,-1,false");
}

TEST_F(BattleSaveTest, RestoredBattleSavesTheSameText) {
    keepBattleStart = true;
    ASSERT_NO_FATAL_FAILURE(build(0));
    sortNewUnits();
    sceneWorld->clockSecond = 125;
    // Whole numbers matter here: a restored world loses the fraction of its position, so -300.5
    // would come back as -300 and the second save would differ.
    sceneWorld->setPosition(ember::Vec2(-300.0f, -100.0f));
    sceneWorld->difficulty = 3;
    addUnit(6, 0, true, ember::Vec2(300.0f, 200.0f), "barracks")->attackTriggerSeconds = 30;
    addUnit(2, 3, false, ember::Vec2(500.0f, 250.0f), "recruit")->isUncommandable = true;
    sortNewUnits();
    // Without this, the comparison of enemy counts after the restore could pass as 0 == 0.
    ASSERT_FALSE(sceneWorld->enemyUnits.empty());
    const size_t own = sceneWorld->ownUnits.size(), enemies = sceneWorld->enemyUnits.size();
    const int gold = sceneWorld->gold, lumber = sceneWorld->lumber;
    hud->saveGame(2);
    const std::string saved = stored("savedData2");

    ASSERT_NO_FATAL_FAILURE(restore(2));
    EXPECT_EQ(sceneWorld->ownUnits.size(), own);
    EXPECT_EQ(sceneWorld->enemyUnits.size(), enemies);
    EXPECT_EQ(sceneWorld->recruitableUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->gold, gold);
    EXPECT_EQ(sceneWorld->lumber, lumber);
    EXPECT_EQ(sceneWorld->clockSecond, 125);
    EXPECT_FLOAT_EQ(sceneWorld->elapsedTime, 125.0f);
    EXPECT_EQ(sceneWorld->getPosition(), ember::Vec2(-300.0f, -100.0f));
    EXPECT_EQ(sceneWorld->difficulty, 3);
    EXPECT_EQ(sceneWorld->battleType, 3);
    // Saving to another slot keeps slot 2 for comparison. Equal text also covers the unit fields
    // that are not checked one by one above.
    hud->saveGame(3);
    EXPECT_EQ(stored("savedData3"), saved);
    EXPECT_EQ(stored("savedDataExtra3"), stored("savedDataExtra2"));

    // The battle's start ends the continue state 1.5 s in (the scene is not on stage, so its actions are resumed here).
    ember::Director::getInstance()->getActionManager()->resumeTarget(sceneWorld);
    EXPECT_TRUE(game()->continueSavedBattle);
    auto* actions = ember::Director::getInstance()->getActionManager();
    // 14 steps make 1.4 s, just short of the end; three more make 1.7 s, past it. The margins keep
    // float rounding from deciding the result.
    for (int step = 0; step < 14; ++step) actions->update(0.1f);
    EXPECT_TRUE(game()->continueSavedBattle);
    for (int step = 0; step < 3; ++step) actions->update(0.1f);
    EXPECT_FALSE(game()->continueSavedBattle);
}

TEST_F(BattleSaveTest, RestoreReadsOnlyWholeRecordsAndTheFog) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    const size_t cells = sceneWorld->fogCells.size();
    ASSERT_GE(cells, 4u);
    const std::string record =
        "1,workerAxeStand1.png,40,40,grunt,1,150,150,false,-1,false,false,-1,-1,-1,-1,-1,-1,-1,-1,false";
    struct Case {
        std::string main;
        size_t enemies;
    };
    // A unit counts only when all 21 of its fields are there: the three-field tail is dropped
    // without losing the whole record before it, and a lone cut record gives no unit.
    const std::vector<Case> cases = {
        {"3,125,500,300,-1250.5000000,-420.0000000,", 0},
        {"3,125,500,300,-1250.5000000,-420.0000000," + record, 1},
        {"3,125,500,300,-1250.5000000,-420.0000000," + record + ",", 1},          // no enemy left after it
        {"3,125,500,300,-1250.5000000,-420.0000000," + record + ",7,x.png,1", 1}, // damaged tail
        {"3,125,500,300,-1250.5000000,-420.0000000,1,workerAxeStand1.png,40", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        store("savedData0", c.main);
        // Replacing four zeros with four digits keeps the length equal to the cell count, which
        // the fog needs to be read at all.
        store("savedDataExtra0", "2," + std::string(cells, '0').replace(0, 4, "0123") + ",");
        ASSERT_NO_FATAL_FAILURE(restore(0));
        EXPECT_EQ(sceneWorld->enemyUnits.size(), c.enemies);
        EXPECT_EQ(sceneWorld->getPosition(), ember::Vec2(-1250.0f, -420.0f));
        EXPECT_EQ(sceneWorld->gold, 500);
        // Saved 2 and 3 come back explored; saved 1 is clear only until the minimap's first
        // fog update, which the scene runs, dims it.
        const std::vector<int> shown = {0, 1, 1, 1};
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sceneWorld->fogCells[i]->shownLevel, shown[i]) << i;
    }
    // A fog string shorter than the cells leaves the fog as the map setup made it.
    store("savedDataExtra0", "0,33,");
    // Had "33" been applied, cell 0 would show 1, as a saved 3 does above. The difficulty in front
    // of it is still read.
    ASSERT_NO_FATAL_FAILURE(restore(0));
    EXPECT_EQ(sceneWorld->difficulty, 0);
    EXPECT_EQ(sceneWorld->fogCells[0]->shownLevel, 0);
}

} // namespace
