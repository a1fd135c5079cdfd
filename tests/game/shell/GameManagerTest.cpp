/*
 * Pins down the rules the game manager applies: splitting text, reading data tables, pricing,
 * formatting times, saving records and running timed events. Static rules are checked with plain
 * tests over lists of cases, while the rest use a fixture that supplies a manager, a settings
 * store and a clock the test sets. Those tests plant values in the store or clock, call the
 * manager, then read back both its answer and what it saved. Data tables must be written to disk
 * before loadDataTables, since lookups answer from what was loaded. Tests that install GameLinks
 * hooks clear them at the end, because the hooks capture local variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "ShellFixture.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/scene/PointArray.h"
#include "game/shell/GameLinks.h"
#include "tests/game/SettingsStore.h"

namespace {

// Unwraps the values into plain strings, so that a failed comparison with Parts can be made and
// printed part by part.
std::vector<std::string> texts(const ember::ValueVector& values) {
    std::vector<std::string> out;
    for (const auto& value : values) out.push_back(value.asString());
    return out;
}

using game_test::store;

} // namespace

using Parts = std::vector<std::string>;

// The separator text is matched as a whole, not as a set of characters: "\r\n" cuts "one\r\ntwo"
// once, with no empty part in between. A trailing separator leaves an empty last part, empty text
// gives one empty part rather than none, and an empty separator leaves the text in one piece.
TEST(SplitString, KeepsItsQuirks) {
    struct Case {
        const char* text;
        const char* separators;
        Parts parts;
    } cases[] = {
        {"a,b,", ",", {"a", "b", ""}},
        {"", ",", {""}},
        {"x/y", "/", {"x", "y"}},
        {"one\r\ntwo", "\r\n", {"one", "two"}},
        {"one\r\n", "\r\n", {"one", ""}},
        // A quoted cell drops its quotes; the cells after it that end at a separator lose
        // their last character; the last cell is taken unchanged.
        {"\"1,5\",7,8", ",", {"1,5", "", "8"}},
        {"\"1,5\",77,88", ",", {"1,5", "7", "88"}},
        // A quote only matters when the separator text is exactly ",".
        {"\"a/b\"/c", "/", {"\"a", "b\"", "c"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"abc", "", {"abc"}},
        {"400000_600000", "_", {"400000", "600000"}},
    };
    for (const Case& c : cases) EXPECT_EQ(texts(GameManager::splitString(c.text, c.separators)), c.parts) << c.text;
}

TEST_F(ShellTest, SingletonIsMadeOnceWithItsInitialValues) {
    GameManager* manager = GameManager::getInstance();
    EXPECT_EQ(manager, GameManager::getInstance());
    EXPECT_EQ(manager->latestVersionCode, -1);
    EXPECT_EQ(manager->enemyId, "enemyID");
    EXPECT_EQ(manager->enemyName, "enemyName");
    EXPECT_EQ(manager->enemyBuildings, "enemyBuildings");
    EXPECT_EQ(manager->enemyDeck, "enemyDeck");
    // The hero deck starts with the same text as the unit deck, not one of its own.
    EXPECT_EQ(manager->enemyHeroDeck, "enemyDeck");
    EXPECT_EQ(manager->pathFinder, pathFinder());
    EXPECT_EQ(pathFinder()->getParent(), manager);
}

// A cell is stored only if it lies inside both the map and the 100 by 100 grid. The map of 120 by
// 120 is larger than the grid on purpose, so that index 100 passes the map's limit and has to be
// stopped by the grid's.
TEST_F(ShellTest, WalkGridRefusesCellsOutsideTheMapAndTheGrid) {
    GameManager* manager = game();
    manager->mapSize = ember::Size(120, 120);
    struct Case {
        int column, row, value;
        bool stored;
    } cases[] = {{100, 5, 1, false}, {5, 100, 1, false}, {-1, 5, 1, false},
                 {5, -1, 1, false},  {99, 99, 2, true},  {0, 0, 1, true}};
    for (const Case& c : cases) {
        if (c.stored) {
            manager->setGridCell(c.column, c.row, c.value);
            EXPECT_EQ(manager->walkGrid[c.column][c.row], c.value);
            // Values 1 and 2 both cost the path finder 4, and an open cell costs 1, so the grid
            // and the finder have to change together.
            EXPECT_EQ(pathFinder()->costAt(c.column, c.row), 4);
        } else {
            manager->setGridCell(c.column, c.row, c.value); // must not write outside the grid
        }
    }
    // Now the map is the smaller limit: column 10 is the first one outside it, though the grid
    // still has room there, which makes the read below valid.
    manager->mapSize = ember::Size(10, 10);
    manager->setGridCell(10, 3, 1);
    EXPECT_EQ(manager->walkGrid[10][3], 0);
    manager->setGridCell(3, 3, 2);
    EXPECT_EQ(pathFinder()->costAt(3, 3), 4);
    manager->setGridCell(3, 3, 0);
    EXPECT_EQ(manager->walkGrid[3][3], 0);
    EXPECT_EQ(pathFinder()->costAt(3, 3), 1);
}

TEST_F(ShellTest, FindPathListsTheGoalFirstAndIsEmptyWithoutAPath) {
    GameManager* manager = game();
    manager->mapSize = ember::Size(100, 100);
    // Positions are cut down to cells, so the start (1.7, 1.2) is cell (1, 1). The path holds both
    // ends, goal first: (4, 1), (3, 1), (2, 1), (1, 1), which makes four points. A walker has to
    // follow it from the back.
    ember::PointArray* path = manager->findPath(ember::Vec2(1.7f, 1.2f), ember::Vec2(4.0f, 1.0f));
    ASSERT_EQ(path->count(), 4u);
    EXPECT_EQ(path->getControlPointAtIndex(0), ember::Vec2(4, 1));
    EXPECT_EQ(path->getControlPointAtIndex(3), ember::Vec2(1, 1));
    EXPECT_EQ(manager->findPath(ember::Vec2(2, 2), ember::Vec2(2, 2))->count(), 0u);
    // Walled in: the finder answers the start alone.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (c != 1 || r != 1) manager->setGridCell(50 + c, 50 + r, 1);
    // A goal out of reach gives the same empty list as a start that is already the goal, so
    // callers cannot tell the two apart by the count. The list itself is not null in either case.
    EXPECT_EQ(manager->findPath(ember::Vec2(51, 51), ember::Vec2(70, 70))->count(), 0u);
    // Opens all nine cells again, so the wall is not left behind in the manager's grid.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) manager->setGridCell(50 + c, 50 + r, 0);
}

// Gives the tests three small tables with gaps made on purpose: short rows, an empty cell and a
// cell with one number instead of two. Tables that are not written here serve as the missing ones.
class DataTableTest : public ShellTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShellTest::SetUp());
        // Rows are found by unit name and columns by level, with the header line giving the column
        // names. The castle row stops after level 1.
        writeFile("skirmoraLanguageSheet/unit_hp-Table 1.csv",
                  "name,1,2,3\r\nswordman,100,120,140\r\ncastle,4000\r\nworker,60,70,80\r\n");
        writeFile("skirmoraLanguageSheet/unit_att-Table 1.csv", "name,1,2\r\nswordman,10,12\r\n");
        // One cell holds both limits as gold_lumber, so "800000_900000" means 800000 gold and
        // 900000 lumber. Level 2 has nothing and level 3 only the first number.
        writeFile("skirmoraLanguageSheet/castle_storage-Table 1.csv",
                  "level,resources\r\n0,400000_600000\r\n1,800000_900000\r\n2,\r\n3,5000\r\n");
        game()->loadDataTables();
    }
};

TEST_F(DataTableTest, LooksCellsUpWithTheirDefaults) {
    GameManager* manager = game();
    // Type 1 is turned into the name "swordman", which picks the row, and level 2 picks the
    // column: 120. A missing row or column gives 0.
    EXPECT_EQ(manager->getUnitHp(1, 2), 120);
    EXPECT_EQ(manager->getUnitAttack(1, 2), 12);
    // A row with fewer cells than the header holds only its own.
    EXPECT_EQ(manager->getUnitHp(7, 1), 4000);
    EXPECT_EQ(manager->getUnitHp(7, 2), 0);
    EXPECT_EQ(manager->getUnitHp(40, 1), 0); // "wizard" is no row
    EXPECT_EQ(manager->getUnitHp(1, 9), 0);
    EXPECT_EQ(manager->getGoldStorage(1), 800000);
    EXPECT_EQ(manager->getLumberStorage(1), 900000);
    // An empty cell falls back to 400000 gold and 600000 lumber. Each half falls back by itself:
    // level 3 keeps its 5000 gold and takes only the lumber default. A level with no row, such as
    // 77, gets the defaults too.
    EXPECT_EQ(manager->getGoldStorage(2), 400000);
    EXPECT_EQ(manager->getLumberStorage(2), 600000);
    EXPECT_EQ(manager->getGoldStorage(3), 5000);
    EXPECT_EQ(manager->getLumberStorage(3), 600000);
    EXPECT_EQ(manager->getGoldStorage(77), 400000);
    // The current limits follow the castle level in the store at the time of the call, so no
    // reload of the tables is needed.
    store()->setIntegerForKey("KEY_CASTLE_LEVEL", 1);
    EXPECT_EQ(manager->getCurrentGoldStorage(), 800000);
    EXPECT_EQ(manager->getCurrentLumberStorage(), 900000);
    // A missing file is an empty table.
    EXPECT_EQ(manager->getTableCell(GameManager::BUILDING_COUNT, "1", "farm"), "");
}

// A table cut short ends in the middle of its last line: that row is named and not read, so a
// cut value never stands for the whole one.
TEST_F(ShellTest, ATableCutShortIsNamedAndItsCutRowRefused) {
    const std::string table = "level,resources\r\n0,5000_5000\r\n1,15000_13000\r\n2,35000_29000\r\n";
    // Dropping 8 characters removes "_29000" and the line break, which leaves "2,35000". That
    // still looks like a valid row with 35000 gold, so only the missing line break gives the cut
    // away.
    writeFile("skirmoraLanguageSheet/castle_storage-Table 1.csv", table.substr(0, table.size() - 8));
    // Capturing has to start before the load, because the complaint is written while the tables
    // are being read.
    testing::internal::CaptureStderr();
    game()->loadDataTables();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("castle_storage-Table 1.csv cannot be read whole: its last line (line 4) ends without a "
                        "line break: cut short"),
              std::string::npos)
        << said;
    GameManager* manager = game();
    // Rows before the cut are still used. Level 2 gets the fixed default of 400000, not the 5000
    // of the level 0 row.
    EXPECT_EQ(manager->getGoldStorage(1), 15000);
    EXPECT_EQ(manager->getTableCell(GameManager::CASTLE_STORAGE, "2", "resources"), "");
    EXPECT_EQ(manager->getGoldStorage(2), 400000);
}

// Numbers with no name of their own, such as 13, 34, 92 or a negative one, answer "worker" just as
// type 0 does, so that name does not prove the type is known.
TEST(UnitNames, NameEveryType) {
    struct Case {
        int type;
        const char* name;
    } cases[] = {{0, "worker"},
                 {13, "worker"},
                 {22, "worker"},
                 {34, "worker"},
                 {92, "worker"},
                 {-3, "worker"},
                 {1, "swordman"},
                 {12, "watcher tower"},
                 {23, "orc axe"},
                 {31, "zombie swordman"},
                 {32, "castle"},
                 {33, "orc hq"},
                 {38, "underground bunker"},
                 {46, "barbecue"},
                 {47, "hero orc"},
                 {64, "hero reaper"},
                 {91, "hero golem"}};
    for (const Case& c : cases) EXPECT_EQ(GameManager::getUnitName(c.type), c.name) << c.type;
}

TEST_F(ShellTest, CurrenciesAreSavedAtOnceAndMayGoNegative) {
    GameManager* manager = game();
    manager->setGold(30);
    // Spending is not checked against the balance: 30 - 50 is saved as -20. A caller that must not
    // overspend has to compare first.
    manager->addGold(-50);
    EXPECT_EQ(store()->getIntegerForKey("coinCount", 0), -20);
    manager->addLumber(7);
    manager->addGem(3);
    EXPECT_EQ(manager->getLumber(), 7);
    EXPECT_EQ(manager->getGem(), 3);
    // The key counts are planted in the store and picked up from there. Each change also rewrites
    // KEY_KEYS as wood/gold: 1 + 2 wood keys beside 3 gold ones give "3/3", and taking one gold
    // key gives "3/2".
    store()->setIntegerForKey("KEY_WOOD_KEY_COUNT", 1);
    store()->setIntegerForKey("KEY_GOLD_KEY_COUNT", 3);
    manager->addWoodKeys(2);
    EXPECT_EQ(store()->getIntegerForKey("KEY_WOOD_KEY_COUNT", 0), 3);
    EXPECT_EQ(store()->getStringForKey("KEY_KEYS", ""), "3/3");
    manager->addGoldKeys(-1);
    EXPECT_EQ(store()->getStringForKey("KEY_KEYS", ""), "3/2");
}

TEST_F(ShellTest, AchievementSavesKeepEarnedFlags) {
    EXPECT_TRUE(seededFlagSurvivedLaunch());
    // A flag already earned has to outlive setting the goals up again, or the player would lose
    // the achievement.
    store()->setBoolForKey("g3", true);
    game()->setAchievementGoals();
    EXPECT_TRUE(store()->getBoolForKey("g3", false));
    // Saving the same goals and flags again leaves the store file as it was.
    const std::string file = ember::host::UserDefaultsStore::defaultPath();
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto written = std::filesystem::last_write_time(file);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // The pause makes a rewrite show up as a later file time. The inode is compared as well,
    // because a store that writes a new file and renames it over the old one would change that
    // number.
    usleep(20 * 1000);
    game()->setAchievementGoals();
    game()->saveAchievements();
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    EXPECT_EQ(before.st_ino, after.st_ino);
    for (int i = 0; i < 10; ++i) {
        const int targets[10] = {1, 1, 1, 1, 1, 26, 10, 1, 1, 4};
        EXPECT_EQ(store()->getIntegerForKey(("Achievement_Goal_" + std::to_string(i)).c_str(), 0), targets[i]);
    }
}

// Longer waits cost less per second, so the total drops where a new band starts: 1799 s cost 50
// but 1800 s cost 41, 7199 s cost 160 but 7200 s cost 121, and 86399 s cost 960 but 86400 s cost
// 720. No time left still costs 1, and a negative time is not clamped: -100 gives -2.
TEST(GemCost, FallsAtEachBand) {
    const int cases[][2] = {{0, 1},      {119, 4},     {120, 4},     {1799, 50},   {1800, 41}, {7199, 160},
                            {7200, 121}, {36000, 401}, {86399, 960}, {86400, 720}, {-100, -2}};
    for (const auto& c : cases) EXPECT_EQ(GameManager::getGemCostForSeconds(c[0]), c[1]) << c[0];
    EXPECT_EQ(GameManager::getGemPriceBase(), 60);
}

// The step is the largest power of ten strictly below the distance, or 1 for the shortest
// distances. A distance of 11 moves by 10, but a distance of exactly 10 moves by 1. Counting down
// works the same way: 5000 to 0 first shows 4000.
TEST(CounterStep, StepsByPowersOfTen) {
    const int cases[][3] = {
        {0, 25000, 10000}, {24995, 25000, 24996}, {100, 100, 100}, {5000, 0, 4000}, {3, 0, 2}, {0, 10, 1}, {0, 11, 10}};
    for (const auto& c : cases) EXPECT_EQ(GameManager::stepCounterToward(c[0], c[1]), c[2]) << c[0] << "->" << c[1];
    // 25000 more gold is counted up in 34 ticks.
    int shown = 0;
    int ticks = 0;
    // The loop ends only because a step does not pass the target. The ticks are 2 of 10000, 4 of
    // 1000, 9 of 100, 9 of 10 and 10 of 1, together 34.
    while (shown != 25000) {
        shown = GameManager::stepCounterToward(shown, 25000);
        ++ticks;
    }
    EXPECT_EQ(ticks, 34);
}

// Hours appear from 3600 s and days from 86400 s, after which minutes and seconds are dropped:
// 200000 s are 2 days and 27200 s, shown as "2D 7H". The blinking form shows hours even below one
// hour and leaves out the colons at odd seconds, so 61 gives "00 01 01" and 62 gives "00:01:02".
// Negative times are not clamped.
TEST(TimeTexts, FormatRemainingTimes) {
    struct Case {
        int seconds;
        const char* text;
        const char* blinking;
    } cases[] = {{59, "00:59", "00 00 59"},   {61, "01:01", "00 01 01"},      {62, "01:02", "00:01:02"},
                 {3599, "59:59", "00 59 59"}, {3600, "01:00:00", "01:00:00"}, {86399, "23:59:59", "23 59 59"},
                 {86400, "1D", "1D"},         {90000, "1D 1H", "1D1H"},       {172800, "2D 0H", "2D 0H"},
                 {200000, "2D 7H", "2D 7H"},  {-5, "00:-5", "00 00 -5"}};
    for (const Case& c : cases) {
        EXPECT_EQ(GameManager::formatTimeLeft(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(GameManager::formatTimeLeftBlinking(c.seconds), c.blinking) << c.seconds;
    }
}

TEST_F(ShellTest, TimesRoundTripThroughTheStore) {
    GameManager* manager = game();
    const int64_t time = 1700000123;
    manager->saveTime("KEY_T", time);
    // The time is saved as separate fields counted as in struct tm: years since 1900 and months
    // from 0, so 123 and 10 stand for November 2023.
    EXPECT_EQ(store()->getIntegerForKey("KEY_T_year", 0), 123);
    EXPECT_EQ(store()->getIntegerForKey("KEY_T_month", 0), 10);
    EXPECT_EQ(manager->loadTime("KEY_T"), time);
    // A key that was not saved does not load as 0 but as a time far in the past, so a check
    // against 0 would miss it.
    EXPECT_LT(manager->loadTime("KEY_NEVER"), -2208988800LL); // before 1900
    // Negative times are written as the start of 1970.
    EXPECT_EQ(ServerClock::formatTime(-12342352), "1970-01-01 00:00:00");
    EXPECT_EQ(ServerClock::formatTime(time), "2023-11-14 22:15:23");
}

TEST(DaysBetweenDates, CountsCalendarDaysWhateverTheTimeZone) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may change or free the text that getenv pointed to.
    const std::string saved = old ? old : "";
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        setenv("TZ", zone, 1);
        tzset();
        // 2020 is a leap year, so the 29th of February lies in between and the answer is 2.
        EXPECT_EQ(GameManager::daysBetweenDates(2020, 2, 28, 2020, 3, 1), 2) << zone;
        // Across the spring and autumn clock changes.
        EXPECT_EQ(GameManager::daysBetweenDates(2020, 3, 28, 2020, 3, 30), 2) << zone;
        // Two calendar days across a spring change last only 47 hours, so dividing the local time
        // difference by 24 hours and cutting it off would give 1. Dates in reverse order give a
        // negative count.
        EXPECT_EQ(GameManager::daysBetweenDates(2020, 3, 7, 2020, 3, 9), 2) << zone;
        EXPECT_EQ(GameManager::daysBetweenDates(2020, 10, 24, 2020, 10, 26), 2) << zone;
        EXPECT_EQ(GameManager::daysBetweenDates(2020, 3, 30, 2020, 3, 28), -2) << zone;
    }
    // Put back for the tests that run later in this process. A zone that was not set is removed
    // rather than set to empty text, which is a different setting.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ShellTest, UnitRecordsRoundTripThroughTheStore) {
    GameManager* manager = game();
    UnitRecord record;
    record.unitType = 52;
    record.level = 7;
    record.rank = 9;
    record.x = 3.9f;
    record.y = 2.0f;
    manager->saveUnitRecord("R", &record);
    // Saving caps the rank at 4 and changes the caller's record too, not just the stored copy.
    EXPECT_EQ(record.rank, 4);
    // Level and rank share one number, rank * 100 + level: rank 4 and level 7 give 407, and 312
    // reads back as rank 3, level 12. A level of 100 or more would run into the rank. Positions
    // lose their fraction, so 3.9 is stored as 3.
    EXPECT_EQ(store()->getIntegerForKey("R_levelAndRank", 0), 407);
    EXPECT_EQ(store()->getIntegerForKey("R_x", 0), 3);
    store()->setIntegerForKey("R_levelAndRank", 312);
    UnitRecord* loaded = manager->loadUnitRecord("R");
    EXPECT_EQ(loaded->unitType, 52);
    EXPECT_EQ(loaded->level, 12);
    EXPECT_EQ(loaded->rank, 3);
    EXPECT_EQ(loaded->x, 3.0f);
    delete loaded;
    // Loading an unknown key gives a zeroed record, not null. The caller owns either kind and has
    // to delete it.
    UnitRecord* missing = manager->loadUnitRecord("NONE");
    EXPECT_EQ(missing->unitType, 0);
    EXPECT_EQ(missing->x, 0.0f);
    delete missing;
}

TEST_F(ShellTest, InventoriesAndDecksRoundTrip) {
    GameManager* manager = game();
    std::vector<UnitRecord*> heroes;
    for (int i = 0; i < 3; ++i) {
        heroes.push_back(new UnitRecord());
        heroes.back()->unitType = 47 + i;
        heroes.back()->level = i;
        heroes.back()->rank = 1;
    }
    // Saved and freed: the list comes back empty and nothing leaks.
    manager->saveHeroInventory(heroes);
    EXPECT_TRUE(heroes.empty());
    std::vector<UnitRecord*> loaded = manager->loadHeroInventory();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[2]->unitType, 49);
    EXPECT_EQ(loaded[2]->level, 2);
    EXPECT_EQ(loaded[2]->rank, 1);
    manager->saveHeroDeck(loaded);
    EXPECT_EQ(loaded.size(), 3u);
    std::vector<UnitRecord*> deck = manager->loadHeroDeck();
    EXPECT_EQ(deck.size(), 3u);
    for (UnitRecord* r : deck) delete r;
    manager->saveUnitDeck(loaded);
    EXPECT_EQ(store()->getIntegerForKey("KEY_UNITS_DECK_COUNT", 0), 3);
    // An empty deck just sets the count to 0. Loading goes by that count, so leftover entries such
    // as number 1 (47 + 1 = 48) are not read.
    manager->saveUnitDeck({});
    EXPECT_EQ(store()->getIntegerForKey("KEY_UNITS_DECK_COUNT", -1), 0);
    EXPECT_EQ(store()->getIntegerForKey("KEY_UNITS_DECK_1_unitType", 0), 48); // old keys stay
    EXPECT_TRUE(manager->loadUnitDeck().empty());
    EXPECT_TRUE(manager->loadUnitInventory().empty());
    for (UnitRecord* r : loaded) delete r;
}

// The parts are type, level with rank, x, y, end time and construction state, separated by
// slashes. The second part is packed as in the store: 205 is rank 2, level 5. Missing end parts
// leave 0.
TEST(ParseUnitRecord, ReadsBaseStringElements) {
    UnitRecord* castle = GameManager::parseUnitRecord("7/3/10/12");
    ASSERT_NE(castle, nullptr);
    EXPECT_EQ(castle->unitType, 7);
    EXPECT_EQ(castle->level, 3);
    EXPECT_EQ(castle->rank, 0);
    EXPECT_EQ(castle->x, 10.0f);
    EXPECT_EQ(castle->y, 12.0f);
    EXPECT_EQ(castle->endTime, 0.0);
    delete castle;
    UnitRecord* building = GameManager::parseUnitRecord("9/205/4/5/1700000000/3");
    EXPECT_EQ(building->level, 5);
    EXPECT_EQ(building->rank, 2);
    EXPECT_EQ(building->endTime, 1700000000.0);
    EXPECT_EQ(building->constructionState, 3);
    delete building;
    // With x but no y the position is left unset as a whole: x is -1, not the 4 in the text.
    UnitRecord* partial = GameManager::parseUnitRecord("9/1/4");
    EXPECT_EQ(partial->x, -1.0f);
    delete partial;
    // A type alone is too little for a record and gives null, so callers have to check before
    // using the result.
    EXPECT_EQ(GameManager::parseUnitRecord("7"), nullptr);
}

TEST_F(ShellTest, UnitsFromRecordsGetTheirTableStats) {
    GameManager* manager = game();
    UnitRecord record;
    record.unitType = 1;
    record.level = 2;
    record.endTime = 1000;
    EXPECT_EQ(manager->createUnitFromRecord(&record), nullptr); // no world
    // The hook copies what the manager passes on and returns a made-up address. Neither that nor
    // the world's address has an object behind it, so they may be compared with null but not
    // followed.
    GameLinks::UnitSpawn seen{};
    GameLinks::get().createUnit = [&](HelloWorld*, const GameLinks::UnitSpawn& spawn) {
        seen = spawn;
        return reinterpret_cast<Movable*>(0x10);
    };
    manager->setWorld(reinterpret_cast<HelloWorld*>(0x20));
    clock.time = 400;
    EXPECT_NE(manager->createUnitFromRecord(&record), nullptr);
    EXPECT_EQ(seen.name, "swordman");
    EXPECT_EQ(seen.frameName, "workerAxeStand1.png");
    // The end time of 1000 less the clock's 400 leaves 600 s.
    EXPECT_EQ(seen.remainingTime, 600.0);
    // The hook refers to the local variable seen, so it must not outlive this test.
    GameLinks::get().createUnit = nullptr;
}

TEST_F(ShellTest, VideosHandTheirRewardToTheRegisteredPage) {
    GameManager* manager = game();
    int supports = 0;
    int pvpTickets = 0;
    GameLinks::get().markSupportReward = [&](HudLayer*) { ++supports; };
    GameLinks::get().pvpTicketVideoWatched = [&](HeroPage*) { ++pvpTickets; };
    manager->showVideo(13);
    manager->onRewardedVideoCompleted();
    // The video counts as rewarded even when no page is there to take the reward.
    EXPECT_TRUE(manager->videoRewarded);
    EXPECT_EQ(pvpTickets, 0); // no hero page registered
    manager->setHudLayer(reinterpret_cast<HudLayer*>(0x30));
    manager->showVideo(5);
    manager->onRewardedVideoCompleted();
    // The kind given to showVideo stays in force after a completion, so a second completion calls
    // the hook again and the count reaches 2.
    manager->onRewardedVideoCompleted();
    EXPECT_EQ(supports, 2);
    manager->showVideo(1);
    manager->onRewardedVideoCompleted();
    EXPECT_EQ(supports, 2);
    GameLinks::get().markSupportReward = nullptr;
    GameLinks::get().pvpTicketVideoWatched = nullptr;
}

// The monthly event counts a day's attendance by its day of the month: a new month forgets the
// day last counted, or a first visit on the same day of the next month (the 5th of January, then
// the 5th of February; over the turn of a year too) would not count.
TEST_F(ShellTest, ANewMonthForgetsTheDayItsAttendanceLastCounted) {
    GameManager* manager = game();
    clock.received = true;
    const struct {
        int month;
        int day;
        int nextMonth;
    } turns[] = {{1, 5, 2}, {12, 31, 1}, {2, 28, 3}};
    for (const auto& turn : turns) {
        clock.month = turn.month;
        // Brings the stored month to this turn's start, since the turn before left another month
        // behind. Only then is the day planted, or this reset would wipe it.
        manager->resetMonthlyEventIfNewMonth();
        store()->setIntegerForKey("KEY_MONTHLY_EVENT_ATTEND_DAY", turn.day);
        manager->resetMonthlyEventIfNewMonth();
        EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_ATTEND_DAY", -1), turn.day) << "the same month";
        clock.month = turn.nextMonth;
        manager->resetMonthlyEventIfNewMonth();
        EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_ATTEND_DAY", -1), -1) << turn.month << " to " << turn.nextMonth;
    }
}

// The same month a year later is a new month for the monthly event: its counters start over.
// Settings kept before the year was stored keep their counters within the month.
TEST_F(ShellTest, TheSameMonthOfAnotherYearStartsTheMonthlyEventOver) {
    GameManager* manager = game();
    clock.received = true;
    const struct {
        int64_t first, then; // 2026-12-24 12:00, 2026-12-31 23:59:59, 2027-12-01 00:00 UTC
        bool yearKept;
        int progressAfter;
    } cases[] = {
        {1798113600, 1798761599, true, 7},
        {1798113600, 1827619200, true, 0},
        {1798113600, 1827619200, false, 7},
    };
    for (const auto& c : cases) {
        clock.month = 12;
        clock.time = c.first;
        // A month that matches no real one forces the next reset, so progress from the case before
        // is cleared and adding 7 gives exactly 7.
        store()->setIntegerForKey("KEY_MONTHLY_EVENT_INFO_MONTH", -1);
        manager->resetMonthlyEventIfNewMonth();
        // Imitates settings saved before the year was stored. It has to follow the reset, which
        // writes the year, and come before the next one, which compares it.
        if (!c.yearKept) store()->deleteValueForKey("KEY_MONTHLY_EVENT_INFO_YEAR");
        manager->addMonthlyEventProgress(4, 7);
        // clock.month stays 12 throughout, so only the time can tell one December from the next.
        clock.time = c.then;
        manager->resetMonthlyEventIfNewMonth();
        EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_4", -1), c.progressAfter)
            << c.first << " then " << c.then << (c.yearKept ? "" : " with no year kept");
    }
}

TEST_F(ShellTest, MonthlyEventsFollowTheServerMonth) {
    GameManager* manager = game();
    // At -1 an event takes no more progress: adding 5 leaves it at -1 until a new month sets it
    // back to 0. Event 4 adds up normally, 5 + 2 = 7.
    store()->setIntegerForKey("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_3", -1);
    manager->addMonthlyEventProgress(3, 5);
    EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_3", 0), -1);
    manager->addMonthlyEventProgress(4, 5);
    manager->addMonthlyEventProgress(4, 2);
    EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_4", 0), 7);
    clock.month = 5;
    // Without an answer from the server the month is not trusted and nothing is stored, even
    // though the clock already says 5.
    manager->resetMonthlyEventIfNewMonth(); // no server time yet
    EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_MONTH", -1), -1);
    clock.received = true;
    manager->resetMonthlyEventIfNewMonth();
    EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_MONTH", -1), 5);
    EXPECT_EQ(store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_3", 9), 0);
    EXPECT_EQ(manager->getMonthlyEventHero(), 72);
    clock.month = 1;
    clock.day = 15;
    // The middle event changes hero within the month: the 15th still belongs to the first half and
    // the 16th to the second. Month 0 has no event and gives -1.
    EXPECT_EQ(manager->getMidMonthEventHero(), 75);
    clock.day = 16;
    EXPECT_EQ(manager->getMidMonthEventHero(), 76);
    clock.month = 0;
    EXPECT_EQ(manager->getMidMonthEventHero(), -1);
    EXPECT_EQ(manager->getMonthlyEventHero(), -1);
    EXPECT_EQ(GameManager::getMonthlyEventGoal(7), 400);
    EXPECT_EQ(GameManager::getMonthlyEventGoal(12), 100);
}

TEST_F(ShellTest, CampaignChestTimersRunOnTheServerClock) {
    GameManager* manager = game();
    // With no time set on the clock the full 3 hours are reported and the server is asked for the
    // time.
    EXPECT_EQ(manager->getCampaignChestSecondsLeft(0), 10800);
    EXPECT_EQ(clock.requests, 1);
    clock.time = 1700000000;
    manager->saveTime("KEY_CAMPAIGN_CHEST_GET_TIME_0", clock.time - 600);
    EXPECT_EQ(manager->getCampaignChestSecondsLeft(0), 10200);
    manager->saveTime("KEY_CAMPAIGN_CHEST_GET_TIME_0", clock.time - 4 * 3600);
    // Four hours after the chest was taken the wait is over by one hour, and the result says so as
    // -3600 instead of stopping at 0. Callers should test for zero or less.
    EXPECT_EQ(manager->getCampaignChestSecondsLeft(0), -3600);
    EXPECT_LT(manager->getCampaignChestSecondsLeft(1), -1000000); // never taken
    // A saved time in the future would mean a wait of 5 hours. The call pulls it back to the
    // present and saves that, so the wait is 3 hours at most and then runs down normally: 5 s
    // later 10795 are left.
    manager->saveTime("KEY_CAMPAIGN_CHEST_GET_TIME_2", clock.time + 2 * 3600);
    EXPECT_EQ(manager->getCampaignChestSecondsLeft(2), 10800);
    EXPECT_EQ(manager->loadTime("KEY_CAMPAIGN_CHEST_GET_TIME_2"), clock.time);
    clock.time += 5;
    EXPECT_EQ(manager->getCampaignChestSecondsLeft(2), 10795);
}

// There are 36 stages, 0 to 35, and after the last one the rotation starts again at 0. A day count
// of 40 is one full round and 4 more, which gives stage 4.
TEST_F(ShellTest, StageRotationStaysOnDayZero) {
    GameManager* manager = game();
    EXPECT_EQ(manager->getNextStage(), 0);
    store()->setIntegerForKey("LastClearStage", 34);
    EXPECT_EQ(manager->getNextStage(), 35);
    store()->setIntegerForKey("LastClearStage", 35);
    EXPECT_EQ(manager->getNextStage(), 0);
    store()->setIntegerForKey("DayCount", 40);
    EXPECT_EQ(manager->getNextStage(), 4);
}

TEST_F(ShellTest, RuleTables) {
    // The name is no guide here: type 38 is called "underground bunker" but does not count as a
    // building, while 12, the "watcher tower", does.
    for (int type : {44, 38, 39, 0, 47}) EXPECT_FALSE(GameManager::isBuilding(type)) << type;
    for (int type : {5, 12, 28, 29, 32, 33, 41, 42, 43, 46}) EXPECT_TRUE(GameManager::isBuilding(type)) << type;
    EXPECT_TRUE(GameManager::getBuildingSize(32).equals(ember::Size(1, 1)));
    EXPECT_TRUE(GameManager::getBuildingSize(7).equals(ember::Size(4, 3)));
    EXPECT_TRUE(GameManager::getBuildingSize(46).equals(ember::Size(3, 2)));
    EXPECT_EQ(GameManager::getUnitBaseHp(11), 50000);
    // A type with no entry of its own gets 60.
    EXPECT_EQ(GameManager::getUnitBaseHp(99), 60);
    EXPECT_EQ(GameManager::getUnitBaseAttack(26), 200);
    EXPECT_EQ(GameManager::getFoodCost(3), 4);
    EXPECT_EQ(game()->getStageMissionType(3), 4);
    EXPECT_EQ(game()->getStageMissionType(12), 0);
    // Set last because it overrides the stage's own mission: stage 3 goes from 4 to 0.
    game()->isColosseum = true;
    EXPECT_EQ(game()->getStageMissionType(3), 0);
}

// Heroes run from 47 to 91, and the types just outside, 46 and 92, have an empty skeleton name.
// Types that are not heroes still get an answer from the other tables, such as style 0 and grade
// stat 10 for type 1, so those calls cannot be used to tell whether a unit is a hero.
TEST(HeroTables, SkeletonsStylesRaritiesAndGrades) {
    EXPECT_EQ(GameManager::getSkeletonFileName(46), "");
    EXPECT_EQ(GameManager::getSkeletonFileName(92), "");
    EXPECT_EQ(GameManager::getSkeletonFileName(47), "orc");
    EXPECT_EQ(GameManager::getSkeletonFileName(68), "werewolf");
    EXPECT_EQ(GameManager::getSkeletonFileName(91), "golem");
    EXPECT_EQ(GameManager::getHeroAttackStyle(56), 5);
    EXPECT_EQ(GameManager::getHeroAttackStyle(64), 6);
    EXPECT_EQ(GameManager::getHeroAttackStyle(1), 0);
    EXPECT_EQ(GameManager::getGradeStat(56, 2), 41);
    EXPECT_EQ(GameManager::getGradeStat(1, 0), 10);
    EXPECT_EQ(GameManager::getRarityColor(5), ember::Color3B(255, 255, 255));
    EXPECT_EQ(GameManager::getRarityColor(2), ember::Color3B(0, 180, 241));
}
