// The training layer on a hub over the lobby world: the deck's food, the lists, the hire pool
// and its refreshes, two equal units merged in a barracks, and the unit detail's actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HubFixture.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/HeroPage.h"

namespace {

// Follows the names one direct child at a time. A missing step gives null and the rest of the path
// is passed over, so a null parent is accepted and callers need to check only the end.
ember::Node* at(ember::Node* parent, std::initializer_list<const char*> path) {
    for (const char* name : path) parent = parent ? parent->getChildByName(name) : nullptr;
    return parent;
}

std::string textOf(ember::Node* node) {
    auto* text = dynamic_cast<ember::ui::Text*>(node);
    return text ? text->getString() : "<none>";
}

// The record is a plain allocation. Once it is in the hub's list, code that takes it out without
// handing it on has to delete it, as the tests that empty the inventory do.
UnitRecord* record(int type, int level) {
    auto* made = new UnitRecord();
    made->unitType = type;
    made->level = level;
    return made;
}

// Each test picks its base with loadBase(), adds units with give() and then calls the hub's
// handlers directly. Results are read from the hub's lists, from the nodes of the open layer and
// from the stored keys. Time moves only where a test adds to localNow.
class TrainTest : public LobbyHubTest {
protected:
    TrainTest() : LobbyHubTest(true) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LobbyHubTest::SetUp());
        BuggyServerManager* server = BuggyServerManager::getInstance();
        // Stored units, hires and merges would otherwise carry over into the next test, so they
        // are removed before any base is loaded.
        for (const char* key : {"KEY_SEARCH_UNITS", "KEY_SEARCH_STATE", "KEY_UNITS_INVENTORY", "KEY_UNITS_DECK"})
            store()->deleteValueForKey(key);
        for (int s = 0; s < 4; ++s) store()->deleteValueForKey(("KEY_UPGRADE_UNIT_FORMAT" + std::to_string(s)).c_str());
        // Days are counted as server seconds divided by 86400. Storing today's number keeps the
        // free daily refresh from resetting the hire slots a test has set up.
        store()->setIntegerForKey("KEY_LAST_HIRE_REFRESH_DAY", static_cast<int>(server->getServerTime() / 86400));
        store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", true);
    }
    // A castle, a farm (under construction when asked) and the barracks asked for.
    void loadBase(int barracks, bool farmBuilding = false) {
        std::string layout = "7/0/14/15_";
        // The longer farm entry has two more fields, which make the farm load as still under
        // construction.
        layout += farmBuilding ? "9/0/20/10/99999999/2_" : "9/0/20/10_";
        // The barracks stand four tiles apart on one row so that they do not share a tile: two of
        // them give "6/0/24/20_6/0/28/20_".
        for (int i = 0; i < barracks; ++i) layout += "6/0/" + std::to_string(24 + 4 * i) + "/20_";
        LobbyHubTest::loadBase(layout);
    }
    void give(std::initializer_list<std::pair<int, int>> units) {
        for (const auto& [type, level] : units) hub->unitInventory.push_back(record(type, level));
    }
    ember::Node* layer() const { return hub->getChildByName("trainLayer"); }
    ember::Node* detail() const { return hub->getChildByName("unitTrainLayer"); }
    // Gives the list's nodes in child order, or nothing when the layer is closed. The nodes belong
    // to the layer and must not be used once it has been closed or rebuilt.
    std::vector<ember::Node*> listed(const char* list) const {
        std::vector<ember::Node*> found;
        auto* view = dynamic_cast<ember::ui::ScrollView*>(at(layer(), {"ndUnits", list}));
        if (view)
            for (ember::Node* child : view->getChildren()) found.push_back(child);
        return found;
    }
    std::vector<ember::Node*> mergeList() const {
        std::vector<ember::Node*> found;
        if (auto* view = dynamic_cast<ember::ui::ScrollView*>(at(layer(), {"ndUpgrade", "sv"})))
            for (ember::Node* child : view->getChildren()) found.push_back(child);
        return found;
    }
};

