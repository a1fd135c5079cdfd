/*
 * Checks which points a touch remembers between updates and how it turns view coordinates, with y
 * growing downwards, into GL coordinates, with y growing upwards. The conversion goes through the
 * shared Director, so that test first gives it a view and a projection and shuts it down at the
 * end.
 */
#include "ember/core/Touch.h"

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"

#include <gtest/gtest.h>

using namespace ember;

namespace {

// A view without a surface: enough for the design size the conversion needs.
class SizedView : public GLView {
public:
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

TEST(Touch, FirstPointSetsStartCurrentAndPrevious) {
    Touch touch;
    touch.setTouchInfo(3, 10.0f, 20.0f, 0.5f, 1.0f);
    EXPECT_EQ(touch.getId(), 3);
    EXPECT_EQ(touch.getLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_FLOAT_EQ(touch.getCurrentForce(), 0.5f);

    // The former current point becomes the previous one and the start stays. Force values left out
    // fall back to 0 and do not keep 0.5 and 1.0.
    touch.setTouchInfo(3, 30.0f, 40.0f);
    EXPECT_EQ(touch.getLocationInView(), Vec2(30.0f, 40.0f));
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10.0f, 20.0f));
    EXPECT_FLOAT_EQ(touch.getCurrentForce(), 0.0f);
    EXPECT_FLOAT_EQ(touch.getMaxForce(), 0.0f);
}

TEST(Touch, LocationsAreInGLCoordinates) {
    constexpr float kWidth = 480, kHeight = 320;
    Director* director = Director::getInstance();
    auto* view = new SizedView();
    view->setFrameSize(kWidth, kHeight);
    view->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::SHOW_ALL);
    director->setOpenGLView(view);
    // Gives up the reference from new. The director must hold its own by now, since the
    // conversions below still need the view.
    view->release();
    director->setProjection(Director::Projection::TWO_D);

    Touch touch;
    // The first point also becomes the previous one for the next call.
    touch.setTouchInfo(0, 0.0f, 0.0f);
    touch.setTouchInfo(0, 100.0f, 20.0f);
    Vec2 location = touch.getLocation();
    Vec2 previous = touch.getPreviousLocation();
    EXPECT_NEAR(location.x, 100.0f, 1e-3f);
    EXPECT_NEAR(location.y, kHeight - 20.0f, 1e-3f);
    EXPECT_NEAR(previous.x, 0.0f, 1e-3f);
    EXPECT_NEAR(previous.y, kHeight, 1e-3f);
    // The GL y goes from 320 to 300, so moving down in the view gives -20.
    EXPECT_NEAR(touch.getDelta().y, -20.0f, 1e-3f);

    director->end();
    director->mainLoop();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace
