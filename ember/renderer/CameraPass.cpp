/*
 * Keeps the state of the one current camera pass in a static object. begin fills it and works out
 * the shortcut for points on z = 0; end just hides it from getCurrent.
 */
#include "ember/renderer/CameraPass.h"

#include "ember/core/math/Vec4.h"

namespace ember {

CameraPass CameraPass::s_pass;
bool CameraPass::s_inPass = false;

void CameraPass::begin(const Mat4& cameraToWorld, const Mat4& viewProjection, const Size& winSize, bool culls,
                       const Rect& visibleRect) {
    s_pass._view = cameraToWorld.getInversed();
    s_pass._viewProjection = viewProjection;
    s_pass._winSize = winSize;
    s_pass._culls = culls;
    s_pass._visibleRect = visibleRect;
    // On z = 0 the clip w is m[3] x + m[7] y + m[15]: constant, and so the projection affine,
    // when the view does not tilt.
    const float* m = viewProjection.m;
    s_pass._planeAffine = m[3] == 0.f && m[7] == 0.f && m[15] != 0.f;
    if (s_pass._planeAffine) {
        // Folds the divide by w and the scaling to the window into the coefficients. With width
        // 400, m[0] = 1, m[12] = 0 and m[15] = 2, hw is 100, a[0] 100 and a[4] 200, so x = 1 lands
        // at 300, as in projectGL.
        const float hw = 0.5f * winSize.width / m[15];
        const float hh = 0.5f * winSize.height / m[15];
        float* a = s_pass._plane;
        a[0] = m[0] * hw;
        a[1] = m[1] * hh;
        a[2] = m[4] * hw;
        a[3] = m[5] * hh;
        a[4] = (m[12] + m[15]) * hw;
        a[5] = (m[13] + m[15]) * hh;
    }
    s_inPass = true;
}

void CameraPass::end() { s_inPass = false; }

float CameraPass::getDepthInView(const Mat4& transform) const {
    const float* v = _view.m;
    // The camera looks down its negative z axis, so an origin at view z = -5 has depth 5.
    return -(v[2] * transform.m[12] + v[6] * transform.m[13] + v[10] * transform.m[14] + v[14]);
}

Vec2 CameraPass::projectGL(const Vec3& point) const {
    Vec4 clip;
    _viewProjection.transformVector(Vec4(point.x, point.y, point.z, 1.f), &clip);
    return Vec2((clip.x / clip.w + 1.f) * 0.5f * _winSize.width, (clip.y / clip.w + 1.f) * 0.5f * _winSize.height);
}

} // namespace ember