TEST_F(TrainTest, TheDeckTakesUnitsWhileTheirFoodFitsFinishedCastlesAndFarms) {
    loadBase(0);
    // The castle gives 8 food and the finished farm 6; the test with an unfinished farm below gets
    // only the 8.
    EXPECT_EQ(hub->getFoodCapacity(), 14);
    for (int type : {3, 3, 26}) {
        hub->unitInventory.push_back(record(type, 0));
        // The move takes no argument and acts on the selected record, so each unit is selected
        // just before it is moved.
        hub->selectedUnitRecord = hub->unitInventory.back();
        hub->onMoveToDeck();
    }
    // The three units eat 13 of the 14 food. One more unit of 2 food would make 15, which is why
    // the next move is refused and the unit stays in the inventory.
    EXPECT_EQ(hub->getDeckFood(), 13);
    ASSERT_EQ(hub->unitDeck.size(), 3u);
    ASSERT_EQ(hub->deckUnits.size(), 3u);
    // Without a barracks each stands 200 points below the castle.
    EXPECT_EQ(hub->deckUnits.at(0)->getPosition(), hub->buildings.at(0)->getPosition() - ember::Vec2(0, 200));
    give({{4, 0}});
    hub->selectedUnitRecord = hub->unitInventory.back();
    hub->onMoveToDeck();
    EXPECT_EQ(hub->unitDeck.size(), 3u) << "a helicopter's 2 food does not fit into 14";
    EXPECT_EQ(hub->unitInventory.size(), 1u);
    ASSERT_NE(detail(), nullptr);
    EXPECT_EQ(detail()->getTag(), 2) << "the detail of the last unit moved, in its deck place";

    // Saved at each change, with the layer still open: the program may close before it does.
    EXPECT_NE(layer(), nullptr);
    // Records are stored as type and level between underscores, so "_3/0/" can match only a whole
    // entry and not the end of another type such as 23. An empty list is stored as a single "_".
    EXPECT_NE(store()->getStringForKey("KEY_UNITS_DECK", "").find("_3/0/"), std::string::npos);
    EXPECT_EQ(store()->getIntegerForKey("KEY_UNITS_DECK_COUNT", 0), 3);
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_INVENTORY", ""), "_") << "all three left the inventory";
    hub->selectedUnitRecord = hub->unitDeck.back();
    hub->onRemoveFromDeck();
    EXPECT_EQ(store()->getIntegerForKey("KEY_UNITS_DECK_COUNT", 0), 2) << "a unit taken back is saved too";
    EXPECT_NE(store()->getStringForKey("KEY_UNITS_INVENTORY", "").find("_26/0/"), std::string::npos);
    hub->onCloseTrainLayer();
    EXPECT_EQ(store()->getIntegerForKey("KEY_UNITS_DECK_COUNT", 0), 2);
}

// A level-0 unit (shown as level 1) reads the tables' level-0 column, never an empty cell.
TEST_F(TrainTest, EveryUnitAndBuildingHasFiguresAtLevelZero) {
    for (int type : {1, 2, 3, 4, 23, 24, 25, 26, 27, 30, 31, 40, 5, 6, 7, 8, 9, 10, 11, 12}) {
        EXPECT_GT(game()->getUnitHp(type, 0), 0) << type;
        // Comparing neighbouring levels shows that each reads its own column: a level 0 that fell
        // back on level 1, or a level 19 that repeated level 18, would fail.
        EXPECT_LT(game()->getUnitHp(type, 0), game()->getUnitHp(type, 1)) << type;
        EXPECT_GT(game()->getUnitHp(type, 19), game()->getUnitHp(type, 18)) << "the castle's top level, " << type;
    }
    EXPECT_GT(game()->getUnitAttack(1, 0), 0);
}

