/*
 * Derives view, projection and culling data from a camera node's place in the scene, and registers
 * the camera with its scene. The matrices are cached: getViewMatrix compares the node's world
 * transform with the one it last used and marks the view-projection and the frustum as stale, and
 * these are rebuilt when next asked for. Code that writes _projection has to raise both flags
 * itself. onEnter and onExit join and leave the scene's camera list, and apply and restore enclose
 * drawing with a change of viewport.
 */
#include "ember/renderer/GLStateCache.h"
#include "ember/scene/Camera.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <GLES2/gl2.h>

#include "ember/core/math/Vec4.h"
#include "ember/scene/CameraBackgroundBrush.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SceneRunner.h"

namespace ember {

Camera* Camera::s_visitingCamera = nullptr;
experimental::Viewport Camera::s_defaultViewport;

Camera::Camera() {
    _frustum.setClipZ(true);
    _clearBrush = CameraBackgroundBrush::createDepthBrush(1.f);
    // This reference is given up by the destructor or when setBackgroundBrush puts another brush
    // in its place.
    safeRetain(_clearBrush);
}

Camera::~Camera() { safeRelease(_clearBrush); }

Camera* Camera::create() {
    Camera* camera = new (std::nothrow) Camera();
    if (!camera) return nullptr;
    camera->initDefault();
    camera->autorelease();
    camera->setDepth(0);
    return camera;
}

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane) {
    Camera* camera = new (std::nothrow) Camera();
    if (!camera) return nullptr;
    camera->_fieldOfView = fieldOfView;
    camera->_aspectRatio = aspectRatio;
    camera->_nearPlane = nearPlane;
    camera->_farPlane = farPlane;
    Mat4::createPerspective(fieldOfView, aspectRatio, nearPlane, farPlane, &camera->_projection);
    camera->_viewProjectionDirty = true;
    camera->_frustumDirty = true;
    camera->_type = Type::PERSPECTIVE;
    camera->autorelease();
    return camera;
}

Camera* Camera::getDefaultCamera() {
    Scene* scene = SceneRunner::get()->getRunningScene();
    return scene ? scene->getDefaultCamera() : nullptr;
}

bool Camera::initDefault() {
    SceneRunner* runner = SceneRunner::get();
    Size size = runner->getWinSize();
    switch (runner->getProjection()) {
        case ProjectionType::TWO_D:
            _zoom[0] = size.width;
            _zoom[1] = size.height;
            _nearPlane = -1024.f;
            _farPlane = 1024.f;
            // Running from 0 to the window size, rather than around a centre, puts the world's
            // origin in the lower left corner at one unit per window unit.
            Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024.f, 1024.f, &_projection);
            _viewProjectionDirty = true;
            _frustumDirty = true;
            _type = Type::ORTHOGRAPHIC;
            setPosition3D(Vec3(0.f, 0.f, 0.f));
            setRotation3D(Vec3(0.f, 0.f, 0.f));
            break;
        case ProjectionType::THREE_D: {
            float zeye = runner->getZEye();
            _fieldOfView = 60.f;
            _aspectRatio = size.width / size.height;
            _nearPlane = 10.f;
            // Reaches half a window height behind the plane z = 0: with a height of 640 and zeye
            // 554 it is 874, which is z = -320.
            _farPlane = zeye + size.height * 0.5f;
            Mat4::createPerspective(_fieldOfView, _aspectRatio, _nearPlane, _farPlane, &_projection);
            _viewProjectionDirty = true;
            _frustumDirty = true;
            _type = Type::PERSPECTIVE;
            // The position comes first, since lookAt computes its direction from it.
            setPosition3D(Vec3(size.width * 0.5f, size.height * 0.5f, zeye));
            lookAt(Vec3(size.width * 0.5f, size.height * 0.5f, 0.f), Vec3(0.f, 1.f, 0.f));
            break;
        }
        // For another projection type the matrix and position stay as they are, and the result is
        // still true.
        default:
            break;
    }
    return true;
}

void Camera::setDepth(int8_t depth) {
    if (_depth == depth) return;
    _depth = depth;
    if (_scene) _scene->_cameraOrderDirty = true;
}

