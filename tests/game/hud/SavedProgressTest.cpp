/*
 * Tests that a battle comes back from its save with its units, training queues and building sites.
 * Each test starts from emptyBattle, adds its own units and calls saveGame; it then reads the
 * stored text or rebuilds the battle through restore. New units wait in newUnits until updateWorld
 * sorts them into the lists of their sides, so whether a world update comes before a save or a
 * lookup matters throughout. The scene is not on stage, so time passes only through run, which
 * steps the scheduler by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionManager.h"
#include "game/battle/EnemyBase.h"

namespace {

// What a save keeps of units made since the last world update, of training queues and of
// building sites still being raised.
class SavedProgressTest : public HudTest {
protected:
    void TearDown() override {
        game()->continueSavedBattle = false;
        HudTest::TearDown();
    }
    // The battle without the map's own units, so that only the test's are written.
    void emptyBattle() {
        ASSERT_NO_FATAL_FAILURE(build(0));
        // Moves the map's units out of newUnits into the three lists. Without it the clearing
        // below would miss them and they would be saved too.
        sceneWorld->updateWorld(0.01f);
        sceneWorld->ownUnits.clear();
        sceneWorld->enemyUnits.clear();
        sceneWorld->neutralUnits.clear();
    }
    Movable* add(int type, int side, bool building, ember::Vec2 at, const std::string& name) {
        return sceneWorld->createUnit(type, side, building, at, name, 1, HelloWorld::getUnitFrameName(type));
    }
    static std::string stored(const std::string& key) {
        return ember::UserDefault::getInstance()->getStringForKey(key.c_str());
    }
    // Names of the saved unit records, in order.
    static std::vector<std::string> savedNames(int slot) {
        const ember::ValueVector fields = GameManager::splitString(stored("savedData" + std::to_string(slot)), ",");
        std::vector<std::string> names;
        // Six header fields come first, then 21 fields for each unit with the name at offset 4.
        // Two units fill fields 6 to 47, so the loop takes 6 and 27 and stops. The size check also
        // leaves out the empty rest after a closing comma.
        for (size_t b = 6; b + 21 <= fields.size(); b += 21) names.push_back(fields[b + 4].asString());
        return names;
    }
    // The flag and the slot must be set before build, which loads the save when it sees them. The
    // old world is dropped, so pointers to its units are not to be used afterwards. If build fails
    // the flag stays set, and TearDown clears it.
    void restore(int slot) {
        drop();
        game()->continueSavedBattle = true;
        game()->savedBattleSlot = slot;
        ASSERT_NO_FATAL_FAILURE(build(0));
        game()->continueSavedBattle = false;
    }
    // Looks in newUnits, so it has to be called before the next updateWorld empties that list.
    // Gives the first unit of the type, or null.
    Movable* restoredOfType(int type) {
        for (Movable* unit : sceneWorld->newUnits)
            if (unit->unitType == type) return unit;
        return nullptr;
    }
    // Runs the world's actions and timers (the scene is not on stage).
    void run(float seconds) {
        ember::Director* director = ember::Director::getInstance();
        // Nodes off stage have their actions and timers paused, so they are resumed here on each
        // run, which also reaches units added since the last one. Time then passes in steps of
        // 0.1, rounded to the nearest count: 2.0 seconds make 20 steps and 0.7 make 7.
        director->getActionManager()->resumeTarget(sceneWorld);
        for (ember::Node* child : sceneWorld->unitNode->getChildren()) {
            director->getActionManager()->resumeTarget(child);
            director->getScheduler()->resumeTarget(child);
        }
        // The scheduler runs the action manager too.
        for (int step = 0; step < static_cast<int>(seconds * 10.0f + 0.5f); ++step)
            director->getScheduler()->update(0.1f);
    }
};

TEST_F(SavedProgressTest, UnitsNotYetSortedIntoTheListsAreSavedInTheirGroups) {
    ASSERT_NO_FATAL_FAILURE(emptyBattle());
    add(1, 0, false, {100, 100}, "guard");
    add(1, 1, false, {300, 100}, "raider");
    sceneWorld->updateWorld(0.01f);
    // Reinforcements of both sides arrive after the last world update.
    add(1, 0, false, {120, 100}, "reinforcement");
    add(22, 2, false, {500, 300}, "tree");
    add(1, 1, false, {320, 100}, "reserve");
    hud->saveGame(0);
    // The groups come in the order own, neutral, enemy. Within a group the sorted units stand
    // before those still in newUnits, so "reinforcement" follows "guard" although "raider" was
    // made earlier.
    EXPECT_EQ(savedNames(0), (std::vector<std::string>{"guard", "reinforcement", "tree", "raider", "reserve"}));
    EXPECT_NE(stored("savedData0").back(), ',');

    // With no enemy at all the record ends with "," as ever.
    sceneWorld->enemyUnits.clear();
    // The last unit added is "reserve", the one enemy still waiting to be sorted.
    sceneWorld->newUnits.eraseObject(sceneWorld->newUnits.back());
    hud->saveGame(0);
    EXPECT_EQ(stored("savedData0").back(), ',');
    EXPECT_EQ(savedNames(0), (std::vector<std::string>{"guard", "reinforcement", "tree"}));
}

TEST_F(SavedProgressTest, ABarracksComesBackTrainingItsQueue) {
    ASSERT_NO_FATAL_FAILURE(emptyBattle());
    Movable* barracks = add(6, 0, true, {400, 200}, "barracks");
    // Each call puts one unit of the given type in the training queue.
    barracks->showTimerBar(1);
    barracks->showTimerBar(2);
    sceneWorld->updateWorld(0.01f);
    hud->saveGame(1);

    ASSERT_NO_FATAL_FAILURE(restore(1));
    Movable* restored = restoredOfType(6);
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->trainingQueue.size(), 2u);
    EXPECT_EQ(restored->trainingQueue.at(0)->getTag(), 1);
    EXPECT_EQ(restored->trainingQueue.at(1)->getTag(), 2);
    // No time was run before the save, so the first unit still needs its full build time.
    EXPECT_FLOAT_EQ(restored->trainingTimeLeft, HelloWorld::getBuildTime(1));
    // Without a scheduled timer the restored queue would be there but never move on.
    EXPECT_TRUE(ember::Director::getInstance()->getScheduler()->isScheduled(
        EMBER_SCHEDULE_SELECTOR(Movable::onTrainingTimer), restored));
}

TEST_F(SavedProgressTest, ASiteSavedWhileBeingRaisedComesBackAsASiteAndFinishesInItsTimeLeft) {
    ASSERT_NO_FATAL_FAILURE(emptyBattle());
    sceneWorld->gold = sceneWorld->lumber = 5000;
    Movable* builder = add(0, 0, false, {400, 300}, "worker");
    sceneWorld->updateWorld(0.01f);
    // startConstruction takes the type, place, size and frame from these fields, so they are
    // filled in first.
    builder->buildType = 9;
    builder->buildTileX = 8;
    builder->buildTileY = 6;
    builder->buildSize = ember::Vec2(3, 2);
    builder->buildFrameName = HelloWorld::getUnitFrameName(9);
    builder->startConstruction();
    ASSERT_TRUE(builder->underConstruction);
    sceneWorld->updateWorld(0.01f);
    const float duration = HelloWorld::getBuildTime(9);
    // Leaves more than a second after the two run below, enough for the check half a second before
    // the end.
    ASSERT_GT(duration, 3.0f);
    run(2.0f);
    const float left = builder->constructionTimeLeft();
    // Allows for one step of 0.1 seconds either way and some rounding.
    EXPECT_NEAR(left, duration - 2.0f, 0.15f);
    hud->saveGame(2);
    // Two unit records, the farm second; the extra record names the site and its builder.
    const ember::ValueVector extra = GameManager::splitString(stored("savedDataExtra2"), ",");
    ASSERT_EQ(extra.size(), 4u);
    // Units are named by their place among the records, counted from 0: the site is 1, its builder
    // 0.
    EXPECT_EQ(extra[2].asString().substr(0, 4), "1:0:");

    ASSERT_NO_FATAL_FAILURE(restore(2));
    Movable* farm = restoredOfType(9);
    Movable* worker = restoredOfType(0);
    ASSERT_NE(farm, nullptr);
    ASSERT_NE(worker, nullptr);
    // An unfinished site is inactive, and its builder stays hidden until the work is done.
    EXPECT_FALSE(farm->isActive);
    EXPECT_TRUE(worker->underConstruction);
    EXPECT_FALSE(worker->isVisible());
    EXPECT_EQ(worker->buildingUnderConstruction, farm);
    EXPECT_NEAR(worker->constructionTimeLeft(), left, 0.01f);
    sceneWorld->updateWorld(0.01f);
    EXPECT_EQ(sceneWorld->foodCap, 0); // a site feeds nobody yet

    // Stops about half a second short of the end; the 0.7 seconds after it pass the end by about
    // 0.2, so the two checks enclose the moment of completion.
    run(left - 0.5f);
    EXPECT_FALSE(farm->isActive);
    run(0.7f);
    EXPECT_TRUE(farm->isActive);
    EXPECT_TRUE(worker->isVisible());
    EXPECT_FALSE(worker->underConstruction);
    EXPECT_EQ(sceneWorld->foodCap, 7);
}

} // namespace
