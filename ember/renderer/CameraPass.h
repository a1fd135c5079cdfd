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
    bool culls() const { return _culls; }
    const Rect& getVisibleRect() const { return _visibleRect; }

private:
    Mat4 _view;
    Mat4 _viewProjection;
    Size _winSize;
    Rect _visibleRect;
    bool _culls = false;
};

} // namespace ember
