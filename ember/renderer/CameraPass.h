#pragma once

#include <algorithm>
#include <cmath>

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
    static const CameraPass* getCurrent() { return s_inPass ? &s_pass : nullptr; }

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
    // Whether a node of that size under that transform can show in the visible rectangle: its
    // centre, moved out by the half extents of its box, falls inside.
    bool shows(const Mat4& transform, const Size& size) const {
        const float* m = transform.m;
        const float hx = size.width / 2;
        const float hy = size.height / 2;
        const float cx = m[0] * hx + m[4] * hy + m[12];
        const float cy = m[1] * hx + m[5] * hy + m[13];
        const float cz = m[2] * hx + m[6] * hy + m[14];
        const Vec2 screen = cz == 0.f ? projectPlanePoint(cx, cy) : projectGL(Vec3(cx, cy, cz));
        const float wshw = std::max(std::abs(m[0] * hx + m[4] * hy), std::abs(m[0] * hx - m[4] * hy));
        const float wshh = std::max(std::abs(m[1] * hx + m[5] * hy), std::abs(m[1] * hx - m[5] * hy));
        const Rect& r = _visibleRect;
        return screen.x >= r.origin.x - wshw && screen.x <= r.origin.x + r.size.width + wshw &&
               screen.y >= r.origin.y - wshh && screen.y <= r.origin.y + r.size.height + wshh;
    }
    const Rect& getVisibleRect() const { return _visibleRect; }

private:
    static CameraPass s_pass;
    static bool s_inPass;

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
