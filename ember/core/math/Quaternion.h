/*
 * Declares the rotation quaternion, a value type of four floats with w as the scalar part. Setters
 * and static factories fill it, inverse, multiply and normalize change it in place, and lerp and
 * slerp write to a dst that the caller owns.
 */
#pragma once

#include "ember/core/math/Vec3.h"

namespace ember {

// Mat4.h includes this header, so a forward declaration avoids a circular include; references to
// Mat4 need no more.
class Mat4;

class Quaternion {
public:
    float x;
    float y;
    float z;
    float w;

    // Default construction gives the identity rotation, not four zeros.
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    explicit Quaternion(const float* array);
    Quaternion(const Vec3& axis, float angle);
    Quaternion(const Quaternion& q) = default;
    Quaternion& operator=(const Quaternion& q) = default;

    void set(float xx, float yy, float zz, float ww) {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    void set(const Quaternion& q) { *this = q; }
    void set(const Vec3& axis, float angle);

    static void createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst);
    static void createFromRotationMatrix(const Mat4& m, Quaternion* dst);
    static const Quaternion& identity();

    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }
    // Exact comparison: (0,0,0,-1) is the same rotation but does not count, nor does a result that
    // is off by rounding.
    bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }
    bool inverse();
    void multiply(const Quaternion& q);
    static void multiply(const Quaternion& a, const Quaternion& b, Quaternion* dst);
    void normalize();

    static void lerp(const Quaternion& a, const Quaternion& b, float t, Quaternion* dst);
    static void slerp(const Quaternion& a, const Quaternion& b, float t, Quaternion* dst);

private:
    static void slerpComponents(float ax, float ay, float az, float aw, float bx, float by, float bz, float bw, float t,
                                float* dstx, float* dsty, float* dstz, float* dstw);
};

} // namespace ember
