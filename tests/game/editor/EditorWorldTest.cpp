// The editor world on the bundle's template map: placing and erasing on the grid, the map text
// written and read back (by the editor and by the battle world's reader), the view clamp, and
// the HUD's tools and detail editor.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ember/core/Touch.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/shell/LanguageManager.h"
#include "game/battle/CustomMap.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "support/BuildPaths.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "support/OffscreenStage.h"
#include "tests/game/LocalAccount.h"

namespace {

// Runs each test on a new editor scene built over the bundle's template map, with empty user
// defaults. SetUp leaves the HUD and its world in two raw pointers, and the tests work straight on
// their fields. A placed piece goes into the grid at once but reaches the side lists only on a
// world tick, so a test calls settle() before it looks at those lists. The scene owns both
// pointers: a test that replaces the scene must fetch them again from the GameManager.
class EditorTest : public testing_support::OffscreenStage {
protected:
    EditorTest() : OffscreenStage(1334, 750) {}
    void SetUp() override {
        // A fatal failure inside a called function ends only that function; the wrapper ends this
        // one too, so nothing is built on a stage that did not come up.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        // The live object goes first, then the store's values, then the file, so that map slots
        // saved by an earlier test cannot come back from any of the three.
        ember::UserDefault::destroyInstance();
        ember::host::UserDefaultsStore::resetStandard();
        std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
        auto* files = ember::FileUtils::getInstance();
        // The two plists below are asked for by bare name, so the search paths have to be in place
        // before them.
        for (const char* folder : {"res", "tilemap", "Language", "UI", "fonts"})
            files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("SkirmoraNV.plist");
        ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
        // The GameManager is a singleton that outlives each test; a map text left in it would be
        // read by the new editor on its first tick.
        game()->gameMode = 0;
        game()->customMapText.clear();
        scene = EditorWorld::createScene(-5, false);
        director->runWithScene(scene);
        hud = game()->getEditorHud();
        // A fatal failure here keeps the test body from running, so the tests use hud and world
        // without checking them again.
        ASSERT_NE(hud, nullptr);
        world = hud->editorWorld;
        ASSERT_NE(world, nullptr);
        ASSERT_NE(world->decoLayer, nullptr);
        frame();
    }
    static GameManager* game() { return GameManager::getInstance(); }
    // Everything placed so far sorted into the side lists.
    void settle() { world->tick(1.0f / 60); }
    // The entry is a palette number, not the unit type that the map text stores: entry 15 becomes
    // type 23 and entry 8 type 7. The result is null for a refused piece, and also for a tree that
    // was placed.
    EnemyBase* place(int entry, int x, int y) {
        return world->placeObjectAt(entry, ember::Vec2(static_cast<float>(x), static_cast<float>(y)));
    }
    // The grid is indexed row first. A cell holds the palette entry of the piece whose corner
    // stands there, and 0 where no piece has its corner, even inside a building's footprint.
    int cell(int x, int y) const { return world->editorGrid[y][x]; }
    // The last instance message the HUD shows.
    std::string lastMessage() const {
        std::string last;
        // The loop goes on past the first match because older messages may still be children of
        // the HUD; the newest comes last. With no message the result is an empty string.
        for (ember::Node* child : hud->getChildren())
            if (child->getName() == "lblInstanceMessage")
                if (auto* label = dynamic_cast<ember::Label*>(child)) last = label->getString();
        return last;
    }
    void TearDown() override {
        // The touches were made with new, and the world got plain pointers to them, so they are
        // let go only here, after the last gesture.
        for (ember::Touch* touch : touches) touch->release();
        OffscreenStage::TearDown();
    }
    // Holds the one reference the fixture has to each touch made by the drag helpers; a touch
    // added here needs no release of its own in the test.
    std::vector<ember::Touch*> touches;

