/*
 * Drives the battle's economy on a small open map: prices, training queues, construction, mining,
 * wood cutting, build menus and enemy spawners. A test calls start with marker, tree and wall
 * tiles, which writes the map, runs the world in a scene and attaches a recording HUD. It then
 * sets resources or gives orders on the world directly and either calls one timer by hand or runs
 * frames until a state is reached. Refusals are checked through the number of messages the HUD has
 * gathered, so the counts within a test build on each other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BattleFixture.h"
#include "ember/core/Touch.h"
#include "ember/director/Director.h"
#include "ember/scene/ProgressTimer.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/widgets/Button.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"

namespace {

// Keeps the world's refusals for the test to read.
struct RecordingHud : WorldHud {
    // Plain and cost messages land in the same list, so a test can count refusals without knowing
    // which kind the world chose.
    std::vector<std::string> messages;
    ember::Node* showMessage(const std::string& text) override {
        messages.push_back(text);
        // There is no message node to hand back, so callers in the world get null from this HUD.
        return nullptr;
    }
    void showCostMessage(const std::string& text, int, int, int) override { messages.push_back(text); }
    // The slot is used as an index unchecked; it has to stay within 0 to 5.
    void setMenuButton(int slot, int id) override { slots[slot] = id; }
    void openRadialMenu(const ember::Vec2&) override { ++opened; }
    int slots[6] = {0, 0, 0, 0, 0, 0};
    int opened = 0;
};

// Markers are given as ((column, row), GID). In these tests 59 puts down the player's castle (type
// 7), 58 a barracks (type 6) and 57 a neutral gold mine (type 11). Tiles are 50 units wide and
// rows count from the top while positions count from the bottom, so tile (2, 5) of the 12 rows has
// its centre at (125, 325).
class EconomyTest : public BattleTest {
protected:
    // An open field 20 x 12 with the markers and trees the test names; the world runs in a scene.
    void start(const std::vector<std::pair<std::pair<int, int>, int>>& markers,
               const std::vector<std::pair<int, int>>& trees = {}, const std::vector<std::pair<int, int>>& walls = {}) {
        // The grids are lists of rows, so the row index comes first: marker (2, 5) is written to
        // unit[5][2]. Nothing checks the range, so a tile outside 20 x 12 writes past the vectors.
        auto unit = grid(20, 12);
        for (const auto& [tile, gid] : markers) unit[tile.second][tile.first] = gid;
        auto deco = grid(20, 12);
        for (const auto& [x, y] : trees) deco[y][x] = 50;
        for (const auto& [x, y] : walls) deco[y][x] = 48;
        writeMap("stage1.tmx", 20, 12,
                 {{"unit", unit}, {"deco", deco}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        runWorldOnStage(1);
        ASSERT_NE(world->tileMap, nullptr);
        world->hud = &hud;
        // One update moves the freshly built units from newUnits into the lists of their sides,
        // where firstOf looks for them.
        world->updateWorld(1.0f / 30.0f);
    }
    void TearDown() override {
        // The HUD is a member of the test, so the world lets go of it before the teardown goes on.
        // The world is null when a test has dropped it or the setup stopped early.
        if (world) world->hud = nullptr;
        BattleTest::TearDown();
    }
    // Makes a player's worker and runs one update, so that it is already in ownUnits when the test
    // gives it an order. The update also moves the rest of the world on by a thirtieth of a
    // second.
    EnemyBase* worker(ember::Vec2 at) {
        EnemyBase* unit = world->createUnit(0, 0, false, at, GameManager::getUnitName(0), 1, "workerAxeStand1.png");
        world->updateWorld(1.0f / 30.0f);
        return unit;
    }
    Movable* firstOf(const ember::Vector<Movable*>& units, int type) {
        for (Movable* unit : units)
            if (unit->unitType == type) return unit;
        // Null tells the test that no unit of the type is in this list; a unit still waiting in
        // newUnits is not found through ownUnits.
        return nullptr;
    }
    template <class Done>
    bool runUntil(Done done, int frames = 6000) {
        // The condition is asked after a frame, so at least one frame passes even if it held
        // before. The default of 6000 frames is 200 s of game time, after which false makes the
        // caller's assertion fail instead of hanging.
        for (int i = 0; i < frames; ++i) {
            frame(1.0f / 30.0f);
            if (done()) return true;
        }
        return false;
    }

    RecordingHud hud;
};

// Besides the priced units and buildings, the table holds types that cost nothing and types
// outside the known range: 60 and -1 must give 0 for both resources rather than fail.
TEST_F(EconomyTest, PricesFollowTheTable) {
    struct Case {
        int type, gold, lumber;
    };
    const Case cases[] = {{0, 200, 0}, {1, 300, 0},     {2, 200, 150},   {7, 1200, 800}, {9, 400, 200},
                          {11, 0, 0},  {29, 1100, 800}, {41, 1500, 800}, {45, 200, 0},   {46, 500, 150},
                          {47, 0, 0},  {60, 0, 0},      {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(HelloWorld::getGoldCost(c.type), c.gold) << c.type;
        EXPECT_EQ(HelloWorld::getLumberCost(c.type), c.lumber) << c.type;
    }
}

// Walks the checks of trainUnit one at a time, changing the resource that decides each step. An
// accepted order takes its price at once, while a refused one leaves the queue as it was.
TEST_F(EconomyTest, TrainingTakesThePriceAndASixthOrderIsRefusedSilently) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    Movable* castle = firstOf(world->ownUnits, 7);
    ASSERT_NE(castle, nullptr);
    world->selectedUnits.pushBack(castle);
    world->gold = 600;
    world->lumber = 0;
    world->foodUsed = 0;
    world->foodCap = 1;
    // Exactly the price and the food: accepted.
    world->trainUnit(1);
    // Type 1 costs 300 gold, so 600 becomes 300; one place of food for one unit is just enough.
    EXPECT_EQ(world->gold, 300);
    EXPECT_EQ(castle->trainingQueue.size(), 1u);
    EXPECT_TRUE(hud.messages.empty());

    // Gold still covers the 200 of a worker here, so the missing food must be what refuses the
    // order.
    world->foodCap = 0;
    world->trainUnit(0);
    ASSERT_EQ(hud.messages.size(), 1u);
    // Now food is plentiful and 100 gold is short of 200, which gives the second message.
    world->gold = 100;
    world->foodCap = 10;
    world->trainUnit(0);
    ASSERT_EQ(hud.messages.size(), 2u);
    world->gold = 50000;
    world->lumber = 50000;
    world->trainUnit(2);
    // The first order of type 2 went through. The next has gold enough, but 100 lumber is under
    // the 150 it needs, so the third message comes and the queue stays at two.
    world->lumber = 100;
    world->trainUnit(2);
    ASSERT_EQ(hud.messages.size(), 3u);
    EXPECT_EQ(castle->trainingQueue.size(), 2u);

    world->lumber = 50000;
    // Two items are queued already, so three more fill the queue to its limit of five.
    for (int i = 0; i < 3; ++i) world->trainUnit(0);
    ASSERT_EQ(castle->trainingQueue.size(), 5u);
    // The amounts are kept to show that the sixth order takes nothing; the message count of three
    // shows it is refused without a word.
    const int gold = world->gold, lumber = world->lumber;
    world->trainUnit(0);
    EXPECT_EQ(castle->trainingQueue.size(), 5u);
    EXPECT_EQ(world->gold, gold);
    EXPECT_EQ(world->lumber, lumber);
    EXPECT_EQ(hud.messages.size(), 3u);
}

// Covers a cancel behind the current item, a cancel of the current item and a cancel in an enemy's
// building, since the countdown belongs to the first item and the refund to the player.
TEST_F(EconomyTest, CancellingRefundsSeventyPercentAndPromotesTheNextItem) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    Movable* castle = firstOf(world->ownUnits, 7);
    world->selectedUnits.pushBack(castle);
    world->gold = world->lumber = 10000;
    world->foodCap = 20;
    world->trainUnit(1);
    world->trainUnit(2);
    world->trainUnit(0);
    const float z = world->unitScale;
    // Items 0 and 2 are two places apart, so neighbours in the row stand 80 units apart, scaled by
    // unitScale.
    EXPECT_FLOAT_EQ(castle->trainingQueue.at(2)->getPositionX() - castle->trainingQueue.at(0)->getPositionX(),
                    160.0f * z);
    castle->trainingTimeLeft = 3.0f;
    // Not the first: refund, and the running countdown stays.
    world->gold = world->lumber = 0;
    castle->cancelTrainingItem(castle->trainingQueue.at(1));
    // Type 2 costs 200 gold and 150 lumber; seven tenths of that are 140 and 105.
    EXPECT_EQ(world->gold, 140);
    EXPECT_EQ(world->lumber, 105);
    EXPECT_FLOAT_EQ(castle->trainingTimeLeft, 3.0f);
    // The first: the next becomes current with its own build time.
    castle->cancelTrainingItem(castle->trainingQueue.at(0));
    // The first item was type 1 at 300 gold, so 210 is added to the 140 already refunded.
    EXPECT_EQ(world->gold, 140 + 210);
    ASSERT_EQ(castle->trainingQueue.size(), 1u);
    EXPECT_EQ(castle->trainingQueue.at(0)->getTag(), 0);
    EXPECT_FLOAT_EQ(castle->trainingTimeLeft, HelloWorld::getBuildTime(0));

    // An enemy building refunds nothing.
    castle->isEnemy = true;
    // A worker's refund would be 140 gold. The total staying at 350 shows that the item goes
    // without payment.
    castle->cancelTrainingItem(castle->trainingQueue.at(0));
    EXPECT_EQ(world->gold, 350);
    EXPECT_TRUE(castle->trainingQueue.empty());
}

// Two barracks side by side, each training five: their queue rows keep over their own
// buildings, and a tap on an item cancels that item of that building.
// A barracks that falls with soldiers queued takes its queue with it: no button of a fallen
// building is left on the field to stand over the next one or to be tapped.
TEST_F(EconomyTest, AFallenBuildingsQueueGoesWithIt) {
    ASSERT_NO_FATAL_FAILURE(start({{{4, 5}, 58}}));
    Movable* barracks = nullptr;
    for (Movable* unit : world->ownUnits)
        if (unit->unitType == 6) barracks = unit;
    ASSERT_NE(barracks, nullptr);
    world->gold = world->lumber = 100000;
    world->foodCap = 50;
    world->clearSelection();
    world->selectedUnits.pushBack(barracks);
    for (int i = 0; i < 3; ++i) world->trainUnit(1);
    ASSERT_EQ(barracks->trainingQueue.size(), 3u);
    // The node holding the buttons is taken while the queue still has an item to ask; after the
    // building's death the test goes through this node alone.
    ember::Node* field = barracks->trainingQueue.at(0)->getParent();
    ASSERT_NE(field, nullptr);
    auto queueButtons = [field] {
        int count = 0;
        for (ember::Node* child : field->getChildren())
            if (dynamic_cast<ember::ui::Button*>(child)) ++count;
        return count;
    };
    const int before = queueButtons();
    world->clearSelection();
    world->onUnitDied(barracks);
    frame();
    // The count is compared with the one before the death, not with zero, so other buttons in the
    // same node do not disturb the test.
    EXPECT_EQ(queueButtons(), before - 3);
}

TEST_F(EconomyTest, QueuesOfBuildingsSideBySideKeepApartAndATapCancelsItsOwn) {
    ASSERT_NO_FATAL_FAILURE(start({{{4, 5}, 58}, {{7, 5}, 58}}));
    std::vector<Movable*> barracks;
    for (Movable* unit : world->ownUnits)
        if (unit->unitType == 6) barracks.push_back(unit);
    ASSERT_EQ(barracks.size(), 2u);
    // The list promises no order from left to right, so the two are sorted by position before the
    // checks speak of a left and a right building.
    if (barracks[0]->getPositionX() > barracks[1]->getPositionX()) std::swap(barracks[0], barracks[1]);
    ASSERT_FLOAT_EQ(barracks[1]->getPositionX() - barracks[0]->getPositionX(), 150.0f);
    world->gold = world->lumber = 100000;
    world->foodCap = 50;
    for (Movable* building : barracks) {
        world->clearSelection();
        world->selectedUnits.pushBack(building);
        for (int i = 0; i < 5; ++i) world->trainUnit(1);
        ASSERT_EQ(building->trainingQueue.size(), 5u);
        for (ember::ui::Button* item : building->trainingQueue) {
            const ember::Rect box = item->getBoundingBox();
            // The buildings stand 150 apart, so a row reaching at most 75 to either side of its
            // own building cannot run into its neighbour's.
            EXPECT_GE(box.getMinX(), building->getPositionX() - 75.0f);
            EXPECT_LE(box.getMaxX(), building->getPositionX() + 75.0f);
        }
    }
    world->clearSelection();
    for (ember::ui::Button* a : barracks[0]->trainingQueue)
        for (ember::ui::Button* b : barracks[1]->trainingQueue)
            EXPECT_LE(a->getBoundingBox().getMaxX(), b->getBoundingBox().getMinX());

    // The row where the two meet, in the middle of the window.
    world->setPosition(world->getPosition() + ember::Vec2(width() / 2.0f, height() / 2.0f) -
                       world->convertToWorldSpace(barracks[1]->trainingQueue.at(0)->getPosition()));
    frame();
    // Presses and lifts at the same point, which the button takes as a click, and then runs a
    // frame. The view counts y from the top, unlike the scene, so y is turned over.
    auto tap = [this](ember::ui::Button* item) {
        const ember::Vec2 at = world->convertToWorldSpace(item->getPosition());
        intptr_t id = 0;
        float x = at.x, y = static_cast<float>(height()) - at.y;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
        frame();
    };
    const struct {
        int building, item;
        size_t left, right;
    } taps[] = {{1, 0, 5, 4}, {0, 4, 4, 4}, {1, 0, 4, 3}};
    // The sizes build on each other: both queues start at five, a tap on the right one gives 5 and
    // 4, then one on the left 4 and 4, then the right again 4 and 3. Items are looked up afresh
    // for each tap because a cancel moves the later ones forward.
    for (const auto& t : taps) {
        tap(barracks[t.building]->trainingQueue.at(t.item));
        EXPECT_EQ(barracks[0]->trainingQueue.size(), t.left) << t.building << "/" << t.item;
        EXPECT_EQ(barracks[1]->trainingQueue.size(), t.right) << t.building << "/" << t.item;
    }
}

// Food is checked twice, when the unit is ordered and when its training ends. An item that ends
// without food stays in the queue and is tried again on a later timer call.
TEST_F(EconomyTest, AFinishedItemWaitsForFoodAndThenBecomesAUnit) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    Movable* castle = firstOf(world->ownUnits, 7);
    world->selectedUnits.pushBack(castle);
    world->gold = world->lumber = 10000;
    world->foodCap = 1;
    world->trainUnit(0);
    // The food is used up after the order, since trainUnit would have refused it otherwise.
    world->foodUsed = 1;
    castle->trainingTimeLeft = 0.4f;
    // The step of 0.5 s passes the 0.4 s left, so the item is finished and lack of food is what
    // holds it back.
    castle->onTrainingTimer(0.5f);
    EXPECT_EQ(castle->trainingQueue.size(), 1u);
    world->foodUsed = 0;
    // The unit appears in newUnits and joins ownUnits in the next world update, so the test looks
    // at newUnits here.
    const size_t before = world->newUnits.size();
    castle->onTrainingTimer(0.5f);
    EXPECT_TRUE(castle->trainingQueue.empty());
    ASSERT_EQ(world->newUnits.size(), before + 1);
    EXPECT_EQ(world->newUnits.back()->unitType, 0);
    EXPECT_EQ(world->unitsTrained, 1);
}

// Units trained one after another step out beside each other, not on one point; a group given
// one order takes places around the ordered point, on open ground, the first on the point itself.
TEST_F(EconomyTest, UnitsTrainedOrOrderedTogetherSpreadOut) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}, {}, {{9, 4}, {9, 5}, {10, 4}, {10, 5}}));
    Movable* castle = firstOf(world->ownUnits, 7);
    world->selectedUnits.pushBack(castle);
    world->gold = world->lumber = 10000;
    world->foodCap = 20;
    for (int i = 0; i < 4; ++i) world->trainUnit(0);
    std::vector<Movable*> trained;
    for (int i = 0; i < 4; ++i) {
        // Setting the countdown to zero finishes the current item on the next timer call without
        // waiting out its build time. The world update after it moves the new unit to the end of
        // ownUnits, where back() picks it up.
        castle->trainingTimeLeft = 0.0f;
        castle->onTrainingTimer(0.5f);
        world->updateWorld(1.0f / 30.0f);
        trained.push_back(world->ownUnits.back());
    }
    // Compares each pair of units once and fails if two places are closer than 30, so the same
    // test serves for positions and for destinations.
    auto apart = [](const std::vector<Movable*>& units, const std::function<ember::Vec2(Movable*)>& place) {
        for (size_t i = 0; i < units.size(); ++i)
            for (size_t j = i + 1; j < units.size(); ++j)
                if (place(units[i]).distance(place(units[j])) < 30.0f) return false;
        return true;
    };
    EXPECT_TRUE(apart(trained, [](Movable* unit) { return unit->getPosition(); })) << "trained on one point";

    // By the walls of tiles (9..10, 4..5): the places keep off them.
    const ember::Vec2 point = world->tileToPosition(8.0f, 4.0f);
    world->moveGroup(trained, point);
    EXPECT_EQ(trained.front()->destination, point);
    EXPECT_TRUE(apart(trained, [](Movable* unit) { return unit->destination; }));
    for (Movable* unit : trained) {
        EXPECT_LT(unit->destination.distance(point), 100.0f);
        // A true answer from isWalkable counts as a blocked tile here, as the failure message
        // shows, so its sense is the opposite of isTileWalkable's in the wood cutting test.
        EXPECT_FALSE(world->isWalkable(world->tileAtPosition(unit->destination))) << "sent onto a wall";
    }
    world->moveGroup({trained.back()}, point + ember::Vec2(5.0f, 5.0f));
    EXPECT_EQ(trained.back()->destination, point + ember::Vec2(5.0f, 5.0f)) << "one unit goes to the point";
}

TEST_F(EconomyTest, BuildCommandChecksPricesAndPrerequisites) {
    // A tree far off keeps the deco layer, which an empty layer would lose.
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}, {{19, 11}}));
    world->gold = world->lumber = 10000;
    // There are resources enough for both, so a missing prerequisite must be what refuses types 8
    // and 41.
    EXPECT_FALSE(world->startBuilding(8));
    EXPECT_FALSE(world->startBuilding(41));
    ASSERT_EQ(hud.messages.size(), 2u);
    EXPECT_EQ(world->placementGhost, nullptr);
    // A lumber mill still a building site counts.
    EnemyBase* site = world->placeBuildingSite(10, 10, 4, 3, 3, "lumberMill.png", 0, true);
    ASSERT_NE(site, nullptr);
    EXPECT_FALSE(site->isActive);
    EXPECT_EQ(world->gold, 10000);
    // The update lets the new site join the player's units before the prerequisite is asked for
    // again.
    world->updateWorld(1.0f / 30.0f);
    EXPECT_TRUE(world->startBuilding(8));
    ASSERT_NE(world->placementGhost, nullptr);
    EXPECT_EQ(world->placementGhost->getTag(), 8);
    ASSERT_EQ(hud.messages.size(), 3u) << "the outline says how it is placed";
    world->gold = 100;
    EXPECT_FALSE(world->startBuilding(9));
    EXPECT_EQ(hud.messages.size(), 4u);
    // The site is taken now, and sites need the price unless free.
    world->gold = 10000;
    // With the gold restored, the mill's site on tile (10, 4) must be what refuses the farm. The
    // next call moves to open ground at column 15 and takes the gold away, so there the price must
    // refuse it.
    EXPECT_EQ(world->placeBuildingSite(9, 10, 4, 2, 2, "farm.png", 0, false), nullptr);
    world->gold = 0;
    EXPECT_EQ(world->placeBuildingSite(9, 15, 4, 2, 2, "farm.png", 0, false), nullptr);
    // The test gives up the reference that came with the site; it made no retain of its own.
    site->release();
}

TEST_F(EconomyTest, ConstructionOrderWalksToTheFootprintAndTheWorkerRaisesTheBuilding) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    EnemyBase* builder = worker({400, 300});
    world->gold = world->lumber = 5000;
    world->orderConstruction(builder, 9, 10, 6);
    const ember::Size size = GameManager::getBuildingSize(9);
    // The target is the middle of the footprint. Column 10 starts at 500; half a tile and 25 for
    // each tile of width follow. Row 6 of 12 has five rows below it, hence 12 - 6 - 1.
    EXPECT_FLOAT_EQ(builder->destination.x, 50.0f * 10 + 25 + 25 * size.width);
    EXPECT_FLOAT_EQ(builder->destination.y, 50.0f * (12 - 6 - 1) + 25 + 25 * size.height);
    ASSERT_TRUE(runUntil([&] { return builder->underConstruction; }));
    Movable* farm = builder->buildingUnderConstruction;
    ASSERT_NE(farm, nullptr);
    // While it builds, the worker is hidden and cannot be targeted; both must be undone at the
    // end, or the player would lose the use of it.
    EXPECT_FALSE(builder->isVisible());
    EXPECT_TRUE(builder->untargetable);
    // By the time the site stands, the farm's price of 400 gold and 200 lumber has been paid,
    // though the building is not yet active.
    EXPECT_EQ(world->gold, 5000 - 400);
    EXPECT_EQ(world->lumber, 5000 - 200);
    EXPECT_FALSE(farm->isActive);
    ASSERT_TRUE(runUntil([&] { return !builder->underConstruction; }));
    EXPECT_TRUE(farm->isActive);
    EXPECT_TRUE(builder->isVisible());
    EXPECT_FALSE(builder->untargetable);
}

// The site's countdown box stands in the world, not on the builder: a builder that falls while
// it raises the site is gone when the countdown ends, and the countdown must not reach it.
TEST_F(EconomyTest, ABuilderThatFallsWhileRaisingASiteLeavesItsCountdownHarmless) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    EnemyBase* builder = worker({400, 300});
    world->gold = world->lumber = 5000;
    world->orderConstruction(builder, 9, 10, 6);
    ASSERT_TRUE(runUntil([&] { return builder->underConstruction; }));
    world->onUnitDied(builder);
    // The world may have freed the builder on its death, so the pointer is cleared and must not be
    // read again.
    builder = nullptr;
    const float buildTime = HelloWorld::getBuildTime(9);
    // Runs the whole build time and two seconds more, so the countdown really ends while its
    // builder is gone.
    for (int i = 0; i < static_cast<int>(buildTime * 30) + 60; ++i) frame(1.0f / 30.0f);
    // The fallen builder was the one worker, so finding none shows that the end of the countdown
    // brought nobody back.
    EXPECT_EQ(firstOf(world->ownUnits, 0), nullptr);
}

TEST_F(EconomyTest, AWorkerBringsGoldFromTheMineToTheCastle) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}, {{12, 5}, 57}}));
    Movable* mine = firstOf(world->neutralUnits, 11);
    ASSERT_NE(mine, nullptr);
    EnemyBase* miner = worker({450, 300});
    world->selectedUnits.pushBack(miner);
    // A mine's hp is the gold it has left, which is why the mined load is later taken off it.
    const int gold = world->gold, minesGold = mine->hp;
    world->sendWorkersToGather();
    EXPECT_EQ(world->commandMode, 3);
    EXPECT_TRUE(miner->miningAssigned);
    ASSERT_TRUE(runUntil([&] { return miner->insideMine; }));
    EXPECT_FALSE(miner->isVisible());
    // A worker that goes into a mine drops out of the selection, so a later order to the group
    // does not reach it.
    EXPECT_TRUE(world->selectedUnits.empty());
    // The mine's tag counts the workers inside: 1 now, and 0 again once the miner has come out
    // with its 40 gold.
    EXPECT_EQ(mine->getTag(), 1);
    ASSERT_TRUE(runUntil([&] { return miner->carryingGold; }));
    EXPECT_EQ(mine->hp, minesGold - 40);
    EXPECT_EQ(mine->getTag(), 0);
    ASSERT_TRUE(runUntil([&] { return world->gold == gold + 40; }));
    EXPECT_FALSE(miner->carryingGold);
    // After the delivery the worker keeps its mine and order state 5, so it goes back for the next
    // load without a new order.
    EXPECT_EQ(miner->mine, mine);
    EXPECT_EQ(miner->orderState, 5);
    // A move order takes the worker out of the cycle.
    world->moveGroup({miner}, {300, 300});
    EXPECT_FALSE(miner->miningAssigned);
    EXPECT_EQ(miner->orderState, 1);
}

TEST_F(EconomyTest, AWorkerFellsATreeAndBringsTheWoodHome) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}, {{9, 6}}));
    Movable* tree = firstOf(world->neutralUnits, 22);
    ASSERT_NE(tree, nullptr);
    // A tree this weak falls quickly, so the test spends its time on the way home.
    tree->hp = 10;
    EnemyBase* cutter = worker({350, 300});
    const int lumber = world->lumber;
    world->sendWorkerToTree(cutter, tree);
    EXPECT_TRUE(cutter->choppingAssigned);
    EXPECT_EQ(cutter->orderState, 6);
    ASSERT_TRUE(runUntil([&] { return cutter->carryingWood; }));
    // Looks up the pointer alone; the felled tree itself is not read any more.
    EXPECT_FALSE(world->neutralUnits.contains(tree));
    // The felled tree's tile is free for path finding at once.
    EXPECT_EQ(world->decoLayer->getTileGIDAt(ember::Vec2(9, 6)), 0u);
    EXPECT_TRUE(world->isTileWalkable({9, 6}));
    ASSERT_NE(cutter->dropOff, nullptr);
    // A load of wood is worth 40 lumber, counted when the worker reaches its drop-off and not when
    // the tree falls.
    ASSERT_TRUE(runUntil([&] { return world->lumber == lumber + 40; }));
    EXPECT_FALSE(cutter->carryingWood);
}

// A worker of either side keeps felling trees and bringing the wood home, though a swing still
// under way when a tree falls lands once it has set off home (orc workers stood by their trees
// with the wood).
TEST_F(EconomyTest, WorkersKeepBringingWoodHomeLoadAfterLoad) {
    for (const int type : {0, 45}) {
        SCOPED_TRACE("worker type " + std::to_string(type));
        // The worker starts behind a wall from the trees and finds its way round; the way home is
        // straight.
        ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}, {{9, 3}, {10, 3}, {11, 3}, {9, 2}, {10, 2}, {11, 2}},
                                      {{7, 6}, {8, 6}, {9, 6}, {10, 6}, {11, 6}}));
        // Point (475, 125) lies in column 9 and row 9, below the wall of row 6, while the trees
        // stand in rows 2 and 3 above it.
        EnemyBase* cutter =
            world->createUnit(type, 0, false, {475, 125}, GameManager::getUnitName(type), 1, "workerAxeStand1.png");
        world->updateWorld(1.0f / 30.0f);
        // The reference keeps the worker readable for the failure text even if the world drops it;
        // it is given back before the world goes.
        cutter->retain();
        const int lumber = world->lumber;
        world->sendWorkerToTree(cutter, world->findNearestFreeTree(cutter->getPosition(), cutter->excludedTrees));
        world->gameSpeed = 3;
        for (int load = 1; load <= 3; ++load) {
            ASSERT_TRUE(runUntil([&] { return cutter->carryingWood; })) << "load " << load;
            // A condition that stays false just runs three frames, enough for the worker to have
            // set off. The call below then plays the late swing.
            runUntil([] { return false; }, 3);
            cutter->chopTreeTick();
            // The total is measured from the start, so after the third load at least 120 lumber
            // must have come in.
            ASSERT_TRUE(runUntil([&] { return world->lumber >= lumber + load * 40; }))
                << (world->lumber - lumber) / 40 << " loads brought; the worker stands at " << cutter->getPositionX()
                << "," << cutter->getPositionY() << (cutter->carryingWood ? " with wood" : "");
        }
        cutter->release();
        // Each worker type gets its own world, so the first one must be gone before start makes
        // the next.
        dropWorld();
    }
}

// The tiles at distance 2 around a block of tiles: a wall with a free lane inside.
std::vector<std::pair<int, int>> ringAround(int left, int top, int right, int bottom) {
    std::vector<std::pair<int, int>> ring;
    // The block (11, 5) to (11, 5) gives the 16 border tiles of the square from (9, 3) to (13, 7).
    // Tiles are not cut to the map, so a block must lie at least two tiles inside its edges.
    for (int x = left - 2; x <= right + 2; ++x)
        for (int y = top - 2; y <= bottom + 2; ++y)
            if (x == left - 2 || x == right + 2 || y == top - 2 || y == bottom + 2) ring.emplace_back(x, y);
    return ring;
}

TEST_F(EconomyTest, AWorkerWithoutAWayTakesAnotherTreeAndStillCarriesTheWoodHome) {
    // The castle (tiles 2-5 by 5-7) and one tree are walled in; another tree stands in the open.
    std::vector<std::pair<int, int>> walls = ringAround(2, 5, 5, 7);
    for (const auto& tile : ringAround(11, 5, 11, 5)) walls.push_back(tile);
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}, {{11, 5}, {17, 5}}, walls));
    Movable* walledIn = nullptr;
    Movable* open = nullptr;
    // The walled tree in column 11 stands at x = 575 and the open one in column 17 at x = 875, so
    // 600 tells them apart.
    for (Movable* unit : world->neutralUnits)
        if (unit->unitType == 22) (unit->getPositionX() < 600.0f ? walledIn : open) = unit;
    ASSERT_NE(walledIn, nullptr);
    ASSERT_NE(open, nullptr);
    open->hp = 10;
    EnemyBase* cutter = worker(world->tileToPosition(15, 9));
    const int lumber = world->lumber;

    cutter->goCutTree(walledIn);
    // Finding no way to the first tree, the worker puts it on its excluded list and picks the
    // other by itself; without that list it could choose the walled one again.
    ASSERT_TRUE(runUntil([&] { return cutter->tree == open; }));
    EXPECT_TRUE(cutter->excludedTrees.contains(walledIn));
    EXPECT_TRUE(cutter->choppingAssigned);
    ASSERT_TRUE(runUntil([&] { return cutter->carryingWood; }));
    EXPECT_TRUE(cutter->excludedTrees.empty()); // a good chop forgets the trees given up on
    // No way leads into the castle's walls: the wood is carried there straight.
    ASSERT_TRUE(runUntil([&] { return world->lumber == lumber + 40; }));
    EXPECT_FALSE(cutter->carryingWood);
}

// A worker with a load is sent home before it gathers more, so the null tree and null mine passed
// here are not needed. Order states 6 and 5 stand for the wood and the gold cycle.
TEST_F(EconomyTest, LoadedWorkersGoHomeFirstAndGatherFindsNothingWithoutResources) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    EnemyBase* miner = worker({450, 300});
    Movable* castle = firstOf(world->ownUnits, 7);
    miner->carryingWood = true;
    const ember::Vec2 before = miner->destination;
    world->sendWorkerToTree(miner, nullptr);
    EXPECT_EQ(miner->orderState, 6);
    EXPECT_TRUE(miner->moveDirect);
    // No drop-off has been set yet, so the destination stays what it was; with the castle as
    // drop-off below, it becomes the castle's nearest access point.
    EXPECT_EQ(miner->destination, before);
    miner->carryingGold = true;
    miner->dropOff = castle;
    world->sendWorkerToMine(miner, nullptr);
    EXPECT_EQ(miner->orderState, 5);
    EXPECT_EQ(miner->destination, castle->getNearestAccessPoint(miner->getPosition()));
    world->selectedUnits.pushBack(miner);
    world->sendWorkersToGather();
    // The field has neither a mine nor a tree, so the gather order ends in a single message.
    ASSERT_EQ(hud.messages.size(), 1u);
}

TEST_F(EconomyTest, TapsAndLockstepCommandsSendWorkersToMinesAndTrees) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}, {{12, 5}, 57}}, {{9, 9}}));
    Movable* mine = firstOf(world->neutralUnits, 11);
    Movable* tree = firstOf(world->neutralUnits, 22);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(tree, nullptr);
    EnemyBase* a = worker({450, 300});
    world->selectedUnits.pushBack(a);
    // Goes through the same handler as a player's tap: with a worker selected, a tap on a tree is
    // an order to chop it.
    world->onMapTap(tree->getPosition());
    EXPECT_TRUE(a->choppingAssigned);
    EXPECT_EQ(a->tree, tree);

    EnemyBase* b = worker({400, 250});
    // A command carries a code, the unit ids and a target's id; code b sends workers to a mine and
    // code d to a tree.
    MultiplayMessage gather{"b", std::to_string(b->unitId) + "|", mine->unitId};
    EXPECT_TRUE(world->applyOwnCommand(gather));
    EXPECT_TRUE(b->miningAssigned);
    EXPECT_EQ(b->mine, mine);
    // A record naming a mine that is not there, or a tree under a mine's code, is refused.
    MultiplayMessage missing{"b", std::to_string(b->unitId) + "|", 999};
    EXPECT_FALSE(world->applyOwnCommand(missing));
    MultiplayMessage wrongKind{"b", std::to_string(b->unitId) + "|", tree->unitId};
    EXPECT_FALSE(world->applyOwnCommand(wrongKind));
    // Ids as the tap handler writes them, each closed by a bar.
    EnemyBase* c = worker({420, 260});
    MultiplayMessage two{"d", std::to_string(b->unitId) + "|" + std::to_string(c->unitId) + "|", tree->unitId};
    EXPECT_TRUE(world->applyOwnCommand(two));
    EXPECT_EQ(c->tree, tree);
    // A list with no id in it is refused, even though the tree it names exists.
    EXPECT_FALSE(world->applyOwnCommand(MultiplayMessage{"d", "|", tree->unitId}));
    // Code 6 adds the building type and the tile: type 9 at column 15, row 6. The same order with
    // column 400 lies outside the 20 columns and is refused.
    MultiplayMessage build{"6", std::to_string(b->unitId) + "|", 0, 9, 15, 6};
    EXPECT_TRUE(world->applyOwnCommand(build));
    EXPECT_TRUE(b->buildPending);
    EXPECT_EQ(b->buildType, 9);
    MultiplayMessage offMap{"6", std::to_string(b->unitId) + "|", 0, 9, 400, 6};
    EXPECT_FALSE(world->applyOwnCommand(offMap));
}

TEST_F(EconomyTest, ThePlacementOutlineIsCheckedAndDroppedIntoAConstructionOrder) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}, {{19, 11}}));
    world->gold = world->lumber = 5000;
    EnemyBase* builder = worker({400, 300});
    world->selectedUnits.pushBack(builder);
    ASSERT_TRUE(world->startBuilding(9));
    ember::Node* ghost = world->placementGhost;
    ASSERT_NE(ghost, nullptr);
    // An outline without a size would find no blocked tile, so the checks below would show
    // nothing.
    const int width = static_cast<int>(world->placementFootprint.width);
    const int height = static_cast<int>(world->placementFootprint.height);
    ASSERT_GT(width * height, 0);
    // Over the castle's tiles the outline is red; rows above the map's top count as free.
    ghost->setPosition(world->tileToPosition(2, 5) - ember::Vec2(25, 25));
    world->updatePlacementGhost();
    EXPECT_FALSE(world->placementValid);
    // One unit below the map's top edge at 600, so the outline reaches above the map.
    ghost->setPosition(ember::Vec2(500.0f, 12 * 50.0f - 1.0f));
    world->updatePlacementGhost();
    EXPECT_TRUE(world->placementValid);
    EXPECT_EQ(ghost->getChildByTag(0)->getColor(), ember::Color3B(0, 255, 0));

    // Dragging the outline over open ground and lifting the finger orders the worker there.
    auto touchAt = [&](const ember::Vec2& screen) {
        // A touch keeps its y from the top, so the height is turned over. The autorelease leaves
        // the touch to the engine's pool, and it stays usable while the handlers run in this
        // frame.
        auto* touch = new ember::Touch();
        touch->setTouchInfo(0, screen.x, director->getWinSize().height - screen.y);
        touch->autorelease();
        return std::vector<ember::Touch*>{touch};
    };
    const ember::Vec2 from(100, 100);
    world->onTouchesBegan(touchAt(from));
    world->onTouchesMoved(touchAt(from + ember::Vec2(60, 0)));
    ASSERT_TRUE(world->placementValid);
    // The tile is copied before the finger lifts, because the lift removes the outline and the
    // order is then compared with this tile.
    const TilePoint tile = world->placementTile;
    world->onTouchesEnded(touchAt(from + ember::Vec2(60, 0)));
    EXPECT_EQ(world->placementGhost, nullptr);
    EXPECT_TRUE(builder->buildPending);
    EXPECT_EQ(builder->buildType, 9);
    EXPECT_FLOAT_EQ(builder->buildTileX, tile.x);
    EXPECT_FLOAT_EQ(builder->buildTileY, tile.y);
}

TEST_F(EconomyTest, BuildPagesFollowTheWorkersRace) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    EnemyBase* human = worker({400, 300});
    world->selectedUnits.pushBack(human);
    // The menus open from the idle mode -1, so the test puts it back before it tries the second
    // page again.
    world->commandMode = -1;
    world->showBuildMenu();
    EXPECT_EQ(world->commandMode, 4);
    EXPECT_EQ(std::vector<int>(hud.slots, hud.slots + 6), (std::vector<int>{11, 12, 13, 14, 15, 31}));
    // The second page is refused from the first.
    world->showAdvancedBuildMenu();
    // Still one menu opened: in mode 4 the call for the second page is ignored.
    EXPECT_EQ(hud.opened, 1);
    world->commandMode = -1;
    // Changing the type of the selected worker is enough to change the page, since the menu is
    // chosen from the selection when it opens.
    human->unitType = 45;
    world->showAdvancedBuildMenu();
    EXPECT_EQ(world->commandMode, 5);
    EXPECT_EQ(std::vector<int>(hud.slots, hud.slots + 6), (std::vector<int>{28, 29, -1, -1, -1, 31}));
    // Icons of the menus: a farm cut to its upper part, all doubled; unknown types fall back.
    ember::Sprite* farm = world->createUnitIcon(9);
    ASSERT_NE(farm, nullptr);
    EXPECT_FLOAT_EQ(farm->getScale(), 2.0f);
    EXPECT_LE(farm->getTextureRect().size.height, 100.0f * world->unitScale);
    // No icon exists for type 60; the call has to come back without failing, and its result is not
    // looked at.
    world->createUnitIcon(60);
    EXPECT_TRUE(HelloWorld::isHeroType(47));
    EXPECT_FALSE(HelloWorld::isHeroType(46));
}

TEST_F(EconomyTest, PausingFreezesTheQueueTimers) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    Movable* castle = firstOf(world->ownUnits, 7);
    world->selectedUnits.pushBack(castle);
    world->gold = world->lumber = 10000;
    world->foodCap = 20;
    frame(1.0f / 30.0f); // the scene enters
    world->trainUnit(0);
    // The timer is found by its name in the queue button, and the cast does not check its type, so
    // a child renamed or replaced there breaks this test.
    auto* timer = static_cast<ember::ProgressTimer*>(castle->trainingQueue.at(0)->getChildByName("timer"));
    ASSERT_NE(timer, nullptr);
    world->pauseGame();
    for (int i = 0; i < 30; ++i) frame(1.0f / 30.0f);
    // A second of frames passed while paused, and the ring has not moved from zero. The same
    // second after the resume must move it.
    EXPECT_FLOAT_EQ(timer->getPercentage(), 0.0f);
    world->resumeGame();
    for (int i = 0; i < 30; ++i) frame(1.0f / 30.0f);
    EXPECT_GT(timer->getPercentage(), 0.0f);
}

// Difficulty 0 releases the wave, while difficulty 2 sends none and sets the interval to -1, which
// switches the spawner off for good.
TEST_F(EconomyTest, SpawnersReleaseWavesExceptOnEasy) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}}));
    for (int difficulty : {0, 2}) {
        world->difficulty = difficulty;
        EnemyBase* spawner = world->createUnit(7, 1, true, {800, 400}, "castle", 1, "castle.png");
        spawner->spawnIntervalSeconds = 1;
        spawner->spawnCount = 2;
        spawner->spawnType = 23;
        const size_t before = world->newUnits.size();
        // The first 0.6 s is short of the one-second interval; the second brings the timer to 1.2
        // s and the wave is due.
        spawner->updateSpawner(0.6f);
        EXPECT_EQ(world->newUnits.size(), before) << difficulty;
        spawner->updateSpawner(0.6f);
        if (difficulty == 2) {
            EXPECT_EQ(world->newUnits.size(), before);
            EXPECT_EQ(spawner->spawnIntervalSeconds, -1);
            continue;
        }
        ASSERT_EQ(world->newUnits.size(), before + 2);
        for (size_t i = before; i < world->newUnits.size(); ++i) {
            Movable* unit = world->newUnits.at(i);
            EXPECT_TRUE(unit->isWaveAttacker);
            // The spawner was set to type 23, yet a wave may mix in type 24, so both are accepted.
            EXPECT_TRUE(unit->unitType == 23 || unit->unitType == 24);
            EXPECT_EQ(unit->side, 1);
        }
        // The timer keeps what went past the interval, 1.2 - 1 = 0.2 s, so long frames do not make
        // the waves drift later.
        EXPECT_NEAR(spawner->spawnTimer, 0.2f, 1e-4);
    }
    // A spawner of no period sends no wave, however many frames pass.
    world->difficulty = 0;
    EnemyBase* idle = world->createUnit(7, 1, true, {900, 400}, "castle", 1, "castle.png");
    idle->spawnIntervalSeconds = 0;
    idle->spawnCount = 2;
    idle->spawnType = 23;
    const size_t before = world->newUnits.size();
    for (int i = 0; i < 10; ++i) idle->updateSpawner(1.0f / 60.0f);
    EXPECT_EQ(world->newUnits.size(), before);
}

TEST_F(EconomyTest, TheLastGoldOfAMineIsCarriedOutAndTheMineGoes) {
    ASSERT_NO_FATAL_FAILURE(start({{{2, 5}, 59}, {{12, 5}, 57}}));
    Movable* mine = firstOf(world->neutralUnits, 11);
    ASSERT_NE(mine, nullptr);
    EnemyBase* a = worker({560, 280});
    EnemyBase* b = worker({560, 270});
    a->goMineGold(mine);
    b->goMineGold(mine);
    ASSERT_TRUE(runUntil([&] { return a->insideMine && b->insideMine; }));
    EXPECT_EQ(mine->getTag(), 2);
    // One load of 40 is left for two workers whose mining time is set to end at the next update.
    // The order of the two updates decides who gets it.
    mine->hp = 40;
    a->miningTimer = b->miningTimer = 0.0f;
    a->updateUnit(0.1f);
    EXPECT_TRUE(a->carryingGold);
    // The mine leaves the world together with its last load, and the first worker's pointer to it
    // is cleared, so nothing leads it back there.
    EXPECT_FALSE(world->neutralUnits.contains(mine));
    EXPECT_EQ(a->mine, nullptr);
    EXPECT_TRUE(a->isVisible());
    // The second worker finds the mine empty and comes out with nothing.
    b->updateUnit(0.1f);
    // The second worker must be let out too, or it would stay hidden in a mine that is gone; it
    // also leaves the mining cycle.
    EXPECT_FALSE(b->carryingGold);
    EXPECT_FALSE(b->insideMine);
    EXPECT_FALSE(b->miningAssigned);
}

} // namespace
