// The base's stored layout, the building tables and the player record body, on a hub over
// the lobby world of the headless engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HubFixture.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"

namespace {

// Checks how the base is written to and read from its stored text, and what the building tables,
// the save body and the hub's work timers answer. Most cases load a layout through the fixture,
// call the hub or the static functions of `BattleHud`, then compare buildings, store and wallet
// with exact numbers. Hub, world, store and game state are shared within a test, so the order of
// steps matters: a moved outline has to be refreshed before it is confirmed, and finished work
// shows only after a further `update`. Tiles are 50 points wide, which is where the expected
// positions come from.
class BaseRecordTest : public LobbyHubTest {
protected:
    BaseRecordTest() : LobbyHubTest(true) {}
    void SetUp() override {
        // A fatal assertion only leaves the function it stands in, so without this wrapper a
        // failed base setup would carry on into the map check with a world that may not exist.
        ASSERT_NO_FATAL_FAILURE(LobbyHubTest::SetUp());
        ASSERT_GT(world->mapSizeInTiles.width, 0.0f) << "the lobby map";
    }
    // Finds the first building of a unit type in the hub's order, or null when there is none. With
    // two of a type the second is never returned, and callers assert the result before they use
    // it.
    Movable* building(int type) const {
        for (Movable* b : hub->buildings)
            if (b->unitType == type) return b;
        return nullptr;
    }
};

// Every kind at a level it can reach, idle or at work, comes back as it was written.
TEST_F(BaseRecordTest, TheStoredLayoutRoundTripsEveryKindAndLevel) {
    std::string layout = "7/3/14/15_";
    // Two rows of tiles, at y 4 and y 24, leave the castle's row at y 15 free, and neighbours in a
    // row stand at least three tiles apart.
    const int tiles[12][2] = {{4, 4},  {9, 4},  {12, 4},  {16, 4},  {20, 4},  {24, 4},
                              {4, 24}, {9, 24}, {14, 24}, {19, 24}, {24, 24}, {30, 24}};
    for (int kind = 0; kind < 12; ++kind) {
        const int type = BattleHud::getBuildingKindType(kind);
        // A record is type/level/tileX/tileY. The level is the kind's own number here, 0 to 11, so
        // a level stored with the wrong building would show.
        layout += std::to_string(type) + "/" + std::to_string(kind % 20) + "/" + std::to_string(tiles[kind][0]) + "/" +
                  std::to_string(tiles[kind][1]);
        // Every third kind is at work and gets two more fields, an end time and a work state. Kind
        // 3 ends in "/1700000000/2_" and kind 6 in "/1700000000/1_", so both states make the round
        // trip; the idle kinds end after the tile.
        layout += kind % 3 == 0 ? "/1700000000/" + std::to_string(kind == 1 ? 2 : 1 + kind % 2) + "_" : "_";
    }
    loadBase(layout);
    // Comparing the whole text also pins the order of the records, the end times and the missing
    // fields of idle buildings.
    EXPECT_EQ(BattleHud::buildingsRecordText(hub->buildings), layout);
    EXPECT_EQ(store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0), 3);
    // Castle level 3 gives 56 and level 1 gives 52 in the upgrade test below; both fit 50 plus 2
    // per castle level.
    EXPECT_EQ(hub->unitCapacity, 56);
    Movable* castle = building(7);
    ASSERT_NE(castle, nullptr);
    // Tile 14/15 is 700, 750. The side of 4 tiles is even and stays, the side of 3 is odd and adds
    // half a tile: 750 + 25 = 775.
    EXPECT_EQ(castle->getPosition(), ember::Vec2(700.0f, 775.0f)) << "4 x 3: shifted only in the odd axis";
}

TEST_F(BaseRecordTest, ABusyBuildingsUpgradeLabelHasAThinOutline) {
    // The last field, 1, is the upgrade state; a new building under construction has state 2.
    loadBase("7/0/14/15_9/0/20/10/1900000000/1_");
    Movable* farm = building(9);
    ASSERT_NE(farm, nullptr);
    ember::ui::Text* label = farm->baseTimerLabel;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Upgrade...");
    EXPECT_EQ(label->getOutlineSize(), 1);
}

