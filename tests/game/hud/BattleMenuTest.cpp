/*
 * Drives the battle's popups, speed buttons, volume switches, saving and exits, largely by taps at
 * screen points, and checks what they do to the world, the game object, the stored settings and
 * the director's time scale. A test begins with play, which builds a battle and runs a few frames,
 * or with build where it starts the scene itself or needs no running scene; tests that go through
 * several battles call drop in between. Open popups form a stack in hud->popups with the top one
 * last, and the world's paused flag follows that stack except in a network battle. Much of this
 * state outlives a battle, so the order of resetting, leaving and dropping matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HudFixture.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventKeyboard.h"
#include "ember/audio/AudioEngine.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/server/MultiplayManager.h"
#include "game/server/NetworkWebSocket.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "support/BuildPaths.h"
#include "support/RawWebSocketPeer.h"

namespace {

using testing_support::RawWebSocketPeer;

// Handed straight to the HUD's onKeyReleased, past the event dispatcher.
// TheHostsBackKeyOpensAndClosesTheMenu covers the way through the dispatcher.
constexpr int kBackKey = 6;

// Adds to HudTest the game's design size, a title page that can be recognised by name, and taps,
// so that a test can press a button and see which scene it leads to.
class BattleMenuTest : public HudTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        // The game's own screen, so that the layouts stand where the player sees them.
        view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
        // The pages sit above the HUD: a stand-in title page, named so the test sees it.
        GameLinks::get().createTitlePage = [](int) {
            ember::Node* title = ember::Node::create();
            title->setName("title");
            return title;
        };
    }
    // The links, the arena flag and the time scale are shared by the whole process, so they are
    // put back even after a failed test; otherwise the next test would start with them. This
    // happens before the base fixture takes its own parts down.
    void TearDown() override {
        GameLinks::get().createTitlePage = nullptr;
        GameLinks::get().createBaseScene = nullptr;
        game()->isColosseum = false;
        ember::Director::getInstance()->setTimeScale(1.0f);
        HudTest::TearDown();
    }
    // The battle scene running in the director, as the player sees it.
    void play(int mode = 0, int battleType = 0, int multiplay = 0) {
        // A failed build returns here, before the director is given a scene that was not made.
        // Callers wrap play in the same macro so that they stop too.
        ASSERT_NO_FATAL_FAILURE(build(mode, battleType, multiplay));
        director->runWithScene(scene);
        // A few frames let the director take up the scene before a test taps or reads it.
        for (int i = 0; i < 3; ++i) frame(1.0f / 30.0f);
    }
    // Gives the first own unit of this type, or null when there is none; the tests check before
    // using it.
    Movable* own(int type) {
        for (Movable* unit : sceneWorld->ownUnits)
            if (unit->unitType == type) return unit;
        return nullptr;
    }
    // Looks only in the top popup, so the same call finds other buttons once another popup opens.
    // At least one popup must be open, as back() has no meaning on an empty list.
    ember::Node* menuButton(const std::string& name) { return hud->popups.back()->getChildByName(name); }
    // A finger down and up on the node's centre, through the GL view's pixels.
    void tap(ember::Node* node) { tapCentreOf(node); }
    void tapAt(const ember::Vec2& centre) { tapDesignPoint(centre); }
    // The frames of a fade, after which the next scene runs on its own.
    void fadeThrough() {
        // Forty frames of 0.1 s pass four seconds of frame time, in coarse steps to keep the test
        // short.
        for (int i = 0; i < 40; ++i) frame(0.1f);
    }
    // Expected titles come from the loaded language, so the checks do not depend on the wording of
    // one translation.
    static std::string tr(const char* key) { return LanguageManager::getInstance()->getString(key); }
    // Titles may be either of two label classes. Any other node, and null too, gives "?", so a
    // missing label shows up as a failed comparison and not as a crash.
    static std::string text(ember::Node* node) {
        if (auto* label = dynamic_cast<PPLabel*>(node)) return label->getString();
        if (auto* label = dynamic_cast<ember::ui::Text*>(node)) return label->getString();
        return "?";
    }
};

TEST_F(BattleMenuTest, PopupsStackUpwardAndTheBackKeyUnwindsThem) {
    ASSERT_NO_FATAL_FAILURE(play());
    hud->showMenu();
    hud->showOptions();
    hud->showSaveSlots();
    ASSERT_EQ(hud->popups.size(), 3u);
    const char* names[] = {"menu", "options", "saveSlots"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hud->popups.at(i)->getName(), names[i]);
        // The depth grows with the place in the stack: menu 201, options 202, save slots 203. A
        // later popup is thus drawn over the earlier ones.
        EXPECT_EQ(hud->popups.at(i)->getLocalZOrder(), 201 + static_cast<int>(i)) << names[i];
        EXPECT_EQ(hud->popups.at(i)->getParent(), hud);
    }
    EXPECT_TRUE(sceneWorld->paused);

    // Each back key closes only the top one; the world waits until the last is gone.
    for (size_t left = 2; left > 0; --left) {
        // With three popups open, the first key leaves 2 and the second leaves 1, and the world
        // must still be paused after both.
        hud->onKeyReleased(kBackKey, nullptr);
        EXPECT_EQ(hud->popups.size(), left);
        EXPECT_TRUE(sceneWorld->paused);
    }
    ember::Node* menu = hud->popups.back();
    // Closing the popup takes it out of the HUD and may free it. This reference keeps the node
    // alive until its parent has been read, and the release below balances it.
    menu->retain();
    hud->onKeyReleased(kBackKey, nullptr);
    EXPECT_TRUE(hud->popups.empty());
    EXPECT_EQ(menu->getParent(), nullptr);
    EXPECT_FALSE(sceneWorld->paused);
    menu->release();

    // With nothing open the back key opens the menu.
    hud->onKeyReleased(kBackKey, nullptr);
    ASSERT_EQ(hud->popups.size(), 1u);
    EXPECT_EQ(hud->popups.back()->getName(), "menu");
}

TEST_F(BattleMenuTest, MenuTitlesItsButtonsAndOffersSlotsOnlyInPlainBattles) {
    const struct {
        const char* battle;
        int multiplay;
        bool arena;
        bool slots;
    } cases[] = {{"campaign", 0, false, true}, {"network", 1, false, false}, {"arena", 0, true, false}};
    for (const auto& c : cases) {
        // The flag is set before play, so that the battle is built as an arena one as well as its
        // menu.
        game()->isColosseum = c.arena;
        ASSERT_NO_FATAL_FAILURE(play(0, 0, c.multiplay));
        hud->showMenu();
        EXPECT_EQ(shown(menuButton("btnSave")), c.slots) << c.battle;
        EXPECT_EQ(shown(menuButton("btnLoad")), c.slots) << c.battle;
        for (const char* always : {"btnSound", "btnQuit", "btnContinue", "btnBlock"})
            EXPECT_TRUE(shown(menuButton(always))) << c.battle << " " << always;
        drop();
        game()->isColosseum = false;
    }
    // The last case dropped its battle, so the titles need a new one. It is not given to the
    // director, as reading labels needs no running scene.
    ASSERT_NO_FATAL_FAILURE(build(0));
    hud->showMenu();
    const struct {
        const char* button;
        const char* key;
    } titles[] = {{"btnSave", "save"},
                  {"btnLoad", "load"},
                  {"btnSound", "sound"},
                  {"btnQuit", "exit"},
                  {"btnContinue", "resume"}};
    for (const auto& t : titles) EXPECT_EQ(text(menuButton(t.button)->getChildByName("lbl")), tr(t.key)) << t.button;
    // The menu stands in the middle of the screen.
    ember::Node* menu = hud->popups.back();
    // The position is the menu's left edge here, so half the width is added: a menu 800 wide on a
    // screen 2368 wide has to start at 784.
    EXPECT_FLOAT_EQ(menu->getPositionX() + menu->getContentSize().width / 2.0f, hud->winSize.width / 2.0f);
}

TEST_F(BattleMenuTest, OpenMenuFreezesUnitsTrainingAndShotsUntilResumed) {
    ASSERT_NO_FATAL_FAILURE(build(0, 0, 0, {{1, 3, 9}, {14, 3, 74}, {6, 6, 59}}));
    director->runWithScene(scene);
    for (int i = 0; i < 3; ++i) frame(1.0f / 30.0f);
    Movable* swordman = own(1);
    Movable* castle = own(7);
    ASSERT_NE(swordman, nullptr);
    ASSERT_NE(castle, nullptr);
    sceneWorld->moveGroup({swordman}, swordman->getPosition() + ember::Vec2(300.0f, 0.0f));
    castle->startTrainingTimer();
    // Gold and room for food are set by hand so that the order to train is not refused for want of
    // either.
    sceneWorld->gold = 1000;
    sceneWorld->foodCap = 20;
    // trainUnit gets an index but no building, so the castle has to be in the selection before the
    // call.
    sceneWorld->selectedUnits.pushBack(castle);
    sceneWorld->trainUnit(0);
    ASSERT_FALSE(castle->trainingQueue.empty());
    // The pointer is read again after the battle resumes, so the shot has to stay in flight for
    // the running frames before and after the menu, about two seconds.
    Movable* shot = sceneWorld->launchProjectile("whiteRect.png", "", ember::Vec2(0.0f, 0.0f),
                                                 ember::Vec2(600.0f, 0.0f), 1, true, nullptr, 5.0f, 0.0f, 0.0f);
    const ember::Vec2 startAt = swordman->getPosition();
    const float trainingStart = castle->trainingTimeLeft;
    // One second of running battle first proves that the swordman walks and the castle trains.
    // Without it, units that never moved would pass the freeze checks.
    for (int i = 0; i < 30; ++i) frame(1.0f / 30.0f);
    ASSERT_NE(swordman->getPosition(), startAt) << "the swordman is on his way";
    ASSERT_LT(castle->trainingTimeLeft, trainingStart) << "the castle trains";

    hud->showMenu();
    const ember::Vec2 walkerAt = swordman->getPosition();
    const ember::Vec2 shotAt = shot->getPosition();
    const float trainingLeft = castle->trainingTimeLeft;
    const float clock = sceneWorld->elapsedTime;
    // A unit finished by the castle would join this list, so an equal count also shows that no
    // training ended behind the menu.
    const size_t units = sceneWorld->ownUnits.size();
    // Frames go on for three seconds with the menu open: the director still runs, and it is the
    // world that has to stand still.
    for (int i = 0; i < 90; ++i) frame(1.0f / 30.0f);
    EXPECT_EQ(swordman->getPosition(), walkerAt);
    EXPECT_EQ(shot->getPosition(), shotAt);
    EXPECT_FLOAT_EQ(castle->trainingTimeLeft, trainingLeft);
    EXPECT_FLOAT_EQ(sceneWorld->elapsedTime, clock);
    EXPECT_EQ(sceneWorld->ownUnits.size(), units);

    // "resume" by a tap, as the player does it.
    ASSERT_NO_FATAL_FAILURE(tap(menuButton("btnContinue")));
    EXPECT_TRUE(hud->popups.empty());
    EXPECT_FALSE(sceneWorld->paused);
    for (int i = 0; i < 30; ++i) frame(1.0f / 30.0f);
    EXPECT_NE(swordman->getPosition(), walkerAt);
    EXPECT_NE(shot->getPosition(), shotAt);
    EXPECT_LT(castle->trainingTimeLeft, trainingLeft);
    EXPECT_GT(sceneWorld->elapsedTime, clock);

    // A tap on the dimmed backdrop resumes too.
    hud->showMenu();
    EXPECT_TRUE(sceneWorld->paused);
    // This point near the corner lies outside the centred menu, so the tap meets the backdrop and
    // no button.
    tapAt(ember::Vec2(100.0f, 100.0f));
    EXPECT_TRUE(hud->popups.empty());
    EXPECT_FALSE(sceneWorld->paused);
}

TEST_F(BattleMenuTest, SpeedButtonsSwitchBetweenOneTwoAndThreeWithTheTimeScale) {
    // Pressing the active speed again goes back to 1, and pressing the other one switches straight
    // over. So {2, 2} runs 1, 2, 1 and {2, 3} runs 1, 2, 3, with one mark shown at most.
    const struct {
        std::vector<int> presses;
        int speed;
        bool mark2, mark3;
    } cases[] = {{{2}, 2, true, false},     {{2, 2}, 1, false, false}, {{2, 3}, 3, false, true},
                 {{3, 3}, 1, false, false}, {{3, 2}, 2, true, false},  {{3}, 3, false, true}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(play());
        for (int press : c.presses)
            ASSERT_NO_FATAL_FAILURE(tap(findNamed(hud->campaignPanel, press == 2 ? "btn2xFast" : "btn3xFast")));
        std::string label;
        for (int press : c.presses) label += std::to_string(press) + "x ";
        EXPECT_EQ(sceneWorld->gameSpeed, c.speed) << label;
        // The speed is kept twice, in the world and in the director, and the two must agree after
        // the last press.
        EXPECT_FLOAT_EQ(ember::Director::getInstance()->getTimeScale(), static_cast<float>(c.speed)) << label;
        EXPECT_EQ(shown(findNamed(hud->campaignPanel, "img2xSelected")), c.mark2) << label;
        EXPECT_EQ(shown(findNamed(hud->campaignPanel, "img3xSelected")), c.mark3) << label;
        drop();
        // The director outlives the dropped battle, so its time scale is set back before the next
        // case begins.
        ember::Director::getInstance()->setTimeScale(1.0f);
    }
}

TEST_F(BattleMenuTest, TheSpeedButtonsAreHiddenAndDoNothingInANetworkBattle) {
    ASSERT_NO_FATAL_FAILURE(play(0, 0, 1));
    for (const char* name : {"btn2xFast", "btn3xFast"})
        EXPECT_FALSE(shown(findNamed(hud->campaignPanel, name))) << name;
    // A hidden button cannot be tapped, so the handlers are called directly: they have to refuse
    // by themselves in a network battle.
    hud->onDoubleSpeed();
    EXPECT_EQ(sceneWorld->gameSpeed, 1);
    hud->onTripleSpeed();
    EXPECT_EQ(sceneWorld->gameSpeed, 1);
    EXPECT_FLOAT_EQ(ember::Director::getInstance()->getTimeScale(), 1.0f);
}

TEST_F(BattleMenuTest, VolumeSwitchesAreStoredAndOutliveTheBattle) {
    // The switches turn over whatever is set, and settings are stored, so both volumes need a
    // known start before "on" can be expected.
    game()->setSoundVolume(1.0f);
    game()->setMusicVolume(1.0f);
    ASSERT_NO_FATAL_FAILURE(play());
    hud->showMenu();
    ASSERT_NO_FATAL_FAILURE(tap(menuButton("btnSound")));
    ASSERT_EQ(hud->popups.size(), 2u);
    ember::Node* options = hud->popups.back();
    EXPECT_EQ(text(options->getChildByName("effect")), tr("effect on"));
    EXPECT_EQ(text(options->getChildByName("music")), tr("music on"));

    ASSERT_NO_FATAL_FAILURE(tap(options->getChildByName("btneffect")));
    EXPECT_EQ(text(options->getChildByName("effect")), tr("effect off"));
    // The key is spelled this way in the stored settings. The fallback of -1 tells a missing entry
    // from a stored 0.
    EXPECT_FLOAT_EQ(ember::UserDefault::getInstance()->getFloatForKey("SoundVolumn", -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(game()->getMusicVolume(), 1.0f);
    // The music that plays follows its switch at once.
    ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/sounds");
    // The music is started after the effects were switched off, and its id is kept so that the
    // volume of this very sound can be read back.
    game()->playSound(0);
    const int music = game()->currentMusicId;
    ASSERT_NE(music, ember::experimental::AudioEngine::INVALID_AUDIO_ID);
    ASSERT_NO_FATAL_FAILURE(tap(options->getChildByName("btnmusic")));
    EXPECT_EQ(text(options->getChildByName("music")), tr("music off"));
    EXPECT_FLOAT_EQ(ember::experimental::AudioEngine::getVolume(music), 0.0f);
    ASSERT_NO_FATAL_FAILURE(tap(options->getChildByName("btnmusic")));
    EXPECT_EQ(text(options->getChildByName("music")), tr("music on"));
    EXPECT_FLOAT_EQ(ember::experimental::AudioEngine::getVolume(music), 1.0f);
    // The audio engine is shared, so the music is stopped here and does not play on into the rest
    // of the test.
    ember::experimental::AudioEngine::stop(music);
    EXPECT_FLOAT_EQ(ember::UserDefault::getInstance()->getFloatForKey("MusicVolumn", -1.0f), 1.0f);

    // The backdrop, outside the panel, closes only the options.
    tapAt(ember::Vec2(hud->winSize.width / 2.0f, 100.0f));
    EXPECT_EQ(hud->popups.size(), 1u);
    EXPECT_TRUE(sceneWorld->paused);

    hud->leaveToTitle();
    fadeThrough();
    drop();
    // A new battle builds its options afresh, so these labels must come from the kept settings and
    // not from the old popup: effects still off, music on again after its two taps.
    ASSERT_NO_FATAL_FAILURE(build(0));
    hud->showOptions();
    EXPECT_EQ(text(hud->popups.back()->getChildByName("effect")), tr("effect off"));
    EXPECT_EQ(text(hud->popups.back()->getChildByName("music")), tr("music on"));
}

TEST_F(BattleMenuTest, TheRaidResultTakesTapsAroundItAndItsOkLeaves) {
    ASSERT_NO_FATAL_FAILURE(play(-4));
    ember::Node* surrender = findNamed(hud->battlePanel, "btnSurrender");
    // In the raid this tap ends the battle and opens the result, which hangs directly under the
    // HUD and is not looked up in the popup stack.
    ASSERT_NO_FATAL_FAILURE(tap(surrender));
    ember::Node* result = hud->getChildByName("raidResult");
    ASSERT_NE(result, nullptr);
    // Its numbers and its OK pop in.
    for (int i = 0; i < 40; ++i) frame(0.1f);
    // The surrender button still shows beside the result: a tap on it reaches the result, and the
    // player stays on the result until its OK.
    ASSERT_NO_FATAL_FAILURE(tap(surrender));
    ASSERT_NO_FATAL_FAILURE(tapAt(ember::Vec2(100.0f, 700.0f)));
    EXPECT_EQ(game()->getHudLayer(), hud);
    // The same node must still be there; a second surrender that built a new result would fail
    // this.
    EXPECT_EQ(hud->getChildByName("raidResult"), result);
    ASSERT_NO_FATAL_FAILURE(tap(findNamed(result, "btnOk")));
    // The HUD is unregistered at the tap itself, before any frame of the fade.
    EXPECT_EQ(game()->getHudLayer(), nullptr) << "the result's OK leaves the raid";
    // The fade is played out so that the test does not end in the middle of a scene change.
    fadeThrough();
}

TEST_F(BattleMenuTest, EveryWayOutRestoresSpeedOneAndUnregistersTheHud) {
    // Each case names the way out, the mode to play, the leaving step and whether a base scene can
    // be built, then the node expected in the scene that follows and the game mode left behind.
    // The exit to the title leaves mode 0, the other ways leave -1, even where the title is what
    // appears.
    const struct {
        const char* way;
        int playMode;
        std::function<void()> leave;
        bool withBase;
        const char* arrival;
        int mode;
    } cases[] = {
        {"exit", 0, [this] { ASSERT_NO_FATAL_FAILURE(tap(menuButton("btnQuit"))); }, false, "title", 0},
        {"to the base", 0, [this] { hud->leaveBattle(); }, true, "base", -1},
        {"to the base, none built", 0, [this] { hud->leaveBattle(); }, false, "title", -1},
        {"surrender, then the result's ok", -4,
         [this] {
             ASSERT_NO_FATAL_FAILURE(tap(findNamed(hud->battlePanel, "btnSurrender")));
             ember::Node* result = hud->getChildByName("raidResult");
             ASSERT_NE(result, nullptr) << "a raid given up ends with its result";
             // The handler is called with the button as its sender, so this case need not wait for
             // the OK to pop in. TheRaidResultTakesTapsAroundItAndItsOkLeaves taps the real
             // button.
             hud->onResultOk(findNamed(result, "btnOk"));
         },
         false, "title", -1},
        {"back key in a raid", -4, [this] { hud->onKeyReleased(kBackKey, nullptr); }, false, "title", -1},
    };
    for (const auto& c : cases) {
        // An earlier case may have set this link. Without it leaveBattle has no base to go to and
        // must end at the title.
        GameLinks::get().createBaseScene = nullptr;
        if (c.withBase)
            GameLinks::get().createBaseScene = []() {
                ember::Scene* base = ember::Scene::create();
                ember::Node* hub = ember::Node::create();
                hub->setName("base");
                base->addChild(hub);
                return base;
            };
        ASSERT_NO_FATAL_FAILURE(play(c.playMode));
        // Set to true so that the check below sees it being cleared, as false is where it would
        // stand anyway.
        game()->dailyMissionBattle = true;
        hud->onTripleSpeed();
        ASSERT_FLOAT_EQ(ember::Director::getInstance()->getTimeScale(), 3.0f);
        // The exit case needs the menu's button. The raids stay without a popup, because the back
        // key would close that popup and not leave the battle.
        if (c.playMode == 0) hud->showMenu();
        ASSERT_NO_FATAL_FAILURE(c.leave());
        // These checks come before the next frame: leaving must unregister the HUD and the world
        // and reset the speed at once, not when the fade ends.
        EXPECT_EQ(game()->getHudLayer(), nullptr) << c.way;
        EXPECT_EQ(game()->getWorld(), nullptr) << c.way;
        EXPECT_FALSE(game()->dailyMissionBattle) << c.way;
        EXPECT_EQ(game()->gameMode, c.mode) << c.way;
        EXPECT_FLOAT_EQ(ember::Director::getInstance()->getTimeScale(), 1.0f) << c.way;
        EXPECT_EQ(sceneWorld->gameSpeed, 1) << c.way;
        frame();
        // One frame later the running scene is the fade itself. The scene it leads to can be
        // searched for the arrival node only after fadeThrough.
        EXPECT_NE(dynamic_cast<ember::TransitionFade*>(director->getRunningScene()), nullptr) << c.way;
        fadeThrough();
        ember::Scene* running = director->getRunningScene();
        ASSERT_NE(running, nullptr);
        EXPECT_NE(running->getChildByName(c.arrival), nullptr) << c.way;
        drop();
    }
}

TEST_F(BattleMenuTest, ABattleSavedFromTheMenuComesBackFromTheMenu) {
    ASSERT_NO_FATAL_FAILURE(play());
    Movable* swordman = own(1);
    ASSERT_NE(swordman, nullptr);
    // Position, gold, lumber and clock get values that are easy to tell from a fresh battle's, so
    // a load that merely restarts the stage would fail.
    swordman->setPosition(ember::Vec2(425.0f, 175.0f));
    sceneWorld->gold = 1234;
    sceneWorld->lumber = 321;
    sceneWorld->clockSecond = 42;

    ASSERT_NO_FATAL_FAILURE(tap(hud->getChildByName("btnMenu")));
    ASSERT_EQ(hud->popups.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(tap(menuButton("btnSave")));
    ASSERT_EQ(hud->popups.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(tap(hud->popups.back()->getChildByName("btnSlot2")));
    EXPECT_FALSE(ember::UserDefault::getInstance()->getStringForKey("savedData2").empty());

    // The battle goes on and changes; the save list closes by the back key, the menu stays.
    hud->onKeyReleased(kBackKey, nullptr);
    ASSERT_EQ(hud->popups.size(), 1u);
    // The battle is changed after saving, so the values checked at the end can come only from the
    // slot.
    sceneWorld->gold = 5;
    swordman->setPosition(ember::Vec2(75.0f, 75.0f));

    // Loaded at triple speed, the battle comes back at speed 1.
    hud->onTripleSpeed();
    game()->dailyMissionBattle = true;
    ASSERT_NO_FATAL_FAILURE(tap(menuButton("btnLoad")));
    ASSERT_NO_FATAL_FAILURE(tap(hud->popups.back()->getChildByName("btnSlot2")));
    // Choosing a slot to load does not load it yet: a further popup on top asks first, and its OK
    // starts the change of scene.
    ASSERT_NO_FATAL_FAILURE(tap(hud->popups.back()->getChildByName("btnOk")));
    fadeThrough();
    HelloWorld* loaded = game()->getWorld();
    ASSERT_NE(loaded, nullptr);
    // Loading builds a new world, so everything below is read from it and not from sceneWorld,
    // which still points to the old one.
    ASSERT_NE(loaded, sceneWorld);
    EXPECT_EQ(loaded->getParent(), director->getRunningScene());
    EXPECT_EQ(loaded->gold, 1234);
    EXPECT_EQ(loaded->lumber, 321);
    // The clock goes on from the saved second during the fade.
    EXPECT_GE(loaded->clockSecond, 42);
    // The fade runs for four seconds of frames at speed 1, so the clock may reach about 46. Five
    // seconds of room covers that, while triple speed would overrun it.
    EXPECT_LT(loaded->clockSecond, 42 + 5);
    bool found = false;
    for (Movable* unit : loaded->ownUnits)
        found |= unit->unitType == 1 && unit->getPosition() == ember::Vec2(425.0f, 175.0f);
    EXPECT_TRUE(found) << "the swordman stands where he was saved";
    EXPECT_NE(game()->getHudLayer(), nullptr);
    // The battle was saved with the menu open and the world paused, yet it has to come back
    // running.
    EXPECT_FALSE(loaded->paused);
    EXPECT_EQ(loaded->gameSpeed, 1);
    EXPECT_FLOAT_EQ(director->getTimeScale(), 1.0f);
    EXPECT_FALSE(game()->dailyMissionBattle);
}

TEST_F(BattleMenuTest, TheHostsBackKeyOpensAndClosesTheMenu) {
    ASSERT_NO_FATAL_FAILURE(play());
    // Sends a press and then a release through the director's dispatcher, so the HUD's key
    // listener has to be registered for this to work. One pair must count as one key stroke:
    // reacting to both halves would open the menu and close it again.
    auto backKey = [this] {
        ember::EventKeyboard down(ember::EventKeyboard::KEY_BACK, true);
        ember::EventKeyboard up(ember::EventKeyboard::KEY_BACK, false);
        director->getEventDispatcher()->dispatchEvent(&down);
        director->getEventDispatcher()->dispatchEvent(&up);
    };
    backKey();
    ASSERT_EQ(hud->popups.size(), 1u);
    EXPECT_TRUE(sceneWorld->paused);
    backKey();
    EXPECT_TRUE(hud->popups.empty());
    EXPECT_FALSE(sceneWorld->paused);
}

TEST_F(BattleMenuTest, ExitFromANetworkBattleTellsTheOpponentAndShowsALoss) {
    // The test plays the relay itself: the peer accepts the game's connection and reads the raw
    // frames it sends. It is declared first, so it outlives the socket deleted at the end.
    testing_support::RawWebSocketPeer peer;
    MultiplayManager* manager = MultiplayManager::getInstance();
    manager->serverUrl = peer.url();
    manager->connect();
    ASSERT_TRUE(peer.accept(""));
    // The open event arrives between frames: wait on the clock, not on a count of frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!manager->connected && std::chrono::steady_clock::now() < deadline) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(manager->connected);
    // No match is arranged here, so the opponent is filled in by hand. The values differ from the
    // empty state, which lets the checks below see them cleared.
    manager->enemyName = "Opp";
    manager->enemyTrophy = 1300;
    manager->enemyRace = 1;
    manager->gameStartReceived = manager->secondGameStart = true;
    ASSERT_NO_FATAL_FAILURE(play(0, 0, 1));
    hud->showMenu();
    EXPECT_FALSE(sceneWorld->paused) << "a network battle never pauses";
    ASSERT_NO_FATAL_FAILURE(tap(menuButton("btnQuit")));

    RawWebSocketPeer::Frame quit = peer.readFrame();
    // In the WebSocket protocol opcode 1 is a text frame and 8 a close frame.
    EXPECT_EQ(quit.opcode, 1);
    EXPECT_EQ(quit.payload.substr(0, 3), "o/2") << "the quit follows the ping the battle's setup queued";
    // The battle goes on until the relay answers the quit; this one never does, and the answer's
    // deadline ends it as the loss the quit meant.
    frame();
    EXPECT_FALSE(sceneWorld->battleEnded);
    // The deadline runs on real time, so the loop sleeps between frames instead of counting them.
    // The limit of 30 s makes a battle that never ends fail the test and not hang it.
    const auto answered = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!sceneWorld->battleEnded && std::chrono::steady_clock::now() < answered) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RawWebSocketPeer::Frame last = peer.readFrame();
    // The loss the game tells on its way out finds no room at the relay any more.
    while (last.opcode == 1) last = peer.readFrame();
    EXPECT_EQ(last.opcode, 8) << "then the link closes";
    EXPECT_FALSE(manager->connected);
    EXPECT_TRUE(manager->enemyName.empty());
    // After the link closes, -1 stands for no opponent in both the trophies and the race.
    EXPECT_EQ(manager->enemyTrophy, -1);
    EXPECT_EQ(manager->enemyRace, -1);
    EXPECT_FALSE(manager->gameStartReceived);
    EXPECT_FALSE(manager->secondGameStart);
    // The leaver sees the battle lost, its trophies counted against the opponent it had.
    EXPECT_TRUE(sceneWorld->battleEnded);
    EXPECT_TRUE(sceneWorld->combatFrozen);
    ember::Node* result = hud->getChildByName("winPopup");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->getTag(), 0);
    // The empty check comes first because back() may not be called on an empty list. Another popup
    // may be open, but not the menu.
    EXPECT_TRUE(hud->popups.empty() || hud->popups.back()->getName() != "menu") << "the menu is closed";
    // The manager is a singleton and lives on after this test. Its socket is deleted and the
    // pointer cleared, so that no later user finds the old connection.
    delete manager->socket;
    manager->socket = nullptr;
}

TEST_F(BattleMenuTest, TheMenuDimsTheBattleAndDrawsItsButtons) {
    ASSERT_NO_FATAL_FAILURE(play());
    const ember::Size design = view->getDesignResolutionSize();
    // Scales a point of the design size to the pixels really drawn: with a picture 592 wide for a
    // design of 2368, x = 300 reads pixel 75.
    auto pixelOf = [&](const ember::Vec2& point) {
        return pixelAt(static_cast<int>(point.x * static_cast<float>(width()) / design.width),
                       static_cast<int>(point.y * static_cast<float>(height()) / design.height));
    };
    // A spot of the map away from every HUD widget.
    const ember::Vec2 spot(300.0f, 300.0f);
    frame();
    const std::array<uint8_t, 4> before = pixelOf(spot);
    // On a black spot the dimming would change nothing and the check below would pass without a
    // backdrop, so the spot has to be bright enough.
    ASSERT_GT(before[0] + before[1] + before[2], 150) << "the spot shows the map";
    hud->showMenu();
    frame();
    // The backdrop is black at 140 of 255 over the map.
    const float keep = 1.0f - 140.0f / 255.0f;
    const std::array<uint8_t, 4> dimmed = {static_cast<uint8_t>(before[0] * keep),
                                           static_cast<uint8_t>(before[1] * keep),
                                           static_cast<uint8_t>(before[2] * keep), 255};
    EXPECT_TRUE(testing_support::rgbaNear(pixelOf(spot), dimmed, 4));
    // The resume button is a yellow box; the exit button a red one.
    ember::Node* resume = menuButton("btnContinue");
    ember::Node* quit = menuButton("btnQuit");
    auto centreOf = [](ember::Node* node) {
        // Takes the point a quarter of the way in from the lower left corner, not the middle,
        // where the title's letters would hide the colour of the box.
        return node->convertToWorldSpace(
            ember::Vec2(node->getContentSize().width / 4.0f, node->getContentSize().height / 4.0f));
    };
    EXPECT_TRUE(testing_support::rgbaNear(pixelOf(centreOf(resume)), {240, 200, 80, 255}, 6));
    EXPECT_TRUE(testing_support::rgbaNear(pixelOf(centreOf(quit)), {200, 80, 60, 255}, 6));
    // Closed, the battle shows as before.
    hud->closePopupAndResume();
    frame();
    // Compared with the pixel read before the menu opened, so a backdrop left behind would show as
    // a darker spot.
    EXPECT_TRUE(testing_support::rgbaNear(pixelOf(spot), before, 4));
}

} // namespace