    ember::Scene* scene = nullptr;
    EditorHud* hud = nullptr;
    EditorWorld* world = nullptr;
};

TEST_F(EditorTest, TheSceneHoldsTheTemplateAndTheMinimapFrame) {
    EXPECT_EQ(world->mapWidthTiles, 70.0f);
    EXPECT_EQ(world->mapHeightTiles, 70.0f);
    // The map is 70 tiles of 50 points, 3500 in all, drawn into a box of 400.
    EXPECT_NEAR(world->minimapScale, 400.0f / 3500.0f, 1e-6f);
    // The same scale on one tile: 50 * 400 / 3500 is about 5.714 points.
    EXPECT_NEAR(world->minimapTileSize, 5.714f, 1e-3f);
    EXPECT_EQ(world->minimapOrigin, ember::Vec2::ZERO);
    EXPECT_EQ(world->getTag(), hud->getTag());
    EXPECT_LT(world->getTag(), 50);
    // 750/1334 is not wider than 700/1334: the box stands at (20, 20), its frame 20 below and left.
    EXPECT_EQ(world->minimapPosition, ember::Vec2(20.0f, 20.0f));
    ASSERT_NE(world->minimapFrame, nullptr);
    EXPECT_EQ(world->minimapFrame->getPosition(), ember::Vec2(0.0f, 0.0f));
    EXPECT_EQ(hud->currentTool, 0);
    EXPECT_EQ(hud->selectedPalette, 1);
    EXPECT_EQ(hud->paletteButtons.size(), 29u);
}

TEST_F(EditorTest, TheViewIsClampedToTheMapAndTheBandBelowIt) {
    // The position is the offset of the world node, so x runs from 1334 - 3500 = -2166 to 0.
    // Upwards y may reach 600 and not just 0, which brings a band below the map into view;
    // downwards it ends at 750 - 3500 = -2750.
    const struct {
        ember::Vec2 in, out;
    } cases[] = {
        {{100.0f, 700.0f}, {0.0f, 600.0f}},
        {{-99999.0f, -99999.0f}, {1334.0f - 3500.0f, 750.0f - 3500.0f}},
        {{-500.0f, 300.0f}, {-500.0f, 300.0f}},
    };
    for (const auto& c : cases) {
        ember::Vec2 p = c.in;
        // The point is passed by reference and comes back clamped, so the caller learns the
        // position that was really taken.
        world->setViewPosition(p);
        EXPECT_EQ(p, c.out);
        EXPECT_EQ(world->getPosition(), c.out);
    }
}

TEST_F(EditorTest, PlacingRefusesWhatDoesNotFitAndLeavesNoCellBehind) {
    // A piece fits while its footprint ends on the 70 x 70 grid's last column or row.
    const struct {
        // A piece covers x to x + w - 1, so it fits while x + w is at most 70: a tower at 68 ends
        // on column 69, one at 69 would need column 70. The sizes are listed only to find the far
        // corner below.
        int entry, x, y, w, h;
        bool fits;
    } cases[] = {
        {1, 69, 10, 1, 1, true},   {1, 10, 69, 1, 1, true},   // a tree
        {12, 68, 20, 2, 2, true},  {12, 69, 25, 2, 2, false}, // a watcher tower
        {12, 20, 68, 2, 2, true},  {12, 25, 69, 2, 2, false}, //
        {10, 67, 30, 3, 3, true},  {10, 68, 40, 3, 3, false}, // a barracks
        {10, 30, 67, 3, 3, true},  {10, 40, 68, 3, 3, false}, //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry " << c.entry << " at " << c.x << "," << c.y);
        EnemyBase* unit = place(c.entry, c.x, c.y);
        EXPECT_EQ(cell(c.x, c.y), c.fits ? c.entry : 0);
        // A placed tree also returns null, so for it the cell above is the whole check.
        if (c.entry == 1) continue;
        EXPECT_EQ(unit != nullptr, c.fits);
        // Only the corner cell holds the entry; the rest of the footprint is known by tile 48 in
        // the decoration layer. For the barracks at (67, 30) the tile looked at is (69, 32).
        if (c.fits)
            EXPECT_EQ(world->decoLayer->getTileGIDAt(
                          ember::Vec2(static_cast<float>(c.x + c.w - 1), static_cast<float>(c.y + c.h - 1))),
                      48u)
                << "its far corner is blocked";
    }
    // A tree returns null and still records its entry.
    EXPECT_EQ(place(1, 3, 5), nullptr);
    EXPECT_EQ(cell(3, 5), 1);
    // A tree has a tile of its own, 49, the same number that the map text uses for it.
    EXPECT_EQ(world->decoLayer->getTileGIDAt(ember::Vec2(3.0f, 5.0f)), 49u);
}

TEST_F(EditorTest, TileOperationsOutsideTheGridWriteNothing) {
    const ember::Vec2 outside[] = {{-1.0f, 0.0f}, {0.0f, -1.0f}, {70.0f, 0.0f}, {0.0f, 70.0f}, {5.0f, 81.0f}};
    for (const ember::Vec2& tile : outside) {
        EXPECT_EQ(world->placeObjectAt(3, tile), nullptr) << tile.x << "," << tile.y;
        world->eraseAt(tile);
        // Reading outside the grid gives 0, the same answer as an empty cell, so a caller who must
        // tell them apart has to ask tileInGrid.
        EXPECT_EQ(world->getGridCell(tile), 0);
    }
    // The band below the map that the view may show: a point there is a row past the last.
    const ember::Vec2 below(125.0f, -300.0f);
    EXPECT_FALSE(world->tileInGrid(world->tileAtPosition(below)));
    // The tool is still the pencil, so this would place the selected palette entry if the HUD did
    // not turn the point down.
    hud->applyToolAt(below);
    // A footprint hanging over the edge is cut at it.
    world->setBlockedArea(world->tileCentre(68, 68), 4, 4, true);
    EXPECT_EQ(world->decoLayer->getTileGIDAt(ember::Vec2(69.0f, 69.0f)), 48u);
    // Without this tick the list would be empty even if a unit had been placed, and the check
    // below would prove nothing.
    settle();
    EXPECT_TRUE(world->playerUnits.empty());
}

TEST_F(EditorTest, AnEmptyMapAndAMapStartingWithATreeWriteAsTheBattleReadsThem) {
    // The size comes first, then the tiles as runs of tile/count, then four unit sections, all
    // parted by underscores. An empty map is one run of 70 * 70 = 4900 zeros and four empty
    // sections.
    EXPECT_EQ(world->writeCustomMap(), "70/70_0/4900____");
    place(1, 0, 0);
    const std::string text = world->writeCustomMap();
    // The first run is of tile 0 even when the map starts with a tree, so its count is 0 here: 0 +
    // 1 + 4899 = 4900. A search from position 0 that returns 0 means the text starts with this
    // prefix.
    EXPECT_EQ(text.rfind("70/70_0/0|49/1|0/4899_", 0), 0u) << text;
}

TEST_F(EditorTest, AMapOfEveryKindRoundTripsThroughTheEditorAndTheBattleReader) {
    struct Placed {
        int entry, x, y, side, command, minutes;
    };
    // The columns are entry, corner, side, order and minutes. They fill all four unit sections:
    // two pieces for the player, one for the third side, four enemies and one neutral, while the
    // tree goes into the tiles.
    const Placed placed[] = {
        {3, 10, 10, 0, -1, 0}, {8, 20, 20, 0, -1, 0},  {4, 11, 12, 3, -1, 0}, {15, 40, 40, 1, 3, 2},
        {16, 41, 40, 1, 0, 0}, {26, 50, 50, 1, -1, 1}, {2, 30, 5, 2, -1, 0},  {21, 5, 60, 1, 3, 4},
    };
    place(1, 3, 5);
    for (const Placed& p : placed) {
        EnemyBase* unit = place(p.entry, p.x, p.y);
        ASSERT_NE(unit, nullptr) << p.entry;
        // Sides 0 and 2 are what these entries get by being placed; only the others have to be
        // moved.
        if (p.side != 0 && p.side != 2) hud->setUnitSide(unit, p.side);
        unit->orderState = p.command;
        unit->attackTriggerSeconds = p.minutes;
    }
    settle();
    const std::string text = world->writeCustomMap();

    CustomMap read;
    std::string error;
    // The battle's reader takes the size it expects as arguments and gives back a reason, which is
    // printed when it refuses.
    ASSERT_TRUE(CustomMap::read(text, 70, 70, read, error)) << error;
    // Tiles are stored column by column, at x * height + y. The tree stands at (3, 5), so its
    // index is 3 * 70 + 5 = 215; swapping the two would look at (5, 3).
    EXPECT_EQ(read.tiles[3 * 70 + 5], 49);
    ASSERT_EQ(read.units[CustomMap::PLAYER].size(), 2u);
    ASSERT_EQ(read.units[CustomMap::THIRD_SIDE].size(), 1u);
    ASSERT_EQ(read.units[CustomMap::ENEMY].size(), 4u);
    ASSERT_EQ(read.units[CustomMap::NEUTRAL].size(), 1u);
    // Units keep the order in which they were placed within their side, so the first enemy is the
    // one from entry 15.
    const CustomMap::Unit& axe = read.units[CustomMap::ENEMY][0];
    EXPECT_EQ(axe.type, 23);
    EXPECT_EQ(axe.state, 3);
    EXPECT_EQ(axe.delay, 2);
    EXPECT_EQ(axe.x, 40);
    EXPECT_EQ(axe.y, 40);
    EXPECT_EQ(read.units[CustomMap::NEUTRAL][0].type, 11);
    EXPECT_EQ(read.units[CustomMap::PLAYER][1].x, 20);

    // A new editor reads it on its first tick and writes the same text again.
    game()->customMapText = text;
    director->replaceScene(EditorWorld::createScene(0, false));
    // The new scene needs some frames to take over and tick. The limit of ten makes a text that is
    // never read fail below instead of looping for good.
    for (int i = 0; i < 10 && !game()->customMapText.empty(); ++i) frame();
    // Both pointers still mean the editor that was replaced; they must be fetched before anything
    // else is asked of the world.
    hud = game()->getEditorHud();
    world = hud->editorWorld;
    EXPECT_TRUE(game()->customMapText.empty());
    settle();
    EXPECT_EQ(world->writeCustomMap(), text);
    // The text holds type 23, and the reader must turn it back into palette entry 15, or the grid
    // and a later save would disagree with the units.
    EXPECT_EQ(world->editorGrid[40][40], 15);
}

TEST_F(EditorTest, AMalformedTextIsRefusedWholeAndBuildsNothing) {
    // Each text is wrong in one way, with the rest made to fit. 4970 is 71 * 70, so only the width
    // is at fault; 4901 - 1 is 4900, so a reader that just added up the runs would accept the
    // negative one. An enemy record needs five numbers, type, order, minutes, x and y, and the
    // short one has three.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"five sections", "70/70_0/4900___"},
        {"seven sections", "70/70_0/4900_____"},
        {"no height", "70_0/4900____"},
        {"too wide", "71/70_0/4970____"},
        {"zero high", "70/0_0/0____"},
        {"runs short of the map", "70/70_0/4899____"},
        {"runs past the map", "70/70_0/4901____"},
        {"a negative run", "70/70_0/4901|49/-1____"},
        {"a run without a count", "70/70_0/4900|49____"},
        {"a unit past the map", "70/70_0/4900_1/70/3|___"},
        {"a negative coordinate", "70/70_0/4900_1/3/-1|___"},
        {"a short enemy record", "70/70_0/4900___23/3/40|_"},
        {"a huge run", "70/70_0/999999999999____"},
    };
    for (const auto& c : cases) {
        game()->customMapText = c.text;
        EXPECT_FALSE(world->parseCustomMap()) << c.what;
        // The text is used up by a refusal just as by a success, so one bad map is not left behind
        // for the next read.
        EXPECT_TRUE(game()->customMapText.empty()) << c.what;
    }
    settle();
    EXPECT_TRUE(world->playerUnits.empty());
    EXPECT_TRUE(world->enemyUnits.empty());
    EXPECT_TRUE(world->neutralUnits.empty());
    // A reader that built as it went would leave pieces of the refused maps here; the text must be
    // checked to its end before anything is placed.
    EXPECT_EQ(world->writeCustomMap(), "70/70_0/4900____");
}

