/*
 * Tests the prompt that asks for a rating after a battle: its layout, where its buttons lead,
 * which progress keys a win raises and how a won stage 11 moves on. endBattle builds a battle,
 * sets its outcome and opens the prompt; press then calls the button's handler directly, and the
 * tests read what it left behind. Two hooks make the way out visible: a shell script that logs
 * opened links to a file, and a title page factory that counts its calls. Both hang on
 * process-wide state, so TearDown undoes them before the base fixture goes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionManager.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/platform/ios/Application.h"
#include "ember/widgets/Button.h"
#include "game/shell/GameLinks.h"
#include "support/TestPaths.h"
#include "tests/game/SettingsStore.h"

namespace {

class TestApplication : public ember::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

using game_test::store;

class RatingPromptTest : public HudTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        // The host opens web links with this program: it writes down what it was given.
        dir = testing_support::makeTempDir("RatingPrompt");
        opened = dir + "/opened.txt";
        std::remove(opened.c_str());
        const std::string opener = dir + "/opener.sh";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before chmod touches it. The script appends, so two openings would leave two
        // lines.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
        std::system(("chmod +x '" + opener + "'").c_str());
        setenv("EMBER_URL_OPENER", opener.c_str(), 1);
        HudLayer::reviewPageUrl = "https://apps.example.com/skirmora/review";
        titleScenes = 0;
        // The lambda captures the fixture, so it must not stay installed once the test object is
        // gone; TearDown resets it.
        GameLinks::get().createTitlePage = [this](int) -> ember::Node* {
            ++titleScenes;
            return ember::Node::create();
        };
    }
    void TearDown() override {
        GameLinks::get().createTitlePage = nullptr;
        unsetenv("EMBER_URL_OPENER");
        HudLayer::reviewPageUrl.clear();
        HudTest::TearDown();
    }

    // Gives an empty string when the file does not exist, which is how a test sees that no link
    // was opened.
    std::string openedPages() const {
        std::ifstream in(opened);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A battle of the stage that ended, won or lost, with its prompt open.
    void endBattle(int stage, bool won, int difficulty = 0, int network = 0) {
        // Some tests call this in a loop, so the battle of the call before has to go first.
        drop();
        ASSERT_NO_FATAL_FAILURE(build(0));
        game()->stageIndex = stage;
        sceneWorld->stageIndex = stage;
        sceneWorld->difficulty = difficulty;
        sceneWorld->networkBattle = network;
        // Frozen combat is what marks the battle as lost here; a win leaves it false.
        sceneWorld->combatFrozen = !won;
        // Fails if an earlier case has switched the prompt off for good, so such a case must come
        // last or have its flag reset.
        ASSERT_TRUE(HudLayer::isRatePromptDue());
        hud->showRatePrompt();
    }

    // Null when no prompt is open or the child with this tag is missing or no button.
    ember::ui::Button* button(int tag) {
        ember::Node* prompt = hud->getChildByName("ratePrompt");
        return prompt ? dynamic_cast<ember::ui::Button*>(prompt->getChildByTag(tag)) : nullptr;
    }

    // The button is read again after its handler has run, so it must outlive the handler, although
    // that takes the HUD out of the game. A failed ASSERT returns from this function alone;
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop too.
    void press(int tag) {
        ember::ui::Button* pressed = button(tag);
        ASSERT_NE(pressed, nullptr);
        hud->onRatePromptButton(pressed);
        EXPECT_FALSE(pressed->isEnabled());
    }

    TestApplication application;
    std::string dir, opened;
    int titleScenes = 0;
};

TEST_F(RatingPromptTest, PromptShowsTheTrollTheTextsAndThreeButtons) {
    ASSERT_NO_FATAL_FAILURE(endBattle(5, true));
    ember::Node* prompt = hud->getChildByName("ratePrompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getLocalZOrder(), 200);
    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    struct Case {
        int tag;
        float width, x;
    };
    // The result's "ok" stood at the centre + (500, -450): a second tap there meets no button.
    const ember::Rect resultOk(size.width / 2.0f + 350.0f, size.height / 2.0f - 550.0f, 300.0f, 200.0f);
    // Offsets are from the screen centre. With centre anchors the buttons span x 350 to 650, 50 to
    // 350 and -640 to 0. The first shares its x range with the old "ok", whose top is at -350, so
    // there the height alone keeps the two apart.
    for (const Case& c : {Case{0, 300.0f, 500.0f}, Case{1, 300.0f, 200.0f}, Case{2, 640.0f, -320.0f}}) {
        ember::ui::Button* b = button(c.tag);
        ASSERT_NE(b, nullptr) << c.tag;
        EXPECT_FLOAT_EQ(b->getContentSize().width, c.width);
        EXPECT_EQ(b->getPosition(), ember::Vec2(size.width / 2.0f + c.x, size.height / 2.0f - 200.0f));
        EXPECT_FALSE(b->getBoundingBox().intersectsRect(resultOk)) << c.tag;
    }
    ember::Node* troll = prompt->getChildByName("troll");
    ASSERT_NE(troll, nullptr);
    EXPECT_GT(troll->getActionManager()->getNumberOfRunningActionsInTarget(troll), 0u) << "the troll dances";
    EXPECT_NE(prompt->getChildByName("lblEnjoy"), nullptr);
    EXPECT_NE(prompt->getChildByName("lblRate"), nullptr);

    // Drawn over the battle: the result's parchment board, not a flat white box, fills the
    // screen above the texts.
    director->runWithScene(scene);
    frame();
    const auto board = pixelAt(20, 230);
    // White would fail in blue, for example: 255 is 43 away from 212, and the tolerance is 12.
    EXPECT_TRUE(testing_support::rgbaNear(board, {241, 232, 212, 255}, 12))
        << int(board[0]) << " " << int(board[1]) << " " << int(board[2]);
}

TEST_F(RatingPromptTest, EveryButtonLeavesTheBattleAndOnlyOkOpensTheStore) {
    struct Case {
        int tag;
        bool opensStore;
        bool stopsAsking;
    };
    // Tag 2 comes last because it stops the prompt, and endBattle asserts that the prompt is due.
    for (const Case& c : {Case{1, false, false}, Case{0, true, false}, Case{2, false, true}}) {
        SCOPED_TRACE(c.tag);
        std::remove(opened.c_str());
        titleScenes = 0;
        // A value below stage 5, so that the win has something to raise.
        store()->setIntegerForKey("LastClearStage", 3);
        ASSERT_NO_FATAL_FAILURE(endBattle(5, true));
        ASSERT_NO_FATAL_FAILURE(press(c.tag));
        EXPECT_EQ(game()->getHudLayer(), nullptr);
        EXPECT_EQ(titleScenes, 1);
        EXPECT_EQ(openedPages(), c.opensStore ? HudLayer::reviewPageUrl + "\n" : "");
        EXPECT_EQ(HudLayer::isRatePromptDue(), !c.stopsAsking);
        // The win is recorded on the way out.
        EXPECT_EQ(store()->getIntegerForKey("LastClearStage", -1), 5);
    }
    // A build sold through no store has no review page: "ok" opens nothing and leads on.
    HudLayer::reviewPageUrl.clear();
    std::remove(opened.c_str());
    // The last case of the loop set this flag; without the reset endBattle would fail.
    ember::UserDefault::getInstance()->setBoolForKey("KEY_RATE_POPUP_NEVER_SHOW", false);
    ASSERT_NO_FATAL_FAILURE(endBattle(5, true));
    ASSERT_NO_FATAL_FAILURE(press(0));
    EXPECT_EQ(openedPages(), "");
    EXPECT_EQ(game()->getHudLayer(), nullptr);
    ember::UserDefault::getInstance()->setBoolForKey("KEY_RATE_POPUP_NEVER_SHOW", true);
    // "never show" holds after a restart.
    store()->flush();
    // Dropping both the wrapper and the host store after the flush makes the next read load the
    // saved data instead of values held in memory.
    ember::UserDefault::destroyInstance();
    ember::host::UserDefaultsStore::resetStandard();
    EXPECT_FALSE(HudLayer::isRatePromptDue());
}

TEST_F(RatingPromptTest, WinsRaiseTheClearKeyOfTheirDifficulty) {
    struct Case {
        const char* what;
        int difficulty;
        bool won;
        int network;
        const char* key;
        int stored;
        int expected;
    };
    for (const Case& c : {
             // The keys do not follow the labels, and two of them differ by a single letter:
             // difficulty 1 writes KEY_HARD_MODE_CLEAR_STAGE, difficulty 3 writes
             // KEY_HAD_MODE_CLEAR_STAGE. They are names of stored data, so they have to match
             // letter for letter.
             Case{"hell", 1, true, 0, "KEY_HARD_MODE_CLEAR_STAGE", -1, 7},
             Case{"easy", 2, true, 0, "KEY_EASY_MODE_CLEAR_STAGE", 3, 7},
             Case{"hard", 3, true, 0, "KEY_HAD_MODE_CLEAR_STAGE", 6, 7},
             Case{"normal below the stored stage", 0, true, 0, "LastClearStage", 9, 9},
             Case{"lost", 0, false, 0, "LastClearStage", 2, 2},
             Case{"network battle", 0, true, 1, "LastClearStage", 2, 2},
         }) {
        SCOPED_TRACE(c.what);
        // All four keys start at -1, so a win written under the wrong key shows up in the last
        // loop.
        for (const char* key :
             {"KEY_HARD_MODE_CLEAR_STAGE", "KEY_EASY_MODE_CLEAR_STAGE", "KEY_HAD_MODE_CLEAR_STAGE", "LastClearStage"})
            store()->setIntegerForKey(key, -1);
        store()->setIntegerForKey(c.key, c.stored);
        ASSERT_NO_FATAL_FAILURE(endBattle(7, c.won, c.difficulty, c.network));
        ASSERT_NO_FATAL_FAILURE(press(1));
        // A key rises but does not fall: stage 7 turns 6 into 7 and leaves 9 alone. Lost and
        // network battles leave it as it was.
        EXPECT_EQ(store()->getIntegerForKey(c.key, -1), c.expected);
        for (const char* key :
             {"KEY_HARD_MODE_CLEAR_STAGE", "KEY_EASY_MODE_CLEAR_STAGE", "KEY_HAD_MODE_CLEAR_STAGE", "LastClearStage"})
            if (std::string(key) != c.key) EXPECT_EQ(store()->getIntegerForKey(key, -1), -1) << key;
    }
}

TEST_F(RatingPromptTest, WonStageElevenLeadsToTheStoryMap) {
    // The map has to exist before the button is pressed, because the handler builds the world of
    // stage 12 at once.
    writeMap("stage12Intro.tmx", 16, 8, {{"unit", grid(16, 8)}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
    ASSERT_NO_FATAL_FAILURE(endBattle(11, true));
    HudLayer* battleHud = hud;
    ASSERT_NO_FATAL_FAILURE(press(0));
    EXPECT_EQ(titleScenes, 0);
    EXPECT_EQ(game()->gameMode, 1);
    EXPECT_EQ(game()->stageIndex, 12);
    EXPECT_NE(game()->getHudLayer(), nullptr);
    EXPECT_NE(game()->getHudLayer(), battleHud);
    // On this path the win is not recorded when the battle is left; the read falls back to -1.
    EXPECT_EQ(store()->getIntegerForKey("LastClearStage", -1), -1);
    // The story map's world was not shut down with the old HUD.
    ASSERT_NE(game()->getWorld(), nullptr);
    EXPECT_NE(game()->getWorld(), sceneWorld);
    EXPECT_EQ(game()->getWorld()->stageIndex, 12);
    // This HUD and world were made by the handler, not by the fixture, so the test takes them down
    // itself. The shutdown comes first, as it needs the HUD that the next line unsets.
    game()->getHudLayer()->shutdownHud();
    game()->setHudLayer(nullptr);
    game()->setWorld(nullptr);
}

} // namespace