// A first base (a castle and a mine at level 0) falls to three new hires in a couple of minutes
// of hitting, while a single one takes only the castle before the raid's time is up.
TEST_F(TrainTest, AFirstBaseFallsToThreeNewHiresAndHoldsAgainstOne) {
    // The unit is created only to read its attack interval; no fight is run. Damage per second is
    // the attack figure divided by that interval, and walking time is not counted.
    EnemyBase* swordman = EnemyBase::create(1, 0, 0, HelloWorld::getUnitFrameName(1));
    ASSERT_NE(swordman, nullptr);
    const float interval = swordman->attackInterval;
    const float hitsPerSecond = static_cast<float>(game()->getUnitAttack(1, 0)) / interval;
    const float castle = static_cast<float>(game()->getUnitHp(7, 0));
    const float base = castle + static_cast<float>(game()->getUnitHp(11, 0));
    EXPECT_LT(base / (3.0f * hitsPerSecond), 120.0f);
    // Together with the next line this bounds one attacker from both sides: the castle falls with
    // more than 30 seconds left, but castle and mine together take longer than the raid lasts.
    EXPECT_LT(castle / hitsPerSecond, HelloWorld::kRaidSeconds - 30.0f);
    EXPECT_GT(base / hitsPerSecond, HelloWorld::kRaidSeconds);
}

TEST_F(TrainTest, AFarmUnderConstructionGivesNoFood) {
    loadBase(0, true);
    EXPECT_EQ(hub->getFoodCapacity(), 8);
}

TEST_F(TrainTest, TheListsShowLevelsAndSkipEmptyRecordsWhileTheCountHoldsThem) {
    loadBase(1);
    // A type of -1 is an empty record. It still fills a place in the inventory, so the header
    // counts three units although only two are drawn.
    give({{1, 0}, {-1, 0}, {2, 7}});
    hub->showTrainLayer();
    ASSERT_NE(layer(), nullptr);
    EXPECT_FALSE(world->isVisible()) << "the layer covers the base";
    const std::vector<ember::Node*> units = listed("svInventory");
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]->getTag(), 0);
    // The tag is the unit's index in the inventory, not its place in the list. The second node
    // drawn therefore has tag 2, and a click still finds the right record.
    EXPECT_EQ(units[1]->getTag(), 2);
    EXPECT_FLOAT_EQ(units[1]->getPositionX() - units[0]->getPositionX(), 289.0f) << "no gap for the empty record";
    EXPECT_EQ(textOf(units[0]->getChildByName("lblLevel")), "Lv.1");
    // Levels are stored from 0 and shown from 1, so the stored level 7 reads "Lv.8".
    EXPECT_EQ(textOf(units[1]->getChildByName("lblLevel")), "Lv.8");
    EXPECT_NE(textOf(at(layer(), {"ndUnits", "lblInventory"})).find("(3/50)"), std::string::npos);
    EXPECT_NE(textOf(at(layer(), {"ndUnits", "lblDeck"})).find("(0/14)"), std::string::npos);
    hub->onCloseTrainLayer();
    EXPECT_TRUE(world->isVisible());
}

TEST_F(TrainTest, TheHeroButtonOpensTheHeroPageOverTheHiddenLayer) {
    loadBase(1);
    hub->showTrainLayer();
    ASSERT_NE(layer(), nullptr);
    hub->showHeroPage();
    ember::Node* page = hub->getChildByName("heroPage");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(layer()->isVisible()) << "the training layer waits under the hero page";
    // The hidden training layer stays on the hub's popup stack under the hero page, so both are
    // counted.
    EXPECT_EQ(hub->getPopupCount(), 2);
}

// The back key over the hub closes one layer a press: the hero page's shop, then the page (the
// training layer shows again), then the layer as its X does.
TEST_F(TrainTest, TheBackKeyClosesTheHeroPagesShopThenThePageThenTheLayer) {
    constexpr int kBack = 6;
    loadBase(1);
    hub->showTrainLayer();
    hub->showHeroPage();
    auto* page = dynamic_cast<HeroPage*>(hub->getChildByName("heroPage"));
    ASSERT_NE(page, nullptr);
    page->openShop();
    const int inside = page->getPopupCount();
    ASSERT_GT(inside, 0) << "no shop on the hero page";
    hub->onKeyReleased(kBack, nullptr);
    ASSERT_EQ(hub->getChildByName("heroPage"), page) << "the page went with its shop";
    // Each press may close only the innermost popup. The hub passes the key to the hero page while
    // that page has popups of its own, and takes its own top popup only when none is left.
    EXPECT_EQ(page->getPopupCount(), inside - 1);
    EXPECT_FALSE(layer()->isVisible());
    while (page->getPopupCount() > 0) hub->onKeyReleased(kBack, nullptr);
    hub->onKeyReleased(kBack, nullptr);
    EXPECT_EQ(hub->getChildByName("heroPage"), nullptr);
    ASSERT_NE(layer(), nullptr) << "the layer went with the page";
    EXPECT_TRUE(layer()->isVisible());
    EXPECT_EQ(hub->getPopupCount(), 1);
    // With no page above it, the training layer is now the top popup, and this press leaves the
    // hub with none.
    hub->onKeyReleased(kBack, nullptr);
    EXPECT_EQ(layer(), nullptr);
    EXPECT_EQ(hub->getPopupCount(), 0);
}

