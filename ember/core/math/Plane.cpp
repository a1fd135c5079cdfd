/*
 * Stores a plane as normal and distance and classifies points by the sign of their offset from it.
 */
#include "ember/core/math/Plane.h"

#include <cmath>

namespace ember {

Plane::Plane() : _normal(0.0f, 0.0f, 1.0f), _dist(0.0f) {}

Plane::Plane(const Vec3& normal, float dist) : _normal(normal), _dist(dist) {}

void Plane::initPlane(const Vec3& normal, float dist) {
    // Dividing both values by the length keeps the plane in place: normal (0,0,2) with dist 4
    // becomes (0,0,1) with 2. The normal must not be zero.
    const float length = std::sqrt(normal.dot(normal));
    _normal = normal / length;
    _dist = dist / length;
}

float Plane::dist2Plane(const Vec3& p) const { return _normal.dot(p) - _dist; }

PointSide Plane::getSide(const Vec3& point) const {
    const float d = dist2Plane(point);
    if (d > 0) return PointSide::FRONT_PLANE;
    if (d < 0) return PointSide::BEHIND_PLANE;
    return PointSide::IN_PLANE;
}

} // namespace ember
