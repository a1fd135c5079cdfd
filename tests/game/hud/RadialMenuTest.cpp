#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/Renderer.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/Movable.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/SessionDump.h"
#include "support/BuildPaths.h"
#include "support/TestPaths.h"

namespace {

#define EXPECT_SIZE(size, w, h)              \
    do {                                     \
        EXPECT_FLOAT_EQ((size).width, (w));  \
        EXPECT_FLOAT_EQ((size).height, (h)); \
    } while (0)

// The radial command menu, the selection buttons and the HUD's messages on a battle scene.
class RadialMenuTest : public HudTest {
protected:
    explicit RadialMenuTest(int width = 320, int height = 240) : HudTest(width, height) {}
    // The titles are the language table's, as in the game (and whatever an earlier test loaded).
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        LanguageManager::getInstance()->loadLanguageFile();
    }
    void TearDown() override {
        ember::setLogWatcher(nullptr);
        HudTest::TearDown();
    }

    // A campaign battle on the 16 x 8 field with the given markers, its units in their lists.
    void start(const std::vector<Marker>& markers) {
        ASSERT_NO_FATAL_FAILURE(build(0, 0, 0, markers));
        sceneWorld->updateWorld(0.01f);
    }
    // Draws and steps the scene: actions and timers run from here on.
    void run() {
        director->runWithScene(scene);
        frame();
    }
    void advance(float seconds) {
        int count = 0;
        for (float t = 0.0f; t < seconds; t += 1.0f / 60) ++count;
        undrawnFrames(count, 1.0f / 60);
    }

    ember::Node* menu(int i) { return sceneWorld->getChildByName("btnMenu" + std::to_string(i)); }
    ember::ui::Button* btn(int i) { return dynamic_cast<ember::ui::Button*>(menu(i)->getChildByName("btn")); }
    ember::ui::Text* text(int i, const char* name) {
        return dynamic_cast<ember::ui::Text*>(menu(i)->getChildByName(name));
    }
    // The command ids of the six buttons, -1 for a hidden one.
    std::vector<int> shownCommands() {
        std::vector<int> ids;
        for (int i = 0; i < 6; ++i) ids.push_back(menu(i)->isVisible() ? btn(i)->getTag() : -1);
        return ids;
    }
    void click(int i) { hud->onMenuButtonClicked(btn(i)); }
    Movable* own(int i) { return sceneWorld->ownUnits.at(i); }
    Movable* ownOfType(int type) {
        for (Movable* unit : sceneWorld->ownUnits)
            if (unit->unitType == type) return unit;
        return nullptr;
    }
    std::string message() {
        auto* label = dynamic_cast<PPLabel*>(hud->getChildByTag(77));
        return label ? label->getString() : "";
    }
    static std::string tr(const char* key) { return LanguageManager::getInstance()->getString(key); }

    // A touch pressed and lifted at a screen point (y up from the bottom, as nodes see it).
    void touchAt(const ember::Vec2& screen) {
        intptr_t id = 0;
        float x = screen.x, y = static_cast<float>(height()) - screen.y;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    }
    ember::Vec2 screenOf(const ember::Vec2& worldPoint) const { return sceneWorld->convertToWorldSpace(worldPoint); }
};

TEST_F(RadialMenuTest, CommandIdShowsItsImageTitlePriceAndIcon) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    const struct {
        int id;
        const char* image;
        const char* title;
        int unitType;
    } cases[] = {{0, "btnMove.png", nullptr, -1},
                 {1, "btnStop.png", nullptr, -1},
                 {3, "btnGather.png", nullptr, -1},
                 {5, "btnBuildBetter.png", nullptr, -1},
                 {6, "buildPlate.png", "worker", 0},
                 {10, "buildPlate.png", "catapult", 3},
                 {15, "buildPlate.png", "watcher tower", 12},
                 {18, "buildPlate.png", "worker", 45},
                 {28, "buildPlate.png", "orc troll house", 43},
                 {30, "buildPlate.png", "barbecue", 46},
                 {31, "btnStop.png", nullptr, -1},
                 {32, "buildPlate.png", nullptr, -1},
                 {77, "buildPlate.png", nullptr, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Leftovers of the previous command: a highlight the world added and a priced command.
        hud->setMenuButton(2, 13);
        btn(2)->addChild(ember::Node::create(), 0, "sptSelected");
        hud->setMenuButton(2, c.id);
        const bool priced = c.title != nullptr;
        EXPECT_TRUE(menu(2)->isVisible());
        EXPECT_EQ(btn(2)->getTag(), c.id);
        EXPECT_EQ(btn(2)->getNormalFileName(), c.image);
        EXPECT_EQ(btn(2)->getPressedFileName(), c.image);
        EXPECT_EQ(btn(2)->getChildByName("sptSelected"), nullptr);
        EXPECT_EQ(text(2, "lbl")->getString(), priced ? tr(c.title) : "");
        EXPECT_EQ(text(2, "lbl")->isVisible(), priced);
        for (const char* name : {"lblGold", "lblLumber", "imgGold", "imgLumber", "imgResourceBack", "imgTitleBack"})
            EXPECT_EQ(menu(2)->getChildByName(name)->isVisible(), priced) << name;
        if (!priced) {
            EXPECT_EQ(btn(2)->getChildByName("icon"), nullptr);
            continue;
        }
        EXPECT_EQ(text(2, "lblGold")->getString(), std::to_string(HelloWorld::getGoldCost(c.unitType)));
        EXPECT_EQ(text(2, "lblLumber")->getString(), std::to_string(HelloWorld::getLumberCost(c.unitType)));
        // A type without a picture in the sheets shows no icon.
        const bool hasIcon = sceneWorld->createUnitIcon(c.unitType) != nullptr;
        int icons = 0;
        for (ember::Node* child : btn(2)->getChildren())
            if (child->getName() == "icon") {
                ++icons;
                const ember::Size face = btn(2)->getContentSize();
                EXPECT_EQ(child->getPosition(), ember::Vec2(face.width / 2.0f, face.height / 2.0f));
                // The picture lies on its plate, clear of the prices of the buttons around it.
                const ember::Rect box = child->getBoundingBox();
                EXPECT_GE(box.getMinX(), -0.5f) << c.id;
                EXPECT_GE(box.getMinY(), -0.5f) << c.id;
                EXPECT_LE(box.getMaxX(), face.width + 0.5f) << c.id;
                EXPECT_LE(box.getMaxY(), face.height + 0.5f) << c.id;
            }
        EXPECT_EQ(icons, hasIcon ? 1 : 0);
    }

    hud->setMenuButton(2, -1);
    EXPECT_FALSE(menu(2)->isVisible());
    EXPECT_EQ(btn(2)->getTag(), -1);
}

