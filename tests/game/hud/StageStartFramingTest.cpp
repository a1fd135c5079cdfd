/*
 * Loads the bundled maps of stages 0 to 35 through the game's own scene creation and checks where
 * things stand when a battle opens. For each stage it copies the map to the folder searched first,
 * builds the scene, lets the world take one short step and then compares screen rectangles of HUD
 * boxes and units. The scene is dropped and the copy removed before the next stage, so the stages
 * don't see each other's state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "game/battle/Movable.h"
#include "game/shell/LanguageManager.h"
#include "support/BuildPaths.h"

// Outside the unnamed namespace: the bundle's folder is a variable the build links in.
static std::string bundledMap(const std::string& file) { return std::string(EMBER_BUNDLE_DIR) + "/tilemap/" + file; }

namespace {

// Every campaign stage opens with the player's castle, its nearest gold mine and the player's
// units in sight and clear of the HUD's boxes (the clock and menu row, the minimap), on a phone's
// and on a tablet's screen.
class StageStartFramingTest : public HudTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // The parameter is the screen's width and height, handed to HudTest before SetUp runs.
    StageStartFramingTest() : HudTest(GetParam().first, GetParam().second) {}

    // A bounding box is given in the parent's space. Converting two opposite corners through the
    // parent takes in the map's scroll and scale, so units and HUD widgets can be compared. This
    // holds as long as no parent is rotated, and the node must have one.
    static ember::Rect onScreen(ember::Node* node) {
        const ember::Rect box = node->getBoundingBox();
        ember::Node* parent = node->getParent();
        const ember::Vec2 a = parent->convertToWorldSpace(box.origin);
        const ember::Vec2 b = parent->convertToWorldSpace(box.origin + ember::Vec2(box.size.width, box.size.height));
        return ember::Rect(a.x, a.y, b.x - a.x, b.y - a.y);
    }
};

TEST_P(StageStartFramingTest, TheBaseAndItsMineStandClearOfTheHud) {
    LanguageManager::getInstance()->loadLanguageFile();
    const ember::Size view = ember::Director::getInstance()->getVisibleSize();
    // The maps other tests wrote stand first on the search path: the bundle's are put over them.
    const std::filesystem::path written =
        std::filesystem::path(ember::FileUtils::getInstance()->fullPathForFilename("battleTiles.png")).parent_path();
    const ember::Rect screen(0.0f, 0.0f, view.width, view.height);
    for (int stage = 0; stage <= 35; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        const std::string file = "stage" + std::to_string(stage) + ".tmx";
        // Without overwrite_existing the copy would fail where another test has already written a
        // map of this name.
        std::filesystem::copy_file(bundledMap(file), written / file, std::filesystem::copy_options::overwrite_existing);
        game()->gameMode = 0;
        scene = HelloWorld::createScene(stage, 0, 0);
        ASSERT_NE(scene, nullptr);
        // No director runs this scene, so the fixture's own reference keeps it alive.
        scene->retain();
        hud = game()->getHudLayer();
        sceneWorld = game()->getWorld();
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(sceneWorld, nullptr);
        // An action still moving the world would shift the units between one measurement and the
        // next.
        sceneWorld->stopAllActions();
        sceneWorld->updateWorld(0.01f);

        std::vector<std::pair<std::string, ember::Rect>> boxes;
        for (const char* name : {"imgTimeBack", "btnMenu", "miniMapBack"}) {
            ember::Node* node = findNamed(hud, name);
            // A hidden box covers nothing, so the overlap checks below would mean little for it.
            ASSERT_TRUE(shown(node)) << name;
            boxes.emplace_back(name, onScreen(node));
        }
        std::vector<Movable*> units;
        // Reads newUnits as well, so units still waiting there are not missed.
        for (const ember::Vector<Movable*>* list :
             {&sceneWorld->newUnits, &sceneWorld->ownUnits, &sceneWorld->neutralUnits, &sceneWorld->enemyUnits})
            units.insert(units.end(), list->begin(), list->end());
        Movable* castle = nullptr;
        std::vector<Movable*> looked;
        for (Movable* unit : units) {
            if (unit->side == 0 && unit->unitType == 7) castle = unit;
            if (unit->side == 0 && !unit->isBuilding) looked.push_back(unit);
        }
        ASSERT_NE(castle, nullptr);
        Movable* mine = nullptr;
        // A mine of any side counts, and it replaces the one held only when strictly nearer to the
        // castle: with distances 300, 200 and 200 the second is kept.
        for (Movable* unit : units)
            if (unit->unitType == 11 && (!mine || unit->getPosition().distance(castle->getPosition()) <
                                                      mine->getPosition().distance(castle->getPosition())))
                mine = unit;
        ASSERT_NE(mine, nullptr);
        looked.push_back(castle);
        looked.push_back(mine);
        for (Movable* unit : looked) {
            const ember::Rect shownAt = onScreen(unit);
            const std::string what = unit->getName() + " (type " + std::to_string(unit->unitType) + ")";
            // The centre is enough here, so a unit may reach over the screen's edge; the overlap
            // check below uses its whole box.
            EXPECT_TRUE(
                screen.containsPoint(shownAt.origin + ember::Vec2(shownAt.size.width, shownAt.size.height) / 2.0f))
                << what << " is off the screen";
            for (const auto& [name, box] : boxes)
                EXPECT_FALSE(box.intersectsRect(shownAt))
                    << what << " lies under " << name << " at " << shownAt.origin.x << ", " << shownAt.origin.y;
        }
        drop();
        // A copy left behind would go on hiding the bundle's map from later tests.
        std::filesystem::remove(written / file);
    }
}

// Both screens are equally wide; 2368 by 1334 is about 16:9 and 2368 by 1776 is 4:3, so the height
// makes the difference.
INSTANTIATE_TEST_SUITE_P(Screens, StageStartFramingTest,
                         ::testing::Values(std::make_pair(2368, 1334), std::make_pair(2368, 1776)));

} // namespace
