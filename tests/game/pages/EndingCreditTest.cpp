/*
 * Runs the ending credits page in a live scene and checks it against simulated time. The fixture's
 * frames(count, seconds) moves the clock, so the fifty-second roll is checked at 10, 40 and 51 s
 * without waiting for it. Each check depends on the time added up by the earlier frames calls. A
 * second test reaches the page through GameLinks instead of creating it directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PagesFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/pages/EndingCredit.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

namespace {

class EndingCreditTest : public PagesTest {
protected:
    EndingCredit* show() {
        EndingCredit* credits = EndingCredit::create();
        EXPECT_NE(credits, nullptr);
        ember::Scene* next = ember::Scene::create();
        next->addChild(credits);
        ember::Director::getInstance()->replaceScene(next);
        // Zero-length frames run the loop after the scene change but add no time, so the tests
        // count from 0 s.
        frames(2, 0.0f);
        return credits;
    }
    // Keeps the order of getChildren() and skips children that are not labels, so an index here is
    // a line's place among the labels.
    std::vector<ember::Label*> lines(EndingCredit* credits) {
        std::vector<ember::Label*> found;
        for (ember::Node* child : credits->getChildren())
            if (auto* label = dynamic_cast<ember::Label*>(child)) found.push_back(label);
        return found;
    }
};

TEST_F(EndingCreditTest, LinesRiseInTurnAndTheTitleFollowsAfterFiftySeconds) {
    EndingCredit* credits = show();
    const PageBase* before = GameManager::getInstance()->titlePage;
    const std::vector<ember::Label*> shown = lines(credits);
    // Stops the test here on a wrong count, since indexes up to 13 are read below.
    ASSERT_EQ(shown.size(), 14u);
    EXPECT_EQ(shown[0]->getString(), "SKIRMORA");
    EXPECT_EQ(shown[2]->getString(), "");
    EXPECT_EQ(shown[13]->getString(), "Thanks for playing");
    const ember::Size size = ember::Director::getInstance()->getWinSize();
    for (ember::Label* label : shown) {
        EXPECT_FLOAT_EQ(label->getScale(), 4.0f);
        EXPECT_EQ(label->getPosition(), ember::Vec2(size.width / 2.0f, -50.0f));
    }
    // At 10 s the title has risen half way and the fourth line (delay 7.5 s) has just begun.
    frames(20, 0.5f);
    // The path runs from -50 to height + 100, so a height of 720 gives -50 + 870 / 2 = 385.
    EXPECT_NEAR(shown[0]->getPositionY(), -50.0f + (size.height + 150.0f) / 2.0f, 10.0f);
    EXPECT_GT(shown[3]->getPositionY(), -50.0f);
    EXPECT_FLOAT_EQ(shown[13]->getPositionY(), -50.0f);
    // The last line starts at 30 s and arrives at 50 s, when the title page takes over.
    frames(60, 0.5f);
    EXPECT_GT(shown[13]->getPositionY(), -50.0f);
    EXPECT_EQ(GameManager::getInstance()->titlePage, before);
    // 10 + 30 + 11 = 51 s, one second past the last arrival.
    frames(22, 0.5f);
    // A new main menu registered itself.
    ASSERT_NE(GameManager::getInstance()->titlePage, nullptr);
    EXPECT_NE(GameManager::getInstance()->titlePage, before);
    EXPECT_NEAR(shown[13]->getPositionY(), size.height + 100.0f, 1.0f);
}

TEST_F(EndingCreditTest, TheLinkOpensTheCreditsForTheHud) {
    // Cleared first, so a link installed earlier cannot satisfy the check below.
    GameLinks::get().createEndingCredit = nullptr;
    EndingCredit::installLinks();
    ASSERT_TRUE(static_cast<bool>(GameLinks::get().createEndingCredit));
    ember::Node* page = GameLinks::get().createEndingCredit();
    EXPECT_NE(dynamic_cast<EndingCredit*>(page), nullptr);
}

} // namespace
