/*
 * Checks quaternions stored as x, y, z, w: building them from an axis and angle, inverting,
 * multiplying, normalising and blending. Products are held against matrix products, and slerp
 * against a slower reference written with trigonometry. Tolerances apply where rounding is
 * expected, while endpoints of a blend must match bit for bit. Inputs too small to divide by must
 * come back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Quaternion.h"

using ember::Mat4;
using ember::Quaternion;
using ember::Vec3;

namespace {
// Compares component by component, so q and -q count as different here although they are the same
// rotation.
void expectQuatNear(const Quaternion& q, const Quaternion& e, float tol, const char* what = "") {
    EXPECT_NEAR(q.x, e.x, tol) << what;
    EXPECT_NEAR(q.y, e.y, tol) << what;
    EXPECT_NEAR(q.z, e.z, tol) << what;
    EXPECT_NEAR(q.w, e.w, tol) << what;
}

// Stricter than ==, since it tells 0 from -0. It shows that an endpoint was returned as it was,
// not recomputed.
bool bitEqual(const Quaternion& a, const Quaternion& b) { return std::memcmp(&a, &b, sizeof(Quaternion)) == 0; }

// Reference slerp with trigonometry, taking the short way round by flipping the start.
Quaternion referenceSlerp(Quaternion a, Quaternion b, float t) {
    double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    if (dot < 0) {
        a = Quaternion(-a.x, -a.y, -a.z, -a.w);
        dot = -dot;
    }
    // Rounding can push the dot product just above 1, where acos gives NaN, hence the cap. Equal
    // inputs would still make theta zero and divide by sin(0), so callers must pass two different
    // rotations.
    const double theta = std::acos(std::min(1.0, dot));
    const double sa = std::sin((1 - t) * theta) / std::sin(theta);
    const double sb = std::sin(t * theta) / std::sin(theta);
    return Quaternion(float(sa * a.x + sb * b.x), float(sa * a.y + sb * b.y), float(sa * a.z + sb * b.z),
                      float(sa * a.w + sb * b.w));
}

const float kHalfPi = static_cast<float>(M_PI / 2);
} // namespace

TEST(QuaternionTest, DefaultsAndIdentity) {
    expectQuatNear(Quaternion(), Quaternion(0, 0, 0, 1), 0);
    expectQuatNear(Quaternion::identity(), Quaternion(0, 0, 0, 1), 0);
    // Each call must return the same shared object, not a new one.
    EXPECT_EQ(&Quaternion::identity(), &Quaternion::identity());
    EXPECT_TRUE(Quaternion(0, 0, 0, 0).isZero());
    EXPECT_FALSE(Quaternion().isZero());
    const float raw[4] = {1, 2, 3, 4};
    expectQuatNear(Quaternion(raw), Quaternion(1, 2, 3, 4), 0);
}

TEST(QuaternionTest, AxisAngleNormalisesTheAxis) {
    const Quaternion q(Vec3(0, 0, 5), kHalfPi);
    // Components use half the angle: sin(45) and cos(45) are both sqrt(0.5). The axis length of 5
    // must not leak into the result.
    const float h = std::sqrt(0.5f);
    expectQuatNear(q, Quaternion(0, 0, h, h), 1e-6f);

    Quaternion s;
    s.set(Vec3(3, 0, 0), static_cast<float>(M_PI));
    expectQuatNear(s, Quaternion(1, 0, 0, 0), 1e-6f);
}

TEST(QuaternionTest, Inverse) {
    struct Case {
        Quaternion in;
        bool ok;
        Quaternion out;
    };
    // The inverse negates x, y and z and divides everything by the squared length n. In the third
    // case n is 4, so z becomes -2 / 4 = -0.5. In the last case n is about 2e-8, too small to
    // divide by: the call returns false and changes nothing.
    const Case cases[] = {
        {{0, 0, 0, 1}, true, {-0.0f, -0.0f, -0.0f, 1}},
        {{0, 0.6f, 0, 0.8f}, true, {0, -0.6f, 0, 0.8f}},
        {{0, 0, 2, 0}, true, {0, 0, -0.5f, 0}}, // n = 4
        {{1e-4f, 0, 0, 1e-4f}, false, {1e-4f, 0, 0, 1e-4f}},
    };
    for (const auto& c : cases) {
        Quaternion q = c.in;
        EXPECT_EQ(q.inverse(), c.ok);
        expectQuatNear(q, c.out, 1e-7f);
    }
    // q x q^-1 is the identity.
    Quaternion q(1, 2, 3, 4), inv(1, 2, 3, 4), r;
    ASSERT_TRUE(inv.inverse());
    Quaternion::multiply(q, inv, &r);
    expectQuatNear(r, Quaternion(0, 0, 0, 1), 1e-6f);
}

TEST(QuaternionTest, MultiplyComposesRotationsLikeMatrices) {
    const Quaternion a(Vec3(0, 0, 1), 0.7f);
    const Quaternion b(Vec3(1, 0, 0), 0.4f);
    Quaternion ab;
    Quaternion::multiply(a, b, &ab);

    Mat4 ma, mb, mab;
    Mat4::createRotation(a, &ma);
    Mat4::createRotation(b, &mb);
    Mat4::createRotation(ab, &mab);
    // The quaternion product follows the matrix order, so a * b turns by b first and then by a.
    const Mat4 expected = ma * mb;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(mab.m[i], expected.m[i], 1e-6f) << i;

    Quaternion inPlace = a;
    inPlace.multiply(b);
    expectQuatNear(inPlace, ab, 0);
}

TEST(QuaternionTest, Normalize) {
    Quaternion q(0, 0, 3, 4);
    q.normalize();
    expectQuatNear(q, Quaternion(0, 0, 0.6f, 0.8f), 1e-7f);
    // Too short to have a usable direction, so it stays as it is instead of being blown up to unit
    // length.
    Quaternion tiny(1e-7f, 0, 0, 0);
    tiny.normalize();
    expectQuatNear(tiny, Quaternion(1e-7f, 0, 0, 0), 0);
}

TEST(QuaternionTest, LerpIsAnUnnormalisedBlend) {
    const Quaternion a(0, 0, 0, 1), b(0, 0, 1, 0);
    Quaternion r;
    Quaternion::lerp(a, b, 0.5f, &r);
    // The result has length sqrt(0.5), about 0.71, so a caller that needs a rotation must
    // normalise it.
    expectQuatNear(r, Quaternion(0, 0, 0.5f, 0.5f), 1e-7f);
    Quaternion::lerp(a, b, 0.0f, &r);
    EXPECT_TRUE(bitEqual(r, a));
    Quaternion::lerp(a, b, 1.0f, &r);
    EXPECT_TRUE(bitEqual(r, b));
}

TEST(QuaternionTest, SlerpEndpointsAreExact) {
    const Quaternion a(0.1f, 0.2f, 0.3f, 0.9273618f), b(Vec3(0, 1, 0), 1.0f);
    Quaternion r;
    Quaternion::slerp(a, b, 0.0f, &r);
    EXPECT_TRUE(bitEqual(r, a));
    Quaternion::slerp(a, b, 1.0f, &r);
    EXPECT_TRUE(bitEqual(r, b));
    // Between equal rotations the angle is zero and the usual formula would divide by zero, so the
    // input has to come back unchanged.
    Quaternion::slerp(a, a, 0.3f, &r);
    EXPECT_TRUE(bitEqual(r, a));
}

TEST(QuaternionTest, SlerpHalfwayToQuarterTurn) {
    Quaternion r;
    Quaternion::slerp(Quaternion::identity(), Quaternion(Vec3(0, 0, 1), kHalfPi), 0.5f, &r);
    expectQuatNear(r, Quaternion(Vec3(0, 0, 1), kHalfPi / 2), 1e-4f);
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, 1e-4f);
}

TEST(QuaternionTest, SlerpFollowsTheArcAndTakesTheShortWay) {
    struct Case {
        const char* name;
        Quaternion a, b;
    };
    // In the last case the dot product is about -0.92. The reference negates the start, not the
    // end, so slerp must make the same choice to match in sign.
    const Case cases[] = {
        {"small angle", Quaternion(Vec3(1, 1, 0), 0.2f), Quaternion(Vec3(0, 1, 1), 0.5f)},
        {"wide angle", Quaternion(Vec3(1, 0, 0), -1.0f), Quaternion(Vec3(0, 0, 1), 1.5f)},
        {"negative dot", Quaternion(0, 0, 0, 1), Quaternion(0, 0, -0.38268343f, -0.9238795f)},
    };
    for (const auto& c : cases) {
        // Uneven steps show whether the speed along the arc is constant; a plain blend would agree
        // at the middle but drift elsewhere.
        for (float t : {0.1f, 0.25f, 0.5f, 0.8f, 0.95f}) {
            Quaternion r;
            Quaternion::slerp(c.a, c.b, t, &r);
            // The wide tolerance lets slerp stray from the exact curve by up to 0.002 in each
            // component.
            expectQuatNear(r, referenceSlerp(c.a, c.b, t), 2e-3f, c.name);
        }
    }
}
