#include "ember/core/math/Frustum.h"

#include <cmath>

#include "ember/core/math/Mat4.h"

namespace ember {

namespace {

// Plane from the fourth row combined with row r: sign +1 for left/bottom/near, -1 for the others.
Plane planeFromRows(const float* m, int r, float sign) {
    Vec3 n(-(m[3] + sign * m[r]), -(m[7] + sign * m[4 + r]), -(m[11] + sign * m[8 + r]));
    float d = m[15] + sign * m[12 + r];
    const float length = std::sqrt(n.dot(n));
    if (length > 0.0f) {
        n = n / length;
        d /= length;
    }
    return Plane(n, d);
}

} // namespace

bool Frustum::initFrustum(const Mat4& viewProjection) {
    _initialized = true;
    const float* m = viewProjection.m;
    for (int row = 0; row < 3; ++row) {
        _plane[row * 2] = planeFromRows(m, row, 1.0f);
        _plane[row * 2 + 1] = planeFromRows(m, row, -1.0f);
    }
    return true;
}

bool Frustum::isOutOfFrustum(const Vec3& min, const Vec3& max) const {
    if (!_initialized) return false;
    const int planes = _clipZ ? 6 : 4;
    for (int i = 0; i < planes; ++i) {
        const Vec3& n = _plane[i].getNormal();
        // The corner furthest against the normal: if even that is in front, the box is outside.
        const Vec3 corner(n.x < 0 ? max.x : min.x, n.y < 0 ? max.y : min.y, n.z < 0 ? max.z : min.z);
        if (_plane[i].getSide(corner) == PointSide::FRONT_PLANE) return true;
    }
    return false;
}

} // namespace ember