// A map shared before footprints were checked may hold a building, a unit or a tree inside another
// building: the editor loads the first building alone, and erasing it leaves its ground empty.
TEST_F(EditorTest, AMapWithOverlappingBuildingsLoadsTheFirstOfThem) {
    CustomMap map;
    map.width = map.height = EditorWorld::kGridSide;
    map.tiles.assign(static_cast<size_t>(map.width * map.height), 0);
    // Column 23, row 22: with tiles stored by column this is the far corner of the castle that
    // covers 20..23 x 20..22.
    map.tiles[23 * map.height + 22] = CustomMap::kTree;
    // In order: a castle, a barracks that overlaps it, a swordsman on open ground, and a unit
    // inside the castle. Only the first and the third can stand, and they keep their order in the
    // list below.
    map.units[CustomMap::PLAYER] = {{7, 20, 20}, {9, 22, 21}, {1, 30, 30}, {2, 21, 21}};
    game()->customMapText = map.write();
    ASSERT_TRUE(world->parseCustomMap());
    settle();
    ASSERT_EQ(world->playerUnits.size(), 2u);
    EXPECT_EQ(world->playerUnits.at(0)->unitType, 7);
    EXPECT_EQ(world->playerUnits.at(1)->unitType, 1);
    // Pointing at the corner tile must free all 4 x 3 tiles; a tile left over from one of the
    // refused pieces would show up in the loop below.
    world->eraseAt(ember::Vec2(20.0f, 20.0f));
    for (int x = 20; x < 24; ++x)
        for (int y = 20; y < 23; ++y) {
            EXPECT_EQ(world->decoLayer->getTileGIDAt(ember::Vec2(static_cast<float>(x), static_cast<float>(y))), 0u);
            EXPECT_EQ(cell(x, y), 0);
        }
}

TEST_F(EditorTest, ThePencilTheEraserAndTheDuplicateWorkOnTheGrid) {
    hud->selectedPalette = 3;
    hud->applyToolAt(world->tileCentre(10, 10));
    // The cell already holds entry 3, so this tap leaves the unit there as it is rather than
    // replacing it.
    hud->applyToolAt(world->tileCentre(10, 10));
    settle();
    ASSERT_EQ(world->playerUnits.size(), 1u) << "a second tap on the same entry places nothing";
    // The whole first ring taken but (11, 12)... the first free tile from (10, 10) is (11, 11).
    hud->selectedUnit = world->playerUnits.at(0);
    hud->onDuplicate();
    // The grid is read without a tick because placing writes it at once; only the side lists wait
    // for settle().
    EXPECT_EQ(cell(11, 11), 3);
    // Fills what is left of the 3 x 3 block round (10, 10). Two of its nine tiles are taken
    // already, so seven pieces are added.
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 11; ++x)
            if (cell(x, y) == 0) place(5, x, y);
    // No tile at distance one is free any more, so the search goes on to the next ring and takes
    // (11, 12).
    hud->onDuplicate();
    EXPECT_EQ(cell(11, 12), 3);
    settle();
    // Two overlapping objects under one point are both erased.
    const size_t before = world->playerUnits.size();
    // Tool 0 is the pencil, 1 the eraser and 2 the hand.
    hud->currentTool = 1;
    hud->applyToolAt(world->tileCentre(10, 10));
    settle();
    EXPECT_LT(world->playerUnits.size(), before);
    EXPECT_EQ(cell(10, 10), 0);
}