TEST_F(TrainTest, WithoutBarracksTheUpgradeTabIsLocked) {
    loadBase(0);
    hub->showTrainLayer();
    auto* tab = dynamic_cast<ember::ui::Widget*>(at(layer(), {"btnTab1"}));
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->isEnabled());
    ember::Node* lock = at(layer(), {"btnTab1", "imgTabLock"});
    ember::Node* icon = at(layer(), {"btnTab1", "imgTabIcon1"});
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(icon->isVisible());
    // The lock is drawn where the icon was, as large as it, not as a dot at the tab's edge.
    EXPECT_EQ(lock->getPosition(), icon->getPosition());
    EXPECT_NEAR(lock->getBoundingBox().size.height, icon->getBoundingBox().size.height, 1.0f);
}

TEST_F(TrainTest, AHireIsPaidMarksItsSlotAndIsRefusedWhenShortOrFull) {
    loadBase(1);
    // The stored pool lists one unit type per slot, so btnHire1, the second slot, offers type 3.
    // It is stored before the layer opens, because the layer builds its slots from it.
    store()->setStringForKey("KEY_SEARCH_UNITS", "2,3,1");
    hub->showTrainLayer();
    ember::Node* slot = at(layer(), {"ndUnits", "btnHire1"});
    ASSERT_NE(slot, nullptr);
    const int gold = BattleHud::getUpgradeGoldPrice(3, 0), lumber = BattleHud::getUpgradeLumberPrice(3, 0);
    ASSERT_GT(gold, 0);

    struct Case {
        int gold, lumber, inventory;
        size_t inventoryAfter;
        const char* state;
    };
    // The first case is one gold short, the second has the price but a full inventory, and the
    // third has exactly the price and room. Only the third hires, which turns the slot's digit in
    // "000" to "010".
    const Case cases[] = {{gold - 1, lumber, 0, 0, "000"}, {gold, lumber, 52, 52, "000"}, {gold, lumber, 0, 1, "010"}};
    for (const Case& c : cases) {
        // The list holds bare pointers, so the records are deleted before it is cleared for the
        // next case.
        for (UnitRecord* r : hub->unitInventory) delete r;
        hub->unitInventory.clear();
        for (int i = 0; i < c.inventory; ++i) give({{1, 0}});
        game()->setGold(c.gold);
        game()->setLumber(c.lumber);
        // The button is looked up again in every pass, so the test does not hold on to a node that
        // the layer may have replaced after an earlier hire.
        hub->onHireSlotClicked(at(layer(), {"ndUnits", "btnHire1"}));
        ASSERT_NE(detail(), nullptr);
        EXPECT_EQ(detail()->getTag(), 0);
        EXPECT_EQ(store()->getStringForKey("KEY_SEARCH_STATE", "000"), "000") << "opening the offer hires nothing";
        hub->onHireUnit(at(detail(), {"btnHire"}));
        EXPECT_EQ(hub->unitInventory.size(), c.inventoryAfter);
        EXPECT_EQ(store()->getStringForKey("KEY_SEARCH_STATE", "000"), c.state);
        hub->closePopup();
    }
    // The last case had exactly the price, so a hire that charged more or less would not leave 0.
    EXPECT_EQ(game()->getGold(), 0);
    EXPECT_EQ(hub->unitInventory.back()->unitType, 3);
    EXPECT_NE(at(layer(), {"ndUnits", "btnHire1", "imgHired"}), nullptr);
    hub->onHireSlotClicked(at(layer(), {"ndUnits", "btnHire1"}));
    EXPECT_EQ(detail(), nullptr) << "a hired slot offers nothing";
}

