#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// A point on the HUD where no widget takes the touch.
const ember::Vec2 kAside(5.0f, 5.0f);

// A story scene on a small intro map, running in the director, with the lines of its story
// given by the test; the ways out of the battle are recorded instead of building pages.
class StorySequenceTest : public HudTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        saved = GameLinks::get();
        GameLinks::get().createTitlePage = [this](int stage) -> ember::Node* {
            titleStages.push_back(stage);
            return ember::Node::create();
        };
        GameLinks::get().createEndingCredit = [this]() -> ember::Node* {
            ++credits;
            return ember::Node::create();
        };
    }
    void TearDown() override {
        GameLinks::get() = saved;
        HudTest::TearDown();
    }

    // Rows of the language table: key and English text; a row whose text is its key ends a list.
    static void texts(const std::vector<std::pair<std::string, std::string>>& rows) {
        std::string table = "key,english\r\n";
        for (const auto& [key, text] : rows) table += key + "," + text + "\r\n";
        LanguageManager::getInstance()->loadLanguageText(table);
    }

    void story(int stage) {
        auto unit = grid(20, 12);
        unit[6][3] = 5;
        unit[6][8] = 4;
        unit[6][14] = 14;
        writeMap("stage" + std::to_string(stage) + "Intro.tmx", 20, 12,
                 {{"unit", unit}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        game()->gameMode = 1;
        scene = HelloWorld::createScene(stage, 0, 0);
        ASSERT_NE(scene, nullptr);
        scene->retain();
        hud = game()->getHudLayer();
        for (ember::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<HelloWorld*>(child)) sceneWorld = found;
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(sceneWorld, nullptr);
        director->runWithScene(scene);
        // The scene enters and its timers start within the first frames.
        frames(5, 0.0f);
    }

    void frames(int count, float dt) {
        undrawnFrames(count, dt);
    }
    // A finger down and up at a screen point (y up), as the view hands it to the dispatcher.
    void touchAt(const ember::Vec2& point) {
        intptr_t id = 1;
        float x = point.x;
        float y = static_cast<float>(height()) - point.y;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    }
    void touchNode(ember::Node* node) {
        touchAt(node->convertToWorldSpace(
            ember::Vec2(node->getContentSize().width / 2, node->getContentSize().height / 2)));
    }
    // Taps (letting frames pass) until the sequence has moved on from the line it shows.
    void nextLine() {
        auto state = [this]() {
            return std::make_tuple(hud->storyStep, hud->tutorialTypedLength, sceneWorld->talkLine,
                                   hud->getChildByName("EndingFrame") != nullptr);
        };
        const auto before = state();
        for (int i = 0; i < 6 && state() == before && !left(); ++i) {
            touchAt(kAside);
            frames(2, 1.0f / 60);
        }
    }
    bool left() const { return !titleStages.empty() || credits > 0; }

    GameLinks saved;
    std::vector<int> titleStages;
    int credits = 0;
};

TEST_F(StorySequenceTest, ASequencePlaysThroughByTouchesAndLeavesForTheWorldMap) {
    texts({{"event0_0", "orc>Hello there"},
           {"event0_1", "abc"},
           {"event0_2", "adin>Bye"},
           {"event0_3", "event0_3"},
           {"event0_option_0", "event0_option_0"}});
    ASSERT_NO_FATAL_FAILURE(story(0));
    const std::array<uint8_t, 4> mapTop = pixelAt(width() / 2, height() - 5);
    EXPECT_TRUE(sceneWorld->storyRunning);
    ASSERT_NE(hud->topBar, nullptr);
    ASSERT_NE(hud->bottomBar, nullptr);
    EXPECT_NE(hud->storyTouchListener, nullptr);

    // The first line goes to the orc's box; the bars slide in over the map.
    frames(40, 1.0f / 60);
    ASSERT_NE(sceneWorld->talkBoxFrame, nullptr);
    EXPECT_EQ(sceneWorld->talkLine, "Hello there");
    EXPECT_EQ(sceneWorld->talkSpeaker, "orc");
    EXPECT_EQ(hud->tutorialTypedLength, 1);
    EXPECT_FALSE(testing_support::rgbaNear(mapTop, {0, 0, 0, 255}, 10));
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(width() / 2, height() - 5), {0, 0, 0, 255}));
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(width() / 2, 5), {0, 0, 0, 255}));

    // The typed line moves on at a touch; a line without a speaker mark is skipped and
    // needs one touch of its own.
    touchAt(kAside);
    EXPECT_TRUE(hud->storyLineReady);
    frame(1.0f / 60);
    EXPECT_EQ(hud->tutorialTypedLength, 2);
    EXPECT_EQ(sceneWorld->talkLine, "Hello there");
    touchAt(kAside);
    frame(1.0f / 60);
    EXPECT_EQ(sceneWorld->talkLine, "Bye");
    EXPECT_EQ(sceneWorld->talkSpeaker, "hero");
    // A touch while typing completes the line instead.
    touchAt(kAside);
    EXPECT_EQ(sceneWorld->talkTypedLength, 3);
    EXPECT_FALSE(hud->storyLineReady);
    EXPECT_TRUE(titleStages.empty());

    nextLine();
    ASSERT_EQ(titleStages, std::vector<int>{0});
    EXPECT_EQ(credits, 0);
    EXPECT_EQ(game()->getHudLayer(), nullptr);
    EXPECT_EQ(game()->gameMode, 0);
    EXPECT_EQ(sceneWorld->talkBoxFrame, nullptr);
    EXPECT_FALSE(sceneWorld->storyRunning);
    hud = nullptr;
}