const Mat4& Camera::getViewMatrix() const {
    Mat4 viewInv(getNodeToWorldTransform());
    // Comparing bytes avoids an inversion while the camera stands still. A mere difference in
    // representation, such as 0 and -0, costs one needless rebuild.
    if (std::memcmp(viewInv.m, _viewInv.m, sizeof(viewInv.m)) != 0) {
        _viewProjectionDirty = true;
        _frustumDirty = true;
        _viewInv = viewInv;
        _view = viewInv.getInversed();
    }
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const {
    // Called for its side effect: it notices a moved camera and raises the flag tested next.
    getViewMatrix();
    if (_viewProjectionDirty) {
        _viewProjectionDirty = false;
        // The view is applied to a point first, then the projection.
        _viewProjection = _projection * _view;
    }
    return _viewProjection;
}

// Builds three perpendicular axes, with z pointing from the target back to the camera, as a camera
// looks along its negative z. From (0, 0, 10) towards the origin with up (0, 1, 0), z is (0, 0,
// 1), x is (1, 0, 0) and y is (0, 1, 0), so there is no rotation. The target is in the same space
// as the camera's position; up must not be parallel to the line of sight, or the cross product has
// no direction.
void Camera::lookAt(const Vec3& target, const Vec3& up) {
    Vec3 upv = up;
    upv.normalize();
    Vec3 zaxis = getPosition3D() - target;
    zaxis.normalize();
    Vec3 xaxis;
    Vec3::cross(upv, zaxis, &xaxis);
    xaxis.normalize();
    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    Mat4 rotation;
    // The axes fill the matrix's first three columns, as m is stored column by column.
    rotation.m[0] = xaxis.x;
    rotation.m[1] = xaxis.y;
    rotation.m[2] = xaxis.z;
    rotation.m[3] = 0.f;
    rotation.m[4] = yaxis.x;
    rotation.m[5] = yaxis.y;
    rotation.m[6] = yaxis.z;
    rotation.m[7] = 0.f;
    rotation.m[8] = zaxis.x;
    rotation.m[9] = zaxis.y;
    rotation.m[10] = zaxis.z;
    rotation.m[11] = 0.f;

    Quaternion quaternion;
    Quaternion::createFromRotationMatrix(rotation, &quaternion);
    quaternion.normalize();
    setRotationQuat(quaternion);
}

Vec2 Camera::projectGL(const Vec3& src) const {
    Size viewport = SceneRunner::get()->getWinSize();
    Vec4 clip;
    getViewProjectionMatrix().transformVector(Vec4(src.x, src.y, src.z, 1.f), &clip);
    // Dividing by w gives -1 to 1 across the window, which is then moved to 0 to 1 and scaled: in
    // a window 960 wide, 0 lands at 480 and -1 at 0.
    return Vec2((clip.x / clip.w + 1.f) * 0.5f * viewport.width, (clip.y / clip.w + 1.f) * 0.5f * viewport.height);
}

Vec3 Camera::unprojectGL(const Vec3& src) const {
    Vec3 dst;
    unprojectGL(SceneRunner::get()->getWinSize(), &src, &dst);
    return dst;
}

void Camera::unprojectGL(const Size& viewport, const Vec3* src, Vec3* dst) const {
    // The reverse of projectGL: 480 of 960 becomes 0.5 and then 0. The z of src is a depth from 0
    // to 1, mapped to -1 to 1 in the same way.
    Vec4 screen(src->x / viewport.width, src->y / viewport.height, src->z, 1.f);
    screen.x = screen.x * 2.f - 1.f;
    screen.y = screen.y * 2.f - 1.f;
    screen.z = screen.z * 2.f - 1.f;
    getViewProjectionMatrix().getInversed().transformVector(screen, &screen);
    // Undoes the perspective scaling; with w at 0 the values are left undivided.
    if (screen.w != 0.f) {
        screen.x /= screen.w;
        screen.y /= screen.w;
        screen.z /= screen.w;
    }
    dst->x = screen.x;
    dst->y = screen.y;
    dst->z = screen.z;
}

bool Frustum::initFrustum(const Camera* camera) {
    if (!camera) return false;
    return initFrustum(camera->getViewProjectionMatrix());
}

bool Camera::isVisibleInFrustum(const Vec3& min, const Vec3& max) const {
    if (_frustumDirty) {
        _frustum.initFrustum(this);
        // Cleared after initFrustum, because that call reaches getViewMatrix, which may raise the
        // flag again.
        _frustumDirty = false;
    }
    return !_frustum.isOutOfFrustum(min, max);
}

float Camera::getDepthInView(const Mat4& transform) const {
    Mat4 camWorldMat = getNodeToWorldTransform();
    const Mat4 viewMat = camWorldMat.getInversed();
    // This is the negated view-space z of the transform's translation, so things in front of the
    // camera come out positive: an unrotated camera at z = 10 sees a node at z = 4 at depth 6. The
    // inverse is computed locally and leaves the cached matrices and flags alone.
    return -(viewMat.m[2] * transform.m[12] + viewMat.m[6] * transform.m[13] + viewMat.m[10] * transform.m[14] +
             viewMat.m[14]);
}

void Camera::setBackgroundBrush(CameraBackgroundBrush* brush) {
    // Retaining before releasing keeps the brush alive when the same one is set again. Null is
    // allowed and makes clearBackground do nothing.
    safeRetain(brush);
    safeRelease(_clearBrush);
    _clearBrush = brush;
}

void Camera::clearBackground() {
    if (_clearBrush) _clearBrush->drawBackground(this);
}

void Camera::setScene(Scene* scene) {
    if (_scene == scene) return;
    if (_scene) {
        // The old scene's list is left before the new one is joined, so this method never leaves
        // the camera in both.
        auto& cameras = _scene->_cameras;
        auto it = std::find(cameras.begin(), cameras.end(), this);
        if (it != cameras.end()) cameras.erase(it);
        _scene = nullptr;
    }
    if (scene) {
        _scene = scene;
        auto& cameras = scene->_cameras;
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
            cameras.push_back(this);
            // A new entry may be out of depth order, while removing one leaves the others in
            // order.
            scene->_cameraOrderDirty = true;
        }
    }
}

// Has to be paired with restore. There is room for one saved viewport, so a second apply on the
// same camera before restore would overwrite it.
void Camera::apply() {
    _viewProjectionUpdated = nodeState().transformUpdated;
    glStateGetViewport(_oldViewport);
    glStateSetViewport(static_cast<int32_t>(s_defaultViewport._left), static_cast<int32_t>(s_defaultViewport._bottom),
                       static_cast<int32_t>(s_defaultViewport._width), static_cast<int32_t>(s_defaultViewport._height));
}

void Camera::restore() { glStateSetViewport(_oldViewport[0], _oldViewport[1], _oldViewport[2], _oldViewport[3]); }

void Camera::onEnter() {
    // A scene assigned earlier through setScene is kept.
    if (_scene == nullptr) {
        if (Scene* scene = Node::getScene()) setScene(scene);
    }
    Node::onEnter();
}

void Camera::onExit() {
    setScene(nullptr);
    Node::onExit();
}

void Camera::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Taken before Node::visit does its own work on the transform.
    _viewProjectionUpdated = nodeState().transformUpdated;
    Node::visit(renderer, parentTransform, parentFlags);
}

} // namespace ember
