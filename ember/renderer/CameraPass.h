#pragma once

#include "ember/core/Geometry.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"

namespace ember {

// The camera whose pass the scene is visiting, as the renderer needs it: commands take
// their depth from its view, and during the running scene's default camera the renderer
// culls what falls outside the visible rectangle. The scene begins and ends each pass,
// so what it costs to know the camera is paid once per pass, not once per node.
class CameraPass {
public:
    // cameraToWorld: the camera node's world transform. winSize: the viewport in points.
    static void begin(const Mat4& cameraToWorld, const Mat4& viewProjection, const Size& winSize, bool culls,
                      const Rect& visibleRect);
    static void end();
    // Null outside a pass.
    static const CameraPass* getCurrent();

    // Distance in front of the camera of the origin of what transform places.
    float getDepthInView(const Mat4& transform) const;
    // A world point in window points, as the camera shows it.
    Vec2 projectGL(const Vec3& point) const;
    // The same for a point of the plane z = 0, which a camera looking straight along its axis
    // maps affinely: worked out once per pass instead of a 4 x 4 product and a divide per node.
    Vec2 projectPlanePoint(float x, float y) const {
        if (!_planeAffine) return projectGL(Vec3(x, y, 0.f));
        const float* a = _plane;
        return Vec2(a[0] * x + a[2] * y + a[4], a[1] * x + a[3] * y + a[5]);
    }
    bool culls() const { return _culls; }
    const Rect& getVisibleRect() const { return _visibleRect; }

private:
    Mat4 _view;
    Mat4 _viewProjection;
    Size _winSize;
    Rect _visibleRect;
    // Window x and y of a plane point (x, y): {x of x, y of x, x of y, y of y, x at 0, y at 0}.
    float _plane[6] = {};
    bool _planeAffine = false;
    bool _culls = false;
};

} // namespace ember