// Work started on the base labels its building with an outline of 2: a placement, an upgrade
// and a tree cut; only a base read back draws the label 1 wide (above).
TEST_F(BaseRecordTest, WorkStartedOnTheBaseIsLabelledWithAnOutlineOfTwo) {
    loadBase("7/0/14/15_11/0/17/18_44/0/5/5_");
    // Three jobs run at the same time below and each needs a free worker.
    hub->workerCount = 4;
    game()->setGold(100000);
    game()->setLumber(100000);

    ASSERT_TRUE(hub->startPlacingKind(2));
    // Moving the outline does not judge the new spot; `updatePlacementGhost` does, and
    // `onConfirmPlacement` builds only on a valid one.
    world->placementGhost->setPosition(ember::Vec2(1500.0f, 300.0f));
    world->updatePlacementGhost();
    ASSERT_TRUE(world->placementValid);
    hub->onConfirmPlacement();
    // The upgrade acts on `selectedBuilding`, so it is set first.
    hub->selectedBuilding = building(7);
    hub->onUpgradeBuilding();
    world->selectUnit(building(44));
    hub->showBuildingButtons(building(44));
    hub->onCutTree();

    // A tree being cut carries the same words as an upgrade, while only the newly placed farm says
    // that it is being built.
    const struct {
        int type;
        const char* text;
    } cases[] = {{9, "Building..."}, {7, "Upgrade..."}, {44, "Upgrade..."}};
    for (const auto& c : cases) {
        ASSERT_NE(building(c.type), nullptr) << c.type;
        ember::ui::Text* label = building(c.type)->baseTimerLabel;
        ASSERT_NE(label, nullptr) << c.type;
        EXPECT_EQ(label->getString(), c.text) << c.type;
        EXPECT_EQ(label->getOutlineSize(), 2) << c.type;
    }
}

TEST_F(BaseRecordTest, OlderPixelLayoutsHalveAndBadRecordsAreSkipped) {
    // The castle is in the old pixels and its neighbours in tiles, so the form is decided for each
    // record: 1400/1500 halves to 700/750, then the odd side adds 25. Three records are malformed:
    // a type that is no number, one with three fields, and a tile that is no number.
    loadBase("7/3/1400/1500_11/0/16/18_12/0/10/10_oops/1/2/3_9/0/4_6/0/x/5_");
    Movable* castle = building(7);
    ASSERT_NE(castle, nullptr);
    EXPECT_EQ(castle->getPosition(), ember::Vec2(700.0f, 775.0f));
    ASSERT_NE(building(11), nullptr);
    // 16 x 50 + 25 = 825 and 18 x 50 + 25 = 925.
    EXPECT_EQ(building(11)->getPosition(), ember::Vec2(825.0f, 925.0f)) << "3 x 3 moves half a tile both ways";
    ASSERT_NE(building(12), nullptr);
    EXPECT_EQ(building(12)->getPosition(), ember::Vec2(500.0f, 500.0f)) << "2 x 2 is not shifted";
    EXPECT_EQ(hub->buildings.size(), 3u) << "the malformed records are skipped, the load goes on";
}

TEST_F(BaseRecordTest, ANewPlayerGetsTheFirstBaseAndAnAlmostEmptyHubNeverOverwritesTheStoredOne) {
    // An empty layout together with an untaken tutorial makes `loadData` build the first base
    // instead of reading one.
    store()->setStringForKey("KEY_BUILDINGS", "");
    store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", false);
    hub->loadData();
    int trees = 0;
    for (Movable* b : hub->buildings) trees += b->unitType == 44;
    EXPECT_EQ(trees, 26);
    EXPECT_LE(trees, hub->getBuildingLimit(1)) << "the first castle allows the trees it starts with";
    ASSERT_NE(building(7), nullptr);
    ASSERT_NE(building(11), nullptr);
    // The first base is stored at once, without waiting for the player to change something.
    EXPECT_EQ(store()->getStringForKey("KEY_BUILDINGS", ""), BattleHud::buildingsRecordText(hub->buildings));
    // A later launch reads the first base back: each building stands where the first launch stood it.
    BattleHud* later = BattleHud::create();
    ASSERT_NE(later, nullptr);
    // Holds the second hub through its load and the comparison; the matching release is below.
    later->retain();
    later->loadData();
    // The loop indexes both lists by the first one's size, so a shorter second list has to stop
    // the test here.
    ASSERT_EQ(later->buildings.size(), hub->buildings.size());
    for (size_t i = 0; i < hub->buildings.size(); ++i) {
        EXPECT_EQ(later->buildings.at(i)->unitType, hub->buildings.at(i)->unitType) << i;
        EXPECT_EQ(later->buildings.at(i)->getPosition(), hub->buildings.at(i)->getPosition()) << i;
    }
    EXPECT_EQ(later->castlePosition, hub->castlePosition);
    later->prepareToLeave();
    later->release();
    // The world goes back to the fixture's hub, so that it does not keep pointing at the one just
    // released.
    world->hud = hub;

    // The stored text differs from what this hub would write, castle level 5 instead of 0, so an
    // overwrite could not go unnoticed. With a single building left, `saveBuildings` must leave
    // the store alone.
    store()->setStringForKey("KEY_BUILDINGS", "7/5/14/15_11/0/16/18_");
    ember::Vector<Movable*> kept = hub->buildings;
    while (hub->buildings.size() > 1) hub->buildings.popBack();
    hub->saveBuildings();
    EXPECT_EQ(store()->getStringForKey("KEY_BUILDINGS", ""), "7/5/14/15_11/0/16/18_");
}

