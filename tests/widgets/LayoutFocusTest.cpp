/*
 * Checks how keyboard-style focus moves between widgets in nested layouts. A test builds a tree,
 * lays it out, gives one widget the focus and then asks that widget for the next one in a
 * direction; the search itself moves the focus. Laying out comes before focusing because the
 * choice of a child depends on positions. The journal of gained focus tells a real move from a
 * search that returned the starting widget. The focused widget is shared by the whole program, so
 * it is cleared between trees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/Widget.h"

using namespace ember;
using ember::ui::Layout;
using ember::ui::Widget;
using Dir = Widget::FocusDirection;

namespace {

// Exposes the accumulated size that focus distances are measured from.
class ProbeLayout : public Layout {
public:
    // The new object belongs to the autorelease pool, so a test that keeps it longer has to retain
    // it.
    static ProbeLayout* create() {
        auto* layout = new ProbeLayout();
        layout->init();
        layout->autorelease();
        return layout;
    }
    using Layout::accumulatedLayoutSize;
};

class LayoutFocusTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }
    void TearDown() override {
        // Focus is dropped first, while the widget is still alive. Otherwise the program-wide
        // focus would outlive the tree released below. The root is set to null afterwards, so
        // running this function twice in a row releases it once.
        if (Widget* focused = Widget::getCurrentFocusedWidget()) focused->setFocused(false);
        if (root) root->release();
        root = nullptr;
        gained.clear();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A layout without a parent becomes the root and is retained until the tear-down. Making a
    // second one before that would overwrite the pointer and lose the first reference. The default
    // width of 90 holds three buttons.
    Layout* layout(Layout::Type type, Layout* parent = nullptr, Size size = Size(90, 20)) {
        Layout* l = Layout::create();
        l->setLayoutType(type);
        l->setContentSize(size);
        if (parent) {
            parent->addChild(l);
        } else {
            root = l;
            root->retain();
        }
        return l;
    }
    // A 30 x 20 widget that writes its name to the journal each time it gains focus.
    Widget* button(const std::string& name, Layout* parent) {
        Widget* w = Widget::create();
        // Without this the widget would follow its own content size and not keep the 30 x 20 set
        // next.
        w->ignoreContentAdaptWithSize(false);
        w->setContentSize(Size(30, 20));
        w->setName(name);
        w->onFocusChanged = [this, w](Widget* losing, Widget* getting) {
            // The callback reports both sides of a change, so the test on the gaining side keeps a
            // widget that loses focus out of the journal. The call is then passed on to the
            // widget's own handler, which this callback stands in front of.
            if (getting == w) gained.push_back(w->getName());
            w->onFocusChange(losing, getting);
        };
        parent->addChild(w);
        return w;
    }
    // The journal is emptied afterwards, so the starting focus does not count as a move.
    void focus(Widget* w) {
        w->requestFocus();
        gained.clear();
    }
    // The outer layout is placed before the inner ones, and children that are not layouts end the
    // recursion.
    static void place(Layout* l) {
        l->forceDoLayout();
        for (Node* child : l->getChildren())
            if (auto* inner = dynamic_cast<Layout*>(child)) place(inner);
    }

    Layout* root = nullptr;
    std::vector<std::string> gained;
};

TEST_F(LayoutFocusTest, MovesAlongAHorizontalLayout) {
    struct Case {
        const char* name;
        bool loop;
        bool secondFocusable;
        int from;
        Dir direction;
        const char* expected;
        std::vector<std::string> events;
    };
    // An empty event list means that the focus must not move at all, even though a widget is still
    // returned.
    const Case cases[] = {
        {"right to the neighbour", false, true, 0, Dir::RIGHT, "b", {"b"}},
        {"left to the neighbour", false, true, 2, Dir::LEFT, "b", {"b"}},
        {"an unfocusable widget is skipped", false, false, 0, Dir::RIGHT, "c", {"c"}},
        {"the end without loop stays", false, true, 2, Dir::RIGHT, "c", {}},
        {"the end with loop wraps to the first", true, true, 2, Dir::RIGHT, "a", {"a"}},
        {"the start with loop wraps to the last", true, true, 0, Dir::LEFT, "c", {"c"}},
        {"a direction outside the four stays", false, true, 1, static_cast<Dir>(7), "b", {}},
        {"up leaves a top-level row alone", false, true, 1, Dir::UP, "b", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layout* row = layout(Layout::Type::HORIZONTAL);
        row->setLoopFocus(c.loop);
        Widget* widgets[] = {button("a", row), button("b", row), button("c", row)};
        widgets[1]->setFocusEnabled(c.secondFocusable);
        place(row);
        focus(widgets[c.from]);
        // No separate focus request follows: the search has already moved the focus, as the
        // journal and the current widget confirm.
        Widget* next = widgets[c.from]->findNextFocusedWidget(c.direction, widgets[c.from]);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->getName(), c.expected);
        EXPECT_EQ(gained, c.events);
        EXPECT_EQ(Widget::getCurrentFocusedWidget()->getName(), c.expected);
        // Called by hand so that the next case starts without a root, focus or journal. The
        // framework calls it once more after the last case.
        TearDown();
    }
}

TEST_F(LayoutFocusTest, LeavesANestedLayoutThroughItsParent) {
    // outer (horizontal): [row (horizontal): a b c] x
    Layout* outer = layout(Layout::Type::HORIZONTAL, nullptr, Size(120, 20));
    Layout* row = layout(Layout::Type::HORIZONTAL, outer);
    button("a", row);
    button("b", row);
    Widget* c = button("c", row);
    button("x", outer);
    place(outer);
    // The row does not loop and c is its last widget, so the search has to go on in the outer
    // layout, from the row to its neighbour x.
    focus(c);
    Widget* next = c->findNextFocusedWidget(Dir::RIGHT, c);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getName(), "x");
    EXPECT_EQ(gained, std::vector<std::string>{"x"});
}

TEST_F(LayoutFocusTest, UpInARowGoesToTheColumnAroundIt) {
    // column (vertical): x, row (horizontal): a b
    Layout* column = layout(Layout::Type::VERTICAL, nullptr, Size(90, 40));
    button("x", column);
    Layout* row = layout(Layout::Type::HORIZONTAL, column);
    button("a", row);
    Widget* b = button("b", row);
    place(column);
    // Up is not a direction along a row, so the row hands the search to the column, where x comes
    // before it.
    focus(b);
    Widget* next = b->findNextFocusedWidget(Dir::UP, b);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getName(), "x");
}

TEST_F(LayoutFocusTest, EnteringALayoutFocusesTheChildNearestTheWidgetLeft) {
    // column (vertical): top (right-aligned, above c), row (horizontal): a b c
    Layout* column = layout(Layout::Type::VERTICAL, nullptr, Size(90, 40));
    Widget* top = button("top", column);
    // The cast relies on the column being vertical when the button was added, which gives the
    // button a linear parameter.
    static_cast<ui::LinearLayoutParameter*>(top->getLayoutParameter())
        ->setGravity(ui::LinearLayoutParameter::LinearGravity::RIGHT);
    Layout* row = layout(Layout::Type::HORIZONTAL, column);
    button("a", row);
    button("b", row);
    button("c", row);
    place(column);
    // Guards the premise: the middle of top is at 90 - 15 = 75. The row's buttons have their
    // middles at 15, 45 and 75, so c is nearest. With top on the left, a would be the answer.
    ASSERT_FLOAT_EQ(top->getPosition().x, 75.f);
    focus(top);
    Widget* next = top->findNextFocusedWidget(Dir::DOWN, top);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getName(), "c");
    EXPECT_EQ(gained, std::vector<std::string>{"c"});
}

TEST_F(LayoutFocusTest, ALayoutWithoutFocusableChildIsSkipped) {
    Layout* row = layout(Layout::Type::HORIZONTAL, nullptr, Size(120, 20));
    Widget* a = button("a", row);
    layout(Layout::Type::HORIZONTAL, row, Size(30, 20)); // focus enabled, nothing inside
    button("b", row);
    place(row);
    focus(a);
    // The empty layout can take focus by its flag but has no child to give it to, so the search
    // passes over it to b.
    Widget* next = a->findNextFocusedWidget(Dir::RIGHT, a);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getName(), "b");
}

TEST_F(LayoutFocusTest, AccumulatedSizeStaysFiniteWithoutLeafWidgets) {
    ProbeLayout* probe = ProbeLayout::create();
    // Set by hand because the probe is not built by the helper; the tear-down then releases it
    // like other roots.
    root = probe;
    root->retain();
    probe->setLayoutType(Layout::Type::VERTICAL);
    // An inner layout without widgets adds nothing to average over, which must give 0 and not a
    // division by zero.
    probe->addChild(Layout::create());
    const Size empty = probe->accumulatedLayoutSize();
    EXPECT_TRUE(std::isfinite(empty.width) && std::isfinite(empty.height));
    EXPECT_EQ(empty.width, 0.f);

    // Two widgets of a column: the width is their average, margins count by half.
    Widget* a = button("a", probe);
    Widget* b = button("b", probe);
    b->setContentSize(Size(50, 20));
    b->getLayoutParameter()->setMargin(ui::Margin(4, 2, 6, 0));
    const Size size = probe->accumulatedLayoutSize();
    // The side margins count as (4 + 6) / 2 = 5, giving 85 / 2 = 42.5. The empty inner layout is
    // still a child but is not counted in the average.
    EXPECT_FLOAT_EQ(size.width, (30 + 50 + 5) / 2.f);
    // Heights add up along the column, with half of the vertical margins: (2 + 0) / 2 = 1,
    // together 41.
    EXPECT_FLOAT_EQ(size.height, 20 + 20 + 1);
    (void)a;
}

} // namespace