TEST_F(RadialMenuTest, TitleWiderThanItsBackShrinksOntoItsOneLine) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    static std::vector<std::string> overflows;
    overflows.clear();
    ember::setLogWatcher([](const char* line) {
        if (std::string(line).rfind("size overflow ", 0) == 0) overflows.push_back(line);
    });
    ember::Node* back = menu(0)->getChildByName("imgTitleBack");
    // "troll" fits on one line, "goblin bomb" does not; the short title after the long one
    // is measured at its own size again rather than at the scale the long one took. The back
    // keeps its one line's height, which the prices of the button below it leave free.
    const struct {
        int id;
        bool overflows;
    } cases[] = {{23, false}, {22, true}, {23, false}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        overflows.clear();
        hud->setMenuButton(0, c.id);
        ember::ui::Text* title = text(0, "lbl");
        EXPECT_TRUE(title->isIgnoreContentAdaptWithSize());
        EXPECT_SIZE(title->getTextAreaSize(), 0.0f, 0.0f);
        EXPECT_SIZE(back->getContentSize(), 238.28f, 49.56f);
        const ember::Rect drawn = title->getBoundingBox();
        const ember::Rect panel = back->getBoundingBox();
        EXPECT_GT(drawn.getMinX(), panel.getMinX());
        EXPECT_LT(drawn.getMaxX(), panel.getMaxX());
        if (c.overflows) {
            ASSERT_EQ(overflows.size(), 1u);
            EXPECT_EQ(overflows[0], "size overflow " + title->getString() + "\n");
            EXPECT_LT(title->getScale(), 1.0f);
            EXPECT_GT(title->getScale(), 0.5f);
        } else {
            EXPECT_TRUE(overflows.empty());
            EXPECT_FLOAT_EQ(title->getScale(), 1.0f);
        }
    }
}

// A tablet's window, where the whole menu has room.
class RadialMenuTabletTest : public RadialMenuTest {
protected:
    RadialMenuTabletTest() : RadialMenuTest(1024, 768) {}
};

// The orc barracks' menu in German on a 4:3 screen, as the screen check reads its dump: the long
// names ("Ork-Speerträger") stay on their backs, which leave the prices of the buttons around
// them in sight.
TEST_F(RadialMenuTabletTest, LongGermanTitlesLeaveThePricesAroundThemInSight) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", 4);
    hud->setVisible(false); // the small window's HUD lies over the menu, as the game lets it
    run();
    const int orcBarracks[] = {21, 22, 19, 20};
    for (int i = 0; i < 6; ++i) hud->setMenuButton(i, i >= 1 && i <= 4 ? orcBarracks[i - 1] : -1);
    EXPECT_EQ(text(3, "lbl")->getString(), "Ork-Axtkämpfer");
    hud->openRadialMenu(sceneWorld->convertToNodeSpace(ember::Vec2(width() / 2.0f, height() / 2.0f)));
    advance(0.3f);
    frame();
    const std::string dir = testing_support::makeTempDir("radial-german");
    const bool written = SessionDump::write(dir + "/radial.json", 1);
    ember::UserDefault::getInstance()->deleteValueForKey("SelectedLanguage");
    ASSERT_TRUE(written);
    const std::string source = EMBER_SOURCE_DIR;
    const std::string command = "python3 -B '" + source + "/tools/check-screen' --allow '" + source +
                                "/tests/game/screen-check.allow' '" + dir + "' > '" + dir + "/report.txt' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing_support::readFile(dir + "/report.txt");
}

