/*
 * Checks how a layout component turns edges, margins, percentages and stretching into the position
 * and size of its owner node. Settings are stored on the component, and a refresh computes the
 * owner from them and the parent's size, then goes on to the nodes below. Percent setters also
 * apply at once and rewrite the margins, so the order of calls inside a case matters. Expected
 * positions are those of the node's middle, because the nodes are given a middle anchor.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/scene/Node.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/LayoutComponent.h"
#include "ember/widgets/Widget.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Layout;
using ember::ui::LayoutComponent;
using ember::ui::Widget;
using HEdge = LayoutComponent::HorizontalEdge;
using VEdge = LayoutComponent::VerticalEdge;

namespace {

class LayoutComponentTest : public ::testing::Test {
protected:
    // The owner is 100 x 50 in a parent of 400 x 200, with its middle at the origin. The distances
    // expected by the tests follow from these numbers.
    void SetUp() override {
        Director::getInstance();
        parent = Node::create();
        parent->setContentSize(Size(400, 200));
        owner = Node::create();
        owner->setAnchorPoint(Vec2(0.5f, 0.5f));
        owner->setContentSize(Size(100, 50));
        parent->addChild(owner);
        component = LayoutComponent::bindLayoutComponent(owner);
    }
    // The node pointers are not owning. Each test gets a new fixture object, so they are not used
    // again after the pool is emptied.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    Node* parent = nullptr;
    Node* owner = nullptr;
    LayoutComponent* component = nullptr;
};

TEST_F(LayoutComponentTest, BindingReturnsTheNodesOneComponent) {
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getName(), "__ui_layout");
    EXPECT_EQ(owner->getComponent("__ui_layout"), component);
    // A second binding finds the component under its name and returns it, so settings made through
    // one pointer are seen through the other.
    EXPECT_EQ(LayoutComponent::bindLayoutComponent(owner), component);
}

TEST_F(LayoutComponentTest, RefreshPlacesAndSizesTheOwnerInItsParent) {
    struct Case {
        const char* name;
        // Runs on a freshly bound component before the refresh. The order of setters inside it is
        // part of the case.
        std::function<void(LayoutComponent*)> configure;
        Vec2 position;
        Size size;
    };
    // With a middle anchor, half the node's size enters the result. For the right edge: 400 - 10 -
    // 50 = 340, with the size unchanged.
    const Case cases[] = {
        {"right edge keeps the right margin",
         [](LayoutComponent* c) { c->setHorizontalEdge(HEdge::RIGHT), c->setRightMargin(10); },
         {340, 0},
         {100, 50}},
        {"left edge with percent width",
         [](LayoutComponent* c) {
             // Applying the percent refreshes the margins: set the margin after it.
             c->setHorizontalEdge(HEdge::LEFT), c->setPercentWidthEnabled(true), c->setPercentWidth(0.5f);
             // The width is 0.5 * 400 = 200, so the middle lies at 20 + 100 = 120.
             c->setLeftMargin(20);
         },
         {120, 0},
         {200, 50}},
        {"stretched between both margins",
         [](LayoutComponent* c) {
             // Stretching takes what the margins leave: 400 - 20 - 30 = 350. The middle is half of
             // that beyond the left margin, at 195.
             c->setHorizontalEdge(HEdge::CENTER), c->setLeftMargin(20), c->setRightMargin(30);
             c->setStretchWidthEnabled(true);
         },
         {20 + 0.5f * 350, 0},
         {350, 50}},
        {"margins wider than the parent give no negative width",
         [](LayoutComponent* c) {
             // The margins leave 400 - 600 = -200, which is held at 0. The node then sits on its
             // left margin at 300.
             c->setHorizontalEdge(HEdge::CENTER), c->setLeftMargin(300), c->setRightMargin(300);
             c->setStretchWidthEnabled(true);
         },
         {300, 0},
         {0, 50}},
        {"centre edge without stretch takes the percent x even when its flag is off",
         [](LayoutComponent* c) { c->setPositionPercentX(0.75f), c->setHorizontalEdge(HEdge::CENTER); },
         {300, 0},
         {100, 50}},
        {"percent position on both axes",
         [](LayoutComponent* c) {
             // Percent positions place the anchor point, not an edge: 0.25 * 400 = 100 and 0.5 *
             // 200 = 100.
             c->setPositionPercentXEnabled(true), c->setPositionPercentYEnabled(true);
             c->setPositionPercentX(0.25f), c->setPositionPercentY(0.5f);
         },
         {100, 100},
         {100, 50}},
        {"top edge with a margin",
         [](LayoutComponent* c) { c->setVerticalEdge(VEdge::TOP), c->setTopMargin(5); },
         {0, 200 - (5 + 25)},
         {100, 50}},
        {"bottom edge with percent height",
         [](LayoutComponent* c) {
             // The height becomes 0.1 * 200 = 20. The bottom margin comes last for the same reason
             // as the left one above: the percent setter would overwrite it.
             c->setVerticalEdge(VEdge::BOTTOM), c->setPercentHeightEnabled(true), c->setPercentHeight(0.1f);
             c->setBottomMargin(4);
         },
         {0, 4 + 10},
         {100, 20}},
        {"vertical stretch",
         [](LayoutComponent* c) {
             // The height is 200 - 10 - 30 = 160, and the middle lies at 30 + 80 = 110.
             c->setVerticalEdge(VEdge::CENTER), c->setTopMargin(10), c->setBottomMargin(30);
             c->setStretchHeightEnabled(true);
         },
         {0, 30 + 80},
         {100, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case, because flags and margins stay on a component and would leak
        // into the next case.
        Node* node = Node::create();
        node->setAnchorPoint(Vec2(0.5f, 0.5f));
        node->setContentSize(Size(100, 50));
        parent->addChild(node);
        LayoutComponent* layout = LayoutComponent::bindLayoutComponent(node);
        c.configure(layout);
        layout->refreshLayout();
        EXPECT_FLOAT_EQ(node->getPositionX(), c.position.x);
        EXPECT_FLOAT_EQ(node->getPositionY(), c.position.y);
        EXPECT_TRUE(widget_test::sameSize(node->getContentSize(), c.size));
    }
}

TEST_F(LayoutComponentTest, PercentSettersApplyAtOnceAndRecomputeTheMargins) {
    component->setPositionPercentXEnabled(true);
    // No refresh is needed: x becomes 0.25 * 400 = 100. The owner then spans 50 to 150, which
    // leaves margins of 50 on the left and 400 - 150 = 250 on the right.
    component->setPositionPercentX(0.25f);
    EXPECT_EQ(owner->getPositionX(), 100.f);
    EXPECT_EQ(component->getLeftMargin(), 50.f);
    EXPECT_EQ(component->getRightMargin(), 250.f);

    component->setPercentHeightEnabled(true);
    // The height becomes 100 around y 0, so the owner spans -50 to 50. A margin may therefore be
    // negative: -50 below and 200 - 50 = 150 above.
    component->setPercentHeight(0.5f);
    EXPECT_TRUE(widget_test::sameSize(owner->getContentSize(), Size(100, 100)));
    EXPECT_EQ(component->getBottomMargin(), -50.f);
    EXPECT_EQ(component->getTopMargin(), 150.f);

    // Without the flag the value is only stored.
    component->setPositionPercentYEnabled(false);
    component->setPositionPercentY(0.9f);
    EXPECT_EQ(owner->getPositionY(), 0.f);
    EXPECT_EQ(component->getPositionPercentY(), 0.9f);
}

TEST_F(LayoutComponentTest, SettersKeepExclusiveFlagsApart) {
    component->setPositionPercentXEnabled(true);
    // An edge and a percent position would both decide x, so the later call wins: choosing an edge
    // clears the percent flag, and setting the flag clears the edge.
    component->setHorizontalEdge(HEdge::LEFT);
    EXPECT_FALSE(component->isPositionPercentXEnabled());
    component->setPositionPercentXEnabled(true);
    EXPECT_EQ(component->getHorizontalEdge(), HEdge::NONE);

    component->setVerticalEdge(VEdge::TOP);
    component->setPositionPercentYEnabled(true);
    EXPECT_EQ(component->getVerticalEdge(), VEdge::NONE);

    component->setStretchWidthEnabled(true);
    // Percent and stretch both decide the width, so turning on the one turns off the other.
    component->setPercentWidthEnabled(true);
    EXPECT_FALSE(component->isStretchWidthEnabled());
    component->setStretchHeightEnabled(true);
    component->setUsingPercentContentSize(true); // the one setter that leaves stretching alone
    EXPECT_TRUE(component->isStretchHeightEnabled());
    EXPECT_TRUE(component->isPercentHeightEnabled());
}

TEST_F(LayoutComponentTest, WithoutAParentNothingMoves) {
    Node* lone = Node::create();
    lone->setContentSize(Size(10, 10));
    LayoutComponent* layout = LayoutComponent::bindLayoutComponent(lone);
    layout->setPercentWidthEnabled(true);
    // Percentages need a parent size. Without a parent the value is kept as given, even above 1,
    // and neither the setters nor the refresh touch the node.
    layout->setPercentWidth(2.f);
    layout->setHorizontalEdge(HEdge::RIGHT);
    layout->refreshLayout();
    EXPECT_TRUE(widget_test::sameSize(lone->getContentSize(), Size(10, 10)));
    EXPECT_EQ(lone->getPosition(), Vec2::ZERO);
    EXPECT_EQ(layout->getPercentWidth(), 2.f);
}

TEST_F(LayoutComponentTest, RefreshLaysOutTheSubtreeDownwards) {
    Node* grandchild = Node::create();
    grandchild->setContentSize(Size(10, 10));
    owner->addChild(grandchild);
    LayoutComponent* inner = LayoutComponent::bindLayoutComponent(grandchild);
    // No margins are set on the grandchild, so it must become as wide as the owner.
    inner->setStretchWidthEnabled(true);
    inner->setHorizontalEdge(HEdge::CENTER);

    component->setPercentWidthEnabled(true);
    component->setPercentWidth(0.5f);
    component->refreshLayout();
    // The owner has to be sized before its children. If the grandchild were laid out first, it
    // would take the owner's earlier width of 100.
    EXPECT_EQ(owner->getContentSize().width, 200.f);
    EXPECT_EQ(grandchild->getContentSize().width, 200.f);
}

TEST_F(LayoutComponentTest, WidgetsRouteTheirPercentsThroughTheComponent) {
    Layout* box = Layout::create();
    // Switched on before the percentages are set, so that they go through the component: 0.5 * 400
    // = 200 and 0.25 * 200 = 50.
    box->setLayoutComponentEnabled(true);
    parent->addChild(box);
    box->setSizePercent(Vec2(0.5f, 0.25f));
    EXPECT_TRUE(widget_test::sameSize(box->getContentSize(), Size(200, 50)));
    box->setPositionType(Widget::PositionType::PERCENT);
    box->setPositionPercent(Vec2(0.5f, 0.5f));
    EXPECT_EQ(box->getPosition(), Vec2(200, 100));
    EXPECT_EQ(box->getPositionPercent(), Vec2(0.5f, 0.5f));
    // Going back to an absolute size must also clear the percent flag on the component, or a later
    // refresh would size the box by percent again.
    box->setSizeType(Widget::SizeType::ABSOLUTE);
    EXPECT_FALSE(box->getOrCreateLayoutComponent()->isPercentWidthEnabled());
}

} // namespace