// Nothing stands over a building: the pencil and the duplicate look at the whole footprint,
// and a building dropped on its own corner tile gives way as any piece does.
TEST_F(EditorTest, NothingIsPlacedOverABuildingsFootprint) {
    ASSERT_NE(place(8, 20, 20), nullptr); // a castle over 20..23 x 20..22
    // The cases share one map and their order matters: the last one removes the castle that the
    // earlier ones run into. The refused barracks would cover 18..20 x 19..21 and so meet the
    // castle at column 20; the accepted one starts at 24, the first column past it.
    const struct {
        const char* what;
        int entry, x, y;
        bool placed;
    } cases[] = {
        {"a swordsman inside it", 3, 22, 21, false},
        {"a tree on its far corner", 1, 23, 22, false},
        {"a barracks reaching over its corner", 10, 18, 19, false},
        {"a barracks beside it", 10, 24, 20, true},
        {"a farm on its own corner tile", 9, 20, 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnemyBase* unit = place(c.entry, c.x, c.y);
        // A tree's return value is null either way, so its cell tells whether it was placed.
        EXPECT_EQ(unit != nullptr || (c.entry == 1 && cell(c.x, c.y) == 1), c.placed);
        // A refused spot reads 0 even inside the castle, since the castle's entry is written only
        // on its corner (20, 20).
        EXPECT_EQ(cell(c.x, c.y), c.placed ? c.entry : 0);
    }
    settle();
    // The castle was placed first and would open the player's section, right after the underscore,
    // which is why this search would find it.
    EXPECT_EQ(world->writeCustomMap().find("_7/"), std::string::npos) << "the farm took the castle's place";

    // A swordsman whose first ring's first tile lies in a watcher tower's footprint.
    EnemyBase* man = place(3, 30, 30);
    ASSERT_NE(place(12, 30, 31), nullptr); // 30..31 x 31..32
    settle();
    hud->selectedUnit = man;
    hud->onDuplicate();
    // The search tries (31, 31) first. Its cell is 0 though the tower covers it, so a duplicate
    // that looked only at the grid would land inside the tower.
    EXPECT_EQ(cell(31, 31), 0);
    EXPECT_EQ(cell(31, 30), 3);
    // A castle's copy stands beside it, their footprints apart.
    EnemyBase* castle = place(8, 40, 40);
    settle();
    hud->selectedUnit = castle;
    hud->onDuplicate();
    settle();
    std::vector<ember::Vec2> corners;
    for (EnemyBase* unit : world->playerUnits)
        if (unit->unitType == 7) corners.push_back(unit->footprintTile);
    ASSERT_EQ(corners.size(), 2u);
    const ember::Vec2 apart = corners[1] - corners[0];
    // Castles are 4 wide and 3 high, so two of them are apart as soon as their corners differ by 4
    // columns or by 3 rows; either one is enough.
    EXPECT_TRUE(std::abs(apart.x) >= 4.0f || std::abs(apart.y) >= 3.0f) << apart.x << "," << apart.y;
}

// A building's copy would need room of its own: its duplicate button stays down; a unit's rises.
// Both step aside for the unit's detail.
TEST_F(EditorTest, TheDuplicateButtonRisesForUnitsOnly) {
    EnemyBase* farm = place(9, 20, 20);
    EnemyBase* man = place(3, 30, 30);
    settle();
    hud->currentTool = 2;
    // The farm goes first, so the button is seen to stay down for it and then to rise for the
    // unit, not just to keep its place from before.
    for (EnemyBase* unit : {farm, man}) {
        SCOPED_TRACE(unit->unitType);
        // The second argument says whether the tap is a double one; here a single tap picks one
        // piece.
        hud->selectUnitAt(unit->getPosition(), false);
        ASSERT_EQ(hud->selectedUnit, unit);
        // The buttons move over several frames; their heights mean nothing until the movement is
        // done.
        for (int i = 0; i < 30; ++i) frame();
        ember::Node* duplicate = hud->getChildByName("btnDuplicate");
        ember::Node* detail = hud->getChildByName("btnDetail");
        ASSERT_TRUE(duplicate && detail);
        EXPECT_GT(detail->getPositionY(), 0.0f);
        EXPECT_EQ(duplicate->getPositionY() > 0.0f, unit == man);
        // The detail opens where they stand: they wait under it until it closes.
        hud->showEditDetail();
        EXPECT_FALSE(detail->isVisible() || duplicate->isVisible());
        hud->closeTopPopup();
        EXPECT_TRUE(detail->isVisible() && duplicate->isVisible());
    }
}

// The hand takes the piece under the finger though it was not tapped first; a drag from open
// ground pans the map; a unit dropped on a building goes back where it stood.
TEST_F(EditorTest, TheHandDragsThePieceUnderTheFingerAndPansFromOpenGround) {
    EnemyBase* farm = place(9, 20, 20);
    EnemyBase* man = place(3, 30, 30);
    settle();
    hud->currentTool = 2;
    auto drag = [&](const ember::Vec2 from, const ember::Vec2 by) {
        auto at = [&](const ember::Vec2& point) {
            touches.push_back(new ember::Touch());
            // Turns a world point into a screen point with the view as it is at this moment, then
            // flips y, since a touch counts from the top. While the map pans, the later points of
            // a drag shift along with it.
            const ember::Vec2 screen = point * world->viewScale + world->getPosition();
            touches.back()->setTouchInfo(0, screen.x, director->getWinSize().height - screen.y);
            return std::vector<ember::Touch*>{touches.back()};
        };
        world->onTouchesBegan(at(from));
        // The drag goes in two steps, so that the piece or the map has to follow a finger on its
        // way and not only jump to the end.
        world->onTouchesMoved(at(from + by * 0.5f));
        world->onTouchesMoved(at(from + by));
        world->onTouchesEnded(at(from + by));
        settle();
    };
    // Nothing is selected yet, so a selection after the drag can only come from the drag itself.
    ASSERT_EQ(hud->selectedUnit, nullptr);
    drag(farm->getPosition(), ember::Vec2(300.0f, 0.0f));
    EXPECT_EQ(hud->selectedUnit, farm);
    // 300 points are six tiles of 50, which takes the corner from column 20 to 26.
    EXPECT_EQ(farm->footprintTile, ember::Vec2(26.0f, 20.0f));
    EXPECT_EQ(cell(26, 20), 9);
    EXPECT_EQ(cell(20, 20), 0);

    const ember::Vec2 view = world->getPosition();
    const ember::Vec2 open = world->tileCentre(10, 45);
    ASSERT_EQ(world->pieceAt(open), nullptr);
    drag(open, ember::Vec2(-200.0f, 0.0f));
    EXPECT_NE(world->getPosition(), view) << "the map panned";
    EXPECT_EQ(farm->footprintTile, ember::Vec2(26.0f, 20.0f));

    const ember::Vec2 home = man->getPosition();
    // Tile (27, 21) is inside the farm but not its corner, so its cell is 0; the drop has to be
    // refused by the footprint.
    drag(home, world->tileCentre(27, 21) - home);
    EXPECT_EQ(man->getPosition(), home) << "it may not stand on the farm";
    EXPECT_EQ(cell(30, 30), 3);
}

// A castle of no minutes, as older maps hold, is read back with the minute it shows and plays, and
// saved so without a touch.
TEST_F(EditorTest, ACastleOfNoMinutesIsReadAndSavedWithItsLeastMinute) {
    CustomMap map;
    map.width = map.height = EditorWorld::kGridSide;
    map.tiles.assign(static_cast<size_t>(map.width * map.height), 0);
    // In this struct x and y come before the order and the minutes, while the written record puts
    // them last: type, order, minutes, x, y.
    map.units[CustomMap::ENEMY] = {{CustomMap::kWaveCastle, 50, 50, -1, 0}};
    game()->customMapText = map.write();
    ASSERT_TRUE(world->parseCustomMap());
    settle();
    // The castle was given 0 minutes and must be written with 1, without the detail ever having
    // been opened.
    EXPECT_NE(world->writeCustomMap().find("_29/-1/1/50/50|"), std::string::npos) << world->writeCustomMap();
}

// An orc castle's minutes are the time between its waves: placed at the least, a minute, which
// its detail shows under its caption and never lowers; a unit's are the time before it attacks.
TEST_F(EditorTest, TheDetailShowsAndSetsAnOrcCastlesMinutesBetweenWaves) {
    EnemyBase* castle = place(26, 30, 30);
    ASSERT_NE(castle, nullptr);
    // The minimum is set on placing, so a castle that is saved without being edited already holds
    // a value that can be played.
    EXPECT_EQ(castle->attackTriggerSeconds, CustomMap::kLeastWaveMinutes);
    hud->setUnitSide(castle, 1);
    settle();
    hud->selectedUnit = castle;
    hud->showEditDetail();
    ember::Node* popup = hud->getChildByName("editDetail");
    ASSERT_NE(popup, nullptr);
    // Both lambdas hold popup by reference, so once it is assigned again further down they look
    // into the axe thrower's detail.
    auto shown = [&](const char* name) {
        ember::Node* node = EditorHud::findNode(popup, name);
        return node && node->isVisible();
    };
    auto textOf = [&](const char* name) {
        auto* text = dynamic_cast<ember::ui::Text*>(EditorHud::findNode(popup, name));
        // The marker differs from any expected caption, so a label that is absent or of another
        // kind fails the comparison and shows up in the output.
        return text ? text->getString() : std::string("<none>");
    };
    LanguageManager* language = LanguageManager::getInstance();
    EXPECT_FALSE(shown("btnStay"));
    EXPECT_FALSE(shown("btnAttack"));
    EXPECT_TRUE(shown("pnlAttack"));
    EXPECT_EQ(textOf("lblMinCaption"), language->getString("minutes between waves"));
    EXPECT_EQ(textOf("lblMin"), "1");
    // The castle is at its least of 1 already, so one step down changes nothing and the step up
    // after it gives 2.
    hud->onEditDetailMinutes(EditorHud::findNode(popup, "btnDown"));
    EXPECT_EQ(castle->attackTriggerSeconds, 1);
    hud->onEditDetailMinutes(EditorHud::findNode(popup, "btnUp"));
    EXPECT_EQ(castle->attackTriggerSeconds, 2);
    EXPECT_NE(world->writeCustomMap().find("_29/-1/2/30/30|"), std::string::npos) << world->writeCustomMap();
    hud->closeTopPopup();

    EnemyBase* axe = place(15, 40, 40);
    hud->setUnitSide(axe, 1);
    settle();
    hud->selectedUnit = axe;
    hud->showEditDetail();
    popup = hud->getChildByName("editDetail");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(shown("btnStay"));
    // The minutes count only for a unit that is to attack, so their caption stays hidden until the
    // attack order is chosen.
    EXPECT_FALSE(shown("lblMinCaption"));
    hud->onEditDetailMode(EditorHud::findNode(popup, "btnAttack"));
    EXPECT_TRUE(shown("lblMinCaption"));
    EXPECT_EQ(textOf("lblMinCaption"), language->getString("minutes before attack"));
    hud->onEditDetailMinutes(EditorHud::findNode(popup, "btnDown"));
    // A unit may go down to 0 where a wave castle stops at 1: the lower limit depends on the type.
    EXPECT_EQ(axe->attackTriggerSeconds, 0);
}

// The minimap shows the template's ground tile by tile, its soil border and grasses in their
// colours and its woods darker, rather than a flat grey.
TEST_F(EditorTest, TheMinimapShowsTheGroundOfTheMap) {
    place(1, 5, 5);
    // The tree was placed after the minimap had been set up; the drawing is made anew and then
    // needs a frame to reach the pixels.
    world->drawMinimap();
    frame();
    const ember::Vec2 corner = world->minimapPosition + world->minimapOrigin;
    auto centre = [&](int column, int row) {
        // Rows count from the top of the map while the picture's y goes up. The middle of row 50
        // is (70 - 50 - 0.5) * 5.714, about 111 points above the lower edge.
        return corner + ember::Vec2((column + 0.5f) * world->minimapTileSize,
                                    (world->mapHeightTiles - row - 0.5f) * world->minimapTileSize);
    };
    auto pixel = [&](int column, int row) {
        const ember::Vec2 at = centre(column, row);
        return pixelAt(static_cast<int>(at.x), static_cast<int>(at.y));
    };
    auto bytes = [](const ember::Color4F& c) {
        // Adding a half rounds to the nearest byte instead of cutting off: 0.5 becomes 128.
        auto byte = [](float f) { return static_cast<uint8_t>(f * 255.0f + 0.5f); };
        return std::array<uint8_t, 4>{byte(c.r), byte(c.g), byte(c.b), 255};
    };
    ember::TMXLayer* stage = world->tileMap->getLayer("stage");
    ember::TMXLayer* soil = world->tileMap->getLayer("soil");
    ASSERT_TRUE(stage && soil);
    // A row across the map, its border's soil included, clear of the view's outline.
    const ember::Rect view = world->minimapViewRect;
    std::set<std::array<uint8_t, 4>> grasses;
    int looked = 0;
    for (int column = 0; column < 70; ++column) {
        const ember::Vec2 at = centre(column, 50) - world->minimapPosition;
        // Tiles under the view's outline, or within three points of it, are left out, because the
        // line would be read there instead of the ground.
        if (at.x > view.getMinX() - 3.0f && at.x < view.getMaxX() + 3.0f && at.y > view.getMinY() - 3.0f &&
            at.y < view.getMaxY() + 3.0f)
            continue;
        const ember::Vec2 tile(static_cast<float>(column), 50.0f);
        // The expected colour comes from the same function that the drawing uses, so this proves
        // that each tile reaches its place; that the colours differ at all is checked after the
        // loop.
        const std::array<uint8_t, 4> expected =
            bytes(EditorWorld::groundColour(stage->getTileGIDAt(tile), soil->getTileGIDAt(tile)));
        EXPECT_TRUE(testing_support::rgbaNear(pixel(column, 50), expected, 4)) << column;
        // The first and last columns carry the soil border; leaving them out makes the set count
        // shades of grass only.
        if (column > 0 && column < 69) grasses.insert(expected);
        ++looked;
    }
    // Keeps the loop from passing without having compared much, should the view's frame cover most
    // of the row.
    EXPECT_GT(looked, 20);
    // The same grass tile with and without soil over it must give two colours.
    EXPECT_NE(bytes(EditorWorld::groundColour(1, 101)), bytes(EditorWorld::groundColour(1, 0))) << "the soil border";
    EXPECT_GT(grasses.size(), 1u) << "grass of more than one shade";
    EXPECT_TRUE(testing_support::rgbaNear(pixel(5, 5), bytes(EditorWorld::kMinimapTree), 4));
}

TEST_F(EditorTest, TheDetailEditorMovesUnitsBetweenSidesAndKeepsMinutesAtZeroOrMore) {
    EnemyBase* unit = place(15, 30, 30);
    settle();
    hud->selectedUnit = unit;
    hud->showEditDetail();
    ember::Node* popup = hud->getChildByName("editDetail");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(hud->firstPopup, popup);
    hud->onEditDetailSide(EditorHud::findNode(popup, "btnEnemy"));
    EXPECT_EQ(unit->side, 1);
    // The detail moves the unit from one side list to the other at once; no tick is needed in
    // between.
    EXPECT_TRUE(world->playerUnits.empty());
    ASSERT_EQ(world->enemyUnits.size(), 1u);
    hud->onEditDetailMode(EditorHud::findNode(popup, "btnAttack"));
    EXPECT_EQ(unit->orderState, 3);
    EXPECT_TRUE(EditorHud::findNode(popup, "pnlAttack")->isVisible());
    ember::Node* down = EditorHud::findNode(popup, "btnDown");
    ember::Node* up = EditorHud::findNode(popup, "btnUp");
    // The value starts at 0 and both steps down must leave it there. If it went to -2 in secret,
    // the two steps up below would end at 0 and not at 2.
    hud->onEditDetailMinutes(down);
    hud->onEditDetailMinutes(down);
    EXPECT_EQ(unit->attackTriggerSeconds, 0);
    hud->onEditDetailMinutes(up);
    hud->onEditDetailMinutes(up);
    EXPECT_EQ(unit->attackTriggerSeconds, 2);
    hud->onEditDetailSide(EditorHud::findNode(popup, "btnAlly"));
    EXPECT_TRUE(world->enemyUnits.empty());
    EXPECT_EQ(world->outsiderUnits.size(), 1u);
    hud->closeTopPopup();
    EXPECT_EQ(hud->firstPopup, nullptr);
}

// A double tap with the hand selects every enemy of the type; a tap on empty ground ends the
// selection and takes every circle with it.
TEST_F(EditorTest, EmptyGroundEndsAGroupSelectionAndItsCircles) {
    EnemyBase* first = place(15, 30, 30);
    EnemyBase* second = place(15, 34, 30);
    settle();
    for (EnemyBase* unit : {first, second}) hud->setUnitSide(unit, 1);
    auto circles = [&] {
        int count = 0;
        for (ember::Node* child : world->getChildren())
            count += child->getName() == "sptExtraCircle" || child->getName() == "sptSelectedCircle";
        return count;
    };
    hud->currentTool = 2;
    hud->selectUnitAt(first->getPosition(), true);
    ASSERT_EQ(hud->selectedUnit, first);
    // The group holds the tapped unit as well, hence 2 and not 1.
    EXPECT_EQ(hud->extraSelectedUnits.size(), 2u);
    // One circle for the selected unit and one for each of the two in the group, so the tapped
    // unit has both kinds.
    EXPECT_EQ(circles(), 3);
    hud->selectUnitAt(world->tileCentre(50, 50), false);
    EXPECT_EQ(hud->selectedUnit, nullptr);
    EXPECT_TRUE(hud->extraSelectedUnits.empty());
    EXPECT_EQ(circles(), 0) << "no unit is selected, so none has a circle";
}

// A unit of a group selection that is killed, or erased, leaves the selection: it gets no circle,
// and a side given to the group does not bring it back into a side list.
TEST_F(EditorTest, AKilledOrErasedUnitLeavesTheGroupSelection) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "erased");
        std::vector<EnemyBase*> units;
        // Each round uses a row of its own, with the units four tiles apart so that the middle one
        // can be erased alone.
        for (int x : {30, 34, 38}) units.push_back(place(15, x, killed ? 30 : 40));
        for (EnemyBase* unit : units) ASSERT_NE(unit, nullptr);
        settle();
        for (EnemyBase* unit : units) hud->setUnitSide(unit, 1);
        hud->currentTool = 2;
        hud->selectUnitAt(units[0]->getPosition(), true);
        ASSERT_EQ(hud->extraSelectedUnits.size(), 3u);
        if (killed) {
            // The kill is reported to the world directly, without a fight; that call takes the
            // editor's own kind of unit.
            auto* body = dynamic_cast<EditorBody*>(units[1]);
            ASSERT_NE(body, nullptr);
            world->onEnemyKilled(body);
        } else {
            world->eraseAt(world->tileAtPosition(units[1]->getPosition()));
        }
        frame(); // what the world let go of is freed
        EXPECT_EQ(hud->extraSelectedUnits.size(), 2u);
        // The unit may be freed by now, so from here on its pointer is no more than an address to
        // compare and must not be followed.
        EXPECT_FALSE(hud->extraSelectedUnits.contains(units[1]));
        hud->showSelectionCircles();
        int circles = 0;
        for (ember::Node* child : world->getChildren()) circles += child->getName() == "sptExtraCircle";
        EXPECT_EQ(circles, 2);
        hud->showEditDetail();
        ember::Node* popup = hud->getChildByName("editDetail");
        ASSERT_NE(popup, nullptr);
        // The order goes to the whole group. A unit still held there would be added to the new
        // side's list and make it three.
        hud->onEditDetailSide(EditorHud::findNode(popup, "btnAlly"));
        EXPECT_TRUE(world->enemyUnits.empty());
        EXPECT_EQ(world->outsiderUnits.size(), 2u) << "the gone unit came back";
        hud->closeTopPopup();
        // Clears the map and the selection for the second round; the two units left here would
        // otherwise be counted again in the side list.
        for (EnemyBase* unit : {units[0], units[2]}) world->eraseAt(world->tileAtPosition(unit->getPosition()));
        hud->selectUnitAt(world->tileCentre(50, 50), false);
    }
}

