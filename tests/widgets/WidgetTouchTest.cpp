/*
 * Sends simulated touches through a scene and checks which widget claims them, in what order its
 * looks and callbacks run, and which conditions turn a touch away. A test builds its tree, runs a
 * frame, clears the journal where creation has left entries, and then calls touch or tap with
 * screen points. Recording widgets log entries of the form name.event:sender, so a comparison of
 * journals checks both the events and their order. The digit after "touch" or "intercept" is the
 * phase: 0 began, 1 moved, 2 ended, 3 cancelled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/scene/Camera.h"
#include "ember/widgets/Layout.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Layout;
using ember::ui::Widget;
using widget_test::Journal;
using widget_test::RecordingWidget;

namespace {

// The helpers are public because the table lambdas call them through a WidgetTouchTest pointer.
// Each TEST_F body belongs to a derived class, where protected members could not be reached that
// way.
class WidgetTouchTest : public widget_test::WidgetSceneFixture {
public:
    // A touch-enabled recording widget of the size, centred on the point in its parent.
    RecordingWidget* button(Node* parent, const std::string& name, Vec2 centre, Size size = Size(20, 20)) {
        // The widget writes to the fixture's journal under this name, so names must differ within
        // a test for entries to be told apart.
        RecordingWidget* widget = RecordingWidget::create(name, &journal);
        widget->recordCallbacks();
        widget->setTouchEnabled(true);
        widget->setContentSize(size);
        widget->setPosition(centre);
        parent->addChild(widget);
        return widget;
    }

    Layout* clippingLayout(Node* parent, Rect rect) {
        Layout* layout = Layout::create();
        layout->setContentSize(rect.size);
        layout->setPosition(rect.origin);
        layout->setClippingEnabled(true);
        parent->addChild(layout);
        return layout;
    }

    // Looks for the widget's own began callback, the sign that it accepted the touch. Look hooks
    // and interceptions by ancestors don't count, since their entries read differently.
    bool claimed(const std::string& name) const {
        for (const auto& entry : journal)
            if (entry == name + ".touch0:" + name) return true;
        return false;
    }
};

// The pressed look comes before the began callback, and on release the normal look and the focus
// change come before the ended callback. The click is last, so a click handler sees a widget that
// is already released and focused.
TEST_F(WidgetTouchTest, ReleaseInsideRunsFocusThenEndedThenClick) {
    RecordingWidget* widget = button(scene, "b", Vec2(32, 32));
    // Replacing the handler logs the moment of the focus change. It has to forward to
    // onFocusChange, since the test also expects the widget to end up focused.
    widget->onFocusChanged = [widget, this](Widget* losing, Widget* getting) {
        journal.push_back("focus");
        widget->onFocusChange(losing, getting);
    };
    frame();
    journal.clear();

    touch('b', 32, 32);
    EXPECT_TRUE(widget->isHighlighted());
    EXPECT_EQ(widget->getTouchBeganPosition(), Vec2(32, 32));
    // The widget spans 22 to 42 on both axes, so this move stays inside: it is reported but
    // changes no look.
    touch('m', 35, 36);
    touch('e', 35, 36);

    EXPECT_EQ(journal,
              (Journal{"b.pressed", "b.touch0:b", "b.touch1:b", "b.normal", "focus", "b.touch2:b", "b.click:b"}));
    EXPECT_FALSE(widget->isHighlighted());
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), widget);
    EXPECT_TRUE(widget->isFocused());
}

// What counts is where the finger is at release. Inside gives touch2 and the click; outside gives
// touch3 and no click, just like a cancel by the system. The look changes only when the finger
// crosses the edge, so a cancel after sliding out adds no second "b.normal".
TEST_F(WidgetTouchTest, HighlightFollowsTheFingerAndDecidesTheClick) {
    struct Case {
        const char* name;
        std::vector<Vec2> moves;
        char last; // 'e' released where the last move went, 'c' cancelled by the system
        Journal expected;
    };
    const Case cases[] = {
        {"slid out, released outside",
         {{60, 60}},
         'e',
         {"b.pressed", "b.touch0:b", "b.normal", "b.touch1:b", "b.touch3:b"}},
        {"slid out and back in",
         {{60, 60}, {33, 33}},
         'e',
         {"b.pressed", "b.touch0:b", "b.normal", "b.touch1:b", "b.pressed", "b.touch1:b", "b.normal", "b.touch2:b",
          "b.click:b"}},
        {"cancelled while pressed", {}, 'c', {"b.pressed", "b.touch0:b", "b.normal", "b.touch3:b"}},
        {"cancelled after sliding out",
         {{1, 1}},
         'c',
         {"b.pressed", "b.touch0:b", "b.normal", "b.touch1:b", "b.touch3:b"}},
    };
    // All cases share this widget, which spans 22 to 42. Each must therefore leave it released
    // with the normal look, or the next one would not start with "b.pressed".
    RecordingWidget* widget = button(scene, "b", Vec2(32, 32));
    widget->setFocusEnabled(false);
    frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        touch('b', 32, 32);
        Vec2 at(32, 32);
        // The last move's point is remembered so that the final touch lands there. Without moves
        // it stays at the starting point.
        for (Vec2 move : c.moves) touch('m', move.x, move.y), at = move;
        touch(c.last, at.x, at.y);
        EXPECT_EQ(journal, c.expected);
        EXPECT_FALSE(widget->isHighlighted());
        EXPECT_EQ(widget->getBrightStyle(), Widget::BrightStyle::NORMAL);
    }
}

// "back" covers 14 to 34 and "front" 26 to 46, so both contain (30, 30). They have the same parent
// and order, and the one added later wins.
TEST_F(WidgetTouchTest, FrontMostWidgetClaimsAndSwallowsItsTouch) {
    button(scene, "back", Vec2(24, 24));
    button(scene, "front", Vec2(36, 36));
    Journal world;
    // Stands for game code listening behind the widgets. It accepts any touch that reaches it, so
    // an empty world list proves that a widget swallowed the touch.
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&world](Touch*, Event*) {
        world.push_back("began");
        return true;
    };
    listener->onTouchEnded = [&world](Touch*, Event*) { world.push_back("ended"); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    frame();

    struct Case {
        Vec2 at;
        std::vector<std::string> clicked;
        bool worldSees;
    };
    const Case cases[] = {
        {{30, 30}, {"front.click:front"}, false}, // where they overlap
        {{18, 18}, {"back.click:back"}, false},
        {{60, 4}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        journal.clear();
        world.clear();
        tap(c.at.x, c.at.y);
        std::vector<std::string> clicks;
        // Only clicks are kept, because look hooks and touch phases would bury the one fact this
        // table checks.
        for (const auto& entry : journal)
            if (entry.find(".click") != std::string::npos) clicks.push_back(entry);
        EXPECT_EQ(clicks, c.clicked);
        EXPECT_EQ(world, c.worldSees ? (Journal{"began", "ended"}) : Journal());
    }
    // The listener's callbacks hold a reference to the local world list, so it must not stay
    // registered once the test returns.
    director->getEventDispatcher()->removeEventListener(listener);
}

// Acceptance depends on the widget and on every node above it: ancestors must be visible, ancestor
// widgets enabled, and the point must lie inside each clipping layout on the way up. The widget is
// named "t" in each case, and unless a case says otherwise it covers 22 to 42.
TEST_F(WidgetTouchTest, TouchesAreRefusedUnlessTheWholePathLetsThemThrough) {
    struct Case {
        const char* name;
        // Builds the tree under the root and returns the point to tap.
        std::function<Vec2(WidgetTouchTest*, Node* root)> build;
        bool claims;
    };
    const Case cases[] = {
        {"plain widget",
         [](WidgetTouchTest* t, Node* root) {
             t->button(root, "t", {32, 32});
             return Vec2(32, 32);
         },
         true},
        {"disabled widget",
         [](WidgetTouchTest* t, Node* root) {
             // The tap still hits the widget's area, so only the enabled flag can turn it away.
             t->button(root, "t", {32, 32})->setEnabled(false);
             return Vec2(32, 32);
         },
         false},
        {"touch turned off again",
         [](WidgetTouchTest* t, Node* root) {
             t->button(root, "t", {32, 32})->setTouchEnabled(false);
             return Vec2(32, 32);
         },
         false},
        {"disabled ancestor widget behind a plain node",
         [](WidgetTouchTest* t, Node* root) {
             // The plain node in between matters: a check that stopped at the first parent that is
             // not a widget would miss the disabled ancestor.
             Widget* ancestor = Widget::create();
             ancestor->setEnabled(false);
             Node* plain = Node::create();
             ancestor->addChild(plain);
             root->addChild(ancestor);
             t->button(plain, "t", {32, 32});
             return Vec2(32, 32);
         },
         false},
        {"invisible plain ancestor",
         [](WidgetTouchTest* t, Node* root) {
             Node* plain = Node::create();
             plain->setVisible(false);
             root->addChild(plain);
             t->button(plain, "t", {32, 32});
             return Vec2(32, 32);
         },
         false},
        {"zero-size widget",
         [](WidgetTouchTest* t, Node* root) {
             // With a width of 0 there is no area to hit, even though the tap lands exactly on the
             // widget's centre.
             t->button(root, "t", {32, 32}, Size(0, 20));
             return Vec2(32, 32);
         },
         false},
        {"inside the widget and its clipping layout",
         [](WidgetTouchTest* t, Node* root) {
             // (25, 25) lies in both the widget's 22 to 42 and the layout's 0 to 30.
             t->button(t->clippingLayout(root, Rect(0, 0, 30, 30)), "t", {32, 32});
             return Vec2(25, 25);
         },
         true},
        {"inside the widget, outside its clipping layout",
         [](WidgetTouchTest* t, Node* root) {
             // (38, 38) is within the widget but past the layout's edge at 30, where the widget is
             // not drawn.
             t->button(t->clippingLayout(root, Rect(0, 0, 30, 30)), "t", {32, 32});
             return Vec2(38, 38);
         },
         false},
        {"inside the inner clipping layout, outside the outer one",
         [](WidgetTouchTest* t, Node* root) {
             // The inner layout reaches to 64 and would let (38, 38) through, so the refusal must
             // come from the outer one. Checking just the nearest clipping layout would not be
             // enough.
             Layout* inner = t->clippingLayout(t->clippingLayout(root, Rect(0, 0, 30, 30)), Rect(0, 0, 64, 64));
             t->button(inner, "t", {32, 32});
             return Vec2(38, 38);
         },
         false},
        {"scaled parent enlarges the widget",
         [](WidgetTouchTest* t, Node* root) {
             Node* plain = Node::create();
             plain->setScale(2.f);
             root->addChild(plain);
             t->button(plain, "t", {15, 15}, Size(10, 10)); // 20..40 on screen
             return Vec2(38, 38);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a root of its own, removed at the end, so widgets of earlier cases can't
        // claim the tap.
        Node* root = Node::create();
        scene->addChild(root);
        Vec2 at = c.build(this, root);
        frame();
        journal.clear();
        tap(at.x, at.y);
        EXPECT_EQ(claimed("t"), c.claims);
        root->removeFromParent();
    }
}

// The widget belongs to the second camera alone, as mask and flag are both 2. Shifted by 16, that
// camera shows the widget's centre at 40 - 16 = 24, so it covers 19 to 29 on screen and a tap at
// 40 misses it.
TEST_F(WidgetTouchTest, HitTestUsesTheCameraThatShowsTheWidget) {
    Camera* camera = Camera::create();
    camera->setCameraFlag(2);
    camera->setDepth(1);
    camera->setPositionX(camera->getPositionX() + 16); // the world shows 16 points further left
    scene->addChild(camera);
    RecordingWidget* widget = button(scene, "t", Vec2(40, 32), Size(10, 10));
    widget->setCameraMask(2);
    frame();

    tap(40, 32);
    EXPECT_FALSE(claimed("t")) << "where the default camera would show it";
    tap(24, 32);
    EXPECT_TRUE(claimed("t"));
}

// In each phase the interception comes just before the child's own callback. On release and cancel
// it also precedes the return to the normal look, whereas the pressed look is shown before the
// first interception. With propagation off, the ancestors hear nothing and the child's own entries
// stay the same.
TEST_F(WidgetTouchTest, AncestorWidgetsInterceptEachPhaseBeforeTheChildsCallback) {
    struct Case {
        const char* name;
        bool propagate;
        char last;
        Journal expected;
    };
    const Case cases[] = {
        {"released",
         true,
         'e',
         {"c.pressed", "g.intercept0:c", "c.touch0:c", "g.intercept1:c", "c.touch1:c", "g.intercept2:c", "c.normal",
          "c.touch2:c", "c.click:c"}},
        {"cancelled",
         true,
         'c',
         {"c.pressed", "g.intercept0:c", "c.touch0:c", "g.intercept1:c", "c.touch1:c", "g.intercept3:c", "c.normal",
          "c.touch3:c"}},
        {"not propagating",
         false,
         'e',
         {"c.pressed", "c.touch0:c", "c.touch1:c", "c.normal", "c.touch2:c", "c.click:c"}},
    };
    // The grandparent hears the phases through a parent widget that does not override interception.
    RecordingWidget* grandparent = RecordingWidget::create("g", &journal);
    Widget* parent = Widget::create();
    grandparent->addChild(parent);
    RecordingWidget* child = button(parent, "c", Vec2(32, 32));
    child->setFocusEnabled(false);
    scene->addChild(grandparent);
    frame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        child->setPropagateTouchEvents(c.propagate);
        journal.clear();
        touch('b', 32, 32);
        touch('m', 34, 34);
        touch(c.last, 34, 34);
        EXPECT_EQ(journal, c.expected);
    }
}

// Removing the widget drops its last reference while its own callback is running, so the dispatch
// has to keep it alive until both callbacks are done. The click is expected even when the touch
// callback has already removed the widget.
TEST_F(WidgetTouchTest, CallbacksMayRemoveTheWidgetTheyBelongTo) {
    const size_t before = scene->getChildrenCount();
    for (bool inClick : {false, true}) {
        SCOPED_TRACE(inClick ? "in the click callback" : "in the touch callback");
        Journal calls;
        auto* widget = Widget::create();
        widget->setTouchEnabled(true);
        widget->setContentSize(Size(20, 20));
        widget->setPosition(Vec2(32, 32));
        scene->addChild(widget);
        frame(); // the parent is now its only owner
        widget->addTouchEventListener([&calls, widget, inClick](Ref*, Widget::TouchEventType type) {
            calls.push_back("touch" + std::to_string(static_cast<int>(type)));
            if (type == Widget::TouchEventType::ENDED && !inClick) widget->removeFromParent();
        });
        widget->addClickEventListener([&calls, widget, inClick](Ref*) {
            calls.push_back("click");
            if (inClick) widget->removeFromParent();
        });
        tap(32, 32);
        // A tap has no move, so phase 1 is missing. The list is the same for both rounds,
        // whichever callback does the removing.
        EXPECT_EQ(calls, (Journal{"touch0", "touch2", "click"}));
        EXPECT_EQ(scene->getChildrenCount(), before);
    }
}

// The model never joins the scene, so only the copy can be tapped. The logged name is read from
// the sender, which shows that the copied listener is called with the clone and not with the
// model.
TEST_F(WidgetTouchTest, CloneReactsToTouchesLikeItsModel) {
    Journal calls;
    Widget* model = Widget::create();
    model->setTouchEnabled(true);
    model->setContentSize(Size(20, 20));
    model->addClickEventListener([&calls](Ref* sender) { calls.push_back(static_cast<Widget*>(sender)->getName()); });
    model->setName("model");
    Widget* copy = model->clone();
    copy->setName("copy");
    copy->setPosition(Vec2(32, 32));
    scene->addChild(copy);
    frame();
    tap(32, 32);
    EXPECT_EQ(calls, Journal{"copy"});
}

TEST_F(WidgetTouchTest, DisablingAPressedWidgetShowsTheDisabledLookAndRefusesLaterTouches) {
    RecordingWidget* widget = button(scene, "b", Vec2(32, 32));
    frame();
    touch('b', 32, 32);
    journal.clear();
    // Disabling in the middle of a press switches the look at once, without waiting for the finger
    // to lift.
    widget->setEnabled(false);
    EXPECT_EQ(journal, Journal{"b.disabled"});
    // Ends the press begun above, so that the tap that follows is a new touch.
    touch('e', 32, 32);

    journal.clear();
    tap(32, 32);
    EXPECT_FALSE(claimed("b"));
}

} // namespace
