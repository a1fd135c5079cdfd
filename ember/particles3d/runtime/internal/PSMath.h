/*
 * Inline arithmetic on the engine's vector, quaternion and matrix types, together with random
 * fractions. Results are returned by value so that calls can be nested, where the engine's own
 * multiply and transform calls write through an out-pointer.
 */
#pragma once

#include <cmath>
#include <cstdlib>

#include "ember/core/Utils.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"

// Small vector helpers and the two random sources the particle components draw from.
namespace ember::ps {

inline float lengthSquared(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float length(const Vec3& v) { return std::sqrt(lengthSquared(v)); }
// Exact comparison without a tolerance: -0.0 counts as zero, 1e-20 does not.
inline bool isZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
inline Vec3 mul(const Vec3& a, const Vec3& b) { return Vec3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline Vec4 mul(const Vec4& a, const Vec4& b) { return Vec4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The vector is taken by value, so the caller's own stays unnormalized.
inline Vec3 normalized(Vec3 v) {
    v.normalize();
    return v;
}
inline Quaternion mul(const Quaternion& a, const Quaternion& b) {
    Quaternion r;
    Quaternion::multiply(a, b, &r);
    return r;
}
inline Mat4 rotationMatrix(const Quaternion& q) {
    Mat4 m;
    Mat4::createRotation(q, &m);
    return m;
}
// The matrix turns the vector as a direction (w = 0).
inline Vec3 turn(const Mat4& m, const Vec3& v) {
    Vec3 r;
    m.transformVector(v.x, v.y, v.z, 0.0f, &r);
    return r;
}
// Builds a whole matrix on each call; to turn many vectors by one quaternion, build the matrix
// once and use the overload above.
inline Vec3 turn(const Quaternion& q, const Vec3& v) { return turn(rotationMatrix(q), v); }
inline Vec3 transformPoint(const Mat4& m, const Vec3& v) {
    Vec3 r;
    m.transformVector(v.x, v.y, v.z, 1.0f, &r);
    return r;
}
// Matrices are stored column by column, so the fourth column starts at element 12; column(m, 1)
// reads elements 4, 5 and 6.
inline Vec3 translationOf(const Mat4& m) { return Vec3(m.m[12], m.m[13], m.m[14]); }
inline Vec3 column(const Mat4& m, int c) { return Vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]); }

// The C library's rand() scaled by 2^-31.
inline float randFraction() { return static_cast<float>(std::rand()) * 4.656612873077393e-10f; }
// Stretches 0..1 to -1..1: a fraction of 0.25 gives -0.5.
inline float signedRandFraction() { return 2.0f * randFraction() - 1.0f; }
// One output of the engine's Mersenne Twister scaled by 2^-32.
inline float engineFraction() { return static_cast<float>(utils::getRandomEngine()()) * 2.3283064365386963e-10f; }

} // namespace ember::ps