// A map text of the template's size with this many enemies and pieces of the player's.
std::string mapWith(int enemies, int own = 1) {
    CustomMap map;
    map.width = map.height = EditorWorld::kGridSide;
    map.tiles.assign(static_cast<size_t>(map.width * map.height), 0);
    // The units stand side by side from column 10, the enemies in row 10 and the player's in row
    // 40, so either number must stay at 60 or below to remain on the map. With 0 the map can still
    // be read but has nobody on that side.
    for (int i = 0; i < enemies; ++i) map.units[CustomMap::ENEMY].push_back({1, 10 + i, 10});
    for (int i = 0; i < own; ++i) map.units[CustomMap::PLAYER].push_back({1, 10 + i, 40});
    return map.write();
}

// The upload's checks, in their order; each refuses with its toast and sends nothing.
TEST_F(EditorTest, TheUploadChecksTheSlotItNamesAndRefusesAnEmptyOne) {
    hud->showUploadMap();
    ember::Node* popup = hud->getChildByName("UploadMap");
    ASSERT_NE(popup, nullptr);
    auto* field = dynamic_cast<ember::ui::TextField*>(EditorHud::findNode(popup, "tfName"));
    ASSERT_NE(field, nullptr);
    LanguageManager* language = LanguageManager::getInstance();
    const std::string special = language->getString("do not use special character") + " ( _ , / )";
    // The open map has an enemy throughout: only the slot decides.
    hud->setUnitSide(place(15, 20, 20), 1);
    settle();
    // The first case has a good map, so only the empty name can stop it; the last three also have
    // a good map and fail by one character each. The cases between have a good name and fail by
    // what the slot holds.
    const struct {
        const char* name;
        std::string slot;
        std::string message;
    } cases[] = {
        {"", mapWith(3), language->getString("input name")},
        {"Forest", "", language->getString("empty slot")},
        {"Forest", "not a map", language->getString("this map cannot be played")},
        {"Forest", mapWith(0), language->getString("no enemy exist")},
        {"Forest", mapWith(3, 0), language->getString("no own unit exist")},
        {"a_b", mapWith(3), special},
        {"a,b", mapWith(3), special},
        {"a/b", mapWith(3), special},
    };
    for (const auto& c : cases) {
        // Written straight into the user defaults, past the editor's own saving, so that the slot
        // can hold a text that is no map.
        ember::UserDefault::getInstance()->setStringForKey(EditorHud::slotDataKey(hud->selectedSlot).c_str(), c.slot);
        field->setString(c.name);
        hud->onUploadMap();
        // The messages of earlier cases may still be on the HUD, which is why only the newest is
        // compared.
        EXPECT_EQ(lastMessage(), c.message) << c.name << " / " << c.slot.size();
        // State 0 is idle; a request on its way would show as 2.
        EXPECT_EQ(hud->uploadState, 0) << c.name;
    }
}