TEST_F(TrainTest, ThePoolRefreshesForGemsAndOnceADayForFree) {
    loadBase(1);
    store()->setStringForKey("KEY_SEARCH_STATE", "111");
    hub->showTrainLayer();
    // A refresh costs 10 gems. With 5 nothing changes, and with 15 it goes through and leaves 5.
    game()->setGem(5);
    hub->onRefreshHirePool();
    EXPECT_EQ(store()->getStringForKey("KEY_SEARCH_STATE", ""), "111") << "10 gems are wanted";
    game()->setGem(15);
    hub->onRefreshHirePool();
    EXPECT_EQ(game()->getGem(), 5);
    EXPECT_EQ(store()->getStringForKey("KEY_SEARCH_STATE", ""), "000");

    store()->setStringForKey("KEY_SEARCH_STATE", "101");
    hub->updateTrainRedDots(BuggyServerManager::getInstance()->getServerTime(), 100.0f);
    EXPECT_EQ(store()->getStringForKey("KEY_SEARCH_STATE", ""), "101") << "the same day";
    // Moves the test's clock on by one day. The day number then differs from the stored one, and
    // the slots are freed without touching the 5 gems.
    localNow += 86400;
    const int64_t tomorrow = BuggyServerManager::getInstance()->getServerTime();
    hub->updateTrainRedDots(tomorrow, 100.0f);
    EXPECT_EQ(store()->getStringForKey("KEY_SEARCH_STATE", ""), "000");
    EXPECT_EQ(store()->getIntegerForKey("KEY_LAST_HIRE_REFRESH_DAY", 0), static_cast<int>(tomorrow / 86400));
    EXPECT_EQ(game()->getGem(), 5);

    // A day that turns under the workers' popup, opened from the layer's top bar: the popup stays
    // and no second layer is built under it; the pool waits for the layer to be on top again.
    auto layers = [this] {
        int count = 0;
        for (ember::Node* child : hub->getChildren()) count += child->getName() == "trainLayer";
        return count;
    };
    store()->setStringForKey("KEY_SEARCH_STATE", "101");
    ASSERT_NE(at(layer(), {"ndTopBar", "btnWorker"}), nullptr) << "the top bar stands in the layer";
    hub->showWorkerPopup();
    ASSERT_NE(hub->getChildByName("workerPopup"), nullptr);
    localNow += 86400;
    hub->updateTrainRedDots(BuggyServerManager::getInstance()->getServerTime(), 100.0f);
    EXPECT_NE(hub->getChildByName("workerPopup"), nullptr);
    EXPECT_EQ(layers(), 1);
    // The day has turned, but the pool keeps its old state while another popup lies over the
    // layer. The same call after closePopup() makes up for the missed refresh.
    EXPECT_EQ(store()->getStringForKey("KEY_SEARCH_STATE", ""), "101");
    hub->closePopup();
    hub->updateTrainRedDots(BuggyServerManager::getInstance()->getServerTime(), 100.0f);
    EXPECT_EQ(layers(), 1);
    EXPECT_EQ(store()->getStringForKey("KEY_SEARCH_STATE", ""), "000");
}