// A building's training queue at 4:3, as the screen check reads the dumps: with the building at
// the bottom of the view its items stand beside the dismantle button, not under it, and a
// building's outline being placed over them leaves them in sight.
TEST_F(RadialMenuTabletTest, QueueButtonsStayInSightBesideTheDismantleButtonAndOverAnOutline) {
    // The design's width over the screen's 4:3, as the game shows it.
    view->setDesignResolutionSize(2368.0f, 1776.0f, ember::ResolutionPolicy::EXACT_FIT);
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 58}}));
    run();
    const float scale = sceneWorld->getScale();
    const ember::Vec2 bottom(hud->winSize.width / 2.0f, 70.0f - 50.0f * scale);
    EnemyBase* barracks = sceneWorld->createUnit(6, 0, true, (bottom - sceneWorld->getPosition()) / scale,
                                                 GameManager::getUnitName(6), 1, HelloWorld::getUnitFrameName(6));
    ASSERT_NE(barracks, nullptr);
    barracks->footprintSize = ember::Vec2(3.0f, 3.0f);
    advance(0.1f);
    sceneWorld->onMapTap(barracks->getPosition());
    ASSERT_TRUE(sceneWorld->selectedUnits.contains(barracks));
    sceneWorld->gold = sceneWorld->lumber = 10000;
    sceneWorld->foodCap = 50;
    for (int i = 0; i < 5; ++i) sceneWorld->trainUnit(1);
    ASSERT_EQ(barracks->trainingQueue.size(), 5u);
    advance(0.5f);
    ember::Node* dismantle = hud->getChildByName("btnDisassemble");
    ASSERT_NE(dismantle, nullptr);
    const ember::Rect slid = dismantle->getBoundingBox();
    EXPECT_GE(slid.getMinY(), 0.0f) << "it has slid in";
    for (ember::ui::Button* item : barracks->trainingQueue) {
        const ember::Rect box = item->getBoundingBox();
        const ember::Rect shown(screenOf(box.origin), box.size * scale);
        EXPECT_FALSE(shown.intersectsRect(slid)) << "[" << shown.getMinX() << " " << shown.getMaxX() << "] under ["
                                                 << slid.getMinX() << " " << slid.getMaxX() << "]";
    }
    const std::string dir = testing_support::makeTempDir("queue-in-sight");
    frame();
    ASSERT_TRUE(SessionDump::write(dir + "/dismantle.json", 1));

    // The outline of a farm dragged over the row.
    sceneWorld->clearSelection();
    sceneWorld->startPlacement(9, "farm.png");
    ASSERT_NE(sceneWorld->placementGhost, nullptr);
    sceneWorld->placementGhost->setPosition(barracks->trainingQueue.at(2)->getPosition() - ember::Vec2(50.0f, 50.0f));
    frame();
    ASSERT_TRUE(SessionDump::write(dir + "/outline.json", 2));
    const std::string source = EMBER_SOURCE_DIR;
    const std::string command = "python3 -B '" + source + "/tools/check-screen' --allow '" + source +
                                "/tests/game/screen-check.allow' '" + dir + "' > '" + dir + "/report.txt' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing_support::readFile(dir + "/report.txt");
}

TEST_F(RadialMenuTest, LobbyLeavesTheButtonsAlone) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    hud->setMenuButton(3, 12);
    const ember::Vec2 before = menu(3)->getPosition();
    game()->stageIndex = -1;
    hud->setMenuButton(3, 1);
    hud->openRadialMenu(ember::Vec2(300.0f, 200.0f));
    EXPECT_EQ(btn(3)->getTag(), 12);
    EXPECT_EQ(text(3, "lbl")->getString(), tr("farm"));
    EXPECT_EQ(menu(3)->getPosition(), before);
}

TEST_F(RadialMenuTest, ButtonsFanOutAroundThePointAtTheZoomsRadius) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    run();
    const ember::Vec2 p(300.0f, 200.0f);
    const struct {
        float zoom;
        int radius;
    } cases[] = {{2.0f, 135}, {0.7f, 385}, {1.0f, 270}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        sceneWorld->zoom = c.zoom;
        for (int i = 0; i < 6; ++i) menu(i)->setPosition(ember::Vec2::ZERO);
        hud->openRadialMenu(p);
        // At once: on the point (40 up), transparent, scaled against the zoom, above the map.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(menu(i)->getPosition(), p + ember::Vec2(0.0f, 40.0f));
            EXPECT_EQ(menu(i)->getOpacity(), 0);
            EXPECT_FLOAT_EQ(menu(i)->getScale(), 1.0f / c.zoom);
            EXPECT_EQ(menu(i)->getLocalZOrder(), 1000);
        }
        advance(0.3f);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const float a = (-120.0f + 60.0f * i) * 3.14f / -180.0f;
            const ember::Vec2 end =
                p + ember::Vec2(0.0f, 40.0f) + ember::Vec2(std::cos(a), std::sin(a)) * static_cast<float>(c.radius);
            EXPECT_NEAR(menu(i)->getPositionX(), end.x, 0.01f);
            EXPECT_NEAR(menu(i)->getPositionY(), end.y, 0.01f);
            EXPECT_NEAR(menu(i)->getPosition().distance(p + ember::Vec2(0.0f, 40.0f)), c.radius, 0.01f);
            EXPECT_EQ(menu(i)->getOpacity(), 255);
        }
        // Upper left, upper right, right, lower right, lower left, left.
        const ember::Vec2 centre = p + ember::Vec2(0.0f, 40.0f);
        EXPECT_TRUE(menu(0)->getPositionX() < centre.x && menu(0)->getPositionY() > centre.y);
        EXPECT_TRUE(menu(1)->getPositionX() > centre.x && menu(1)->getPositionY() > centre.y);
        EXPECT_NEAR(menu(2)->getPositionY(), centre.y, 1.0f);
        EXPECT_GT(menu(2)->getPositionX(), centre.x);
        EXPECT_TRUE(menu(3)->getPositionX() > centre.x && menu(3)->getPositionY() < centre.y);
        EXPECT_TRUE(menu(4)->getPositionX() < centre.x && menu(4)->getPositionY() < centre.y);
        EXPECT_LT(menu(5)->getPositionX(), centre.x);
    }
}