TEST_F(StorySequenceTest, SkipLeavesAtOnceAndOnlyOnce) {
    texts({{"event0_0", "orc>Hello there"}, {"event0_1", "event0_1"}});
    ASSERT_NO_FATAL_FAILURE(story(0));
    // Tapped where it comes to rest while the bar still slides in.
    frames(3, 1.0f / 60);
    ember::Node* skip = hud->getChildByName("btnSkip");
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->getOpacity(), 0);
    ember::Node* label = hud->bottomBar->getChildByName("lblSkip");
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->convertToWorldSpace(ember::Vec2::ZERO).y, skip->convertToWorldSpace(ember::Vec2::ZERO).y);
    touchNode(skip);
    touchNode(skip);
    EXPECT_EQ(titleStages, std::vector<int>{0});
    hud = nullptr;
}

TEST_F(StorySequenceTest, ASequenceWithoutLinesLeavesAtOnceForTheCreditsAfterTheLastStage) {
    texts({{"event1_0", "event1_0"}, {"event1_option_0", "event1_option_0"}});
    ASSERT_NO_FATAL_FAILURE(story(12));
    EXPECT_EQ(credits, 1);
    EXPECT_TRUE(titleStages.empty());
    hud = nullptr;
}

TEST_F(StorySequenceTest, ChoiceOutcomeEndingAndCreditsFollowTheLastLine) {
    texts({{"event1_0", "adin>Last"},
           {"event1_1", "event1_1"},
           {"event1_option_0", "Home"},
           {"event1_option_1", "Away"},
           {"event1_choose_0_0", "orc>Off we go"},
           {"event1_choose_0_1", "system>ending3"},
           {"ending3_0", "mom>Welcome back"},
           {"ending3_1", "The road was long"},
           {"ending3_2", "adin>shyface"},
           {"ending3_3", "ending3_3"},
           {"credit0", "Thanks"},
           {"credit1", "Code"},
           {"credit1_1", "Someone"}});
    ASSERT_NO_FATAL_FAILURE(story(12));
    frame(1.0f / 60);
    EXPECT_EQ(sceneWorld->talkLine, "Last");
    nextLine();
    frame(1.0f / 60);
    // The choice: a growing box whose two options show when it is full size.
    ASSERT_NE(hud->optionBox, nullptr);
    EXPECT_EQ(hud->storyStep, 1);
    EXPECT_TRUE(hud->optionBoxResizing);
    std::vector<ember::Label*> options;
    for (ember::Node* child : hud->optionBox->getChildren())
        if (auto* label = dynamic_cast<ember::Label*>(child)) options.push_back(label);
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0]->getString(), "A. Home");
    EXPECT_EQ(options[1]->getString(), "B. Away");
    EXPECT_FALSE(options[0]->isVisible());
    frames(20, 0.05f);
    EXPECT_FALSE(hud->optionBoxResizing);
    EXPECT_TRUE(options[0]->isVisible());
    EXPECT_FLOAT_EQ(hud->optionBox->getContentSize().width, 640.0f);
    EXPECT_FLOAT_EQ(hud->optionBox->getContentSize().height, 257.0f);
    EXPECT_GT(hud->optionBox->getChildrenCount(), 2);

    // A touch takes the first option; its outcome lines follow a second later. (The camera
    // move of the first line is stopped, so that the middle of the screen stays put.)
    sceneWorld->stopAllActions();
    touchAt(kAside);
    EXPECT_EQ(hud->storyStep, 2);
    EXPECT_EQ(hud->storyOption, 0);
    frames(12, 0.1f);
    frame(1.0f / 60);
    EXPECT_EQ(hud->optionBox, nullptr);
    EXPECT_EQ(sceneWorld->talkLine, "Off we go");
    const ember::Vec2 middle = sceneWorld->screenToWorld(ember::Vec2(width() / 2.0f, height() / 2.0f));
    EXPECT_NEAR(sceneWorld->talkBoxFrame->getPositionX(), middle.x, 2.0f);
    const ember::ui::ImageView* box = sceneWorld->talkBoxFrame;
    EXPECT_GE(box->convertToWorldSpace(ember::Vec2::ZERO).y, 0.0f);
    EXPECT_LE(box->convertToWorldSpace(ember::Vec2(0.0f, box->getContentSize().height)).y,
              static_cast<float>(height()));

    // The ending conversation: one line a second in its frame, then the credits roll.
    nextLine();
    ASSERT_NE(hud->getChildByName("EndingFrame"), nullptr);
    EXPECT_EQ(hud->endingIndex, 3);
    EXPECT_FALSE(sceneWorld->storyRunning);
    EXPECT_EQ(hud->storyNodes[3].size(), 1u);
    for (int i = 0; i < 40 && !hud->inputBlocked; ++i) frame(0.25f);
    EXPECT_EQ(hud->storyNodes[3].size(), 3u);
    ember::Node* credit4 = hud->getChildByName("lblCredit4");
    ember::Node* credit1 = hud->getChildByName("lblCredit1");
    ASSERT_NE(credit4, nullptr);
    ASSERT_NE(credit1, nullptr);
    EXPECT_EQ(dynamic_cast<ember::ui::Text*>(credit1)->getString(), "Code\nSomeone");
    EXPECT_TRUE(hud->inputBlocked);
    EXPECT_EQ(game()->gameMode, 0);
    // The fifth credit fades in 13 s after the roll starts and is gone 3 s later; then the
    // battle is left for the credits page.
    EXPECT_EQ(credit4->getOpacity(), 0);
    frames(56, 0.25f);
    EXPECT_GT(credit4->getOpacity(), 0);
    frames(10, 0.25f);
    EXPECT_EQ(credit4->getOpacity(), 0);
    EXPECT_EQ(credits, 0);
    frames(4, 0.25f);
    EXPECT_EQ(credits, 1);
    hud = nullptr;
}

TEST_F(StorySequenceTest, EndingLinesPastTheFrameMoveTheOlderOnesUp) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 16; ++i) rows.push_back({"ending5_" + std::to_string(i), "narration " + std::to_string(i)});
    rows.push_back({"ending5_16", "ending5_16"});
    texts(rows);
    ASSERT_NO_FATAL_FAILURE(story(0));
    hud->showEndingFrame(5);
    for (int i = 1; i < 16; ++i) hud->showNextEndingLine(1.0f);
    const auto& lines = hud->storyNodes[3];
    ASSERT_EQ(lines.size(), 16u);
    const float floor = static_cast<float>(height()) - 700.0f;
    EXPECT_GE(static_cast<float>(hud->endingCursorY), floor);
    EXPECT_GT(lines.at(0)->getPositionY(), static_cast<float>(height()) - 90.0f);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_FLOAT_EQ(lines.at(i - 1)->getPositionY() - lines.at(i)->getPositionY(), 50.0f) << i;
    hud->shutdownHud();
}

} // namespace
