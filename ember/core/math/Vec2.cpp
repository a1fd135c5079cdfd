#include "ember/core/math/Vec2.h"

#include <cmath>

#include "ember/core/math/MathBase.h"

namespace ember {

const Vec2 Vec2::ZERO(0.0f, 0.0f);
const Vec2 Vec2::ONE(1.0f, 1.0f);
const Vec2 Vec2::ANCHOR_MIDDLE(0.5f, 0.5f);
const Vec2 Vec2::ANCHOR_TOP_LEFT(0.0f, 1.0f);
const Vec2 Vec2::ANCHOR_MIDDLE_RIGHT(1.0f, 0.5f);
const Vec2 Vec2::ANCHOR_MIDDLE_LEFT(0.0f, 0.5f);
const Vec2 Vec2::ANCHOR_MIDDLE_TOP(0.5f, 1.0f);
const Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM(0.5f, 0.0f);

float Vec2::distance(const Vec2& v) const {
    float dx = v.x - x;
    float dy = v.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

float Vec2::length() const { return std::sqrt(x * x + y * y); }

void Vec2::normalize() {
    float n = x * x + y * y;
    if (n == 1.0f) return;
    n = std::sqrt(n);
    if (n < kMathTolerance) return;
    n = 1.0f / n;
    x *= n;
    y *= n;
}

bool Vec2::equals(const Vec2& v) const {
    return std::fabs(x - v.x) < kMathEpsilon && std::fabs(y - v.y) < kMathEpsilon;
}

Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const {
    float dx = x - pivot.x;
    float dy = y - pivot.y;
    float c = std::cos(angle);
    float s = std::sin(angle);
    return Vec2(pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c);
}

bool Vec2::isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S, float* T) {
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) return false;

    const float denom = (D.y - C.y) * (B.x - A.x) - (D.x - C.x) * (B.y - A.y);
    if (denom == 0.0f) return false; // parallel or collinear

    if (S) *S = ((D.x - C.x) * (A.y - C.y) - (D.y - C.y) * (A.x - C.x)) / denom;
    if (T) *T = ((B.x - A.x) * (A.y - C.y) - (B.y - A.y) * (A.x - C.x)) / denom;
    return true;
}

} // namespace ember
