/*
 * Checks layers by the state they report and by what comes out when one is shown alone in a
 * running scene. Touches are fed in at the view, and a logging layer records which overrides they
 * reach, so the listener chosen by the touch mode is seen through its effect. Colour and gradient
 * layers are checked by their corner data and by pixels read after a frame, with expected values
 * worked out over opaque black.
 */
#include "ember/scene/Layer.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/platform/GLView.h"
#include "ember/scene/Scene.h"
#include "support/OffscreenStage.h"

using namespace ember;
using testing_support::rgbaNear;

namespace {

class LayerTest : public testing_support::OffscreenStage {
protected:
    // Shows the node alone in a fresh scene and draws one frame.
    void show(Node* node) {
        Scene* scene = Scene::create();
        scene->addChild(node);
        // The director is started once; a test that shows several layers swaps scenes from then
        // on.
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        frame();
    }
    // A whole tap: begin and end use the same id, so the end is matched to the touch that began.
    // The handlers have run on return, with no frame needed.
    void touch(float x, float y) {
        intptr_t id = 1;
        // The view's touches come in frame pixels, y down.
        float xs[] = {x}, ys[] = {static_cast<float>(height()) - y};
        view->handleTouchesBegin(1, &id, xs, ys);
        view->handleTouchesEnd(1, &id, xs, ys);
    }
};

// Writes the handlers the listeners reach.
class TouchLog : public Layer {
public:
    // The reference from new goes to autorelease(), so a test needn't release the layer; once
    // shown, its scene holds it.
    static TouchLog* create() {
        auto* layer = new TouchLog();
        layer->init();
        layer->autorelease();
        return layer;
    }
    // Returning true claims the touch, which the one-by-one mode needs before it delivers
    // onTouchEnded().
    bool onTouchBegan(Touch*, Event*) override {
        calls.push_back("began");
        return true;
    }
    void onTouchEnded(Touch*, Event*) override { calls.push_back("ended"); }
    void onTouchesBegan(const std::vector<Touch*>& touches, Event*) override {
        calls.push_back("touchesBegan:" + std::to_string(touches.size()));
    }
    void onTouchesEnded(const std::vector<Touch*>&, Event*) override { calls.push_back("touchesEnded"); }
    std::vector<std::string> calls;
};

} // namespace

TEST_F(LayerTest, AFreshLayerCoversTheWindow) {
    Layer* layer = Layer::create();
    EXPECT_TRUE(layer->getContentSize().equals(Size(width(), height())));
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    // With the anchor at the centre, the box would start at minus half the size if the anchor were
    // not ignored for positioning.
    EXPECT_EQ(layer->getBoundingBox().origin, Vec2::ZERO);
    EXPECT_EQ(layer->getDescription(), "<Layer | Tag = -1>");
    EXPECT_EQ(layer->getTouchMode(), Layer::TouchMode::ALL_AT_ONCE);
    EXPECT_TRUE(layer->isSwallowsTouches());
}

TEST_F(LayerTest, TouchSwitchRegistersOneListenerOfTheMode) {
    TouchLog* layer = TouchLog::create();
    layer->setTouchEnabled(true);
    EventListener* first = layer->getTouchListener();
    ASSERT_NE(first, nullptr);
    // Enabling again must keep the listener: a second one would double the entries in the log
    // below.
    layer->setTouchEnabled(true);
    EXPECT_EQ(layer->getTouchListener(), first);
    EXPECT_NE(dynamic_cast<EventListenerTouchAllAtOnce*>(first), nullptr);

    show(layer);
    touch(10, 10);
    EXPECT_EQ(layer->calls, (std::vector<std::string>{"touchesBegan:1", "touchesEnded"}));

    // A mode change while enabled replaces the listener; the overrides receive the touches.
    layer->calls.clear();
    layer->setTouchMode(Layer::TouchMode::ONE_BY_ONE);
    // Asked for afresh, as the mode change gave up the listener held in first.
    auto* oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(oneByOne, nullptr);
    EXPECT_TRUE(oneByOne->isSwallowTouches());
    touch(10, 10);
    EXPECT_EQ(layer->calls, (std::vector<std::string>{"began", "ended"}));

    layer->setSwallowsTouches(false);
    EXPECT_FALSE(static_cast<EventListenerTouchOneByOne*>(layer->getTouchListener())->isSwallowTouches());

    // Off: no listener, touches no longer arrive; a mode change then only stores the mode.
    layer->calls.clear();
    layer->setTouchEnabled(false);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    layer->setTouchMode(Layer::TouchMode::ALL_AT_ONCE);
    EXPECT_EQ(layer->getTouchListener(), nullptr);
    touch(10, 10);
    EXPECT_TRUE(layer->calls.empty());
}

