/*
 * Checks the widget helper functions on small node trees and literal values, without drawing
 * anything. Trees are built detached from a scene, so a test holds its root by pointer and the
 * autorelease pool is emptied after it. The search test depends on the order in which children are
 * added, while the text and inset tests run tables of cases whose inputs sit next to the expected
 * result.
 */
#include <gtest/gtest.h>

#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/scene/Node.h"
#include "ember/widgets/Helper.h"
#include "ember/widgets/LayoutComponent.h"
#include "ember/widgets/Widget.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Helper;
using ember::ui::LayoutComponent;
using ember::ui::Widget;

namespace {

class HelperTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance(); }
    // The tests release nothing themselves, so the pool is emptied here before the next test
    // builds its own tree.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // A null parent leaves the widget detached, which is how a test makes its root. Siblings are
    // searched in the order of these calls.
    Widget* widget(Node* parent, const std::string& name, int actionTag = 0) {
        Widget* w = Widget::create();
        w->setName(name);
        w->setActionTag(actionTag);
        if (parent) parent->addChild(w);
        return w;
    }
};

TEST_F(HelperTest, SeekingWalksWidgetsDepthFirstAndStopsAtPlainNodes) {
    // root ─ a ─ a1 "dup"      (tag 5)
    //      ├ plain ─ hidden    (tag 9)
    //      └ dup               (tag 5)
    Widget* root = widget(nullptr, "root", 1);
    Widget* a = widget(root, "a", 2);
    Widget* a1 = widget(a, "dup", 5);
    Node* plain = Node::create();
    root->addChild(plain);
    widget(plain, "hidden", 9);
    widget(root, "dup", 5);

    EXPECT_EQ(Helper::seekWidgetByName(root, "root"), root);
    // Two widgets match. The subtree of a is finished before the second child named dup is
    // reached, so a1 wins.
    EXPECT_EQ(Helper::seekWidgetByName(root, "dup"), a1);
    EXPECT_EQ(Helper::seekWidgetByName(root, "hidden"), nullptr);
    EXPECT_EQ(Helper::seekWidgetByName(root, "none"), nullptr);
    EXPECT_EQ(Helper::seekWidgetByName(nullptr, "root"), nullptr);
    EXPECT_EQ(Helper::seekActionWidgetByActionTag(root, 5), a1);
    EXPECT_EQ(Helper::seekActionWidgetByActionTag(root, 2), a);
    EXPECT_EQ(Helper::seekActionWidgetByActionTag(root, 9), nullptr);
}

TEST_F(HelperTest, SubstringCountsCharactersNotBytes) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC"; // "a", e acute, euro sign
    struct Case {
        std::string text;
        size_t start, length;
        std::string expected;
    };
    // The text has three characters in 1 + 2 + 3 = 6 bytes. Start 2 therefore means byte 3, the
    // euro sign. A length past the end is cut, and a start at or past the end gives an empty
    // string. Malformed input gives an empty string even when the requested characters come before
    // the bad byte.
    const Case cases[] = {
        {text, 0, 2, "a\xC3\xA9"},
        {text, 1, 10, "\xC3\xA9\xE2\x82\xAC"},
        {text, 2, 1, "\xE2\x82\xAC"},
        {text, 3, 1, ""},
        {text, 4, 1, ""},
        {text, 1, 0, ""},
        {"ab\xFF", 0, 2, ""},     // invalid byte
        {"ab\xE2\x82", 0, 1, ""}, // truncated sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.length);
        EXPECT_EQ(Helper::getSubStringOfUTF8String(c.text, c.start, c.length), c.expected);
    }
}

TEST_F(HelperTest, ClampCapInsetsComparesOnlyTheInsetSize) {
    struct Case {
        Rect insets;
        Size texture;
        Rect expected;
    };
    // A side larger than the texture becomes one unit at the middle: width 200 against 90 gives x
    // 45 and width 1, while y and height stay as they were. With an empty texture the result is
    // empty too.
    const Case cases[] = {
        {{10, 10, 200, 5}, {90, 30}, {45, 10, 1, 5}},
        {{10, 10, 20, 50}, {90, 30}, {10, 15, 20, 1}},
        {{80, 25, 20, 10}, {90, 30}, {80, 25, 20, 10}}, // x + width beyond the texture is kept
        {{1, 1, 5, 5}, {0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Rect clamped = Helper::clampCapInsets(c.insets, c.texture);
        EXPECT_TRUE(clamped.equals(c.expected))
            << clamped.origin.x << "," << clamped.origin.y << "," << clamped.size.width << "," << clamped.size.height;
    }
}

TEST_F(HelperTest, DoLayoutRefreshesOnlyChildrenWithALayoutComponent) {
    Node* root = Node::create();
    root->setContentSize(Size(300, 100));
    Node* managed = Node::create();
    Node* free = Node::create();
    free->setPosition(Vec2(7, 7));
    root->addChild(managed);
    root->addChild(free);
    LayoutComponent* layout = LayoutComponent::bindLayoutComponent(managed);
    layout->setHorizontalEdge(LayoutComponent::HorizontalEdge::RIGHT);
    layout->setRightMargin(20);

    Helper::doLayout(root);
    // The managed node has no width, so its right margin alone decides: 300 - 20 = 280.
    EXPECT_EQ(managed->getPositionX(), 280.f);
    EXPECT_EQ(free->getPosition(), Vec2(7, 7));
}

} // namespace