TEST_F(EditorTest, AFailedUploadEndsTheWaitAndSaysSo) {
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    game_test::useLocalServer(server.port());
    hud->showUploadMap();
    ember::Node* popup = hud->getChildByName("UploadMap");
    ASSERT_NE(popup, nullptr);
    auto* field = dynamic_cast<ember::ui::TextField*>(EditorHud::findNode(popup, "tfName"));
    ASSERT_NE(field, nullptr);
    // Three enemies and one own unit, together with a plain name, pass every check before sending,
    // so the failure can only come from the server.
    const std::string slot = mapWith(3);
    ember::UserDefault::getInstance()->setStringForKey(EditorHud::slotDataKey(hud->selectedSlot).c_str(), slot);
    const struct {
        const char* what;
        const char* fault;
        const char* reply;
    } cases[] = {
        {"a server error page", "500", nullptr},
        {"a refusal", nullptr, "{\"error\":\"not owner\"}"},
    };
    for (const auto& c : cases) {
        // Removes the answer set for the case before, so that each case meets only its own.
        server.clearScript();
        if (c.fault) server.setFault("usmpupload", c.fault);
        if (c.reply) server.setReply("usmpupload", c.reply);
        field->setString("Forest");
        hud->onUploadMap();
        // State 2 means that the request is out. If a check had stopped it, the wait below would
        // end at once and prove nothing.
        ASSERT_EQ(hud->uploadState, 2) << c.what;
        // The answer is handled on the main thread, so the test has to pump that thread and draw
        // frames itself until the state changes.
        EXPECT_TRUE(testing_support::pumpMainThreadUntil([&] {
            frame();
            return hud->uploadState != 2;
        })) << c.what << ": the wait ends";
        EXPECT_EQ(lastMessage(), LanguageManager::getInstance()->getString("upload failed")) << c.what;
        EXPECT_NE(hud->getChildByName("UploadMap"), nullptr) << c.what << ": the popup stays to try again";
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The failures above would look the same if no map had been sent; the recorded request shows
    // that it was.
    EXPECT_NE(requests.back().body.find("mapdata="), std::string::npos);
}

TEST_F(EditorTest, ABuildingDraggedWithTheHandIsSavedWhereItStands) {
    EnemyBase* mill = place(11, 20, 20); // a lumber mill, 3 x 3
    ASSERT_NE(mill, nullptr);
    ASSERT_TRUE(mill->isBuilding);
    settle();
    hud->currentTool = 2;
    hud->selectedUnit = mill;
    const ember::Vec2 home = mill->getPosition();
    auto touchAt = [&](const ember::Vec2& worldPoint) {
        touches.push_back(new ember::Touch());
        const ember::Vec2 screen = worldPoint * world->viewScale + world->getPosition();
        touches.back()->setTouchInfo(0, screen.x, director->getWinSize().height - screen.y);
        return std::vector<ember::Touch*>{touches.back()};
    };
    // The first drag is 5 tiles right and 3 down, from corner (20, 20) to (25, 23). The second is
    // longer than the whole map of 3500 points, so it ends outside wherever it starts.
    const struct {
        const char* what;
        ember::Vec2 by;
        bool moves;
    } cases[] = {
        {"onto open ground", ember::Vec2(250.0f, -150.0f), true},
        {"out of the grid", ember::Vec2(-5000.0f, 0.0f), false},
    };
    for (const auto& c : cases) {
        const ember::Vec2 from = mill->getPosition();
        // Taken before the drag, as this is where the cell must be empty afterwards, or still
        // taken if the move is refused.
        const ember::Vec2 corner = mill->footprintTile;
        world->onTouchesBegan(touchAt(from));
        world->onTouchesMoved(touchAt(from + c.by * 0.5f));
        world->onTouchesMoved(touchAt(from + c.by));
        world->onTouchesEnded(touchAt(from + c.by));
        settle();
        const ember::Vec2 now = mill->footprintTile;
        EXPECT_EQ(now != corner, c.moves) << c.what;
        // Holds for both cases: a refused move must put the building back into the grid as well as
        // on the screen.
        EXPECT_EQ(cell(static_cast<int>(now.x), static_cast<int>(now.y)) > 0, true) << c.what;
        if (c.moves) EXPECT_EQ(cell(static_cast<int>(corner.x), static_cast<int>(corner.y)), 0) << c.what;
        // Saved and read back, it stands where it was left.
        const std::string text = world->writeCustomMap();
        // The new editor first, so that only it reads the text.
        EditorHud* old = hud;
        director->replaceScene(EditorWorld::createScene(0, false));
        ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] {
            frame();
            return game()->getEditorHud() && game()->getEditorHud() != old;
        }));
        game()->customMapText = text;
        ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] {
            frame();
            return game()->customMapText.empty();
        }));
        hud = game()->getEditorHud();
        world = hud->editorWorld;
        settle();
        // The old mill went with its scene. The new one is looked up by unit type 10, which is
        // what palette entry 11 becomes.
        mill = nullptr;
        for (ember::Node* child : world->unitLayer->getChildren())
            if (auto* unit = dynamic_cast<EnemyBase*>(child))
                if (unit->unitType == 10) mill = unit;
        ASSERT_NE(mill, nullptr) << c.what;
        EXPECT_EQ(mill->footprintTile, now) << c.what;
        EXPECT_EQ(world->writeCustomMap(), text) << c.what;
        hud->currentTool = 2;
        hud->selectedUnit = mill;
    }
    // The refused drag of the second case put the mill back where the first had left it, not at
    // its very first place.
    EXPECT_NE(mill->getPosition(), home);
}

