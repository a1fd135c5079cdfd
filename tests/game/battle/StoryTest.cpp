/*
 * Checks how the battle world plays its story scenes and its first-stage tutorial, with a stub HUD
 * standing on the other side of the conversation. Each test writes a small map, loads it, sets the
 * HUD's sequence, line or tutorial step by hand, calls the world directly and then looks at the
 * talk box, the actors or the steps the HUD was told to begin. The stub only records what the
 * world asks for and returns the values a test put in, so nothing advances the story by itself.
 * The HUD has to be attached before the map loads, because loading is what starts a story
 * sequence. Talk tests use a larger view, since they also check where the box lands on screen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/core/Scheduler.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// The HUD as the world's story and tutorial code sees it: a line counter, a sequence, and a
// tutorial figure whose step the hooks move on.
struct StoryHud : WorldHud {
    // Only notes the index; no sequence runs, so a test sets sequence and line itself.
    void startStorySequence(int index) override { started = index; }
    int storySequence() const override { return sequence; }
    int storyLine() const override { return line; }
    // Moves the step on as well as logging it, so hooks called one after another see the new step,
    // while steps still shows how many fired and in which order.
    void beginTutorialStep(int step) override {
        tutorialStep = step;
        steps.push_back(step);
    }
    ember::Node* tutorialIcon() const override { return icon; }
    // -1 stands for no sequence asked for, because 0 is a valid sequence index.
    int started = -1;
    int sequence = 0;
    int line = 0;
    std::vector<int> steps;
    // Null until a test creates a figure. The test must retain it, since TearDown gives back
    // exactly one reference.
    ember::Sprite* icon = nullptr;
};

// Fixture that owns the stub HUD and lends it to the world by plain pointer; helpers that read the
// talk box need startTalk to have been called first.
class StoryTest : public BattleTest {
protected:
    explicit StoryTest(int width = 320, int height = 240) : BattleTest(width, height) {}
    void TearDown() override {
        // The world points into this fixture, so the link is cut before the base class takes
        // things down. The world may be null if a test failed early.
        if (world) world->hud = nullptr;
        if (hud.icon) hud.icon->release();
        BattleTest::TearDown();
    }

    // A story map of the game mode with the hero (5), the orc (4), the undead wizard (14)
    // and six swordmen (9) of the player's side.
    // Gold mines (57) where the test asks for them.
    void start(int stage, int mode, const std::vector<std::pair<int, int>>& mines = {}) {
        auto unit = grid(20, 12);
        // Pairs are column then row, while the grid is indexed row first: {16, 2} sets
        // unit[2][16]. Mines are written before the actors, so an actor wins a cell named twice.
        for (const auto& [x, y] : mines) unit[y][x] = 57;
        unit[6][3] = 5;
        unit[6][8] = 4;
        unit[6][14] = 14;
        // Row 9, columns 2, 4, 6, 8, 10 and 12, clear of the actors on row 6.
        for (int i = 0; i < 6; ++i) unit[9][2 + 2 * i] = 9;
        // Mode 1 reads the intro map of a stage, so stage 12 needs stage12Intro.tmx there and
        // stage12.tmx in other modes. A file written under the wrong name would not be the one
        // loaded.
        const std::string name =
            mode == 1 ? "stage" + std::to_string(stage) + "Intro.tmx" : "stage" + std::to_string(stage) + ".tmx";
        writeMap(name, 20, 12, {{"unit", unit}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        game()->gameMode = mode;
        game()->stageIndex = stage;
        makeWorld();
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(world);
        director->runWithScene(scene);
        // Must come before loadMap, which reports the story sequence to the HUD while it loads.
        world->hud = &hud;
        world->loadMap(stage);
        // A failed assertion leaves only this helper, so callers wrap start in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_NE(world->tileMap, nullptr);
    }
    Movable* actor(const std::string& name) {
        // Searches only the units still in the story, so an actor that has died gives null even if
        // the caller holds an old pointer to it.
        for (Movable* unit : world->storyActors)
            if (unit->getName() == name) return unit;
        return nullptr;
    }
    ember::Vec2 above(Movable* unit) {
        // The spot where a talk box belongs: level with the unit's x and 5 points over the top of
        // its bounding box, so it depends on the unit's current position and size.
        return ember::Vec2(unit->getPositionX(), unit->getBoundingBox().getMaxY() + 5.0f);
    }
    static size_t running(ember::Node* node) {
        return node->getActionManager()->getNumberOfRunningActionsInTarget(node);
    }
    bool talkScheduled() {
        return world->getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(HelloWorld::updateTalk), world);
    }
    // The box's rectangle on the screen lies inside the view.
    bool boxInView() {
        const ember::ui::ImageView* box = world->talkBoxFrame;
        // Converting both corners to screen space takes in the world's scroll and the box's scale.
        // Two opposite corners are enough as long as the box is not rotated.
        const ember::Vec2 low = box->convertToWorldSpace(ember::Vec2::ZERO);
        const ember::Vec2 high =
            box->convertToWorldSpace(ember::Vec2(box->getContentSize().width, box->getContentSize().height));
        return low.x >= 0.0f && low.y >= 0.0f && high.x <= static_cast<float>(width()) &&
               high.y <= static_cast<float>(height());
    }
    int prompts() {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise, so a prompt added twice shows up as
        // 2.
        for (ember::Node* child : world->talkBoxFrame->getChildren()) n += child->getName() == "TOUCH";
        return n;
    }

    StoryHud hud;
};

// Half the design size: a talk box fits in the view as it does on a phone.
class StoryTalkTest : public StoryTest {
protected:
    StoryTalkTest() : StoryTest(1184, 667) {}
};

TEST_F(StoryTest, StoryMapsStartTheirSequenceAndStopTheWorld) {
    // Stage 0 starts sequence 0 and stage 12 sequence 1; stage 5 has an intro map but no sequence,
    // so started has to stay at -1.
    const struct {
        int stage;
        int sequence;
    } cases[] = {{0, 0}, {12, 1}, {5, -1}};
    for (const auto& c : cases) {
        // The HUD outlives each world made in this loop; without the reset, stage 5 would still
        // show the 1 left by stage 12.
        hud.started = -1;
        ASSERT_NO_FATAL_FAILURE(start(c.stage, 1));
        EXPECT_EQ(hud.started, c.sequence) << c.stage;
        EXPECT_EQ(world->storyRunning, c.sequence >= 0) << c.stage;
        // Holds for stage 5 too: an intro map freezes combat even when no story runs.
        EXPECT_TRUE(world->combatFrozen);
        ASSERT_NE(actor("hero"), nullptr);
        ASSERT_NE(actor("orc"), nullptr);
        ASSERT_NE(actor("undead"), nullptr);
    }
}

TEST_F(StoryTalkTest, ALineTypesOneBytePerFrameThenPromptsOnce) {
    ASSERT_NO_FATAL_FAILURE(start(0, 1));
    const std::string line = "abcdefghij0123456789";
    // The name matches no actor, so the box has nobody to follow, and its position can be compared
    // again after all the updates.
    world->startTalk(line, 1, "nobody");
    ASSERT_NE(world->talkBoxFrame, nullptr);
    EXPECT_TRUE(talkScheduled());
    // A speaker no actor bears: the box stands on screen and stays there.
    EXPECT_TRUE(boxInView());
    const ember::Vec2 placed = world->talkBoxFrame->getPosition();
    EXPECT_EQ(world->talkTextLabel->getTextColor(), ember::Color4B(0, 0, 0, 255));
    EXPECT_EQ(world->talkBoxPointer->getPosition(), placed + ember::Vec2(0.0f, 18.0f * world->unitScale));
    // Each update shows the text typed so far and then counts on, so the first shows nothing and
    // the twentieth shows 19 of the 20 bytes.
    for (int i = 0; i < 20; ++i) {
        world->updateTalk(1.0f / 60);
        EXPECT_EQ(world->talkTextLabel->getString(), line.substr(0, i)) << i;
    }
    EXPECT_EQ(prompts(), 0);
    // The 21st update shows the whole line and adds the prompt; the two after it must not add
    // another.
    world->updateTalk(1.0f / 60);
    EXPECT_EQ(prompts(), 1);
    EXPECT_EQ(world->talkTextLabel->getString(), line);
    world->updateTalk(1.0f / 60);
    world->updateTalk(1.0f / 60);
    EXPECT_EQ(prompts(), 1);
    EXPECT_EQ(world->talkBoxFrame->getPosition(), placed);

    // The box is drawn over the map: white inside its grey border.
    frame(0.0f);
    // A point in the box's own coordinates, 8 points above its lower edge. It goes through screen
    // space because pixelAt reads the drawn picture.
    const ember::Vec2 inside = world->talkBoxFrame->convertToWorldSpace(ember::Vec2(150.0f, 8.0f));
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(static_cast<int>(inside.x), static_cast<int>(inside.y)),
                                          {255, 255, 255, 255}, 8));

    // A new line replaces the box and types from the start; a line that names nobody is
    // the hero's and its box goes above the hero.
    world->startTalk("x", 0, "");
    EXPECT_EQ(world->talkTypedLength, 0);
    EXPECT_EQ(prompts(), 0);
    EXPECT_EQ(world->talkTextLabel->getTextColor(), ember::Color4B(0, 0, 0, 255));
    // Counts every image view directly under the world, so an old box left behind by the second
    // startTalk would make it 2.
    int boxes = 0;
    for (ember::Node* child : world->getChildren()) boxes += dynamic_cast<ember::ui::ImageView*>(child) != nullptr;
    EXPECT_EQ(boxes, 1);
    world->updateTalk(1.0f / 60);
    EXPECT_FLOAT_EQ(world->talkBoxFrame->getPositionX(), above(actor("hero")).x);
    EXPECT_TRUE(boxInView());
}

// Every line is read on screen: dark letters on the light box, the box inside the view with
// the camera brought to its speaker, wherever the speaker stands.
TEST_F(StoryTalkTest, EveryLineShowsItsTextInsideTheView) {
    ASSERT_NO_FATAL_FAILURE(start(0, 1));
    // The speakers stand at the left, at the right, in the upper right and in the lower left. The
    // last row has no speaker and mode 1, so its position is not used and the hero stays where the
    // first row put him.
    const struct {
        const char* speaker;
        int mode;
        ember::Vec2 at;
    } cases[] = {{"", 0, {175.0f, 300.0f}},
                 {"orc", 1, {975.0f, 300.0f}},
                 {"orc", 1, {975.0f, 580.0f}},
                 {"orc", 1, {25.0f, 20.0f}},
                 {"", 1, {0.0f, 0.0f}}};
    for (const auto& c : cases) {
        // An earlier line may have scrolled the world to its speaker; each case starts again from
        // the unscrolled camera.
        world->setPosition(ember::Vec2::ZERO);
        if (*c.speaker)
            actor(c.speaker)->setPosition(c.at);
        else if (c.mode == 0)
            actor("hero")->setPosition(c.at);
        world->startTalk("What a quiet morning.", c.mode, c.speaker);
        // The line has 21 bytes and is complete on the 22nd update, so 30 leave some to spare.
        for (int i = 0; i < 30; ++i) world->updateTalk(1.0f / 60);
        EXPECT_EQ(world->talkTextLabel->getString(), "What a quiet morning.") << c.speaker << c.at.x;
        EXPECT_EQ(world->talkTextLabel->getTextColor(), ember::Color4B(0, 0, 0, 255)) << c.mode;
        EXPECT_TRUE(boxInView()) << c.speaker << " at " << c.at.x << "," << c.at.y;
    }
}

// An actor that dies before its line leaves the story: the line stands in the middle of the
// view, not over the place the actor fell at.
TEST_F(StoryTalkTest, TheLineOfAnActorThatDiedStandsInTheView) {
    const struct {
        const char* speaker;
        int mode;
    } cases[] = {{"orc", 1}, {"", 0}};
    // The map is loaded anew for each case, because the death removes an actor from the story for
    // good.
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(start(0, 1));
        world->setPosition(ember::Vec2::ZERO);
        // An empty speaker means the hero, so that is the actor who has to die in the second case.
        const std::string name = *c.speaker ? c.speaker : "hero";
        Movable* dying = actor(name);
        ASSERT_NE(dying, nullptr);
        dying->setPosition(ember::Vec2(900.0f, 520.0f));
        // Taken before the death, while the actor still has its place in the world.
        const ember::Vec2 fellAt = above(dying);
        world->onUnitDied(dying);
        EXPECT_EQ(actor(name), nullptr) << name;
        world->startTalk("Too late.", c.mode, c.speaker);
        for (int i = 0; i < 30; ++i) world->updateTalk(1.0f / 60);
        EXPECT_EQ(world->talkTextLabel->getString(), "Too late.");
        EXPECT_GT(world->talkBoxFrame->getPosition().distance(fellAt), 100.0f) << name;
        // The middle of the box's lower edge on screen; its x has to be half the view's width
        // wherever the camera stands.
        const ember::Vec2 shown = world->talkBoxFrame->convertToWorldSpace(
            ember::Vec2(world->talkBoxFrame->getContentSize().width / 2.0f, 0.0f));
        EXPECT_NEAR(shown.x, width() / 2.0f, 1.0f) << name;
        EXPECT_TRUE(boxInView()) << name;
    }
}

TEST_F(StoryTest, ACutInsideATwoByteCharacterKeepsThePreviousText) {
    ASSERT_NO_FATAL_FAILURE(start(0, 1));
    // Four bytes for three characters. The updates cut at 0, 1, 2, 3 and 4 bytes, and the cut at 2
    // falls between the two bytes of the accented letter, so "a" stays for one more update instead
    // of broken text.
    world->startTalk("a\xc3\xa9z", 0, "");
    const char* shown[] = {"", "a", "a", "a\xc3\xa9", "a\xc3\xa9z"};
    for (const char* expected : shown) {
        world->updateTalk(1.0f / 60);
        EXPECT_EQ(world->talkTextLabel->getString(), expected);
    }
}

TEST_F(StoryTalkTest, TheBoxFollowsItsSpeakerUntilLine21UnlessYelled) {
    ASSERT_NO_FATAL_FAILURE(start(0, 1));
    Movable* orc = actor("orc");
    ASSERT_NE(orc, nullptr);
    // Counter 21 is the last that follows and 22 the first that does not. The yelled line has a
    // low counter, so only its mark can keep the box in place. It must stay last, as the checks
    // after the loop look at its box.
    const struct {
        const char* line;
        int counter;
        bool follows;
    } cases[] = {{"hello", 21, true}, {"hello", 22, false}, {"Stop(yell) now", 3, false}};
    for (const auto& c : cases) {
        hud.line = c.counter;
        orc->setPosition(ember::Vec2(300.0f, 200.0f));
        world->startTalk(c.line, 1, "orc");
        EXPECT_EQ(world->talkBoxFrame->getPositionX(), above(orc).x) << c.line;
        const ember::Vec2 placed = world->talkBoxFrame->getPosition();
        // A move of 100 right and 60 up, which a following box has to copy exactly on the next
        // update.
        orc->setPosition(ember::Vec2(400.0f, 260.0f));
        world->updateTalk(1.0f / 60);
        EXPECT_EQ(world->talkBoxFrame->getPosition(), c.follows ? placed + ember::Vec2(100.0f, 60.0f) : placed)
            << c.counter;
        if (c.follows)
            EXPECT_EQ(world->talkBoxPointer->getPosition(),
                      world->talkBoxFrame->getPosition() + ember::Vec2(0.0f, 18.0f * world->unitScale));
    }
    // The shouted line is typed only up to the mark; the box shakes at 1.4 times its size.
    EXPECT_EQ(world->talkLine, "Stop");
    EXPECT_TRUE(world->talkYelling);
    EXPECT_FLOAT_EQ(world->talkBoxFrame->getScale(), 1.4f);
    // The shake is an action on the box itself, so at least one has to be running.
    EXPECT_GT(running(world->talkBoxFrame), 0u);
}

TEST_F(StoryTest, TheBoxIsAtLeast300WideAndWrapsAt620) {
    ASSERT_NO_FATAL_FAILURE(start(0, 1));
    world->startTalk("Hi", 0, "");
    // Two letters need far less room, so this width is the lower limit and not the text's own.
    EXPECT_FLOAT_EQ(world->talkBoxFrame->getContentSize().width, 300.0f);
    const float shortHeight = world->talkBoxFrame->getContentSize().height;
    std::string longLine;
    // 30 times 11 bytes gives 330, far too long for one row, so the text has to wrap and the box
    // has to grow in height.
    for (int i = 0; i < 30; ++i) longLine += "many words ";
    world->startTalk(longLine, 0, "");
    const ember::Size box = world->talkBoxFrame->getContentSize();
    // 620 for the text plus 30 for the margins around it.
    EXPECT_LE(box.width, 620.0f + 30.0f);
    EXPECT_GT(box.width, 300.0f);
    EXPECT_GT(box.height, shortHeight * 2.0f);
    // The wrap width is set in the label's own units: with a unitScale of 2 it would be 310.
    EXPECT_FLOAT_EQ(world->talkTextLabel->getDimensions().width, 620.0f / world->unitScale);
    EXPECT_FLOAT_EQ(world->talkTextLabel->getPositionX(), box.width / 2.0f);
}

TEST_F(StoryTest, EndingTheTalkRemovesTheBoxAndLetsTheWorldRun) {
    ASSERT_NO_FATAL_FAILURE(start(0, 1));
    world->startTalk("bye", 0, "");
    world->endTalk();
    EXPECT_EQ(world->talkBoxFrame, nullptr);
    EXPECT_FALSE(world->storyRunning);
    EXPECT_FALSE(talkScheduled());
    for (ember::Node* child : world->getChildren()) EXPECT_EQ(dynamic_cast<ember::ui::ImageView*>(child), nullptr);
    // A second call finds the box already gone and must still return normally.
    world->endTalk();
}

TEST_F(StoryTest, ScriptedLinesTurnHideAndZombifyTheActors) {
    ASSERT_NO_FATAL_FAILURE(start(0, 1));
    Movable* hero = actor("hero");
    Movable* orc = actor("orc");
    Movable* undead = actor("undead");
    // The HUD's sequence and line are set first because startTalk reads them to choose the
    // scripted action; the text and speaker passed here do not matter.
    auto say = [&](int sequence, int line) {
        hud.sequence = sequence;
        hud.line = line;
        world->startTalk("line", 1, "hero");
    };
    // The order of the rows counts. The undead turns right, left and right again, so each of its
    // later rows sees a real change and not a direction left over from before.
    const struct {
        int sequence, line;
        Movable* unit;
        bool facingLeft;
    } turns[] = {{0, 28, hero, false},  {0, 29, orc, true},    {0, 30, hero, true},   {0, 30, orc, false},
                 {1, 7, undead, false}, {1, 14, undead, true}, {1, 17, undead, false}};
    for (const auto& t : turns) {
        say(t.sequence, t.line);
        EXPECT_EQ(t.unit->facingLeft, t.facingLeft) << t.sequence << "/" << t.line;
    }

    // Line 16 turns every sixth unit from the first into a zombie; actors are left alone.
    std::vector<Movable*> firstGroup;
    // Picks indexes 0, 6, 12 and so on. Actors keep their place in the count and are only left out
    // of the group.
    for (int c = 0; c < static_cast<int>(world->newUnits.size()); ++c)
        if (c % 6 == 0 && !world->storyActors.contains(world->newUnits.at(c)))
            firstGroup.push_back(world->newUnits.at(c));
    // With an empty group the checks below would pass without testing anything.
    ASSERT_FALSE(firstGroup.empty());
    // A long move gives each unit something to stop; otherwise a count of 0 would prove nothing.
    for (Movable* unit : firstGroup) unit->runAction(ember::MoveBy::create(5.0f, ember::Vec2(10.0f, 0.0f)));
    say(0, 16);
    for (Movable* unit : firstGroup) EXPECT_EQ(running(unit), 0u);

    // The wizard walks off in the first story, and vanishes in the second.
    const ember::Vec2 from = undead->getPosition();
    say(0, 15);
    // Together with the loop this makes eight frames of one second, enough for the walk to end 150
    // points left of and above its start.
    frame(1.0f);
    for (int i = 0; i < 7; ++i) frame(1.0f);
    EXPECT_NEAR(undead->getPositionX(), from.x - 150.0f, 1.0f);
    EXPECT_NEAR(undead->getPositionY(), from.y + 150.0f, 1.0f);
    say(1, 26);
    EXPECT_FALSE(undead->isVisible());
    EXPECT_TRUE(hero->isVisible());
}

TEST_F(StoryTest, TutorialHooksMoveOnlyFromTheirOwnStep) {
    ASSERT_NO_FATAL_FAILURE(start(0, 0));
    hud.icon = ember::Sprite::createWithSpriteFrameName("workerAxeStand0.png");
    ASSERT_NE(hud.icon, nullptr);
    // The extra reference keeps the figure alive past this test body, until TearDown releases it.
    hud.icon->retain();
    EnemyBase* worker =
        world->createUnit(0, 0, false, {300, 300}, GameManager::getUnitName(0), 1, "workerAxeStand1.png");
    EnemyBase* sword = world->createUnit(1, 0, false, {320, 300}, "swordman", 1, "swordmanStand0.png");
    auto* frames = ember::SpriteFrameCache::getInstance();
    // Each row names the step a hook waits for and the one it begins. Steps are not always
    // consecutive: the move order goes from 1 to 3, and training from 8 to 10, the same step that
    // box selection reaches from 9.
    const struct {
        const char* event;
        int from;
        int to;
        std::function<void()> run;
        const char* frame; // the figure's frame afterwards, or null
    } cases[] = {
        {"unit selected", 0, 1, [&] { world->onTutorialUnitSelected(); }, nullptr},
        {"move order", 1, 3,
         [&] {
             world->moveGroup({sword}, {400, 400});
         },
         "mine.png"},
        {"worker to a mine", 3, 4, [&] { world->onTutorialWorkerSent(worker, false); }, "tree2_0.png"},
        {"worker to a tree", 4, 5, [&] { world->onTutorialWorkerSent(worker, true); }, nullptr},
        {"farm complete", 6, 7, [&] { world->onTutorialBuildingComplete(); }, "barracks.png"},
        {"barracks complete", 7, 8, [&] { world->onTutorialBuildingComplete(); }, "swordmanStand0.png"},
        {"swordman trained", 8, 10, [&] { world->onTutorialTraining(1); }, nullptr},
        {"box selection", 9, 10, [&] { world->selectUnitsInRect(ember::Rect(0, 0, 50, 50)); }, nullptr},
        {"attack move", 10, 11,
         [&] {
             world->attackMoveGroup({sword}, {400, 400});
         },
         nullptr},
    };
    // Every event runs twice, first at a step no hook waits for (20 to 30) and then at its own.
    // Comparing the whole list also catches a hook that fires twice.
    for (const auto& c : cases) {
        // At another step nothing moves.
        hud.tutorialStep = c.from + 20;
        hud.steps.clear();
        c.run();
        EXPECT_TRUE(hud.steps.empty()) << c.event;
        hud.tutorialStep = c.from;
        c.run();
        ASSERT_EQ(hud.steps, std::vector<int>{c.to}) << c.event;
        if (c.frame) EXPECT_TRUE(hud.icon->isFrameDisplayed(frames->getSpriteFrameByName(c.frame))) << c.event;
    }
    // After the last row the figure has to be hidden, as no later step points at anything.
    EXPECT_FALSE(hud.icon->isVisible());
}

TEST_F(StoryTest, TutorialGrantsAndGuardsOfTheFirstStage) {
    ASSERT_NO_FATAL_FAILURE(start(0, 0));
    hud.icon = ember::Sprite::createWithSpriteFrameName("workerAxeStand0.png");
    hud.icon->retain();
    // A completed farm gives 800 gold and 400 lumber, the barracks 300 gold.
    const int gold = world->gold, lumber = world->lumber;
    hud.tutorialStep = 6;
    // The first call finds step 6, pays for the farm and moves to 7, so the second counts as the
    // barracks: 800 + 300 = 1100 gold, but lumber only once. It leaves step 8, where the third
    // call pays nothing.
    world->onTutorialBuildingComplete();
    world->onTutorialBuildingComplete();
    EXPECT_EQ(world->gold, gold + 1100);
    EXPECT_EQ(world->lumber, lumber + 400);
    world->onTutorialBuildingComplete();
    EXPECT_EQ(world->gold, gold + 1100);

    // The first hook waits on HELL and in arena battles; only workers move the gathering steps.
    const struct {
        int difficulty;
        bool arena;
        bool fires;
    } cases[] = {{0, false, true}, {1, false, false}, {0, true, false}, {3, false, true}};
    for (const auto& c : cases) {
        world->difficulty = c.difficulty;
        game()->isColosseum = c.arena;
        // Set back each time, because a case that fires leaves the step at 1.
        hud.tutorialStep = 0;
        world->onTutorialUnitSelected();
        EXPECT_EQ(hud.tutorialStep, c.fires ? 1 : 0) << c.difficulty << c.arena;
    }
    game()->isColosseum = false;
    EnemyBase* sword = world->createUnit(1, 0, false, {320, 300}, "swordman", 1, "swordmanStand0.png");
    hud.tutorialStep = 3;
    // False means a mine and true a tree. Step 3 waits for the mine, so only the unit's type can
    // be what holds this call back.
    world->onTutorialWorkerSent(sword, false);
    EXPECT_EQ(hud.tutorialStep, 3);
    // Other stages have no tutorial.
    world->stageIndex = 1;
    // A real worker sent to a mine at step 3 would move the tutorial on in stage 0, so the changed
    // stage index alone keeps the step at 3.
    world->onTutorialWorkerSent(world->createUnit(0, 0, false, {300, 300}, "worker", 1, "workerAxeStand1.png"), false);
    EXPECT_EQ(hud.tutorialStep, 3);
}

TEST_F(StoryTest, TapsOnAWorkerAndThenOnAMineMoveTheTutorialOn) {
    ASSERT_NO_FATAL_FAILURE(start(0, 0, {{16, 2}}));
    hud.icon = ember::Sprite::createWithSpriteFrameName("workerAxeStand0.png");
    hud.icon->retain();
    // On screen, where the tap can see it.
    const ember::Vec2 middle = world->screenToWorld(ember::Vec2(width() / 2.0f, height() / 2.0f));
    EnemyBase* worker = world->createUnit(0, 0, false, middle, GameManager::getUnitName(0), 1, "workerAxeStand1.png");
    // One tick brings the worker's visibility up to date before the tap.
    world->updateWorld(1.0f / 30.0f);
    ASSERT_TRUE(worker->isVisible());
    Movable* mine = nullptr;
    // The number in the map and the unit type differ: cell value 57 becomes a neutral unit of type
    // 11.
    for (Movable* unit : world->neutralUnits)
        if (unit->unitType == 11) mine = unit;
    ASSERT_NE(mine, nullptr);

    world->onMapTap(worker->getPosition());
    ASSERT_EQ(world->selectedUnits.size(), 1u);
    EXPECT_EQ(hud.steps, std::vector<int>{1});
    // Skips the move order that normally leads from 1 to 3. It is set directly, so 3 never enters
    // steps and the final list is 1 and 4.
    hud.tutorialStep = 3;
    world->onMapTap(mine->getPosition());
    EXPECT_TRUE(worker->miningAssigned);
    EXPECT_EQ(hud.steps, (std::vector<int>{1, 4}));
}

} // namespace
