#pragma once

#include "ember/core/math/Vec3.h"

namespace ember {

enum class PointSide { IN_PLANE = 0, FRONT_PLANE = 1, BEHIND_PLANE = 2 };

// The plane dot(normal, p) = distance.
class Plane {
public:
    Plane();
    Plane(const Vec3& normal, float dist);

    void initPlane(const Vec3& normal, float dist);
    const Vec3& getNormal() const { return _normal; }
    float getDist() const { return _dist; }

    // Positive in front of the plane (the side the normal points to).
    float dist2Plane(const Vec3& p) const;
    PointSide getSide(const Vec3& point) const;

private:
    Vec3 _normal;
    float _dist;
};

} // namespace ember
