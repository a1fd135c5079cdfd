/*
 * Checks plane distances and sides, the six planes a frustum extracts from a view-projection
 * matrix, and the culling of boxes against them. A simple matrix with a known box volume feeds
 * both frustum tests, so the expected planes can be read off its bounds. A frustum must be
 * initialised before it culls, and its z clipping can be switched at run time without initialising
 * it again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Frustum.h"

using namespace ember;

namespace {

// Column-major: a view-projection that maps the box x in [-2, 2], y in [-1, 1], z in [0, 10]
// onto the clip cube, with z scaled by 0.2 and shifted by -1.
Mat4 boxProjection() {
    Mat4 m = Mat4::IDENTITY;
    m.m[0] = 0.5f;
    m.m[5] = 1.0f;
    m.m[10] = 0.2f;
    m.m[14] = -1.0f;
    return m;
}

} // namespace

TEST(PlaneTest, SignedDistanceSide) {
    const Plane standard;
    EXPECT_EQ(standard.getNormal(), Vec3(0, 0, 1));
    EXPECT_EQ(standard.getDist(), 0.0f);
    const Plane plane(Vec3(1, 0, 0), 2.0f);
    // The distance is the dot product with the normal minus the stored distance: 5 - 2 = 3.
    // Positive values are in front.
    EXPECT_FLOAT_EQ(plane.dist2Plane(Vec3(5, 7, 9)), 3.0f);
    EXPECT_EQ(plane.getSide(Vec3(3, 0, 0)), PointSide::FRONT_PLANE);
    EXPECT_EQ(plane.getSide(Vec3(1, 0, 0)), PointSide::BEHIND_PLANE);
    EXPECT_EQ(plane.getSide(Vec3(2, 4, 4)), PointSide::IN_PLANE);
}

TEST(FrustumTest, PlanesAreNormalisedAndPointOut) {
    Frustum frustum;
    EXPECT_TRUE(frustum.isClipZ());
    EXPECT_FALSE(frustum.isInitialized());
    ASSERT_TRUE(frustum.initFrustum(boxProjection()));
    EXPECT_TRUE(frustum.isInitialized());
    // The order is left, right, bottom, top, near, far. Normals point out of the volume, so an
    // outside point has a positive distance: x = -5 gives 5 - 2 = 3 on the left plane. Without
    // normalising, that plane would have normal -0.5 and distance 1.
    struct Expect {
        Vec3 normal;
        float dist;
    } expects[] = {{{-1, 0, 0}, 2}, {{1, 0, 0}, 2}, {{0, -1, 0}, 1}, {{0, 1, 0}, 1}, {{0, 0, -1}, 0}, {{0, 0, 1}, 10}};
    for (int i = 0; i < 6; ++i) {
        const Plane& plane = frustum.getPlane(i);
        EXPECT_NEAR(plane.getNormal().x, expects[i].normal.x, 1e-5f) << "plane " << i;
        EXPECT_NEAR(plane.getNormal().y, expects[i].normal.y, 1e-5f) << "plane " << i;
        EXPECT_NEAR(plane.getNormal().z, expects[i].normal.z, 1e-5f) << "plane " << i;
        EXPECT_NEAR(plane.getDist(), expects[i].dist, 1e-5f) << "plane " << i;
    }
}

TEST(FrustumTest, BoxesOutsideAnyPlaneAreCulled) {
    Frustum frustum;
    EXPECT_FALSE(frustum.isOutOfFrustum(Vec3(100, 100, 100), Vec3(101, 101, 101))) << "not initialised culls nothing";
    frustum.initFrustum(boxProjection());
    // A box is culled only when it lies wholly outside a single plane. The enclosing box has no
    // corner inside the volume and still must be kept. The two expectations differ only in the
    // near and far rows.
    struct Case {
        const char* name;
        Vec3 min, max;
        bool outClipZ, outNoClipZ;
    } cases[] = {
        {"inside", {-1, -0.5f, 1}, {1, 0.5f, 2}, false, false},
        {"straddles the right plane", {1, 0, 1}, {3, 0.5f, 2}, false, false},
        {"left of the volume", {-5, 0, 1}, {-3, 0.5f, 2}, true, true},
        {"right of the volume", {2.5f, 0, 1}, {3, 0.5f, 2}, true, true},
        {"below", {0, -3, 1}, {1, -1.5f, 2}, true, true},
        {"above", {0, 1.5f, 1}, {1, 3, 2}, true, true},
        {"in front of near", {0, 0, -3}, {1, 0.5f, -1}, true, false},
        {"past far", {0, 0, 11}, {1, 0.5f, 12}, true, false},
        {"encloses the volume", {-9, -9, -9}, {9, 9, 99}, false, false},
    };
    for (const Case& c : cases) {
        // The previous round left z clipping off, so it has to be switched on again.
        frustum.setClipZ(true);
        EXPECT_EQ(frustum.isOutOfFrustum(c.min, c.max), c.outClipZ) << c.name;
        frustum.setClipZ(false);
        EXPECT_EQ(frustum.isOutOfFrustum(c.min, c.max), c.outNoClipZ) << c.name << " without clip Z";
    }
}
