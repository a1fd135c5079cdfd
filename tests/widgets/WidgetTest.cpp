/*
 * Checks how a widget keeps its look, size, position, scale, layout parameters and focus
 * consistent as setters are called, and what a clone carries over, without sending a single touch.
 * Recording widgets write their look hooks into the fixture's journal, which the tests compare
 * with expected lists. Where a running parent is needed, runningParent enters a root layout by
 * hand, and widgets added to it resolve their percent values against its size. Objects made with
 * create() are left to the autorelease pool, which TearDown clears after the roots have exited.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/ObjectFactory.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/LayoutParameter.h"
#include "ember/widgets/Widget.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Layout;
using ember::ui::LayoutParameter;
using ember::ui::LinearLayoutParameter;
using ember::ui::Margin;
using ember::ui::RelativeLayoutParameter;
using ember::ui::Widget;
using widget_test::Journal;
using widget_test::RecordingWidget;

namespace {

// Widgets off screen: running is brought about by entering a root by hand.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }
    // Undoes runningParent step by step: onExit pairs with its onEnter and release with its
    // retain. The pool is cleared last, so the roots stop running while their children are still
    // alive.
    void TearDown() override {
        for (Node* root : entered) {
            root->onExit();
            root->release();
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A running root layout of the size, as a parent widget in the scene would be.
    Layout* runningParent(Size size) {
        Layout* root = Layout::create();
        root->setContentSize(size);
        // The pool owns what create() returns, so this extra reference keeps the root alive even
        // if the pool is cleared during the test. TearDown gives it back.
        root->retain();
        // Entering by hand takes the place of a running scene. Children added afterwards enter as
        // well, and that is the moment their percent sizes and positions are applied.
        root->onEnter();
        entered.push_back(root);
        return root;
    }

    // One journal serves every recording widget of a test, so their hooks end up in a single
    // ordered list. GoogleTest builds a new fixture for each test, so it starts empty.
    Journal journal;
    // Each entry stands for one reference and one onEnter call. A root pushed without both would
    // unbalance TearDown.
    std::vector<Node*> entered;
};

// The rows depend on each other and can't be reordered. While the widget is bright, a press or
// release runs a hook only if the look changes; while it is dark, each setter call runs the
// disabled hook again. Enabling shows the normal look although the highlight flag is still set, so
// the later "release" finds that look in place and runs nothing.
TEST_F(WidgetTest, StateSettersRunTheLookHooks) {
    struct Step {
        const char* name;
        std::function<void(Widget*)> apply;
        // Entries this step alone must add, in order. An empty list means the look hooks must not
        // run at all.
        Journal hooks;
        // Disabling clears both enabled and bright, but dimming clears only bright. The highlight
        // flag is stored even while the widget is dark.
        bool enabled, bright, highlighted;
    };
    // One widget walked through the steps in order; each row is the state after it.
    const Step steps[] = {
        {"press", [](Widget* w) { w->setHighlighted(true); }, {"w.pressed"}, true, true, true},
        {"press again", [](Widget* w) { w->setHighlighted(true); }, {}, true, true, true},
        {"disable", [](Widget* w) { w->setEnabled(false); }, {"w.disabled"}, false, false, true},
        {"release while dark", [](Widget* w) { w->setHighlighted(false); }, {"w.disabled"}, false, false, false},
        {"press while dark", [](Widget* w) { w->setHighlighted(true); }, {"w.disabled"}, false, false, true},
        {"disable again", [](Widget* w) { w->setEnabled(false); }, {"w.disabled"}, false, false, true},
        {"enable", [](Widget* w) { w->setEnabled(true); }, {"w.normal"}, true, true, true},
        {"release", [](Widget* w) { w->setHighlighted(false); }, {}, true, true, false},
        {"dim only", [](Widget* w) { w->setBright(false); }, {"w.disabled"}, true, false, false},
        {"brighten", [](Widget* w) { w->setBright(true); }, {"w.normal"}, true, true, false},
        {"press then release",
         [](Widget* w) { w->setHighlighted(true), w->setHighlighted(false); },
         {"w.pressed", "w.normal"},
         true,
         true,
         false},
    };
    RecordingWidget* widget = RecordingWidget::create("w", &journal);
    // Creation itself runs the normal hook once, which is why the journal is cleared before each
    // step.
    EXPECT_EQ(journal, Journal{"w.normal"});
    EXPECT_EQ(widget->getBrightStyle(), Widget::BrightStyle::NORMAL);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        journal.clear();
        step.apply(widget);
        EXPECT_EQ(journal, step.hooks);
        EXPECT_EQ(widget->isEnabled(), step.enabled);
        EXPECT_EQ(widget->isBright(), step.bright);
        EXPECT_EQ(widget->isHighlighted(), step.highlighted);
    }
}

// The swallow flag is used as the visible sign of the listener: true once touch is enabled, false
// again without it. Enabling twice must not stack up, so one disable is enough to undo both calls.
TEST_F(WidgetTest, TouchListenerLivesWhileTouchIsEnabled) {
    Widget* widget = Widget::create();
    EXPECT_FALSE(widget->isSwallowTouches());
    widget->setTouchEnabled(true);
    EXPECT_TRUE(widget->isSwallowTouches());
    widget->setTouchEnabled(true);
    widget->setTouchEnabled(false);
    EXPECT_FALSE(widget->isSwallowTouches());
    widget->setTouchEnabled(true); // destroyed with its listener registered
}

// Two sizes are kept apart: the one the renderer reports, 30x20 here, and the custom size last
// asked for. While the widget ignores the asked size, setContentSize only stores it as the custom
// size.
TEST_F(WidgetTest, ContentSizeFollowsTheRendererWhileIgnoringTheAskedSize) {
    RecordingWidget* image = RecordingWidget::create("i", &journal, Size(30, 20));
    EXPECT_TRUE(image->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(30, 20)));

    image->setContentSize(Size(100, 100));
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(30, 20)));
    EXPECT_TRUE(widget_test::sameSize(image->getCustomSize(), Size(100, 100)));
    // Turning the flag off puts the stored 100x100 into effect at once, with no second
    // setContentSize call.
    image->ignoreContentAdaptWithSize(false);
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(100, 100)));

    // Equal within the epsilon: nothing runs, the custom size stays.
    int changes = image->sizeChanges;
    image->setContentSize(Size(100.f + 1e-8f, 100.f));
    EXPECT_EQ(image->sizeChanges, changes);
    EXPECT_TRUE(widget_test::sameSize(image->getCustomSize(), Size(100, 100)));

    // With unify size the renderer's size is taken directly, ignoring or not.
    image->setUnifySizeEnabled(true);
    // Ignoring is off by now, so without unify size the custom 100x100 would still decide the
    // content size.
    image->updateContentSizeWithTextureSize(Size(8, 6));
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(8, 6)));
}

TEST_F(WidgetTest, PercentSizesApplyOnceTheWidgetEntersItsParent) {
    Layout* box = Layout::create(); // does not ignore its size
    RecordingWidget* image = RecordingWidget::create("i", &journal, Size(30, 20));
    // Both widgets get the same calls, so any later difference comes from whether they ignore the
    // asked size.
    for (Widget* widget : {static_cast<Widget*>(box), static_cast<Widget*>(image)}) {
        widget->setContentSize(Size(10, 10));
        widget->setSizeType(Widget::SizeType::PERCENT);
        widget->setSizePercent(Vec2(0.5f, 0.5f));
        EXPECT_EQ(widget->getSizePercent(), Vec2(0.5f, 0.5f));
        EXPECT_TRUE(widget_test::sameSize(widget->getCustomSize(), Size(10, 10))) << "not running: only stored";
    }
    Layout* parent = runningParent(Size(400, 200));
    parent->addChild(box);
    parent->addChild(image);
    // Half of 400x200 is 200x100. The box takes this as its content size; the image keeps its
    // renderer's 30x20 and records the result only as its custom size.
    EXPECT_TRUE(widget_test::sameSize(box->getContentSize(), Size(200, 100)));
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(30, 20)));
    EXPECT_TRUE(widget_test::sameSize(image->getCustomSize(), Size(200, 100)));

    // A running widget sizes itself at once, and follows its parent.
    box->setSizePercent(Vec2(0.25f, 1.f));
    // The percents are taken per axis from the 400x200 parent: 0.25 * 400 = 100 and 1 * 200 = 200.
    EXPECT_TRUE(widget_test::sameSize(box->getContentSize(), Size(100, 200)));
    // Resizing the parent works the child out again from its stored percents, giving 0.25 * 800 =
    // 200 and 1 * 100 = 100.
    parent->setContentSize(Size(800, 100));
    EXPECT_TRUE(widget_test::sameSize(box->getContentSize(), Size(200, 100)));
}

TEST_F(WidgetTest, PercentPositionsFollowTheParent) {
    Widget* child = Widget::create();
    child->setPositionType(Widget::PositionType::PERCENT);
    // There is no parent to measure against yet, so the percent is only kept. Joining the 400x200
    // parent turns it into 0.25 * 400 = 100 and 0.5 * 200 = 100.
    child->setPositionPercent(Vec2(0.25f, 0.5f));
    Layout* parent = runningParent(Size(400, 200));
    parent->addChild(child);
    EXPECT_EQ(child->getPosition(), Vec2(100, 100));
    parent->setContentSize(Size(800, 400));
    EXPECT_EQ(child->getPosition(), Vec2(200, 200));

    // An absolute position keeps its place and refreshes its percent.
    child->setPositionType(Widget::PositionType::ABSOLUTE);
    // The parent is 800x400 now, so this position reads back as 400 / 800 = 0.5 and 100 / 400 =
    // 0.25.
    child->setPosition(Vec2(400, 100));
    EXPECT_EQ(child->getPositionPercent(), Vec2(0.5f, 0.25f));
    // A percent moves the widget in absolute mode too: 0.1 * 800 = 80 and 0.1 * 400 = 40.
    child->setPositionPercent(Vec2(0.1f, 0.1f));
    EXPECT_EQ(child->getPosition(), Vec2(80, 40));
}

// A percent is the child's value divided by the parent's, so a parent side of zero would yield
// infinity or NaN, which would then spread into later positions and sizes. Each case adds its own
// root, and all of them stay entered until TearDown.
TEST_F(WidgetTest, ParentWithoutASizeGivesZeroPercentsNotNaN) {
    struct Case {
        const char* name;
        Size parent;
    };
    const Case cases[] = {{"no size", Size(0, 0)}, {"no width", Size(0, 50)}, {"no height", Size(50, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* child = Widget::create();
        child->setContentSize(Size(10, 10));
        child->setPosition(Vec2(20, 30));
        Layout* parent = runningParent(c.parent);
        parent->addChild(child);
        child->setPosition(Vec2(25, 35));
        child->setContentSize(Size(12, 12));
        const Vec2 percent = child->getPositionPercent();
        const Vec2 sizePercent = child->getSizePercent();
        for (float v : {percent.x, percent.y, sizePercent.x, sizePercent.y}) EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(percent, Vec2::ZERO);
        // Size percents are worked out per axis, so the 50x0 parent still gives 12 / 50 = 0.24 for
        // the width. The position percent is stricter and is zero on both axes as soon as one side
        // is missing.
        EXPECT_EQ(sizePercent.x, c.parent.width > 0 ? 12.f / c.parent.width : 0.f);
        // The zero percent must not be applied back to an absolute position, or the child would
        // jump to the origin.
        EXPECT_EQ(child->getPosition(), Vec2(25, 35));
    }
}

// The qualified Node::getScaleX() reads the stored value with its sign, while the widget's own
// getters return the scale as the caller set it.
TEST_F(WidgetTest, FlippingNegatesTheStoredScaleOnly) {
    Widget* widget = Widget::create();
    widget->setScale(2.f);
    widget->setFlippedX(true);
    EXPECT_EQ(widget->Node::getScaleX(), -2.f);
    EXPECT_EQ(widget->getScaleX(), 2.f);
    EXPECT_EQ(widget->getScale(), 2.f);
    // A scale set while flipped is negated on the way in, so 3 is stored as -3 and the flip
    // survives.
    widget->setScaleX(3.f);
    EXPECT_EQ(widget->Node::getScaleX(), -3.f);
    widget->setFlippedY(true);
    EXPECT_EQ(widget->Node::getScaleY(), -2.f);
    widget->setFlippedX(false);
    EXPECT_EQ(widget->Node::getScaleX(), 3.f);
    EXPECT_EQ(widget->getScaleY(), 2.f);
}

// Setting a parameter of another kind keeps the earlier one stored and only changes which is
// current. Null is ignored, so it can't be used to remove a parameter.
TEST_F(WidgetTest, OneLayoutParameterPerKindTheLastSetIsCurrent) {
    Widget* widget = Widget::create();
    EXPECT_EQ(widget->getLayoutParameter(), nullptr);
    auto* linear = LinearLayoutParameter::create();
    auto* relative = RelativeLayoutParameter::create();
    widget->setLayoutParameter(linear);
    widget->setLayoutParameter(relative);
    widget->setLayoutParameter(nullptr);
    EXPECT_EQ(widget->getLayoutParameter(), relative);
    widget->setLayoutParameter(linear);
    EXPECT_EQ(widget->getLayoutParameter(), linear);

    // A replaced parameter is released.
    linear->retain();
    // The reference taken just above keeps the parameter valid after the widget lets go of it, so
    // its count can still be read.
    const unsigned held = linear->getReferenceCount();
    // Being of the same kind, the new parameter takes the place of the old one, and the count
    // falls by exactly the widget's reference.
    widget->setLayoutParameter(LinearLayoutParameter::create());
    EXPECT_EQ(linear->getReferenceCount(), held - 1);
    linear->release();
}

TEST_F(WidgetTest, FocusMovesBetweenWidgetsAndForgetsADestroyedOne) {
    Widget* first = Widget::create();
    Widget* second = Widget::create();
    int calls = 0;
    // The handler counts the notifications and passes them on to onFocusChange itself, so the
    // widget's own focus handling still takes place.
    for (Widget* w : {first, second})
        w->onFocusChanged = [w, &calls](Widget* losing, Widget* getting) {
            ++calls;
            w->onFocusChange(losing, getting);
        };

    first->requestFocus();
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), first);
    EXPECT_EQ(calls, 1); // no widget lost focus
    first->requestFocus();
    // Loser and getter are the same focused widget, so there is no change to report and the count
    // stays at 1.
    first->dispatchFocusEvent(first, first);
    EXPECT_EQ(calls, 1);

    second->requestFocus();
    // A real move notifies both sides, the loser and the getter, which takes the count from 1 to
    // 3.
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(first->isFocused());
    EXPECT_TRUE(second->isFocused());
    // A loser that is not focused is replaced by the focused widget.
    first->dispatchFocusEvent(first, first);
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), first);
    EXPECT_FALSE(second->isFocused());

    // The pool holds the only references here. Clearing it inside the test shows that a dying
    // widget resets the static focus pointer instead of leaving it dangling.
    PoolManager::getInstance()->getCurrentPool()->clear(); // destroys both
    EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
}

// Values are chosen to be unlike one another and, as far as possible, unlike a fresh widget's, so
// a property that clone() forgets shows up as a mismatch.
TEST_F(WidgetTest, CloneCopiesPropertiesChildrenAndParameters) {
    Layout* model = Layout::create();
    model->setName("panel");
    model->setContentSize(Size(120, 80));
    model->setClippingEnabled(true);
    // The type has to be set before the child is added, because the cast to a linear parameter
    // below relies on what a vertical layout hands out.
    model->setLayoutType(Layout::Type::VERTICAL);

    Widget* button = Widget::create();
    button->setName("ok");
    button->setTag(7);
    button->setActionTag(42);
    button->setLocalZOrder(3);
    button->setTouchEnabled(true);
    button->setContentSize(Size(30, 10));
    button->setPosition(Vec2(5, 6));
    button->setAnchorPoint(Vec2(0, 1));
    button->setScale(2.f);
    button->setFlippedX(true);
    button->setRotation(15.f);
    button->setColor(Color3B(10, 20, 30));
    button->setOpacity(100);
    button->setFocusEnabled(false);
    button->setPropagateTouchEvents(false);
    model->addChild(button); // gets a linear parameter from the layout
    auto* linear = static_cast<LinearLayoutParameter*>(button->getLayoutParameter());
    linear->setMargin(Margin(1, 2, 3, 4));
    linear->setGravity(LinearLayoutParameter::LinearGravity::RIGHT);
    auto* relative = RelativeLayoutParameter::create();
    relative->setRelativeName("okName");
    button->setLayoutParameter(relative);
    button->setLayoutParameter(linear); // linear is current again
    model->addChild(Node::create());    // not a widget: not cloned

    Widget* copy = model->clone();
    ASSERT_NE(copy, nullptr);
    auto* layout = dynamic_cast<Layout*>(copy);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getName(), "panel");
    EXPECT_TRUE(widget_test::sameSize(layout->getContentSize(), Size(120, 80)));
    EXPECT_TRUE(layout->isClippingEnabled());
    EXPECT_EQ(layout->getLayoutType(), Layout::Type::VERTICAL);
    // The model has two children, but only the widget is carried over. ASSERT stops the test here,
    // so at(0) is not reached with an empty list.
    ASSERT_EQ(layout->getChildrenCount(), 1u);

    auto* b = dynamic_cast<Widget*>(layout->getChildren().at(0));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, button);
    EXPECT_EQ(b->getName(), "ok");
    EXPECT_EQ(b->getTag(), 7);
    EXPECT_EQ(b->getActionTag(), 42);
    EXPECT_EQ(b->getLocalZOrder(), 3);
    EXPECT_TRUE(b->isTouchEnabled());
    EXPECT_TRUE(widget_test::sameSize(b->getContentSize(), Size(30, 10)));
    EXPECT_EQ(b->getPosition(), Vec2(5, 6));
    EXPECT_EQ(b->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(b->getScaleX(), 2.f);
    // Scale and flip are both copied, and the sign must be applied once: a second negation would
    // store 2 instead of -2.
    EXPECT_EQ(b->Node::getScaleX(), -2.f);
    EXPECT_TRUE(b->isFlippedX());
    EXPECT_EQ(b->getRotation(), 15.f);
    EXPECT_EQ(b->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(b->getOpacity(), 100);
    EXPECT_FALSE(b->isFocusEnabled());
    EXPECT_FALSE(b->isPropagateTouchEvents());

    // The parameters are copies, and the current kind is the model's.
    auto* copiedLinear = dynamic_cast<LinearLayoutParameter*>(b->getLayoutParameter());
    ASSERT_NE(copiedLinear, nullptr);
    EXPECT_NE(copiedLinear, linear);
    EXPECT_EQ(copiedLinear->getMargin().bottom, 4.f);
    EXPECT_EQ(copiedLinear->getGravity(), LinearLayoutParameter::LinearGravity::RIGHT);
    // Null must leave the copied linear parameter current, as it does on any widget.
    b->setLayoutParameter(nullptr);
    auto* copiedRelative = RelativeLayoutParameter::create();
    b->setLayoutParameter(copiedRelative); // replaces the copied relative one
    EXPECT_EQ(b->getLayoutParameter(), copiedRelative);
}

TEST_F(WidgetTest, LayoutRegistersWithTheObjectFactory) {
    // Registration comes first, since the factory looks the class up by the name given to
    // createObject.
    Layout::registerClass();
    Ref* made = ObjectFactory::getInstance()->createObject("Layout");
    EXPECT_NE(dynamic_cast<Layout*>(made), nullptr);
    EXPECT_EQ(dynamic_cast<Layout*>(made)->getDescription(), "Layout");
}

} // namespace