TEST_F(RadialMenuTest, WorkerMenuOpensTheBuildPagesAndPlacesABuilding) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    Movable* worker = ownOfType(0);
    ASSERT_NE(worker, nullptr);
    sceneWorld->selectUnit(worker);
    EXPECT_EQ(shownCommands(), (std::vector<int>{4, 5, -1, -1, -1, -1}));

    click(0); // build
    EXPECT_EQ(sceneWorld->commandMode, 4);
    EXPECT_EQ(shownCommands(), (std::vector<int>{11, 12, 13, 14, 15, 31}));
    click(5); // back
    EXPECT_EQ(sceneWorld->commandMode, -1);
    EXPECT_EQ(shownCommands(), (std::vector<int>{4, 5, -1, -1, -1, -1}));
    click(1); // build better
    EXPECT_EQ(sceneWorld->commandMode, 5);
    EXPECT_EQ(shownCommands(), (std::vector<int>{17, 16, -1, -1, -1, 31}));
    click(5);
    click(0);

    // Without the gold the barracks is refused: the page stays, the cost panel says why.
    sceneWorld->gold = 0;
    sceneWorld->lumber = 10000;
    click(2);
    EXPECT_EQ(sceneWorld->placementGhost, nullptr);
    EXPECT_EQ(shownCommands(), (std::vector<int>{11, 12, 13, 14, 15, 31}));
    ASSERT_TRUE(hud->costPanel->isVisible());
    auto cost = [&](const char* name) {
        return dynamic_cast<PPLabel*>(hud->costPanel->getChildByName(name))->getString();
    };
    EXPECT_EQ(cost("lblDescription"), tr("not enough gold"));
    EXPECT_EQ(cost("lblGold"), std::to_string(HelloWorld::getGoldCost(6)));

    // With it the placement starts and the menu closes.
    sceneWorld->gold = 10000;
    click(2);
    ASSERT_NE(sceneWorld->placementGhost, nullptr);
    EXPECT_EQ(shownCommands(), (std::vector<int>(6, -1)));

    // Any command drops the outline of a placement that was not finished.
    ember::Node* ghost = sceneWorld->placementGhost;
    ghost->retain();
    hud->setMenuButton(0, 0);
    click(0);
    EXPECT_EQ(sceneWorld->placementGhost, nullptr);
    EXPECT_EQ(ghost->getParent(), nullptr);
    EXPECT_EQ(hud->getChildByName("btnCancelBuilding"), nullptr) << "the outline's cancel button goes with it";
    ghost->release();
}

// On a full-size screen the menu of a unit opens around it where it fits, else moved just inside
// the screen and off the HUD's controls: at the screen's corners, under the counters, by the
// clock and the menu button, over the select buttons and the control groups.
class RadialMenuPlaceTest : public RadialMenuTest {
protected:
    RadialMenuPlaceTest() : RadialMenuTest(2368, 1334) {}
    // The drawn parts of a button of the menu on the screen.
    ember::Rect screenBox(ember::Node* node) {
        ember::Rect box;
        bool any = false;
        for (ember::Node* child : node->getChildren()) {
            if (!child->isVisible()) continue;
            const ember::Rect local = child->getBoundingBox();
            const ember::Vec2 from = node->convertToWorldSpace(local.origin);
            const ember::Vec2 to = node->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
            const ember::Rect part(from, ember::Size(to.x - from.x, to.y - from.y));
            if (any)
                box.merge(part);
            else
                box = part;
            any = true;
        }
        return box;
    }
};