TEST_F(TrainTest, TwoEqualUnitsMergeInABarracksSlotIntoOneOfTheNextLevel) {
    loadBase(2);
    // The swordmen stand at indexes 0, 2 and 3 and the archer at 1. Only full pairs are offered,
    // so the list shows indexes 0 and 2 and leaves out the third swordman.
    give({{1, 0}, {2, 0}, {1, 0}, {1, 0}});
    hub->showTrainLayer();
    hub->showTrainTab(1);
    ember::Node* panel = at(layer(), {"ndUpgrade"});
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(at(panel, {"btnTab1"})->isVisible());
    EXPECT_FALSE(at(panel, {"btnTab2"})->isVisible()) << "one slot per barracks";
    std::vector<ember::Node*> offered = mergeList();
    ASSERT_EQ(offered.size(), 2u) << "three swordmen make one pair, the archer none";
    EXPECT_EQ(offered[0]->getTag(), 0);
    EXPECT_EQ(offered[1]->getTag(), 2);

    hub->onPickUpgradeInput(offered[1]);
    // Picking an input rebuilds the offers, so the list is read again before its first node is
    // used for the second pick.
    offered = mergeList();
    ASSERT_EQ(offered.size(), 1u) << "the picked unit's place is taken by the input";
    EXPECT_EQ(at(panel, {"btnUpgrade0"})->getTag(), 1);
    // The start button stays hidden until both inputs are filled.
    EXPECT_FALSE(at(panel, {"btnUpgrade"})->isVisible());
    hub->onPickUpgradeInput(offered[0]);
    EXPECT_EQ(at(panel, {"btnUpgrade1"})->getTag(), 1);
    EXPECT_TRUE(at(panel, {"btnUpgrade"})->isVisible());

    hub->onStartUnitUpgrade();
    // Starting takes both inputs out of the inventory at once. The archer and the third swordman
    // remain and move up to indexes 0 and 1.
    ASSERT_EQ(hub->unitInventory.size(), 2u) << "the first two swordmen left";
    EXPECT_EQ(hub->unitInventory[0]->unitType, 2);
    EXPECT_EQ(hub->unitInventory[1]->unitType, 1);
    // The slot's key holds the merged unit's type and level as one number, which is 1 for type 1
    // at level 0. A value of -1 means a free slot, as the check after the collection shows.
    EXPECT_EQ(store()->getIntegerForKey("KEY_UPGRADE_UNIT_FORMAT0", -1), 1);
    const int64_t start = BuggyServerManager::getInstance()->getServerTime();
    // The duration is that of the input's level, 0, and not of the level the merge leads to.
    EXPECT_EQ(game()->loadTime("KEY_UPGRADE_ENDTIME_FORMAT_STR0"), start + BattleHud::getCompleteTime(1, 0));
    EXPECT_TRUE(at(panel, {"imgProcessing"})->isVisible());
    EXPECT_FALSE(at(panel, {"lblPlus"})->isVisible()) << "the working mark stands where the plus joined the inputs";
    EXPECT_TRUE(at(panel, {"btnComplete"})->isVisible());
    EXPECT_EQ(textOf(at(panel, {"imgProcessing", "lblLevel"})), "Lv.1");

    // Bought off: the next second shows the finish, which hands over a level-1 swordman.
    game()->setGem(100);
    // The clock has not moved since the start, so the gem price is that of the full duration.
    const int price = GameManager::getGemCostForSeconds(BattleHud::getCompleteTime(1, 0));
    hub->onCompleteUnitUpgradeWithGems(at(panel, {"btnComplete"}));
    EXPECT_EQ(game()->getGem(), 100 - price);
    localNow += 1;
    // Paying only brings the end forward; the finish button appears at the next timer update, one
    // second later.
    hub->updateUpgradeTimer(BuggyServerManager::getInstance()->getServerTime());
    EXPECT_TRUE(at(panel, {"btnFinish"})->isVisible());
    hub->onCollectUpgradedUnit(nullptr);
    ASSERT_EQ(hub->unitInventory.size(), 3u);
    EXPECT_EQ(hub->unitInventory.back()->unitType, 1);
    EXPECT_EQ(hub->unitInventory.back()->level, 1);
    EXPECT_EQ(store()->getIntegerForKey("KEY_UPGRADE_UNIT_FORMAT0", 0), -1);
    EXPECT_NE(store()->getStringForKey("KEY_UNITS_INVENTORY", "").find("_1/1/"), std::string::npos);
    EXPECT_TRUE(at(panel, {"lblPlus"})->isVisible()) << "the slot is free for two new inputs";
}

