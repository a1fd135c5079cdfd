/*
 * Checks the 4x4 matrix type: its storage, the view and projection builders, products, inversion
 * and decomposition. Matrices are column-major and multiply column vectors, so in a product the
 * right-hand factor acts first. Most expectations rest on that convention. The helpers compare
 * within a tolerance, while exact comparison is kept for results that must come from the same
 * arithmetic or must stay untouched. Several tests fill the output with a marker value first, to
 * show which elements a call writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/MathUtil.h"

using ember::Mat4;
using ember::MathUtil;
using ember::Quaternion;
using ember::Vec3;
using ember::Vec4;

namespace {
// For a failing element i, the column is i / 4 and the row is i % 4.
void expectMatNear(const Mat4& a, const Mat4& b, float tol, const char* what = "") {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << what << " element " << i;
}

void expectVecNear(const Vec3& a, const Vec3& b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Passing w = 1 makes the translation count. The resulting w is dropped without a division, so
// this suits affine matrices but not perspective ones.
Vec3 transformPoint(const Mat4& m, const Vec3& p) {
    Vec3 r;
    m.transformVector(p.x, p.y, p.z, 1.0f, &r);
    return r;
}

// Gives tests a recognisable starting value, so an element that a builder skips, or wrongly
// writes, shows up.
Mat4 filled(float value) {
    Mat4 m;
    for (float& e : m.m) e = value;
    return m;
}

// Arguments run row by row. The matrix is affine, invertible and not symmetric, so a transposed
// result or swapped factors would change the outcome.
const Mat4 kGeneral(2, 0.5f, 0, 3, 0, 1, -1, 4, 1, 0, 3, -2, 0, 0, 0, 1);
} // namespace

TEST(Mat4Test, RowByRowConstructorStoresColumnMajor) {
    const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    // Compares the raw array, since reading through accessors could hide a swapped layout. Element
    // 1 is 5, the start of the second row.
    EXPECT_EQ(std::memcmp(m.m, expected, sizeof(expected)), 0);
    EXPECT_EQ(Mat4(), Mat4::IDENTITY);
    Mat4 t;
    Mat4::createTranslation(Vec3(7, 8, 9), &t);
    // The translation sits in the last column, at elements 12 to 14. Other tests here read and
    // write it there directly.
    EXPECT_EQ(t.m[12], 7);
    EXPECT_EQ(t.m[13], 8);
    EXPECT_EQ(t.m[14], 9);
    t.setIdentity();
    EXPECT_EQ(t, Mat4::IDENTITY);
}

TEST(Mat4Test, LookAt) {
    struct Case {
        const char* name;
        Vec3 eye, target, up;
    };
    const Case cases[] = {
        {"down -z", {0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
        {"from the side, long up", {5, 1, 0}, {0, 1, 0}, {0, 3, 0}},
        {"skewed up", {1, 2, 3}, {-4, 0, 7}, {0.2f, 1, 0.1f}},
    };
    for (const auto& c : cases) {
        Mat4 m;
        Mat4::createLookAt(c.eye, c.target, c.up, &m);
        // The eye goes to the origin and the target onto the -z axis.
        expectVecNear(transformPoint(m, c.eye), Vec3(0, 0, 0), 1e-5f, c.name);
        const float dist = c.eye.distance(c.target);
        expectVecNear(transformPoint(m, c.target), Vec3(0, 0, -dist), 1e-5f, c.name);
        // A determinant of 1 shows that the axes stay unit length, even when the given up vector
        // is long or not perpendicular to the view direction.
        EXPECT_NEAR(m.determinant(), 1.0f, 1e-5f) << c.name;
        // These four elements are the bottom row. They are compared exactly, because a view matrix
        // must leave w at 1.
        EXPECT_EQ(m.m[3], 0.0f);
        EXPECT_EQ(m.m[7], 0.0f);
        EXPECT_EQ(m.m[11], 0.0f);
        EXPECT_EQ(m.m[15], 1.0f);
    }
    Mat4 m9, mv;
    Mat4::createLookAt(1, 2, 3, -4, 0, 7, 0.2f, 1, 0.1f, &m9);
    Mat4::createLookAt(Vec3(1, 2, 3), Vec3(-4, 0, 7), Vec3(0.2f, 1, 0.1f), &mv);
    EXPECT_EQ(m9, mv);

    // The side view: camera x axis is world -z, the up stays up.
    Mat4 side;
    Mat4::createLookAt(Vec3(5, 1, 0), Vec3(0, 1, 0), Vec3(0, 3, 0), &side);
    // The last column holds the eye projected on each camera axis and negated: 0, -1 and -5.
    expectMatNear(side, Mat4(0, 0, -1, 0, 0, 1, 0, -1, 1, 0, 0, -5, 0, 0, 0, 1), 1e-6f);
}

TEST(Mat4Test, Perspective) {
    Mat4 m = filled(0);
    Mat4::createPerspective(90, 2, 1, 101, &m);
    Mat4 expected = filled(0);
    // At 90 degrees 1 / tan(45) is 1, and the aspect of 2 halves it for x. Depth uses -(101 + 1) /
    // (101 - 1) = -1.02 and -2 * 101 * 1 / 100 = -2.02. The -1 in element 11 copies -z into w for
    // the later division.
    expected.m[0] = 0.5f;
    expected.m[5] = 1;
    expected.m[10] = -102.0f / 100;
    expected.m[11] = -1;
    expected.m[14] = -2.0f * 101 / 100;
    expectMatNear(m, expected, 1e-6f);

    Mat4 p;
    Mat4::createPerspective(60, 16.0f / 9, 0.5f, 500, &p);
    // The camera looks down -z, so points at the near and far distances have negative z. After
    // division by w they must land on -1 and 1.
    Vec4 nearPoint(0, 0, -0.5f, 1), farPoint(0, 0, -500, 1);
    p.transformVector(&nearPoint);
    p.transformVector(&farPoint);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-4f);
    EXPECT_NEAR(p.m[5], 1.0f / std::tan(static_cast<float>(M_PI / 6)), 1e-5f);

    // Half of these angles has a tangent of zero or none at all, so no projection exists. The
    // output is then not written, and a caller keeps whatever the matrix held before.
    for (float fov : {0.0f, 180.0f, 360.0f}) {
        Mat4 untouched = filled(42);
        Mat4::createPerspective(fov, 1.5f, 1, 100, &untouched);
        EXPECT_EQ(untouched, filled(42)) << "fov " << fov;
    }
}

TEST(Mat4Test, OrthographicMapsTheBoxToClipSpace) {
    Mat4 m = filled(9);
    // Near and far are distances along -z, so near = -1024 lies at z = 1024 and maps to -1. The
    // marker 9 would remain in any element that isn't written.
    Mat4::createOrthographicOffCenter(0, 2368, 0, 1334, -1024, 1024, &m);
    struct Case {
        Vec3 in, out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {-1, -1, 0}},
        {{2368, 1334, 0}, {1, 1, 0}},
        {{1184, 667, 1024}, {0, 0, -1}},
        {{1184, 667, -1024}, {0, 0, 1}},
    };
    for (const auto& c : cases) expectVecNear(transformPoint(m, c.in), c.out, 1e-6f);
    EXPECT_EQ(m.m[1], 0.0f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Mat4Test, RotationFromAxisMatchesRotationFromQuaternion) {
    struct Case {
        Vec3 axis;
        float angle;
    };
    // Two of the axes aren't unit length, so both routes have to normalise them to agree.
    const Case cases[] = {{{0, 0, 1}, 0.5f}, {{2, 0, 0}, -1.2f}, {{1, 2, 3}, 2.5f}};
    for (const auto& c : cases) {
        Mat4 fromAxis, fromQuat;
        Mat4::createRotation(c.axis, c.angle, &fromAxis);
        Mat4::createRotation(Quaternion(c.axis, c.angle), &fromQuat);
        expectMatNear(fromAxis, fromQuat, 1e-6f);
    }
    Mat4 rz;
    Mat4::createRotation(Vec3(0, 0, 1), static_cast<float>(M_PI / 2), &rz);
    expectVecNear(transformPoint(rz, Vec3(1, 0, 0)), Vec3(0, 1, 0), 1e-6f);
}

TEST(Mat4Test, ProductOrderAndAliasing) {
    Mat4 t, s;
    Mat4::createTranslation(10, 0, 0, &t);
    Mat4::createScale(2, 2, 2, &s);
    // t x s scales first, then translates.
    expectVecNear(transformPoint(t * s, Vec3(1, 1, 1)), Vec3(12, 2, 2), 0);

    Mat4 separate;
    Mat4::multiply(kGeneral, t, &separate);
    Mat4 left = kGeneral;
    // The output may be either input or both. Writing straight into it would destroy elements that
    // later sums still need, so the product has to be finished before it is stored.
    Mat4::multiply(left, t, &left);
    EXPECT_EQ(left, separate);
    Mat4 right = t;
    Mat4::multiply(kGeneral, right, &right);
    EXPECT_EQ(right, separate);
    Mat4 self = kGeneral, expectedSquare;
    Mat4::multiply(kGeneral, kGeneral, &expectedSquare);
    Mat4::multiply(self, self, &self);
    EXPECT_EQ(self, expectedSquare);

    Mat4 m = kGeneral;
    // translate, scale and rotate all multiply on the right. The new step therefore acts on a
    // point before everything the matrix already did.
    m.translate(1, 2, 3);
    Mat4 viaMultiply = kGeneral;
    Mat4 tr;
    Mat4::createTranslation(1, 2, 3, &tr);
    viaMultiply.multiply(tr);
    EXPECT_EQ(m, viaMultiply);

    Mat4 scaled = kGeneral;
    scaled.scale(Vec3(2, 3, 4));
    Mat4 sc;
    Mat4::createScale(2, 3, 4, &sc);
    EXPECT_EQ(scaled, kGeneral * sc);

    const Quaternion q(Vec3(0, 1, 0), 0.3f);
    Mat4 rotated = kGeneral, rq;
    rotated.rotate(q);
    Mat4::createRotation(q, &rq);
    EXPECT_EQ(rotated, kGeneral * rq);
}

TEST(Mat4Test, ScalarKernelAndTranspose) {
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(i);
    // Source and destination are the same array, which the scalar version must allow as well.
    MathUtil::multiplyMatrix(m, 0.5f, m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i * 0.5f);

    Mat4 t = kGeneral;
    t.transpose();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_EQ(t.m[c * 4 + r], kGeneral.m[r * 4 + c]);
}

TEST(Mat4Test, TransformVectorDirectionIgnoresTranslation) {
    Mat4 m;
    Mat4::createTranslation(5, 6, 7, &m);
    Vec3 d;
    // Without a w argument the vector counts as a direction, so the translation is left out. With
    // w = 1 below, x becomes 1 + 5 = 6.
    m.transformVector(Vec3(1, 2, 3), &d);
    EXPECT_EQ(d, Vec3(1, 2, 3));
    m.transformVector(1, 2, 3, 1, &d);
    EXPECT_EQ(d, Vec3(6, 8, 10));
    Vec4 v(1, 2, 3, 1), out;
    m.transformVector(v, &out);
    EXPECT_EQ(out, Vec4(6, 8, 10, 1));
}

TEST(Mat4Test, InverseAndDeterminant) {
    Mat4 rotation, translation, scale;
    Mat4::createRotation(Vec3(1, 1, 0), 0.8f, &rotation);
    Mat4::createTranslation(3, -4, 5, &translation);
    Mat4::createScale(2, 0.25f, -3, &scale);
    struct Case {
        const char* name;
        Mat4 m;
        float det;
    };
    // Rotation and translation have determinant 1, so the combined case keeps that of its scale: 2
    // * 0.25 * -3 = -1.5. The general case expands along the first row to 6 - 0.5 = 5.5.
    const Case cases[] = {
        {"identity", Mat4::IDENTITY, 1},
        {"rotation", rotation, 1},
        {"translation", translation, 1},
        {"scale", scale, -1.5f},
        {"general", kGeneral, 2 * (3 + 0) - 0.5f * (0 + 1)},
        {"trs", translation * rotation * scale, -1.5f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.m.determinant(), c.det, 1e-5f) << c.name;
        Mat4 inv = c.m;
        ASSERT_TRUE(inv.inverse()) << c.name;
        // Both orders are checked, as is usual for an inverse, so an error that happens to cancel
        // on one side is still seen.
        expectMatNear(c.m * inv, Mat4::IDENTITY, 1e-5f, c.name);
        expectMatNear(inv * c.m, Mat4::IDENTITY, 1e-5f, c.name);
        EXPECT_EQ(c.m.getInversed(), inv) << c.name;
    }
}

TEST(Mat4Test, SingularMatrixIsLeftUnchanged) {
    // The second row is twice the first, which makes the determinant exactly zero.
    const Mat4 singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 0, 1);
    EXPECT_EQ(singular.determinant(), 0.0f);
    Mat4 m = singular;
    EXPECT_FALSE(m.inverse());
    EXPECT_EQ(m, singular);
    // On failure getInversed returns the original matrix with no signal. Code that has to know
    // must call inverse() and test its result.
    EXPECT_EQ(singular.getInversed(), singular);

    Mat4 zero = filled(0);
    EXPECT_FALSE(zero.inverse());
}

TEST(Mat4Test, DecomposeRecoversScaleRotationTranslation) {
    const float pi = static_cast<float>(M_PI);
    struct Case {
        const char* name;
        Vec3 scale;
        Quaternion rotation;
        Vec3 translation;
    };
    // The half turns reach each branch of the rotation extraction (trace near zero).
    const Case cases[] = {
        {"identity", {1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}},
        {"small rotation", {2, 3, 4}, Quaternion(Vec3(1, 2, 3), 0.7f), {1, 2, 3}},
        {"half turn about x", {1, 2, 1}, Quaternion(Vec3(1, 0, 0), pi), {-5, 0, 0}},
        {"half turn about y", {1, 1, 3}, Quaternion(Vec3(0, 1, 0), pi), {0, 7, 0}},
        {"half turn about z", {0.5f, 1, 1}, Quaternion(Vec3(0, 0, 1), pi), {0, 0, 9}},
        {"near half turn", {1, 1, 1}, Quaternion(Vec3(1, 1, 1), 3.0f), {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Mat4 t, r, s;
        Mat4::createTranslation(c.translation, &t);
        Mat4::createRotation(c.rotation, &r);
        Mat4::createScale(c.scale.x, c.scale.y, c.scale.z, &s);
        // Decomposition assumes this order. With the scale applied first, each of the first three
        // columns is a rotated axis stretched by one scale factor, so the column lengths give the
        // scale back.
        const Mat4 m = t * r * s;

        Vec3 scale, translation;
        // The nines are not a valid rotation, so an output left unwritten would fail the checks
        // below.
        Quaternion rotation(9, 9, 9, 9);
        ASSERT_TRUE(m.decompose(&scale, &rotation, &translation)) << c.name;
        expectVecNear(scale, c.scale, 1e-5f, c.name);
        // No tolerance is needed, because the translation is the last column and passes through
        // the product unchanged.
        expectVecNear(translation, c.translation, 0, c.name);
        // q and -q are the same rotation.
        const float sign = (rotation.x * c.rotation.x + rotation.y * c.rotation.y + rotation.z * c.rotation.z +
                            rotation.w * c.rotation.w) < 0
                               ? -1
                               : 1;
        // Multiplying by the sign brings the result onto the same half as the expected quaternion
        // before the components are compared.
        EXPECT_NEAR(rotation.x * sign, c.rotation.x, 1e-5f) << c.name;
        EXPECT_NEAR(rotation.y * sign, c.rotation.y, 1e-5f) << c.name;
        EXPECT_NEAR(rotation.z * sign, c.rotation.z, 1e-5f) << c.name;
        EXPECT_NEAR(rotation.w * sign, c.rotation.w, 1e-5f) << c.name;

        Quaternion viaGet, viaCreate;
        EXPECT_TRUE(m.getRotation(&viaGet));
        Quaternion::createFromRotationMatrix(m, &viaCreate);
        // All three routes must agree to the last bit, although m still contains its scale. Each
        // of them therefore has to remove the scale in the same way.
        EXPECT_EQ(std::memcmp(&viaGet, &rotation, sizeof(Quaternion)), 0) << c.name;
        EXPECT_EQ(std::memcmp(&viaCreate, &rotation, sizeof(Quaternion)), 0) << c.name;
    }
}

TEST(Mat4Test, DecomposeEdges) {
    Mat4 flattened;
    Mat4::createScale(2, 0, 1, &flattened);
    flattened.m[12] = 4;
    Vec3 scale, translation;
    Quaternion rotation(9, 9, 9, 9);
    // The y column has no length, so no rotation can be recovered and the call fails. Scale and
    // translation are still written, so a false result doesn't mean that all outputs are
    // untouched.
    EXPECT_FALSE(flattened.decompose(&scale, &rotation, &translation));
    EXPECT_EQ(scale, Vec3(2, 0, 1));
    EXPECT_EQ(translation, Vec3(4, 0, 0));
    EXPECT_EQ(rotation.x, 9); // not written

    Mat4 mirrored;
    Mat4::createScale(2, 3, 4, &mirrored);
    mirrored.m[0] = -2; // mirrored in x: reported as a negative z scale
    EXPECT_TRUE(mirrored.decompose(&scale, nullptr, nullptr));
    // Column lengths can't tell which axis was mirrored, so the negative determinant is charged to
    // z. This still describes the same matrix: diag(-2, 3, 4) equals a half turn about y times
    // diag(2, 3, -4).
    EXPECT_EQ(scale, Vec3(2, 3, -4));

    // Translation only: nothing else is looked at, even in a degenerate matrix.
    Mat4 degenerate = filled(0);
    degenerate.m[12] = 1;
    degenerate.m[13] = 2;
    degenerate.m[14] = 3;
    EXPECT_TRUE(degenerate.decompose(nullptr, nullptr, &translation));
    EXPECT_EQ(translation, Vec3(1, 2, 3));
}
