/*
 * Holds a box as its least and greatest corner and widens it by points or by other boxes. reset
 * leaves min above max, the state from which updateMinMax can gather a fresh set of points, and
 * transform works that way: corners out, each through the matrix, bounds rebuilt.
 */
#include "ember/core/math/AABB.h"

#include <algorithm>

#include "ember/core/math/Mat4.h"

namespace ember {

namespace {
// The reset bounds are this constant, not a float maximum: callers see them in unfilled boxes.
constexpr float kResetBound = 99999.0f;
} // namespace

AABB::AABB() { reset(); }

AABB::AABB(const Vec3& min, const Vec3& max) : _min(min), _max(max) {}

void AABB::reset() {
    _min = Vec3(kResetBound, kResetBound, kResetBound);
    _max = Vec3(-kResetBound, -kResetBound, -kResetBound);
}

void AABB::getCorners(Vec3* out) const {
    out[0] = Vec3(_min.x, _max.y, _max.z);
    out[1] = Vec3(_min.x, _min.y, _max.z);
    out[2] = Vec3(_max.x, _min.y, _max.z);
    out[3] = Vec3(_max.x, _max.y, _max.z);
    out[4] = Vec3(_max.x, _max.y, _min.z);
    out[5] = Vec3(_max.x, _min.y, _min.z);
    out[6] = Vec3(_min.x, _min.y, _min.z);
    out[7] = Vec3(_min.x, _max.y, _min.z);
}

bool AABB::intersects(const AABB& box) const {
    // Two intervals overlap when the start of either lies inside the other, ends included: 0 to 2
    // and 2 to 5 meet at 2.
    auto overlaps = [](float aMin, float aMax, float bMin, float bMax) {
        return (aMin >= bMin && aMin <= bMax) || (aMin <= bMin && bMin <= aMax);
    };
    return overlaps(_min.x, _max.x, box._min.x, box._max.x) && overlaps(_min.y, _max.y, box._min.y, box._max.y) &&
           overlaps(_min.z, _max.z, box._min.z, box._max.z);
}

bool AABB::containPoint(const Vec3& point) const {
    return point.x >= _min.x && point.y >= _min.y && point.z >= _min.z && point.x <= _max.x && point.y <= _max.y &&
           point.z <= _max.z;
}

void AABB::merge(const AABB& box) {
    _min = Vec3(std::min(_min.x, box._min.x), std::min(_min.y, box._min.y), std::min(_min.z, box._min.z));
    _max = Vec3(std::max(_max.x, box._max.x), std::max(_max.y, box._max.y), std::max(_max.z, box._max.z));
}

void AABB::updateMinMax(const Vec3* points, int count) {
    for (int i = 0; i < count; ++i) {
        const Vec3& p = points[i];
        // Min and max are tested independently, not as alternatives, because the first point after
        // a reset has to set both.
        if (p.x < _min.x) _min.x = p.x;
        if (p.y < _min.y) _min.y = p.y;
        if (p.z < _min.z) _min.z = p.z;
        if (p.x > _max.x) _max.x = p.x;
        if (p.y > _max.y) _max.y = p.y;
        if (p.z > _max.z) _max.z = p.z;
    }
}

void AABB::transform(const Mat4& mat) {
    Vec3 corners[8];
    getCorners(corners);
    // w is 1 so that translation applies. The result bounds the turned box, so it can be larger:
    // -1 to 1 in x and y, turned 45 degrees about z, becomes about -1.414 to 1.414.
    for (Vec3& corner : corners) mat.transformVector(corner.x, corner.y, corner.z, 1.0f, &corner);
    reset();
    updateMinMax(corners, 8);
}

} // namespace ember