TEST_F(BaseRecordTest, KindsAndTablesAnswerWithTheirDefaults) {
    EXPECT_EQ(BattleHud::getBuildingKindName(12), "castle");
    // Kind and type do not mirror each other for the castle: a kind out of range answers type 7,
    // yet type 7 answers kind -1.
    EXPECT_EQ(BattleHud::getBuildingKindType(-1), 7);
    EXPECT_EQ(BattleHud::getBuildingKindOfType(7), -1);
    EXPECT_EQ(BattleHud::getBuildingKindOfType(42), 9);
    // Past the end of the tables storage answers a fixed amount, while production and price answer
    // 0, so a price of 0 can also mean that no such level exists.
    EXPECT_EQ(BattleHud::getGoldStorage(99), 400000);
    EXPECT_EQ(BattleHud::getLumberStorage(99), 600000);
    EXPECT_EQ(BattleHud::getMineProduction(99), 0);
    EXPECT_EQ(BattleHud::getUpgradeGoldPrice(7, 99), 0);
    EXPECT_GT(BattleHud::getGoldStorage(1), BattleHud::getGoldStorage(0));
    EXPECT_GT(BattleHud::getCompleteTime(9, 0), 0) << "a farm takes time to build";

    loadBase("7/0/14/15_44/0/5/5_44/0/5/6_42/0/20/20_28/0/25/20_");
    EXPECT_EQ(hub->countBuildingsOfKind(1), 2);
    EXPECT_EQ(hub->countBuildingsOfKind(9), 1);
    EXPECT_EQ(hub->countBuildingsOfKind(10), 1);
    // A tree always costs the first row, however many stand.
    const std::string firstRow = game()->getTableCell(GameManager::BUILDING_PRICE, "0", "tree");
    EXPECT_EQ(hub->getBuildingGoldPrice(1), std::atoi(firstRow.c_str()));
    // The first two rows have to differ, or the next check could not tell which row was read. One
    // orc barracks stands, so the next one is priced from row 1.
    EXPECT_NE(game()->getTableCell(GameManager::BUILDING_PRICE, "1", "orc barracks"),
              game()->getTableCell(GameManager::BUILDING_PRICE, "0", "orc barracks"));
    EXPECT_EQ(hub->getBuildingGoldPrice(9),
              std::atoi(game()->getTableCell(GameManager::BUILDING_PRICE, "1", "orc barracks").c_str()));
}

TEST_F(BaseRecordTest, TheSaveBodyFollowsTheCallersOrder) {
    store()->setStringForKey("KEY_BUILDINGS", "7/3/14/15_");
    game()->setGold(1200);
    // Field 1 is the gold and field 3 the layout. Slashes are escaped as %2F while underscores
    // stay, and the pairs follow the list, not a fixed order.
    EXPECT_EQ(BattleHud::userDataBody({1, 3}), "gold=1200&buildings=7%2F3%2F14%2F15_");
    EXPECT_EQ(BattleHud::userDataBody({3, 1}), "buildings=7%2F3%2F14%2F15_&gold=1200");
    EXPECT_EQ(BattleHud::userDataBody({6, 9}), "");
    EXPECT_EQ(BattleHud::userDataBody({}), "");
    std::vector<int> sent{1, 3};
    // The list is changed in place, hence a named variable instead of a temporary.
    hub->saveUserData(sent);
    EXPECT_TRUE(sent.empty()) << "the caller's list is emptied once sent";
    std::vector<int> unsent{6, 9};
    hub->saveUserData(unsent);
    EXPECT_EQ(unsent, (std::vector<int>{6, 9})) << "a list that sends nothing stays as it was";
}

