/*
 * Declares the 2D float vector used as a value for points and offsets. Binary operators return new
 * vectors and compound ones change the left operand and return it, so they can be chained. It also
 * carries geometric helpers and a set of shared constants.
 */
#pragma once

namespace ember {

class Vec2 {
public:
    float x;
    float y;

    constexpr Vec2() : x(0.0f), y(0.0f) {}
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}
    Vec2(const Vec2& v) = default;
    Vec2& operator=(const Vec2& v) = default;

    float distance(const Vec2& v) const;
    float length() const;
    void normalize();
    bool equals(const Vec2& v) const;
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;

    // Segments AB and CD as lines; S and T (optional) receive the parameters of the
    // intersection point A + S(B - A) = C + T(D - C).
    static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S = nullptr,
                                float* T = nullptr);

    Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    // Divides each component directly, without a check: s has to be non-zero to get finite
    // results.
    Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    Vec2& operator+=(const Vec2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    // Exact match with no tolerance: a sum such as 0.1f + 0.2f may miss the literal it was meant
    // to equal, and a NaN component makes a vector unequal to itself.
    bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vec2& v) const { return !(*this == v); }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

// Allows 2.0f * v beside v * 2.0f; inline lets several source files include the definition.
inline Vec2 operator*(float s, const Vec2& v) { return v * s; }

} // namespace ember