TEST_F(EditorTest, SingleTouchesAreOnlyTakenAndTheHooksGiveTheFirstTouchsGLPoint) {
    ember::Touch touch;
    touch.setTouchInfo(3, 120.0f, 200.0f);
    // The touch counts y from the top and GL from the bottom, so on a stage 750 high 200 becomes
    // 550.
    const ember::Vec2 gl = director->convertToGL(ember::Vec2(120.0f, 200.0f));
    // The touch is claimed with true but changes no state. If this path counted fingers too, one
    // finger would be counted twice.
    EXPECT_TRUE(world->onTouchBegan(&touch, nullptr));
    world->onTouchMoved(&touch, nullptr);
    world->onTouchEnded(&touch, nullptr);
    EXPECT_EQ(world->touchCount, 0) << "only the all-at-once listener counts fingers";
    EXPECT_EQ(world->lastTouch, ember::Vec2::ZERO);
    ember::Touch second;
    second.setTouchInfo(4, 600.0f, 10.0f);
    const std::vector<ember::Touch*> both{&touch, &second}, none;
    // With several touches the first in the list gives the point; the second lies far off, so a
    // mix-up would show.
    EXPECT_EQ(world->onTouchesBeganHook(both), gl);
    EXPECT_EQ(world->onTouchesMovedHook(both), gl);
    EXPECT_EQ(world->onTouchesEndedHook(both), gl);
    // A list without touches has no first one to read, so each hook must answer with zero instead.
    for (auto hook :
         {&EditorWorld::onTouchesBeganHook, &EditorWorld::onTouchesMovedHook, &EditorWorld::onTouchesEndedHook})
        EXPECT_EQ((world->*hook)(none), ember::Vec2::ZERO);
}

