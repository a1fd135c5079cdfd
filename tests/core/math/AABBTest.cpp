/*
 * Checks how bounding boxes grow, meet, contain points and survive a matrix, then how a frustum
 * accepts or rejects them. Each test builds its own boxes, so no state passes between tests. The
 * frustum test runs in order: an uninitialised frustum first, then one set up from a perspective
 * matrix, then the same one with its z planes switched off. A last test covers the plane type that
 * the frustum is built on.
 */
#include <gtest/gtest.h>

#include "ember/core/math/AABB.h"
#include "ember/core/math/Frustum.h"
#include "ember/core/math/Mat4.h"

using namespace ember;

TEST(AABBTest, ResetBoxTakesTheFirstMergeOrPointExactly) {
    AABB box;
    // An empty box is stored inverted, min above max, so a coordinate within 99999 of zero wins
    // both comparisons and replaces both bounds.
    EXPECT_EQ(box._min, Vec3(99999, 99999, 99999));
    EXPECT_EQ(box._max, Vec3(-99999, -99999, -99999));
    box.merge(AABB(Vec3(-1, 2, 3), Vec3(4, 5, 6)));
    EXPECT_EQ(box._min, Vec3(-1, 2, 3));
    EXPECT_EQ(box._max, Vec3(4, 5, 6));

    AABB point;
    const Vec3 p(7, -8, 9);
    point.updateMinMax(&p, 1);
    EXPECT_EQ(point._min, p);
    EXPECT_EQ(point._max, p);
    // A count of zero leaves the box alone, so the null pointer is not read.
    point.updateMinMax(nullptr, 0);
    EXPECT_EQ(point._min, p);
}

TEST(AABBTest, CornersInTheirFixedOrder) {
    const AABB box(Vec3(0, 1, 2), Vec3(3, 4, 5));
    Vec3 corners[8];
    box.getCorners(corners);
    // The first four corners lie on the max z face and the last four on the min z face. Code that
    // indexes corners relies on this order.
    const Vec3 expected[8] = {{0, 4, 5}, {0, 1, 5}, {3, 1, 5}, {3, 4, 5}, {3, 4, 2}, {3, 1, 2}, {0, 1, 2}, {0, 4, 2}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << "corner " << i;
}

TEST(AABBTest, IntersectionAndContainmentIncludeBounds) {
    const AABB unit(Vec3(0, 0, 0), Vec3(1, 1, 1));
    struct Case {
        AABB other;
        bool intersects;
    } cases[] = {
        {AABB(Vec3(1, 0, 0), Vec3(2, 1, 1)), true},          // shares a face
        {AABB(Vec3(0.5f, 0.5f, 0.5f), Vec3(3, 3, 3)), true}, // overlaps
        {AABB(Vec3(-1, -1, -1), Vec3(2, 2, 2)), true},       // contains
        {AABB(Vec3(1.01f, 0, 0), Vec3(2, 1, 1)), false},     // apart on x
        {AABB(Vec3(0, 0, -3), Vec3(1, 1, -0.5f)), false},    // apart on z
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.intersects(c.other), c.intersects) << c.other._min.x << "," << c.other._min.z;
        EXPECT_EQ(c.other.intersects(unit), c.intersects);
    }
    EXPECT_TRUE(unit.containPoint(Vec3(1, 1, 1)));
    EXPECT_TRUE(unit.containPoint(Vec3(0, 0.5f, 1)));
    EXPECT_FALSE(unit.containPoint(Vec3(0, 1.001f, 0)));
}

TEST(AABBTest, TransformGivesTheBoxOfTheTransformedBox) {
    AABB box(Vec3(-1, -2, -3), Vec3(1, 2, 3));
    Mat4 turn;
    Mat4::createRotation(Vec3(0, 0, 1), 3.14159265f / 2, &turn);
    Mat4 move;
    Mat4::createTranslation(10, 0, 0, &move);
    // The right-hand matrix acts first. The quarter turn swaps the half extents to 2 in x and 1 in
    // y, then the move shifts x from [-2, 2] to [8, 12].
    box.transform(move * turn);
    EXPECT_NEAR(box._min.x, 8, 1e-4f);
    EXPECT_NEAR(box._max.x, 12, 1e-4f);
    EXPECT_NEAR(box._min.y, -1, 1e-4f);
    EXPECT_NEAR(box._max.y, 1, 1e-4f);
    EXPECT_NEAR(box._min.z, -3, 1e-4f);

    // The corners of a reset box mix its two bounds: the result spans everything.
    AABB reset;
    reset.transform(Mat4::IDENTITY);
    // The box no longer behaves as empty after this, so a box must be filled before it is
    // transformed.
    EXPECT_EQ(reset._min, Vec3(-99999, -99999, -99999));
    EXPECT_EQ(reset._max, Vec3(99999, 99999, 99999));
}

TEST(AABBTest, FrustumTestsBoxesWithAndWithoutClipZ) {
    Mat4 projection;
    Mat4::createPerspective(60, 1, 1, 100, &projection);
    Frustum frustum;
    EXPECT_FALSE(frustum.isOutOfFrustum(AABB(Vec3(1000, 0, 0), Vec3(1001, 1, 1))));
    frustum.initFrustum(projection);
    EXPECT_FALSE(frustum.isOutOfFrustum(AABB(Vec3(-1, -1, -11), Vec3(1, 1, -9))));
    // With a 60 degree view, the half width at depth 10 is 10 * tan(30), about 5.8, so x = 50 is
    // far outside.
    EXPECT_TRUE(frustum.isOutOfFrustum(AABB(Vec3(50, -1, -11), Vec3(52, 1, -9))));
    // The box sits on the view axis, five times beyond the far distance of 100, so only the z
    // planes can reject it.
    const AABB farAway(Vec3(-0.1f, -0.1f, -501), Vec3(0.1f, 0.1f, -500));
    EXPECT_TRUE(frustum.isOutOfFrustum(farAway));
    frustum.setClipZ(false);
    EXPECT_FALSE(frustum.isOutOfFrustum(farAway));
}

TEST(PlaneTest, InitPlaneNormalisesNormalAndDistance) {
    Plane plane;
    // The normal has length 5, so both it and the distance are divided by 5, which keeps the same
    // plane.
    plane.initPlane(Vec3(0, 3, 4), 10);
    EXPECT_FLOAT_EQ(plane.getNormal().y, 0.6f);
    EXPECT_FLOAT_EQ(plane.getNormal().z, 0.8f);
    EXPECT_FLOAT_EQ(plane.getDist(), 2.0f);
}
