#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/CustomMap.h"
#include "game/battle/Movable.h"
#include "game/battle/WorldHud.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "support/FuzzSeeds.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "support/TestPaths.h"
#include "tests/game/LocalAccount.h"

namespace {

// The template the custom maps are played on is 70 x 70 tiles.
constexpr int kTemplateWidth = 70;
constexpr int kTemplateHeight = 70;

// Keeps the last message the world shows.
struct MessageHud : WorldHud {
    ember::Node* showMessage(const std::string& text) override {
        message = text;
        return nullptr;
    }
    void showBattleEndResult(bool won) override { result = won ? "won" : "lost"; }
    std::string message;
    std::string result;
};

class CustomMapTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        game()->stageIndex = -5;
        game()->customMapText.clear();
    }
    void TearDown() override {
        game()->customMapText.clear();
        BattleTest::TearDown();
    }

    // A world on the template with the text handed over, run for a few updates.
    void play(const std::string& text, int updates = 3) {
        testing_support::recordFuzzSeed("CustomMapFuzz", text);
        game()->customMapText = text;
        makeWorld();
        hud.message.clear();
        hud.result.clear();
        world->hud = &hud;
        world->loadMap(-5);
        ASSERT_NE(world->tileMap, nullptr);
        for (int i = 0; i < updates; ++i) world->tick(1.0f / 60.0f);
    }

    bool ticking() const {
        return ember::Director::getInstance()->getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(HelloWorld::tick),
                                                                           world);
    }

    std::vector<Movable*> units() const {
        std::vector<Movable*> all;
        for (const ember::Vector<Movable*>* list :
             {&world->ownUnits, &world->enemyUnits, &world->neutralUnits, &world->recruitableUnits, &world->newUnits})
            for (Movable* unit : *list) all.push_back(unit);
        return all;
    }

    Movable* unitAt(int type, int side, int column, int row) const {
        return unitAtPoint(type, side, world->tileToPosition(static_cast<float>(column), static_cast<float>(row)));
    }
    Movable* unitAtPoint(int type, int side, const ember::Vec2& point) const {
        for (Movable* unit : units())
            if (unit->unitType == type && unit->side == side && unit->getPosition() == point) return unit;
        return nullptr;
    }

    Movable* firstOf(int type, int side) const {
        for (Movable* unit : units())
            if (unit->unitType == type && unit->side == side) return unit;
        return nullptr;
    }

    int decoAt(int column, int row) const {
        return static_cast<int>(
            world->decoLayer->getTileGIDAt(ember::Vec2(static_cast<float>(column), static_cast<float>(row))));
    }

    MessageHud hud;

    static CustomMap emptyMap(int width, int height) {
        CustomMap map;
        map.width = width;
        map.height = height;
        map.tiles.assign(static_cast<size_t>(width * height), 0);
        return map;
    }
};

