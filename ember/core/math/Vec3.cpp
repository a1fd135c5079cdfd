/*
 * Holds the Vec3 operations that need a square root or the shared cross-product kernel.
 */
#include "ember/core/math/Vec3.h"

#include <cmath>

#include "ember/core/math/MathBase.h"
#include "ember/core/math/MathUtil.h"

namespace ember {

// The kernel indexes three floats from the address of x, so x, y and z must stay adjacent and in
// this order.
void Vec3::cross(const Vec3& a, const Vec3& b, Vec3* dst) { MathUtil::crossVec3(&a.x, &b.x, &dst->x); }

float Vec3::distance(const Vec3& v) const {
    float dx = v.x - x;
    float dy = v.y - y;
    float dz = v.z - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Vec3::normalize() {
    float n = x * x + y * y + z * z;
    if (n == 1.0f) return;
    n = std::sqrt(n);
    // Too short to divide by: the vector stays as it was.
    if (n < kMathTolerance) return;
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

void Vec3::subtract(const Vec3& a, const Vec3& b, Vec3* dst) {
    dst->x = a.x - b.x;
    dst->y = a.y - b.y;
    dst->z = a.z - b.z;
}

} // namespace ember