TEST_F(RadialMenuPlaceTest, MenusOpenInsideTheScreenClearOfTheHudWhereverTheUnitStands) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    run();
    Movable* worker = ownOfType(0);
    ASSERT_NE(worker, nullptr);
    sceneWorld->gold = sceneWorld->lumber = 10000;
    std::vector<ember::Rect> controls = hud->controlRects();
    ASSERT_FALSE(controls.empty());
    // The difficulty's text in the top left corner is kept clear of as well.
    ember::Node* difficulty = hud->getChildByName("lblDifficulty");
    ASSERT_TRUE(shown(difficulty));
    const ember::Rect written = difficulty->getBoundingBox();
    controls.push_back(ember::Rect(hud->convertToWorldSpace(written.origin), written.size));
    const struct {
        const char* where;
        ember::Vec2 screen;
        bool moved;
    } cases[] = {{"the middle", {1184.0f, 600.0f}, false},
                 {"the top left corner", {120.0f, 1250.0f}, true},
                 {"under the counters", {2000.0f, 1200.0f}, true},
                 {"by the clock", {330.0f, 560.0f}, true},
                 {"over the select buttons", {2150.0f, 200.0f}, true},
                 {"over the control groups", {700.0f, 40.0f}, true},
                 {"under the mission panel", {1800.0f, 420.0f}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        sceneWorld->clearSelection();
        worker->setPosition((c.screen - sceneWorld->getPosition()) / sceneWorld->getScale());
        for (bool buildPage : {false, true}) {
            SCOPED_TRACE(buildPage ? "build page" : "worker's commands");
            if (buildPage)
                click(0);
            else
                sceneWorld->selectUnit(worker);
            // Clear of the HUD while it fans out, and at rest.
            for (int step = 1; step <= 18; ++step) {
                // Undrawn: the places are the nodes', and drawing each frame costs more than the test.
                director->getRenderer()->setDrawing(false);
                director->mainLoop(1.0f / 60);
                director->getRenderer()->setDrawing(true);
                const float t = step / 60.0f;
                for (int i = 0; i < 6; ++i) {
                    if (!menu(i)->isVisible()) continue;
                    const ember::Rect box = screenBox(menu(i));
                    for (const ember::Rect& control : controls)
                        EXPECT_FALSE(box.intersectsRect(control))
                            << i << " at " << t << "s [" << box.getMinX() << " " << box.getMinY() << " "
                            << box.getMaxX() << " " << box.getMaxY() << "] over [" << control.getMinX() << " "
                            << control.getMinY() << " " << control.getMaxX() << " " << control.getMaxY() << "]";
                }
            }
            const ember::Vec2 around = worker->getPosition() + ember::Vec2(0.0f, 40.0f);
            float farthest = 0.0f;
            for (int i = 0; i < 6; ++i) {
                if (!menu(i)->isVisible()) continue;
                const ember::Rect box = screenBox(menu(i));
                EXPECT_GE(box.getMinX(), 0.0f) << i;
                EXPECT_GE(box.getMinY(), 0.0f) << i;
                EXPECT_LE(box.getMaxX(), hud->winSize.width) << i;
                EXPECT_LE(box.getMaxY(), hud->winSize.height) << i;
                for (const ember::Rect& control : controls)
                    EXPECT_FALSE(box.intersectsRect(control))
                        << i << " [" << box.getMinX() << " " << box.getMinY() << " " << box.getMaxX() << " "
                        << box.getMaxY() << "] over [" << control.getMinX() << " " << control.getMinY() << " "
                        << control.getMaxX() << " " << control.getMaxY() << "]";
                farthest = std::max(farthest, menu(i)->getPosition().distance(around));
            }
            // The fan keeps its radius about its centre, which is the unit's where it fits.
            if (!c.moved) EXPECT_NEAR(farthest, 135.0f, 0.5f);
            EXPECT_LT(farthest, 700.0f);
        }
    }
}