TEST_F(LayerTest, KeyboardAndAccelerometerSwitches) {
    Layer* layer = Layer::create();
    // Keypad and keyboard are one switch: it is turned on through one name and read through the
    // other, then the reverse.
    layer->setKeypadEnabled(true);
    EXPECT_TRUE(layer->isKeyboardEnabled());
    EXPECT_NE(dynamic_cast<EventListenerKeyboard*>(layer->getKeyboardListener()), nullptr);
    layer->setKeyboardEnabled(false);
    EXPECT_EQ(layer->getKeyboardListener(), nullptr);
    EXPECT_FALSE(layer->isKeypadEnabled());

    layer->setAccelerometerEnabled(true);
    EXPECT_NE(layer->getAccelerationListener(), nullptr);
    layer->setAccelerometerInterval(0.5);
    layer->setAccelerometerEnabled(false);
    EXPECT_EQ(layer->getAccelerationListener(), nullptr);
}

TEST_F(LayerTest, ColourLayerDefaultsAndQuad) {
    LayerColor* clear = LayerColor::create();
    EXPECT_TRUE(clear->getContentSize().equals(Size(width(), height())));
    EXPECT_EQ(clear->getOpacity(), 0);
    EXPECT_EQ(clear->getBlendFunc().src, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(clear->getBlendFunc().dst, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(clear->getDescription(), "<LayerColor | Tag = -1>");

    LayerColor* half = LayerColor::create(Color4B(10, 20, 30, 128));
    EXPECT_EQ(half->getOpacity(), 128);
    EXPECT_EQ(half->getColor(), Color3B(10, 20, 30));
    half->setContentSize(Size(100, 50));
    // The corners go row by row and not round the edge: lower-left, lower-right, upper-left,
    // upper-right. The gradient's corner colours use the same order.
    const Vec2* corners = half->getSquareVertices();
    EXPECT_EQ(corners[0], Vec2(0, 0));
    EXPECT_EQ(corners[1], Vec2(100, 0));
    EXPECT_EQ(corners[2], Vec2(0, 50));
    EXPECT_EQ(corners[3], Vec2(100, 50));
}

TEST_F(LayerTest, ColourLayerDrawsItsRectangleBlended) {
    struct Case {
        Color4B color;
        std::array<uint8_t, 4> inside;
    };
    // The half-transparent blue gives 255 * 128 / 255 = 128. Alpha is weighted by itself too, 128
    // * 128 / 255 + 127 = 191, so it drops below 255.
    const Case cases[] = {{Color4B(255, 0, 0, 255), {255, 0, 0, 255}},
                          {Color4B(0, 0, 255, 128), {0, 0, 128, 191}},
                          {Color4B(0, 255, 0, 0), {0, 0, 0, 255}}};
    for (const Case& c : cases) {
        LayerColor* layer = LayerColor::create(c.color, 20, 10);
        // 20 x 10 at (8, 6) covers pixels 8 to 27 across and 6 to 15 up, so the first two probes
        // lie at opposite corners and the other three just outside.
        layer->setPosition(8, 6);
        show(layer);
        EXPECT_TRUE(rgbaNear(pixelAt(9, 7), c.inside, 3));
        EXPECT_TRUE(rgbaNear(pixelAt(27, 15), c.inside, 3));
        EXPECT_TRUE(rgbaNear(pixelAt(29, 7), {0, 0, 0, 255}));
        EXPECT_TRUE(rgbaNear(pixelAt(9, 17), {0, 0, 0, 255}));
        EXPECT_TRUE(rgbaNear(pixelAt(7, 5), {0, 0, 0, 255}));
    }
    // The node transform reaches the quad: scaled by 2 about its centre (15, 15).
    LayerColor* scaled = LayerColor::create(Color4B(255, 255, 255, 255), 10, 10);
    scaled->setPosition(10, 10);
    // The square from 10 to 20 grows to 5 to 25, which puts 6 and 23 inside, 3 and 26 outside.
    scaled->setScale(2);
    show(scaled);
    EXPECT_TRUE(rgbaNear(pixelAt(6, 6), {255, 255, 255, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(23, 23), {255, 255, 255, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(26, 15), {0, 0, 0, 255}));
    EXPECT_TRUE(rgbaNear(pixelAt(3, 15), {0, 0, 0, 255}));
}

TEST_F(LayerTest, GradientCornerColours) {
    struct Case {
        Vec2 vector;
        bool compressed;
        float weights[4]; // share of the start colour at lower-left, lower-right, upper-left, upper-right
    };
    // The start colour's share falls along the vector: (1, 0) gives 1 on the left and 0 on the
    // right, and (1, 1) leaves 0.5 on the two corners between. Uncompressed, the ramp is longer by
    // the square root of 2, so the corners get 0.5 plus or minus 0.5 / 1.41421, that is 0.85355
    // and 0.14645. A zero vector has no direction and gives the start colour at the four corners.
    const Case cases[] = {
        {{0, -1}, true, {0, 0, 1, 1}},      {{1, 0}, true, {1, 0, 1, 0}},
        {{1, 1}, true, {1, 0.5f, 0.5f, 0}}, {{1, 0}, false, {0.85355f, 0.14645f, 0.85355f, 0.14645f}},
        {{0, 0}, true, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), c.vector);
        layer->setCompressedInterpolation(c.compressed);
        for (int i = 0; i < 4; ++i) {
            const Color4F& corner = layer->getSquareColors()[i];
            EXPECT_NEAR(corner.r, c.weights[i], 1e-4) << c.vector.x << "," << c.vector.y << " corner " << i;
            EXPECT_NEAR(corner.b, 1 - c.weights[i], 1e-4) << c.vector.x << "," << c.vector.y << " corner " << i;
            EXPECT_NEAR(corner.a, 1, 1e-6);
        }
    }
}

TEST_F(LayerTest, GradientDrawsStartAtTheTopAndScalesOpacity) {
    LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    EXPECT_EQ(layer->getDescription(), "<LayerGradient | Tag = -1>");
    EXPECT_EQ(layer->getStartColor(), Color3B(255, 0, 0));
    EXPECT_EQ(layer->getOpacity(), 255);
    show(layer);
    // Rows count from the bottom, so the start colour is on the highest one. The tolerance of 8
    // leaves room for pixel centres lying half a row inside the ends.
    const int top = height() - 1;
    EXPECT_TRUE(rgbaNear(pixelAt(5, top), {255, 0, 0, 255}, 8));
    EXPECT_TRUE(rgbaNear(pixelAt(5, 0), {0, 0, 255, 255}, 8));
    EXPECT_TRUE(rgbaNear(pixelAt(5, height() / 2), {128, 0, 128, 255}, 8));

    // A transparent start fades in from the top; the layer's opacity scales both ends.
    layer->setStartOpacity(0);
    layer->setOpacity(128);
    frame();
    EXPECT_TRUE(rgbaNear(pixelAt(5, top), {0, 0, 0, 255}, 8));
    // The end is opaque blue at layer opacity 128, which blends to the same 128 and 191 as the
    // plain colour layer above.
    EXPECT_TRUE(rgbaNear(pixelAt(5, 0), {0, 0, 128, 191}, 8));
    // Corner 0 is at the bottom and has the end's alpha, scaled by the layer; corner 2, at the
    // top, has the start's 0.
    EXPECT_NEAR(layer->getSquareColors()[0].a, 128 / 255.0f, 1e-4);
    EXPECT_NEAR(layer->getSquareColors()[2].a, 0, 1e-4);

    layer->setVector(Vec2(0, 0));
    layer->setEndColor(Color3B(0, 255, 0));
    EXPECT_EQ(layer->getEndColor(), Color3B(0, 255, 0));
    // Without a direction the green end doesn't show. Red is 1 although the start opacity is still
    // 0, so these colours are not multiplied by alpha.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(layer->getSquareColors()[i].r, 1, 1e-6);
}
