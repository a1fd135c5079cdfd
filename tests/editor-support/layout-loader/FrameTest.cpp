/*
 * Checks the key frames of an action timeline: what each kind does to its node on entry, how
 * tweened kinds move towards the next frame, and what a clone keeps. Most tests follow the order
 * that playback needs, setNode(), then onEnter() with the next frame, then apply() with a percent
 * between the two. The tweened kinds share one table of cases, so each rule is tried on all of
 * them. Inner-action and event frames also need a timeline and an action around them, which their
 * tests build, and texture frames use a fixture that can load real images.
 */
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/core/BlendProtocol.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/ActionTimeline.h"
#include "ember/editor-support/layout-loader/Frame.h"
#include "ember/editor-support/layout-loader/Timeline.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/Node.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/scene/TweenFunction.h"
#include "scene/SheetFixture.h"

using namespace ember;
using namespace studio::timeline;

namespace {

// Counts the setters that frames call, so "no change" can be told from "same value".
class CountingNode : public Node, public BlendProtocol {
public:
    static CountingNode* create() {
        auto* node = new CountingNode();
        node->init();
        // The pool takes over the reference from new, so tests must not delete the node. It goes
        // away when TearDown() clears the pool.
        node->autorelease();
        return node;
    }
    void setPosition(const Vec2& position) override {
        // The call is counted and then passed on to Node, so tests can check both how often a
        // value was set and what it is.
        ++positionCalls;
        Node::setPosition(position);
    }
    void setColor(const Color3B& color) override {
        ++colorCalls;
        Node::setColor(color);
    }
    void setOpacity(uint8_t opacity) override {
        ++opacityCalls;
        Node::setOpacity(opacity);
    }
    // Stored but not counted, since the tests only ask which blend function arrived last.
    void setBlendFunc(const BlendFunc& blendFunc) override { blend = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return blend; }

    int positionCalls = 0;
    int colorCalls = 0;
    int opacityCalls = 0;
    BlendFunc blend = BlendFunc::DISABLE;
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::getInstance();
        // Each test gets a fresh node, so the call counters start at zero.
        node = CountingNode::create();
    }
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    CountingNode* node = nullptr;
};

// Enters `from` towards `to` on the node, then applies percent.
void enterAndApply(Frame* from, Frame* to, Node* node, float percent) {
    // The node comes first because a frame without one ignores both later calls. onEnter() then
    // sets the starting value and takes in the next frame, without which apply() would have
    // nothing to move towards.
    from->setNode(node);
    from->onEnter(to, static_cast<int>(from->getFrameIndex()));
    from->apply(percent);
}

std::vector<float> colorOf(Node* n) {
    const Color3B& c = n->getColor();
    // Widened to float so that colours fit the same vector form as the other tweened values.
    return {float(c.r), float(c.g), float(c.b)};
}

// One tweened kind, described so that the same test body can run on all of them. The reader
// returns a vector because kinds differ in how many values they change.
struct TweenCase {
    const char* name;
    std::function<Frame*(bool last)> make; // the first (false) or the second (true) key frame
    std::function<std::vector<float>(Node*)> read;
    std::vector<float> atEnter;
    std::vector<float> atHalf;
};

