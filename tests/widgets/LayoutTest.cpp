/*
 * Checks how a Layout hands parameters to its children, places them, clips them, paints its
 * background and clones itself. Most tests put a small tree under the fixture's scene, call
 * frame() to lay it out and draw it, then read back widget state or single pixels. Placement and
 * drawing take effect in frame(), so a change is followed by a frame before its result is read,
 * while renderers, stencils and parameters are checked straight after the call that creates them.
 * Clipping tests pair a clipping layout with an oversized colour layer, so that what shows on
 * screen is the shape of the clip.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <cmath>
#include <string>

#include "ember/core/ObjectFactory.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Layer.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/LayoutParameter.h"
#include "ember/widgets/Scale9Sprite.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::Layout;
using ember::ui::LinearLayoutParameter;
using ember::ui::RelativeLayoutParameter;
using ember::ui::Widget;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlue;
using widget_test::kBlack;
using widget_test::sameColour;
using widget_test::sameRect;

namespace {


// Pixel coordinates in these tests line up with scene points: a layout placed at (8, 8) starts at
// pixel (8, 8).
class LayoutTest : public widget_test::WidgetSceneFixture {
protected:
    // Returns a layout already attached to its parent. With the default anchor the position is the
    // bottom-left corner of the box; otherwise that corner is the position minus anchor times
    // size. The type is set before clipping is enabled, so clipping starts directly in the wanted
    // mode.
    Layout* clipper(Layout::ClippingType type, Vec2 position, Size size, Node* parent, Vec2 anchor = Vec2::ZERO) {
        Layout* layout = Layout::create();
        layout->setContentSize(size);
        layout->setAnchorPoint(anchor);
        layout->setPosition(position);
        layout->setClippingType(type);
        layout->setClippingEnabled(true);
        parent->addChild(layout);
        return layout;
    }
    // A colour layer covering the given rectangle of its parent.
    static LayerColor* fill(Node* parent, const Colour& c, Rect rect = Rect(-100, -100, 300, 300), int z = 0) {
        // By default the layer spans -100 to 200 on both axes of its parent, far past the layouts
        // it is put in, so where it stops is decided by clipping and not by its own size.
        LayerColor* layer = LayerColor::create(Color4B(c[0], c[1], c[2], c[3]), rect.size.width, rect.size.height);
        layer->setPosition(rect.origin);
        parent->addChild(layer, z);
        return layer;
    }
    // Asks GL for its current state, so after frame() it tells what drawing left behind.
    static bool scissorTestOn() { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }
};

TEST_F(LayoutTest, CreatesAsAnEmptyContainerAndThroughTheFactory) {
    Layout* layout = Layout::create();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->getDescription(), "Layout");
    EXPECT_EQ(layout->getAnchorPoint(), Vec2::ZERO);
    EXPECT_TRUE(widget_test::sameSize(layout->getContentSize(), Size::ZERO));
    EXPECT_FALSE(layout->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(layout->getLayoutType(), Layout::Type::ABSOLUTE);
    EXPECT_EQ(layout->getClippingType(), Layout::ClippingType::STENCIL);
    EXPECT_EQ(layout->getBackGroundColorVector(), Vec2(0, -1));

    // Registering here keeps the lookup by name from depending on what another test registered
    // earlier.
    Layout::registerClass();
    Ref* made = ObjectFactory::getInstance()->createObject("Layout");
    EXPECT_NE(dynamic_cast<Layout*>(made), nullptr);
}

TEST_F(LayoutTest, GivesChildWidgetsAParameterOfItsKind) {
    struct Case {
        Layout::Type type;
        ui::LayoutParameter::Type expected;
    };
    const Case cases[] = {
        {Layout::Type::VERTICAL, ui::LayoutParameter::Type::LINEAR},
        {Layout::Type::HORIZONTAL, ui::LayoutParameter::Type::LINEAR},
        {Layout::Type::RELATIVE, ui::LayoutParameter::Type::RELATIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The type is set while the layout is still empty, so the parameter checked below comes
        // from addChild() and not from a later type change.
        Layout* layout = Layout::create();
        layout->setLayoutType(c.type);
        Widget* child = Widget::create();
        layout->addChild(child);
        ui::LayoutParameter* parameter = child->getLayoutParameter();
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getLayoutType(), c.expected);
        EXPECT_EQ(parameter->getMargin().left, 0.f);
        // The cast gives null for the relative case, so gravity is checked for the two linear
        // types and skipped for the third.
        if (auto* linear = dynamic_cast<LinearLayoutParameter*>(parameter))
            EXPECT_EQ(linear->getGravity(), LinearLayoutParameter::LinearGravity::NONE);
    }

    // A widget that brings its own linear parameter keeps it; a later type change adds the other kind.
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::VERTICAL);
    Widget* child = Widget::create();
    auto* own = LinearLayoutParameter::create();
    child->setLayoutParameter(own);
    layout->addChild(child);
    // Compares pointers: the child must still hold the very object it brought, not an equal one.
    EXPECT_EQ(child->getLayoutParameter(), own);
    layout->setLayoutType(Layout::Type::RELATIVE);
    EXPECT_NE(dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter()), nullptr);

    // An ABSOLUTE layout, the default type, places nothing by parameter, so the child is left
    // without one.
    Layout* absolute = Layout::create();
    Widget* free = Widget::create();
    absolute->addChild(free);
    EXPECT_EQ(free->getLayoutParameter(), nullptr);
}

TEST_F(LayoutTest, PlacesChildrenBeforeDrawing) {
    Layout* column = Layout::create();
    column->setLayoutType(Layout::Type::VERTICAL);
    column->setContentSize(Size(64, 64));
    scene->addChild(column);
    Widget* first = Widget::create();
    first->ignoreContentAdaptWithSize(false);
    first->setContentSize(Size(10, 20));
    column->addChild(first);
    // Adding a child marks the layout dirty but does not move anything yet; the next frame does
    // the placing and clears the mark.
    EXPECT_TRUE(column->isLayoutDirty());
    frame();
    EXPECT_FALSE(column->isLayoutDirty());
    // The child sits in the top-left corner of the column and its position is its centre: x = 10 /
    // 2 = 5, y = 64 - 20 / 2 = 54.
    EXPECT_EQ(first->getPosition(), Vec2(5, 54));

    // Moved by hand, the child stays until the layout is asked again.
    first->setPosition(Vec2(1, 1));
    frame();
    EXPECT_EQ(first->getPosition(), Vec2(1, 1));
    // The request only marks the work; the frame after it puts the child back.
    column->requestDoLayout();
    frame();
    EXPECT_EQ(first->getPosition(), Vec2(5, 54));
}

TEST_F(LayoutTest, ClipsChildrenToItsRectangle) {
    struct Case {
        const char* name;
        Layout::ClippingType type;
        // The centred cases reach the same box through the anchor: (24, 16) minus half of 32 x 16
        // gives (8, 8).
        Vec2 anchor;
        Vec2 position;
    };
    // Every case covers points (8, 8) to (40, 24), whatever its anchor.
    const Case cases[] = {
        {"stencil", Layout::ClippingType::STENCIL, {0, 0}, {8, 8}},
        {"scissor", Layout::ClippingType::SCISSOR, {0, 0}, {8, 8}},
        {"stencil, centred anchor", Layout::ClippingType::STENCIL, {0.5f, 0.5f}, {24, 16}},
        {"scissor, centred anchor", Layout::ClippingType::SCISSOR, {0.5f, 0.5f}, {24, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout* layout = clipper(c.type, c.position, Size(32, 16), scene, c.anchor);
        fill(layout, kRed);
        frame();
        // The probes lie two pixels to either side of the edges. With x from 8 to 40 and y from 8
        // to 24, the points (10, 10) and (38, 22) are just inside, while x = 6, x = 42, y = 6 and
        // y = 26 are just outside.
        EXPECT_TRUE(sameColour(pixelAt(10, 10), kRed));
        EXPECT_TRUE(sameColour(pixelAt(38, 22), kRed));
        EXPECT_TRUE(sameColour(pixelAt(6, 10), kBlack));
        EXPECT_TRUE(sameColour(pixelAt(42, 10), kBlack));
        EXPECT_TRUE(sameColour(pixelAt(10, 6), kBlack));
        EXPECT_TRUE(sameColour(pixelAt(10, 26), kBlack));
        EXPECT_FALSE(scissorTestOn()) << "a top-level scissor layout turns the test off again";
        // All cases paint the same box in the same colour, so a layout left in the scene could
        // make the next case pass by itself.
        layout->removeFromParent();
    }
}

TEST_F(LayoutTest, ClippingSwitchesKeepTheStencilOnlyWhileStencilClipping) {
    Layout* layout = clipper(Layout::ClippingType::STENCIL, Vec2(8, 8), Size(32, 16), scene);
    fill(layout, kRed);
    ASSERT_NE(layout->getClippingStencil(), nullptr);
    // The layout is already in the scene when checked, so its stencil node must be running along
    // with it.
    EXPECT_TRUE(layout->getClippingStencil()->isRunning());

    layout->setClippingType(Layout::ClippingType::SCISSOR);
    // Changing the type swaps the mechanism and drops the stencil, but leaves clipping switched
    // on.
    EXPECT_TRUE(layout->isClippingEnabled());
    EXPECT_EQ(layout->getClippingStencil(), nullptr);
    frame();
    EXPECT_TRUE(sameColour(pixelAt(10, 10), kRed));
    // (50, 50) is outside the clip box yet covered by the red layer, so it is black while clipping
    // works and turns red at the end of the test, once clipping is off.
    EXPECT_TRUE(sameColour(pixelAt(50, 50), kBlack));

    layout->setClippingType(Layout::ClippingType::STENCIL);
    ASSERT_NE(layout->getClippingStencil(), nullptr);
    // Disabling must release the stencil even though the type is still STENCIL.
    layout->setClippingEnabled(false);
    EXPECT_EQ(layout->getClippingStencil(), nullptr);
    frame();
    EXPECT_TRUE(sameColour(pixelAt(50, 50), kRed));
}

// Runs the four pairings of the two clipping types, because an inner layout has to respect the
// outer box whichever mechanism either of them uses.
TEST_F(LayoutTest, NestedClippingLayoutsIntersectAndRestore) {
    using CT = Layout::ClippingType;
    const struct {
        CT outer, inner;
    } cases[] = {
        {CT::SCISSOR, CT::SCISSOR}, {CT::STENCIL, CT::STENCIL}, {CT::STENCIL, CT::SCISSOR}, {CT::SCISSOR, CT::STENCIL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.outer)) + " around " +
                     std::to_string(static_cast<int>(c.inner)));
        // outer: the left half; inner: the bottom half, so it draws in the bottom-left quadrant only.
        Layout* outer = clipper(c.outer, Vec2(0, 0), Size(32, 64), scene);
        // Wider than the 32-point outer layout, so a correct result needs the intersection: 64 x
        // 32 within 32 x 64 leaves 32 x 32.
        Layout* inner = clipper(c.inner, Vec2(0, 0), Size(64, 32), outer);
        // Starts at x = 40, beyond the outer layout's right edge at 32. The two boxes do not meet,
        // and the clipping rectangle must come out with zero width rather than a negative one.
        Layout* outside = clipper(c.inner, Vec2(40, 0), Size(10, 10), outer);
        fill(inner, kRed);
        // Drawn after the inner layout, in the outer one's box again.
        fill(outer, kGreen, Rect(0, 32, 64, 32), 1);
        frame();

        // The rectangle is expected for stencil layouts too, not just where it feeds a scissor
        // box.
        EXPECT_TRUE(sameRect(inner->getClippingRect(), Rect(0, 0, 32, 32)));
        EXPECT_EQ(outside->getClippingRect().size.width, 0.f);
        EXPECT_TRUE(sameColour(pixelAt(16, 16), kRed));
        EXPECT_TRUE(sameColour(pixelAt(48, 16), kBlack));
        // Green at (16, 48) shows that the inner box no longer applies after the inner layout is
        // drawn. Black at (48, 48) shows that the outer box applies again, since the green layer
        // itself reaches x = 64.
        EXPECT_TRUE(sameColour(pixelAt(16, 48), kGreen));
        EXPECT_TRUE(sameColour(pixelAt(48, 48), kBlack));
        EXPECT_FALSE(scissorTestOn());
        // Both GL tests must be off after the outermost layout, or they would cut whatever is
        // drawn next.
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        outer->removeFromParent();
    }
}

TEST_F(LayoutTest, ScissorBoxFollowsAMovedLayout) {
    // Under a parent that stays put, so that only the layout's own move tells it.
    Node* holder = Node::create();
    scene->addChild(holder);
    Layout* layout = clipper(Layout::ClippingType::SCISSOR, Vec2(8, 8), Size(16, 16), holder);
    fill(layout, kRed);
    frame();
    // The first frame has to draw at the old place, so that there is an earlier box the layout
    // could wrongly keep. The box then moves from 8..24 to 40..56 on both axes, which takes in
    // (48, 48) and leaves out (12, 12).
    ASSERT_TRUE(sameColour(pixelAt(12, 12), kRed));
    layout->setPosition(Vec2(40, 40));
    frame();
    EXPECT_TRUE(sameColour(pixelAt(48, 48), kRed));
    EXPECT_TRUE(sameColour(pixelAt(12, 12), kBlack));
    EXPECT_TRUE(sameRect(layout->getClippingRect(), Rect(40, 40, 16, 16)));
}

TEST_F(LayoutTest, BackgroundColourLayersFollowTheType) {
    Layout* layout = Layout::create();
    layout->setContentSize(Size(32, 32));
    scene->addChild(layout);
    // Colours, opacity and vector are set while there is no layer to receive them. The layout has
    // to remember them and apply them when the type creates one. The single colour and the start
    // and end pair are stored apart, so the second call does not change the solid colour.
    layout->setBackGroundColor(Color3B(255, 0, 0));
    layout->setBackGroundColor(Color3B(0, 0, 255), Color3B(0, 255, 0));
    layout->setBackGroundColorOpacity(200);
    layout->setBackGroundColorVector(Vec2(1, 0));

    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    LayerColor* solid = layout->getColorRenderer();
    ASSERT_NE(solid, nullptr);
    // Below the background image, which the next test finds at -1.
    EXPECT_EQ(solid->getLocalZOrder(), -2);
    EXPECT_EQ(solid->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(solid->getOpacity(), 200);
    EXPECT_TRUE(widget_test::sameSize(solid->getContentSize(), Size(32, 32)));
    // Full opacity is needed for the pixel check: at 200 the red would blend with the black behind
    // it and come out darker than kRed.
    layout->setBackGroundColorOpacity(255);
    frame();
    EXPECT_TRUE(sameColour(pixelAt(16, 16), kRed));
    EXPECT_TRUE(sameColour(pixelAt(48, 48), kBlack));

    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    // The solid layer is dropped on the switch, so the pointer taken earlier is not used from here
    // on.
    EXPECT_EQ(layout->getColorRenderer(), nullptr);
    LayerGradient* gradient = layout->getGradientRenderer();
    ASSERT_NE(gradient, nullptr);
    // One protected child means the gradient replaced the solid layer instead of joining it.
    EXPECT_EQ(layout->getProtectedChildren().size(), 1u);
    EXPECT_EQ(gradient->getStartColor(), Color3B(0, 0, 255));
    EXPECT_EQ(gradient->getEndColor(), Color3B(0, 255, 0));
    EXPECT_EQ(gradient->getVector(), Vec2(1, 0));
    // The opacity was last set while the solid layer was showing, and carries over to the
    // gradient.
    EXPECT_EQ(gradient->getOpacity(), 255);

    // A size change reaches the layer.
    layout->setContentSize(Size(40, 20));
    EXPECT_TRUE(widget_test::sameSize(gradient->getContentSize(), Size(40, 20)));

    layout->setBackGroundColorType(Layout::BackGroundColorType::NONE);
    EXPECT_EQ(layout->getGradientRenderer(), nullptr);
    EXPECT_TRUE(layout->getProtectedChildren().empty());
}

TEST_F(LayoutTest, BackgroundImageIsCentredAndFillsWhenNineSliced) {
    writePng("bg.png", 8, 8, [](int, int) { return kBlue; });
    Layout* layout = Layout::create();
    layout->setContentSize(Size(32, 16));
    scene->addChild(layout);

    layout->setBackGroundImage("");
    EXPECT_EQ(layout->getBackGroundImageRenderer(), nullptr);

    // Set before an image exists, the tint has to be kept and given to the renderer when it is
    // created.
    layout->setBackGroundImageColor(Color3B(0, 0, 200));
    layout->setBackGroundImage("bg.png");
    ui::Scale9Sprite* image = layout->getBackGroundImageRenderer();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getLocalZOrder(), -1);
    EXPECT_TRUE(widget_test::sameSize(layout->getBackGroundImageTextureSize(), Size(8, 8)));
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(8, 8)));
    // The image keeps its texture size and is centred in the 32 x 16 layout: (32 / 2, 16 / 2) =
    // (16, 8).
    EXPECT_EQ(image->getPosition(), Vec2(16, 8));
    EXPECT_EQ(image->getColor(), Color3B(0, 0, 200));

    layout->setBackGroundImageScale9Enabled(true);
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(32, 16)));
    // In nine-slice mode the image follows the layout's size, and its centre moves with it to (48
    // / 2, 24 / 2) = (24, 12).
    layout->setContentSize(Size(48, 24));
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(48, 24)));
    EXPECT_EQ(image->getPosition(), Vec2(24, 12));
    // A white tint lets the file's own blue through, which the pixel checks compare with.
    layout->setBackGroundImageColor(Color3B::WHITE);
    frame();
    // Unstretched, the 8 x 8 image would cover x 20..28 and y 8..16, so blue near both corners
    // proves the stretching. (50, 30) is past the 48 x 24 layout and stays black.
    EXPECT_TRUE(sameColour(pixelAt(1, 1), kBlue));
    EXPECT_TRUE(sameColour(pixelAt(46, 22), kBlue));
    EXPECT_TRUE(sameColour(pixelAt(50, 30), kBlack));

    layout->setBackGroundImageScale9Enabled(false);
    EXPECT_TRUE(widget_test::sameSize(image->getContentSize(), Size(8, 8)));
}

TEST_F(LayoutTest, CloneCopiesTheContainerSettings) {
    Layout* model = Layout::create();
    model->setContentSize(Size(30, 20));
    // Layout type and clipping type differ from the defaults, ABSOLUTE and STENCIL, so a clone
    // that skipped them would be noticed.
    model->setLayoutType(Layout::Type::HORIZONTAL);
    model->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    model->setBackGroundColor(Color3B(1, 2, 3));
    model->setBackGroundColorOpacity(100);
    model->setBackGroundImageColor(Color3B(9, 9, 9));
    model->setClippingType(Layout::ClippingType::SCISSOR);
    model->setClippingEnabled(true);
    model->setLoopFocus(true);
    model->setPassFocusToChild(false);
    Widget* child = Widget::create();
    child->setName("child");
    model->addChild(child);

    auto* copy = dynamic_cast<Layout*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getLayoutType(), Layout::Type::HORIZONTAL);
    EXPECT_EQ(copy->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
    // The copy must have built its own colour layer, not merely stored the type.
    ASSERT_NE(copy->getColorRenderer(), nullptr);
    EXPECT_EQ(copy->getColorRenderer()->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(copy->getBackGroundColorOpacity(), 100);
    EXPECT_EQ(copy->getClippingType(), Layout::ClippingType::SCISSOR);
    EXPECT_TRUE(copy->isClippingEnabled());
    // Clipping is on, but in scissor mode, which keeps no stencil.
    EXPECT_EQ(copy->getClippingStencil(), nullptr);
    EXPECT_TRUE(copy->isLoopFocus());
    EXPECT_FALSE(copy->isPassFocusToChild());
    // The image tint is not carried over: the copy reads white although the model holds (9, 9, 9).
    EXPECT_EQ(copy->getBackGroundImageColor(), Color3B::WHITE);
    ASSERT_NE(copy->getChildByName("child"), nullptr);
    // The copy is a HORIZONTAL layout, so its cloned child must have a parameter to be placed by.
    EXPECT_NE(dynamic_cast<Widget*>(copy->getChildByName("child"))->getLayoutParameter(), nullptr);
}

} // namespace
