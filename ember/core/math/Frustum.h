#pragma once

#include "ember/core/math/AABB.h"
#include "ember/core/math/Plane.h"

namespace ember {

class Camera;
class Mat4;

// Six planes (left, right, bottom, top, near, far) with normals pointing out of the volume.
class Frustum {
public:
    Frustum() = default;

    // Builds the planes from the camera's view-projection matrix. True. (Defined with
    // the camera, in the scene layer.)
    bool initFrustum(const Camera* camera);
    bool initFrustum(const Mat4& viewProjection);

    // True when some plane excludes the whole box; false before the planes are built.
    bool isOutOfFrustum(const Vec3& min, const Vec3& max) const;
    bool isOutOfFrustum(const AABB& box) const { return isOutOfFrustum(box._min, box._max); }

    // Without clip Z the near and far planes are not tested.
    void setClipZ(bool clipZ) { _clipZ = clipZ; }
    bool isClipZ() const { return _clipZ; }
    bool isInitialized() const { return _initialized; }
    const Plane& getPlane(int index) const { return _plane[index]; }

private:
    Plane _plane[6];
    bool _clipZ = true;
    bool _initialized = false;
};

} // namespace ember
