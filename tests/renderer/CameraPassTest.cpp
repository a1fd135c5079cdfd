/*
 * Projects a few points of the z = 0 plane through projectGL and through projectPlanePoint, inside
 * one camera pass per camera, and checks that both give the same window position.
 */
#include <gtest/gtest.h>

#include "ember/core/math/Mat4.h"
#include "ember/renderer/CameraPass.h"

using namespace ember;

namespace {

// The plane shortcut must put points where the full projection does, for the cameras a 2D
// scene uses and for one that tilts (where it falls back to the full projection).
TEST(CameraPassTest, PlanePointsProjectAsTheFullProjectionDoes) {
    const Size win(800, 600);
    Mat4 perspective, ortho, lookAt, tilted, view;
    Mat4::createPerspective(60, win.width / win.height, 10, 2000, &perspective);
    // The eye height is 300 / tan(30 degrees) = 519.6, so the 60 degree view spans exactly the 600
    // units of window height at z = 0.
    Mat4::createLookAt(400, 300, 519.6f, 400, 300, 0, 0, 1, 0, &lookAt);
    Mat4::createOrthographicOffCenter(0, win.width, 0, win.height, -1024, 1024, &ortho);
    Mat4::createLookAt(300, -200, 500, 400, 300, 0, 0, 1, 0, &tilted);
    struct Case {
        const char* name;
        Mat4 viewProjection;
    };
    const Case cases[] = {
        {"perspective", perspective * lookAt},
        {"orthographic", ortho},
        {"tilted", perspective * tilted},
    };
    const Vec2 points[] = {{0, 0}, {400, 300}, {-120.5f, 950}, {799, 1}, {1e4f, -3e3f}};
    for (const Case& c : cases) {
        CameraPass::begin(Mat4::IDENTITY, c.viewProjection, win, true, Rect(0, 0, win.width, win.height));
        const CameraPass* pass = CameraPass::getCurrent();
        ASSERT_NE(pass, nullptr);
        for (const Vec2& p : points) {
            const Vec2 full = pass->projectGL(Vec3(p.x, p.y, 0));
            const Vec2 plane = pass->projectPlanePoint(p.x, p.y);
            // The tolerance grows with the result, as float error does: about 0.07 for a point
            // that lands at (400, 300), but close to 1e-4 for one near the origin.
            const float tolerance = 1e-4f * (1.f + std::abs(full.x) + std::abs(full.y));
            EXPECT_NEAR(plane.x, full.x, tolerance) << c.name << " at " << p.x << "," << p.y;
            EXPECT_NEAR(plane.y, full.y, tolerance) << c.name << " at " << p.x << "," << p.y;
        }
        CameraPass::end();
    }
}

} // namespace