TEST_F(CustomMapTest, ReadsUnitsOfEverySideOntoTheTemplate) {
    // The example of the editor's format: one catapult and empty sections closed by "|".
    ASSERT_NO_FATAL_FAILURE(play("10/10_0/100_3/4/5|_|_|_|"));
    Movable* catapult = unitAt(3, 0, 4, 5);
    ASSERT_NE(catapult, nullptr);
    EXPECT_EQ(catapult->getTag(), 54);
    EXPECT_TRUE(game()->customMapText.empty());
    EXPECT_EQ(world->customMapWidth, 10);
    EXPECT_EQ(world->customMapHeight, 10);
    EXPECT_TRUE(ticking());
    EXPECT_TRUE(hud.message.empty());

    CustomMap map = emptyMap(10, 10);
    // Records: type, column, row, and for the enemy its order state and delay.
    map.units[CustomMap::ENEMY] = {{1, 9, 4, 3, -3}, {29, 1, 1, 0, 4}};
    map.units[CustomMap::PLAYER] = {{7, 5, 1}, {29, 5, 6}};
    map.units[CustomMap::THIRD_SIDE] = {{2, 4, 9}};
    map.units[CustomMap::NEUTRAL] = {{11, 0, 6}, {22, 9, 9}};
    // One update reads the map, before the units act on it.
    ASSERT_NO_FATAL_FAILURE(play(map.write(), 1));

    Movable* swordman = unitAt(1, 1, 9, 4);
    ASSERT_NE(swordman, nullptr);
    EXPECT_EQ(swordman->orderState, CustomMap::kAttackState);
    EXPECT_EQ(swordman->attackTriggerSeconds, 180);
    EXPECT_EQ(swordman->getTag(), 49);
    ASSERT_NE(unitAt(2, 3, 4, 9), nullptr);

    // An enemy headquarters stays one and spawns two orcs every |delay| minutes.
    Movable* hq = firstOf(29, 1);
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(hq->spawnType, 23);
    EXPECT_EQ(hq->spawnCount, 2);
    EXPECT_EQ(hq->spawnIntervalSeconds, 240);
    EXPECT_TRUE(hq->isActive);
    Movable* ownHq = firstOf(29, 0);
    ASSERT_NE(ownHq, nullptr);
    EXPECT_EQ(ownHq->spawnType, -1);

    // Buildings stand at the centre of their footprint, which blocks the walk grid.
    const ember::Vec2 corner = world->tileToPosition(5.0f, 1.0f);
    Movable* castle = unitAtPoint(7, 0, corner + ember::Vec2(75.0f, -50.0f));
    ASSERT_NE(castle, nullptr);
    EXPECT_EQ(castle->getTag(), 15);
    EXPECT_GT(game()->walkGrid[5][1], 0);
    EXPECT_GT(game()->walkGrid[8][3], 0);
    // The camera centres the player's castle.
    EXPECT_FLOAT_EQ(world->getPositionX(),
                    world->visibleSize.width * 0.5f + world->zoom * 50.0f - corner.x * world->zoom);

    Movable* mine = unitAtPoint(11, 2, world->tileToPosition(0.0f, 6.0f) + ember::Vec2(50.0f, -50.0f));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->getTag(), 0);
    // Other neutral objects keep their tile.
    EXPECT_NE(unitAt(22, 2, 9, 9), nullptr);

    // The text was read once: more updates build nothing more.
    const size_t count = units().size();
    for (int i = 0; i < 90; ++i) world->tick(1.0f / 30.0f);
    EXPECT_EQ(units().size(), count);
}

TEST_F(CustomMapTest, TreesFollowColumnsAsHighAsTheMap) {
    ASSERT_NO_FATAL_FAILURE(play(""));
    const size_t templateTrees = [&] {
        size_t n = 0;
        for (Movable* unit : units()) n += unit->unitType == 22 ? 1 : 0;
        return n;
    }();

    // 12 wide and 8 high: position 9 is column 1, row 1; the last position is column 11, row 7.
    CustomMap map = emptyMap(12, 8);
    map.tiles[9] = CustomMap::kTree;
    map.tiles[12 * 8 - 1] = CustomMap::kTree;
    ASSERT_NO_FATAL_FAILURE(play(map.write()));
    size_t trees = 0;
    for (Movable* unit : units()) trees += unit->unitType == 22 ? 1 : 0;
    EXPECT_EQ(trees, templateTrees + 2);
    Movable* tree = unitAt(22, 2, 1, 1);
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->facesTarget);
    EXPECT_NE(unitAt(22, 2, 11, 7), nullptr);
    EXPECT_EQ(decoAt(1, 1), CustomMap::kTree);
    EXPECT_EQ(decoAt(11, 7), CustomMap::kTree);
    // Trees block the walk grid.
    EXPECT_GT(game()->walkGrid[1][1], 0);
}