// A menu open while the view moves under it (a drag, the minimap) stays on the screen and clear of
// the HUD, the resource bar too, and comes back about its unit when the view does.
TEST_F(RadialMenuPlaceTest, AnOpenMenuStaysInViewWhileTheViewMoves) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    run();
    Movable* worker = ownOfType(0);
    ASSERT_NE(worker, nullptr);
    sceneWorld->gold = sceneWorld->lumber = 10000;
    const ember::Vec2 home = sceneWorld->getPosition();
    worker->setPosition((ember::Vec2(1184.0f, 600.0f) - home) / sceneWorld->getScale());
    sceneWorld->selectUnit(worker);
    advance(0.3f);
    std::vector<ember::Vec2> opened;
    for (int i = 0; i < 6; ++i) opened.push_back(menu(i)->getPosition());
    const std::vector<ember::Rect> controls = hud->controlRects();
    const struct {
        const char* where;
        ember::Vec2 unitOnScreen;
    } cases[] = {{"under the counters", {2000.0f, 1290.0f}},
                 {"past the right edge", {2500.0f, 600.0f}},
                 {"past the top left corner", {-200.0f, 1500.0f}},
                 {"by the clock", {330.0f, 560.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ember::Vec2 camera = home + c.unitOnScreen - screenOf(worker->getPosition());
        sceneWorld->scrollTo(camera);
        int visible = 0;
        for (int i = 0; i < 6; ++i) {
            if (!menu(i)->isVisible()) continue;
            ++visible;
            const ember::Rect box = screenBox(menu(i));
            EXPECT_GE(box.getMinX(), 0.0f) << i;
            EXPECT_GE(box.getMinY(), 0.0f) << i;
            EXPECT_LE(box.getMaxX(), hud->winSize.width) << i;
            EXPECT_LE(box.getMaxY(), hud->winSize.height) << i;
            for (const ember::Rect& control : controls) EXPECT_FALSE(box.intersectsRect(control)) << i;
        }
        EXPECT_EQ(visible, 2);
        ember::Vec2 back = home;
        sceneWorld->scrollTo(back);
    }
    for (int i = 0; i < 6; ++i)
        if (menu(i)->isVisible()) EXPECT_NEAR(menu(i)->getPosition().distance(opened[i]), 0.0f, 0.5f) << i;
}

TEST_F(RadialMenuTest, FixedOrdersSetTheCommandModeAndCloseTheMenu) {
    const struct {
        int id;
        int mode;
    } cases[] = {{0, 0}, {1, -1}, {2, 2}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NO_FATAL_FAILURE(start({{1, 4, 9}, {2, 4, 9}}));
        sceneWorld->selectUnit(own(0));
        sceneWorld->selectUnit(own(1));
        for (int i = 0; i < 6; ++i) hud->setMenuButton(i, i < 4 ? i : -1);
        click(c.id);
        EXPECT_EQ(sceneWorld->commandMode, c.mode);
        EXPECT_EQ(shownCommands(), (std::vector<int>(6, -1)));
        EXPECT_EQ(sceneWorld->selectedUnits.size(), 2u);
        drop();
    }
}

TEST_F(RadialMenuTest, TrainingKeepsTheBuildingsMenu) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 58}, {6, 4, 91}}));
    Movable* barracks = ownOfType(6);
    ASSERT_NE(barracks, nullptr);
    ASSERT_TRUE(barracks->isActive);
    sceneWorld->selectUnit(barracks);
    EXPECT_EQ(shownCommands(), (std::vector<int>{7, 8, -1, -1, -1, -1}));
    EXPECT_EQ(text(0, "lbl")->getString(), tr("swordman"));
    sceneWorld->gold = 1000;
    sceneWorld->lumber = 1000;
    sceneWorld->foodCap = 20;
    click(0);
    EXPECT_EQ(sceneWorld->gold, 1000 - HelloWorld::getGoldCost(1));
    EXPECT_EQ(shownCommands(), (std::vector<int>{7, 8, -1, -1, -1, -1}));

    // The orc worker's pages and an other building's single command.
    sceneWorld->clearSelection();
    EXPECT_EQ(shownCommands(), (std::vector<int>(6, -1)));
    sceneWorld->selectUnit(ownOfType(45));
    click(0);
    EXPECT_EQ(shownCommands(), (std::vector<int>{25, 30, 26, 27, -1, 31}));
}

// The radial buttons drawn offscreen where the world puts them, and a press on one reaching
// the button, not the map under it.
TEST_F(RadialMenuTest, OpenMenuIsDrawnAndTakesTheTouch) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 9}}));
    sceneWorld->selectUnit(own(0));
    hud->setVisible(false); // the HUD's panels cover most of the small window
    run();
    // Open the menu so that button 2 (right of the point) ends in the window's middle.
    const ember::Vec2 middle(width() / 2.0f, height() / 2.0f);
    const ember::Vec2 target = sceneWorld->convertToNodeSpace(middle);
    const float radius = static_cast<int>(270.0f / sceneWorld->zoom);
    for (int i = 0; i < 6; ++i) hud->setMenuButton(i, i == 2 ? 0 : -1);
    hud->setMenuButton(2, 1); // stop: a red square on the button's face
    hud->openRadialMenu(target - ember::Vec2(radius, 40.0f));
    advance(0.3f);
    ASSERT_NEAR(screenOf(menu(2)->getPosition()).x, middle.x, 0.5f);
    ASSERT_NEAR(screenOf(menu(2)->getPosition()).y, middle.y, 0.5f);
    frame();
    const std::array<uint8_t, 4> stopSign{176, 52, 40, 255};
    const std::array<uint8_t, 4> face{230, 220, 190, 255};
    EXPECT_TRUE(
        testing_support::rgbaNear(pixelAt(static_cast<int>(middle.x), static_cast<int>(middle.y)), stopSign, 8));
    // Beside the sign, still on the 180-point face.
    EXPECT_TRUE(
        testing_support::rgbaNear(pixelAt(static_cast<int>(middle.x) - 60, static_cast<int>(middle.y)), face, 8));
    // Off the button the map shows.
    EXPECT_FALSE(
        testing_support::rgbaNear(pixelAt(static_cast<int>(middle.x) - 120, static_cast<int>(middle.y)), face, 8));

    hud->setMenuButton(2, 0);
    touchAt(middle + ember::Vec2(-50.0f, 30.0f));
    EXPECT_EQ(sceneWorld->commandMode, 0);
    EXPECT_EQ(sceneWorld->selectedUnits.size(), 1u); // a tap on the map would have cleared it
    EXPECT_FALSE(menu(2)->isVisible());
}

TEST_F(RadialMenuTest, NewMessageReplacesTheOneOnScreen) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    run();
    PPLabel* first = hud->showMessage("first");
    first->retain();
    PPLabel* second = hud->showMessage("second");
    EXPECT_EQ(first->getParent(), nullptr);
    first->release();
    int messages = 0;
    for (ember::Node* child : hud->getChildren()) messages += child->getTag() == 77;
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(message(), "second");
    EXPECT_EQ(second->getLocalZOrder(), 200);
    EXPECT_EQ(second->getPosition(), ember::Vec2(width() / 2.0f, -25.0f));
    advance(0.35f);
    EXPECT_NEAR(second->getPositionY(), 335.0f, 0.01f);
    advance(2.0f);
    EXPECT_EQ(hud->getChildByTag(77), second);
    advance(0.4f);
    EXPECT_EQ(hud->getChildByTag(77), nullptr);
}

