/*
 * Builds, combines and interpolates rotations held as (x, y, z, w) with w as the scalar part.
 * Axis-angle input is turned into half-angle form, matrix input is passed on to Mat4, and slerp
 * hands its components to a polynomial approximation. Nothing renormalises after a product or a
 * lerp, so callers that chain these use normalize to keep unit length.
 */
#include "ember/core/math/Quaternion.h"

#include <cmath>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/MathBase.h"

namespace ember {

Quaternion::Quaternion(const float* array) : x(array[0]), y(array[1]), z(array[2]), w(array[3]) {}

Quaternion::Quaternion(const Vec3& axis, float angle) { set(axis, angle); }

void Quaternion::set(const Vec3& axis, float angle) { createFromAxisAngle(axis, angle, this); }

// A quaternion holds half the turn: an angle of pi about z gives (0, 0, 1, about 0). The angle is
// in radians, and the axis may have any non-zero length because a copy is normalised first.
void Quaternion::createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst) {
    const float halfAngle = angle * 0.5f;
    const float sinHalfAngle = std::sin(halfAngle);

    Vec3 normal(axis);
    normal.normalize();
    dst->x = normal.x * sinHalfAngle;
    dst->y = normal.y * sinHalfAngle;
    dst->z = normal.z * sinHalfAngle;
    dst->w = std::cos(halfAngle);
}

void Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst) { m.getRotation(dst); }

// The function-local static is built on first use, so static initialisers in other source files
// can call this at any time.
const Quaternion& Quaternion::identity() {
    static const Quaternion value(0.0f, 0.0f, 0.0f, 1.0f);
    return value;
}

// The inverse is the conjugate divided by the squared length.
bool Quaternion::inverse() {
    const float n = x * x + y * y + z * z + w * w;
    // At unit length the conjugate is already the inverse, so w stays and no division is needed.
    if (n == 1.0f) {
        x = -x;
        y = -y;
        z = -z;
        return true;
    }
    // n is the squared length, so this refuses lengths below about 0.001; the quaternion is then
    // left unchanged.
    if (n < kMathFloatSmall) return false;

    x = -x / n;
    y = -y / n;
    z = -z / n;
    w = w / n;
    return true;
}

void Quaternion::multiply(const Quaternion& q) { multiply(*this, q, this); }

void Quaternion::multiply(const Quaternion& a, const Quaternion& b, Quaternion* dst) {
    // Results wait in locals because the member multiply passes this as both a and dst.
    const float x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    const float y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    const float z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    const float w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    dst->x = x;
    dst->y = y;
    dst->z = z;
    dst->w = w;
}

void Quaternion::normalize() {
    float n = x * x + y * y + z * z + w * w;
    if (n == 1.0f) return;
    n = std::sqrt(n);
    // Here n is the length itself, after the root; a shorter quaternion keeps its values.
    if (n < kMathFloatSmall) return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
    w *= n;
}

void Quaternion::lerp(const Quaternion& a, const Quaternion& b, float t, Quaternion* dst) {
    if (t == 0.0f) {
        *dst = a;
        return;
    }
    if (t == 1.0f) {
        *dst = b;
        return;
    }
    // Plain component blend without renormalising: halfway from (0,0,0,1) to (0,0,1,0) is
    // (0,0,0.5,0.5), of length about 0.707.
    const float t1 = 1.0f - t;
    dst->x = t1 * a.x + t * b.x;
    dst->y = t1 * a.y + t * b.y;
    dst->z = t1 * a.z + t * b.z;
    dst->w = t1 * a.w + t * b.w;
}

void Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t, Quaternion* dst) {
    slerpComponents(a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, t, &dst->x, &dst->y, &dst->z, &dst->w);
}

// Division- and trigonometry-free approximation (a Newton step for the half-angle secant and
// a short series for the sine ratios); the final step also repairs small length errors.
void Quaternion::slerpComponents(float ax, float ay, float az, float aw, float bx, float by, float bz, float bw,
                                 float t, float* dstx, float* dsty, float* dstz, float* dstw) {
    if (t == 0.0f || (ax == bx && ay == by && az == bz && aw == bw)) {
        *dstx = ax;
        *dsty = ay;
        *dstz = az;
        *dstw = aw;
        return;
    }
    if (t == 1.0f) {
        *dstx = bx;
        *dsty = by;
        *dstz = bz;
        *dstw = bw;
        return;
    }

    const float cosTheta = ax * bx + ay * by + az * bz + aw * bw;
    // q and -q are the same rotation, so a negative dot product flips the sign of a's weight and
    // the blend takes the shorter arc.
    float alpha = cosTheta >= 0.0f ? 1.0f : -1.0f;
    // For unit inputs this is 1 + |cos theta|, between 1 and 2, the range the polynomial below
    // works on.
    const float halfY = 1.0f + alpha * cosTheta;

    // Splits the blend at its midpoint: f1 weighs the halfway quaternion, f2a and f2b the endpoint
    // on t's side. t = 0.25 gives f1 = 0.5, f2a = 0.5, f2b = 0; t = 0.75 swaps f2a and f2b.
    float f2b = t - 0.5f;
    float u = f2b >= 0.0f ? f2b : -f2b;
    float f2a = u - f2b;
    f2b += u;
    u += u;
    float f1 = 1.0f - u;

    float halfSecHalfTheta = 1.09f - (0.476537f - 0.0903321f * halfY) * halfY;
    // Newton step towards 1 / sqrt(2 * halfY). For halfY = 2 the estimate of about 0.4983 becomes
    // about 0.49999, against an exact 0.5.
    halfSecHalfTheta *= 1.5f - halfY * halfSecHalfTheta * halfSecHalfTheta;
    const float versHalfTheta = 1.0f - halfY * halfSecHalfTheta;

    // Approximates sin(f * h) / (f * sin(h)), where h is half of theta and sq is f squared. At sq
    // = 1 the last factor vanishes and the result is exactly 1.
    auto ratio = [versHalfTheta](float sq) {
        const float r0 = 4.409171e-5f * versHalfTheta;
        float c = -0.0015873016f + (sq - 16.0f) * r0;
        c = 0.033333335f + c * (sq - 9.0f) * versHalfTheta;
        c = -0.33333334f + c * (sq - 4.0f) * versHalfTheta;
        c = 1.0f + c * (sq - 1.0f) * versHalfTheta;
        return c;
    };
    const float ratio1 = ratio(f1 * f1);
    const float ratio2 = ratio(u * u);

    f1 *= ratio1 * halfSecHalfTheta;
    f2a *= ratio2;
    f2b *= ratio2;
    alpha *= f1 + f2a;
    const float beta = f1 + f2b;

    const float w = alpha * aw + beta * bw;
    const float x = alpha * ax + beta * bx;
    const float y = alpha * ay + beta * by;
    const float z = alpha * az + beta * bz;

    // One Newton step towards 1 / length: a squared length of 0.98 gives k = 1.01. It suits only
    // results already close to unit length.
    const float k = 1.5f - 0.5f * (w * w + x * x + y * y + z * z);
    *dstw = w * k;
    *dstx = x * k;
    *dsty = y * k;
    *dstz = z * k;
}

} // namespace ember
