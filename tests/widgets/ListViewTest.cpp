/*
 * Checks how a ListView stacks its items, aligns and edits them, jumps, snaps to items under
 * magnetic scrolling, reports selection and clones itself. Items are pushed first and laid out by
 * the next frame, or by a jump; that pass sets margins, z-order and the size of the inner
 * container, which the tests then compare with worked positions. Scrolling is driven by drag(),
 * which plays touches with timed frames between them, and by run(), which lets automatic scrolls
 * play out. Positions are the container's offset in the view: with content taller than the view,
 * the top of the list shows at view height minus content height.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/ObjectFactory.h"
#include "ember/scene/Node.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/LayoutParameter.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/WidgetClasses.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Button;
using ember::ui::LinearLayoutParameter;
using ember::ui::ListView;
using ember::ui::ScrollView;
using ember::ui::Widget;
using Gravity = ember::ui::ListView::Gravity;
using LinearGravity = ember::ui::LinearLayoutParameter::LinearGravity;

using widget_test::near;
using widget_test::Step;

namespace {

// The widget has no parent and no layout parameter yet; a list supplies the parameter when the
// item is pushed.
Widget* item(float width, float height) {
    Widget* widget = Widget::create();
    widget->setContentSize(Size(width, height));
    return widget;
}

// Gives null both for a widget without a parameter and for one with another kind, so a null result
// means the list cannot place the widget linearly.
LinearLayoutParameter* linear(Widget* widget) {
    return dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
}

class ListViewTest : public widget_test::WidgetSceneFixture {
protected:
    // The items are pushed but not yet laid out on return. Callers run a frame before they read
    // positions, unless the state before layout is what they test.
    ListView* list(const Size& size, int items, const Size& itemSize, float margin = 0.f) {
        ListView* view = ListView::create();
        view->setContentSize(size);
        view->setItemMargin(margin);
        for (int i = 0; i < items; ++i) view->pushBackCustomItem(item(itemSize.width, itemSize.height));
        scene->addChild(view);
        return view;
    }

    // Press at the first step, move through the middle ones, release at the last.
    void drag(const std::vector<Step>& steps) {
        // Starting from the first step's own time means no frame runs before the press.
        int64_t last = steps.empty() ? 0 : steps.front().ms;
        for (size_t i = 0; i < steps.size(); ++i) {
            // The time between two steps passes as a frame: the views measure drags by frames.
            if (steps[i].ms > last) frame(static_cast<float>(steps[i].ms - last) / 1000.f);
            last = steps[i].ms;
            // A list of one step gives a press without a release. Tests repeat the last step to
            // release at the same moment: for times 0, 600, 600 this presses, runs one frame of
            // 0.6 s, moves, and releases with no frame in between.
            const char phase = i == 0 ? 'b' : (i + 1 == steps.size() ? 'e' : 'm');
            touch(phase, steps[i].x, steps[i].y);
        }
    }

    void run(float seconds) {
        // Counts 60 frames to the second, so 0.5 s is 30 frames. Rounding keeps a product that
        // lands just under a whole number from losing a frame.
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) frame();
    }
};

TEST_F(ListViewTest, NextFrameStacksItemsFromTheTopWithTheMargin) {
    ListView* view = list(Size(60, 100), 3, Size(20, 40), 10);
    // Pushing gives every item the margin until the layout runs.
    EXPECT_EQ(linear(view->getItem(0))->getMargin().top, 10.f);

    frame();
    // Three items of 40 and two gaps of 10 make 140. The view is 100 high, so its top shows with
    // the container at 100 - 140 = -40.
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(60, 140)));
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -40));
    // The layout pass clears the first item's margin, because margins stand between items and not
    // before the first. Going down from 140, the bottoms are 140 - 40 = 100, 100 - 10 - 40 = 50
    // and 50 - 10 - 40 = 0.
    const float tops[] = {0, 10, 10};
    const float bottoms[] = {100, 50, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Widget* entry = view->getItem(i);
        const auto& margin = linear(entry)->getMargin();
        EXPECT_EQ(margin.left, 0.f);
        EXPECT_EQ(margin.top, tops[i]);
        EXPECT_EQ(margin.right, 0.f);
        EXPECT_EQ(margin.bottom, 0.f);
        EXPECT_EQ(entry->getBottomBoundary(), bottoms[i]);
        EXPECT_EQ(entry->getLocalZOrder(), i);
    }

    // A new margin re-lays the list in the next frame, keeping its top in place.
    view->setItemMargin(20);
    frame();
    // Two gaps of 20 give 120 + 40 = 160, and the top is held by moving the container to 100 - 160
    // = -60.
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(60, 160)));
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -60));
    EXPECT_EQ(view->getItem(2)->getBottomBoundary(), 0.f);
}

TEST_F(ListViewTest, ListShorterThanTheViewKeepsTheViewSize) {
    ListView* view = list(Size(60, 100), 2, Size(20, 40));
    frame();
    // The items take up 80 of the 100 points. The container does not shrink below the view, and
    // the items hang from its top at 100 and 60.
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(60, 100)));
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    EXPECT_EQ(view->getItem(0)->getTopBoundary(), 100.f);
    EXPECT_EQ(view->getItem(1)->getTopBoundary(), 60.f);

    // Nothing to scroll: a drag leaves the container where it is.
    drag({{30, 20, 0}, {30, 40, 100}, {30, 40, 100}});
    // Six frames give a bounce or leftover inertia time to show before the position is checked.
    run(0.1f);
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
}

TEST_F(ListViewTest, GravityAlignsItemsAcrossTheDirection) {
    struct Case {
        ScrollView::Direction direction;
        Gravity gravity;
        LinearGravity linear;
        // With 20-point items in a 60-point view, the far edge is 60 - 20 = 40 and the centre (60
        // - 20) / 2 = 20.
        float across; // left edge (vertical) or bottom edge (horizontal) of each item
    };
    const Case cases[] = {
        {ScrollView::Direction::VERTICAL, Gravity::LEFT, LinearGravity::LEFT, 0},
        {ScrollView::Direction::VERTICAL, Gravity::RIGHT, LinearGravity::RIGHT, 40},
        {ScrollView::Direction::VERTICAL, Gravity::CENTER_HORIZONTAL, LinearGravity::CENTER_HORIZONTAL, 20},
        {ScrollView::Direction::HORIZONTAL, Gravity::TOP, LinearGravity::TOP, 40},
        {ScrollView::Direction::HORIZONTAL, Gravity::BOTTOM, LinearGravity::BOTTOM, 0},
        {ScrollView::Direction::HORIZONTAL, Gravity::CENTER_VERTICAL, LinearGravity::CENTER_VERTICAL, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.gravity));
        ListView* view = ListView::create();
        // Direction, gravity and margin are set before the items are pushed and the view is shown,
        // so one frame lays out the finished setup.
        view->setDirection(c.direction);
        view->setContentSize(Size(60, 60));
        view->setGravity(c.gravity);
        view->setItemMargin(10);
        for (int i = 0; i < 3; ++i) view->pushBackCustomItem(item(20, 20));
        scene->addChild(view);
        frame();
        const bool vertical = c.direction == ScrollView::Direction::VERTICAL;
        // Along the direction the content is 3 * 20 + 2 * 10 = 80; across it the container keeps
        // the view's 60.
        EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), vertical ? Size(60, 80) : Size(80, 60)));
        // A vertical list starts at its top, 60 - 80 = -20, while a horizontal one starts at its
        // left edge, 0.
        EXPECT_EQ(view->getInnerContainerPosition(), vertical ? Vec2(0, -20) : Vec2(0, 0));
        for (int i = 0; i < 3; ++i) {
            Widget* entry = view->getItem(i);
            EXPECT_EQ(linear(entry)->getGravity(), c.linear);
            if (vertical) {
                EXPECT_EQ(entry->getLeftBoundary(), c.across);
                // Neighbours are 20 + 10 = 30 apart, counted down from the container's top at 80.
                EXPECT_EQ(entry->getTopBoundary(), 80.f - 30.f * i);
            } else {
                EXPECT_EQ(entry->getBottomBoundary(), c.across);
                EXPECT_EQ(entry->getLeftBoundary(), 30.f * i);
                EXPECT_EQ(linear(entry)->getMargin().left, i == 0 ? 0.f : 10.f);
            }
        }
        scene->removeChild(view);
    }
}

// LEFT says nothing about placement across a horizontal list, yet it is stored on the items as it
// was set.
TEST_F(ListViewTest, TurningHorizontalRelaysItemsAndKeepsMeaninglessGravity) {
    ListView* view = list(Size(60, 60), 3, Size(20, 20), 10);
    view->setGravity(Gravity::LEFT);
    // This frame lays the items out vertically first, so the turn has old top margins to clear.
    frame();
    view->setDirection(ScrollView::Direction::HORIZONTAL);
    frame();
    EXPECT_EQ(view->getLayoutType(), ui::Layout::Type::HORIZONTAL);
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(80, 60)));
    for (int i = 0; i < 3; ++i) {
        Widget* entry = view->getItem(i);
        EXPECT_EQ(linear(entry)->getGravity(), LinearGravity::LEFT);
        // The gap moves from the top margin to the left one, and the first item again has none.
        EXPECT_EQ(linear(entry)->getMargin().left, i == 0 ? 0.f : 10.f);
        EXPECT_EQ(linear(entry)->getMargin().top, 0.f);
        EXPECT_EQ(entry->getLeftBoundary(), 30.f * i);
    }
}

TEST_F(ListViewTest, ItemsAreFoundAndRemovedOnlyWithinBounds) {
    ListView* view = list(Size(60, 100), 3, Size(20, 40));
    Widget* first = view->getItem(0);
    Widget* second = view->getItem(1);
    Widget* third = view->getItem(2);
    Node* decoration = Node::create();
    view->addChild(decoration); // a child that is no item
    EXPECT_EQ(view->getItems().size(), 3u);
    // Children include the decoration, while items are just the widgets pushed as such.
    EXPECT_EQ(view->getChildrenCount(), 4u);

    EXPECT_EQ(view->getItem(-1), nullptr);
    EXPECT_EQ(view->getItem(3), nullptr);
    EXPECT_EQ(view->getIndex(nullptr), -1);
    // This widget was never pushed, so the search ends without a match and gives -1, as it does
    // for null.
    EXPECT_EQ(view->getIndex(item(1, 1)), -1);
    EXPECT_EQ(view->getIndex(third), 2);

    // Indices past either end are ignored and leave the list as it was.
    view->removeItem(5);
    view->removeItem(-1);
    EXPECT_EQ(view->getItems().size(), 3u);

    view->removeItem(1);
    EXPECT_EQ(view->getItems().size(), 2u);
    EXPECT_EQ(view->getIndex(third), 1);
    EXPECT_EQ(view->getIndex(second), -1);
    EXPECT_EQ(view->getChildrenCount(), 3u);
    // Indices change at once on removal, but positions and z-order follow in the next frame: the
    // third item moves up into the gap, to 100 - 40 = 60.
    frame();
    EXPECT_EQ(first->getTopBoundary(), 100.f);
    EXPECT_EQ(third->getTopBoundary(), 60.f);
    EXPECT_EQ(third->getLocalZOrder(), 1);

    // Removes the decoration too, since it clears children and not just items.
    view->removeAllChildren();
    EXPECT_TRUE(view->getItems().empty());
    EXPECT_EQ(view->getChildrenCount(), 0u);
    // The layout pass must cope with a list that has just become empty.
    frame();
}

TEST_F(ListViewTest, RefusesNullAndAlreadyParentedItems) {
    ListView* view = list(Size(60, 100), 1, Size(20, 40));
    ListView* other = list(Size(60, 100), 0, Size(0, 0));
    view->pushBackCustomItem(nullptr);
    view->addChild(nullptr);
    // The item already has a parent, so the second list must refuse it, and the first must keep
    // it.
    other->pushBackCustomItem(view->getItem(0));
    EXPECT_EQ(view->getItems().size(), 1u);
    EXPECT_TRUE(other->getItems().empty());
    EXPECT_EQ(other->getChildrenCount(), 0u);
    // Items hang from the inner container, not from the view itself.
    EXPECT_EQ(view->getItem(0)->getParent(), view->getInnerContainer());
}

TEST_F(ListViewTest, ItemWithAnotherKindOfParameterGetsALinearOne) {
    ListView* view = list(Size(60, 100), 1, Size(20, 40));
    Widget* odd = item(20, 40);
    // A relative parameter carries no linear gravity for the list to set, so the list has to
    // replace it before placing the item.
    odd->setLayoutParameter(ui::RelativeLayoutParameter::create());
    view->pushBackCustomItem(odd);
    frame();
    ASSERT_NE(linear(odd), nullptr);
    // The item was placed second, under the first: 100 - 40 = 60.
    EXPECT_EQ(odd->getTopBoundary(), 60.f);
}

TEST_F(ListViewTest, JumpsLayTheListOutFirst) {
    ListView* view = ListView::create();
    view->setContentSize(Size(60, 100));
    view->setItemMargin(10);
    scene->addChild(view);
    // Laying out the empty list first leaves a container of view size. The items pushed next are
    // still waiting for layout when the jump comes.
    frame();
    for (int i = 0; i < 3; ++i) view->pushBackCustomItem(item(20, 40));
    view->jumpToBottom();
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(60, 140)));
    // At the bottom the container's lower edge meets the view's, so the offset is 0. A jump that
    // used the old container size would not yield the 140 checked above.
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    EXPECT_EQ(view->getItem(2)->getBottomBoundary(), 0.f);

    view->pushBackCustomItem(item(20, 40));
    view->jumpToPercentVertical(0);
    // Zero percent is the top. Four items and three gaps make 160 + 30 = 190, so the offset is 100
    // - 190 = -90, which again needs layout before the jump.
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -90));
}

// Five 40-high items in a 60 x 60 window: item centres at 180, 140, 100, 60, 20 in the container.
class MagneticListTest : public ListViewTest {
protected:
    // Returns the list at rest with item 0 in the centre. An item is centred when the container's
    // offset is 30 minus the item's centre, so the resting offsets for items 0 to 4 are -150,
    // -110, -70, -30 and 10.
    ListView* centred() {
        ListView* view = list(Size(60, 60), 5, Size(60, 40));
        frame();
        // The ordinary top position, 60 - 200 = -140, is 10 points short of centring item 0.
        EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -140));
        view->setMagneticType(ListView::MagneticType::CENTER);
        // Gives the list time to settle on its resting offset before a test touches it.
        run(1);
        return view;
    }
};

TEST_F(MagneticListTest, FirstItemCanBeCentredPastTheContainerEdge) {
    ListView* view = centred();
    // The first item's centre sits on the window's centre, the container's top edge inside the window.
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, -150));
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(view->getCenterItemInCurrentView(), view->getItem(0));
    // At -150 the container's top edge is at 50, below the window's 60. With ordinary limits that
    // would be out of bounds, so the range has to be widened for centring.
    EXPECT_EQ(view->getOutOfBoundaryAmount(Vec2::ZERO), Vec2::ZERO);
    // The widened range ends there: 5 more points up would be out.
    EXPECT_TRUE(near(view->getOutOfBoundaryAmount(Vec2(0, -5)).y, 5));
}

TEST_F(MagneticListTest, SlowReleaseCentresTheNearestItemWithAnEasedScroll) {
    ListView* view = centred();
    // 25 points up over 0.6 s: no inertia; item 1 (centre 140) is now nearest the window centre.
    drag({{30, 20, 0}, {30, 45, 600}, {30, 45, 600}});
    // Releasing does not move the container by itself: it is still at -150 + 25, and the automatic
    // scroll has just been started.
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, -125));
    EXPECT_TRUE(view->isAutoScrolling());
    run(0.5f);
    // Quintic ease-out: 1 - 0.5^5 of the 15 points after half the time.
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, -125 + 15 * (1 - 1.f / 32), 0.05f));
    // The other half of the one-second scroll ends at 30 - 140 = -110, which is 15 points away,
    // against 25 points back to item 0.
    run(0.5f);
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, -110));
    EXPECT_EQ(view->getCenterItemInCurrentView(), view->getItem(1));
}

TEST_F(MagneticListTest, FlingIsCorrectedToLandAnItemOnTheCentre) {
    ListView* view = centred();
    // 100 points per second upwards: plain inertia would travel 70 points and stop at -74.
    drag({{30, 20, 0}, {30, 22, 20}, {30, 24, 40}, {30, 26, 60}, {30, 26, 60}});
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, -144));
    // That is 20^(1/4), about 2.11 s, so 2.2 s is enough to finish.
    run(2.2f); // the duration follows the velocity: (100 / 5)^(1/4) s
    EXPECT_FALSE(view->isAutoScrolling());
    // The resting offset closest to -74 is -70, where item 2 is centred; the fling is lengthened
    // to reach it.
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, -70));
    EXPECT_EQ(view->getCenterItemInCurrentView(), view->getItem(2));
}

TEST_F(MagneticListTest, FlingPastTheEndStopsWithTheLastItemCentred) {
    ListView* view = centred();
    // 30 points in 30 ms is 1000 points per second, released at -150 + 30 = -120, enough to carry
    // the list past its end.
    drag({{30, 10, 0}, {30, 20, 10}, {30, 30, 20}, {30, 40, 30}, {30, 40, 30}});
    // By the same rule the scroll lasts (1000 / 5)^(1/4), about 3.76 s.
    run(4);
    // The last item is centred at 30 - 20 = 10, past the ordinary bottom limit of 0, and the fling
    // must not go further.
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, 10));
    EXPECT_EQ(view->getCenterItemInCurrentView(), view->getItem(4));
}

TEST_F(ListViewTest, ButtonItemReportsSelectionUnlessTheListTakesTheDrag) {
    struct Case {
        float moveBy;
        // 0 arrives with the press and 1 with the release. Once the list takes over the drag, the
        // 1 and the button's click are both missing.
        std::vector<int> events;
        int clicks;
    };
    // 0.04375 inch at 163 dpi is 7.13 points.
    const Case cases[] = {{0, {0, 1}, 1}, {5, {0, 1}, 1}, {10, {0}, 0}};
    int clicks = 0;
    std::vector<int> events;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moveBy);
        clicks = 0;
        events.clear();
        ListView* view = ListView::create();
        view->setContentSize(Size(60, 60));
        for (int i = 0; i < 2; ++i) {
            Button* button = Button::create();
            // Keeps the button at the size given below, which the positions rely on.
            button->ignoreContentAdaptWithSize(false);
            button->setContentSize(Size(60, 40));
            button->addClickEventListener([&clicks](Ref*) { ++clicks; });
            view->pushBackCustomItem(button);
        }
        // The scroll codes reach the same callback, each right after the scroll-view callback:
        // set them aside.
        int scrollCode = -1;
        view->addEventListener(
            [&scrollCode](Ref*, ScrollView::EventType type) { scrollCode = static_cast<int>(type); });
        view->addWidgetEventListener([&events, &scrollCode](Ref*, int event) {
            // Scroll codes and selection codes are both plain numbers, so a value alone does not
            // tell them apart. The scroll listener notes its code, the very next match is dropped,
            // and the reset to -1 lets a later selection event with the same number through.
            if (event == scrollCode) {
                scrollCode = -1;
                return;
            }
            events.push_back(event);
        });
        scene->addChild(view);
        frame();
        // Fixes where the press lands: y = 40 in the view is 60 in the container, inside the first
        // button, which spans 40 to 80.
        ASSERT_EQ(view->getInnerContainerPosition(), Vec2(0, -20));

        drag({{30, 40, 0}, {30, 40 - c.moveBy, 50}, {30, 40 - c.moveBy, 60}});
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(clicks, c.clicks);
        // The listeners hold references to locals, and scrollCode ends with this pass of the loop,
        // so they are removed before the view is let go.
        view->addEventListener(nullptr);
        view->addWidgetEventListener(nullptr);
        scene->removeChild(view);
    }
}

TEST_F(ListViewTest, CloneCopiesItemsAndSettingsButNotOtherChildren) {
    ListView* model = list(Size(60, 100), 3, Size(20, 40), 10);
    model->setGravity(Gravity::RIGHT);
    model->setMagneticType(ListView::MagneticType::BOTTOM);
    // A child that is no item; the copy's child count of 3 shows that it was left out.
    model->addChild(Node::create());
    model->getItem(1)->setName("middle");
    frame();

    auto* copy = dynamic_cast<ListView*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDescription(), "ListView");
    EXPECT_EQ(copy->getItemMargin(), 10.f);
    EXPECT_EQ(copy->getGravity(), Gravity::RIGHT);
    EXPECT_EQ(copy->getMagneticType(), ListView::MagneticType::BOTTOM);
    ASSERT_EQ(copy->getItems().size(), 3u);
    EXPECT_EQ(copy->getChildrenCount(), 3u);
    // The copy must own separate items, recognisable by their copied names.
    EXPECT_NE(copy->getItem(1), model->getItem(1));
    EXPECT_EQ(copy->getItem(1)->getName(), "middle");

    // The model leaves the scene first, so that the copy is laid out there without it.
    scene->removeChild(model);
    scene->addChild(copy);
    frame();
    EXPECT_TRUE(widget_test::sameSize(copy->getInnerContainerSize(), Size(60, 140)));
    for (int i = 0; i < 3; ++i) {
        // RIGHT gravity puts the right edges on the view's 60, and the tops step down by 40 + 10
        // from 140: 140, 90, 40.
        EXPECT_EQ(copy->getItem(i)->getRightBoundary(), 60.f);
        EXPECT_EQ(copy->getItem(i)->getTopBoundary(), 140.f - 50.f * i);
    }
}

TEST_F(ListViewTest, FactoryCreatesListsByName) {
    // Puts the widget classes into the factory, so that the lookup by name below can find the
    // list.
    ui::registerWidgetClasses();
    Ref* made = ObjectFactory::getInstance()->createObject("ListView");
    auto* view = dynamic_cast<ListView*>(made);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getDirection(), ScrollView::Direction::VERTICAL);
    EXPECT_EQ(view->getLayoutType(), ui::Layout::Type::VERTICAL);
    EXPECT_TRUE(view->isTouchEnabled());
    EXPECT_EQ(view->getGravity(), Gravity::CENTER_VERTICAL);
    EXPECT_EQ(view->getMagneticType(), ListView::MagneticType::NONE);
}

} // namespace
