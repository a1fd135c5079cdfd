/*
 * Follows a battle from its end to the page after it: the world's endBattle opens the HUD's result
 * popup, and its "ok" handler stores the cleared stage, sets the speed back and leaves. The tests
 * read the outcome from the stored keys, from the game's HUD and mode, and from titleScenes, which
 * counts calls of a title page link that SetUp replaces. Keys, links and the director's time scale
 * are shared by the whole process, so the fixture has to set them before a test and put them back
 * after it.
 */
#include <gtest/gtest.h>

#include <string>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/Button.h"
#include "game/shell/GameLinks.h"

namespace {

// The index is the difficulty: the cases below seed and expect kClearKeys[difficulty], so the
// order must not change.
const char* const kClearKeys[] = {"LastClearStage", "KEY_HARD_MODE_CLEAR_STAGE", "KEY_EASY_MODE_CLEAR_STAGE",
                                  "KEY_HAD_MODE_CLEAR_STAGE"};

class StageResultTest : public HudTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        for (const char* key : kClearKeys) ember::UserDefault::getInstance()->deleteValueForKey(key);
        // The rating prompt has its own tests; here "ok" goes straight on.
        ember::UserDefault::getInstance()->setBoolForKey("KEY_RATE_POPUP_NEVER_SHOW", true);
        // The lambda holds this fixture's address, which is why TearDown has to unset the link
        // before the fixture goes.
        GameLinks::get().createTitlePage = [this](int) -> ember::Node* {
            ++titleScenes;
            return ember::Node::create();
        };
    }
    void TearDown() override {
        ember::UserDefault::getInstance()->deleteValueForKey("KEY_RATE_POPUP_NEVER_SHOW");
        GameLinks::get().createTitlePage = nullptr;
        // The director outlives the test; a scale left at 3 would speed up whatever runs next.
        ember::Director::getInstance()->setTimeScale(1.0f);
        HudTest::TearDown();
    }
    // Ends the battle through the world, counts the popup up and presses its "ok".
    void finishAndPressOk(bool won) {
        sceneWorld->endBattle(won);
        ASSERT_NE(hud->resultPopup, nullptr);
        auto* ok = dynamic_cast<ember::ui::Button*>(hud->resultPopup->getChildByName("btnOk"));
        ASSERT_NE(ok, nullptr);
        // At most 50 steps of 0.1, so a count that never shows the button fails the assert below
        // instead of hanging the test.
        for (int i = 0; i < 50 && !ok->isVisible(); ++i) hud->countUpResultStats(0.1f);
        ASSERT_TRUE(ok->isVisible());
        // Leaving the battle takes down the HUD and the button with it; the extra reference keeps
        // the button readable afterwards.
        ok->retain();
        hud->onStageResultOk(ok);
        EXPECT_FALSE(ok->isEnabled());
        ok->release();
    }
    // A key that was never written reads as -1, which keeps it apart from a stored 0.
    static int stored(const char* key) { return ember::UserDefault::getInstance()->getIntegerForKey(key, -1); }

    int titleScenes = 0;
};

TEST_F(StageResultTest, TheWorldsEndOfBattleOpensThePopupOutsideRaids) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    sceneWorld->endBattle(false);
    ASSERT_NE(hud->resultPopup, nullptr);
    EXPECT_EQ(hud->resultPopup->getTag(), 0);
    EXPECT_FALSE(hud->battleWon);
    EXPECT_TRUE(sceneWorld->combatFrozen);

    // A raid's own result replaces the stage popup.
    drop();
    ASSERT_NO_FATAL_FAILURE(build(-3));
    sceneWorld->endBattle(true);
    EXPECT_EQ(hud->resultPopup, nullptr);
}