TEST_F(EditorTest, TheFirstOrderOnStageZeroMovesTheTutorialToItsSecondStep) {
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("editor.plist");
    const std::string second = LanguageManager::getInstance()->getString("tutorial 2");
    // An empty text would make the comparison with the typed label pass whatever the label shows.
    ASSERT_FALSE(second.empty());
    struct Case {
        int stage, tutorial, after;
    };
    // Only stage 0 at step 1 moves on. The second case has the right step on another stage, the
    // third the right stage at a later step.
    for (const Case& c : {Case{0, 1, 2}, Case{-5, 1, 1}, Case{0, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << ", tutorial " << c.tutorial);
        world->stageIndex = c.stage;
        hud->tutorialId = c.tutorial;
        hud->tutorialText = "the first step";
        // Any number above 0 will do: it shows that the new text is typed from its start and does
        // not go on where the old one was.
        hud->typedLength = 5;
        ember::Label* label = LanguageManager::getInstance()->createLabel("", ember::Color4B::WHITE, 40.0f);
        hud->addChild(label);
        hud->tutorialNode = label;
        // The group is empty: giving the order is what counts for the tutorial, not whether a unit
        // obeys it.
        world->orderSelectedUnits(WorldRefs<EnemyBase>(), world->tileCentre(20, 20));
        EXPECT_EQ(hud->tutorialId, c.after);
        auto* icon = dynamic_cast<ember::Sprite*>(label->getChildByName("sptIcon"));
        if (c.after != 2) {
            EXPECT_EQ(hud->tutorialText, "the first step");
            EXPECT_EQ(icon, nullptr);
        } else {
            EXPECT_EQ(hud->tutorialText, second);
            EXPECT_EQ(hud->typedLength, 0);
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->getSpriteFrame(),
                      ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("handIcon2.png"));
            // Half a second in, the hand has made its move; the text is being typed.
            for (int i = 0; i < 32; ++i) frame();
            // The icon is a child of the label, so this is a point in the label's space; for a
            // view 1334 wide it is 667 - 700 = -33 across.
            const ember::Vec2 end(world->viewSize.width * 0.5f - 700.0f, 180.0f);
            EXPECT_NEAR(icon->getPositionX(), end.x, 1.0f);
            EXPECT_NEAR(icon->getPositionY(), end.y, 1.0f);
            EXPECT_GT(hud->typedLength, 0);
            // While it is being typed the label holds the beginning of the text, so it must be a
            // prefix of it.
            EXPECT_EQ(second.rfind(label->getString(), 0), 0u) << label->getString();
        }
        // The HUD must forget the label before it is removed, or it would go on typing into a node
        // that is gone.
        hud->tutorialNode = nullptr;
        label->removeFromParent();
    }
}

TEST_F(EditorTest, TheTickLowersTheGameManagersTimerOnlyWhilePositiveAndByAtMostThreeHundredths) {
    struct Case {
        float start, dt;
        bool over;
        float after;
    };
    // A step counts for at most 0.03: a whole second takes 0.5 to 0.47. The last step is not cut
    // at zero, so 0.01 less 0.02 gives -0.01, and from there the timer rests. Once the mission is
    // over it does not move even when positive.
    for (const Case& c :
         {Case{0.5f, 0.02f, false, 0.48f}, Case{0.5f, 1.0f, false, 0.47f}, Case{0.01f, 0.02f, false, -0.01f},
          Case{0.0f, 0.02f, false, 0.0f}, Case{-1.0f, 0.02f, false, -1.0f}, Case{0.5f, 0.02f, true, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " by " << c.dt << (c.over ? ", mission over" : ""));
        game()->editorTimer = c.start;
        world->missionOver = c.over;
        world->tick(c.dt);
        EXPECT_NEAR(game()->editorTimer, c.after, 1e-5f);
    }
    world->missionOver = false;
    // The timer lives in the shared GameManager, so it is put back for the tests that follow.
    game()->editorTimer = 0.0f;
}

} // namespace
