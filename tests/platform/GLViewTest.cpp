/*
 * Checks how a GLView turns a frame size, a design size and a resolution policy into scales, a
 * viewport and a visible area, and how window pixels and platform touch ids reach listeners as
 * design coordinates and slot numbers. The frame size has to be set before the design size,
 * because the fit is computed from it. The views write to process-wide state, namely the
 * Director's window size, the default camera viewport and the touch slots, so the touch tests
 * clear the slots afterwards.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <vector>

#include "ember/director/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/EventTouch.h"
#include "ember/core/Touch.h"
#include "ember/platform/GLView.h"
#include "ember/scene/Camera.h"
#include "support/HeadlessGL.h"

using namespace ember;

namespace {

// Stubs out the window duties. It reports GL as ready because the tests that need GL create a
// headless context themselves.
class TestGLView : public GLView {
public:
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

// The first sizes and the policy are the input and the rest is expected. The design size appears
// twice because the fixed policies rewrite one side of it.
struct PolicyCase {
    const char* name;
    Size frame;
    Size design;
    ResolutionPolicy policy;
    float scaleX, scaleY;
    Size designAfter;
    Rect viewport;
    Size visibleSize;
    Vec2 visibleOrigin;
};

// Expected sizes are written to about two decimals, in pixels for the viewport and design units
// for the rest; scales are held to 1e-6 instead.
constexpr float kTolerance = 0.01f;

} // namespace

class GLViewPolicyTest : public ::testing::TestWithParam<PolicyCase> {
protected:
    // Built before the test body, since setting a design size also sets the GL viewport.
    testing_support::HeadlessGL gl{16, 16};
};

TEST_P(GLViewPolicyTest, ComputesScalesViewportAndVisibleArea) {
    const PolicyCase& c = GetParam();
    ASSERT_TRUE(gl.isReady());
    TestGLView view;
    view.setFrameSize(c.frame.width, c.frame.height);
    // FixedHeight, traced: the scale is 1125 / 1334 = 0.8433, and 2436 / 0.8433 = 2888.6 design
    // units of width are rounded up to 2889. That is 2436.38 pixels, so the viewport starts at
    // (2436 - 2436.38) / 2 = -0.19.
    view.setDesignResolutionSize(c.design.width, c.design.height, c.policy);

    EXPECT_NEAR(view.getScaleX(), c.scaleX, 1e-6);
    EXPECT_NEAR(view.getScaleY(), c.scaleY, 1e-6);
    EXPECT_NEAR(view.getDesignResolutionSize().width, c.designAfter.width, kTolerance);
    EXPECT_NEAR(view.getDesignResolutionSize().height, c.designAfter.height, kTolerance);
    // NoBorder takes the larger scale, 2436 / 2368 = 1.0287, so the viewport is 1334 x 1.0287 =
    // 1372.31 pixels high and hangs over the frame by 123.65 at each end. ShowAll takes the
    // smaller one and leaves 219.5 pixels free on each side instead.
    const Rect& vp = view.getViewPortRect();
    EXPECT_NEAR(vp.origin.x, c.viewport.origin.x, kTolerance);
    EXPECT_NEAR(vp.origin.y, c.viewport.origin.y, kTolerance);
    EXPECT_NEAR(vp.size.width, c.viewport.size.width, kTolerance);
    EXPECT_NEAR(vp.size.height, c.viewport.size.height, kTolerance);
    EXPECT_NEAR(view.getVisibleSize().width, c.visibleSize.width, kTolerance);
    EXPECT_NEAR(view.getVisibleSize().height, c.visibleSize.height, kTolerance);
    // The visible origin is the overhang in design units, 123.65 / 1.0287 = 120.2 for NoBorder;
    // the other cases show the design from its corner.
    EXPECT_NEAR(view.getVisibleOrigin().x, c.visibleOrigin.x, kTolerance);
    EXPECT_NEAR(view.getVisibleOrigin().y, c.visibleOrigin.y, kTolerance);

    // The director lays scenes out in the (rewritten) design size; GL draws over the whole frame.
    EXPECT_EQ(Director::getInstance()->getWinSize().width, view.getDesignResolutionSize().width);
    EXPECT_EQ(Director::getInstance()->getWinSize().height, view.getDesignResolutionSize().height);
    GLint glViewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, glViewport);
    EXPECT_EQ(glViewport[0], 0);
    EXPECT_EQ(glViewport[1], 0);
    EXPECT_EQ(glViewport[2], static_cast<GLint>(c.frame.width));
    EXPECT_EQ(glViewport[3], static_cast<GLint>(c.frame.height));
}

// Phone 2436 x 1125 and tablet 2048 x 1536 frames against the game's 2368 x 1334 design.
INSTANTIATE_TEST_SUITE_P(Policies, GLViewPolicyTest,
                         ::testing::Values(PolicyCase{"FixedHeight",
                                                      {2436, 1125},
                                                      {2368, 1334},
                                                      ResolutionPolicy::FIXED_HEIGHT,
                                                      1125.f / 1334,
                                                      1125.f / 1334,
                                                      {2889, 1334},
                                                      {-0.19f, 0, 2436.38f, 1125},
                                                      {2889, 1334},
                                                      {0, 0}},
                                           PolicyCase{"FixedWidth",
                                                      {2048, 1536},
                                                      {2368, 1334},
                                                      ResolutionPolicy::FIXED_WIDTH,
                                                      2048.f / 2368,
                                                      2048.f / 2368,
                                                      {2368, 1776},
                                                      {0, 0, 2048, 1536},
                                                      {2368, 1776},
                                                      {0, 0}},
                                           PolicyCase{"NoBorder",
                                                      {2436, 1125},
                                                      {2368, 1334},
                                                      ResolutionPolicy::NO_BORDER,
                                                      2436.f / 2368,
                                                      2436.f / 2368,
                                                      {2368, 1334},
                                                      {0, -123.65f, 2436, 1372.31f},
                                                      {2368, 1093.6f},
                                                      {0, 120.2f}},
                                           PolicyCase{"ShowAll",
                                                      {2436, 1125},
                                                      {2368, 1334},
                                                      ResolutionPolicy::SHOW_ALL,
                                                      1125.f / 1334,
                                                      1125.f / 1334,
                                                      {2368, 1334},
                                                      {219.50f, 0, 1997.0f, 1125},
                                                      {2368, 1334},
                                                      {0, 0}},
                                           PolicyCase{"ExactFit",
                                                      {2436, 1125},
                                                      {2368, 1334},
                                                      ResolutionPolicy::EXACT_FIT,
                                                      2436.f / 2368,
                                                      1125.f / 1334,
                                                      {2368, 1334},
                                                      {0, 0, 2436, 1125},
                                                      {2368, 1334},
                                                      {0, 0}}),
                         [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

// A frame resized after the design was set: the design keeps its size (scenes were laid out in
// it) and the policy's scale fits it to the new frame, centred; touches map through the new fit.
TEST(GLView, AResizedFrameFitsTheDesignOfTheStartByItsPolicy) {
    testing_support::HeadlessGL gl(8, 8);
    const struct {
        const char* name;
        ResolutionPolicy policy;
        Size start, resized;
        float scaleX, scaleY;
        Rect viewport;
        Rect visible;
    } cases[] = {
        // 1136 x 640 chose fixed width: 2368 x 1335. A 700 x 600 window shows all of it, bands above and below.
        {"fixed width, taller", ResolutionPolicy::FIXED_WIDTH, {1136, 640}, {700, 600}, 700.f / 2368, 700.f / 2368,
         {0, 102.68f, 700, 394.64f}, {0, 0, 2368, 1335}},
        // Wider than the start: bands left and right.
        {"fixed width, wider", ResolutionPolicy::FIXED_WIDTH, {1136, 640}, {1600, 640}, 640.f / 1335, 640.f / 1335,
         {232.39f, 0, 1135.22f, 640}, {0, 0, 2368, 1335}},
        // 1334 x 640 chose fixed height: 2781 x 1334.
        {"fixed height, maximised", ResolutionPolicy::FIXED_HEIGHT, {1334, 640}, {1280, 800}, 1280.f / 2781,
         1280.f / 2781, {0, 93.0f, 1280, 613.99f}, {0, 0, 2781, 1334}},
        {"show all", ResolutionPolicy::SHOW_ALL, {1136, 640}, {500, 500}, 500.f / 2368, 500.f / 2368,
         {0, 109.16f, 500, 281.67f}, {0, 0, 2368, 1334}},
        {"no border", ResolutionPolicy::NO_BORDER, {1136, 640}, {500, 500}, 500.f / 1334, 500.f / 1334,
         {-193.78f, 0, 887.56f, 500}, {517, 0, 1334, 1334}},
        {"exact fit", ResolutionPolicy::EXACT_FIT, {1136, 640}, {500, 500}, 500.f / 2368, 500.f / 1334,
         {0, 0, 500, 500}, {0, 0, 2368, 1334}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGLView view;
        view.setFrameSize(c.start.width, c.start.height);
        view.setDesignResolutionSize(2368, 1334, c.policy);
        // Taken after the policy has run, because the fixed policies rewrite it: 640 / (1136 /
        // 2368) = 1334.08 becomes 1335.
        const Size design = view.getDesignResolutionSize();
        // Refitting treats the fixed policies like ShowAll, with the smaller scale. In the first
        // case 700 / 2368 = 0.2956 is below 600 / 1335 = 0.4494, the design is 1335 x 0.2956 =
        // 394.64 pixels high, and (600 - 394.64) / 2 = 102.68 is left above and below.
        view.resizeFrame(c.resized.width, c.resized.height);

        EXPECT_TRUE(view.getFrameSize().equals(c.resized));
        EXPECT_TRUE(view.getDesignResolutionSize().equals(design));
        EXPECT_TRUE(Director::getInstance()->getWinSize().equals(design));
        EXPECT_NEAR(view.getScaleX(), c.scaleX, 1e-6);
        EXPECT_NEAR(view.getScaleY(), c.scaleY, 1e-6);
        const Rect& vp = view.getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.viewport.origin.x, kTolerance);
        EXPECT_NEAR(vp.origin.y, c.viewport.origin.y, kTolerance);
        EXPECT_NEAR(vp.size.width, c.viewport.size.width, kTolerance);
        EXPECT_NEAR(vp.size.height, c.viewport.size.height, kTolerance);
        // Only NoBorder hides part of the design: 193.78 pixels off each side at scale 500 / 1334
        // are 517 units, leaving 1334 of 2368 visible.
        const Rect visible = view.getVisibleRect();
        EXPECT_NEAR(visible.origin.x, c.visible.origin.x, kTolerance);
        EXPECT_NEAR(visible.origin.y, c.visible.origin.y, kTolerance);
        EXPECT_NEAR(visible.size.width, c.visible.size.width, kTolerance);
        EXPECT_NEAR(visible.size.height, c.visible.size.height, kTolerance);
        // GL's viewport covers the whole new frame.
        GLint glViewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, glViewport);
        EXPECT_EQ(glViewport[2], static_cast<GLint>(c.resized.width));
        EXPECT_EQ(glViewport[3], static_cast<GLint>(c.resized.height));
        // The frame's centre is the design's centre, for a touch too.
        EXPECT_NEAR((c.resized.width / 2 - vp.origin.x) / view.getScaleX(), design.width / 2, 0.01f);
        // Pixels map back by taking off the viewport origin and dividing by the scale. In the
        // first case (300 - 102.68) / 0.2956 = 667.5, half of 1335.
        EXPECT_NEAR((c.resized.height / 2 - vp.origin.y) / view.getScaleY(), design.height / 2, 0.01f);
    }
}

TEST(GLView, StartsUnsetAndTakesTheFrameAsDesignUntilOneIsGiven) {
    TestGLView view;
    EXPECT_EQ(view.getResolutionPolicy(), ResolutionPolicy::UNSET);
    EXPECT_EQ(view.getScaleX(), 1.0f);
    view.setFrameSize(640, 480);
    EXPECT_EQ(view.getDesignResolutionSize().width, 640);
    EXPECT_EQ(view.getDesignResolutionSize().height, 480);
    // Scales are not recomputed by a frame change alone.
    view.setFrameSize(1280, 960);
    EXPECT_EQ(view.getScaleX(), 1.0f);
    // The second frame does not replace the design taken from the first either; setFrameSize
    // refits nothing, while resizeFrame does.
    EXPECT_EQ(view.getDesignResolutionSize().width, 640);
}

TEST(GLView, ZeroDesignSizeIsIgnored) {
    testing_support::HeadlessGL gl(8, 8);
    TestGLView view;
    view.setFrameSize(200, 100);
    view.setDesignResolutionSize(100, 100, ResolutionPolicy::SHOW_ALL);
    // One zero side is enough to drop the whole call, policy included. The scale stays at the 1
    // that the earlier call chose, the smaller of 200 / 100 and 100 / 100.
    view.setDesignResolutionSize(0, 50, ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(view.getResolutionPolicy(), ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(view.getDesignResolutionSize().width, 100);
    EXPECT_EQ(view.getScaleX(), 1.0f);
}

TEST(GLView, ViewportAndScissorInPointsMapThroughTheDesignArea) {
    testing_support::HeadlessGL gl(8, 8);
    TestGLView view;
    view.setFrameSize(300, 100);
    view.setDesignResolutionSize(100, 50, ResolutionPolicy::SHOW_ALL); // scale 2, bars of 50 px
    ASSERT_EQ(view.getViewPortRect().origin.x, 50);

    // Positions are scaled and shifted by the viewport origin, sizes only scaled: x is 10 x 2 + 50
    // = 70 and the width 20 x 2 = 40. The result lands in the default camera viewport.
    view.setViewPortInPoints(10, 5, 20, 10);
    const experimental::Viewport& cameras = Camera::getDefaultViewport();
    EXPECT_EQ(cameras._left, 70);
    EXPECT_EQ(cameras._bottom, 10);
    EXPECT_EQ(cameras._width, 40);
    EXPECT_EQ(cameras._height, 20);

    glEnable(GL_SCISSOR_TEST);
    EXPECT_TRUE(view.isScissorEnabled());
    view.setScissorInPoints(10.3f, 5.2f, 20.4f, 10.6f);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 70); // 10.3 x 2 + 50 = 70.6, truncated
    EXPECT_EQ(box[1], 10);
    EXPECT_EQ(box[2], 40);
    EXPECT_EQ(box[3], 21);
    // Read back from GL's whole pixels, so the lost fractions stay lost: (70 - 50) / 2 = 10 where
    // 10.3 was set, and 21 / 2 = 10.5 for the height.
    Rect back = view.getScissorRect();
    EXPECT_FLOAT_EQ(back.origin.x, 10);
    EXPECT_FLOAT_EQ(back.origin.y, 5);
    EXPECT_FLOAT_EQ(back.size.width, 20);
    EXPECT_FLOAT_EQ(back.size.height, 10.5f);
    glDisable(GL_SCISSOR_TEST);
}

namespace {
// A copy of a touch's values at dispatch time. The Touch itself moves on with later events and may
// be released after the last one.
struct SeenTouch {
    int id;
    Vec2 location;
    Vec2 previous;
    Vec2 start;
    float force;
    float maxForce;
};

struct SeenEvent {
    EventTouch::EventCode code;
    std::vector<SeenTouch> touches;
};
} // namespace

class GLViewTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.isReady());
        view.setFrameSize(200, 100);
        view.setDesignResolutionSize(100, 100, ResolutionPolicy::SHOW_ALL); // scale 1, viewport x 50
        dispatcher = Director::getInstance()->getEventDispatcher();
        dispatcher->setEnabled(true);
        listener = EventListenerTouchAllAtOnce::create();
        // Makes one handler per event code. Each captures the code by value, since the parameter
        // is gone when events arrive, and this, so the handlers have to be unregistered before the
        // fixture dies.
        auto record = [this](EventTouch::EventCode code) {
            return [this, code](const std::vector<Touch*>& touches, Event*) {
                SeenEvent event{code, {}};
                for (Touch* t : touches)
                    event.touches.push_back({t->getId(), t->getLocationInView(), t->getPreviousLocationInView(),
                                             t->getStartLocationInView(), t->getCurrentForce(), t->getMaxForce()});
                seen.push_back(event);
                // Without this retain a kept pointer would outlive its Touch, which the view lets
                // go after the end is dispatched. TearDown gives the reference back.
                if (code == EventTouch::EventCode::ENDED && keepEnded)
                    for (Touch* t : touches) kept.push_back(t), t->retain();
            };
        };
        listener->onTouchesBegan = record(EventTouch::EventCode::BEGAN);
        listener->onTouchesMoved = record(EventTouch::EventCode::MOVED);
        listener->onTouchesEnded = record(EventTouch::EventCode::ENDED);
        listener->onTouchesCancelled = record(EventTouch::EventCode::CANCELLED);
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
    }

    void TearDown() override {
        // The slots are process-wide: leave none taken for the next test.
        std::vector<intptr_t> ids;
        std::vector<float> zeros;
        // Covers ids 1000 to 1063. Ids that hold no slot are ignored, so the whole range can be
        // cancelled blindly; a test that uses an id outside it has to end or cancel it itself.
        for (intptr_t id = 0; id < 64; ++id) ids.push_back(id + 1000), zeros.push_back(0);
        view.handleTouchesCancel(static_cast<int>(ids.size()), ids.data(), zeros.data(), zeros.data());
        dispatcher->removeEventListener(listener);
        for (Touch* t : kept) t->release();
    }

    // Puts every finger of the call at one frame position; the default (60, 30) is (10, 30) in the
    // design.
    void begin(std::vector<intptr_t> ids, float x = 60, float y = 30) {
        std::vector<float> xs(ids.size(), x), ys(ids.size(), y);
        view.handleTouchesBegin(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }

    // Declared before the view, so it is built first and destroyed last.
    testing_support::HeadlessGL gl{8, 8};
    TestGLView view;
    EventDispatcher* dispatcher = nullptr;
    EventListenerTouchAllAtOnce* listener = nullptr;
    std::vector<SeenEvent> seen;
    bool keepEnded = false;
    std::vector<Touch*> kept;
};

TEST_F(GLViewTouchTest, PositionsArriveInDesignUnitsAndForcesOnlyWithMoves) {
    begin({1000}, 60, 30);
    intptr_t id = 1000;
    float x = 80, y = 40, force = 0.5f, maxForce = 2.0f;
    // With scale 1, x becomes 80 - 50 = 30. The previous position is the last one dispatched,
    // while the start stays where the touch began.
    view.handleTouchesMove(1, &id, &x, &y, &force, &maxForce);
    x = 90;
    view.handleTouchesEnd(1, &id, &x, &y);

    ASSERT_EQ(seen.size(), 3u);
    const SeenTouch& began = seen[0].touches.at(0);
    EXPECT_EQ(began.location, Vec2(10, 30));
    EXPECT_EQ(began.previous, Vec2(10, 30));
    EXPECT_EQ(began.start, Vec2(10, 30));
    const SeenTouch& moved = seen[1].touches.at(0);
    EXPECT_EQ(seen[1].code, EventTouch::EventCode::MOVED);
    EXPECT_EQ(moved.location, Vec2(30, 40));
    EXPECT_EQ(moved.previous, Vec2(10, 30));
    EXPECT_EQ(moved.start, Vec2(10, 30));
    EXPECT_EQ(moved.force, 0.5f);
    EXPECT_EQ(moved.maxForce, 2.0f);
    const SeenTouch& ended = seen[2].touches.at(0);
    EXPECT_EQ(seen[2].code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(ended.location, Vec2(40, 40));
    EXPECT_EQ(ended.force, 0.0f);
    EXPECT_EQ(ended.maxForce, 0.0f);
    EXPECT_EQ(GLView::getIndexBitsUsed(), 0u);
    EXPECT_EQ(GLView::getTouchIdCount(), 0u);
}

TEST_F(GLViewTouchTest, FifteenSlotsLowestFreeFirstAndTheSixteenthDropped) {
    std::vector<intptr_t> ids;
    // Sixteen fingers for fifteen slots. All of them begin in one call, so they arrive as one
    // event holding the fifteen that got a slot.
    for (intptr_t i = 0; i < 16; ++i) ids.push_back(1000 + i);
    begin(ids);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].touches.size(), 15u);
    for (int slot = 0; slot < 15; ++slot) EXPECT_EQ(seen[0].touches[slot].id, slot);
    EXPECT_EQ(GLView::getIndexBitsUsed(), 0x7FFFu);

    // The dropped finger's later calls name an id that never began.
    intptr_t sixteenth = 1015;
    float x = 0, y = 0;
    view.handleTouchesMove(1, &sixteenth, &x, &y);
    view.handleTouchesEnd(1, &sixteenth, &x, &y);
    EXPECT_EQ(seen.size(), 1u);

    // The fourth finger sits in slot 3, so its end clears bit 3: 0x7FFF - 0x8 = 0x7FF7.
    intptr_t fourth = 1003;
    view.handleTouchesEnd(1, &fourth, &x, &y);
    EXPECT_EQ(GLView::getIndexBitsUsed(), 0x7FF7u);
    begin({2000});
    ASSERT_EQ(seen.size(), 3u);
    // Listeners see the slot number as the id, here the freed slot 3, and not the platform's 2000.
    EXPECT_EQ(seen[2].touches.at(0).id, 3);
    EXPECT_NE(GLView::getTouchInSlot(3), nullptr);
    intptr_t reused = 2000;
    // Id 2000 lies outside the range TearDown cancels, so the slot has to be given up here.
    view.handleTouchesCancel(1, &reused, &x, &y);
    EXPECT_EQ(seen.back().code, EventTouch::EventCode::CANCELLED);
}

TEST_F(GLViewTouchTest, RepeatedAndUnknownIdsDispatchNothing) {
    begin({1000});
    // An id that already holds a slot is not begun again, so the count stays at 1.
    begin({1000});
    EXPECT_EQ(seen.size(), 1u);
    intptr_t unknown = 1042;
    float x = 0, y = 0;
    view.handleTouchesMove(1, &unknown, &x, &y);
    view.handleTouchesCancel(1, &unknown, &x, &y);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(GLView::getTouchIdCount(), 1u);
}

TEST_F(GLViewTouchTest, EndedTouchesAreReleasedUnlessAListenerKeepsThem) {
    keepEnded = true;
    begin({1000});
    // The slot's own pointer, to be compared after the end. It stays usable then only because the
    // listener retained the touch.
    Touch* touch = GLView::getTouchInSlot(0);
    ASSERT_NE(touch, nullptr);
    intptr_t id = 1000;
    float x = 0, y = 0;
    view.handleTouchesEnd(1, &id, &x, &y);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], touch);
    // The one reference left is the listener's, which shows that the view has given up its own.
    EXPECT_EQ(touch->getReferenceCount(), 1u);
    EXPECT_EQ(GLView::getTouchInSlot(0), nullptr);
}