TEST_F(StageResultTest, OkRaisesOnlyTheClearKeyOfTheDifficultyAndLeavesToTheTitle) {
    struct Case {
        int difficulty;
        bool won;
        int storedBefore;
        int key; // index into kClearKeys that should hold the stage afterwards, -1 for none
    };
    const Case cases[] = {
        {2, true, -1, 2},
        {1, true, -1, 1},
        {3, true, 0, 3},
        {0, true, -1, 0},
        // A defeat writes nothing; a stored key above the stage stays.
        {2, false, -1, -1},
        {0, true, 5, -1},
    };
    for (const Case& c : cases) {
        // Packs the case into one number: {3, true, 0} traces as 310 and {0, true, 5} as 11.
        SCOPED_TRACE(c.difficulty * 100 + c.won * 10 + (c.storedBefore > 0));
        drop();
        for (const char* key : kClearKeys) ember::UserDefault::getInstance()->deleteValueForKey(key);
        if (c.storedBefore >= 0)
            ember::UserDefault::getInstance()->setIntegerForKey(kClearKeys[c.difficulty], c.storedBefore);
        ASSERT_NO_FATAL_FAILURE(build(0));
        sceneWorld->difficulty = c.difficulty;
        sceneWorld->gameSpeed = 3;
        ember::Director::getInstance()->setTimeScale(3.0f);
        // The counter runs on through the cases, so the check after "ok" compares with its value
        // from before.
        const int scenesBefore = titleScenes;
        ASSERT_NO_FATAL_FAILURE(finishAndPressOk(c.won));
        for (int k = 0; k < 4; ++k) {
            // The raised key holds stage 1, a seeded key that was not raised keeps its value, and
            // the rest stay unwritten. For {0, true, 5, -1} no k equals -1, so key 0 must still
            // read 5 and the others -1.
            const int expected = k == c.key ? 1 : (k == c.difficulty && c.storedBefore >= 0 ? c.storedBefore : -1);
            EXPECT_EQ(stored(kClearKeys[k]), expected) << kClearKeys[k];
        }
        EXPECT_EQ(titleScenes, scenesBefore + 1);
        EXPECT_EQ(game()->getHudLayer(), nullptr);
        EXPECT_EQ(sceneWorld->gameSpeed, 1);
        EXPECT_FLOAT_EQ(ember::Director::getInstance()->getTimeScale(), 1.0f);
    }
}

TEST_F(StageResultTest, WinningStageElevenLeadsToTheStoryMap) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    // The game and its world hold a stage index each, so both are set.
    game()->stageIndex = 11;
    sceneWorld->stageIndex = 11;
    ASSERT_NO_FATAL_FAILURE(finishAndPressOk(true));
    EXPECT_EQ(titleScenes, 0);
    EXPECT_EQ(game()->gameMode, 1);
    EXPECT_EQ(game()->stageIndex, 12);
    EXPECT_EQ(stored("LastClearStage"), 11);
    game()->gameMode = 0;
}

// The result's "ok" answers the player's first tap, a few frames after the popup came, while
// its rows still count.
TEST_F(StageResultTest, OkAnswersItsFirstTapWhileTheRowsCount) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    director->runWithScene(scene);
    frame(1.0f / 60.0f);
    sceneWorld->elapsedTime = 600.0f;
    sceneWorld->endBattle(true);
    ASSERT_NE(hud->resultPopup, nullptr);
    for (int i = 0; i < 10; ++i) frame(1.0f / 60.0f);
    ember::Node* kills = hud->resultPopup->getChildByName("lblKill");
    ASSERT_NE(kills, nullptr);
    // Proves that the count is still running after ten frames, about 0.17 s; otherwise the tap
    // would test a finished popup.
    EXPECT_FALSE(kills->isVisible()) << "the rows were done before the tap";
    ember::Node* ok = hud->resultPopup->getChildByName("btnOk");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(ok->isVisible());
    tapCentreOf(ok);
    EXPECT_EQ(titleScenes, 1);
}

TEST_F(StageResultTest, OkAsksForARatingFirstWhileThePromptIsDue) {
    // Takes back the flag from SetUp, so that the prompt may come.
    ember::UserDefault::getInstance()->deleteValueForKey("KEY_RATE_POPUP_NEVER_SHOW");
    ASSERT_NO_FATAL_FAILURE(build(0));
    ASSERT_NO_FATAL_FAILURE(finishAndPressOk(true));
    EXPECT_NE(findNamed(hud, "ratePrompt"), nullptr);
    EXPECT_EQ(titleScenes, 0);
    // While the prompt stands, the win is not stored yet and the battle is not left.
    EXPECT_EQ(stored("LastClearStage"), -1);
    EXPECT_EQ(game()->getHudLayer(), hud);
}

TEST_F(StageResultTest, WithoutATitleLinkOkStaysHarmless) {
    // Even with no page to go to, "ok" must clear the played map and take down the HUD.
    GameLinks::get().createTitlePage = nullptr;
    ASSERT_NO_FATAL_FAILURE(build(0));
    game()->playedMapId = "map7";
    ASSERT_NO_FATAL_FAILURE(finishAndPressOk(false));
    EXPECT_TRUE(game()->playedMapId.empty());
    EXPECT_EQ(game()->getHudLayer(), nullptr);
}

} // namespace
