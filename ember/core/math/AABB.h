#pragma once

#include "ember/core/math/Vec3.h"

namespace ember {

class Mat4;

// An axis-aligned box. The reset box is inverted, so that the first merge or point
// update makes it exactly the merged box or point.
class AABB {
public:
    AABB();
    AABB(const Vec3& min, const Vec3& max);
    AABB(const AABB& box) = default;
    AABB& operator=(const AABB& box) = default;

    void reset();
    // Eight corners: the max-z face first (starting at min x, max y), then the min-z face.
    void getCorners(Vec3* out) const;
    // Touching boxes intersect.
    bool intersects(const AABB& box) const;
    bool containPoint(const Vec3& point) const;
    void merge(const AABB& box);
    void updateMinMax(const Vec3* points, int count);
    // The axis-aligned box of this box transformed by mat.
    void transform(const Mat4& mat);

    Vec3 _min;
    Vec3 _max;
};

} // namespace ember
