/*
 * Drives a scroll view through touches, requested scrolls and direct container moves, and checks
 * the container's position, the logged events and, at the end, the drawn pixels. Positions are
 * those of the inner container inside the view: a vertical view shows the top of its content at y
 * = view height - content height and the bottom at y = 0, so scrolling down raises y. Time passes
 * only as the tests run frames or move the clock, which makes drags, glides and bounces
 * repeatable. The event log is shared by all views of a test, so tests with several views clear it
 * or compare it per view. Table-driven tests take each view out of the scene before the next one,
 * so that touches reach a single view.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ember/core/ObjectFactory.h"
#include "ember/scene/TweenFunction.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/ScrollViewBar.h"
#include "widgets/ScrollFixture.h"

using namespace ember;
using ember::ui::Button;
using ember::ui::Layout;
using ember::ui::ScrollView;
using ember::ui::ScrollViewBar;
using Direction = ember::ui::ScrollView::Direction;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlack;
using widget_test::sameColour;
using Strings = std::vector<std::string>;

namespace {


::testing::AssertionResult at(const Vec2& actual, const Vec2& expected, float tolerance = 1e-3f) {
    // Both bounds are inclusive, and a coordinate that is not a number fails because its
    // comparison is false.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << actual.x << ", " << actual.y << "), expected (" << expected.x
                                         << ", " << expected.y << ")";
}

} // namespace

// Adds a view placed for touch tests. With an inner height h the container starts at y = 40 - h
// and can rise to 0, so h = 70 leaves 30 points to scroll and h = 1000 leaves 960.
class ScrollViewTest : public widget_test::ScrollFixture {
protected:
    // 40 x 40 at (10, 10): touches at x = 30 and y in 11..49 land in the window.
    ScrollView* touchView(float innerHeight, bool bounce = false) {
        ScrollView* view = makeView(Size(40, 40), Size(40, innerHeight), Direction::VERTICAL, Vec2(10, 10));
        view->setBounceEnabled(bounce);
        // Listening starts after the view is set up, so the events of its construction stay out of
        // the log.
        record(view);
        return view;
    }
    float innerY(ScrollView* view) const { return view->getInnerContainerPosition().y; }
};

// --- Geometry ----------------------------------------------------------------

TEST_F(ScrollViewTest, ShowsTheTopOfTheContentAndJumpsToItsEnds) {
    ScrollView* view = makeView(Size(100, 100), Size(100, 300), Direction::VERTICAL);
    EXPECT_EQ(view->getDescription(), "ScrollView");
    EXPECT_TRUE(view->isClippingEnabled());
    EXPECT_TRUE(view->isTouchEnabled());
    // The container leaves touches to the view; it is the view that turns them into scrolling.
    EXPECT_FALSE(view->getInnerContainer()->isTouchEnabled());
    // The top of the content is shown first: 100 - 300 = -200.
    EXPECT_TRUE(at(view->getInnerContainerPosition(), Vec2(0, -200)));
    view->jumpToBottom();
    EXPECT_TRUE(at(view->getInnerContainerPosition(), Vec2(0, 0)));
    // Percentages count from the top, so 50 lies halfway between -200 and 0.
    view->jumpToPercentVertical(50);
    EXPECT_TRUE(at(view->getInnerContainerPosition(), Vec2(0, -100)));
}

// Covers the size rule in both directions, a content size that is too small and a view that
// outgrows its content, and uses a centred anchor to show that the corner is kept and not merely
// the position value.
TEST_F(ScrollViewTest, ContainerIsNeverSmallerThanTheViewAndKeepsItsTopLeftCorner) {
    ScrollView* view = makeView(Size(100, 100), Size(50, 50), Direction::VERTICAL);
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(100, 100)));
    Layout* inner = view->getInnerContainer();
    inner->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Each axis is raised on its own: the width of 60 becomes 100, while the height of 300 is
    // kept.
    view->setInnerContainerSize(Size(60, 300));
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(100, 300)));
    // With the anchor in the middle the position is the container's centre: x = 100 / 2, y = 100 -
    // 300 / 2 = -50. The boundaries checked next show that the top left corner is still at (0,
    // 100).
    EXPECT_TRUE(at(view->getInnerContainerPosition(), Vec2(50, -50)));
    EXPECT_FLOAT_EQ(inner->getLeftBoundary(), 0.f);
    EXPECT_FLOAT_EQ(inner->getTopBoundary(), 100.f);

    // A bigger view grows the container and puts its top at the view's top again.
    inner->setAnchorPoint(Vec2::ZERO);
    view->setContentSize(Size(120, 400));
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(120, 400)));
    EXPECT_TRUE(at(view->getInnerContainerPosition(), Vec2(0, 0)));
}

// The view hands the child functions on to its container, so callers work with the content as if
// it were the view's own children.
TEST_F(ScrollViewTest, ChildOperationsReachTheInnerContainer) {
    ScrollView* view = makeView(Size(100, 100), Size(100, 300), Direction::VERTICAL);
    // Set before any child is added, to show that a child takes over the order on being added.
    view->setGlobalZOrder(3.f);
    auto* a = ui::Widget::create();
    auto* b = ui::Widget::create();
    a->setTag(7);
    a->setName("a");
    view->addChild(a);
    view->addChild(b, 2, "b");
    EXPECT_EQ(a->getParent(), view->getInnerContainer());
    EXPECT_EQ(a->getGlobalZOrder(), 3.f);
    // Counts the content alone; the container and the scroll bars are children of the view too but
    // do not appear here.
    EXPECT_EQ(view->getChildrenCount(), 2u);
    EXPECT_EQ(view->getChildByTag(7), a);
    EXPECT_EQ(view->getChildByName("a"), a); // the plain form keeps both tag and name
    EXPECT_EQ(view->getChildByName("b"), b);
    EXPECT_EQ(b->getLocalZOrder(), 2);
    view->removeChild(a);
    EXPECT_EQ(view->getChildrenCount(), 1u);
    view->removeAllChildren();
    EXPECT_EQ(view->getChildrenCount(), 0u);
    // The container and the bars are out of reach of the child operations.
    EXPECT_EQ(view->getInnerContainer()->getParent(), view);
    EXPECT_NE(view->getVerticalScrollBar(), nullptr);

    // The layout type is handed on as well, so it arranges the content and not the container and
    // bars.
    view->setLayoutType(Layout::Type::VERTICAL);
    EXPECT_EQ(view->getInnerContainer()->getLayoutType(), Layout::Type::VERTICAL);
    EXPECT_EQ(view->getLayoutType(), Layout::Type::VERTICAL);
}

TEST_F(ScrollViewTest, RegistersWithTheObjectFactory) {
    ScrollView::registerClass();
    Ref* made = ObjectFactory::getInstance()->createObject("ScrollView");
    // The cast gives null both for a missing object and for one of another type, so one check
    // covers both.
    ASSERT_NE(dynamic_cast<ScrollView*>(made), nullptr);
}

TEST_F(ScrollViewTest, OutOfBoundaryAmountAndFlattening) {
    // 100 x 100 view, 200 x 200 container at (0, -100): exactly inside.
    ScrollView* view = makeView(Size(100, 100), Size(200, 200), Direction::BOTH);
    struct Case {
        Vec2 addition;
        Vec2 expected;
    };
    // The amount is the correction that would bring the container back, hence its sign is opposite
    // to the overshoot. Adding (0, 105) puts the bottom edge at -100 + 105 = 5, which needs -5;
    // adding (-110, 0) puts the right edge at 200 - 110 = 90, which needs 10. The last case leaves
    // both axes, each corrected separately.
    const Case cases[] = {
        {{0, 0}, {0, 0}},  {{10, 0}, {-10, 0}}, {{-110, 0}, {10, 0}},     {{0, 105}, {0, -5}},
        {{0, -7}, {0, 7}}, {{-50, 50}, {0, 0}}, {{-150, 150}, {50, -50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.addition.x << ", " << c.addition.y);
        EXPECT_TRUE(at(view->getOutOfBoundaryAmount(c.addition), c.expected));
    }
    view->setInnerContainerPosition(Vec2(-110, 10)); // right and bottom inside the window
    EXPECT_TRUE(at(view->getOutOfBoundaryAmount(Vec2::ZERO), Vec2(10, -10)));
    EXPECT_TRUE(view->isOutOfBoundary(ScrollView::MoveDirection::RIGHT));
    EXPECT_TRUE(view->isOutOfBoundary(ScrollView::MoveDirection::BOTTOM));
    EXPECT_FALSE(view->isOutOfBoundary(ScrollView::MoveDirection::TOP));
    EXPECT_FALSE(view->isOutOfBoundary(ScrollView::MoveDirection::LEFT));

    const Vec2 v(3, 4);
    // Flattening clears the axis the view does not scroll along. NONE clears nothing and behaves
    // like BOTH here.
    const std::pair<Direction, Vec2> flattening[] = {{Direction::VERTICAL, {0, 4}},
                                                     {Direction::HORIZONTAL, {3, 0}},
                                                     {Direction::BOTH, {3, 4}},
                                                     {Direction::NONE, {3, 4}}};
    for (const auto& f : flattening) {
        view->setDirection(f.first);
        EXPECT_TRUE(at(view->flattenByDirection(v), f.second));
    }
}

// --- Events of container moves ---------------------------------------------

TEST_F(ScrollViewTest, ContainerMovesReportBouncesPerEdgeThenTheMove) {
    struct Case {
        const char* name;
        bool bounce;
        Vec2 position;
        Strings expected;
    };
    // Each axis of this container can move between -100 and 0. Both out-of-range cases leave
    // through two edges at once, which fixes the order: the vertical edge, the horizontal edge,
    // then the move itself. With bouncing off the move is still reported, but without its edges.
    const Case cases[] = {
        {"same place", true, {0, -100}, {}},
        {"inside", true, {-20, -50}, {"CONTAINER_MOVED"}},
        {"bottom-left out", true, {10, 10}, {"BOUNCE_BOTTOM", "BOUNCE_LEFT", "CONTAINER_MOVED"}},
        {"top-right out", true, {-110, -110}, {"BOUNCE_TOP", "BOUNCE_RIGHT", "CONTAINER_MOVED"}},
        {"out, bouncing off", false, {10, 10}, {"CONTAINER_MOVED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(Size(100, 100), Size(200, 200), Direction::BOTH);
        view->setBounceEnabled(c.bounce);
        record(view);
        Strings widgetEvents;
        // The same events also go to the general widget listener, as plain integers, and must
        // arrive in the same order.
        view->addWidgetEventListener(
            [&](Ref*, int code) { widgetEvents.push_back(eventName(static_cast<EventType>(code))); });
        // The log still holds what earlier cases recorded; the widget log is local to the case and
        // starts empty.
        events.clear();
        view->setInnerContainerPosition(c.position);
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(widgetEvents, c.expected);
        view->removeFromParent();
    }
}

// --- Requested scrolls and jumps ---------------------------------------------

TEST_F(ScrollViewTest, ScrollAndJumpTargets) {
    // View 100 x 100, container 300 x 400, starting at (-50, -150):
    // bottom y 0, top y -300, left x 0, right x -200.
    using Jump = std::function<void(ScrollView*)>;
    using Scroll = std::function<void(ScrollView*, float, bool)>;
    // Every target is reached twice, by a jump and by a timed scroll, so the two families of
    // functions cannot drift apart.
    struct Case {
        const char* name;
        Direction direction;
        Jump jump;
        Scroll scroll;
        Vec2 expected;
    };
    const Vec2 start(-50, -150);
    // A percentage runs from the top or the left: 25 % down is -300 + 0.25 x 300 = -225, and 75 %
    // across is -0.75 x 200 = -150. Targets that name a single axis leave the other coordinate at
    // its start. In a vertical view a corner is refused as a whole, not reduced to its vertical
    // part.
    const Case cases[] = {
        {"bottom", Direction::BOTH, &ScrollView::jumpToBottom, &ScrollView::scrollToBottom, {-50, 0}},
        {"top", Direction::BOTH, &ScrollView::jumpToTop, &ScrollView::scrollToTop, {-50, -300}},
        {"left", Direction::BOTH, &ScrollView::jumpToLeft, &ScrollView::scrollToLeft, {0, -150}},
        {"right", Direction::BOTH, &ScrollView::jumpToRight, &ScrollView::scrollToRight, {-200, -150}},
        {"top left", Direction::BOTH, &ScrollView::jumpToTopLeft, &ScrollView::scrollToTopLeft, {0, -300}},
        {"top right", Direction::BOTH, &ScrollView::jumpToTopRight, &ScrollView::scrollToTopRight, {-200, -300}},
        {"bottom left", Direction::BOTH, &ScrollView::jumpToBottomLeft, &ScrollView::scrollToBottomLeft, {0, 0}},
        {"bottom right", Direction::BOTH, &ScrollView::jumpToBottomRight, &ScrollView::scrollToBottomRight, {-200, 0}},
        {"25 % down",
         Direction::BOTH,
         [](ScrollView* v) { v->jumpToPercentVertical(25); },
         [](ScrollView* v, float t, bool a) { v->scrollToPercentVertical(25, t, a); },
         {-50, -225}},
        {"75 % across",
         Direction::BOTH,
         [](ScrollView* v) { v->jumpToPercentHorizontal(75); },
         [](ScrollView* v, float t, bool a) { v->scrollToPercentHorizontal(75, t, a); },
         {-150, -150}},
        {"both percents",
         Direction::BOTH,
         [](ScrollView* v) { v->jumpToPercentBothDirection(Vec2(75, 25)); },
         [](ScrollView* v, float t, bool a) { v->scrollToPercentBothDirection(Vec2(75, 25), t, a); },
         {-150, -225}},
        // Corners and both-percents need BOTH; a vertical view drops horizontal movement.
        {"vertical: top left", Direction::VERTICAL, &ScrollView::jumpToTopLeft, &ScrollView::scrollToTopLeft, start},
        {"vertical: bottom right", Direction::VERTICAL, &ScrollView::jumpToBottomRight,
         &ScrollView::scrollToBottomRight, start},
        {"vertical: both percents", Direction::VERTICAL,
         [](ScrollView* v) { v->jumpToPercentBothDirection(Vec2(75, 25)); },
         [](ScrollView* v, float t, bool a) { v->scrollToPercentBothDirection(Vec2(75, 25), t, a); }, start},
        {"vertical: right", Direction::VERTICAL, &ScrollView::jumpToRight, &ScrollView::scrollToRight, start},
        {"vertical: bottom", Direction::VERTICAL, &ScrollView::jumpToBottom, &ScrollView::scrollToBottom, {-50, 0}},
        {"horizontal: 75 % across",
         Direction::HORIZONTAL,
         [](ScrollView* v) { v->jumpToPercentHorizontal(75); },
         [](ScrollView* v, float t, bool a) { v->scrollToPercentHorizontal(75, t, a); },
         {-150, -150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(Size(100, 100), Size(300, 400), c.direction);
        // Starting away from every target means that a call that does nothing cannot pass for one
        // that arrives.
        view->setInnerContainerPosition(start);
        c.jump(view);
        EXPECT_TRUE(at(view->getInnerContainerPosition(), c.expected));
        // A jump is complete when it returns and leaves no scroll running.
        EXPECT_FALSE(view->isAutoScrolling());

        // Back to the same start, or the timed scroll would begin at its own target.
        view->setInnerContainerPosition(start);
        c.scroll(view, 0.5f, true);
        // 40 frames are about 0.67 s, enough for the 0.5 s scroll to finish.
        frames(40);
        EXPECT_TRUE(at(view->getInnerContainerPosition(), c.expected));
        EXPECT_FALSE(view->isAutoScrolling());
        view->removeFromParent();
    }
}

// Runs the same scroll with and without easing, and samples it halfway and just after its end.
TEST_F(ScrollViewTest, AutoScrollFollowsTheFrameClock) {
    struct Case {
        bool attenuated;
        float yAfterHalf;
    };
    // 200 points in 1 s: linear halfway, or quintic ease-out (1 - 0.5^5) of the way.
    const Case cases[] = {{false, -100.f}, {true, -200.f + 200.f * quinticEaseOut(0.5f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attenuated);
        ScrollView* view = makeView(Size(100, 100), Size(100, 300), Direction::VERTICAL);
        record(view);
        view->scrollToBottom(1.f, c.attenuated);
        EXPECT_TRUE(view->isAutoScrolling());
        frames(30);
        EXPECT_NEAR(innerY(view), c.yAfterHalf, 0.05f);
        EXPECT_TRUE(view->isAutoScrolling());
        // 61 frames in all for a scroll of 60; the extra one absorbs rounding in the summed frame
        // times.
        frames(31);
        EXPECT_NEAR(innerY(view), 0.f, 1e-3f);
        EXPECT_FALSE(view->isAutoScrolling());
        // Guards the access to the last but one event below.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(count("AUTOSCROLL_ENDED"), 1);
        // The end is reported before the last move.
        EXPECT_EQ(events[events.size() - 2], "AUTOSCROLL_ENDED");
        EXPECT_EQ(events.back(), "CONTAINER_MOVED");
        // The next case logs into the same vector and expects exactly one end event.
        events.clear();
        view->removeFromParent();
    }
}

// A scroll without a duration has no progress to compute, since 0 / 0 is not a number, so it must
// count as finished on its first update.
TEST_F(ScrollViewTest, ZeroDurationScrollArrivesEvenOnAZeroFrame) {
    ScrollView* view = makeView(Size(100, 100), Size(100, 300), Direction::VERTICAL);
    record(view);
    view->scrollToBottom(0.f, true);
    view->update(0.f); // a resumed director's first delta time is 0
    EXPECT_NEAR(innerY(view), 0.f, 1e-3f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(count("AUTOSCROLL_ENDED"), 1);
}

// Compares the ways to end a scroll. A press stops it without an event, while stopAutoScroll and
// removal from the scene do report the end.
TEST_F(ScrollViewTest, StoppingScrolls) {
    ScrollView* view = touchView(200);
    view->scrollToBottom(1.f, true);
    frames(5);
    // A press stops an auto scroll silently, where it is.
    const float y = innerY(view);
    touch('b', 30, 20);
    frames(5);
    EXPECT_FALSE(view->isAutoScrolling());
    // Compared exactly, because a stopped scroll must not move the container at all.
    EXPECT_EQ(innerY(view), y);
    EXPECT_EQ(count("AUTOSCROLL_ENDED"), 0);
    touch('e', 30, 20);

    view->scrollToBottom(1.f, true);
    // Stopped before any frame has run; the end is reported all the same.
    view->stopAutoScroll();
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(count("AUTOSCROLL_ENDED"), 1);
    // With nothing running, a second stop reports nothing.
    view->stopAutoScroll();
    EXPECT_EQ(count("AUTOSCROLL_ENDED"), 1);

    // stopScroll ends a drag in progress.
    touch('b', 30, 20);
    moveAfter(200, 30, 30);
    EXPECT_TRUE(view->isScrolling());
    view->stopScroll();
    EXPECT_FALSE(view->isScrolling());
    EXPECT_EQ(count("SCROLLING_ENDED"), 1);
    // The drag has already been ended, so the real release must not report its end again.
    touch('e', 30, 30);
    EXPECT_EQ(count("SCROLLING_ENDED"), 1);

    // Leaving the scene stops a running auto scroll.
    view->scrollToTop(1.f, true);
    // The scene holds the view's only lasting reference, so this one keeps it alive for the checks
    // after the removal.
    view->retain();
    view->removeFromParent();
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(count("AUTOSCROLL_ENDED"), 2);
    view->release();
}

// --- Dragging ----------------------------------------------------------------

TEST_F(ScrollViewTest, DragStopsAtTheEndWithoutBouncing) {
    // 70 points of content in a 40-point window leave 30 points of travel, which the first two
    // moves of 15 use up exactly.
    ScrollView* view = touchView(70); // container at y = -30
    touch('b', 30, 12);
    moveAfter(200, 30, 27);
    EXPECT_NEAR(innerY(view), -15.f, 1e-3f);
    // The container moves first; the drag is announced only after its first real step.
    EXPECT_EQ(events, (Strings{"CONTAINER_MOVED", "SCROLLING_BEGAN", "SCROLLING"}));
    events.clear();
    moveAfter(200, 30, 42);
    EXPECT_NEAR(innerY(view), 0.f, 1e-3f);
    // Touching the boundary exactly already counts as reaching the end.
    EXPECT_EQ(events, (Strings{"CONTAINER_MOVED", "SCROLLING", "SCROLL_TO_BOTTOM"}));
    events.clear();
    moveAfter(200, 30, 48); // past the end: clamped to no move
    EXPECT_NEAR(innerY(view), 0.f, 1e-3f);
    // A step clamped to nothing is silent: neither a move nor a scrolling event is reported.
    EXPECT_TRUE(events.empty());
    endAfter(200, 30, 48);
    EXPECT_EQ(events, (Strings{"SCROLLING_ENDED"}));
    frames(3);
    EXPECT_FALSE(view->isAutoScrolling()); // the slow drag has no inertia

    // Back down to the top end.
    events.clear();
    touch('b', 30, 48);
    moveAfter(200, 30, 9);  // outside the window: dropped
    moveAfter(200, 30, 46); // starts outside: dropped
    EXPECT_NEAR(innerY(view), 0.f, 1e-3f);
    EXPECT_TRUE(events.empty());
    // The first step of this touch that counts: it runs from 46 to 13, both inside the window.
    // SCROLLING_BEGAN therefore appears here and not with the two dropped moves.
    moveAfter(200, 30, 13); // 33 down, clamped to 30
    EXPECT_NEAR(innerY(view), -30.f, 1e-3f);
    EXPECT_EQ(events, (Strings{"CONTAINER_MOVED", "SCROLLING_BEGAN", "SCROLLING", "SCROLL_TO_TOP"}));
    touch('e', 30, 13);
}

// With bouncing on, the boundary gives way instead of clamping, and the release starts a scroll
// back to it.
TEST_F(ScrollViewTest, DragPastTheEndMovesAtHalfSpeedAndSpringsBack) {
    ScrollView* view = touchView(70, true);
    touch('b', 30, 12);
    moveAfter(200, 30, 27);
    moveAfter(200, 30, 42);
    EXPECT_NEAR(innerY(view), 0.f, 1e-3f);
    events.clear();
    // The container is still exactly at the boundary when this step begins, so all 4 points count,
    // although they end outside.
    moveAfter(200, 30, 46); // starts inside: full step
    EXPECT_NEAR(innerY(view), 4.f, 1e-3f);
    EXPECT_EQ(events, (Strings{"BOUNCE_BOTTOM", "CONTAINER_MOVED", "SCROLLING", "SCROLL_TO_BOTTOM"}));
    // 4 + 3 / 2 = 5.5, since the container was outside before the step.
    moveAfter(200, 30, 49); // already out: half of 3
    EXPECT_NEAR(innerY(view), 5.5f, 1e-3f);
    events.clear();
    endAfter(200, 30, 49);
    EXPECT_EQ(events, (Strings{"SCROLLING_ENDED"}));
    // Released outside the boundary, the view springs back even though the drag itself was too
    // slow to glide.
    EXPECT_TRUE(view->isAutoScrolling());

    // The way back takes one second: after 30 frames the container is still outside, and after 61
    // it has arrived.
    frames(30);
    EXPECT_GT(innerY(view), 0.f);
    EXPECT_LT(innerY(view), 5.5f);
    EXPECT_TRUE(view->isAutoScrolling());
    frames(31);
    EXPECT_NEAR(innerY(view), 0.f, 1e-3f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(count("AUTOSCROLL_ENDED"), 1);
}

// --- Inertia -----------------------------------------------------------------

TEST_F(ScrollViewTest, FlickKeepsMovingWithSevenTenthsOfItsVelocity) {
    // Content this long keeps both ends out of the glide's reach, so the pure inertia can be
    // measured.
    ScrollView* view = touchView(1000); // container at y = -960
    touch('b', 30, 12);
    moveAfter(300, 30, 17); // too old to count: only the last five steps do
    for (float y : {22.f, 27.f, 32.f, 37.f, 42.f}) moveAfter(10, 30, y);
    EXPECT_NEAR(innerY(view), -930.f, 1e-3f);
    // The moves add up to 30 points, from -960 to -930. The release point adds a fifth step of 5
    // points to the velocity but leaves the container where it is.
    endAfter(10, 30, 47); // the last step is measured but not applied
    EXPECT_NEAR(innerY(view), -930.f, 1e-3f);

    const Vec2 velocity = view->calculateTouchMoveVelocity();
    EXPECT_NEAR(velocity.x, 0.f, 1e-3f);
    EXPECT_NEAR(velocity.y, 500.f, 0.5f); // 25 points in 50 ms
    ASSERT_TRUE(view->isAutoScrolling());

    // The glide lasts the fourth root of velocity / 5: 500 / 5 = 100, whose fourth root is 3.16.
    const float duration = std::sqrt(std::sqrt(velocity.y / 5.f)); // about 3.16 s
    // After one second, 1 / 3.16 of the time, the easing has covered about 0.85 of the 350 points,
    // so the container is near -632.
    frames(60);
    EXPECT_NEAR(innerY(view), -930.f + 0.7f * velocity.y * quinticEaseOut(1.f / duration), 0.5f);
    // 210 frames make 3.5 s, past the glide's end, where the full 0.7 x 500 = 350 points have been
    // covered and y is -580.
    frames(150);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_NEAR(innerY(view), -930.f + 0.7f * velocity.y, 1e-3f);
    EXPECT_EQ(count("AUTOSCROLL_ENDED"), 1);
}

// A glide needs recent and measurable movement; these releases lack one or the other.
TEST_F(ScrollViewTest, SlowOrPausedDragsHaveNoInertia) {
    struct Case {
        const char* name;
        std::vector<int64_t> stepMs; // before each of four moves, then the release
    };
    // In the first two cases the five steps together take 0.55 s and 0.64 s, too long for a flick.
    // In the third no frame runs between the touches, so the elapsed time is 0 and the velocity
    // has to come out as zero instead of a division by it.
    const Case cases[] = {
        {"five steps over 0.55 s", {110, 110, 110, 110, 110}},
        {"pause before the release", {10, 10, 10, 10, 600}},
        {"no time passes", {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = touchView(1000);
        touch('b', 30, 12);
        float y = 12;
        for (int i = 0; i < 4; ++i) moveAfter(c.stepMs[i], 30, y += 5);
        // Released at the point of the last move, so the fifth step adds time but no distance.
        endAfter(c.stepMs[4], 30, y);
        EXPECT_FALSE(view->isAutoScrolling());
        // The velocity can still be read after the release, which shows that the glide is missing
        // because the velocity itself is zero.
        EXPECT_TRUE(at(view->calculateTouchMoveVelocity(), Vec2::ZERO));
        view->removeFromParent();
    }
}

TEST_F(ScrollViewTest, FlickTowardsTheEnd) {
    // Container at y = -60; the drag brings it to -30 and the flick aims 350 further.
    {
        // Six moves of 5 points take the container from -60 to -30, and a velocity of 500 aims 0.7
        // x 500 = 350 points on, far past the 30 that are left.
        SCOPED_TRACE("bouncing off: stops at the boundary");
        ScrollView* view = touchView(100);
        touch('b', 30, 12);
        for (float y : {17.f, 22.f, 27.f, 32.f, 37.f, 42.f}) moveAfter(10, 30, y);
        endAfter(10, 30, 47);
        ASSERT_TRUE(view->isAutoScrolling());
        events.clear();
        float highest = innerY(view);
        // The frame limit ends the loop if the scroll never stops, and the check after it then
        // fails instead of hanging.
        for (int i = 0; i < 60 && view->isAutoScrolling(); ++i) {
            frame();
            highest = std::max(highest, innerY(view));
        }
        EXPECT_FALSE(view->isAutoScrolling());
        // The highest point over all frames is tested, since a brief overshoot that was corrected
        // later would not show in the final position.
        EXPECT_FLOAT_EQ(highest, 0.f);
        EXPECT_NEAR(innerY(view), 0.f, 1e-3f);
        EXPECT_EQ(count("AUTOSCROLL_ENDED"), 1);
        EXPECT_EQ(count("BOUNCE_BOTTOM"), 0);
        view->removeFromParent();
    }
    {
        SCOPED_TRACE("bouncing on: brakes past the end, then springs back");
        // The log still holds the events of the first block.
        events.clear();
        ScrollView* view = touchView(100, true);
        touch('b', 30, 12);
        for (float y : {17.f, 22.f, 27.f, 32.f, 37.f, 42.f}) moveAfter(10, 30, y);
        endAfter(10, 30, 47);
        ASSERT_TRUE(view->isAutoScrolling());
        events.clear();
        float highest = innerY(view);
        int flickFrames = 0;
        while (view->isAutoScrolling() && flickFrames < 400) {
            frame();
            ++flickFrames;
            highest = std::max(highest, innerY(view));
            // The bounce back starts in the same frame in which the flick ends, so isAutoScrolling
            // stays true in between. The end event is what separates the two scrolls.
            if (count("AUTOSCROLL_ENDED") == 1) break;
        }
        // Braking covers 5 % of the remaining way, so the overshoot stays far below
        // the 320 points the flick had left.
        EXPECT_GT(highest, 0.f);
        EXPECT_LT(highest, 30.f);
        EXPECT_LT(flickFrames, 100);
        // With bouncing on, the flick itself reports the edge it crosses.
        EXPECT_GT(count("BOUNCE_BOTTOM"), 0);
        EXPECT_TRUE(view->isAutoScrolling()); // the bounce back
        frames(61);
        EXPECT_FALSE(view->isAutoScrolling());
        EXPECT_NEAR(innerY(view), 0.f, 1e-4f);
        // One end for the flick and one for the bounce back.
        EXPECT_EQ(count("AUTOSCROLL_ENDED"), 2);
    }
}

// Three drags of a palette, the same four frames of 6 points each, played with the wall clock
// running at its own pace beside the frames (a busy machine, an idle one) and with the device
// cutting a frame's move into several events: the glide is measured on the frames, so the
// palette stops on the same item every time.
TEST_F(ScrollViewTest, TheSameDragsLandOnTheSameItemWhateverTheWallClockAndTheEventsDo) {
    struct Case {
        const char* name;
        int64_t wallMsPerFrame;
        int eventsPerFrame;
    };
    // The first case is the reference, at about the true length of a frame. The others change one
    // thing each: the wall time that passes per frame, or the number of events that carry the same
    // 6 points.
    const Case cases[] = {
        {"the wall clock in step with the frames", 17, 1},
        {"a busy machine: the wall clock runs ahead", 60, 1},
        {"an idle machine: the wall clock lags", 4, 1},
        {"three events a frame", 17, 3},
    };
    // 400 items 10 points high under a window of four; the container starts at y = -3960.
    constexpr float kItemHeight = 10.f;
    // Items are counted from the bottom of the container. At the start, y = -3960, the centre
    // shows item (20 + 3960) / 10 = 398, and the number falls as the palette scrolls down.
    std::vector<int> landedOn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = touchView(400 * kItemHeight);
        const float start = innerY(view);
        // Moves the wall clock by the case's amount but always runs one ordinary frame, so the two
        // clocks drift apart everywhere except in step with the first case.
        auto wallFrame = [&] {
            advanceClock(c.wallMsPerFrame);
            frame();
        };
        for (int dragIndex = 0; dragIndex < 3; ++dragIndex) {
            float y = 12;
            touch('b', 30, y);
            for (int f = 0; f < 4; ++f) {
                wallFrame();
                // Three events of 2 points cover the same way as one of 6; no time passes between
                // them, as they belong to one frame.
                for (int e = 0; e < c.eventsPerFrame; ++e) touch('m', 30, y += 6.f / c.eventsPerFrame);
            }
            touch('e', 30, y);
            ASSERT_TRUE(view->isAutoScrolling()) << "drag " << dragIndex << " glides";
            // Lets each glide run out before the next drag, so that differences would add up over
            // three glides. The limit keeps a glide without an end from hanging the test.
            for (int f = 0; f < 600 && view->isAutoScrolling(); ++f) wallFrame();
            ASSERT_FALSE(view->isAutoScrolling());
        }
        // The drags alone move 3 x 24 = 72 points; requiring 100 more proves that the glides took
        // part, as equal results without them would show nothing.
        EXPECT_GT(innerY(view) - start, 3 * 24.f + 100.f) << "the glides carried the palette on";
        // The item under the window's centre (y = 30, 20 above the view's bottom).
        landedOn.push_back(static_cast<int>(std::floor((20.f - innerY(view)) / kItemHeight)));
        view->removeFromParent();
    }
    // Starts at 1, since every case is compared with the first.
    for (size_t i = 1; i < landedOn.size(); ++i) EXPECT_EQ(landedOn[i], landedOn[0]) << cases[i].name;
}

// --- Child touches -----------------------------------------------------------

class ScrollViewChildTouchTest : public ScrollViewTest {
protected:
    // A 30 x 20 button covering y 15..35 of the window.
    Button* addButton(ScrollView* view) {
        Button* button = Button::create();
        button->ignoreContentAdaptWithSize(false);
        button->setContentSize(Size(30, 20));
        // The position is the button's centre. With the container at y = -30 in a view at (10, 10)
        // it lands at (30, 25) in the window, so the button covers x 15 to 45.
        button->setPosition(Vec2(20, 45)); // container at y = -30
        button->addClickEventListener([this](Ref*) { ++clicks; });
        view->addChild(button);
        return button;
    }
    // Counts the clicks of all buttons made by addButton; a test with several cases has to reset
    // it.
    int clicks = 0;
};

TEST_F(ScrollViewChildTouchTest, SmallMovesStayWithTheButtonLargerOnesScroll) {
    // Whether the view takes a touch from the button depends on the distance along the axes it
    // scrolls. The vertical view ignores sideways movement, so (6, 7) counts as 7 and stays below
    // the limit, while BOTH measures (5, 6) as about 7.8 and takes over. NONE leaves the touch
    // with the button even at 12 points.
    struct Case {
        const char* name;
        Direction direction;
        Vec2 to;
        bool takenOver;
    };
    // 0.04375 inch at 163 dpi is 7.13 points.
    const Case cases[] = {
        {"vertical, 6 points (0.037 inch)", Direction::VERTICAL, {30, 26}, false},
        {"vertical, 6 points sideways and 7 down", Direction::VERTICAL, {36, 27}, false},
        {"vertical, 9 points", Direction::VERTICAL, {30, 29}, true},
        {"vertical, 12 points sideways", Direction::VERTICAL, {42, 20}, false},
        {"both, 5 and 6 points", Direction::BOTH, {25, 26}, true},
        {"none, 12 points", Direction::NONE, {30, 32}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        events.clear();
        // The content is larger than the view on both axes, so every direction has room to move,
        // and its height of 70 gives the y of -30 that addButton relies on.
        ScrollView* view = makeView(Size(40, 40), Size(80, 70), c.direction, Vec2(10, 10));
        record(view);
        Button* button = addButton(view);
        const Vec2 start = view->getInnerContainerPosition();
        touch('b', 30, 20);
        EXPECT_TRUE(button->isHighlighted());
        moveAfter(200, c.to.x, c.to.y);
        EXPECT_EQ(button->isHighlighted(), !c.takenOver);
        EXPECT_EQ(view->isScrolling(), c.takenOver);
        // On taking over, the view applies the whole distance since the press, not just the part
        // beyond the limit: 9 points of touch move the container by 9.
        if (c.takenOver)
            EXPECT_TRUE(at(view->getInnerContainerPosition(), start + view->flattenByDirection(c.to - Vec2(30, 20))));
        else
            EXPECT_TRUE(at(view->getInnerContainerPosition(), start));
        endAfter(200, c.to.x, c.to.y);
        // Each end point still lies on the button, so a touch the view left alone ends as a click,
        // and one it took over must not.
        EXPECT_EQ(clicks, c.takenOver ? 0 : 1);
        EXPECT_EQ(count("SCROLLING_ENDED"), c.takenOver ? 1 : 0);
        EXPECT_FALSE(button->isHighlighted());
        view->removeFromParent();
    }
}

// NONE does not take touches from a child, as the test above shows, but a touch on the view itself
// drags it freely on both axes.
TEST_F(ScrollViewChildTouchTest, DirectionNoneDragsBothAxesAndHasBothBars) {
    ScrollView* view = makeView(Size(40, 40), Size(80, 80), Direction::NONE, Vec2(10, 10));
    EXPECT_NE(view->getVerticalScrollBar(), nullptr);
    EXPECT_NE(view->getHorizontalScrollBar(), nullptr);
    EXPECT_TRUE(at(view->getInnerContainerPosition(), Vec2(0, -40)));
    // Nothing but the empty container is under this point, so there is no limit to pass before the
    // drag begins.
    touch('b', 40, 20);
    moveAfter(200, 35, 26);
    EXPECT_TRUE(at(view->getInnerContainerPosition(), Vec2(-5, -34)));
    touch('e', 35, 26);
}

// --- Callbacks that remove the view ----------------------------------------

TEST_F(ScrollViewTest, ACallbackMayRemoveTheView) {
    // Each case names the event on which the listener removes the view, and the action that brings
    // that event about.
    struct Case {
        const char* name;
        EventType removeOn;
        std::function<void(ScrollView*)> run;
    };
    const Case cases[] = {
        {"during a drag", EventType::CONTAINER_MOVED,
         [this](ScrollView*) {
             // The first move already removes the view; the second move and the release are sent
             // on purpose, to a touch whose view has gone.
             touch('b', 30, 12);
             moveAfter(10, 30, 20);
             moveAfter(10, 30, 28);
             touch('e', 30, 28);
         }},
        {"when the drag ends", EventType::SCROLLING_ENDED,
         [this](ScrollView*) {
             touch('b', 30, 12);
             moveAfter(10, 30, 20);
             endAfter(10, 30, 28);
             // The quick drag would have started a glide on release, so these frames check that
             // nothing goes on running for the removed view.
             frames(3);
         }},
        {"when an auto scroll arrives", EventType::AUTOSCROLL_ENDED,
         [this](ScrollView* v) {
             v->scrollToBottom(0.1f, true);
             frames(10);
         }},
        {"on a bounce", EventType::BOUNCE_BOTTOM, [](ScrollView* v) { v->jumpToPercentVertical(150); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollView* view = makeView(Size(40, 40), Size(40, 200), Direction::VERTICAL, Vec2(10, 10));
        view->setBounceEnabled(true);
        // Once the pool has let go, removing the view from its parent destroys it while its own
        // callback is still running, which is the situation under test.
        frame(); // empties the autorelease pool
        int removals = 0;
        const EventType removeOn = c.removeOn;
        view->addEventListener([&removals, removeOn](Ref* sender, EventType type) {
            if (type != removeOn) return;
            auto* self = static_cast<ScrollView*>(sender);
            // More events may follow from the same call after the removal; without a parent they
            // are ignored, so the view is removed and counted once.
            if (self->getParent()) {
                ++removals;
                self->removeFromParent();
            }
        });
        c.run(view); // the scene holds the only reference
        EXPECT_EQ(removals, 1);
        // Further frames must get by without the view.
        frames(2);
    }
}

// --- Cloning -----------------------------------------------------------------

TEST_F(ScrollViewTest, CloneCopiesSettingsBarsChildrenAndCallbacks) {
    // Every setting below is given a value that differs from a new view's, so that a setting the
    // clone leaves out shows up.
    ScrollView* model = makeView(Size(100, 100), Size(300, 400), Direction::BOTH);
    model->setBounceEnabled(true);
    model->setInnerContainerPosition(Vec2(-50, -150));
    model->setScrollBarWidth(6.f);
    model->setScrollBarAutoHideEnabled(false);
    model->setScrollBarAutoHideTime(0.5f);
    // Set on the model's vertical bar alone, while the checks below expect the colour on both bars
    // of the copy.
    model->getVerticalScrollBar()->setColor(Color3B(1, 2, 3));
    // The margins differ between the bars, which would reveal a copy that gives both bars the same
    // ones.
    model->getVerticalScrollBar()->setPositionFromCorner(Vec2(5, 7));
    model->getHorizontalScrollBar()->setPositionFromCorner(Vec2(9, 11));
    auto* kid = ui::Widget::create();
    kid->setName("kid");
    model->addChild(kid);
    int calls = 0;
    model->addEventListener([&calls](Ref*, EventType) { ++calls; });

    auto* copy = dynamic_cast<ScrollView*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDirection(), Direction::BOTH);
    EXPECT_TRUE(copy->isBounceEnabled());
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_TRUE(widget_test::sameSize(copy->getInnerContainerSize(), Size(300, 400)));
    EXPECT_TRUE(at(copy->getInnerContainerPosition(), Vec2(-50, -150)));
    ASSERT_NE(copy->getChildByName("kid"), nullptr);
    // The child is copied, not shared or moved out of the model.
    EXPECT_NE(copy->getChildByName("kid"), kid);
    EXPECT_EQ(copy->getChildByName("kid")->getParent(), copy->getInnerContainer());

    for (ScrollViewBar* bar : {copy->getVerticalScrollBar(), copy->getHorizontalScrollBar()}) {
        ASSERT_NE(bar, nullptr);
        EXPECT_NEAR(bar->getWidth(), 6.f, 1e-4f);
        EXPECT_EQ(bar->getColor(), Color3B(1, 2, 3));
        EXPECT_FALSE(bar->isAutoHideEnabled());
        EXPECT_FLOAT_EQ(bar->getAutoHideTime(), 0.5f);
    }
    EXPECT_EQ(copy->getVerticalScrollBar()->getPositionFromCorner(), Vec2(5, 7));
    EXPECT_EQ(copy->getHorizontalScrollBar()->getPositionFromCorner(), Vec2(9, 11));

    // Events from before this point are not counted, so the jump alone proves that the copy calls
    // the model's listener.
    calls = 0;
    copy->jumpToBottom();
    EXPECT_GT(calls, 0);

    // Bars turned off travel too.
    model->setScrollBarEnabled(false);
    auto* bare = dynamic_cast<ScrollView*>(model->clone());
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->isScrollBarEnabled());
    EXPECT_EQ(bare->getVerticalScrollBar(), nullptr);
    EXPECT_EQ(bare->getHorizontalScrollBar(), nullptr);
}

// Bars exist only for the directions a view can scroll, and only while they are switched on.
TEST_F(ScrollViewTest, ScrollBarsFollowDirectionAndSwitch) {
    struct Case {
        Direction direction;
        bool vertical, horizontal;
    };
    const Case cases[] = {{Direction::VERTICAL, true, false},
                          {Direction::HORIZONTAL, false, true},
                          {Direction::BOTH, true, true},
                          {Direction::NONE, true, true}};
    // One view goes through all directions, so each change has to remove the bar that is no longer
    // needed as well as add the new one.
    ScrollView* view = makeView(Size(100, 100), Size(300, 400), Direction::VERTICAL);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        view->setDirection(c.direction);
        EXPECT_EQ(view->getVerticalScrollBar() != nullptr, c.vertical);
        EXPECT_EQ(view->getHorizontalScrollBar() != nullptr, c.horizontal);
    }
    view->setScrollBarEnabled(false);
    EXPECT_EQ(view->getVerticalScrollBar(), nullptr);
    EXPECT_EQ(view->getHorizontalScrollBar(), nullptr);
    // A change of direction while the bars are off must not bring them back; turning them on then
    // builds the bars for the new direction.
    view->setDirection(Direction::BOTH);
    EXPECT_EQ(view->getVerticalScrollBar(), nullptr);
    view->setScrollBarEnabled(true);
    EXPECT_NE(view->getVerticalScrollBar(), nullptr);
    EXPECT_NE(view->getHorizontalScrollBar(), nullptr);
}

// --- Drawing -----------------------------------------------------------------

TEST_F(ScrollViewTest, DrawsOnlyInsideItsWindow) {
    // 32 x 32 window at (16, 16); a red 32 x 96 container with a green block at its
    // bottom, which starts out below the window.
    ScrollView* view = makeView(Size(32, 32), Size(32, 96), Direction::VERTICAL, Vec2(16, 16));
    // A bar lies over the content and would tint the pixels read below.
    view->setScrollBarEnabled(false);
    Layout* inner = view->getInnerContainer();
    inner->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    inner->setBackGroundColor(Color3B(255, 0, 0));
    Layout* block = Layout::create();
    block->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    block->setBackGroundColor(Color3B(0, 255, 0));
    block->setContentSize(Size(32, 32));
    // In the window the container reaches from y = -48 to 48 at first and the block from -48 to
    // -16, so the view's own area, 16 to 48, shows plain red.
    view->addChild(block);

    frame();
    EXPECT_TRUE(sameColour(pixelAt(32, 32), kRed));
    EXPECT_TRUE(sameColour(pixelAt(32, 8), kBlack)); // red container below the window
    EXPECT_TRUE(sameColour(pixelAt(8, 32), kBlack));

    // Now the container covers y 16 to 112 with the block exactly filling the window; the red
    // above 48 must be cut off.
    view->jumpToBottom();
    frame();
    EXPECT_TRUE(sameColour(pixelAt(32, 32), kGreen));
    EXPECT_TRUE(sameColour(pixelAt(32, 56), kBlack)); // red container above the window
    EXPECT_TRUE(sameColour(pixelAt(32, 8), kBlack));
}