TEST(BaseRules, ProductionIsCappedAtADayAndAtCapacity) {
    // Production is per 360 seconds: 1800 s make 5 x 36 = 180. 200000 s count as 86400, giving 240
    // x 36 = 8640, or 1200 where the capacity is smaller. A clock that went backwards gives 0. For
    // 359 s, 359 x 36 / 360 is cut to 35, so the product has to come before the division.
    const struct {
        int64_t elapsed;
        int production, capacity, shown;
    } cases[] = {{1800, 36, 100000, 180}, {200000, 36, 100000, 8640}, {200000, 36, 1200, 1200},
                 {-50, 36, 1200, 0},      {0, 36, 1200, 0},           {359, 36, 1200, 35}};
    for (const auto& c : cases)
        EXPECT_EQ(BattleHud::producedAmount(c.elapsed, c.production, c.capacity), c.shown) << c.elapsed;
}

TEST_F(BaseRecordTest, WorkersComeFromProgressGrantsAndThePurchase) {
    // One worker is there from the start, as the fourth row shows; its grant text is also too
    // short to hold the third digit, which is what adds a worker in "1010". The purchase alone
    // brings the count to 4.
    const struct {
        int lastStage, arena;
        const char* granted;
        bool bought;
        int workers;
    } cases[] = {{11, 0, "1000", false, 2},
                 {23, 20, "1000", false, 4},
                 {-1, 0, "1010", false, 2},
                 {-1, 0, "1", false, 1},
                 {-1, 0, "1000", true, 4}};
    for (const auto& c : cases) {
        store()->setIntegerForKey("LastClearStage", c.lastStage);
        store()->setIntegerForKey("KEY_ARENA_CLEAR_COUNT", c.arena);
        store()->setStringForKey("KEY_SPECIAL_UNITS", c.granted);
        store()->setBoolForKey("KEY_WORKER_BOUGHT", c.bought);
        EXPECT_EQ(BattleHud::countOwnedWorkers(), c.workers) << c.lastStage << " " << c.granted;
    }
}

// A raid result past the server's limit stops at it; gold stops at the castle's storage.
TEST_F(BaseRecordTest, ARaidResultIsClampedNotReset) {
    loadBase("7/0/14/15_11/0/16/18_");
    store()->setIntegerForKey("KEY_TROPHY", 99990);
    // Only 10 gold fit, so 490 of the 500 are dropped. The trophies would reach 100040 and stop at
    // 100000.
    game()->setGold(BattleHud::getGoldStorage(0) - 10);
    game()->pendingTrophy = 50;
    game()->pendingGold = 500;
    hub->update(0.1f);
    EXPECT_EQ(store()->getIntegerForKey("KEY_TROPHY", 0), 100000);
    EXPECT_EQ(game()->getGold(), BattleHud::getGoldStorage(0));
    // The pending amount is cleared once applied, or the next `update` would add it again.
    EXPECT_EQ(game()->pendingTrophy, 0);
}