TEST_F(CustomMapTest, BadMapsAreRefusedWithoutBuildingAnything) {
    ASSERT_NO_FATAL_FAILURE(play(""));
    const size_t templateUnits = units().size();

    const CustomMap good = emptyMap(10, 10);
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"one section", "garbage"},
        {"five sections", "10/10_0/100_3/4/5|_|_|"},
        {"seven sections", good.write() + "_|"},
        {"one size field", "10_0/100_3/4/5|_|_|_|"},
        {"three size fields", "10/10/3_0/100_3/4/5|_|_|_|"},
        {"width 0", "0/10_0/1_3/0/0|_|_|_|"},
        {"height 0", "10/0_0/1_3/0/0|_|_|_|"},
        {"negative width", "-5/10_0/1_3/0/0|_|_|_|"},
        {"over 100", "101/10_0/100_3/4/5|_|_|_|"},
        {"wider than the template", "41/10_0/100_3/4/5|_|_|_|"},
        {"higher than the template", "10/31_0/100_3/4/5|_|_|_|"},
        {"a tile run of one field", "10/10_0/100|49_3/4/5|_|_|_|"},
        {"a tile run of three fields", "10/10_0/100/1_3/4/5|_|_|_|"},
        {"an empty tile section", "10/10__3/4/5|_|_|_|"},
        {"tile runs past the map", "10/10_0/99|49/2_3/4/5|_|_|_|"},
        {"a huge tile run", "10/10_0/2147483647_3/4/5|_|_|_|"},
        {"runs adding up past the map", "10/10_0/2147483647|0/2147483647_|_|_|_|"},
        {"a negative tile value", "10/10_-49/100_|_|_|_|"},
        {"a player record of two fields", "10/10_0/100_3/4|_|_|_|"},
        {"a player record of four fields", "10/10_0/100_3/4/5/6|_|_|_|"},
        {"an enemy record of three fields", "10/10_0/100_|_|_1/6/7|_|"},
        {"an enemy record of four fields", "10/10_0/100_|_|_1/2/6/7|_|"},
        {"a neutral record of two fields", "10/10_0/100_|_|_|_11/3|"},
        {"a negative type", "10/10_0/100_-3/4/5|_|_|_|"},
        {"a negative column", "10/10_0/100_3/-4/5|_|_|_|"},
        {"a negative row", "10/10_0/100_|_|_1/2/3/6/-7|_|"},
        {"a column past the width", "10/10_0/100_|_3/10/5|_|_|"},
        {"a row past the height", "10/10_0/100_|_|_|_11/3/10|"},
        {"a delay too long to count in seconds", "10/10_0/100_|_|_29/0/-2147483647/1/1|_|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(play(c.text));
        EXPECT_TRUE(game()->customMapText.empty());
        EXPECT_EQ(units().size(), templateUnits);
        EXPECT_FALSE(ticking()) << "the battle must not start";
        EXPECT_FALSE(hud.message.empty()) << "the player is told";
    }
}

TEST_F(CustomMapTest, ReaderKeepsWhatTheWriterWrote) {
    CustomMap map = emptyMap(7, 5);
    map.tiles[3] = map.tiles[4] = CustomMap::kTree;
    map.units[CustomMap::PLAYER] = {{3, 4, 2}};
    map.units[CustomMap::ENEMY] = {{29, 6, 4, 1, -2}};
    map.units[CustomMap::NEUTRAL] = {{11, 0, 0}};
    const std::string text = map.write();
    EXPECT_EQ(text, "7/5_0/3|49/2|0/30_3/4/2|__29/1/-2/6/4|_11/0/0|");
    CustomMap back;
    std::string error;
    ASSERT_TRUE(CustomMap::read(text, kTemplateWidth, kTemplateHeight, back, error)) << error;
    EXPECT_EQ(back.tiles, map.tiles);
    ASSERT_EQ(back.units[CustomMap::ENEMY].size(), 1u);
    EXPECT_EQ(back.units[CustomMap::ENEMY][0].delay, -2);
    EXPECT_EQ(back.units[CustomMap::ENEMY][0].x, 6);
    EXPECT_TRUE(back.units[CustomMap::THIRD_SIDE].empty());
    // A run of no tiles adds nothing; the runs must cover the map exactly, none negative.
    ASSERT_TRUE(CustomMap::read("3/3_0/0|49/9____", kTemplateWidth, kTemplateHeight, back, error)) << error;
    EXPECT_EQ(back.tiles, std::vector<int>(9, CustomMap::kTree));
    EXPECT_FALSE(CustomMap::read("3/3_49/-2|0/11____", kTemplateWidth, kTemplateHeight, back, error));
    EXPECT_FALSE(CustomMap::read("3/3_49/1_|_|_|_|", kTemplateWidth, kTemplateHeight, back, error));
}