TEST_F(RadialMenuTest, CostPanelShowsOnlyWhatIsMissingForThreeSeconds) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    run();
    const struct {
        const char* text;
        int gold, lumber, food;
    } cases[] = {{"", 0, 300, 0}, {"not enough gold", 120, 40, 2}, {"not enough food", 0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        hud->showCostMessage(c.text, c.gold, c.lumber, c.food);
        ember::Node* panel = hud->costPanel;
        EXPECT_TRUE(panel->isVisible());
        auto* description = dynamic_cast<PPLabel*>(panel->getChildByName("lblDescription"));
        EXPECT_EQ(description->getString(), c.text);
        EXPECT_EQ(description->isVisible(), std::string(c.text) != "");
        const struct {
            const char* label;
            const char* sprite;
            int amount;
        } rows[] = {
            {"lblGold", "sptGold", c.gold}, {"lblLumber", "sptLumber", c.lumber}, {"lblFood", "sptFood", c.food}};
        for (const auto& row : rows) {
            auto* label = dynamic_cast<PPLabel*>(panel->getChildByName(row.label));
            EXPECT_EQ(label->getString(), std::to_string(row.amount));
            EXPECT_EQ(label->isVisible(), row.amount > 0) << row.label;
            EXPECT_EQ(panel->getChildByName(row.sprite)->isVisible(), row.amount > 0) << row.sprite;
        }
        advance(0.25f);
        EXPECT_FLOAT_EQ(panel->getScale(), 1.0f);
    }
    // The last call restarted the three seconds.
    advance(2.5f);
    EXPECT_TRUE(hud->costPanel->isVisible());
    advance(0.5f);
    EXPECT_FALSE(hud->costPanel->isVisible());
}

TEST_F(RadialMenuTest, SelectionButtonsSelectAndToggleDragMode) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}, {2, 4, 9}, {3, 4, 10}}));
    run();
    hud->drawSelectIndicator->setVisible(true);
    // Pressed where the campaign panel shows it.
    ember::Node* selectAll = findNamed(hud->campaignPanel, "btnSelectAll");
    touchAt(hud->campaignPanel->convertToWorldSpace(selectAll->getPosition()));
    EXPECT_EQ(message(), tr("select all"));
    EXPECT_FALSE(hud->drawSelectIndicator->isVisible());
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 2u); // the fighters, not the worker
    for (Movable* unit : sceneWorld->selectedUnits) EXPECT_NE(unit->unitType, 0);

    hud->onToggleDragSelect(nullptr);
    EXPECT_TRUE(hud->drawSelectIndicator->isVisible());
    EXPECT_EQ(message(), tr("drag to select"));
    hud->showMessage("other");
    hud->onToggleDragSelect(nullptr);
    EXPECT_FALSE(hud->drawSelectIndicator->isVisible());
    EXPECT_EQ(message(), "other");

    hud->drawSelectIndicator->setVisible(true);
    sceneWorld->clearSelection();
    hud->onSelectScreen();
    EXPECT_EQ(message(), tr("select screen"));
    EXPECT_FALSE(hud->drawSelectIndicator->isVisible());
    for (Movable* unit : sceneWorld->selectedUnits) EXPECT_TRUE(sceneWorld->isNearScreen(unit->getPosition()));
}

TEST_F(RadialMenuTest, PanelToggleSlidesThePanelAndTurnsItsMark) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 8}}));
    run();
    auto* toggle = findNamed(hud->campaignPanel, "btnShowHide");
    ember::Node* mark = toggle->getChildByName("img");
    ASSERT_NE(mark, nullptr);
    const struct {
        int tagAfter;
        float y;
        float rotation;
    } steps[] = {{1, 567.3f, 0.0f}, {0, 0.0f, 180.0f}, {1, 567.3f, 0.0f}};
    ASSERT_EQ(toggle->getTag(), 0);
    for (const auto& step : steps) {
        hud->onTogglePanel(toggle);
        EXPECT_EQ(toggle->getTag(), step.tagAfter);
        advance(0.35f);
        EXPECT_NEAR(hud->campaignPanel->getPositionX(), width() - hud->panelRightInset, 0.01f);
        EXPECT_NEAR(hud->campaignPanel->getPositionY(), step.y, 0.01f);
        EXPECT_NEAR(mark->getRotation(), step.rotation, 0.01f);
    }
}

} // namespace

