/*
 * Checks how the director builds its projection matrices, manages its matrix stacks and maps view
 * points to GL points, without a drawing surface. The expected matrices are worked out by hand
 * from a 480 x 320 window. Some tests set just the window size, while the conversion tests attach
 * a full view. The fixture counts projection change events, and it ends the shared director after
 * each test so that the next one starts from the defaults.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/EventCustom.h"
#include "ember/core/EventDispatcher.h"
#include "ember/platform/GLView.h"

using namespace ember;

namespace {

// A view without a surface: enough for sizes and viewports.
class SizedView : public GLView {
public:
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

constexpr float kWidth = 480, kHeight = 320;

// Elements are stored column by column, so a translation sits in elements 12 to 14. A tolerance of
// 0 demands exact equality. Taking the array by reference lets callers pass a braced list.
void expectMatrix(const Mat4& actual, const float (&expected)[16], float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected[i], tolerance) << "element " << i;
}

class DirectorProjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = Director::getInstance();
        director->getEventDispatcher()->setEnabled(true);
        // The listener captures this fixture, so it must not be called once the test object is
        // gone.
        director->getEventDispatcher()->addCustomEventListener("director_projection_changed",
                                                               [this](EventCustom*) { ++projectionChanges; });
    }
    // One turn of the loop follows end(), and the pool is cleared last so that objects
    // autoreleased on the way are let go as well.
    void TearDown() override {
        director->end();
        director->mainLoop();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    void attachView() {
        auto* view = new SizedView();
        // Frame and design size are equal and set before the director receives the view, so the
        // window size it reports is 480 x 320.
        view->setFrameSize(kWidth, kHeight);
        view->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::SHOW_ALL);
        director->setOpenGLView(view);
        view->release(); // the director holds it now
    }

    Director* director = nullptr;
    int projectionChanges = 0;
};

} // namespace

TEST_F(DirectorProjectionTest, NothingHappensWithoutAWindowSize) {
    director->setProjection(Director::Projection::TWO_D);
    EXPECT_EQ(projectionChanges, 0);
    // Without a window size the call changes nothing: the mode stays at the default THREE_D, the
    // matrix stays the identity and no event is sent.
    EXPECT_EQ(director->getProjection(), Director::Projection::THREE_D);
    expectMatrix(director->getMatrix(MatrixStackType::PROJECTION), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
}

TEST_F(DirectorProjectionTest, TwoDIsAnOrthographicWindowInPoints) {
    // Supplies the window size without a view. It does not announce a projection change itself, as
    // the count of 1 below shows.
    director->onDesignResolutionChanged(Size(kWidth, kHeight));
    // A scale is loaded first so that the reset of the model-view matrix to the identity becomes
    // visible.
    Mat4 scaled;
    Mat4::createScale(2, 2, 2, &scaled);
    director->loadMatrix(MatrixStackType::MODELVIEW, scaled);
    director->setProjection(Director::Projection::TWO_D);

    EXPECT_EQ(projectionChanges, 1);
    EXPECT_EQ(director->getProjection(), Director::Projection::TWO_D);
    // Maps x from 0..480 and y from 0..320 onto -1..1: the factors are 2 / 480 and 2 / 320, and
    // the offsets of -1 put the origin in the lower left corner. The depth range is 2048 units,
    // centred on zero.
    const float expected[16] = {2 / kWidth, 0, 0, 0, 0, 2 / kHeight, 0, 0, 0, 0, -2.0f / 2048, 0, -1, -1, 0, 1};
    expectMatrix(director->getMatrix(MatrixStackType::PROJECTION), expected, 1e-7f);
    expectMatrix(director->getMatrix(MatrixStackType::MODELVIEW), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
}

TEST_F(DirectorProjectionTest, ThreeDIsASixtyDegreePerspectiveLookingAtTheWindow) {
    director->onDesignResolutionChanged(Size(kWidth, kHeight));
    director->setProjection(Director::Projection::THREE_D);

    // 1.1547005 is twice the tangent of 30 degrees, so at a distance of 320 / 1.1547005, about
    // 277.13, a 60 degree view is exactly as high as the window. One unit at z = 0 is then one
    // point.
    const float zEye = kHeight / 1.1547005f;
    EXPECT_NEAR(director->getZEye(), zEye, 1e-4f);
    // The far plane lies half a window height behind z = 0, at about 277.13 + 160 = 437.13 from
    // the eye.
    const float nearPlane = 10, farPlane = zEye + kHeight / 2;
    const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    // With f about 1.732 and an aspect of 1.5, p0 is about 1.1547. Moving the window centre to the
    // axis makes elements 12 and 13 both about -277.13, from 240 x 1.1547 and 160 x 1.732.
    const float p0 = f / (kWidth / kHeight), p5 = f;
    const float p10 = (farPlane + nearPlane) / (nearPlane - farPlane);
    const float p14 = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    // Perspective times a look-at that only translates by -(w/2, h/2, zEye).
    const float expected[16] = {
        p0, 0, 0, 0, 0, p5, 0, 0, 0, 0, p10, -1, -kWidth / 2 * p0, -kHeight / 2 * p5, -zEye * p10 + p14, zEye};
    expectMatrix(director->getMatrix(MatrixStackType::PROJECTION), expected, 1e-3f);
    EXPECT_EQ(projectionChanges, 1);
}

TEST_F(DirectorProjectionTest, CustomKeepsTheMatricesButIsStoredAndAnnounced) {
    director->onDesignResolutionChanged(Size(kWidth, kHeight));
    director->setProjection(Director::Projection::TWO_D);
    // A copy, not a reference, so the later comparison is with the matrix as it was before CUSTOM
    // was set.
    Mat4 projection = director->getMatrix(MatrixStackType::PROJECTION);
    Mat4 custom;
    Mat4::createScale(3, 3, 3, &custom);
    director->loadMatrix(MatrixStackType::MODELVIEW, custom);

    director->setProjection(Director::Projection::CUSTOM);
    EXPECT_EQ(director->getProjection(), Director::Projection::CUSTOM);
    // One event came from TWO_D and one from CUSTOM.
    EXPECT_EQ(projectionChanges, 2);
    EXPECT_EQ(director->getMatrix(MatrixStackType::PROJECTION), projection);
    EXPECT_EQ(director->getMatrix(MatrixStackType::MODELVIEW), custom);
}

TEST_F(DirectorProjectionTest, MatrixStacksPushPopAndIgnoreUnknownTypes) {
    Mat4 translated;
    Mat4::createTranslation(1, 2, 3, &translated);
    // Lies outside the three known stack types used in the loop below.
    const auto unknown = static_cast<MatrixStackType>(7);

    for (MatrixStackType type : {MatrixStackType::MODELVIEW, MatrixStackType::PROJECTION, MatrixStackType::TEXTURE}) {
        director->pushMatrix(type);
        // Replaces just the top entry, so popping brings back the identity that was there before
        // the push.
        director->loadMatrix(type, translated);
        EXPECT_EQ(director->getMatrix(type), translated);
        director->popMatrix(type);
        EXPECT_EQ(director->getMatrix(type), Mat4::IDENTITY);
    }

    director->loadMatrix(MatrixStackType::MODELVIEW, translated);
    director->pushMatrix(unknown);
    director->popMatrix(unknown);
    // Had this load fallen through to the model-view stack, the next check would find the identity
    // instead of the translation.
    director->loadMatrix(unknown, Mat4::IDENTITY);
    EXPECT_EQ(director->getMatrix(unknown), translated); // the model-view top

    // The projection stacks are also reachable by index. There is one by default, so 0 is the
    // index to use.
    EXPECT_EQ(director->getProjectionMatrixStackSize(), 1u);
    director->pushProjectionMatrix(0);
    director->loadProjectionMatrix(translated, 0);
    EXPECT_EQ(director->getProjectionMatrix(0), translated);
    director->popProjectionMatrix(0);
    EXPECT_EQ(director->getProjectionMatrix(0), Mat4::IDENTITY);

    // The translation loaded above is still on the model-view stack, which gives the reset
    // something to undo.
    director->resetMatrixStack();
    EXPECT_EQ(director->getMatrix(MatrixStackType::MODELVIEW), Mat4::IDENTITY);
    // A null output pointer has to be accepted; the test passes if the call returns.
    director->getGLToClipTransform(nullptr);
}

struct ConvertCase {
    Director::Projection projection;
    // Measured from the top left corner with y pointing down, while gl is measured from the bottom
    // left with y pointing up.
    Vec2 view;
    Vec2 gl;
};

class DirectorConvertToGLTest : public DirectorProjectionTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(DirectorConvertToGLTest, FlipsViewPointsOntoThePlaneZZero) {
    attachView();
    // Confirms that attaching the view gave the director its size, which setProjection() needs
    // before it does anything.
    EXPECT_EQ(director->getWinSize().width, kWidth);
    director->setProjection(GetParam().projection);
    // x stays and y is flipped: (120, 80) becomes (120, 320 - 80) = (120, 240). The perspective
    // gives the same points as the flat projection because its view is exactly window-sized at z =
    // 0. The small tolerance covers rounding in the matrix work.
    Vec2 gl = director->convertToGL(GetParam().view);
    EXPECT_NEAR(gl.x, GetParam().gl.x, 0.01f);
    EXPECT_NEAR(gl.y, GetParam().gl.y, 0.01f);
}

// Each row becomes a test of its own with a fresh fixture, so the projection of one row cannot
// affect another.
INSTANTIATE_TEST_SUITE_P(
    Corners, DirectorConvertToGLTest,
    ::testing::Values(ConvertCase{Director::Projection::TWO_D, Vec2(0, 0), Vec2(0, kHeight)},
                      ConvertCase{Director::Projection::TWO_D, Vec2(kWidth, kHeight), Vec2(kWidth, 0)},
                      ConvertCase{Director::Projection::TWO_D, Vec2(120, 80), Vec2(120, 240)},
                      ConvertCase{Director::Projection::THREE_D, Vec2(0, 0), Vec2(0, kHeight)},
                      ConvertCase{Director::Projection::THREE_D, Vec2(kWidth, kHeight), Vec2(kWidth, 0)},
                      ConvertCase{Director::Projection::THREE_D, Vec2(120, 80), Vec2(120, 240)}));
