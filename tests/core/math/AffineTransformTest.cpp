/*
 * Checks 2D affine transforms on points and rectangles, and holds them against the equivalent 4x4
 * matrices. Small helpers compare transforms and rectangles field by field within a tolerance. The
 * tests build up from applying one transform to converting from a matrix, concatenating and
 * inverting. Concatenation order matters most here, because the affine and matrix versions read
 * their arguments in opposite orders.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ember/core/AffineTransform.h"
#include "ember/core/math/Mat4.h"

using ember::AffineTransform;
using ember::Mat4;
using ember::Rect;
using ember::Vec2;
using ember::Vec3;

namespace {
const AffineTransform kIdentity{1, 0, 0, 1, 0, 0};

// The point (1, 0) goes to (cos, sin), so a positive angle turns the x axis towards the y axis.
AffineTransform rotation(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return AffineTransform{c, s, -s, c, 0, 0};
}

void expectAffineNear(const AffineTransform& t, const AffineTransform& e, float tol, const char* what = "") {
    EXPECT_NEAR(t.a, e.a, tol) << what;
    EXPECT_NEAR(t.b, e.b, tol) << what;
    EXPECT_NEAR(t.c, e.c, tol) << what;
    EXPECT_NEAR(t.d, e.d, tol) << what;
    EXPECT_NEAR(t.tx, e.tx, tol) << what;
    EXPECT_NEAR(t.ty, e.ty, tol) << what;
}

void expectRectNear(const Rect& r, const Rect& e, float tol) {
    EXPECT_NEAR(r.origin.x, e.origin.x, tol);
    EXPECT_NEAR(r.origin.y, e.origin.y, tol);
    EXPECT_NEAR(r.size.width, e.size.width, tol);
    EXPECT_NEAR(r.size.height, e.size.height, tol);
}
} // namespace

TEST(AffineTransformTest, PointApplyAffineTransform) {
    const AffineTransform t{2, 3, 4, 5, 6, 7};
    // x takes a, c and tx, while y takes b, d and ty: 2*1 + 4*10 + 6 = 48 and 3*1 + 5*10 + 7 = 60.
    const Vec2 p = ember::pointApplyAffineTransform(Vec2(1, 10), t);
    EXPECT_EQ(p, Vec2(2 + 40 + 6, 3 + 50 + 7));
}

TEST(AffineTransformTest, RectOfQuarterTurnIsTheRotatedBox) {
    // The corner (2, 1) lands on (-1, 2), so the box reaches from x = -1 to 0 and from y = 0 to 2.
    const Rect r = ember::rectApplyAffineTransform(Rect(0, 0, 2, 1), rotation(static_cast<float>(M_PI / 2)));
    expectRectNear(r, Rect(-1, 0, 1, 2), 1e-6f);

    // The negative x scale swaps the edges: x = 1 and 3 become 9 and 7. The origin must come from
    // the smaller one, or the width would turn negative.
    const Rect shifted = ember::rectApplyAffineTransform(Rect(1, 1, 2, 3), AffineTransform{-1, 0, 0, 2, 10, 0});
    expectRectNear(shifted, Rect(7, 2, 2, 6), 0);
}

TEST(AffineTransformTest, MatrixFormsAgreeWithAffineForms) {
    Mat4 m;
    Mat4::createTranslation(5, -3, 2, &m);
    Mat4 r;
    Mat4::createRotation(Vec3(0, 0, 1), 0.6f, &r);
    m.multiply(r);
    // Both calls multiply on the right, so a point is scaled, then rotated, then moved. The uneven
    // scale makes a swapped b and c show up.
    m.scale(2, 0.5f, 1);

    AffineTransform t;
    ember::convertMat4ToAffineTransform(m, &t);
    // Only the x and y parts of the column-major matrix survive. The z translation of 2 is
    // dropped.
    EXPECT_EQ(t.a, m.m[0]);
    EXPECT_EQ(t.b, m.m[1]);
    EXPECT_EQ(t.c, m.m[4]);
    EXPECT_EQ(t.d, m.m[5]);
    EXPECT_EQ(t.tx, m.m[12]);
    EXPECT_EQ(t.ty, m.m[13]);

    const Vec2 viaMat = ember::pointApplyTransform(Vec2(3, 4), m);
    const Vec2 viaAffine = ember::pointApplyAffineTransform(Vec2(3, 4), t);
    EXPECT_NEAR(viaMat.x, viaAffine.x, 1e-5f);
    EXPECT_NEAR(viaMat.y, viaAffine.y, 1e-5f);

    const Rect box(-1, 2, 3, 4);
    expectRectNear(ember::rectApplyTransform(box, m), ember::rectApplyAffineTransform(box, t), 1e-5f);
}

TEST(AffineTransformTest, ConcatAppliesTheFirstOneFirst) {
    const AffineTransform scale{2, 0, 0, 2, 0, 0};
    const AffineTransform move{1, 0, 0, 1, 10, 0};
    const Vec2 p(1, 1);
    // Scaling first gives 1*2 + 10 = 12, while moving first gives (1 + 10)*2 = 22.
    EXPECT_EQ(ember::pointApplyAffineTransform(p, ember::affineTransformConcat(scale, move)), Vec2(12, 2));
    EXPECT_EQ(ember::pointApplyAffineTransform(p, ember::affineTransformConcat(move, scale)), Vec2(22, 2));

    // The same as the matrix product with t2 on the left.
    const AffineTransform t1{1, 2, 3, 4, 5, 6}, t2{-1, 0.5f, 2, 1, -3, 7};
    const Vec2 q(0.25f, -2);
    const Vec2 once = ember::pointApplyAffineTransform(q, ember::affineTransformConcat(t1, t2));
    // By hand, q goes to (-0.75, -1.5) under t1 and then to (-5.25, 5.125) under t2.
    const Vec2 twice = ember::pointApplyAffineTransform(ember::pointApplyAffineTransform(q, t1), t2);
    EXPECT_NEAR(once.x, twice.x, 1e-5f);
    EXPECT_NEAR(once.y, twice.y, 1e-5f);

    Mat4 m1, m2;
    Mat4::createTranslation(1, 2, 3, &m1);
    Mat4::createScale(2, 2, 2, &m2);
    // Here the second argument acts first, unlike in affineTransformConcat, so the two calls can't
    // be swapped without swapping their arguments.
    EXPECT_EQ(ember::transformConcat(m1, m2), m1 * m2);
}

TEST(AffineTransformTest, InvertUndoesTheTransform) {
    const AffineTransform cases[] = {
        kIdentity,          {1, 0, 0, 1, 100, -50}, rotation(1.1f), {3, 0, 0, 0.25f, 8, 9},
        {1, 2, 3, 4, 5, 6}, {0, 1, 1, 0, -2, 3}, // mirror
    };
    for (const auto& t : cases) {
        const AffineTransform inv = ember::affineTransformInvert(t);
        expectAffineNear(ember::affineTransformConcat(t, inv), kIdentity, 1e-5f);
        expectAffineNear(ember::affineTransformConcat(inv, t), kIdentity, 1e-5f);
    }
    // The determinant is 1*4 - 2*2 = 0. The inverse reports no error and returns non-finite
    // values, so callers must rule out singular input themselves.
    const AffineTransform singular = ember::affineTransformInvert(AffineTransform{1, 2, 2, 4, 0, 0});
    EXPECT_FALSE(std::isfinite(singular.a));
}