// A building's menu opens clear of the queue of the building beside it, its titles and prices as
// well as its buttons: a title back over a queue button hid it and took its taps.
TEST_F(RadialMenuPlaceTest, AMenusTitlesKeepOffTheQueueOfTheBuildingBeside) {
    const struct {
        const char* where;
        ember::Vec2 by;
    } cases[] = {{"above", {0.0f, 150.0f}}, {"above right", {150.0f, 150.0f}}, {"above left", {-100.0f, 200.0f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_NO_FATAL_FAILURE(start({{1, 4, 58}}));
        run();
        const ember::Vec2 at = sceneWorld->convertToNodeSpace(ember::Vec2(1184.0f, 500.0f));
        std::vector<EnemyBase*> barracks;
        for (const ember::Vec2& p : {at, at + c.by}) {
            EnemyBase* building =
                sceneWorld->createUnit(6, 0, true, p, GameManager::getUnitName(6), 1, HelloWorld::getUnitFrameName(6));
            ASSERT_NE(building, nullptr);
            building->isActive = true;
            building->footprintSize = ember::Vec2(3.0f, 3.0f);
            barracks.push_back(building);
        }
        advance(0.1f);
        sceneWorld->gold = sceneWorld->lumber = 10000;
        sceneWorld->foodCap = 50;
        sceneWorld->selectUnit(barracks[1]);
        for (int i = 0; i < 5; ++i) sceneWorld->trainUnit(1);
        ASSERT_EQ(barracks[1]->trainingQueue.size(), 5u);
        sceneWorld->clearSelection();
        sceneWorld->selectUnit(barracks[0]);
        advance(0.3f);
        ASSERT_EQ(shownCommands(), (std::vector<int>{7, 8, -1, -1, -1, -1}));
        for (int i = 0; i < 2; ++i)
            for (ember::Node* part : menu(i)->getChildren()) {
                if (!part->isVisible()) continue;
                const ember::Rect local = part->getBoundingBox();
                const ember::Vec2 from = menu(i)->convertToWorldSpace(local.origin);
                const ember::Vec2 to = menu(i)->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
                const ember::Rect drawn(from, ember::Size(to.x - from.x, to.y - from.y));
                for (ember::ui::Button* item : barracks[1]->trainingQueue) {
                    const ember::Rect box = item->getBoundingBox();
                    const ember::Rect queued(screenOf(box.origin), box.size * sceneWorld->getScale());
                    EXPECT_FALSE(drawn.intersectsRect(queued)) << i << " " << part->getName();
                }
            }
        drop();
    }
}

// A refusal said while a building's menu is open (the price panel, a message) stands clear of the
// menu's names and prices: the menu of a building at the bottom of the view stands where they rise.
TEST_F(RadialMenuPlaceTest, ARefusalLeavesTheOpenMenuInSight) {
    ASSERT_NO_FATAL_FAILURE(start({{1, 4, 58}, {6, 4, 91}}));
    run();
    Movable* barracks = ownOfType(6);
    ASSERT_NE(barracks, nullptr);
    ASSERT_TRUE(barracks->isActive);
    auto partsOf = [](ember::Node* node) {
        std::vector<ember::Rect> parts;
        for (ember::Node* child : node->getChildren()) {
            if (!child->isVisible()) continue;
            const ember::Rect local = child->getBoundingBox();
            const ember::Vec2 from = node->convertToWorldSpace(local.origin);
            const ember::Vec2 to = node->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
            parts.emplace_back(from, ember::Size(to.x - from.x, to.y - from.y));
        }
        if (parts.empty()) {
            const ember::Rect own = node->getBoundingBox();
            const ember::Vec2 from = node->getParent()->convertToWorldSpace(own.origin);
            parts.emplace_back(from, own.size);
        }
        return parts;
    };
    const struct {
        const char* what;
        bool costPanel;
    } refusals[] = {{"not enough food", true}, {"a message", false}};
    for (const auto& refusal : refusals)
        for (float y : {-300.0f, -120.0f, 0.0f}) {
            SCOPED_TRACE(std::string(refusal.what) + " with the barracks at " + std::to_string(y));
            sceneWorld->clearSelection();
            barracks->setPosition((ember::Vec2(1184.0f, y) - sceneWorld->getPosition()) / sceneWorld->getScale());
            sceneWorld->selectUnit(barracks);
            advance(0.3f);
            ember::Node* shown = nullptr;
            if (refusal.costPanel) {
                sceneWorld->gold = sceneWorld->lumber = 10000;
                sceneWorld->foodCap = sceneWorld->foodUsed;
                click(0);
                shown = hud->costPanel;
                ASSERT_TRUE(shown->isVisible());
            } else {
                shown = hud->showMessage(tr("no selected units"));
            }
            advance(0.5f);
            ASSERT_EQ(shownCommands(), (std::vector<int>{7, 8, -1, -1, -1, -1}));
            int menuParts = 0;
            for (int i = 0; i < 2; ++i)
                for (const ember::Rect& part : partsOf(menu(i))) {
                    ++menuParts;
                    for (const ember::Rect& said : partsOf(shown)) {
                        EXPECT_FALSE(said.intersectsRect(part))
                            << i << " [" << part.getMinX() << " " << part.getMinY() << " " << part.getMaxX() << " "
                            << part.getMaxY() << "] under [" << said.getMinX() << " " << said.getMinY() << " "
                            << said.getMaxX() << " " << said.getMaxY() << "]";
                        EXPECT_GE(said.getMinY(), 0.0f);
                        EXPECT_LE(said.getMaxY(), hud->winSize.height);
                    }
                }
            EXPECT_GT(menuParts, 8);
            hud->hideCostMessage();
        }
}
