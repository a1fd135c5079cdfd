/*
 * Tests how a paged view sizes its pages and picks the page to settle on after a touch. A test
 * builds a view through pages(), plays a list of timed touch steps through drag(), then lets
 * frames pass with run() so that the automatic scroll can finish. The container's position tells
 * where the view stands: page i of a horizontal view is centred at x = -i * width. Time matters as
 * much as distance, because a fast release turns a page while a slow one settles on the nearest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ember/core/ObjectFactory.h"
#include "ember/widgets/PageView.h"
#include "ember/widgets/WidgetClasses.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::PageView;
using ember::ui::ScrollView;
using ember::ui::Widget;

using widget_test::near;
using widget_test::Step;

namespace {

// Four steps 10 ms apart of `step` points each along (dx, dy), released where the
// last one ended: 800 points per second for a step of 8.
std::vector<Step> flick(float x, float y, float dx, float dy, float step = 8) {
    // The first entry is the press, the next three are moves and the repeated last one is the
    // release, which so adds neither distance nor time. With a step of 8 the finger travels 24
    // points in 30 ms.
    std::vector<Step> steps{{x, y, 0}};
    for (int i = 1; i <= 3; ++i) steps.push_back({x + dx * step * i, y + dy * step * i, 10 * i});
    steps.push_back(steps.back());
    return steps;
}

class PageViewTest : public widget_test::WidgetSceneFixture {
protected:
    PageView* pages(const Size& size, int count, bool vertical = false) {
        PageView* view = PageView::create();
        if (vertical) view->setDirection(ScrollView::Direction::VERTICAL);
        view->setContentSize(size);
        for (int i = 0; i < count; ++i) {
            Widget* page = Widget::create();
            // The pages start at 10 x 10, unlike any view size used here, so a page that ends up
            // at the view's size was resized by the view.
            page->setContentSize(Size(10, 10));
            view->addPage(page);
        }
        scene->addChild(view);
        frame();
        return view;
    }

    void drag(const std::vector<Step>& steps) {
        // Starting from the first step's own time means that a drag beginning at 1000 ms does not
        // play a second of frames before its press. Steps with equal times run no frame between
        // them.
        int64_t last = steps.empty() ? 0 : steps.front().ms;
        for (size_t i = 0; i < steps.size(); ++i) {
            // The time between two steps passes as a frame: the views measure drags by frames.
            if (steps[i].ms > last) frame(static_cast<float>(steps[i].ms - last) / 1000.f);
            last = steps[i].ms;
            // The first step presses, the last releases and those between move. Two steps thus
            // make a press and a release with no move, which the stale-index test relies on; a
            // single step would press and not release.
            const char phase = i == 0 ? 'b' : (i + 1 == steps.size() ? 'e' : 'm');
            touch(phase, steps[i].x, steps[i].y);
        }
    }

    void run(float seconds) {
        // Rounds to whole frames at 60 a second: 0.5 runs 30 frames, 1 runs 60.
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) frame();
    }
};

TEST_F(PageViewTest, StartsHorizontalCentredWithoutScrollBars) {
    PageView* view = PageView::create();
    EXPECT_EQ(view->getDescription(), "PageView");
    EXPECT_EQ(view->getDirection(), ScrollView::Direction::HORIZONTAL);
    EXPECT_EQ(view->getMagneticType(), ui::ListView::MagneticType::CENTER);
    EXPECT_FALSE(view->isScrollBarEnabled());
    EXPECT_EQ(view->getVerticalScrollBar(), nullptr);
    EXPECT_EQ(view->getHorizontalScrollBar(), nullptr);
    EXPECT_EQ(view->getCurrentPageIndex(), -1);

    ui::registerWidgetClasses();
    EXPECT_NE(dynamic_cast<PageView*>(ObjectFactory::getInstance()->createObject("PageView")), nullptr);
}

TEST_F(PageViewTest, PagesTakeTheViewSize) {
    PageView* view = pages(Size(300, 60), 3);
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(900, 60)));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(widget_test::sameSize(view->getItem(i)->getContentSize(), Size(300, 60)));
        EXPECT_EQ(view->getItem(i)->getLeftBoundary(), 300.f * i);
    }
    // A new view size resizes every page in the next frame.
    view->setContentSize(Size(200, 50));
    frame();
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(600, 50)));
    EXPECT_TRUE(widget_test::sameSize(view->getItem(2)->getContentSize(), Size(200, 50)));
    EXPECT_EQ(view->getItem(2)->getLeftBoundary(), 400.f);
}

TEST_F(PageViewTest, FlickLeftTurnsOnePageAndFlickRightFromTheFirstStays) {
    PageView* view = pages(Size(300, 60), 3);
    drag(flick(60, 30, -1, 0));
    // The index is already 1 at release, with the container just 24 points along and the page
    // still to be scrolled in. 24 is far less than half of 300, so it is the speed that turns the
    // page, not the distance.
    EXPECT_TRUE(near(view->getInnerContainerPosition().x, -24));
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    run(1);
    EXPECT_TRUE(near(view->getInnerContainerPosition().x, -300));
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_EQ(view->getCurrentPageIndex(), 1);

    view->jumpToLeft();
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    drag(flick(10, 30, 1, 0));
    run(1);
    EXPECT_TRUE(near(view->getInnerContainerPosition().x, 0));
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
}

TEST_F(PageViewTest, FlickFromTheLastPageReCentresIt) {
    PageView* view = pages(Size(60, 60), 3);
    view->jumpToRight();
    // Three pages of 60 make 180 points, and the view shows 60 of them, so the container can go no
    // further than 60 - 180 = -120. A flick to the left finds no fourth page and has to come back
    // here.
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-120, 0));
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
    drag(flick(50, 30, -1, 0));
    run(1);
    EXPECT_TRUE(near(view->getInnerContainerPosition().x, -120));
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
}

TEST_F(PageViewTest, FlickBackTowardsTheCurrentPageReCentresIt) {
    PageView* view = pages(Size(60, 60), 3);
    view->jumpToPercentHorizontal(50);
    ASSERT_EQ(view->getCurrentPageIndex(), 1);
    // Slowly 40 points left, then a flick of 600 points per second back to the right that
    // still ends left of page 1: it re-centres page 1 instead of turning to page 0.
    drag({{55, 30, 0}, {15, 30, 600}, {21, 30, 610}, {27, 30, 620}, {33, 30, 630}, {39, 30, 640}, {39, 30, 640}});
    // Page 1 is centred at -60; 40 points left and 24 back give -60 - 40 + 24 = -76. That is 16
    // points from page 1 and 44 from page 2.
    EXPECT_TRUE(near(view->getInnerContainerPosition().x, -76));
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    run(1);
    EXPECT_TRUE(near(view->getInnerContainerPosition().x, -60));
}

TEST_F(PageViewTest, SlowDragCentresTheNearerPage) {
    struct Case {
        float dragBy;
        float expectedX;
        int64_t page;
    };
    // The turning point is half a page, 30 points: 25 falls back to page 0, 35 goes on to page 1
    // at -60.
    const Case cases[] = {{25, 0, 0}, {35, -60, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragBy);
        PageView* view = pages(Size(60, 60), 3);
        // Half a second for the one step: no velocity, whatever the distance.
        drag({{55, 30, 0}, {55 - c.dragBy, 30, 600}, {55 - c.dragBy, 30, 600}});
        run(0.5f);
        // The centring scroll is still under way after 30 frames and has arrived after 60, so a
        // shorter wait would read a position in between.
        EXPECT_TRUE(view->isAutoScrolling());
        run(0.5f);
        EXPECT_TRUE(near(view->getInnerContainerPosition().x, c.expectedX));
        EXPECT_EQ(view->getCurrentPageIndex(), c.page);
        scene->removeChild(view);
    }
}

TEST_F(PageViewTest, VerticalPagesTurnWithUpwardAndDownwardFlicks) {
    PageView* view = pages(Size(60, 60), 3, true);
    EXPECT_TRUE(widget_test::sameSize(view->getInnerContainerSize(), Size(60, 180)));
    // Page 0 is at the top and y grows upwards, so the start is 60 - 180 = -120 rather than 0. An
    // upward flick raises the container towards 0 and brings in the next page.
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -120));
    EXPECT_EQ(view->getCurrentPageIndex(), -1); // nothing has moved or pressed yet

    drag(flick(30, 10, 0, 1));
    run(1);
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, -60));
    EXPECT_EQ(view->getCurrentPageIndex(), 1);

    drag(flick(30, 50, 0, -1));
    run(1);
    EXPECT_TRUE(near(view->getInnerContainerPosition().y, -120));
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
}

TEST_F(PageViewTest, FastReleaseWithAStaleIndexReCentresTheNearestPage) {
    PageView* view = pages(Size(60, 60), 3);
    drag({{30, 30, 0}, {30, 30, 0}}); // the first press of the view's life
    view->jumpToRight();
    ASSERT_EQ(view->getCurrentPageIndex(), 2);
    // Removed from the back: taking out item 1 first would move the last page to index 1 and leave
    // nothing at index 2. One page remains while the index still says 2.
    view->removeItem(2);
    view->removeItem(1);
    frame();
    ASSERT_EQ(view->getCurrentPageIndex(), 2); // the container moved without a scroll
    // A release 24 points from the press 30 ms later: fast, with no move step to refresh the index.
    drag({{50, 30, 1000}, {26, 30, 1030}});
    run(1);
    EXPECT_TRUE(near(view->getInnerContainerPosition().x, 0));
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
}

TEST_F(PageViewTest, CloneKeepsPagesAndState) {
    PageView* model = pages(Size(60, 60), 3);
    int events = 0;
    model->addWidgetEventListener([&events](Ref*, int) { ++events; });
    model->jumpToRight();
    auto* copy = dynamic_cast<PageView*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getItems().size(), 3u);
    EXPECT_EQ(copy->getCurrentPageIndex(), 2);
    EXPECT_EQ(copy->getMagneticType(), ui::ListView::MagneticType::CENTER);
    EXPECT_FALSE(copy->isScrollBarEnabled());
    scene->removeChild(model);
    scene->addChild(copy);
    frame();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(widget_test::sameSize(copy->getItem(i)->getContentSize(), Size(60, 60)));
        EXPECT_EQ(copy->getItem(i)->getLeftBoundary(), 60.f * i);
    }
    events = 0;
    copy->jumpToRight();
    EXPECT_GT(events, 0); // the copied widget-event callback hears the move
    // The callback holds a reference to the local counter, and the copy is still in the scene when
    // this function returns. Without clearing it, a later event would write to a variable that is
    // gone.
    copy->addWidgetEventListener(nullptr);
}

} // namespace
