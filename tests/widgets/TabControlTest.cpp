/*
 * Tests a tab control that pairs headers with containers, covering layout at the four edges,
 * insertion, selection, zoom, cloning and drawing. Layout and setter tests work on a control
 * outside any scene and read positions and sizes directly, while the touch and drawing tests add
 * it to the scene, tap a header and sample pixels after a frame. Selection ties the parts
 * together: the selected header is zoomed and its container is the one shown. The last test uses a
 * header on its own, without a control.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ember/core/ObjectFactory.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/TabControl.h"
#include "ember/widgets/TabHeader.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Layout;
using ember::ui::TabControl;
using ember::ui::TabHeader;
using widget_test::Journal;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlue;
using widget_test::sameColour;

namespace {


::testing::AssertionResult at(const Vec2& actual, float x, float y) {
    // Allows a small error on each axis, since positions come from float arithmetic, and returns a
    // result object so that a failure prints both points.
    if (std::fabs(actual.x - x) < 1e-4f && std::fabs(actual.y - y) < 1e-4f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << "), expected (" << x << ", " << y
                                         << ")";
}

class TabControlTest : public widget_test::WidgetSceneFixture {
protected:
    // A control with `count` tabs; the tab-selected reports of every header go to the journal.
    TabControl* control(int count) {
        TabControl* tabs = TabControl::create();
        // Each index equals the current tab count, so every call appends. The first tab inserted
        // becomes the selected one, which the tests below rely on.
        for (int i = 0; i < count; ++i) tabs->insertTab(i, TabHeader::create(), Layout::create());
        return tabs;
    }
    // Gathers the flags in tab order, so one comparison covers both the container that should show
    // and those that should not.
    std::vector<bool> visibleContainers(const TabControl* tabs) const {
        std::vector<bool> shown;
        for (size_t i = 0; i < tabs->getTabCount(); ++i)
            shown.push_back(tabs->getTabContainer(static_cast<int>(i))->isVisible());
        return shown;
    }
    std::string solid(const std::string& name, int size, Colour colour) {
        writePng(name, size, size, [colour](int, int) { return colour; });
        return name;
    }
};

TEST_F(TabControlTest, DocksHeadersAndContainersAtEachEdge) {
    struct Case {
        TabControl::Dock dock;
        Vec2 anchor;
        std::array<Vec2, 3> headers;
        Vec2 containerPos;
        Size containerSize;
    };
    // Each header is anchored at the middle of the edge it shares with the container, so zooming
    // grows it away from the content. At the top, headers of 50 x 20 in a 200 x 200 control sit at
    // y = 200 - 20 = 180 with centres at 25, 75 and 125, leaving 200 x 180 below. On the left they
    // run downwards from y = 190 in steps of 20, and the container starts at x = 50.
    const Case cases[] = {
        {TabControl::Dock::TOP, {0.5f, 0}, {{{25, 180}, {75, 180}, {125, 180}}}, {0, 0}, {200, 180}},
        {TabControl::Dock::LEFT, {1, 0.5f}, {{{50, 190}, {50, 170}, {50, 150}}}, {50, 0}, {150, 200}},
        {TabControl::Dock::BOTTOM, {0.5f, 1}, {{{25, 20}, {75, 20}, {125, 20}}}, {0, 20}, {200, 180}},
        {TabControl::Dock::RIGHT, {0, 0.5f}, {{{150, 190}, {150, 170}, {150, 150}}}, {0, 0}, {150, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.dock));
        TabControl* tabs = control(3);
        EXPECT_TRUE(widget_test::sameSize(tabs->getContentSize(), Size(200, 200)));
        EXPECT_TRUE(at(tabs->getAnchorPoint(), 0, 0));
        // The tabs are already in place, so the setter has to lay out existing headers and
        // containers again.
        tabs->setHeaderDockPlace(c.dock);
        for (int i = 0; i < 3; ++i) {
            TabHeader* header = tabs->getTabHeader(i);
            EXPECT_TRUE(at(header->getPosition(), c.headers[i].x, c.headers[i].y)) << "header " << i;
            EXPECT_TRUE(at(header->getAnchorPoint(), c.anchor.x, c.anchor.y)) << "header " << i;
            // Zoom works through the scale alone: the selected header keeps its 50 x 20 content
            // size like the others.
            EXPECT_TRUE(widget_test::sameSize(header->getContentSize(), Size(50, 20)));
            EXPECT_FLOAT_EQ(header->getScale(), i == 0 ? 1.1f : 1.f);
            EXPECT_EQ(header->isSelected(), i == 0);
            Layout* container = tabs->getTabContainer(i);
            EXPECT_TRUE(at(container->getPosition(), c.containerPos.x, c.containerPos.y));
            EXPECT_TRUE(widget_test::sameSize(container->getContentSize(), c.containerSize));
        }
        EXPECT_EQ(visibleContainers(tabs), (std::vector<bool>{true, false, false}));
    }
}

TEST_F(TabControlTest, InsertsOnlyWithinTheTabCountAndShiftsLaterHeaders) {
    TabControl* tabs = control(3);
    TabHeader* first = tabs->getTabHeader(0);
    TabHeader* stray = TabHeader::create();
    // With three tabs the valid indices are 0 to 3. Index 5 is ignored, and the stray header is
    // left without a control.
    tabs->insertTab(5, stray, Layout::create());
    EXPECT_EQ(tabs->getTabCount(), 3u);
    EXPECT_EQ(stray->getTabControl(), nullptr);
    EXPECT_EQ(tabs->indexOfTabHeader(stray), -1);

    TabHeader* last = TabHeader::create();
    Layout* lastContainer = Layout::create();
    // An index equal to the count appends: the fourth centre is 25 + 3 * 50 = 175. The new tab
    // arrives hidden and unselected because a selection already exists.
    tabs->insertTab(3, last, lastContainer);
    ASSERT_EQ(tabs->getTabCount(), 4u);
    EXPECT_EQ(tabs->indexOfTabHeader(last), 3);
    EXPECT_EQ(last->getTabControl(), tabs);
    EXPECT_TRUE(at(last->getPosition(), 175, 180));
    EXPECT_TRUE(widget_test::sameSize(lastContainer->getContentSize(), Size(200, 180)));
    EXPECT_FALSE(lastContainer->isVisible());
    EXPECT_FALSE(last->isSelected());

    TabHeader* front = TabHeader::create();
    // Inserting in front moves the old first header one width along, from 25 to 75. The selection
    // belongs to the header and not to the index, so the selected index goes from 0 to 1.
    tabs->insertTab(0, front, Layout::create());
    EXPECT_EQ(tabs->indexOfTabHeader(front), 0);
    EXPECT_EQ(tabs->indexOfTabHeader(first), 1);
    EXPECT_TRUE(at(front->getPosition(), 25, 180));
    EXPECT_TRUE(at(first->getPosition(), 75, 180));
    EXPECT_TRUE(first->isSelected()) << "inserting keeps the selection";
    EXPECT_EQ(tabs->getSelectedTabIndex(), 1);
}

TEST_F(TabControlTest, SettersSelectAndResizeAsDocumented) {
    TabControl* tabs = control(3);
    // -1 clears the selection: no container is shown and the header that was zoomed returns to
    // scale 1.
    tabs->setSelectTab(-1);
    EXPECT_EQ(visibleContainers(tabs), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(tabs->getSelectedTabIndex(), -1);
    EXPECT_FLOAT_EQ(tabs->getTabHeader(0)->getScale(), 1.f);

    tabs->setSelectTab(1);
    tabs->setSelectTab(1); // selecting the selected tab again keeps it selected
    EXPECT_EQ(visibleContainers(tabs), (std::vector<bool>{false, true, false}));
    // The zoom is added to 1, so 0.5 gives a scale of 1.5, and it reaches the selected header at
    // once without a new selection.
    tabs->setHeaderSelectedZoom(0.5f);
    EXPECT_FLOAT_EQ(tabs->getTabHeader(1)->getScale(), 1.5f);
    EXPECT_FLOAT_EQ(tabs->getTabHeader(0)->getScale(), 1.f);

    // Fractions are dropped: 60.7 becomes 60, which puts the third header's centre at 30 + 2 * 60
    // = 150. Below, 30.9 becomes 30 and leaves the containers 200 - 30 = 170 high.
    tabs->setHeaderWidth(60.7f);
    EXPECT_EQ(tabs->getHeaderWidth(), 60);
    EXPECT_TRUE(at(tabs->getTabHeader(2)->getPosition(), 150, 180));
    tabs->setHeaderHeight(30.9f);
    EXPECT_EQ(tabs->getHeaderHeight(), 30);
    EXPECT_TRUE(widget_test::sameSize(tabs->getContainerSize(), Size(200, 170)));
    EXPECT_TRUE(widget_test::sameSize(tabs->getTabContainer(0)->getContentSize(), Size(200, 170)));

    // A new control size moves the headers and resizes even hidden containers: 100 - 30 = 70 is
    // both the headers' y and the container height.
    tabs->setContentSize(Size(300, 100));
    EXPECT_TRUE(at(tabs->getTabHeader(0)->getPosition(), 30, 70));
    EXPECT_TRUE(widget_test::sameSize(tabs->getTabContainer(2)->getContentSize(), Size(300, 70)));

    tabs->setHeaderDockPlace(TabControl::Dock::RIGHT);
    // The values compared were all changed above, so a copy left at its defaults would fail.
    auto* copy = dynamic_cast<TabControl*>(tabs->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getHeaderWidth(), 60);
    EXPECT_EQ(copy->getHeaderHeight(), 30);
    EXPECT_EQ(copy->getHeaderDockPlace(), TabControl::Dock::RIGHT);
    EXPECT_FLOAT_EQ(copy->getHeaderSelectedZoom(), 0.5f);

    // Both classes are registered before the factory is asked for them by name.
    TabControl::registerClass();
    TabHeader::registerClass();
    EXPECT_NE(dynamic_cast<TabControl*>(ObjectFactory::getInstance()->createObject("TabControl")), nullptr);
    EXPECT_NE(dynamic_cast<TabHeader*>(ObjectFactory::getInstance()->createObject("TabHeader")), nullptr);
}

// A 64 x 64 control in the scene, headers 16 x 16 along the top, each container
// filled with its own colour.
TEST_F(TabControlTest, ReleasingAHeaderSelectsItsTabOnScreen) {
    TabControl* tabs = TabControl::create();
    tabs->setContentSize(Size(64, 64));
    tabs->setHeaderWidth(16);
    tabs->setHeaderHeight(16);
    const Color3B colours[] = {Color3B(255, 0, 0), Color3B(0, 255, 0), Color3B(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        TabHeader* header = TabHeader::create();
        header->setName("h" + std::to_string(i));
        Layout* container = Layout::create();
        container->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
        container->setBackGroundColor(colours[i]);
        tabs->insertTab(i, header, container);
        // Entries combine the header's name and the code, so the journal shows which header
        // reported as well as how often.
        header->addWidgetEventListener([this](Ref* sender, int code) {
            journal.push_back(static_cast<TabHeader*>(sender)->getName() + ":" + std::to_string(code));
        });
    }
    scene->addChild(tabs);
    frame();
    // The containers fill y 0..48 under the headers, so this point shows the colour of whichever
    // one is visible.
    EXPECT_TRUE(sameColour(pixelAt(32, 20), kRed));

    tap(40, 56); // header 2
    // Header 0 loses its selection in the same tap but adds no entry of its own.
    EXPECT_EQ(journal, (Journal{"h2:0"}));
    EXPECT_EQ(tabs->getSelectedTabIndex(), 2);
    EXPECT_EQ(visibleContainers(tabs), (std::vector<bool>{false, false, true}));
    EXPECT_FLOAT_EQ(tabs->getTabHeader(0)->getScale(), 1.f);
    EXPECT_FLOAT_EQ(tabs->getTabHeader(2)->getScale(), 1.1f);
    EXPECT_FALSE(tabs->getTabHeader(0)->isSelected());
    // The front cross stays hidden even on the selected header; selection shows through the zoom
    // and the container instead.
    EXPECT_FALSE(tabs->getTabHeader(2)->getRendererFrontCross()->isVisible());
    frame();
    EXPECT_TRUE(sameColour(pixelAt(32, 20), kBlue));

    tap(40, 56); // the selected header again: no toggle, no report
    // The journal was not cleared, so finding the same single entry proves the second tap reported
    // nothing.
    EXPECT_EQ(journal, (Journal{"h2:0"}));
    EXPECT_TRUE(tabs->getTabHeader(2)->isSelected());
    EXPECT_EQ(visibleContainers(tabs), (std::vector<bool>{false, false, true}));
}

// With a large zoom the selected header overlaps its neighbours and must draw above them.
TEST_F(TabControlTest, SelectedHeaderDrawsAboveItsNeighbours) {
    TabControl* tabs = TabControl::create();
    tabs->setContentSize(Size(64, 64));
    tabs->setHeaderWidth(16);
    tabs->setHeaderHeight(16);
    // A zoom of 1 doubles the selected header to 32 x 32, enough to cover half of each 16-point
    // neighbour.
    tabs->setHeaderSelectedZoom(1.f);
    const std::string boxes[] = {solid("red.png", 4, kRed), solid("green.png", 4, kGreen), solid("blue.png", 4, kBlue)};
    for (int i = 0; i < 3; ++i) {
        TabHeader* header = TabHeader::create();
        // The 4 x 4 image is stretched over the whole header, which is why samples near a header's
        // edge still find its colour.
        header->loadTextureBackGround(boxes[i]);
        tabs->insertTab(i, header, Layout::create());
    }
    scene->addChild(tabs);
    tap(24, 56); // header 1, now 32 x 32 from x 8 to 40
    ASSERT_EQ(tabs->getSelectedTabIndex(), 1);
    frame();
    // x = 12 lies where headers 0 and 1 overlap (8..16) and x = 36 where 1 and 2 do (32..40). The
    // points at 4 and 44 lie outside header 1 and show that the neighbours are still drawn.
    EXPECT_TRUE(sameColour(pixelAt(12, 52), kGreen)) << "over header 0";
    EXPECT_TRUE(sameColour(pixelAt(36, 52), kGreen)) << "over header 2";
    EXPECT_TRUE(sameColour(pixelAt(4, 52), kRed));
    EXPECT_TRUE(sameColour(pixelAt(44, 52), kBlue));
}

TEST_F(TabControlTest, HeaderTitleFollowsTextAndFont) {
    TabHeader* header = TabHeader::create();
    EXPECT_TRUE(at(header->getAnchorPoint(), 0.5f, 0));
    EXPECT_EQ(header->getTitleText(), "");
    header->ignoreContentAdaptWithSize(false); // no image: the header keeps the size it is given
    header->setContentSize(Size(50, 20));
    header->setTitleText("Army");
    EXPECT_EQ(header->getTitleText(), "Army");
    EXPECT_EQ(header->getTitleRenderer()->getString(), "Army");
    // The title sits at the centre of the header, half of 50 x 20.
    EXPECT_TRUE(at(header->getTitleRenderer()->getPosition(), 25, 10));
    header->setTitleFontSize(18);
    EXPECT_FLOAT_EQ(header->getTitleRenderer()->getSystemFontSize(), 18);
    // A name that does not load as a font file falls back to a system font of that name, reported
    // as type 0, and the size set before must survive the switch.
    header->setTitleFontName("no-such-font.ttf");
    EXPECT_EQ(header->getFontType(), 0);
    EXPECT_EQ(header->getTitleRenderer()->getSystemFontName(), "no-such-font.ttf");
    EXPECT_FLOAT_EQ(header->getTitleRenderer()->getSystemFontSize(), 18);
    // Without a control the header reports nothing.
    Journal none;
    header->addWidgetEventListener([&none](Ref*, int code) { none.push_back(std::to_string(code)); });
    scene->addChild(header);
    header->setPosition(Vec2(32, 20));
    // Anchored at its bottom centre on (32, 20), the header covers x 7..57 and y 20..40, so the
    // tap hits its middle. It still becomes selected, which shows that the tap arrived and only
    // the report is absent.
    tap(32, 30);
    EXPECT_TRUE(header->isSelected());
    EXPECT_TRUE(none.empty());
}

} // namespace
