/*
 * Checks what loading a map makes of a battle world: units and buildings, gates, way points, the
 * opening camera, fog and minimap. A test writes a small tile map or copies a bundled one into the
 * fixture's folder, sets the shared game state, makes a world and loads the map, then reads the
 * lists the setup filled. Stage index, game mode and stored settings must be in place before the
 * load, because the setup acts on them. Grids are indexed row first with row 0 at the top, while
 * positions are in points with y growing upwards and 50 points to a tile. No update runs between
 * load and check unless the test calls one, so freshly made units are still in newUnits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Animation.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/AnimationFrame.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/Fog.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/server/MultiplayManager.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "support/BuildPaths.h"

namespace {

// The rows also fix which input wins when several could apply: the second row has battle type 12
// together with mode -4 and still yields the arena, while mode -4 with battle type 0 yields the
// single map numbered by the fourth field. Stage 4 appears twice to show that the colosseum flag
// alone changes the file.
TEST(MapFiles, ChosenBySituation) {
    struct Case {
        int battleType, gameMode, stage, single;
        bool colosseum;
        const char* file;
    };
    const Case cases[] = {
        {6, 0, 3, 0, false, "heroesArena.tmx"},
        {12, -4, 3, 0, false, "heroesArena.tmx"},
        {0, -4, 3, 2, false, "battleSingle2.tmx"},
        {0, 0, -1, 0, false, "battleLobby.tmx"},
        {0, -3, 3, 0, false, "battleLobby.tmx"},
        {0, 1, 12, 0, false, "stage12Intro.tmx"},
        {0, 0, -5, 0, false, "stage_70_templete.tmx"},
        {0, 0, 4, 0, true, "colosseum4.tmx"},
        {0, 0, 4, 0, false, "stage4.tmx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelloWorld::mapFileFor(c.battleType, c.gameMode, c.stage, c.single, c.colosseum), c.file);
}

// Shared by the tests that load a small map written on the spot. A test writes its grids first,
// then calls load(), because the world reads the file during loadMap.
class MapSetupTest : public BattleTest {
protected:
    // 12 x 10 tiles: markers of the player's and the enemy's units and buildings, trees,
    // three gates, way points, water and rock.
    void writeStage() {
        // Zero means an empty tile. The soil starts as GID 1 throughout, plain ground, so that the
        // single water tile set below is the one soil tile expected to block walking.
        auto unit = grid(12, 10);
        auto deco = grid(12, 10);
        auto soil = grid(12, 10, 1);
        unit[1][1] = 59;   // the player's castle, 4 x 3 from tile (1, 1)
        unit[5][1] = 9;    // swordman
        unit[5][2] = 10;   // archer
        unit[6][2] = 8;    // worker
        unit[1][8] = 99;   // enemy castle
        unit[6][9] = 19;   // orc axe with a random offset
        unit[7][9] = 29;   // zombie that keeps chasing
        unit[8][1] = 62;   // support way point
        unit[8][2] = 130;  // hero way point
        unit[9][5] = 61;   // gate 0
        unit[9][6] = 61;   // gate 1
        unit[9][7] = 61;   // gate 2: on by default
        unit[8][8] = 57;   // gold mine
        unit[0][11] = 200; // no meaning: removed, nothing made
        deco[7][5] = 50;   // trees
        deco[7][6] = 50;
        soil[9][0] = 143; // water
        writeMap("stage1.tmx", 12, 10, {{"unit", unit}, {"stage", grid(12, 10, 1)}, {"soil", soil}, {"deco", deco}});
    }

    // The ASSERT in here returns from this helper alone. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that a failed load also ends the test before it touches a null
    // tileMap. The argument stays 1 even in the raid tests, which change the game's stage index
    // instead.
    void load() {
        makeWorld();
        world->loadMap(1);
        ASSERT_NE(world->tileMap, nullptr);
    }

    // Returns the first match in newUnits, or null if there is none. It finds units just after a
    // load, before a world update has moved them into the side lists. In these tests side 0 is the
    // player, 1 the enemy and 2 belongs to the neutral mines.
    Movable* findUnit(int type, int side) {
        for (Movable* unit : world->newUnits)
            if (unit->unitType == type && unit->side == side) return unit;
        return nullptr;
    }
};

TEST_F(MapSetupTest, MarkersBecomeUnitsBuildingsAndWayPoints) {
    writeStage();
    ASSERT_NO_FATAL_FAILURE(load());
    HelloWorld* w = world;
    EXPECT_TRUE(w->mapSizeInTiles.equals(ember::Size(12.0f, 10.0f)));
    // 12 columns and 10 rows of 50 points give 600 by 500.
    EXPECT_EQ(w->mapPixelSize[0], 600);
    EXPECT_EQ(w->mapPixelSize[1], 500);

    Movable* castle = findUnit(7, 0);
    ASSERT_NE(castle, nullptr);
    EXPECT_TRUE(castle->isBuilding);
    EXPECT_TRUE(castle->isActive);
    // P of tile (1, 1) is (75, 425); the castle stands at P + (75, -50).
    EXPECT_EQ(castle->getPosition(), ember::Vec2(150.0f, 375.0f));
    // The footprint is kept in tiles, its corner being the marker's own tile. Columns 1 to 4 span
    // 50 to 250 points and rows 1 to 3 span 450 down to 300, whose middle is the (150, 375)
    // checked above.
    EXPECT_EQ(castle->footprintTile, ember::Vec2(1.0f, 1.0f));
    EXPECT_EQ(castle->footprintSize, ember::Vec2(4.0f, 3.0f));
    EXPECT_EQ(w->foodCap, 6);
    // walkGrid is indexed column first, the other way round from the grids in writeStage. The
    // castle blocks columns 1 to 4 and rows 1 to 3, and column 5 right beside it must stay free.
    for (int x = 1; x < 5; ++x)
        for (int y = 1; y < 4; ++y) EXPECT_EQ(game()->walkGrid[x][y], 1) << x << "," << y;
    EXPECT_EQ(game()->walkGrid[5][1], 0);

    ASSERT_NE(findUnit(1, 0), nullptr);
    EXPECT_EQ(findUnit(1, 0)->getPosition(), w->tileToPosition(1, 5));
    EXPECT_EQ(findUnit(1, 0)->animationName, "swordman");
    ASSERT_NE(findUnit(2, 0), nullptr);
    ASSERT_NE(findUnit(0, 0), nullptr);
    EXPECT_EQ(findUnit(0, 0)->animationName, GameManager::getUnitName(0));
    ASSERT_NE(findUnit(7, 1), nullptr);
    Movable* axe = findUnit(23, 1);
    ASSERT_NE(axe, nullptr);
    // The scatter is random, so only its range can be checked: up to 20 points to either side and
    // up to 40 points down from the tile's centre, with the upper bounds excluded.
    ember::Vec2 offset = axe->getPosition() - w->tileToPosition(9, 6);
    EXPECT_GE(offset.x, -20.0f);
    EXPECT_LT(offset.x, 20.0f);
    EXPECT_GE(offset.y, -40.0f);
    EXPECT_LT(offset.y, 0.0f);
    Movable* zombie = findUnit(30, 1);
    ASSERT_NE(zombie, nullptr);
    EXPECT_TRUE(zombie->keepsChasing);
    // The speed varies from zombie to zombie, so the test accepts 191 to 250 instead of one value.
    EXPECT_LE(zombie->speed, 250);
    EXPECT_GT(zombie->speed, 190);

    Movable* mine = findUnit(11, 2);
    ASSERT_NE(mine, nullptr);
    // The tag is the mine's own count, which starts at 0, whereas unitId below runs through trees
    // and mines together: the trees at columns 5 and 6 take 0 and 1, so the mine at column 8 gets
    // 2.
    EXPECT_EQ(mine->getTag(), 0);
    // Trees and mines count together, column by column: the trees of column 5 and 6 first.
    EXPECT_EQ(mine->unitId, 2);
    int trees = 0;
    for (Movable* unit : w->newUnits)
        if (unit->unitType == 22) {
            ++trees;
            EXPECT_FALSE(unit->facesTarget);
            // Trees come in the order they were numbered, so the running count less one is the id
            // expected of each.
            EXPECT_EQ(unit->unitId, trees - 1);
        }
    EXPECT_EQ(trees, 2);
    // The tree's tile was written as 50 and reads 49 after the setup. The layer itself is hidden,
    // since the trees are now units of their own.
    EXPECT_EQ(w->decoLayer->getTileGIDAt({5, 7}), 49u);
    EXPECT_FALSE(w->decoLayer->isVisible());

    // The support way point at row 8, column 1 becomes a path point at that tile's centre. The
    // hero way point goes to spawnPoints, and it survives because the player has a building on
    // this map.
    ASSERT_EQ(w->supportPoints->count(), 1u);
    EXPECT_EQ(w->supportPoints->getControlPointAtIndex(0), w->tileToPosition(1, 8));
    ASSERT_EQ(w->spawnPoints->count(), 1u);

    // Gates: only the third is on, its tile blocked with GID 138.
    ASSERT_EQ(w->blockers.size(), 3u);
    EXPECT_EQ(w->decoLayer->getTileGIDAt({5, 9}), 0u);
    EXPECT_EQ(w->decoLayer->getTileGIDAt({7, 9}), 138u);
    // A gate's name is its column and row, so the third gate at column 7, row 9 is "7_9". Gates
    // that are off are kept in the list too, which is why it holds three.
    EXPECT_EQ(w->blockers.at(2)->getName(), "7_9");
    EXPECT_EQ(w->blockers.at(0)->getLocalZOrder(), -1000);
    EXPECT_EQ(game()->walkGrid[0][9], 1); // water

    // Every marker tile is gone and the start bonus paid.
    ember::TMXLayer* markers = w->tileMap->getLayer("unit");
    // This includes the marker 200, which stands for nothing: it has to be cleared like the
    // others, or its tile would show on the battlefield.
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 10; ++y) EXPECT_EQ(markers->getTileGIDAt(ember::Vec2(x, y)), 0u);
    EXPECT_EQ(w->gold, 1500);
    EXPECT_EQ(w->lumber, 1000);
    EXPECT_TRUE(w->hadBuildingsAtStart);
}

// The first stage opens with the camera on its start point, which stands in the middle of the view
// unless that shows more than the clamp's 500-point margin beyond the map's edge.
TEST_F(MapSetupTest, TheFirstStagesStartCameraCentresItsStartPoint) {
    // The start camera depends on the game's stage index as well as on the map that is loaded, so
    // both are set to stage 0.
    game()->stageIndex = 0;
    const ember::Size view = ember::Director::getInstance()->getVisibleSize();
    const struct {
        const char* where;
        int column, row;
    } starts[] = {{"left edge", 0, 5}, {"middle", 6, 5}, {"right edge", 11, 5}, {"top", 6, 0}, {"corner", 11, 9}};
    // The edge and corner points pull the camera towards the margins, while the middle one does so
    // least. A fresh world per point keeps one camera position from leaking into the next case.
    for (const auto& start : starts) {
        auto unit = grid(12, 10);
        unit[start.row][start.column] = 63;
        writeMap("stage0.tmx", 12, 10, {{"unit", unit}, {"stage", grid(12, 10, 1)}, {"soil", grid(12, 10, 1)}});
        makeWorld();
        world->loadMap(0);
        ASSERT_NE(world->tileMap, nullptr) << start.where;
        const float zoom = world->zoom;
        // The camera is the world node's own position in screen points, so the map's size has to
        // be scaled by the zoom before the two are compared.
        const ember::Size map(600.0f * zoom, 500.0f * zoom);
        const ember::Vec2 point =
            world->tileToPosition(static_cast<float>(start.column), static_cast<float>(start.row));
        // Horizontally the tile's centre is expected 50 map points right of the view's middle,
        // vertically right in the middle. The tile at column 6 has its centre at x = 325, so at
        // zoom 1 the world stands at half the view's width less 275.
        const ember::Vec2 centred(view.width / 2.0f + zoom * 50.0f - point.x * zoom,
                                  view.height / 2.0f - point.y * zoom);
        // The order of the two limits matters when the map is small. With a view 2000 wide and a
        // map 600 wide the lower limit is 2000 - 600 - 500 = 900, above the upper limit of 500. As
        // max is applied last, 900 wins for each start point.
        const ember::Vec2 expected(std::max(std::min(centred.x, 500.0f), view.width - map.width - 500.0f),
                                   std::max(std::min(centred.y, 500.0f), view.height - map.height - 500.0f));
        EXPECT_NEAR(world->getPositionX(), expected.x, 0.5f) << start.where;
        EXPECT_NEAR(world->getPositionY(), expected.y, 0.5f) << start.where;
    }
}

// Every stage opens on its start point, on a phone's and a tablet's screen: the view stands at most
// the clamp's margin past the map's edges, with the player's castle in sight (the HUD's tests say
// where on the screen).
class StageStartCameraTest : public BattleTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // The test parameter is a screen size, width then height, and goes to the fixture before its
    // SetUp runs. A test that reads the visible size therefore gets the one that belongs to its
    // screen.
    StageStartCameraTest() : BattleTest(GetParam().first, GetParam().second) {}
};

TEST_P(StageStartCameraTest, EveryStageOpensOnItsStartPoint) {
    const ember::Size view = ember::Director::getInstance()->getVisibleSize();
    // The maps other tests wrote stand first on the search path: the bundle's are put over them.
    const std::filesystem::path written =
        std::filesystem::path(ember::FileUtils::getInstance()->fullPathForFilename("battleTiles.png")).parent_path();
    for (int stage = 0; stage <= 35; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        const std::string file = "stage" + std::to_string(stage) + ".tmx";
        // Overwriting is needed because an earlier test may have left a map of the same name in
        // this folder, and copy_file would throw on it.
        std::filesystem::copy_file(std::string(EMBER_BUNDLE_DIR) + "/tilemap/" + file, written / file,
                                   std::filesystem::copy_options::overwrite_existing);
        game()->stageIndex = stage;
        game()->gameMode = 0;
        makeWorld();
        world->loadMap(stage);
        ASSERT_NE(world->tileMap, nullptr);
        const ember::Vec2 camera = world->getPosition();
        // 50 points per tile times the zoom gives the map's size on the screen, the same measure
        // as the camera's position.
        const ember::Size map(50.0f * world->mapSizeInTiles.width * world->zoom,
                              50.0f * world->mapSizeInTiles.height * world->zoom);
        // A camera x of 0 puts the map's left edge on the screen's left edge, and view.width -
        // map.width does the same on the right. The opening view may go 500 points past either
        // one, and likewise at the bottom and the top.
        EXPECT_LE(camera.x, 500.0f) << "too far left of the map";
        EXPECT_GE(camera.x, view.width - map.width - 500.0f) << "too far right of the map";
        EXPECT_LE(camera.y, 500.0f) << "too far below the map";
        EXPECT_GE(camera.y, view.height - map.height - 500.0f) << "too far above the map";
        Movable* castle = nullptr;
        for (Movable* unit : world->newUnits)
            if (unit->side == 0 && unit->unitType == 7) castle = unit;
        ASSERT_NE(castle, nullptr);
        // A world point lands on the screen at its position times the zoom plus the world node's
        // position.
        const ember::Vec2 castleShown = castle->getPosition() * world->zoom + camera;
        EXPECT_TRUE(castleShown.x > 0.0f && castleShown.x < view.width && castleShown.y > 0.0f &&
                    castleShown.y < view.height)
            << "the castle is out of sight at " << castleShown.x << ", " << castleShown.y;
        dropWorld();
        // The copy would shadow the bundle's map for later tests, as this folder comes first on
        // the search path.
        std::filesystem::remove(written / file);
    }
}

// A view that opened past the map's edge scrolls back to where it was, and the screen's edge
// scrolls it only the way it points: it never snaps it back onto the map.
TEST_P(StageStartCameraTest, AViewPastTheMapsEdgeScrollsOnlyTheWayItIsScrolled) {
    const std::filesystem::path written =
        std::filesystem::path(ember::FileUtils::getInstance()->fullPathForFilename("battleTiles.png")).parent_path();
    std::filesystem::copy_file(std::string(EMBER_BUNDLE_DIR) + "/tilemap/stage1.tmx", written / "stage1.tmx",
                               std::filesystem::copy_options::overwrite_existing);
    game()->stageIndex = 1;
    game()->gameMode = 0;
    makeWorld();
    world->loadMap(1);
    ASSERT_NE(world->tileMap, nullptr);
    const ember::Vec2 start = world->getPosition();
    // A positive x means that a strip beyond the map's left edge is in view. Without it the checks
    // below would say nothing about scrolling from outside the map.
    ASSERT_GT(start.x, 0.0f) << "stage 2's base stands at the map's left edge";
    // The margin keeps start.x at 500 or less, so 700 less asks for -200 or lower, where the map's
    // left edge is off the screen. Coming back must restore the opening position exactly and not
    // stop at the edge.
    ember::Vec2 away = start - ember::Vec2(700.0f, 0.0f);
    world->scrollTo(away);
    ember::Vec2 back = start;
    world->scrollTo(back);
    EXPECT_EQ(world->getPosition(), start);

    // Scrolling left would raise x, but the view is already past the left edge, so it has to stay
    // put. A plain clamp to the map would lower x to 0 and so move the view right.
    world->scrollLeft = true;
    world->updateWorld(1.0f / 60);
    EXPECT_EQ(world->getPositionX(), start.x) << "scrolling left moved the view right";
    world->scrollLeft = false;
    // Scrolling right is allowed from out here and goes one ordinary step, 30 points in a tick of
    // a sixtieth of a second, with no jump to the map's edge.
    world->scrollRight = true;
    world->updateWorld(1.0f / 60);
    EXPECT_EQ(world->getPositionX(), start.x - 30.0f);
    dropWorld();
    std::filesystem::remove(written / "stage1.tmx");
}

// Every campaign stage is one a player can clear: the bundle's map gives the player a castle and
// workers of the chapter's side, enemies to destroy, mines and trees for an economy, and every
// enemy and mine stands where the player's workers can walk to.
TEST_F(MapSetupTest, EveryCampaignStageCanBeStartedAndCleared) {
    const std::filesystem::path written =
        std::filesystem::path(ember::FileUtils::getInstance()->fullPathForFilename("battleTiles.png")).parent_path();
    // Holds the full text of each map seen so far. The insert fails when two stages have identical
    // files, which catches a map copied under a second number.
    std::set<std::string> maps;
    for (int stage = 0; stage <= 35; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        const std::string file = "stage" + std::to_string(stage) + ".tmx";
        const std::string bundled = std::string(EMBER_BUNDLE_DIR) + "/tilemap/" + file;
        ASSERT_TRUE(std::filesystem::exists(bundled));
        std::filesystem::copy_file(bundled, written / file, std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(maps.insert(ember::FileUtils::getInstance()->getStringFromFile(bundled)).second)
            << "the same map as an earlier stage";
        game()->stageIndex = stage;
        game()->gameMode = 0;
        makeWorld();
        world->loadMap(stage);
        ASSERT_NE(world->tileMap, nullptr);
        EXPECT_TRUE(HelloWorld::hasStageMap(stage));

        // The chapter of the orcs (stages 12-23) starts with the orc castle and orc workers.
        const bool orcs = stage >= 12 && stage <= 23;
        int castles = 0, workers = 0, enemies = 0, enemyBuildings = 0, mines = 0, trees = 0;
        Movable* start = nullptr;
        std::vector<Movable*> goals;
        for (Movable* unit : world->newUnits) {
            // The castle has type 7 in both chapters and is told apart by its name: "hq" in stages
            // 12 to 23, something else in the others. A castle of the wrong chapter is not
            // counted, so the check for exactly one fails.
            if (unit->side == 0 && unit->unitType == 7 && (unit->getName() == "hq") == orcs) ++castles;
            if (unit->side == 0 && unit->unitType == (orcs ? 45 : 0)) {
                ++workers;
                // With several workers the last one found is the start of the walk below.
                start = unit;
            }
            // Enemies and mines become goals that must be reachable. Trees are counted but not
            // tested for reach.
            if (unit->isEnemy) {
                ++enemies;
                enemyBuildings += unit->isBuilding ? 1 : 0;
                goals.push_back(unit);
            }
            if (unit->unitType == 11) {
                ++mines;
                goals.push_back(unit);
            }
            trees += unit->unitType == 22 ? 1 : 0;
        }
        EXPECT_EQ(castles, 1);
        EXPECT_GE(workers, 1);
        EXPECT_GE(enemies, 2);
        EXPECT_GE(enemyBuildings, stage >= 12 ? 1 : 0);
        EXPECT_GE(mines, stage >= 12 ? 2 : 1);
        EXPECT_GE(trees, 20);
        // The walk below reads the worker's position, so a stage without one has to stop here.
        ASSERT_NE(start, nullptr);

        // The ground the workers walk to from where they start.
        const int width = static_cast<int>(world->mapSizeInTiles.width);
        const int height = static_cast<int>(world->mapSizeInTiles.height);
        // One mark per tile, stored row after row: on a map 12 wide, tile (5, 7) is entry 7 * 12 +
        // 5 = 89. It holds char and not bool because the lambda below returns a reference to an
        // entry, which vector<bool> can't give as a plain reference.
        std::vector<char> seen(static_cast<size_t>(width * height), 0);
        auto at = [&](int x, int y) -> char& { return seen[static_cast<size_t>(y * width + x)]; };
        const TilePoint from = world->tileAtPosition(start->getPosition());
        std::vector<std::pair<int, int>> open{{static_cast<int>(from.x), static_cast<int>(from.y)}};
        // The start tile is marked without asking whether it is walkable, since the worker already
        // stands on it.
        at(open[0].first, open[0].second) = 1;
        while (!open.empty()) {
            const auto [x, y] = open.back();
            open.pop_back();
            // Steps go to the four sides and not across corners, so a gap open only diagonally
            // does not count as a way through.
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                // The bounds have to be tested before at(), which does no check of its own. A step
                // from column 0 to -1 would otherwise read the wrong entry.
                if (nx < 0 || ny < 0 || nx >= width || ny >= height || at(nx, ny)) continue;
                if (!world->isTileWalkable({static_cast<float>(nx), static_cast<float>(ny)})) continue;
                // Marking a tile when it is put on the stack, not when it is taken off, keeps it
                // from being added twice.
                at(nx, ny) = 1;
                open.emplace_back(nx, ny);
            }
        }
        // Does its own bounds check, because the tiles around a goal at the map's edge can lie
        // outside the map.
        auto reached = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height && at(x, y); };
        for (Movable* goal : goals) {
            bool near = false;
            // A building's own tiles are blocked, so it counts as reached when a tile of the ring
            // around it is. A castle of 4 by 3 tiles at (1, 1) is searched over columns 0 to 5 and
            // rows 0 to 4, corners included.
            if (goal->isBuilding) {
                const int x0 = static_cast<int>(goal->footprintTile.x), y0 = static_cast<int>(goal->footprintTile.y);
                const int w = static_cast<int>(goal->footprintSize.x), h = static_cast<int>(goal->footprintSize.y);
                for (int x = x0 - 1; x <= x0 + w && !near; ++x)
                    for (int y = y0 - 1; y <= y0 + h && !near; ++y) near = reached(x, y);
            } else {
                // Anything that isn't a building counts as reached from its own tile or one of the
                // eight around it.
                const TilePoint tile = world->tileAtPosition(goal->getPosition());
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        near = reached(static_cast<int>(tile.x) + dx, static_cast<int>(tile.y) + dy);
            }
            EXPECT_TRUE(near) << goal->getName() << " (type " << goal->unitType << ") at "
                              << goal->getPositionX() << ", " << goal->getPositionY() << " cannot be walked to";
        }
        dropWorld();
        std::filesystem::remove(written / file);
    }
}

// A network battle opens each player on its own side of the map, with nothing beyond its edges.
TEST_P(StageStartCameraTest, ThePvpBattleOpensBothPlayersOnItsMap) {
    const ember::Size view = ember::Director::getInstance()->getVisibleSize();
    const std::filesystem::path written =
        std::filesystem::path(ember::FileUtils::getInstance()->fullPathForFilename("battleTiles.png")).parent_path();
    std::filesystem::copy_file(std::string(EMBER_BUNDLE_DIR) + "/tilemap/stage7777.tmx", written / "stage7777.tmx",
                               std::filesystem::copy_options::overwrite_existing);
    MultiplayManager* peer = MultiplayManager::getInstance();
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first player" : "the second player");
        game()->stageIndex = 7777;
        game()->gameMode = 0;
        // The network manager outlives the worlds, so its flag is set before the load and put back
        // to false at the end for the tests that follow.
        peer->isFirstInRoom = first;
        makeWorld();
        // Has to be set between making the world and loading the map, since the setup places the
        // camera and units according to it.
        world->networkBattle = 1;
        world->loadMap(7777);
        // Drops the messages the load may have queued, so that they don't carry over into the next
        // round or another test.
        peer->outgoing.clear();
        ASSERT_NE(world->tileMap, nullptr);
        const ember::Vec2 camera = world->getPosition();
        const ember::Size map(50.0f * world->mapSizeInTiles.width * world->zoom,
                              50.0f * world->mapSizeInTiles.height * world->zoom);
        // The limits below can be met together only if the map is at least as large as the view.
        // With a smaller map, view.width - map.width would be above 0 and no camera could satisfy
        // both.
        ASSERT_GE(map.width, view.width);
        ASSERT_GE(map.height, view.height);
        // The campaign's margin of 500 points does not apply here: the map has to cover the whole
        // screen.
        EXPECT_LE(camera.x, 0.0f) << "dark left of the map";
        EXPECT_GE(camera.x, view.width - map.width) << "dark right of the map";
        EXPECT_LE(camera.y, 0.0f) << "dark below the map";
        EXPECT_GE(camera.y, view.height - map.height) << "dark above the map";
        // The view stands over the player's own castle.
        bool castleShown = false;
        for (Movable* unit : world->newUnits) {
            if (unit->unitType != 7) continue;
            const ember::Vec2 shown = unit->getPosition() * world->zoom + camera;
            castleShown = shown.x >= 0.0f && shown.x <= view.width && shown.y >= 0.0f && shown.y <= view.height;
        }
        EXPECT_TRUE(castleShown);
        dropWorld();
    }
    peer->isFirstInRoom = false;
    std::filesystem::remove(written / "stage7777.tmx");
}

// The three parameterised tests above run once on each of these screens, six runs in all.
INSTANTIATE_TEST_SUITE_P(Screens, StageStartCameraTest,
                         ::testing::Values(std::make_pair(2368, 1334), std::make_pair(2368, 1776)));

TEST_F(MapSetupTest, GateStateComesFromTheStore) {
    // The number at the end of the key is the gate's index. Both stored values go against the
    // defaults, under which gate 0 is off and gate 2 is on, so the result can't come from the
    // defaults.
    ember::UserDefault::getInstance()->setBoolForKey("blocker_on_0_-1_-1_0", true);
    ember::UserDefault::getInstance()->setBoolForKey("blocker_on_0_-1_-1_2", false);
    writeStage();
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(world->decoLayer->getTileGIDAt({5, 9}), 138u);
    EXPECT_EQ(world->decoLayer->getTileGIDAt({7, 9}), 0u);
}

TEST_F(MapSetupTest, RaidMapsTurnThePlayersUnitsAgainstHim) {
    writeStage();
    // The index is what makes this a raid. The map is still stage1.tmx, which load() asks for by
    // its own argument.
    game()->stageIndex = -3;
    game()->gameMode = 0;
    ASSERT_NO_FATAL_FAILURE(load());
    for (Movable* unit : world->newUnits) EXPECT_NE(unit->side, 0) << unit->unitType;
    // The swordman from the player's marker is still made, but on side 1. Without this check the
    // loop above would also pass on a map that produced no units.
    EXPECT_NE(findUnit(1, 1), nullptr);
}

TEST_F(MapSetupTest, NoPlayerBuildingDropsTheHeroWayPoints) {
    auto unit = grid(6, 6);
    // A swordman alone gives the player a unit but no building, and that is the condition under
    // which the hero way point at (2, 2) is dropped.
    unit[1][1] = 9;
    unit[2][2] = 130;
    writeMap("stage1.tmx", 6, 6, {{"unit", unit}, {"stage", grid(6, 6, 1)}, {"soil", grid(6, 6, 1)}});
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_FALSE(world->hadBuildingsAtStart);
    EXPECT_EQ(world->spawnPoints->count(), 0u);
    // This map has no "deco" layer, and the setup has to cope with the null pointer.
    EXPECT_EQ(world->decoLayer, nullptr);
}

TEST_F(MapSetupTest, TheHeroDeckTakesTheFieldOutsideRaids) {
    auto* store = ember::UserDefault::getInstance();
    // Seven heroes are one more than the field takes, so the split between field and reserve
    // shows: six and one.
    store->setIntegerForKey("KEY_UNITS_HERO_DECK_COUNT", 7);
    for (int i = 0; i < 7; ++i) {
        const std::string key = "KEY_UNITS_HERO_DECK_FORMAT_" + std::to_string(i);
        store->setIntegerForKey((key + "_unitType").c_str(), 47);
        store->setIntegerForKey((key + "_levelAndRank").c_str(), 1);
    }
    for (bool raid : {false, true}) {
        SCOPED_TRACE(raid ? "raid" : "campaign");
        writeStage();
        makeWorld();
        WorldHud hud;
        hud.raidMode = raid;
        // The layer is a local of this round. The pointer is cleared right after the load, so the
        // world doesn't keep the address of an object that is gone when the round ends.
        world->hud = &hud;
        world->loadMap(1);
        world->hud = nullptr;
        ASSERT_NE(world->tileMap, nullptr);
        if (raid) {
            EXPECT_TRUE(world->fieldHeroes.empty());
            EXPECT_TRUE(world->reserveHeroes.empty());
            continue;
        }
        ASSERT_EQ(world->fieldHeroes.size(), 6u);
        ASSERT_EQ(world->reserveHeroes.size(), 1u);
        for (Movable* hero : world->fieldHeroes) {
            ASSERT_NE(hero->skeleton, nullptr);
            EXPECT_EQ(hero->skeleton->getLocalZOrder(), hero->getLocalZOrder());
            // The drawing order is the lower edge of the hero's box with its sign turned, so
            // whoever stands lower on the screen is drawn in front. A lower edge at 120 gives
            // -120, which lies above the -300 of a hero further up. The skeleton has an order of
            // its own and must match.
            EXPECT_EQ(hero->getLocalZOrder(), static_cast<int>(-hero->getBoundingBox().getMinY()));
        }
        // The seventh waits out of sight, skeleton and all, until a place on the field frees.
        Movable* waiting = world->reserveHeroes.at(0);
        EXPECT_FALSE(waiting->isVisible());
        EXPECT_FALSE(waiting->skeleton->isVisible());
        EXPECT_FALSE(world->newUnits.contains(waiting));
    }
}

TEST_F(MapSetupTest, TheSetupClearsTheStoryMapFlags) {
    // Taken by reference so that the flags themselves are set. The loop after the load only reads
    // them.
    for (bool& flag : game()->storyMapFlags) flag = true;
    writeStage();
    ASSERT_NO_FATAL_FAILURE(load());
    for (bool flag : game()->storyMapFlags) EXPECT_FALSE(flag);
}

TEST_F(MapSetupTest, FlagsAndPropellersRunTheirLoops) {
    auto unit = grid(16, 8);
    unit[1][1] = 59;  // castle: blue flag
    unit[1][6] = 46;  // orc headquarters: red flag
    unit[5][1] = 56;  // airport: propeller
    unit[5][10] = 96; // the enemy's airport
    writeMap("stage1.tmx", 16, 8, {{"unit", unit}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
    // One-frame pictures and loops of their own, on the unit sheet's texture.
    auto* frames = ember::SpriteFrameCache::getInstance();
    ember::SpriteFrame* base = frames->getSpriteFrameByName("workerAxeStand1.png");
    ASSERT_NE(base, nullptr);
    const std::pair<const char*, const char*> loops[] = {
        {"blueFlag0.png", "blueFlag"}, {"redFlag0.png", "redFlag"}, {"airportPropeller0.png", "propeller"}};
    // The three names share this one small rectangle of the unit sheet. What matters is that the
    // names exist, not how the pictures look.
    const ember::Value picture(ember::ValueMap{{"x", ember::Value(0.0f)},
                                               {"y", ember::Value(0.0f)},
                                               {"width", ember::Value(4.0f)},
                                               {"height", ember::Value(4.0f)},
                                               {"originalWidth", ember::Value(4)},
                                               {"originalHeight", ember::Value(4)}});
    ember::ValueMap pictures;
    for (const auto& loop : loops) pictures[loop.first] = picture;
    const ember::ValueMap sheet{{"frames", ember::Value(pictures)},
                                {"metadata", ember::Value(ember::ValueMap{{"format", ember::Value(0)}})}};
    frames->addSpriteFramesWithDictionary(sheet, base->getTexture());
    // Frames and loops have to be in the caches before load(), because the setup starts the
    // animations. Each loop has a single step, so the picture stays the same while the action
    // runs.
    for (const auto& [frame, loop] : loops) {
        ember::Vector<ember::AnimationFrame*> steps;
        steps.pushBack(ember::AnimationFrame::create(frames->getSpriteFrameByName(frame), 1.0f, {}));
        ember::AnimationCache::getInstance()->addAnimation(ember::Animation::create(steps, 0.1f), loop);
    }
    ASSERT_NO_FATAL_FAILURE(load());
    std::map<std::string, int> turning;
    // Counts sprites that show one of the frames and also have an action under tag 0. A flag that
    // is drawn but stands still is therefore not counted.
    auto count = [&](ember::Node* parent) {
        for (ember::Node* child : parent->getChildren())
            if (auto* sprite = dynamic_cast<ember::Sprite*>(child))
                for (const char* frame : {"blueFlag0.png", "redFlag0.png", "airportPropeller0.png"})
                    if (sprite->isFrameDisplayed(frames->getSpriteFrameByName(frame)) &&
                        sprite->getActionByTag(0) != nullptr)
                        ++turning[frame];
    };
    // Flags and propellers may hang on the shared unit node or on the building itself, so the
    // children of both are searched.
    count(world->unitNode);
    for (Movable* unit : world->newUnits) count(unit);
    EXPECT_EQ(turning["blueFlag0.png"], 1);
    EXPECT_EQ(turning["redFlag0.png"], 1);
    // Two, because the player's airport and the enemy's each have one.
    EXPECT_EQ(turning["airportPropeller0.png"], 2);
    // Both caches are shared by the whole process, so what this test added is taken out again.
    frames->removeSpriteFramesFromDictionary(sheet);
    for (const auto& loop : loops) ember::AnimationCache::getInstance()->removeAnimation(loop.second);
}

TEST_F(MapSetupTest, FarmsOfTheMapSmokeLikeBuiltOnes) {
    auto unit = grid(8, 6);
    unit[2][2] = 54;
    unit[4][5] = 94;
    writeMap("stage1.tmx", 8, 6, {{"unit", unit}, {"stage", grid(8, 6, 1)}, {"soil", grid(8, 6, 1)}});
    ASSERT_NO_FATAL_FAILURE(load());
    for (int side : {0, 1}) {
        Movable* farm = findUnit(9, side);
        ASSERT_NE(farm, nullptr) << side;
        EXPECT_EQ(farm->smokeOrigin, farm->getPosition() + ember::Vec2(-18.0f, 110.0f));
        // Being scheduled is what makes the farm smoke later on. The origin alone would not show
        // that the tick was started.
        EXPECT_TRUE(ember::Director::getInstance()->getScheduler()->isScheduled(
            EMBER_SCHEDULE_SELECTOR(Movable::emitSmokeTick), farm))
            << side;
    }
}

TEST_F(MapSetupTest, FogGridAndRings) {
    auto unit = grid(60, 40);
    unit[0][0] = 62;
    writeMap("stage1.tmx", 60, 40, {{"unit", unit}, {"stage", grid(60, 40, 1)}, {"soil", grid(60, 40, 1)}});
    game()->stageIndex = 1;
    ASSERT_NO_FATAL_FAILURE(load());
    // A fog cell is 100 points wide, which is two tiles, so 60 by 40 tiles make 30 by 20 cells.
    EXPECT_EQ(world->fogGridSize.x, 30.0f);
    EXPECT_EQ(world->fogGridSize.y, 20.0f);
    ASSERT_EQ(world->fogCells.size(), 600u);
    // The map is 3000 points wide and the minimap 300, which gives a scale of 0.1. The height
    // becomes 200, and a tile of 50 points shrinks to 5.
    EXPECT_FLOAT_EQ(world->minimapScale, 0.1f);
    EXPECT_EQ(world->minimapOffset, ember::Vec2::ZERO);
    EXPECT_TRUE(world->minimapDrawnSize.equals(ember::Size(300.0f, 200.0f)));
    EXPECT_FLOAT_EQ(world->minimapTileSize, 5.0f);

    Fog* corner = world->fogCells[0];
    // ring1 is the eight cells around a cell, and ring2 the square outside that without its four
    // corners: 16 - 4 = 12. At the grid's corner the parts outside fall away, which leaves 3 and
    // 4.
    EXPECT_EQ(corner->ring1.size(), 3u);
    EXPECT_EQ(corner->ring2.size(), 4u);
    // Cells are stored row after row from the bottom: column 5 of row 5 in a grid 30 wide is entry
    // 155. Its lower left corner is at (500, 500) and its node stands at the middle, 50 points
    // further each way.
    Fog* inner = world->fogCells[5 + 5 * 30];
    EXPECT_EQ(inner->ring1.size(), 8u);
    EXPECT_EQ(inner->ring2.size(), 12u);
    EXPECT_EQ(inner->corner[0], 500.0f);
    EXPECT_EQ(inner->corner[1], 500.0f);
    EXPECT_EQ(inner->getPosition(), ember::Vec2(550.0f, 550.0f));
}

TEST_F(MapSetupTest, FogFollowsThePlayersUnits) {
    auto unit = grid(20, 20);
    unit[19][0] = 9;  // a swordman in the bottom-left fog cell
    unit[0][19] = 74; // an enemy swordman far away
    writeMap("stage1.tmx", 20, 20, {{"unit", unit}, {"stage", grid(20, 20, 1)}, {"soil", grid(20, 20, 1)}});
    ASSERT_NO_FATAL_FAILURE(load());
    // The world update sorts new units into the side lists; here by hand.
    for (Movable* u : world->newUnits) (u->side == 0 ? world->ownUnits : world->enemyUnits).pushBack(u);
    Movable* enemy = world->enemyUnits.at(0);
    world->updateFog();
    // Takes column and row, counted from the bottom left. The 10 is the grid's width here: 20
    // tiles of 50 points over cells of 100.
    auto cell = [&](int c, int r) { return world->fogCells[c + r * 10]; };
    // The swordman at (25, 25) is in cell (0, 0). His own cell and ring1 get level 3, ring2 gets
    // level 2 under a thin veil, and cells beyond stay at 0. The enemy is in cell (9, 9), so he is
    // hidden.
    EXPECT_EQ(cell(0, 0)->shownLevel, 3);
    EXPECT_EQ(cell(1, 1)->shownLevel, 3);
    EXPECT_EQ(cell(2, 1)->shownLevel, 2);
    EXPECT_TRUE(cell(2, 1)->isVisible());
    EXPECT_EQ(cell(2, 1)->getOpacity(), 100);
    EXPECT_EQ(cell(5, 5)->shownLevel, 0);
    EXPECT_TRUE(enemy->hiddenByFog);

    // Once the unit leaves, what it saw stays dimmed and never goes dark again.
    world->ownUnits.at(0)->setPosition(ember::Vec2(950.0f, 950.0f));
    world->updateFog();
    // Level 1 marks a cell that was seen before and is out of sight now. It is veiled more heavily
    // than level 2, with opacity 150 against 100.
    EXPECT_EQ(cell(0, 0)->shownLevel, 1);
    EXPECT_EQ(cell(0, 0)->getOpacity(), 150);
    EXPECT_EQ(cell(9, 9)->shownLevel, 3);
    EXPECT_FALSE(enemy->hiddenByFog);
    // A second update with nobody near must not lower the level from 1 to 0.
    world->updateFog();
    EXPECT_EQ(cell(0, 0)->shownLevel, 1);
}

// A map of an odd number of tiles ends in half a fog cell: the grid still covers it, and the
// fog lifts where the player's units stand, not on a cell elsewhere.
TEST_F(MapSetupTest, FogFollowsTheUnitsOnAMapOfOddSides) {
    auto unit = grid(21, 15);
    unit[7][10] = 9; // a swordman in the middle
    unit[0][20] = 9; // and one in the top right corner's half cell
    writeMap("stage1.tmx", 21, 15, {{"unit", unit}, {"stage", grid(21, 15, 1)}, {"soil", grid(21, 15, 1)}});
    ASSERT_NO_FATAL_FAILURE(load());
    // 1050 by 750 points are 10.5 by 7.5 cells, rounded up to 11 by 8, so 88 in all.
    EXPECT_EQ(world->fogGridSize.x, 11.0f);
    EXPECT_EQ(world->fogGridSize.y, 8.0f);
    ASSERT_EQ(world->fogCells.size(), 88u);
    for (Movable* u : world->newUnits) world->ownUnits.pushBack(u);
    world->updateFog();
    // Finds the cell by its stored corner and not by an index worked out here, so a wrong grid
    // width in the fog code would show. The upper bounds are excluded, so a point on a shared
    // border belongs to one cell.
    auto holding = [&](const ember::Vec2& at) -> Fog* {
        for (Fog* cell : world->fogCells)
            if (at.x >= cell->corner[0] && at.x < cell->corner[0] + 100.0f && at.y >= cell->corner[1] &&
                at.y < cell->corner[1] + 100.0f)
                return cell;
        return nullptr;
    };
    // The soldier at (1025, 725) stands in the cell from (1000, 700) to (1100, 800), part of which
    // lies beyond the map. The one in the middle, at (525, 375), would be missed if rows were
    // counted with a width of 10.
    for (Movable* soldier : world->ownUnits) {
        Fog* cell = holding(soldier->getPosition());
        ASSERT_NE(cell, nullptr) << soldier->getPositionX() << ", " << soldier->getPositionY();
        EXPECT_EQ(cell->shownLevel, 3) << soldier->getPositionX() << ", " << soldier->getPositionY();
        EXPECT_FALSE(cell->ring1.empty());
        for (Fog* near : cell->ring1) EXPECT_EQ(near->shownLevel, 3);
    }
    EXPECT_EQ(holding({50.0f, 50.0f})->shownLevel, 0) << "the far corner stays dark";
}

TEST_F(MapSetupTest, MinimapShowsWhatThePlayerSaw) {
    auto unit = grid(12, 8);
    unit[7][0] = 9; // a swordman in the bottom-left fog cell
    auto soil = grid(12, 8, 1);
    soil[7][1] = 143; // water beside him
    writeMap("stage1.tmx", 12, 8, {{"unit", unit}, {"stage", grid(12, 8, 1)}, {"soil", soil}});
    ASSERT_NO_FATAL_FAILURE(load());
    for (Movable* u : world->newUnits) world->ownUnits.pushBack(u);
    // 600 x 400 points fill the 300-point width at scale 0.5.
    EXPECT_FLOAT_EQ(world->minimapScale, 0.5f);
    world->updateFog();
    // The fog update draws the terrain before it computes the new levels: the next
    // redraw shows them.
    world->redrawMinimap();
    world->redrawMinimapUnits();
    ember::Scene* scene = ember::Scene::create();
    for (ember::DrawNode* node : {world->minimapBackground, world->minimapTerrain, world->minimapUnits}) {
        // With the nodes at the scene's origin, minimap points and the coordinates given to
        // pixelAt are the same.
        node->setPosition(ember::Vec2::ZERO);
        scene->addChild(node);
    }
    director->runWithScene(scene);
    frame();
    frame();
    // The seen corner shows the map's grey, the water a dark tile, the swordman a green
    // square; the unseen far corner is black.
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(40, 40), {102, 102, 102, 255}, 3));
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(37, 12), {51, 51, 51, 255}, 3));
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(12, 12), {0, 255, 0, 255}, 3));
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(280, 180), {0, 0, 0, 255}, 3));

    // On the map's top edge his mark is cut at the minimap's edge, not drawn past it.
    world->ownUnits.at(0)->setPosition(ember::Vec2(100.0f, 398.0f));
    world->redrawMinimapUnits();
    frame();
    frame();
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(50, 197), {0, 255, 0, 255}, 3));
    // The wide tolerance of 60 makes this stricter: even a faint green past the edge fails.
    EXPECT_FALSE(testing_support::rgbaNear(pixelAt(50, 204), {0, 255, 0, 255}, 60));
}

TEST_F(MapSetupTest, RaidShowsNoFog) {
    auto unit = grid(20, 20);
    unit[0][19] = 74;
    writeMap("stage1.tmx", 20, 20, {{"unit", unit}, {"stage", grid(20, 20, 1)}, {"soil", grid(20, 20, 1)}});
    game()->stageIndex = -3;
    ASSERT_NO_FATAL_FAILURE(load());
    // With no unit on the player's side nothing could lift the fog by sight, so level 3 throughout
    // has to come from the raid itself.
    for (Movable* u : world->newUnits) world->enemyUnits.pushBack(u);
    world->updateFog();
    EXPECT_TRUE(world->fogDisabled);
    for (Fog* cell : world->fogCells) {
        EXPECT_FALSE(cell->isVisible());
        EXPECT_EQ(cell->shownLevel, 3);
    }
    EXPECT_FALSE(world->enemyUnits.at(0)->hiddenByFog);
}

TEST_F(MapSetupTest, TwoBattlesLeaveNothingBehind) {
    // The fog cells hold each other through their rings; shutting down must free them all
    // (LeakSanitizer reports what is left at exit).
    writeStage();
    for (int battle = 0; battle < 2; ++battle) {
        ASSERT_NO_FATAL_FAILURE(load());
        Fog* cell = world->fogCells[0];
        // Keeps the cell alive past the shutdown so that its rings and count can still be read.
        // The count of 1 afterwards is this reference alone, which proves that the rings of its
        // neighbours have let go of it.
        cell->retain();
        world->shutdownWorld();
        EXPECT_TRUE(world->fogCells.empty());
        EXPECT_EQ(cell->ring1.size(), 0u);
        EXPECT_EQ(cell->getReferenceCount(), 1u);
        cell->release();
        EXPECT_EQ(game()->getWorld(), nullptr);
        dropWorld();
    }
}

// The story map after the first chapter holds every speaker of its lines: a line of a speaker
// not on the map would hang its box at the world's corner.
TEST_F(MapSetupTest, TheOrcChaptersIntroHoldsEverySpeakerOfItsLines) {
    const std::filesystem::path written =
        std::filesystem::path(ember::FileUtils::getInstance()->fullPathForFilename("battleTiles.png")).parent_path();
    std::filesystem::copy_file(std::string(EMBER_BUNDLE_DIR) + "/tilemap/stage12Intro.tmx", written / "stage12Intro.tmx",
                               std::filesystem::copy_options::overwrite_existing);
    LanguageManager* language = LanguageManager::getInstance();
    language->loadLanguageFile();
    std::set<std::string> speakers;
    // Collects the speaker of one line, the text before the first '>', and tells whether the line
    // exists. getString returns the key itself for a missing row, and that is what ends the
    // counting loops below.
    auto speakerOf = [&](const std::string& key) {
        const std::string line = language->getString(key);
        if (line == key || line.find('>') == std::string::npos) return false;
        speakers.insert(line.substr(0, line.find('>')));
        return true;
    };
    int lines = 0;
    while (speakerOf("event1_" + std::to_string(lines))) ++lines;
    // With an empty language table there would be no speakers and the test would pass without
    // checking anything. This guards against that.
    EXPECT_GE(lines, 10);
    for (int option = 0; option < 2; ++option)
        for (int line = 0; speakerOf("event1_choose_" + std::to_string(option) + "_" + std::to_string(line)); ++line) {
        }
    // Lines of "system" are not spoken by a figure on the map, so no actor is looked for.
    speakers.erase("system");

    game()->stageIndex = 12;
    // Mode 1 together with stage 12 picks stage12Intro.tmx, as the table in the first test shows.
    game()->gameMode = 1;
    makeWorld();
    world->loadMap(12);
    ASSERT_NE(world->tileMap, nullptr);
    std::set<std::string> actors;
    for (Movable* actor : world->storyActors) actors.insert(actor->getName());
    // The speaker "adin" is on the map under the actor name "hero". The other speakers must match
    // an actor's name exactly.
    for (const std::string& speaker : speakers)
        EXPECT_TRUE(actors.count(speaker == "adin" ? "hero" : speaker)) << speaker << " speaks and is not on the map";
    dropWorld();
    game()->gameMode = 0;
    std::filesystem::remove(written / "stage12Intro.tmx");
}

} // namespace