TEST_F(TrainTest, AStoredMergeEndIsKeptWithinTheUnitsUpgradeTime) {
    loadBase(1);
    const int full = BattleHud::getCompleteTime(3, 2);
    // The stored number is the level times 1000 plus the type, so 2003 is type 3 at level 2,
    // matching the duration read above.
    store()->setIntegerForKey("KEY_UPGRADE_UNIT_FORMAT0", 2003);
    const int64_t t = BuggyServerManager::getInstance()->getServerTime();
    struct Case {
        int64_t storedEnd, expected;
    };
    // An end 500 seconds past the full duration is cut to the full duration, one 2000000 seconds
    // away counts as over now, a past end is moved up to now, and an end 10 seconds away is kept.
    const Case cases[] = {{t + full + 500, t + full}, {t + 2000000, t}, {t - 50, t}, {t + 10, t + 10}};
    for (const Case& c : cases) {
        game()->saveTime("KEY_UPGRADE_ENDTIME_FORMAT_STR0", c.storedEnd);
        // The layer is opened only in the first pass, after an end time has been stored, and stays
        // open for the other cases. The time given to the timer is the same in all of them.
        if (!layer()) {
            hub->showTrainLayer();
            hub->showTrainTab(1);
        }
        hub->updateUpgradeTimer(t);
        EXPECT_EQ(game()->loadTime("KEY_UPGRADE_ENDTIME_FORMAT_STR0"), c.expected) << c.storedEnd - t;
    }
}

TEST_F(TrainTest, AFiredUnitIsGoneAndATakenBackOneNeedsRoom) {
    loadBase(1);
    give({{1, 0}, {2, 1}});
    hub->showTrainLayer();
    // The second node stands for the archer at index 1. Clicking it also selects the record that
    // the fire question and its confirmation then act on.
    hub->onInventoryUnitClicked(listed("svInventory")[1]);
    ASSERT_NE(detail(), nullptr);
    EXPECT_EQ(textOf(at(detail(), {"lblLevel"})), "Lv.2");
    EXPECT_NE(textOf(at(detail(), {"lblHP"})), "0") << "every level has hit points";
    hub->askFireUnit();
    ASSERT_NE(hub->getChildByName("fireQuestion"), nullptr);
    hub->onFireUnitConfirmed();
    ASSERT_EQ(hub->unitInventory.size(), 1u);
    EXPECT_EQ(hub->unitInventory[0]->unitType, 1);
    EXPECT_EQ(hub->getPopupCount(), 1u) << "the question and the detail closed, the layer open again";

    hub->selectedUnitRecord = hub->unitInventory[0];
    hub->onMoveToDeck();
    ASSERT_EQ(hub->unitDeck.size(), 1u);
    EXPECT_EQ(hub->unitDeck[0]->x, world->tileAtPosition(hub->deckUnits.at(0)->getPosition()).x)
        << "the deck record keeps its tile";
    while (static_cast<int>(hub->unitInventory.size()) < hub->unitCapacity) give({{2, 0}});
    // The inventory has just been filled to its limit, so the deck unit has nowhere to go and the
    // first attempt must leave the deck as it was.
    hub->selectedUnitRecord = hub->unitDeck[0];
    hub->onRemoveFromDeck();
    EXPECT_EQ(hub->unitDeck.size(), 1u) << "a full inventory takes nothing back";
    // Frees exactly one place. The deck unit is still selected after the refusal, so the second
    // attempt needs no new selection.
    delete hub->unitInventory.back();
    hub->unitInventory.pop_back();
    hub->onRemoveFromDeck();
    EXPECT_TRUE(hub->unitDeck.empty());
    EXPECT_TRUE(hub->deckUnits.empty());
    EXPECT_EQ(static_cast<int>(hub->unitInventory.size()), hub->unitCapacity);
}