// The castle's delay is the minutes between its waves; the editor's 0 would be a wave a frame.
TEST_F(CustomMapTest, AnOrcCastleSendsItsWavesAtLeastAMinuteApart) {
    const struct { int delay, seconds; } cases[] = {{0, 60}, {1, 60}, {-3, 180}, {2, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        CustomMap map = emptyMap(30, 30);
        map.units[CustomMap::PLAYER] = {{1, 2, 25}};
        map.units[CustomMap::ENEMY] = {{CustomMap::kWaveCastle, 20, 5, -1, c.delay}};
        ASSERT_NO_FATAL_FAILURE(play(map.write(), 1));
        Movable* castle = firstOf(CustomMap::kWaveCastle, 1);
        ASSERT_NE(castle, nullptr);
        EXPECT_EQ(castle->spawnIntervalSeconds, c.seconds);
        if (c.delay != 0) continue;
        // Two seconds into a battle on the castle of 0 minutes: no orc has come out of it.
        for (int i = 0; i < 120; ++i) world->tick(1.0f / 60.0f);
        int orcs = 0;
        for (Movable* unit : units()) orcs += unit->side == 1 && !unit->isBuilding;
        EXPECT_EQ(orcs, 0);
    }
}

// The editor shows every enemy not set to attack as one that stays: it waits where it stands. One
// set to attack goes for the player once its minutes have passed.
TEST_F(CustomMapTest, OnlyAnEnemySetToAttackMovesAtThePlayer) {
    const struct {
        const char* what;
        int state, delay;
        bool attacks;
    } cases[] = {
        {"placed and left as it is", -1, 0, false},
        {"set to stay", 0, 0, false},
        {"set to stay with minutes left from an attack", 0, 2, false},
        {"another order state", 2, -3, false},
        {"set to attack at once", CustomMap::kAttackState, 0, true},
        {"set to attack after a minute", CustomMap::kAttackState, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CustomMap map = emptyMap(30, 30);
        map.units[CustomMap::PLAYER] = {{1, 2, 25}};
        map.units[CustomMap::ENEMY] = {{24, 20, 5, c.state, c.delay}};
        ASSERT_NO_FATAL_FAILURE(play(map.write(), 1));
        Movable* orc = firstOf(24, 1);
        ASSERT_NE(orc, nullptr);
        // A second of the battle.
        for (int i = 0; i < 60; ++i) world->tick(1.0f / 60.0f);
        EXPECT_EQ(orc->isWaveAttacker, c.attacks);
        EXPECT_EQ(orc->attackTriggerSeconds >= 0, c.state == CustomMap::kAttackState && !c.attacks)
            << orc->attackTriggerSeconds;
    }
}

// A map shared before the upload asked for the player's pieces may have none: its battle is lost at
// once, not left standing with nothing to win it or lose it.
TEST_F(CustomMapTest, AMapWithoutThePlayersPiecesIsLostAtOnce) {
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "with a piece of the player's" : "without");
        CustomMap map = emptyMap(30, 30);
        map.units[CustomMap::ENEMY] = {{24, 20, 5, 0, 0}};
        map.units[CustomMap::THIRD_SIDE] = {{1, 5, 5}};
        if (own) map.units[CustomMap::PLAYER] = {{1, 2, 25}};
        ASSERT_NO_FATAL_FAILURE(play(map.write()));
        EXPECT_EQ(world->battleEnded, !own);
        EXPECT_EQ(hud.result, own ? "" : "lost");
    }
}

