/*
 * Feeds small JSON action lists to the shared action manager, bound to a live image widget, and
 * checks the widget's properties afterwards. The fixture builds a layout with one tagged image,
 * wraps key frames in a complete document, loads it and hands back the resulting node. Tests then
 * drive that node in two ways: posing it at a fraction of its timeline, or inspecting and playing
 * the timed action built from it. The manager is a singleton, so it is destroyed after each test
 * to keep lists from reaching the next one.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <climits>
#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/editor-support/armature/ActionManagerEx.h"
#include "ember/scene/ActionSequence.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Layout.h"
#include "ArmatureFixtures.h"

using namespace studio;

namespace {

class ActionManagerExTest : public armature_test::ArmatureSceneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ArmatureSceneFixture::SetUp());
        root = ember::ui::Layout::create();
        // Gives the fixture its own reference, which TearDown releases. Without it the layout
        // could go away with the autorelease pool while the test still uses it and its child.
        root->retain();
        image = ember::ui::ImageView::create();
        // Must equal the ActionTag that load() writes, because the tag is how a node finds its
        // target below the root.
        image->setActionTag(5);
        root->addChild(image);
    }
    void TearDown() override {
        image->stopAllActions(); // a running action holds its target through the director
        // Destroyed before the root is released, while the widgets its nodes target still exist.
        ActionManagerEx::destroyInstance();
        root->release();
        ArmatureSceneFixture::TearDown();
    }
    // Wraps the frames in one action, "show", with one node and returns that node, or null if the
    // action is not found. The lookup uses "panel.json" although the file is "ui/panel.json",
    // since lists are kept under the base name. Loading again replaces the list, so do not go on
    // using a node from an earlier call. Frame ids become seconds through unitTime: frame 10 at
    // 0.1 is 1 second.
    ActionNode* load(const std::string& frames, const char* file = "ui/panel.json", float unitTime = 0.1f) {
        document.Parse((R"({"actionlist": [{"name": "show", "loop": true, "unittime": )" + std::to_string(unitTime) +
                        R"(, "actionnodelist": [{"ActionTag": 5, "actionframelist": [)" + frames + "]}]}]}")
                           .c_str());
        ActionManagerEx::getInstance()->loadActionsFromJson(file, document, root, 1600);
        ActionObject* action = ActionManagerEx::getInstance()->getActionByName("panel.json", "show");
        return action ? action->getActionNodeList().at(0) : nullptr;
    }

    // Kept as a member so that a test can pass the last parsed document to the manager a second
    // time.
    rapidjson::Document document;
    ember::ui::Layout* root = nullptr;
    ember::ui::ImageView* image = nullptr;
};

} // namespace

TEST_F(ActionManagerExTest, PosingFollowsTheTimeline) {
    ActionNode* node = load(R"({"frameid": 0, "rotation": 0}, {"frameid": 10, "rotation": 90})");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getTarget(), image);
    // The argument is a fraction of the whole timeline, not seconds: 0.5 of frames 0 to 10 is
    // frame 5, half way from 0 to 90 degrees.
    EXPECT_TRUE(node->updateToTime(0.5f));
    EXPECT_NEAR(image->getRotation(), 45, 1e-3);
    EXPECT_TRUE(node->updateToTime(1.0f));
    EXPECT_NEAR(image->getRotation(), 90, 1e-3);
    // A marker value: past the end of the timeline the call returns false and must leave the
    // widget untouched.
    image->setRotation(7);
    EXPECT_FALSE(node->updateToTime(2.0f));
    EXPECT_FLOAT_EQ(image->getRotation(), 7);
}

TEST_F(ActionManagerExTest, ListsBecomeTimedSequences) {
    ActionNode* node = load(R"({"frameid": 0, "positionx": 1, "positiony": 2, "opacity": 10},
                               {"frameid": 10, "positionx": 11, "positiony": 2},
                               {"frameid": 30, "positionx": 31, "positiony": 2})");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getFrames(ActionFrame::Kind::Move).size(), 3u);
    // Each property gets its own list, so the single opacity yields one fade frame while the three
    // positions yield three moves.
    ASSERT_EQ(node->getFrames(ActionFrame::Kind::Fade).size(), 1u);
    EXPECT_EQ(node->getFrames(ActionFrame::Kind::Fade).at(0)->getFrameId(), 0);
    ASSERT_NE(node->getBuiltAction(), nullptr);
    // The last key frame is 30, and 30 times the unit time of 0.1 gives 3 seconds.
    EXPECT_NEAR(node->getBuiltAction()->getDuration(), 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(ActionManagerEx::getInstance()->getActionByName("panel.json", "show")->getTotalTime(), 3.0f);

    node->play();
    EXPECT_FALSE(node->isDone());
    EXPECT_EQ(image->getPosition().x, 0); // the first key frame only marks the start
}

TEST_F(ActionManagerExTest, TweenTypesShapeTheStep) {
    struct Case {
        const char* tween;
        float expected; // x at half the step, from 0 to 100
    } cases[] = {
        {R"("tweenType": 0)", 50},
        {R"("tweenType": 5)", 75},                                // quadratic out: 1 - (1 - t)^2
        {R"("tweenType": 11)", 93.75f},                           // quartic out: 1 - (t - 1)^4
        {R"("tweenType": -1, "tweenParameter": [0.5, 0.5])", 50}, // too few values: linear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tween);
        // The tween is written on the second key frame, the one being moved to, and shapes the
        // step that ends there. For type 11 at half way, 1 - 0.5^4 = 0.9375, hence 93.75.
        ActionNode* node = load(std::string(R"({"frameid": 0, "positionx": 0, "positiony": 0}, {"frameid": 10, )") +
                                c.tween + R"(, "positionx": 100, "positiony": 0})");
        ASSERT_NE(node, nullptr);
        node->updateToTime(0.5f);
        EXPECT_NEAR(image->getPosition().x, c.expected, 1e-2);
    }
}

// A fade keeps its opacity as read, whatever the int, and fades to that number's low byte.
TEST_F(ActionManagerExTest, FadeOpacitiesOfAnyIntStayDefined) {
    const struct {
        const char* opacity;
        int kept;
        int shown;
    } cases[] = {{"128", 128, 128},
                 {"300", 300, 44},
                 {"-1", -1, 255},
                 {"1e300", 0, 0}, // beyond an int the reader's fallback, 0
                 {"2147483647", INT_MAX, 255},
                 {"-2147483648", INT_MIN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        ActionNode* node =
            load(std::string(R"({"frameid": 0, "opacity": 255}, {"frameid": 10, "opacity": )") + c.opacity + "}");
        ASSERT_NE(node, nullptr);
        // Fatal, because the next line indexes the second frame.
        ASSERT_EQ(node->getFrames(ActionFrame::Kind::Fade).size(), 2u);
        auto* fade = dynamic_cast<ActionFadeFrame*>(node->getFrames(ActionFrame::Kind::Fade).at(1));
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->getOpacity(), c.kept);
        // Time 1.0 lands on the last key frame, so the image shows that frame's opacity with
        // nothing mixed in from the 255 before it. For 300 the low byte is 300 - 256 = 44.
        EXPECT_TRUE(node->updateToTime(1.0f));
        EXPECT_EQ(image->getOpacity(), c.shown);
    }
}

TEST_F(ActionManagerExTest, FilesReplaceTheirListsAndMayHaveNone) {
    load(R"({"frameid": 0, "scalex": 2, "scaley": 2})");
    rapidjson::Document empty;
    empty.Parse("{}");
    // The directory differs but the base name is the same, so this replaces the list loaded above.
    // The result is an empty list, not a missing one.
    ActionManagerEx::getInstance()->loadActionsFromJson("other/panel.json", empty, root, 1600);
    ASSERT_NE(ActionManagerEx::getInstance()->getActionList("panel.json"), nullptr);
    EXPECT_TRUE(ActionManagerEx::getInstance()->getActionList("panel.json")->empty());

    // A single key frame: an instant step; no root widget: no target, nothing built.
    ActionNode* node = load(R"({"frameid": 4, "colorr": 10, "colorg": 20, "colorb": 30})");
    ASSERT_NE(node->getBuiltAction(), nullptr);
    EXPECT_FLOAT_EQ(node->getBuiltAction()->getDuration(), 0);
    // Reuses the document parsed by the last load(), this time without a root in which to look up
    // the tag.
    ActionManagerEx::getInstance()->loadActionsFromJson("x.json", document, nullptr, 1600);
    ActionNode* unbound = ActionManagerEx::getInstance()->getActionList("x.json")->at(0)->getActionNodeList().at(0);
    EXPECT_EQ(unbound->getTarget(), nullptr);
    // Playing a node without a target must be harmless, and the node must count as done so that
    // nobody waits for it.
    unbound->play();
    EXPECT_TRUE(unbound->isDone());
}
