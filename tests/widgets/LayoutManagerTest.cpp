/*
 * Checks where the linear and relative layouts put their children, mostly through one table of
 * cases. A case describes a layout and its children, a helper builds them and lays them out once,
 * and the resulting positions are compared in child order. Children start at a fixed point away
 * from the expected places, so one that was not placed can be recognised. Separate tests cover
 * children whose layout parameter does not fit the layout, and the cloning of parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/LayoutParameter.h"
#include "ember/widgets/Widget.h"

using namespace ember;
using ember::ui::Layout;
using ember::ui::LinearLayoutParameter;
using ember::ui::Margin;
using ember::ui::RelativeLayoutParameter;
using ember::ui::Widget;
using Gravity = LinearLayoutParameter::LinearGravity;
using Align = RelativeLayoutParameter::RelativeAlign;

namespace {

// The cases name a child's size and only the settings after it that they change.
struct Child {
    // The defaults let a row of the table name just a size. Arguments go by position, so a case
    // that changes the scale has to write out those before it.
    Child(Size size, Vec2 anchor = Vec2(0.5f, 0.5f), Margin margin = Margin(), int placement = 0,
          std::string relativeName = "", std::string relativeTo = "", float scale = 1.f)
        : size(size),
          anchor(anchor),
          margin(margin),
          placement(placement),
          relativeName(std::move(relativeName)),
          relativeTo(std::move(relativeTo)),
          scale(scale) {}

    Size size;
    Vec2 anchor;
    Margin margin;
    // Kept as a number because the two enumerations share the field. The layout type of the case
    // decides which one it is cast back to.
    int placement; // gravity for the linear layouts, alignment for the relative one
    std::string relativeName;
    std::string relativeTo;
    float scale;
};

struct Case {
    const char* name;
    Layout::Type type;
    Size layoutSize;
    std::vector<Child> children;
    // One position per child, in the order of the children. It is the position of the anchor
    // point, not of a corner.
    std::vector<Vec2> expected;
};

int g(Gravity gravity) { return static_cast<int>(gravity); }
int a(Align align) { return static_cast<int>(align); }

// Left, top, right, bottom. The four values differ, so using the wrong side changes the result.
const Margin kMargin(5, 6, 7, 8);
const Vec2 kStart(11, 12); // where every child starts: unplaced children stay here

class LayoutManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Builds the layout of the case, lays it out once and returns the children's positions.
    std::vector<Vec2> place(const Case& c) {
        Layout* layout = Layout::create();
        // The type is set before children are added, because the parameter a child holds after
        // being added has to match the layout.
        layout->setLayoutType(c.type);
        layout->setContentSize(c.layoutSize);
        for (const Child& wanted : c.children) {
            Widget* w = Widget::create();
            // Keeps the wanted size from being replaced by the widget's own content size.
            w->ignoreContentAdaptWithSize(false);
            w->setContentSize(wanted.size);
            w->setAnchorPoint(wanted.anchor);
            w->setScale(wanted.scale);
            w->setPosition(kStart);
            layout->addChild(w);
            // Read after the child was added. It may be null, as a layout that places nothing need
            // not give its children a parameter. Both casts below then give null as well and the
            // placement is skipped.
            ui::LayoutParameter* parameter = w->getLayoutParameter();
            if (parameter) parameter->setMargin(wanted.margin);
            // The type of the parameter, not that of the case, decides how the placement number is
            // read.
            if (auto* linear = dynamic_cast<LinearLayoutParameter*>(parameter))
                linear->setGravity(static_cast<Gravity>(wanted.placement));
            if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(parameter)) {
                relative->setAlign(static_cast<Align>(wanted.placement));
                relative->setRelativeName(wanted.relativeName);
                relative->setRelativeToWidgetName(wanted.relativeTo);
            }
        }
        // Runs the layout directly, as no scene or frame is there to trigger it. All children
        // exist by now, so a child may refer to a later sibling by name.
        layout->forceDoLayout();
        std::vector<Vec2> positions;
        // Positions are copied out, so the caller does not depend on the life of the layout.
        for (Node* child : layout->getChildren()) positions.push_back(child->getPosition());
        return positions;
    }
};

// In a column of height 300, the first child of height 100 has its middle at 300 - 50 = 250 and
// the next at 150; a top margin of 10 lowers that to 140. A child of 50 x 50 scaled by 2 takes up
// 100 x 100. In a row, the first child of width 40 ends at 40, then come margins of 10 and 5, so
// the next has its middle at 55 + 20 = 75. A gravity that belongs to the other direction falls
// back to the default side.
TEST_F(LayoutManagerTest, PlacesChildrenByKindGravityAndMargin) {
    // Widget sizes shared by the cases. Half of 40 x 20 is 20 and 10, the offset from an edge to
    // the middle in most relative cases.
    const Size w50x100(50, 100), w40x20(40, 20);
    // In the relative cases the base is centred at (200, 100) and covers x 180 to 220 and y 90 to
    // 110. Above it, the child's own bottom margin counts: 110 + 8 + 10 = 128. To its right, the
    // left margin counts: 220 + 5 + 20 = 245. The chain lists its members in reverse, so a child
    // has to wait until the sibling it names is placed: a at y 10, b at 30, c at 50. In a cycle
    // nobody can go first, and the layout must still end.
    const Case cases[] = {
        // Vertical: from the top down; x from the gravity.
        {"vertical stacks from the top",
         Layout::Type::VERTICAL,
         {200, 300},
         {{w50x100}, {w50x100}},
         {{25, 250}, {25, 150}}},
        {"vertical top margin pushes down",
         Layout::Type::VERTICAL,
         {200, 300},
         {{w50x100}, {w50x100, {0.5f, 0.5f}, Margin(0, 10, 0, 0)}},
         {{25, 250}, {25, 140}}},
        {"vertical bottom margin keeps the next one away",
         Layout::Type::VERTICAL,
         {200, 300},
         {{w50x100, {0.5f, 0.5f}, Margin(3, 0, 0, 20)}, {w50x100}},
         {{28, 250}, {25, 130}}},
        {"vertical centre horizontal",
         Layout::Type::VERTICAL,
         {200, 300},
         {{{50, 100}, {0, 0}, {}, g(Gravity::CENTER_HORIZONTAL)}},
         {{75, 200}}},
        {"vertical right",
         Layout::Type::VERTICAL,
         {200, 300},
         {{w50x100, {0.5f, 0.5f}, {}, g(Gravity::RIGHT)}},
         {{175, 250}}},
        {"vertical bottom gravity acts as left",
         Layout::Type::VERTICAL,
         {200, 300},
         {{w50x100, {0.5f, 0.5f}, {}, g(Gravity::BOTTOM)}},
         {{25, 250}}},
        {"vertical uses the scaled extent",
         Layout::Type::VERTICAL,
         {200, 300},
         {{{50, 50}, {0.5f, 0.5f}, {}, 0, "", "", 2.f}, {w50x100}},
         {{50, 250}, {25, 150}}},
        // Horizontal: from the left; y from the gravity.
        {"horizontal side by side with margins",
         Layout::Type::HORIZONTAL,
         {300, 100},
         {{w40x20, {0.5f, 0.5f}, Margin(0, 0, 10, 0)}, {w40x20, {0.5f, 0.5f}, Margin(5, 0, 0, 0)}},
         {{20, 90}, {75, 90}}},
        {"horizontal bottom with a top margin",
         Layout::Type::HORIZONTAL,
         {300, 100},
         {{w40x20, {0.5f, 0.5f}, Margin(0, 7, 0, 0), g(Gravity::BOTTOM)}},
         {{20, 3}}},
        {"horizontal centre vertical",
         Layout::Type::HORIZONTAL,
         {300, 100},
         {{w40x20, {0.5f, 0.5f}, {}, g(Gravity::CENTER_VERTICAL)}},
         {{20, 50}}},
        {"horizontal right gravity acts as top",
         Layout::Type::HORIZONTAL,
         {300, 100},
         {{w40x20, {0, 0}, {}, g(Gravity::RIGHT)}},
         {{0, 80}}},
        // Relative: against the layout or a named sibling.
        {"in parent top left with margin",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, kMargin, a(Align::IN_PARENT_TOP_LEFT)}},
         {{25, 184}}},
        {"no alignment acts as top left",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, kMargin, a(Align::NONE)}},
         {{25, 184}}},
        {"in parent centre ignores the margin",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, kMargin, a(Align::IN_PARENT_CENTER)}},
         {{200, 100}}},
        {"in parent bottom right",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, kMargin, a(Align::IN_PARENT_BOTTOM_RIGHT)}},
         {{373, 18}}},
        {"in parent top centre",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0, 1}, kMargin, a(Align::IN_PARENT_TOP_CENTER)}},
         {{180, 194}}},
        {"above centred on a later sibling",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, kMargin, a(Align::ABOVE_CENTERED), "", "base"},
          {w40x20, {0.5f, 0.5f}, {}, a(Align::IN_PARENT_CENTER), "base"}},
         {{200, 128}, {200, 100}}},
        {"right of centred",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, {}, a(Align::IN_PARENT_CENTER), "base"},
          {w40x20, {0.5f, 0.5f}, kMargin, a(Align::RIGHT_OF_CENTERED), "", "base"}},
         {{200, 100}, {245, 100}}},
        {"below right aligned",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, {}, a(Align::IN_PARENT_CENTER), "base"},
          {{20, 10}, {0, 0}, kMargin, a(Align::BELOW_RIGHT_ALIGNED), "", "base"}},
         {{200, 100}, {193, 74}}},
        {"left of bottom aligned",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, {}, a(Align::IN_PARENT_CENTER), "base"},
          {w40x20, {0.5f, 0.5f}, kMargin, a(Align::LEFT_OF_BOTTOM_ALIGNED), "", "base"}},
         {{200, 100}, {153, 108}}},
        {"a chain resolves against the layout order",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, {}, a(Align::ABOVE_LEFT_ALIGNED), "c", "b"},
          {w40x20, {0.5f, 0.5f}, {}, a(Align::ABOVE_LEFT_ALIGNED), "b", "a"},
          {w40x20, {0.5f, 0.5f}, {}, a(Align::IN_PARENT_BOTTOM_LEFT), "a"}},
         {{20, 50}, {20, 30}, {20, 10}}},
        {"an unknown sibling name leaves only the margin",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, kMargin, a(Align::ABOVE_LEFT_ALIGNED), "", "nobody"}},
         {{5, 8}}},
        {"a cycle keeps the old positions",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, {}, a(Align::ABOVE_CENTERED), "p", "q"},
          {w40x20, {0.5f, 0.5f}, {}, a(Align::BELOW_CENTERED), "q", "p"}},
         {kStart, kStart}},
        {"an alignment past the table goes to the origin",
         Layout::Type::RELATIVE,
         {400, 200},
         {{w40x20, {0.5f, 0.5f}, kMargin, 30}},
         {{0, 0}}},
        // Absolute: nobody moves.
        {"absolute leaves children alone", Layout::Type::ABSOLUTE, {400, 200}, {{w40x20}}, {kStart}},
        // A layout without a size yet places children above and left of its origin, never at NaN.
        {"vertical without a size", Layout::Type::VERTICAL, {0, 0}, {{w40x20}}, {{20, -10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec2> positions = place(c);
        // Ends the test on a mismatch, because the loop below reads both lists with one index.
        ASSERT_EQ(positions.size(), c.expected.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            // Reported on its own so that a division by a zero size is told apart from a merely
            // wrong position.
            EXPECT_FALSE(std::isnan(positions[i].x) || std::isnan(positions[i].y));
            EXPECT_NEAR(positions[i].x, c.expected[i].x, 1e-3) << "child " << i;
            EXPECT_NEAR(positions[i].y, c.expected[i].y, 1e-3) << "child " << i;
        }
    }
}

TEST_F(LayoutManagerTest, ChildrenOfAnotherKindOrNoWidgetStayPut) {
    Layout* column = Layout::create();
    column->setLayoutType(Layout::Type::VERTICAL);
    column->setContentSize(Size(100, 100));
    // A plain node is no widget and has no layout parameter, so the column has nothing to place it
    // by.
    Node* plain = Node::create();
    plain->setPosition(kStart);
    Widget* relative = Widget::create();
    relative->setPosition(kStart);
    Widget* linear = Widget::create();
    linear->ignoreContentAdaptWithSize(false);
    linear->setContentSize(Size(20, 20));
    column->addChild(plain);
    column->addChild(relative);
    column->addChild(linear);
    // A later parameter of another kind becomes the current one.
    relative->setLayoutParameter(RelativeLayoutParameter::create());
    column->forceDoLayout();
    EXPECT_EQ(plain->getPosition(), kStart);
    EXPECT_EQ(relative->getPosition(), kStart);
    // Placed from the top edge as if it were the first child: 100 - 10 = 90, with the left edge at
    // 0.
    EXPECT_EQ(linear->getPosition(), Vec2(10, 90));

    // The same in a relative layout: the linear-parameter widget is not placed.
    column->setLayoutType(Layout::Type::RELATIVE);
    linear->setLayoutParameter(LinearLayoutParameter::create());
    // The first pass moved this widget, so it goes back to the start point; otherwise staying put
    // could not be told from being placed.
    linear->setPosition(kStart);
    column->forceDoLayout();
    EXPECT_EQ(linear->getPosition(), kStart);
    EXPECT_EQ(relative->getPosition(), Vec2(0, 100)); // zero-size widget at the top left
}

TEST_F(LayoutManagerTest, ParametersCloneTheirOwnKind) {
    auto* linear = LinearLayoutParameter::create();
    linear->setMargin(Margin(1, 2, 3, 4));
    linear->setGravity(Gravity::CENTER_VERTICAL);
    // The cast shows that the copy has the concrete type. A copy of the base part alone would lose
    // the gravity.
    auto* linearCopy = dynamic_cast<LinearLayoutParameter*>(linear->clone());
    ASSERT_NE(linearCopy, nullptr);
    EXPECT_EQ(linearCopy->getGravity(), Gravity::CENTER_VERTICAL);
    // The bottom is the fourth value passed above. It differs from the others, so a mixed-up side
    // would be noticed.
    EXPECT_EQ(linearCopy->getMargin().bottom, 4.f);

    auto* relative = RelativeLayoutParameter::create();
    relative->setMargin(Margin(1, 2, 3, 4));
    relative->setAlign(Align::BELOW_CENTERED);
    relative->setRelativeName("me");
    relative->setRelativeToWidgetName("you");
    auto* relativeCopy = dynamic_cast<RelativeLayoutParameter*>(relative->clone());
    // Stops here on a null copy, which the checks below would otherwise read through.
    ASSERT_NE(relativeCopy, nullptr);
    EXPECT_EQ(relativeCopy->getLayoutType(), ui::LayoutParameter::Type::RELATIVE);
    EXPECT_EQ(relativeCopy->getAlign(), Align::BELOW_CENTERED);
    EXPECT_EQ(relativeCopy->getRelativeName(), "me");
    // Both names are copied, so the copy refers to the same sibling and also answers to the same
    // name as its model.
    EXPECT_EQ(relativeCopy->getRelativeToWidgetName(), "you");
    EXPECT_EQ(relativeCopy->getMargin().left, 1.f);
}

} // namespace