// The shop's start of a placement, then the hub: a blocked spot pays nothing, a free one pays
// once; the worker builds the farm on the clock and gems finish it.
TEST_F(BaseRecordTest, APlacedFarmIsPaidOnceBuiltOverTimeAndFinishedWithGems) {
    loadBase("7/0/14/15_11/0/17/18_");
    game()->setGold(5000);
    game()->setLumber(5000);
    game()->setGem(100);
    const int gold = hub->getBuildingGoldPrice(2), lumber = hub->getBuildingLumberPrice(2);
    ASSERT_TRUE(hub->startPlacingKind(2));
    ASSERT_NE(world->placementGhost, nullptr);
    EXPECT_EQ(hub->placementState, 2);

    // The outline's position is the lower left corner of its footprint. From 650, 700 the farm's
    // 150 x 100 points lie inside the castle, which covers 600 to 800 by 700 to 850.
    world->placementGhost->setPosition(ember::Vec2(650.0f, 700.0f));
    world->updatePlacementGhost();
    ASSERT_FALSE(world->placementValid) << "on the castle";
    hub->onConfirmPlacement();
    EXPECT_EQ(game()->getGold(), 5000);
    // A refused spot keeps the placement going, so the same outline can be tried elsewhere.
    EXPECT_EQ(hub->placementState, 2);

    world->placementGhost->setPosition(ember::Vec2(1500.0f, 300.0f));
    world->updatePlacementGhost();
    ASSERT_TRUE(world->placementValid);
    hub->onConfirmPlacement();
    EXPECT_EQ(game()->getGold(), 5000 - gold);
    EXPECT_EQ(game()->getLumber(), 5000 - lumber);
    EXPECT_EQ(hub->placementState, 0);
    Movable* farm = building(9);
    ASSERT_NE(farm, nullptr);
    // The corner 1500, 300 plus half of 150 x 100 gives 1575, 350.
    EXPECT_EQ(farm->getPosition(), ember::Vec2(1575.0f, 350.0f)) << "the centre of its 3 x 2 footprint";
    EXPECT_EQ(farm->baseTimerState, 2);
    EXPECT_FALSE(hub->hasFreeWorker());

    const double full = BattleHud::getCompleteTime(9, 0);
    hub->update(1.0f);
    EXPECT_DOUBLE_EQ(farm->baseTimerLeft, full - 1.0);
    EXPECT_EQ(farm->baseTimerState, 2);

    hub->selectedBuilding = farm;
    hub->btnComplete->setPositionY(110.0f);
    hub->refreshUi(0.0f);
    // The price follows the whole seconds still left after the one-second update, not the full
    // building time.
    const int price = GameManager::getGemCostForSeconds(static_cast<int>(full - 1.0));
    hub->onCompleteWithGems();
    EXPECT_EQ(game()->getGem(), 100 - price);
    // The gems are gone at once; the building is expected idle, and its worker free, after this
    // update.
    hub->update(0.1f);
    EXPECT_EQ(farm->baseTimerState, 0);
    EXPECT_TRUE(hub->hasFreeWorker());
    // The record holds the centre's tile: 1575 / 50 = 31.5, cut to 31. Reading it back adds the
    // half tile again for the odd side.
    EXPECT_NE(store()->getStringForKey("KEY_BUILDINGS", "").find("9/0/31/"), std::string::npos);
    // Finished, it is drawn as a farm read back at launch: no work bar over its roof, also once
    // the world's once-a-second pass has shown it again as a unit on the screen.
    farm->setVisible(true);
    for (ember::Sprite* bar : {farm->energyBarFrame, farm->energyBarFill, farm->energyBarBack})
        EXPECT_TRUE(!bar || !bar->isVisible()) << "a bar is drawn over the finished farm";
}

// The upgrade's checks in their order: the first that fails is the one reported.
TEST_F(BaseRecordTest, AnUpgradeIsRefusedByTheFirstFailingCheck) {
    loadBase("7/0/14/15_11/0/17/18_");
    game()->setGold(0);
    game()->setLumber(0);
    hub->selectedBuilding = building(11);
    hub->onUpgradeBuilding();
    EXPECT_EQ(building(11)->baseTimerState, 0);
    // With the money there, the castle's level becomes the reason: both stand at level 0, and a
    // mine at 1 would pass it.
    game()->setGold(100000);
    game()->setLumber(100000);
    hub->onUpgradeBuilding();
    EXPECT_EQ(building(11)->baseTimerState, 0) << "a mine may not pass the castle";
    hub->selectedBuilding = building(7);
    hub->onUpgradeBuilding();
    EXPECT_EQ(building(7)->baseTimerState, 1);
    // Taking exactly the castle's price also shows that the refused mine upgrades cost nothing.
    EXPECT_EQ(game()->getGold(), 100000 - BattleHud::getUpgradeGoldPrice(7, 0));
    ASSERT_NE(building(7)->upgradeArrow, nullptr);
    EXPECT_EQ(building(7)->upgradeArrow->getPosition(), building(7)->getPosition() + ember::Vec2(0, -40));
    // Running the timer out by hand lets the next `update` finish the work: it raises the level,
    // stores it and recomputes the capacity.
    building(7)->baseTimerLeft = 0;
    hub->update(0.1f);
    EXPECT_EQ(building(7)->level, 1);
    EXPECT_EQ(store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0), 1);
    EXPECT_EQ(hub->unitCapacity, 52);
}

TEST_F(BaseRecordTest, TheLevelTintsFollowTheTable) {
    EXPECT_EQ(BattleHud::getTierColor(0), ember::Color3B(255, 255, 255));
    EXPECT_EQ(BattleHud::getTierColor(6), ember::Color3B(236, 116, 10));
    // Tiers 0 to 6 have their own tint; a tier below or above that range falls back to one shared
    // colour.
    EXPECT_EQ(BattleHud::getTierColor(-1), ember::Color3B(213, 0, 0));
    EXPECT_EQ(BattleHud::getTierColor(7), ember::Color3B(213, 0, 0));
}

} // namespace
