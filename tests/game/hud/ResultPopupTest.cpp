/*
 * Tests the popup that shows a battle's result, whose rows of statistics count up step by step.
 * The tests set the world's statistics, open the popup with showBattleEndResult and then call
 * countUpResultStats by hand, so progress is measured in calls and not in time. Which labels are
 * visible tells how far the count-up has come. The popup's tag holds the outcome, 1 for won and 0
 * for lost.
 */
#include <gtest/gtest.h>

#include <string>

#include "HudFixture.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

class ResultPopupTest : public HudTest {
protected:
    void TearDown() override {
        // The game manager outlives the test, and a map id left in it would give later popups a
        // like button.
        game()->playedMapId.clear();
        HudTest::TearDown();
    }
    // A missing node counts as hidden, so a false result does not prove that the node exists.
    bool visible(const std::string& name) const {
        ember::Node* node = hud->resultPopup->getChildByName(name);
        return node && node->isVisible();
    }
    std::string text(const std::string& name) const {
        auto* label = dynamic_cast<PPLabel*>(hud->resultPopup->getChildByName(name));
        return label ? label->getString() : "";
    }
    // Calls until the given node shows, at most 50.
    int callsUntil(const std::string& name) {
        // The count-up goes on from where the last call left it, so the result is the number of
        // further calls. It is 0 if the node already shows, and 50 may mean that it never did.
        int calls = 0;
        while (!visible(name) && calls < 50) {
            hud->countUpResultStats(0.1f);
            ++calls;
        }
        return calls;
    }
};

TEST_F(ResultPopupTest, EmptyBattleCountsUpInElevenCalls) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    // The start bonus counts as earned; an empty battle has every statistic 0.
    sceneWorld->goldEarned = sceneWorld->lumberEarned = 0;
    hud->showBattleEndResult(true);
    ASSERT_NE(hud->resultPopup, nullptr);
    EXPECT_EQ(hud->resultPopup->getTag(), 1);
    // Opening the popup shows no row yet; the first title comes with the first call.
    EXPECT_FALSE(visible("lblTimeTitle"));
    // The last row's number comes with the eleventh call, and the count-up stops there.
    EXPECT_EQ(callsUntil("lblKill"), 10);
    EXPECT_EQ(text("lblKill"), "0");
    // The repeating action that drives the count-up carries this tag. It is still there after ten
    // calls, two for each of the five rows, and the eleventh removes it.
    EXPECT_NE(hud->resultPopup->getActionByTag(0x5e5c), nullptr);
    hud->countUpResultStats(0.1f);
    EXPECT_EQ(hud->resultPopup->getActionByTag(0x5e5c), nullptr);
    EXPECT_EQ(hud->resultPopup->getChildByName("btnLike"), nullptr);
}

TEST_F(ResultPopupTest, ATapOnThePopupWhileItCountsShowsItsOkAtOnce) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    sceneWorld->elapsedTime = 600.0f;
    hud->showBattleEndResult(true);
    ASSERT_NE(hud->resultPopup, nullptr);
    EXPECT_FALSE(visible("lblKill"));
    // One call brings the rows to their end values, so the time reads the full 600 seconds without
    // further steps.
    hud->finishResultCountUp();
    EXPECT_TRUE(visible("lblKill"));
    EXPECT_EQ(text("lblTime"), GameManager::formatTimeLeft(600));
}

TEST_F(ResultPopupTest, TimeRowEndsOneCallAfterLandingOnItsTarget) {
    struct Case {
        float seconds;
        int countingCalls;
    };
    // The counts start after the two calls that bring up the title and the number. A time of 60
    // seconds thus takes five calls in all until the gold title shows, 59 takes four, and 0 takes
    // three.
    for (const Case& c : {Case{60.0f, 3}, Case{61.0f, 3}, Case{59.0f, 2}, Case{0.0f, 1}}) {
        SCOPED_TRACE(c.seconds);
        drop();
        ASSERT_NO_FATAL_FAILURE(build(0));
        sceneWorld->elapsedTime = c.seconds;
        hud->showBattleEndResult(false);
        EXPECT_EQ(hud->resultPopup->getTag(), 0);
        ASSERT_EQ(callsUntil("lblTime"), 2);
        EXPECT_EQ(callsUntil("lblGoldTitle"), c.countingCalls);
        EXPECT_EQ(text("lblTime"), GameManager::formatTimeLeft(static_cast<int>(c.seconds)));
    }
}

TEST_F(ResultPopupTest, GoldRowEndsOnTheEarnedCounter) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    sceneWorld->goldSpent = 2500;
    sceneWorld->goldEarned = 1500;
    hud->showBattleEndResult(true);
    callsUntil("lblGold");
    hud->countUpResultStats(0.1f);
    // Both numbers rise by 1000 a call, and the second stops at the 1500 earned. Reaching that
    // ends the row, so the first is left at 2000 although 2500 were spent.
    EXPECT_EQ(text("lblGold"), "1000/1000");
    EXPECT_FALSE(visible("lblLumberTitle"));
    hud->countUpResultStats(0.1f);
    EXPECT_EQ(text("lblGold"), "2000/1500");
    EXPECT_TRUE(visible("lblLumberTitle"));
}

// Each row's title ends before its number begins, in every language, with five-digit counts.
TEST_F(ResultPopupTest, EachTitleKeepsClearOfItsNumberInEveryLanguage) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    LanguageManager::getInstance()->loadLanguageFile();
    for (int language = 0; language < 9; ++language) {
        SCOPED_TRACE(language);
        // Has to be set before the popup opens, since its titles are made in the language chosen
        // at that moment.
        ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", language);
        hud->showBattleEndResult(false);
        for (const char* row : {"Time", "Gold", "Lumber", "Produce", "Kill"}) {
            auto* title = dynamic_cast<PPLabel*>(hud->resultPopup->getChildByName("lbl" + std::string(row) + "Title"));
            auto* value = dynamic_cast<PPLabel*>(hud->resultPopup->getChildByName("lbl" + std::string(row)));
            ASSERT_TRUE(title && value) << row;
            value->setString("99999/99999");
            // A title starts at its place; a number, right-aligned, ends at its place.
            const float titleEnd = title->getPositionX() + title->getLabelSize().width * title->getScaleX();
            const float valueStart = value->getPositionX() - value->getLabelSize().width * value->getScaleX();
            EXPECT_LT(titleEnd, valueStart) << row << ": " << title->getString();
        }
    }
    // The setting is shared by the process; left alone, later tests would run in language 8.
    ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", -1);
}

TEST_F(ResultPopupTest, LikeButtonTogglesOnCustomMaps) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    // A map id set before the popup opens is what brings the like button; with an empty one there
    // is none.
    game()->playedMapId = "map42";
    hud->showBattleEndResult(true);
    ember::Node* like = hud->resultPopup->getChildByName("btnLike");
    ASSERT_NE(like, nullptr);
    hud->onLikeMapClicked(like);
    // The tag carries the state, 1 for liked and 0 for not, and the colour follows it.
    EXPECT_EQ(like->getTag(), 1);
    EXPECT_EQ(like->getColor(), ember::Color3B(0, 255, 0));
    hud->onLikeMapClicked(like);
    EXPECT_EQ(like->getTag(), 0);
    EXPECT_EQ(like->getColor(), ember::Color3B::WHITE);
}

} // namespace
