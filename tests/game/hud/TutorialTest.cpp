/*
 * Runs a battle scene on generated tile maps and drives the HUD's tutorial through its fields, the
 * world's hooks and touches. stage() must come first, since it fills scene, hud and sceneWorld,
 * which the helpers read unchecked. A step sets a text that typeTutorialText() uncovers tick by
 * tick; a first tap completes it, and a second swaps the panel for the step's how-to page. The
 * player's actions move the same step counter through the onTutorial hooks. Ticks are either
 * called by hand, for exact counts, or come from frame() after the scene was given to the
 * director.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Widget.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

// The first campaign stage on a small open map with a worker, running in the director.
class TutorialTest : public HudTest {
protected:
    TutorialTest(int width = 320, int height = 240) : HudTest(width, height) {}
    // Writes the maps, sets the mode and builds the battle. A failed ASSERT in here only leaves
    // this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop before they use a null
    // hud or world.
    void stage(int index, int mode, int battleType = 0, bool arena = false) {
        auto unit = grid(16, 8);
        // Marker 8 is a worker, the unit that worker() later looks for.
        unit[3][3] = 8;
        for (const char* name : {"stage0.tmx", "stage1.tmx", "stage0Intro.tmx"})
            writeMap(name, 16, 8, {{"unit", unit}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
        // The mode and the arena flag go in before the scene is created, because the HUD decides
        // during that call whether it gets a tutorial panel.
        game()->gameMode = mode;
        game()->isColosseum = arena;
        scene = HelloWorld::createScene(index, battleType, 0);
        ASSERT_NE(scene, nullptr);
        // Several tests never hand the scene to the director, so the fixture needs a reference of
        // its own to keep it alive.
        scene->retain();
        hud = game()->getHudLayer();
        for (ember::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<HelloWorld*>(child)) sceneWorld = found;
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(sceneWorld, nullptr);
    }
    void TearDown() override {
        // The flag sits in the game object, not in the scene, so a test that ended in an arena
        // would otherwise pass it on to the next one.
        game()->isColosseum = false;
        HudTest::TearDown();
    }
    // Needs a standing tutorialPanel: after a stage() that built one, and before tutorialFinished
    // takes it away.
    ember::Label* text() { return dynamic_cast<ember::Label*>(hud->tutorialPanel->getChildByName("lbl")); }
    // Types a line from its start and returns what the label showed after each tick. The ticks are
    // direct calls, so their number does not depend on frame times.
    std::vector<std::string> typed(const std::string& line, int ticks) {
        hud->tutorialText = line;
        hud->tutorialTypedLength = 0;
        std::vector<std::string> shown;
        for (int i = 0; i < ticks; ++i) {
            hud->typeTutorialText(0.1f);
            shown.push_back(text()->getString());
        }
        return shown;
    }
    std::string picture() {
        auto* content = dynamic_cast<ember::ui::ImageView*>(hud->howToPanel->getChildByName("imgContent"));
        // A missing image gives "?", which fails the comparison with a readable value instead of
        // reading through null. howToPanel itself must exist.
        return content ? content->getTextureFile() : "?";
    }
    Movable* worker() {
        // New units join ownUnits during a world update, so without this step the list could still
        // lack the worker of a fresh stage.
        sceneWorld->updateWorld(0.01f);
        for (Movable* unit : sceneWorld->ownUnits)
            if (unit->unitType == 0) return unit;
        return nullptr;
    }
    void tapPanel() {
        intptr_t id = 1;
        // Touches come in window coordinates, with y counted down from the top: 150 above the
        // bottom of a 240 high window is y = 90. The touch goes in through the view, so the scene
        // must be running for the panel to get it.
        float x = 160.0f, y = static_cast<float>(height()) - 150.0f;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    }
};

TEST_F(TutorialTest, OnlyTheFirstCampaignStageOutsideHellAndArenasHasThePanel) {
    // Each row after the second differs from the first in one value, so a wrong result points at
    // the condition that was missed. Battle type 3 keeps the panel, while type 1 loses it.
    const struct {
        int stage, mode, battleType;
        bool arena;
        bool panel;
    } cases[] = {{0, 0, 0, false, true}, {0, 0, 3, false, true},  {0, 0, 1, false, false},
                 {0, 0, 0, true, false}, {1, 0, 0, false, false}, {0, 1, 0, false, false}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(stage(c.stage, c.mode, c.battleType, c.arena));
        EXPECT_EQ(hud->tutorialPanel != nullptr, c.panel) << c.stage << " " << c.mode << " " << c.battleType;
        if (c.panel) {
            EXPECT_EQ(hud->tutorialPanel->getLocalZOrder(), 200);
            EXPECT_EQ(hud->tutorialStep, 0);
            EXPECT_EQ(hud->tutorialText, LanguageManager::getInstance()->getString("tutorial 0"));
            ASSERT_NE(hud->tutorialIcon(), nullptr);
            // Dividing by unitScale makes up for units drawn larger or smaller: a unitScale of 2
            // would give the icon a scale of 0.3.
            EXPECT_FLOAT_EQ(hud->tutorialIcon()->getScale(), 0.6f / sceneWorld->unitScale);
            EXPECT_TRUE(hud->getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(HudLayer::typeTutorialText), hud));
        }
        // The next row builds another battle into the same fixture members, so this one has to go
        // first.
        drop();
    }
}

TEST_F(TutorialTest, TheTextTypesTwoBytesATickAndKeepsWholeCharacters) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    // Tick n shows 2 * (n - 1) bytes, limited to the length of the text: the first tick shows
    // none, the fifth 8 and the sixth the full 9 rather than 10.
    EXPECT_EQ(typed("123456789", 6), (std::vector<std::string>{"", "12", "1234", "123456", "12345678", "123456789"}));
    // "\xed\x95\x9c" is one three-byte character: a cut inside it shows the text before.
    EXPECT_EQ(typed("a\xed\x95\x9c"
                    "b",
                    4),
              (std::vector<std::string>{"", "", "a\xed\x95\x9c",
                                        "a\xed\x95\x9c"
                                        "b"}));

    // On the HUD's own 0.1 s timer, drawn over the map: a light panel behind dark text.
    director->runWithScene(scene);
    hud->tutorialText = "Tap a worker";
    hud->tutorialTypedLength = 0;
    // Twelve bytes are complete on the seventh tick, so twelve frames leave room for a timer that
    // starts a little late.
    for (int i = 0; i < 12; ++i) frame(0.1f);
    EXPECT_EQ(text()->getString(), "Tap a worker");
    const auto panel = pixelAt(20, 110);
    // The three channels must average above 180, which the light panel reaches at a spot beside
    // its text.
    EXPECT_GT(panel[0] + panel[1] + panel[2], 3 * 180);
}

TEST_F(TutorialTest, ATapCompletesTheTextThenOpensThePageOfTheStep) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    director->runWithScene(scene);
    for (int i = 0; i < 5; ++i) frame(0.0f);
    hud->beginTutorialStep(3);
    // Replaces the step's translated text by one of known length: 15 bytes, the typed length
    // expected after the first tap.
    hud->tutorialText = "Tap a gold mine";
    hud->typeTutorialText(0.1f);
    hud->typeTutorialText(0.1f);
    tapPanel();
    EXPECT_EQ(hud->tutorialTypedLength, 15);
    EXPECT_TRUE(hud->tutorialPanel->isVisible());
    EXPECT_EQ(hud->howToPanel, nullptr);
    // The tap only moves tutorialTypedLength to the end; the label catches up on the next tick, so
    // one has to run before it is read.
    hud->typeTutorialText(0.1f);
    EXPECT_EQ(text()->getString(), "Tap a gold mine");

    // With the text complete, the same tap now means "go on": the panel hides and the page of step
    // 3 is created.
    tapPanel();
    EXPECT_FALSE(hud->tutorialPanel->isVisible());
    ASSERT_NE(hud->howToPanel, nullptr);
    EXPECT_TRUE(hud->howToPanel->isVisible());
    EXPECT_EQ(picture(), "tutorial3.png");
    auto* page = dynamic_cast<PPLabel*>(hud->howToPanel->getChildByName("lbl"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getString(), LanguageManager::getInstance()->getString("tutorialHowTo3"));

    // A new step brings the panel back and puts the page away; past step 10 there is no page.
    hud->beginTutorialStep(12);
    hud->typeTutorialText(0.1f);
    EXPECT_TRUE(hud->tutorialPanel->isVisible());
    EXPECT_FALSE(hud->howToPanel->isVisible());
    // Marking the text as fully typed stands in for the first tap, so the one below acts as the
    // second.
    hud->tutorialTypedLength = static_cast<int>(hud->tutorialText.size());
    tapPanel();
    EXPECT_FALSE(hud->tutorialPanel->isVisible());
    EXPECT_FALSE(hud->howToPanel->isVisible());
}

TEST_F(TutorialTest, TheHowToPageMakesWayForTheRadialMenu) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    director->runWithScene(scene);
    for (int i = 0; i < 5; ++i) frame(0.0f);
    hud->tutorialTypedLength = static_cast<int>(hud->tutorialText.size());
    tapPanel();
    ASSERT_NE(hud->howToPanel, nullptr);
    ASSERT_TRUE(hud->howToPanel->isVisible());
    // The page stands where the menu's upper buttons fan out around a unit in the middle.
    sceneWorld->updateWorld(0.01f);
    ASSERT_FALSE(sceneWorld->ownUnits.empty());
    // The menu and the page change within this call, as no frame runs before the checks.
    sceneWorld->selectUnit(sceneWorld->ownUnits.at(0));
    EXPECT_TRUE(sceneWorld->getChildByName("btnMenu0")->isVisible());
    EXPECT_FALSE(hud->howToPanel->isVisible());
}

// The node's box on the screen, from its content's corners.
ember::Rect worldBox(const ember::Node* node) {
    const ember::Size size = node->getContentSize();
    const ember::Vec2 a = node->convertToWorldSpace(ember::Vec2::ZERO);
    const ember::Vec2 b = node->convertToWorldSpace(ember::Vec2(size.width, size.height));
    // A mirrored node swaps its corners on the screen, so the smaller coordinates and absolute
    // differences keep the size positive; intersectsRect() would go wrong with a negative one. Two
    // opposite corners are enough as long as the node is not rotated.
    return ember::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// A node's own flag is not enough: a visible button inside a hidden panel is not drawn, so each
// parent up to the root has to be visible too. It says nothing about whether the node lies inside
// the window.
bool shownOnScreen(const ember::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// At the game's design size, the how-to page's board and its text leave every counter and
// every control of the HUD uncovered.
TEST_F(TutorialTest, TheHowToPageCoversNoCounterAndNoControl) {
    // Set before stage() so that the HUD is laid out for this size. The window stays small, and
    // EXACT_FIT stretches the design size over it; the boxes compared below are in design units.
    view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    director->runWithScene(scene);
    for (int i = 0; i < 5; ++i) frame(0.0f);
    hud->beginTutorialStep(1);
    hud->tutorialTypedLength = static_cast<int>(hud->tutorialText.size());
    hud->showTutorialHowTo();
    ASSERT_NE(hud->howToPanel, nullptr);
    ASSERT_TRUE(hud->howToPanel->isVisible());
    ember::Node* board = hud->howToPanel->getChildByName("imgBack");
    ASSERT_NE(board, nullptr);
    const ember::Rect page = worldBox(board);
    std::vector<std::pair<std::string, ember::Rect>> others;
    for (const char* name : {"imgResourceBack", "iconGold", "iconLumber", "iconFood"})
        if (ember::Node* counter = findNamed(hud, name); counter && shownOnScreen(counter))
            others.emplace_back(name, worldBox(counter));
    // The digits are taken one by one, since the label's own node need not have the size of what
    // it draws.
    for (PPLabel* label : {hud->goldLabel, hud->lumberLabel, hud->foodLabel})
        for (ember::Sprite* glyph : label->getGlyphs()) others.emplace_back("a counter's digit", worldBox(glyph));
    // Walks the HUD's tree with a stack of its own and collects the widgets that take touches and
    // can be seen.
    std::vector<ember::Node*> nodes{hud};
    while (!nodes.empty()) {
        ember::Node* at = nodes.back();
        nodes.pop_back();
        // Skipped before the children are pushed, so the whole branch stays out. The page would
        // otherwise be found covering its own parts.
        if (at == hud->howToPanel || at == hud->tutorialPanel) continue;
        auto* widget = dynamic_cast<ember::ui::Widget*>(at);
        if (widget && widget->isTouchEnabled() && shownOnScreen(widget))
            others.emplace_back(widget->getName(), worldBox(widget));
        for (ember::Node* child : at->getChildren()) nodes.push_back(child);
    }
    // With an empty list the loops below would pass without comparing anything.
    ASSERT_GT(others.size(), 8u);
    for (const auto& other : others)
        EXPECT_FALSE(page.intersectsRect(other.second)) << "the board covers " << other.first;
    auto* text = dynamic_cast<PPLabel*>(hud->howToPanel->getChildByName("lbl"));
    ASSERT_NE(text, nullptr);
    // The text is checked apart from the board, because glyphs could reach beyond the board's
    // edge.
    for (ember::Sprite* glyph : text->getGlyphs())
        for (const auto& other : others)
            EXPECT_FALSE(worldBox(glyph).intersectsRect(other.second)) << "the page's text covers " << other.first;
}

// The page's words stand on its board with its picture, never over the field beside it.
TEST_F(TutorialTest, ThePagesWordsStandOnItsBoardBelowThePicture) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    director->runWithScene(scene);
    for (int i = 0; i < 5; ++i) frame(0.0f);
    for (int step : {3, 10}) {
        SCOPED_TRACE(step);
        hud->beginTutorialStep(step);
        hud->typeTutorialText(0.1f);
        hud->tutorialTypedLength = static_cast<int>(hud->tutorialText.size());
        hud->showTutorialHowTo();
        for (int i = 0; i < 3; ++i) frame(0.1f);
        ASSERT_NE(hud->howToPanel, nullptr);
        const ember::Rect board = worldBox(hud->howToPanel->getChildByName("imgBack"));
        auto* page = dynamic_cast<PPLabel*>(hud->howToPanel->getChildByName("lbl"));
        ASSERT_NE(page, nullptr);
        const ember::Size size = page->getLabelSize();
        const ember::Vec2 at = hud->howToPanel->convertToWorldSpace(page->getPosition());
        // The label's position is the middle of its text, so the lower left corner lies half a
        // size away: a text 200 wide at x = 500 starts at 400.
        const ember::Rect words(at.x - size.width / 2.0f, at.y - size.height / 2.0f, size.width, size.height);
        const ember::Rect image = worldBox(hud->howToPanel->getChildByName("imgContent"));
        // Empty boxes would meet the checks below without any words or picture on the page.
        ASSERT_GT(words.size.width, 0.0f);
        ASSERT_GT(image.size.height, 0.0f);
        // Both rectangles are upright, so the lower left and upper right corners lying on the
        // board put the whole text on it.
        EXPECT_TRUE(board.containsPoint(words.origin) &&
                    board.containsPoint(ember::Vec2(words.getMaxX(), words.getMaxY())))
            << "the words lie off the board";
        // The y axis points up, so the top of the words has to stay under the picture's lower
        // edge; one unit is allowed for rounding.
        EXPECT_LE(words.getMaxY(), image.getMinY() + 1.0f) << "the words run into the picture";
    }
}

TEST_F(TutorialTest, AnimatedPagesCycleTheirPicturesEvery14Ticks) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    const struct {
        int step;
        std::vector<std::string> pictures; // after ticks 1 to 15
    } cases[] = {
        {10,
         {"tutorial1_1.png", "tutorial1.png", "tutorial10_0.png", "tutorial10_1.png", "tutorial10_1.png",
          "tutorial10_1.png", "tutorial10_1.png", "tutorial10_1.png", "tutorial10_1.png", "tutorial10_1.png",
          "tutorial10_1.png", "tutorial10_1.png", "tutorial10_1.png", "tutorial10_1.png", "tutorial1_1.png"}},
        {1,
         {"tutorial1_1.png", "tutorial1_1.png", "tutorial1.png", "tutorial1.png", "tutorial1.png", "tutorial1.png",
          "tutorial1.png", "tutorial1.png", "tutorial1.png", "tutorial1.png", "tutorial1.png", "tutorial1.png",
          "tutorial1.png", "tutorial1.png", "tutorial1_1.png"}},
    };
    for (const auto& c : cases) {
        hud->tutorialStep = c.step;
        // An empty text with a typed length of 0 counts as complete, so no typing stands between
        // the step and its page.
        hud->tutorialText.clear();
        hud->tutorialTypedLength = 0;
        hud->showTutorialHowTo();
        EXPECT_TRUE(hud->getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(HudLayer::animateHowToImage), hud));
        // Puts the counter just before the start of a cycle, so the first call below is tick 1.
        // The first row stops one tick into its second cycle, and without this the second row
        // would go on from there.
        hud->howToFrameCounter = -1;
        std::vector<std::string> shown;
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            // No frame runs in this test, so these calls alone advance the cycle. Fifteen of them
            // cover one full round of 14 and show the first picture coming back.
            hud->animateHowToImage(0.1f);
            shown.push_back(picture());
        }
        EXPECT_EQ(shown, c.pictures) << c.step;
    }
}

TEST_F(TutorialTest, TheBuildCommandAtStepFiveGrantsOnceAndTheEndRemovesThePanel) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    // The rewards are checked as differences, so the test does not depend on what the stage starts
    // with.
    const int gold = sceneWorld->gold, lumber = sceneWorld->lumber;
    hud->tutorialStep = 5;
    // The radial "build" command is what the player presses.
    hud->setMenuButton(0, 4);
    // The click handler gets the inner "btn" node as its sender, the one that carries the command
    // id set above as its tag.
    hud->onMenuButtonClicked(sceneWorld->getChildByName("btnMenu0")->getChildByName("btn"));
    EXPECT_EQ(hud->tutorialStep, 6);
    EXPECT_EQ(hud->tutorialTypedLength, 0);
    EXPECT_EQ(hud->tutorialText, LanguageManager::getInstance()->getString("tutorial 6"));
    auto* icon = dynamic_cast<ember::Sprite*>(hud->tutorialIcon());
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isFrameDisplayed(ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("farm.png")));
    EXPECT_EQ(sceneWorld->gold, gold + 400);
    EXPECT_EQ(sceneWorld->lumber, lumber + 200);
    // Called again at step 6, where it must neither pay nor move on; otherwise repeated presses
    // would bring in gold without end.
    hud->onTutorialBuildPressed();
    EXPECT_EQ(sceneWorld->gold, gold + 400);
    EXPECT_EQ(hud->tutorialStep, 6);

    // The world's hooks reach the panel: a box selection at step 9 points the hand.
    hud->tutorialStep = 9;
    sceneWorld->selectUnitsInRect(ember::Rect(0, 0, 10, 10));
    EXPECT_EQ(hud->tutorialStep, 10);
    EXPECT_EQ(hud->tutorialText, LanguageManager::getInstance()->getString("tutorial 10"));
    // The hand is drawn at full size, unlike the first step's icon, which is scaled to match the
    // units.
    EXPECT_FLOAT_EQ(icon->getScale(), 1.0f);

    hud->tutorialFinished = true;
    // Setting the flag removes nothing by itself; the next tick takes the panel away and stops its
    // own timer. tutorialIcon() can still be asked afterwards and gives null, but the icon pointer
    // taken earlier must not be used any more.
    hud->typeTutorialText(0.1f);
    EXPECT_EQ(hud->tutorialPanel, nullptr);
    EXPECT_FALSE(hud->getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(HudLayer::typeTutorialText), hud));
    EXPECT_EQ(hud->tutorialIcon(), nullptr);
}

// What a step asks for may come before the step: it is kept, and the step passes as soon as it
// comes, with its reward.
TEST_F(TutorialTest, StepsAcceptThePlayersActionsInAnyOrder) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    Movable* unit = worker();
    ASSERT_NE(unit, nullptr);
    const int gold = sceneWorld->gold, lumber = sceneWorld->lumber;
    // The rows share one battle and build on each other, so their order matters. The first
    // finished building counts as the farm and the second as the barracks. The move order at step
    // 1 goes straight to 5, because mine and tree were already done; the build press at 5 goes to
    // 7, because the farm stood.
    const struct {
        const char* action;
        std::function<void()> act;
        int step;
    } plays[] = {
        {"to a tree first", [&] { sceneWorld->onTutorialWorkerSent(unit, true); }, 0},
        {"a building put up early", [&] { sceneWorld->onTutorialBuildingComplete(); }, 0},
        {"a unit tapped", [&] { sceneWorld->onTutorialUnitSelected(); }, 1},
        {"to the mine", [&] { sceneWorld->onTutorialWorkerSent(unit, false); }, 1},
        {"walked: mine and tree were done", [&] { sceneWorld->onTutorialMoveOrder(); }, 5},
        {"a swordman trained early", [&] { sceneWorld->onTutorialTraining(1); }, 5},
        {"build: the farm stood already", [&] { hud->onTutorialBuildPressed(); }, 7},
        {"the barracks: the swordman was trained", [&] { sceneWorld->onTutorialBuildingComplete(); }, 10},
        {"the attack", [&] { sceneWorld->onTutorialAttackMove(); }, 11},
        {"a second attack", [&] { sceneWorld->onTutorialAttackMove(); }, 11},
    };
    for (const auto& play : plays) {
        play.act();
        EXPECT_EQ(hud->tutorialStep, play.step) << play.action;
    }
    EXPECT_EQ(hud->tutorialText, LanguageManager::getInstance()->getString("tutorial 11"));
    // The build, farm and barracks rewards, each once.
    EXPECT_EQ(sceneWorld->gold, gold + 400 + 800 + 300);
    EXPECT_EQ(sceneWorld->lumber, lumber + 200 + 400);
}

// "Tap a tree" comes with an idle worker selected, not the one just sent to the mine, and
// "double tap to attack" with the soldiers, not the barracks that trained one.
TEST_F(TutorialTest, TheTreeAndAttackStepsSelectWhomTheirTapCommands) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    director->runWithScene(scene);
    for (int i = 0; i < 3; ++i) frame(1.0f / 30.0f);
    Movable* miner = worker();
    ASSERT_NE(miner, nullptr);
    const ember::Vec2 at = miner->getPosition();
    // The idle and the busy worker both stand 60 from the miner, so distance cannot settle which
    // one is selected; the chopping assignment below has to.
    EnemyBase* idle = sceneWorld->createUnit(0, 0, false, at + ember::Vec2(60.0f, 0.0f), "worker", 1, "workerAxeStand1.png");
    EnemyBase* busy = sceneWorld->createUnit(0, 0, false, at + ember::Vec2(0.0f, 60.0f), "worker", 1, "workerAxeStand1.png");
    EnemyBase* soldier = sceneWorld->createUnit(1, 0, false, at + ember::Vec2(200.0f, 0.0f), "swordman", 1, "swordmanStand0.png");
    EnemyBase* barracks = sceneWorld->createUnit(6, 0, true, at + ember::Vec2(400.0f, 100.0f), "barracks", 1, "barracks.png");
    // Lets the four new units join their side before the tutorial looks for one to select.
    sceneWorld->updateWorld(0.01f);
    busy->choppingAssigned = true;

    hud->beginTutorialStep(3);
    sceneWorld->selectUnit(miner);
    // The hook is called without a real mining order, so the flag that marks the miner as busy is
    // set by hand.
    miner->miningAssigned = true;
    sceneWorld->onTutorialWorkerSent(miner, false);
    ASSERT_EQ(hud->tutorialStep, 4);
    // The selection is read after a frame has passed, while the step has already changed when the
    // hook returns.
    frame(1.0f / 30.0f);
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), idle);

    hud->beginTutorialStep(8);
    sceneWorld->clearSelection();
    // Starts with the barracks selected, the way a player trains a soldier, so the check below
    // shows that the selection really moved on.
    sceneWorld->selectUnit(barracks);
    // Unit type 1 is the swordman. Finishing step 8 leads to step 10, the attack, without stopping
    // at 9.
    sceneWorld->onTutorialTraining(1);
    ASSERT_EQ(hud->tutorialStep, 10);
    frame(1.0f / 30.0f);
    ASSERT_EQ(sceneWorld->selectedUnits.size(), 1u);
    EXPECT_EQ(sceneWorld->selectedUnits.at(0), soldier);
}

// The panel along the top keeps clear of a radial menu that opens under it: it moves to the
// top's left or right end.
class TutorialPanelTest : public TutorialTest {
protected:
    // The full-size window gives the panel room to move aside; its middle is at x = 1184.
    TutorialPanelTest() : TutorialTest(2368, 1334) {}
};

TEST_F(TutorialPanelTest, ThePanelMovesAsideFromARadialMenuUnderIt) {
    ASSERT_NO_FATAL_FAILURE(stage(0, 0));
    director->runWithScene(scene);
    Movable* unit = worker();
    ASSERT_NE(unit, nullptr);
    ember::Node* panel = hud->tutorialPanel->getChildByName("imgPanel");
    auto screenBox = [](ember::Node* node) {
        const ember::Rect box(ember::Vec2::ZERO, node->getContentSize());
        const ember::Vec2 from = node->convertToWorldSpace(box.origin);
        const ember::Vec2 to = node->convertToWorldSpace(ember::Vec2(box.getMaxX(), box.getMaxY()));
        return ember::Rect(from.x, from.y, to.x - from.x, to.y - from.y);
    };
    // From its middle place at 1184 the panel goes 764 to the left for a unit in the middle, and
    // as far to the right for one at 700. The last row repeats the first to show that it also
    // crosses from the right end back to the left.
    const struct {
        float x; // the unit's place on the screen, high up
        float shift;
    } cases[] = {{1184.0f, -764.0f}, {700.0f, 764.0f}, {1184.0f, -764.0f}};
    for (const auto& c : cases) {
        sceneWorld->clearSelection();
        // Turns a screen point into a world point, the reverse of world * zoom + position. With a
        // zoom of 2 and the world at (0, -200), the screen point (700, 900) becomes (350, 550).
        unit->setPosition((ember::Vec2(c.x, 900.0f) - sceneWorld->getPosition()) / sceneWorld->zoom);
        sceneWorld->selectUnit(unit);
        for (int i = 0; i < 3; ++i) frame(0.1f);
        EXPECT_FLOAT_EQ(hud->tutorialPanelShift, c.shift) << c.x;
        EXPECT_TRUE(hud->tutorialPanel->isVisible()) << c.x;
        for (int i = 0; i < 6; ++i) {
            ember::Node* holder = sceneWorld->getChildByName("btnMenu" + std::to_string(i));
            // A unit does not fill all six slots; a hidden button may lie under the panel.
            if (!holder->isVisible()) continue;
            EXPECT_FALSE(screenBox(panel).intersectsRect(screenBox(holder->getChildByName("btn"))))
                << c.x << ": radial button " << i << " under the panel";
        }
    }
    // The menu gone, the panel still leaves the worker the step asks for in sight; with the
    // worker low on the screen it comes back to the middle.
    sceneWorld->clearSelection();
    for (int i = 0; i < 6; ++i) hud->setMenuButton(i, -1);
    for (int i = 0; i < 2; ++i) frame(0.1f);
    // The worker still stands where the last row put it, high up in the middle, right where an
    // unshifted panel would cover it. Its figure is in world coordinates and has to be converted
    // before it is compared with the panel's box.
    const ember::Rect figure = unit->getFigureRect();
    const ember::Vec2 from = sceneWorld->convertToWorldSpace(figure.origin);
    const ember::Vec2 to = sceneWorld->convertToWorldSpace(ember::Vec2(figure.getMaxX(), figure.getMaxY()));
    EXPECT_FALSE(screenBox(panel).intersectsRect(ember::Rect(from.x, from.y, to.x - from.x, to.y - from.y)));
    EXPECT_NE(hud->tutorialPanelShift, 0.0f);
    // At a height of 300 the worker is far below the panel, so nothing holds it aside any longer:
    // the shift returns to 0 and the panel to x = 1184.
    unit->setPosition((ember::Vec2(1184.0f, 300.0f) - sceneWorld->getPosition()) / sceneWorld->zoom);
    for (int i = 0; i < 2; ++i) frame(0.1f);
    EXPECT_FLOAT_EQ(hud->tutorialPanelShift, 0.0f);
    EXPECT_FLOAT_EQ(panel->getPositionX(), 1184.0f);
}

} // namespace
