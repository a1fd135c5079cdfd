/*
 * Checks the vector classes against small hand-computed results, mostly as tables of inputs and
 * expected outputs. Beyond plain arithmetic it fixes the edge cases callers depend on: zero
 * vectors, degenerate lines, optional outputs, an output that aliases an input, and crossed clamp
 * bounds. Results that go through roots or trigonometry are compared with a tolerance, the others
 * mostly exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"

using ember::Vec2;
using ember::Vec3;
using ember::Vec4;

TEST(Vec2Test, NormalizeLeavesZeroAndUnitVectorsAlone) {
    struct Case {
        Vec2 in;
        Vec2 out;
    };
    // A vector too short to divide by its length comes back unchanged instead of turning into
    // infinities or NaN. {3, 4} has length 5 and becomes {0.6, 0.8}.
    const Case cases[] = {
        {{0, 0}, {0, 0}}, {{1e-38f, 0}, {1e-38f, 0}}, // below the tolerance
        {{0, 1}, {0, 1}}, {{3, 4}, {0.6f, 0.8f}},     {{-5, 0}, {-1, 0}},
    };
    for (const auto& c : cases) {
        Vec2 v = c.in;
        v.normalize();
        EXPECT_FLOAT_EQ(v.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_FLOAT_EQ(v.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST(Vec2Test, LengthDistanceAndEquals) {
    EXPECT_FLOAT_EQ(Vec2(3, 4).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vec2(1, 1).distance(Vec2(4, 5)), 5.0f);
    EXPECT_TRUE(Vec2(1, 2).equals(Vec2(1 + 1e-8f, 2)));
    EXPECT_FALSE(Vec2(1, 2).equals(Vec2(1, 2.001f)));
    // FLT_EPSILON itself is not "less than".
    EXPECT_FALSE(Vec2(0, 0).equals(Vec2(FLT_EPSILON, 0)));
}

TEST(Vec2Test, RotateByAngleAroundPivot) {
    // The offset from the pivot is (1, 0). A quarter turn makes it (0, 1), and adding the pivot
    // back gives (1, 2), so positive angles turn from x towards y.
    const Vec2 r = Vec2(2, 1).rotateByAngle(Vec2(1, 1), static_cast<float>(M_PI / 2));
    EXPECT_NEAR(r.x, 1.0f, 1e-6f);
    EXPECT_NEAR(r.y, 2.0f, 1e-6f);
}

TEST(Vec2Test, Constants) {
    EXPECT_EQ(Vec2::ZERO, Vec2(0, 0));
    EXPECT_EQ(Vec2::ONE, Vec2(1, 1));
    // Anchors are fractions of a size: x runs from 0 at the left to 1 at the right, y from 0 at
    // the bottom to 1 at the top.
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE, Vec2(0.5f, 0.5f));
    EXPECT_EQ(Vec2::ANCHOR_TOP_LEFT, Vec2(0, 1));
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE_RIGHT, Vec2(1, 0.5f));
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE_LEFT, Vec2(0, 0.5f));
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE_TOP, Vec2(0.5f, 1));
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE_BOTTOM, Vec2(0.5f, 0));
}

TEST(Vec2Test, LineIntersection) {
    struct Case {
        const char* name;
        Vec2 a, b, c, d;
        bool hit;
        float s, t;
    };
    // The lines are treated as endless, so a hit can lie outside both segments. In the second row
    // they meet at (3, 0), which is three times the length of AB from A, hence s = 3, and halfway
    // along CD, hence t = 0.5.
    const Case cases[] = {
        {"cross in the middle", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        {"lines meet beyond the segments", {0, 0}, {1, 0}, {3, -1}, {3, 1}, true, 3.0f, 0.5f},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, 0, 0},
        {"collinear", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false, 0, 0},
        {"A equals B", {1, 1}, {1, 1}, {0, 2}, {2, 0}, false, 0, 0},
        {"C equals D", {0, 0}, {2, 2}, {1, 0}, {1, 0}, false, 0, 0},
    };
    for (const auto& c : cases) {
        // The sentinel -99 shows whether a miss wrote to the outputs.
        float s = -99.0f, t = -99.0f;
        EXPECT_EQ(Vec2::isLineIntersect(c.a, c.b, c.c, c.d, &s, &t), c.hit) << c.name;
        if (c.hit) {
            EXPECT_FLOAT_EQ(s, c.s) << c.name;
            EXPECT_FLOAT_EQ(t, c.t) << c.name;
            // Both parameters must lead to the same point, one measured along AB and the other
            // along CD.
            const Vec2 p1 = c.a + (c.b - c.a) * s;
            const Vec2 p2 = c.c + (c.d - c.c) * t;
            EXPECT_NEAR(p1.x, p2.x, 1e-5f) << c.name;
            EXPECT_NEAR(p1.y, p2.y, 1e-5f) << c.name;
        } else {
            EXPECT_EQ(s, -99.0f) << c.name << ": S written on a miss";
            EXPECT_EQ(t, -99.0f) << c.name << ": T written on a miss";
        }
    }
    EXPECT_TRUE(Vec2::isLineIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0})); // outputs optional
}

TEST(Vec3Test, NormalizeCrossDistanceSubtract) {
    Vec3 zero;
    zero.normalize();
    EXPECT_EQ(zero, Vec3(0, 0, 0));

    // The length is 7, since 4 + 9 + 36 = 49.
    Vec3 v(2, 3, 6);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 2.0f / 7);
    EXPECT_FLOAT_EQ(v.y, 3.0f / 7);
    EXPECT_FLOAT_EQ(v.z, 6.0f / 7);

    Vec3 c;
    Vec3::cross(Vec3(1, 0, 0), Vec3(0, 1, 0), &c);
    EXPECT_EQ(c, Vec3(0, 0, 1));
    Vec3::cross(Vec3(1, 2, 3), Vec3(4, 5, 6), &c);
    EXPECT_EQ(c, Vec3(-3, 6, -3));
    Vec3 a(1, 2, 3);
    // The result has to be complete before it is stored. If x were written first as -3, y would
    // come out as 3 x 4 - (-3) x 6 = 30 instead of 6.
    Vec3::cross(a, Vec3(4, 5, 6), &a); // dst aliasing an input
    EXPECT_EQ(a, Vec3(-3, 6, -3));

    EXPECT_FLOAT_EQ(Vec3(1, 2, 3).distance(Vec3(3, 5, 9)), 7.0f);
    EXPECT_FLOAT_EQ(Vec3::dot(Vec3(1, 2, 3), Vec3(4, 5, 6)), 32.0f);
    Vec3 d;
    Vec3::subtract(Vec3(5, 5, 5), Vec3(1, 2, 3), &d);
    EXPECT_EQ(d, Vec3(4, 3, 2));
}

TEST(Vec4Test, ArithmeticAndClamp) {
    // The three calls change v in place: (2, 3, 4, 5) after add, (4, 6, 8, 10) after scale, (4, 5,
    // 6, 7) after subtract.
    Vec4 v(1, 2, 3, 4);
    v.add(Vec4(1, 1, 1, 1));
    v.scale(2);
    v.subtract(Vec4(0, 1, 2, 3));
    EXPECT_EQ(v, Vec4(4, 5, 6, 7));

    struct Case {
        Vec4 in, min, max, out;
    };
    const Case cases[] = {
        {{-1, 0.5f, 2, 0.5f}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0.5f, 1, 0.5f}},
        // min above max: max wins
        {{0.5f, 5, -5, 0}, {2, 2, 2, 2}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    // With crossed bounds 0.5 is first raised to the minimum 2 and then cut to the maximum 1, so
    // the upper bound has the last word.
    for (const auto& c : cases) {
        Vec4 x = c.in;
        x.clamp(c.min, c.max);
        EXPECT_EQ(x, c.out);
    }
}