// Without a castle the battle opens on the player's pieces: their middle at the screen's centre.
TEST_F(CustomMapTest, WithoutACastleTheBattleOpensOnThePlayersPieces) {
    CustomMap map = emptyMap(40, 40);
    map.units[CustomMap::PLAYER] = {{1, 20, 30}, {2, 24, 30}};
    map.units[CustomMap::ENEMY] = {{23, 35, 5, 3, 0}};
    ASSERT_NO_FATAL_FAILURE(play(map.write(), 1));
    const ember::Vec2 middle = (world->tileToPosition(20.0f, 30.0f) + world->tileToPosition(24.0f, 30.0f)) / 2.0f;
    const ember::Vec2 onScreen = world->getPosition() + middle * world->zoom;
    EXPECT_NEAR(onScreen.x, world->visibleSize.width / 2.0f, 1.0f);
    EXPECT_NEAR(onScreen.y, world->visibleSize.height / 2.0f, 1.0f);
}

// A map shared before the editor checked footprints may hold overlapping buildings: the first
// stands, the one over it is left out, and the rest of the map is played.
TEST_F(CustomMapTest, ABuildingOverAnotherIsLeftOutAndTheRestIsPlayed) {
    CustomMap map = emptyMap(30, 30);
    map.tiles[5 * 30 + 6] = map.tiles[9 * 30 + 9] = CustomMap::kTree;
    map.units[CustomMap::PLAYER] = {{7, 4, 4}, {6, 6, 5}, {1, 6, 8}, {9, 20, 20}, {2, 5, 5}};
    map.units[CustomMap::ENEMY] = {{CustomMap::kWaveCastle, 21, 21, -1, 1}, {23, 25, 25, 3, 0}, {24, 21, 21, 3, 0}};
    CustomMap read;
    std::string error;
    ASSERT_TRUE(CustomMap::read(map.write(), kTemplateWidth, kTemplateHeight, read, error)) << error;
    // The barracks' corner lies in the castle's 4 x 3, and so do the archer and the tree at
    // (5, 6); the swordsman stands clear of it; the enemy castle overlaps the farm of the other
    // section, and the orc in it stands inside the farm.
    ASSERT_EQ(read.units[CustomMap::PLAYER].size(), 3u);
    EXPECT_EQ(read.units[CustomMap::PLAYER][1].type, 1);
    ASSERT_EQ(read.units[CustomMap::ENEMY].size(), 1u);
    EXPECT_EQ(read.units[CustomMap::ENEMY][0].type, 23);
    EXPECT_EQ(read.tiles[5 * 30 + 6], 0);
    EXPECT_EQ(read.tiles[9 * 30 + 9], CustomMap::kTree);

    ASSERT_NO_FATAL_FAILURE(play(map.write()));
    EXPECT_TRUE(ticking());
    EXPECT_NE(firstOf(7, 0), nullptr);
    EXPECT_EQ(firstOf(6, 0), nullptr);
    EXPECT_NE(firstOf(9, 0), nullptr);
    EXPECT_EQ(firstOf(CustomMap::kWaveCastle, 1), nullptr);
    EXPECT_NE(firstOf(23, 1), nullptr);
    EXPECT_EQ(firstOf(2, 0), nullptr);
    EXPECT_EQ(firstOf(24, 1), nullptr);
    EXPECT_EQ(unitAt(22, 2, 5, 6), nullptr);
    EXPECT_NE(unitAt(22, 2, 9, 9), nullptr);
}