TEST_F(TrainTest, AnInPlaceUpgradeChecksBarracksThenCastleThenPrice) {
    loadBase(1);
    // A unit may be upgraded only while its level is below the castle's. With the castle at 1, the
    // unit at level 1 is refused and the one at level 0 starts.
    store()->setIntegerForKey("KEY_CASTLE_LEVEL", 1);
    give({{1, 0}, {1, 1}});
    game()->setGold(100000);
    game()->setLumber(100000);
    hub->selectedUnitRecord = hub->unitInventory[1];
    hub->onUpgradeUnitInPlace();
    EXPECT_EQ(hub->unitInventory[1]->constructionState, 0) << "level 1 has reached the castle";
    hub->selectedUnitRecord = hub->unitInventory[0];
    hub->onUpgradeUnitInPlace();
    EXPECT_EQ(hub->unitInventory[0]->constructionState, 1);
    EXPECT_EQ(game()->getGold(), 100000 - BattleHud::getUpgradeGoldPrice(1, 0));
    hub->selectedUnitRecord = hub->unitInventory[1];
    // Raising the castle removes that obstacle for the second unit, so its refusal can only come
    // from the one barracks being busy.
    store()->setIntegerForKey("KEY_CASTLE_LEVEL", 5);
    hub->onUpgradeUnitInPlace();
    EXPECT_EQ(hub->unitInventory[1]->constructionState, 0) << "one barracks, one upgrade at a time";
    ASSERT_NE(hub->getChildByName("notEnoughWorker"), nullptr);

    // Its button pays the soonest upgrade's price in gems and that upgrade ends on the next second.
    const int price = GameManager::getGemCostForSeconds(BattleHud::getCompleteTime(1, 0));
    // One gem under the price must change nothing, neither the gems nor the running upgrade. Five
    // gems over the price must leave five.
    game()->setGem(price - 1);
    hub->onNotEnoughBarracksOk();
    EXPECT_EQ(game()->getGem(), price - 1) << "too few gems buy nothing";
    EXPECT_EQ(hub->unitInventory[0]->constructionState, 1);
    game()->setGem(price + 5);
    hub->onNotEnoughBarracksOk();
    EXPECT_EQ(game()->getGem(), 5);
    EXPECT_EQ(hub->getChildByName("notEnoughWorker"), nullptr);
    // refreshUi() does its timed work when this countdown has run out, so setting it to 0 makes
    // the next call handle the finished upgrade at once.
    hub->timerRefreshCountdown = 0.0f;
    hub->refreshUi(0.0f);
    EXPECT_EQ(hub->unitInventory[0]->constructionState, 0);
    EXPECT_EQ(hub->unitInventory[0]->level, 1);
}

TEST_F(TrainTest, AnInPlaceUpgradeEndsOnTheClockAndTheOpenInventoryShowsTheNewLevel) {
    loadBase(1);
    // The castle stands above the unit's level 1, so the upgrade can start and only the clock
    // decides when it ends.
    store()->setIntegerForKey("KEY_CASTLE_LEVEL", 3);
    give({{2, 0}, {1, 1}});
    game()->setGold(100000);
    game()->setLumber(100000);
    hub->showTrainLayer();
    const std::vector<ember::Node*> units = listed("svInventory");
    ASSERT_EQ(units.size(), 2u);
    hub->onInventoryUnitClicked(units[1]);
    ASSERT_NE(detail(), nullptr);
    hub->onUpgradeUnitInPlace();
    ASSERT_EQ(hub->unitInventory[1]->constructionState, 1);
    EXPECT_EQ(textOf(units[1]->getChildByName("lblLevel")), "Lv.2");
    // One second past the full duration puts the clock beyond the end, with no gems involved.
    localNow += BattleHud::getCompleteTime(1, 1) + 1;
    hub->timerRefreshCountdown = 0.0f;
    hub->refreshUi(0.0f);
    EXPECT_EQ(hub->unitInventory[1]->constructionState, 0);
    EXPECT_EQ(hub->unitInventory[1]->level, 2);
    // The label is read through the node fetched before the upgrade, so the open list has to
    // update its nodes in place and not build new ones.
    EXPECT_EQ(textOf(units[1]->getChildByName("lblLevel")), "Lv.3") << "the open list follows the upgrade";
    EXPECT_EQ(textOf(units[0]->getChildByName("lblLevel")), "Lv.1");
    EXPECT_NE(detail(), nullptr) << "the detail opens again over the layer";
    EXPECT_NE(layer(), nullptr);
}

} // namespace