std::vector<TweenCase> tweenCases() {
    return {
        {"position",
         [](bool last) {
             // Halfway, x goes from 10 to 30 and is 20, while y goes from 20 to -10 and is 5.
             auto* f = PositionFrame::create();
             f->setPosition(last ? Vec2(30, -10) : Vec2(10, 20));
             return f;
         },
         [](Node* n) {
             return std::vector<float>{n->getPosition().x, n->getPosition().y};
         },
         {10, 20},
         {20, 5}},
        {"scale",
         [](bool last) {
             // The two axes move in opposite directions, so swapping them would show up: 1 to 3
             // gives 2, and 2 to 0 gives 1.
             auto* f = ScaleFrame::create();
             f->setScaleX(last ? 3.0f : 1.0f);
             f->setScaleY(last ? 0.0f : 2.0f);
             return f;
         },
         [](Node* n) {
             return std::vector<float>{n->getScaleX(), n->getScaleY()};
         },
         {1, 2},
         {2, 1}},
        {"rotation skew",
         [](bool last) {
             // Halfway from 10 to 90 is 50, and halfway from 0 to -20 is -10.
             auto* f = RotationSkewFrame::create();
             f->setSkewX(last ? 90.0f : 10.0f);
             f->setSkewY(last ? -20.0f : 0.0f);
             return f;
         },
         [](Node* n) {
             return std::vector<float>{n->getRotationSkewX(), n->getRotationSkewY()};
         },
         {10, 0},
         {50, -10}},
        {"anchor point",
         [](bool last) {
             auto* f = AnchorPointFrame::create();
             if (last) f->setAnchorPoint(Vec2(1, 0));
             return f; // the first keeps the default (0.5, 0.5)
         },
         [](Node* n) {
             return std::vector<float>{n->getAnchorPoint().x, n->getAnchorPoint().y};
         },
         {0.5f, 0.5f},
         {0.75f, 0.25f}},
        {"colour",
         [](bool last) {
             // Half of 255 is 127.5, and the fraction is dropped, not rounded, which gives 127.
             auto* f = ColorFrame::create();
             f->setColor(last ? Color3B(255, 128, 10) : Color3B(0, 0, 0));
             return f;
         },
         colorOf,
         {0, 0, 0},
         {127, 64, 5}},
        {"colour falling",
         [](bool last) {
             // The fraction is dropped from the final value, not from the change. Red is 255 -
             // 127.5 = 127.5 and so 127, where cutting the change to 127 first would give 128.
             // Blue goes from 3 to 1.5 and so to 1.
             auto* f = ColorFrame::create();
             f->setColor(last ? Color3B(0, 0, 0) : Color3B(255, 100, 3));
             return f;
         },
         colorOf,
         {255, 100, 3},
         {127, 50, 1}},
        {"alpha",
         [](bool last) {
             // Opacity follows the same rule as colour: 127.5 becomes 127.
             auto* f = AlphaFrame::create();
             f->setAlpha(last ? 0 : 255);
             return f;
         },
         [](Node* n) { return std::vector<float>{float(n->getOpacity())}; },
         {255},
         {127}},
    };
}

} // namespace

TEST_F(FrameTest, TweenedKindsSetTheirValueOnEnterAndMoveTowardsTheNextFrame) {
    for (const TweenCase& c : tweenCases()) {
        SCOPED_TRACE(c.name);
        Frame* from = c.make(false);
        Frame* to = c.make(true);
        from->setNode(node);
        from->onEnter(to, 0);
        // Entering sets the frame's own value unchanged, so it can be compared exactly. The
        // halfway values are computed and get a small tolerance.
        EXPECT_EQ(c.read(node), c.atEnter);
        from->apply(0.5f);
        const std::vector<float> half = c.read(node);
        ASSERT_EQ(half.size(), c.atHalf.size());
        for (size_t i = 0; i < half.size(); ++i) EXPECT_NEAR(half[i], c.atHalf[i], 1e-4f) << i;
    }
}

