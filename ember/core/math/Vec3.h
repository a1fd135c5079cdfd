/*
 * Declares the 3D float vector that planes, quaternions and matrices take and return. Small
 * operations are inline here, while root-based ones and the cross product live in the source file.
 * Nothing keeps a vector at unit length, so code that needs a direction calls normalize first.
 */
#pragma once

namespace ember {

class Vec3 {
public:
    float x;
    float y;
    float z;

    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    Vec3(const Vec3& v) = default;
    Vec3& operator=(const Vec3& v) = default;

    // The sum of products, |a||b|cos of the angle: positive for a shared general direction, zero
    // when perpendicular. Passing the vector itself gives its squared length.
    float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    static float dot(const Vec3& a, const Vec3& b) { return a.dot(b); }
    static void cross(const Vec3& a, const Vec3& b, Vec3* dst);
    float distance(const Vec3& v) const;
    void normalize();
    static void subtract(const Vec3& a, const Vec3& b, Vec3* dst);

    Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    // No zero check here; Plane::initPlane relies on this with a length it has computed.
    Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    Vec3& operator+=(const Vec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vec3& v) const { return !(*this == v); }
};

inline Vec3 operator*(float s, const Vec3& v) { return v * s; }

} // namespace ember
