/*
 * Runs the actions that change a node's own properties over time and compares the node with fixed
 * numbers. Small reader functions turn a property into a list of floats, so table-driven tests can
 * check rotation, position, opacity and the rest in one loop. Those loops feed progress straight
 * to an action on a fresh node, while tests about ticking, finishing or removal go through an
 * ActionManager. A node needs its starting values before the action starts on it, because the
 * expected numbers count from them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Node.h"

using namespace ember;

namespace {

class PropertyActionTest : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        // A fatal assertion leaves just the function it is in, so without this wrapper a failed
        // base setup would still go on to create the node.
        ASSERT_NO_FATAL_FAILURE(SceneFixture::SetUp());
        node = Node::create();
    }

    Node* node = nullptr;
};

using NodeSetup = std::function<void(Node*)>;
using Read = std::function<std::vector<float>(Node*)>;

// Reads both skews, because an action may turn them by different amounts; setRotation sets the two
// alike.
std::vector<float> rotation(Node* n) { return {n->getRotationSkewX(), n->getRotationSkewY()}; }
// Includes z, so that a row can tell a move that keeps the depth from one that changes it.
std::vector<float> position(Node* n) {
    const Vec3 p = n->getPosition3D();
    return {p.x, p.y, p.z};
}
std::vector<float> scale(Node* n) { return {n->getScaleX(), n->getScaleY(), n->getScaleZ()}; }
std::vector<float> size(Node* n) { return {n->getContentSize().width, n->getContentSize().height}; }
std::vector<float> opacity(Node* n) { return {static_cast<float>(n->getOpacity())}; }
std::vector<float> visible(Node* n) { return {n->isVisible() ? 1.0f : 0.0f}; }
std::vector<float> color(Node* n) {
    const Color3B c = n->getColor();
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
}

using scene_test::captureLog;

} // namespace

TEST_F(PropertyActionTest, ValuesAlongTheWay) {
    // The times are progress fractions handed to update, not seconds. The action is built by a
    // function, so it comes into being after setup has prepared the node.
    struct Case {
        const char* name;
        std::function<ActionInterval*()> make;
        NodeSetup setup;
        Read read;
        std::vector<float> times;
        std::vector<std::vector<float>> expected; // one row per time
    };
    // RotateTo rows: the start is first reduced to within one turn, then the difference shifts by
    // 360 when the way round is too long. From 350 to 90 the difference of -260 becomes 100, which
    // ends at 450. From -370 to 720 the start becomes -10 and the difference of 730 becomes 370,
    // which ends at 360. Opacity and colour drop the fraction: half-way from 40 to 255 is 147.5,
    // read as 147.
    const Case cases[] = {
        {"RotateTo turns forward past 360",
         [] { return RotateTo::create(1, 90); },
         [](Node* n) { n->setRotation(350); },
         rotation,
         {0, 0.5f, 1},
         {{350, 350}, {400, 400}, {450, 450}}},
        {"RotateTo to the same angle does not turn",
         [] { return RotateTo::create(1, -90); },
         [](Node* n) { n->setRotation(270); },
         rotation,
         {0, 0.5f, 1},
         {{270, 270}, {270, 270}, {270, 270}}},
        {"RotateTo reduces the start, not the destination",
         [] { return RotateTo::create(1, 720); },
         [](Node* n) { n->setRotation(-370); },
         rotation,
         {0, 0.5f, 1},
         {{-10, -10}, {175, 175}, {360, 360}}},
        {"RotateBy keeps differing skews apart",
         [] { return RotateBy::create(1, 90); },
         [](Node* n) {
             // Unequal skews show that one angle is added to both separately: at half-way 10 + 45
             // = 55 and 20 + 45 = 65.
             n->setRotationSkewX(10);
             n->setRotationSkewY(20);
         },
         rotation,
         {0, 0.5f, 1},
         {{10, 20}, {55, 65}, {100, 110}}},
        {"RotateBy with two changes",
         [] { return RotateBy::create(1, 90, -90); },
         [](Node* n) { n->setRotation(400); },
         rotation,
         {0, 0.5f, 1},
         {{400, 400}, {445, 355}, {490, 310}}},
        {"MoveBy keeps z",
         [] { return MoveBy::create(1, Vec2(100, -50)); },
         [](Node* n) { n->setPosition3D(Vec3(10, 10, 5)); },
         position,
         {0, 0.5f, 1},
         {{10, 10, 5}, {60, -15, 5}, {110, -40, 5}}},
        {"MoveTo brings z to 0",
         [] { return MoveTo::create(1, Vec2(100, 0)); },
         [](Node* n) { n->setPosition3D(Vec3(0, 20, 4)); },
         position,
         {0, 0.5f, 1},
         {{0, 20, 4}, {50, 10, 2}, {100, 0, 0}}},
        {"JumpBy two hops of 40",
         [] { return JumpBy::create(1, Vec2(100, 0), 40, 2); },
         [](Node* n) { n->setPosition(10, 10); },
         position,
         {0, 0.25f, 0.5f, 0.75f, 1},
         {{10, 10, 0}, {35, 50, 0}, {60, 10, 0}, {85, 50, 0}, {110, 10, 0}}},
        {"JumpBy without hops moves straight",
         [] { return JumpBy::create(1, Vec2(100, 50), 40, 0); },
         [](Node*) {},
         position,
         {0.25f, 0.5f},
         {{25, 12.5f, 0}, {50, 25, 0}}},
        {"ResizeTo",
         [] { return ResizeTo::create(1, Size(100, 50)); },
         [](Node* n) { n->setContentSize(Size(20, 10)); },
         size,
         {0, 0.5f, 1},
         {{20, 10}, {60, 30}, {100, 50}}},
        {"ScaleTo one factor",
         [] { return ScaleTo::create(1, 3); },
         [](Node*) {},
         scale,
         {0, 0.5f, 1},
         {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
        {"ScaleTo x and y brings z back to 1",
         [] { return ScaleTo::create(1, 2, 4); },
         [](Node* n) { n->setScaleZ(2); },
         scale,
         {0, 0.5f, 1},
         {{1, 1, 2}, {1.5f, 2.5f, 1.5f}, {2, 4, 1}}},
        {"ScaleBy multiplies",
         [] { return ScaleBy::create(1, 2); },
         [](Node* n) { n->setScale(3); },
         scale,
         {0, 0.5f, 1},
         {{3, 3, 3}, {4.5f, 4.5f, 4.5f}, {6, 6, 6}}},
        {"Blink hidden in the first half of each slice",
         [] { return Blink::create(1, 2); },
         [](Node*) {},
         visible,
         {0, 0.2f, 0.4f, 0.5f, 0.9f, 1},
         {{0}, {0}, {1}, {0}, {1}, {0}}},
        {"Blink with no blinks stays hidden",
         [] { return Blink::create(1, 0); },
         [](Node*) {},
         visible,
         {0, 0.5f, 0.99f, 1},
         {{0}, {0}, {0}, {0}}},
        {"FadeTo truncates",
         [] { return FadeTo::create(1, 0); },
         [](Node* n) { n->setOpacity(255); },
         opacity,
         {0, 0.5f, 1},
         {{255}, {127}, {0}}},
        {"FadeIn",
         [] { return FadeIn::create(1); },
         [](Node* n) { n->setOpacity(40); },
         opacity,
         {0, 0.5f, 1},
         {{40}, {147}, {255}}},
        {"FadeOut",
         [] { return FadeOut::create(1); },
         [](Node* n) { n->setOpacity(200); },
         opacity,
         {0, 0.5f, 1},
         {{200}, {100}, {0}}},
        {"FadeTo below 0 wraps to a high opacity",
         [] { return FadeTo::create(1, 255); },
         [](Node* n) { n->setOpacity(0); },
         opacity,
         {-0.1f, 1.1f},
         {{231}, {24}}},
        {"TintTo per channel, truncated",
         [] { return TintTo::create(1, 255, 0, 100); },
         [](Node* n) { n->setColor(Color3B(0, 200, 51)); },
         color,
         {0, 0.5f, 1},
         {{0, 200, 51}, {127, 100, 75}, {255, 0, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create();
        c.setup(n);
        ActionInterval* action = c.make();
        ASSERT_NE(action, nullptr);
        EXPECT_FLOAT_EQ(action->getDuration(), 1.0f);
        action->startWithTarget(n);
        // Guards the indexing of expected below, where a row with too few entries would be read
        // past its end.
        ASSERT_EQ(c.times.size(), c.expected.size());
        // Hops and blinks divide the progress into equal slices. With two hops, 0.25 is the top of
        // the first one, so y is 10 + 40 = 50. With two blinks a slice is 0.5 long: 0.2 lies in
        // its hidden first half, 0.4 in its visible second half, and 1 counts as the start of a
        // new slice, hence hidden.
        for (size_t i = 0; i < c.times.size(); ++i) {
            SCOPED_TRACE("t = " + std::to_string(c.times[i]));
            // Progress outside 0 to 1 is not clamped. FadeTo from 0 to 255 at 1.1 gives 280.5,
            // truncated to 280, and one byte keeps 280 - 256 = 24; at -0.1 it gives -25, stored as
            // 231.
            action->update(c.times[i]);
            const std::vector<float> got = c.read(n);
            ASSERT_EQ(got.size(), c.expected[i].size());
            for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[i][k], 1e-4f) << "component " << k;
        }
    }
}

// Runs an action on node a, its clone on an identically prepared node b, and then the reverse on a
// again, which has to lead back to the values read before the first run.
TEST_F(PropertyActionTest, CloneRepeatsAndReverseUndoes) {
    struct Case {
        const char* name;
        std::function<ActionInterval*()> make;
        NodeSetup setup;
        Read read;
        // False means that reverse() returns nullptr, as it does here for the actions that go to a
        // fixed destination.
        bool reversible;
    };
    const Case cases[] = {
        {"RotateTo", [] { return RotateTo::create(1, 50); }, [](Node* n) { n->setRotation(10); }, rotation, false},
        {"RotateBy", [] { return RotateBy::create(1, 30, 60); }, [](Node* n) { n->setRotation(10); }, rotation, true},
        {"MoveBy", [] { return MoveBy::create(1, Vec2(5, 7)); }, [](Node* n) { n->setPosition(1, 2); }, position, true},
        {"MoveTo", [] { return MoveTo::create(1, Vec2(5, 7)); }, [](Node* n) { n->setPosition(1, 2); }, position,
         false},
        {"JumpBy", [] { return JumpBy::create(1, Vec2(5, 7), 9, 3); }, [](Node* n) { n->setPosition(1, 2); }, position,
         true},
        {"ResizeTo", [] { return ResizeTo::create(1, Size(5, 7)); }, [](Node*) {}, size, false},
        {"ScaleTo", [] { return ScaleTo::create(1, 2, 3, 4); }, [](Node*) {}, scale, false},
        {"ScaleBy", [] { return ScaleBy::create(1, 2, 4, 8); }, [](Node* n) { n->setScale(3); }, scale, true},
        {"FadeTo", [] { return FadeTo::create(1, 9); }, [](Node*) {}, opacity, false},
        {"TintTo", [] { return TintTo::create(1, Color3B(1, 2, 3)); }, [](Node*) {}, color, false},
    };
    // One update at full progress is enough to reach the end values, and the stop then detaches
    // the action from the node.
    auto runToEnd = [](Action* a, Node* n) {
        a->startWithTarget(n);
        a->update(1.0f);
        a->stop();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionInterval* original = c.make();
        Node* a = Node::create();
        Node* b = Node::create();
        c.setup(a);
        c.setup(b);
        const std::vector<float> start = c.read(a);

        runToEnd(original, a);
        // Cloned after the original has run, so a copy that took over run-time state, such as the
        // start values, would show up in the comparison.
        ActionInterval* copy = original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original);
        EXPECT_FLOAT_EQ(copy->getDuration(), original->getDuration());
        runToEnd(copy, b);
        // Exact equality is fine here, since both nodes go through the same arithmetic from the
        // same start.
        EXPECT_EQ(c.read(b), c.read(a));

        ActionInterval* back = original->reverse();
        if (!c.reversible) {
            EXPECT_EQ(back, nullptr);
            continue;
        }
        ASSERT_NE(back, nullptr);
        // Node a still stands where the original left it. For MoveBy that is (6, 9), and the
        // reverse brings it back to (1, 2).
        runToEnd(back, a);
        const std::vector<float> end = c.read(a);
        for (size_t k = 0; k < start.size(); ++k) EXPECT_NEAR(end[k], start[k], 1e-4f) << "component " << k;
    }
}

TEST_F(PropertyActionTest, MovesAddUpWithOtherMovement) {
    auto* manager = new ActionManager();
    node->setPosition(10, 10);
    manager->addAction(MoveBy::create(1, Vec2(100, 0)), node, false);
    manager->addAction(MoveBy::create(1, Vec2(0, 50)), node, false);
    // The first tick starts an action's clock without counting its delta, so the two half-second
    // updates that follow make up the full second.
    manager->update(0.0f);
    manager->update(0.5f);
    manager->update(0.5f);
    // Two moves on one node add up, 10 + 100 and 10 + 50; if each wrote its own absolute position,
    // the later one would erase the other's share.
    EXPECT_FLOAT_EQ(node->getPositionX(), 110.0f);
    EXPECT_FLOAT_EQ(node->getPositionY(), 60.0f);

    // The game moves the node half-way through a MoveTo: the move is carried along.
    Node* other = Node::create();
    manager->addAction(MoveTo::create(1, Vec2(100, 0)), other, false);
    manager->update(0.0f);
    manager->update(0.5f);
    // The node is at (50, 0) here. The 20 added to y survives to the end, although the move's
    // destination has y = 0.
    other->setPosition(other->getPositionX(), 20);
    manager->update(0.5f);
    EXPECT_FLOAT_EQ(other->getPositionX(), 100.0f);
    EXPECT_FLOAT_EQ(other->getPositionY(), 20.0f);

    // A hop also carries outside movement.
    Node* hopper = Node::create();
    JumpBy* jump = JumpBy::create(1, Vec2(10, 0), 5, 1);
    jump->startWithTarget(hopper);
    jump->update(0.5f);
    // At the top of the hop the node is at (5, 5). The push makes x 8, the second half adds 5, and
    // the hop's height returns to 0.
    hopper->setPositionX(hopper->getPositionX() + 3);
    jump->update(1.0f);
    EXPECT_FLOAT_EQ(hopper->getPositionX(), 13.0f);
    EXPECT_FLOAT_EQ(hopper->getPositionY(), 0.0f);
    // The manager was made with new, so the test has to drop that reference itself.
    manager->release();
}

TEST_F(PropertyActionTest, BlinkRestoresVisibilityOnlyWhenItFinishes) {
    auto* manager = new ActionManager();
    // With zero blinks the node stays hidden for the whole run, so a visible node afterwards can
    // only come from the restore at the end.
    manager->addAction(Blink::create(1, 0), node, false);
    manager->update(0.0f);
    EXPECT_FALSE(node->isVisible());
    manager->update(1.0f); // finishes: stopped, visibility back
    EXPECT_TRUE(node->isVisible());
    // A finished action also leaves the manager's list.
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);

    Blink* removed = Blink::create(1, 0);
    manager->addAction(removed, node, false);
    manager->update(0.0f);
    manager->removeAction(removed); // removal does not stop it
    EXPECT_FALSE(node->isVisible());

    Blink* blink = Blink::create(2, 3);
    Blink* copy = blink->clone();
    Blink* back = blink->reverse();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->getDuration(), 2.0f);
    manager->release();
}

TEST_F(PropertyActionTest, FadeAndItsReverseReturnToTheFirstStart) {
    auto* manager = new ActionManager();
    node->setOpacity(40);
    FadeIn* in = FadeIn::create(1);
    // The reverse is made before the fade has started, when the opacity to return to is not yet
    // known. It has to take that value from its partner at run time: 40 to 255, then back to 40
    // rather than down to 0.
    manager->addAction(Sequence::create(in, in->reverse(), nullptr), node, false);
    manager->update(0.0f);
    manager->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 255);
    manager->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 40);

    node->setOpacity(200);
    FadeOut* out = FadeOut::create(1);
    manager->addAction(Sequence::create(out, out->reverse(), nullptr), node, false);
    manager->update(0.0f);
    manager->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 0);
    manager->update(1.0f);
    EXPECT_EQ(node->getOpacity(), 200);

    // Clones have no partner: they fade all the way.
    EXPECT_EQ(in->clone()->getTargetOpacity(), 255);
    FadeTo* outClone = out->clone();
    // The node stands at 200 again, and starting the clone on it leaves the target at 0.
    outClone->startWithTarget(node);
    EXPECT_EQ(outClone->getTargetOpacity(), 0);
    manager->release();
}

// An ease hands its altered progress to the inner action, and a back ease first swings below 0, so
// the fade has to cope with negative progress.
TEST_F(PropertyActionTest, BackEaseDrivesAFadeBelowZero) {
    node->setOpacity(0);
    EaseBackIn* ease = EaseBackIn::create(FadeTo::create(1, 255));
    ease->startWithTarget(node);
    ease->update(0.3f); // backEaseIn(0.3) = -0.0802: -20.45 truncates to -20
    // One byte cannot hold -20, so it wraps to 256 - 20 = 236.
    EXPECT_EQ(node->getOpacity(), 236);
}

TEST_F(PropertyActionTest, NegativeCountsAreRefused) {
    // The creation runs inside the lambda so that its message is captured. Zero is still accepted,
    // as the rows without hops or blinks show.
    std::string out = captureLog([] { EXPECT_EQ(JumpBy::create(1, Vec2(1, 1), 5, -1), nullptr); });
    EXPECT_NE(out.find("JumpBy::initWithDuration error: Number of jumps must be >= 0"), std::string::npos);
    out = captureLog([] { EXPECT_EQ(Blink::create(1, -2), nullptr); });
    EXPECT_NE(out.find("Blink::initWithDuration error:blinks should be >= 0"), std::string::npos);
}

TEST_F(PropertyActionTest, NoTargetMeansNoChange) {
    // Updating before any start, or after the stop, leaves nodes alone.
    MoveBy* move = MoveBy::create(1, Vec2(5, 5));
    move->update(0.5f);
    // Starting alone does not move the node, and stopping clears the target, so an x of 5 below
    // would mean that the late update still reached it.
    move->startWithTarget(node);
    move->stop();
    move->update(1.0f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.0f);
    // Starting on no node is refused quietly instead of crashing.
    RotateTo::create(1, 5)->startWithTarget(nullptr);
    // These null starts carry no expectation; getting past them is the result.
    ScaleBy::create(1, 5)->startWithTarget(nullptr);
}