TEST_F(FrameTest, OvershootingEasesSaturateColourAndOpacity) {
    // A back or elastic ease carries the percent past 1 and below 0: bytes clamp, never wrap.
    auto* from = AlphaFrame::create();
    auto* to = AlphaFrame::create();
    from->setAlpha(0);
    to->setAlpha(255);
    auto* dark = ColorFrame::create();
    auto* light = ColorFrame::create();
    dark->setColor(Color3B(0, 10, 250));
    light->setColor(Color3B(255, 0, 255));
    // At 1.1 red reaches 280.5 and is held at 255, green reaches 10 - 11 = -1 and is held at 0,
    // and blue reaches 255.5. At -0.1 red would be -25.5 and is held at 0, while green becomes 11
    // and blue 249.5, cut to 249. Only values outside the byte range are clamped, so an overshoot
    // within it still shows.
    const struct {
        float percent;
        uint8_t opacity;
        Color3B color;
    } cases[] = {{1.1f, 255, Color3B(255, 0, 255)}, {-0.1f, 0, Color3B(0, 11, 249)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        from->setNode(node);
        from->onEnter(to, 0);
        from->apply(c.percent);
        EXPECT_EQ(node->getOpacity(), c.opacity);
        dark->setNode(node);
        dark->onEnter(light, 0);
        dark->apply(c.percent);
        EXPECT_EQ(node->getColor(), c.color);
    }
}

TEST_F(FrameTest, UntweenedFramesSetOnEnterButNeverApply) {
    for (const TweenCase& c : tweenCases()) {
        SCOPED_TRACE(c.name);
        Frame* from = c.make(false);
        Frame* to = c.make(true);
        // Tweening is turned off before entering. The frame still sets its own value on entry, and
        // the value must then stay put even at a percent of 1.
        from->setTween(false);
        from->setNode(node);
        from->onEnter(to, 0);
        const std::vector<float> entered = c.read(node);
        from->apply(0.5f);
        from->apply(1.0f);
        EXPECT_EQ(c.read(node), entered);
    }
}

TEST_F(FrameTest, FramesWithoutANodeIgnoreEnterAndApply) {
    for (const TweenCase& c : tweenCases()) {
        Frame* from = c.make(false);
        // There is nothing to compare here. The test passes if no kind touches its missing node.
        from->onEnter(c.make(true), 0);
        from->apply(0.5f);
    }
    // The discrete kinds are not in the tween table, so they are listed by hand.
    for (Frame* f : std::vector<Frame*>{VisibleFrame::create(), ZOrderFrame::create(), BlendFuncFrame::create(),
                                        TextureFrame::create(), InnerActionFrame::create(), EventFrame::create()}) {
        f->onEnter(f, 0);
        f->apply(0.5f);
    }
}

TEST_F(FrameTest, UnchangedValuesCallNoSetterAfterEnteringExceptAlpha) {
    // The last key frame tweens towards itself.
    auto* position = PositionFrame::create();
    position->setPosition(Vec2(4, 5));
    // The same object serves as current and next frame, so the change is zero and only the entry
    // sets the position.
    enterAndApply(position, position, node, 0.5f);
    position->apply(0.9f);
    EXPECT_EQ(node->positionCalls, 1);

    // Two separate frames with equal default colours must count as unchanged too, so the
    // comparison has to be by value and not by object.
    auto* white = ColorFrame::create();
    auto* alsoWhite = ColorFrame::create();
    enterAndApply(white, alsoWhite, node, 0.3f);
    white->apply(0.6f);
    EXPECT_EQ(node->colorCalls, 1);

    auto* opaque = AlphaFrame::create();
    auto* alsoOpaque = AlphaFrame::create();
    enterAndApply(opaque, alsoOpaque, node, 0.3f);
    opaque->apply(0.6f);
    // Opacity is set once on entry and once by each of the two apply() calls, even though the
    // value stays at 255.
    EXPECT_EQ(node->opacityCalls, 3);
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(FrameTest, DiscreteKindsSetTheirValueOnEnter) {
    auto* hidden = VisibleFrame::create();
    EXPECT_TRUE(hidden->isVisible());
    hidden->setVisible(false);
    hidden->setNode(node);
    hidden->onEnter(hidden, 0);
    EXPECT_FALSE(node->isVisible());

    auto* z = ZOrderFrame::create();
    z->setZOrder(-7);
    z->setNode(node);
    z->onEnter(z, 0);
    EXPECT_EQ(node->getLocalZOrder(), -7);

    auto* blend = BlendFuncFrame::create();
    EXPECT_EQ(blend->getBlendFunc(), (BlendFunc{1, 771}));
    blend->setBlendFunc(BlendFunc::ADDITIVE);
    blend->setNode(node);
    blend->onEnter(blend, 0);
    EXPECT_EQ(node->blend, BlendFunc::ADDITIVE);

    // A node without a blend function is left alone.
    Node* plain = Node::create();
    // This node does not implement BlendProtocol, so the frame has to notice that and do nothing.
    // No result is compared.
    blend->setNode(plain);
    blend->onEnter(blend, 0);
}

TEST_F(FrameTest, TweenTypesEaseThePercent) {
    // Four control points as x and y pairs. The expected result below uses only the y values at
    // the odd indexes, 0.9, 0.9, 0.1 and 1, so the x values have no influence.
    const std::vector<float> curve = {0, 0.9f, 0.3f, 0.9f, 0.6f, 0.1f, 1, 1};
    // Type -1 reads its parameters as a curve, and type 22 takes one as its period, with 0.3 when
    // none is given. Type 10000 plays linearly even when it is handed a curve.
    struct Case {
        int type;
        std::vector<float> params;
        float expected; // eased 0.3
    } cases[] = {
        {0, {}, 0.3f},
        {10000, {}, 0.3f},
        {10000, curve, 0.3f},
        {5, {}, quadraticEaseOut(0.3f)},
        {16, {}, exponentialEaseIn(0.3f)},
        {22, {}, elasticEaseIn(0.3f, 0.3f)},
        {22, {0.5f}, elasticEaseIn(0.3f, 0.5f)},
        {-1, curve, cubicBezierValue(0.9f, 0.9f, 0.1f, 1, 0.3f)},
        // Too few control points for a curve: played linearly, never read past the end.
        {-1, {0, 0.9f, 0.3f}, 0.3f},
        {-1, {}, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " params " << c.params.size());
        auto* from = PositionFrame::create();
        auto* to = PositionFrame::create();
        // The start is left at its default and only x moves, up to 100, so x after a percent of
        // 0.3 is simply 100 times the eased value.
        to->setPosition(Vec2(100, 0));
        from->setTweenType(c.type);
        from->setEasingParams(c.params);
        EXPECT_EQ(from->getEasingParams(), c.params);
        enterAndApply(from, to, node, 0.3f);
        EXPECT_NEAR(node->getPosition().x, 100 * c.expected, 1e-3f);
    }
}

TEST_F(FrameTest, ClonesCopyValuesAndCommonPropertiesButNotTimelineOrNode) {
    Timeline* timeline = Timeline::create();
    auto* position = PositionFrame::create();
    position->setPosition(Vec2(3, 4));
    auto* texture = TextureFrame::create();
    texture->setTextureName("hero.png");
    auto* event = EventFrame::create();
    event->setEvent("hit");
    auto* color = ColorFrame::create();
    color->setColor(Color3B(1, 2, 3));
    auto* alpha = AlphaFrame::create();
    alpha->setAlpha(9);
    auto* skew = RotationSkewFrame::create();
    skew->setSkewX(5);
    skew->setSkewY(6);
    auto* scale = ScaleFrame::create();
    scale->setScaleX(7);
    auto* anchor = AnchorPointFrame::create();
    anchor->setAnchorPoint(Vec2(0, 1));
    auto* z = ZOrderFrame::create();
    z->setZOrder(11);
    auto* blend = BlendFuncFrame::create();
    blend->setBlendFunc(BlendFunc::ADDITIVE);
    auto* visible = VisibleFrame::create();
    visible->setVisible(false);

    std::vector<Frame*> frames = {position, texture, event, color, alpha, skew, scale, anchor, z, blend, visible};
    // The common properties get values chosen to stand out, and each frame is given a timeline and
    // a node. A property the clone failed to copy, or a link it wrongly kept, can then be seen.
    for (Frame* f : frames) {
        f->setFrameIndex(12);
        f->setTween(false);
        f->setTweenType(7);
        f->setEasingParams({1, 2});
        timeline->addFrame(f);
        f->setNode(node);
    }
    for (Frame* f : frames) {
        Frame* copy = f->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, f);
        // Applied to the objects rather than the pointers, typeid gives their real class, so a
        // clone of the wrong kind is caught although both are held as Frame.
        EXPECT_EQ(typeid(*copy), typeid(*f));
        EXPECT_EQ(copy->getFrameIndex(), 12u);
        EXPECT_FALSE(copy->isTween());
        EXPECT_EQ(copy->getTweenType(), 7);
        EXPECT_EQ(copy->getEasingParams(), (std::vector<float>{1, 2}));
        EXPECT_EQ(copy->getTimeline(), nullptr);
        EXPECT_EQ(copy->getNode(), nullptr);
        // Among these kinds only the event frame reports true, and its clone must do so as well.
        EXPECT_EQ(copy->isEnterWhenPassed(), f == event);
    }
    // The casts below rely on the type check made in the loop above.
    EXPECT_EQ(static_cast<PositionFrame*>(position->clone())->getPosition(), Vec2(3, 4));
    EXPECT_EQ(static_cast<TextureFrame*>(texture->clone())->getTextureName(), "hero.png");
    EXPECT_EQ(static_cast<EventFrame*>(event->clone())->getEvent(), "hit");
    EXPECT_EQ(static_cast<ColorFrame*>(color->clone())->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(static_cast<AlphaFrame*>(alpha->clone())->getAlpha(), 9);
    EXPECT_EQ(static_cast<RotationSkewFrame*>(skew->clone())->getSkewY(), 6);
    EXPECT_EQ(static_cast<ScaleFrame*>(scale->clone())->getScaleX(), 7);
    // Only the x scale was set, so the copy's y must still be the default of 1.
    EXPECT_EQ(static_cast<ScaleFrame*>(scale->clone())->getScaleY(), 1);
    EXPECT_EQ(static_cast<AnchorPointFrame*>(anchor->clone())->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(static_cast<ZOrderFrame*>(z->clone())->getZOrder(), 11);
    EXPECT_EQ(static_cast<BlendFuncFrame*>(blend->clone())->getBlendFunc(), BlendFunc::ADDITIVE);
    EXPECT_FALSE(static_cast<VisibleFrame*>(visible->clone())->isVisible());
}

TEST_F(FrameTest, FramesOfAnotherKindAsNextCountAsNoChange) {
    auto* position = PositionFrame::create();
    position->setPosition(Vec2(8, 8));
    // A colour frame has no position to move towards. The position frame must find that out before
    // reading it, and then act as if nothing changes: one call on entry and none from apply().
    enterAndApply(position, ColorFrame::create(), node, 0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(8, 8));
    EXPECT_EQ(node->positionCalls, 1);
}

// ---------------------------------------------------------------------------
// Inner-action frames

TEST_F(FrameTest, InnerFrameIsEitherNamedOrRanged) {
    auto* ranged = InnerActionFrame::create();
    EXPECT_EQ(ranged->getInnerActionType(), SingleFrame);
    // The frame is not in name mode, so the name is dropped while the range is kept. Nothing
    // reports the lost value.
    ranged->setAnimationName("walk");
    ranged->setStartFrameIndex(3);
    ranged->setEndFrameIndex(9);
    EXPECT_EQ(ranged->getAnimationName(), "");
    EXPECT_EQ(ranged->getStartFrameIndex(), 3);

    auto* named = InnerActionFrame::create();
    // The mode has to be set before the values, because each setter ignores what does not fit the
    // current mode. From here the name is kept and the range stays at 0.
    named->setEnterWithName(true);
    named->setAnimationName("walk");
    named->setStartFrameIndex(3);
    named->setEndFrameIndex(9);
    EXPECT_EQ(named->getAnimationName(), "walk");
    EXPECT_EQ(named->getStartFrameIndex(), 0);
    EXPECT_EQ(named->getEndFrameIndex(), 0);

    ranged->setInnerActionType(Loop);
    ranged->setSingleFrameIndex(4);
    // The clone must carry the mode along with the values that depend on it, as well as the type
    // and the single frame index.
    auto* rangedCopy = static_cast<InnerActionFrame*>(ranged->clone());
    EXPECT_FALSE(rangedCopy->isEnterWithName());
    EXPECT_EQ(rangedCopy->getStartFrameIndex(), 3);
    EXPECT_EQ(rangedCopy->getEndFrameIndex(), 9);
    EXPECT_EQ(rangedCopy->getInnerActionType(), Loop);
    EXPECT_EQ(rangedCopy->getSingleFrameIndex(), 4);
    auto* namedCopy = static_cast<InnerActionFrame*>(named->clone());
    EXPECT_TRUE(namedCopy->isEnterWithName());
    EXPECT_EQ(namedCopy->getAnimationName(), "walk");
    EXPECT_EQ(InnerActionFrame::WholeAnimationName, "-- ALL --");
}

TEST_F(FrameTest, InnerFrameDrivesTheNestedAnimationOfItsNode) {
    // Each case sets up one inner frame and lists the range, the current frame and the playing
    // state that the nested animation should end up with. A type that starts nothing leaves them
    // all at zero and not playing.
    struct Case {
        const char* name;
        int type;
        int single;
        bool withName;
        std::string animation;
        int start, end;
        // Where the frame sits in the outer action, which limits how long the nested one may run.
        // The outer action lasts 60 frames, so at index 50 only 10 remain and "walk", 10 to 40, is
        // cut to 10 to 20. At index 30 the whole animation, 0 to 45, is cut to 0 to 30.
        unsigned int frameIndex;
        int expectStart, expectEnd, expectCurrent;
        bool expectPlaying;
    } cases[] = {
        {"single frame", SingleFrame, 7, false, "", 0, 0, 0, 7, 0, 7, false},
        {"named range clipped to the outer end", Loop, 0, true, "walk", 0, 0, 50, 10, 20, 10, true},
        {"named range", NoLoop, 0, true, "walk", 0, 0, 0, 10, 40, 10, true},
        {"whole animation", Loop, 0, true, "-- ALL --", 0, 0, 0, 0, 45, 0, true},
        {"whole animation clipped", Loop, 0, true, "-- ALL --", 0, 0, 30, 0, 30, 0, true},
        {"unknown name keeps the stored range", Loop, 0, true, "run", 0, 0, 0, 0, 0, 0, true},
        {"ranged", NoLoop, 0, false, "", 5, 15, 0, 5, 15, 5, true},
        {"unknown type starts nothing", 9, 0, false, "", 5, 15, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* manager = new ActionManager();
        Node* nested = Node::create();
        nested->setActionManager(manager);
        // The tag must be set before the action is added, because the action takes it from the
        // node at that point. The frame later finds the nested action by this tag.
        nested->setTag(42);
        ActionTimeline* inner = ActionTimeline::create();
        inner->setDuration(45);
        inner->addAnimationInfo(AnimationInfo("walk", 10, 40));
        manager->addAction(inner, nested, false);
        ASSERT_EQ(inner->getTag(), 42);

        ActionTimeline* outer = ActionTimeline::create();
        outer->setDuration(60);
        Timeline* timeline = Timeline::create();
        auto* frame = InnerActionFrame::create();
        frame->setInnerActionType(c.type);
        frame->setSingleFrameIndex(c.single);
        // Comes before the name and range setters, which silently drop values that belong to the
        // other mode.
        frame->setEnterWithName(c.withName);
        frame->setAnimationName(c.animation);
        frame->setStartFrameIndex(c.start);
        frame->setEndFrameIndex(c.end);
        frame->setFrameIndex(c.frameIndex);
        timeline->addFrame(frame);
        // The frame reaches the outer action through its timeline, and that link is what gives it
        // the outer duration to clip against.
        outer->addTimeline(timeline);
        // The node is set through the timeline, which hands it to its frames, so the frame itself
        // needs no setNode() call here.
        timeline->setNode(nested);

        frame->onEnter(frame, static_cast<int>(c.frameIndex));
        EXPECT_EQ(inner->getStartFrame(), c.expectStart);
        EXPECT_EQ(inner->getEndFrame(), c.expectEnd);
        EXPECT_EQ(inner->getCurrentFrame(), c.expectCurrent);
        EXPECT_EQ(inner->isPlaying(), c.expectPlaying);
        // The manager holds the node that holds the manager.
        manager->removeAllActions();
        // Gives back the reference that came from new.
        manager->release();
    }
}

TEST_F(FrameTest, InnerFrameIgnoresNodesWithoutATimelineActionUnderTheirTag) {
    auto* manager = new ActionManager();
    Node* nested = Node::create();
    nested->setActionManager(manager);
    nested->setTag(3);
    ActionTimeline* other = ActionTimeline::create();
    manager->addAction(other, nested, false);
    // Adding the action gave it tag 3 from the node. Changing it afterwards means that a search
    // for the node's tag finds nothing, so frame 5 must not be applied.
    other->setTag(4); // runs, but under another tag

    auto* frame = InnerActionFrame::create();
    frame->setInnerActionType(SingleFrame);
    frame->setSingleFrameIndex(5);
    frame->setNode(nested);
    frame->onEnter(frame, 0);
    EXPECT_EQ(other->getCurrentFrame(), 0);

    // The action found is the one that owns the frame: left alone rather than re-entered.
    ActionTimeline* outer = ActionTimeline::create();
    manager->addAction(outer, nested, false); // takes tag 3
    Timeline* timeline = Timeline::create();
    timeline->addFrame(frame);
    outer->addTimeline(timeline);
    // The search for tag 3 now finds the very action that contains this frame. Had it been driven,
    // its current frame would be 5 and not 0.
    frame->onEnter(frame, 0);
    EXPECT_EQ(outer->getCurrentFrame(), 0);
    EXPECT_EQ(outer->getStartFrame(), 0);
    manager->removeAllActions();
    manager->release();
}

// ---------------------------------------------------------------------------
// Event frames

TEST_F(FrameTest, EventFramesEmitWhenEnteredOrSteppedOverInsideThePlayedRange) {
    // Events sit at frames 0, 10 and 30, and each case steps through some frame numbers in rising
    // order. Jumping from 0 to 35 passes both 10 and 30, so neither may be lost. Stopping at 10
    // and then 11 must emit "b" only once.
    struct Case {
        int startFrame;
        std::vector<int> steps;
        std::vector<std::string> events;
    } cases[] = {
        {0, {0, 35}, {"a", "b", "c"}},   // b is stepped over
        {0, {0, 5, 10, 11}, {"a", "b"}}, // b entered at its own index
        {0, {0, 5, 8}, {"a"}},           // not yet reached
        {20, {0, 35}, {"c"}},            // a and b lie before the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.startFrame << " steps " << c.steps.size());
        ActionTimeline* action = ActionTimeline::create();
        // The start of the played range decides which events count. With a start of 20, the events
        // at 0 and 10 stay silent even though the timeline is stepped over them.
        action->gotoFrameAndPlay(c.startFrame, 60, false); // no target: only the range is set
        std::vector<std::string> emitted;
        // The callback receives a plain Frame. The cast holds because this timeline contains event
        // frames only.
        action->setFrameEventCallFunc([&](Frame* f) { emitted.push_back(static_cast<EventFrame*>(f)->getEvent()); });

        Timeline* timeline = Timeline::create();
        const std::pair<unsigned int, const char*> events[] = {{0, "a"}, {10, "b"}, {30, "c"}};
        for (const auto& e : events) {
            auto* frame = EventFrame::create();
            EXPECT_TRUE(frame->isEnterWhenPassed());
            frame->setFrameIndex(e.first);
            frame->setEvent(e.second);
            timeline->addFrame(frame);
        }
        // The timeline must belong to the action before it is stepped, since an event frame
        // reports through the action that owns its timeline.
        action->addTimeline(timeline);
        timeline->setNode(node);
        for (int step : c.steps) timeline->stepToFrame(step);
        EXPECT_EQ(emitted, c.events);
    }
}

TEST_F(FrameTest, EventFrameOutsideAnyActionEmitsNothing) {
    auto* frame = EventFrame::create();
    frame->setNode(node); // no timeline, so no action to report to
    // Nothing is compared in this test. It passes if both the missing timeline and, further down,
    // the missing action are tolerated.
    frame->onEnter(frame, 100);
    Timeline* timeline = Timeline::create();
    timeline->addFrame(frame);
    timeline->setNode(node); // a timeline without an action
    frame->onEnter(frame, 100);
}

// ---------------------------------------------------------------------------
// Texture frames (need textures, so a GL context)

class TextureFrameTest : public sheet_test::SheetFixture {};

TEST_F(TextureFrameTest, SwitchesSpriteFramesOrTexturesAndKeepsTheBlendFunction) {
    using namespace sheet_test;
    // The sheet, the part cut from it and the second file all differ in size, so the sprite's
    // content size tells which of them is in use.
    writePng("sheet.png", 8, 8);
    writePng("other.png", 5, 3);
    // Describes one 4 by 2 part at (2, 2) within the sheet.
    write("sheet.plist",
          plist({key("frames"),
                 dict({key("part"), dict({key("frame"), str("{{2,2},{4,2}}"), key("offset"), str("{0,0}"),
                                          key("sourceSize"), str("{4,2}")})}),
                 key("metadata"), dict({key("format"), integer(2), key("textureFileName"), str("sheet.png")})}));
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");
    SpriteFrame* part = SpriteFrameCache::getInstance()->getSpriteFrameByName("part");
    ASSERT_NE(part, nullptr);

    Sprite* sprite = Sprite::create();
    // Set before the frames are entered, to show that changing the texture leaves a chosen blend
    // function in place.
    sprite->setBlendFunc(BlendFunc::ADDITIVE);

    auto* byFrame = TextureFrame::create();
    // "part" is known to the sprite frame cache, so the sprite gets that very frame and its 4 by 2
    // size.
    byFrame->setTextureName("part");
    byFrame->setNode(sprite);
    byFrame->onEnter(byFrame, 0);
    EXPECT_EQ(sprite->getSpriteFrame(), part);
    EXPECT_TRUE(sprite->getContentSize().equals(Size(4, 2)));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ADDITIVE);

    auto* byFile = TextureFrame::create();
    // No sprite frame has this name, so it is taken as an image file and the sprite grows to 5 by
    // 3.
    byFile->setTextureName("other.png");
    byFile->setNode(sprite);
    byFile->onEnter(byFile, 0);
    EXPECT_TRUE(sprite->getContentSize().equals(Size(5, 3)));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ADDITIVE);

    // Not a sprite: nothing to texture.
    Node* plain = Node::create();
    byFile->setNode(plain);
    byFile->onEnter(byFile, 0);
    EXPECT_TRUE(plain->getContentSize().equals(Size::ZERO));
}