// Two players through the local game server: one uploads the map it drew, the other finds
// it in the list, downloads it and plays it.
class SharedCustomMapTest : public CustomMapTest {
protected:
    static void SetUpTestSuite() {
        static const std::string base = testing_support::makeTempDir("CustomMapServer");
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CustomMapTest::SetUp());
        server = std::make_unique<testing_support::LocalServer>();
        ASSERT_TRUE(server->isRunning());
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        game_test::useLocalServer(server->port());
        client = BuggyServerManager::getInstance();
        resetClient();
    }
    void TearDown() override {
        testing_support::pumpMainThread(5);
        server.reset();
        CustomMapTest::TearDown();
    }
    void resetClient() {
        client->networkError = false;
        client->mapUploadState = client->mapListState = client->mapDownloadState = -1;
        client->receivedMapList.clear();
        client->downloadedMapData.clear();
    }

    std::unique_ptr<testing_support::LocalServer> server;
    BuggyServerManager* client = nullptr;
};

TEST_F(SharedCustomMapTest, UploadedMapIsDownloadedAndPlayed) {
    CustomMap map = emptyMap(20, 12);
    for (int row = 0; row < 12; ++row) map.tiles[static_cast<size_t>(15 * 12 + row)] = CustomMap::kTree;
    map.units[CustomMap::PLAYER] = {{7, 2, 2}, {0, 3, 7}, {0, 4, 7}};
    map.units[CustomMap::ENEMY] = {{29, 10, 2, 0, 2}, {23, 12, 8, 1, 1}};
    map.units[CustomMap::NEUTRAL] = {{11, 6, 3}};
    const std::string drawn = map.write();

    // A map is its uploader's: the player registers first.
    auto* store = ember::UserDefault::getInstance();
    store->setStringForKey(BuggyServerManager::kSecretKey, "");
    store->setStringForKey("KEY_SAVED_ID", "");
    client->userId = "-1";
    client->registerUser("Ann");
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return !store->getStringForKey("KEY_SAVED_ID").empty(); }));
    store->setStringForKey("KEY_Name", "Ann");
    client->uploadMap("Forest pass", drawn);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return client->mapUploadState != -1; }));
    EXPECT_EQ(client->mapUploadState, 2);

    // The other player: a fresh store and client state.
    ember::UserDefault::destroyInstance();
    ember::host::UserDefaultsStore::resetStandard();
    std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
    resetClient();
    client->requestMapList(0);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return client->mapListState != -1; }));
    ASSERT_EQ(client->mapListState, 2);
    const std::string entry = client->receivedMapList.substr(0, client->receivedMapList.find(','));
    const std::string mapId = entry.substr(0, entry.find('_'));
    ASSERT_NE(entry.find("_Forest pass_"), std::string::npos) << entry;
    client->downloadMap(mapId);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return client->mapDownloadState != -1; }));
    ASSERT_EQ(client->mapDownloadState, 2);
    EXPECT_EQ(client->downloadedMapData, drawn);

    game()->playedMapId = mapId;
    ASSERT_NO_FATAL_FAILURE(play(client->downloadedMapData, 120));
    game()->playedMapId.clear();
    EXPECT_TRUE(ticking());
    for (int row = 0; row < 12; ++row) {
        SCOPED_TRACE(row);
        EXPECT_NE(unitAt(22, 2, 15, row), nullptr);
        EXPECT_EQ(decoAt(15, row), CustomMap::kTree);
    }
    EXPECT_NE(unitAtPoint(7, 0, world->tileToPosition(2.0f, 2.0f) + ember::Vec2(75.0f, -50.0f)), nullptr);
    EXPECT_NE(firstOf(29, 1), nullptr);
    EXPECT_NE(unitAtPoint(11, 2, world->tileToPosition(6.0f, 3.0f) + ember::Vec2(50.0f, -50.0f)), nullptr);
    int workers = 0;
    for (Movable* unit : world->ownUnits)
        workers += unit->unitType == 0 && (unit->getTag() == 143 || unit->getTag() == 144) ? 1 : 0;
    EXPECT_EQ(workers, 2);
    // After the updates the units have joined their sides' lists.
    EXPECT_NE(std::find(world->enemyUnits.begin(), world->enemyUnits.end(), firstOf(23, 1)), world->enemyUnits.end());
}

} // namespace
