#pragma once

#include <cstdint>

#include "ember/core/math/Frustum.h"
#include "ember/renderer/FrameBuffer.h"
#include "ember/scene/Node.h"

namespace ember {

class CameraBackgroundBrush;

// A node whose world transform is the eye: it holds a projection, derives the
// view and view-projection matrices from its own transform and decides,
// through its camera flag, which nodes it draws.
class Camera : public Node {
public:
    enum class Type { PERSPECTIVE = 1, ORTHOGRAPHIC = 2 };

    static Camera* create();
    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);

    // Null outside a camera pass of Scene::render.
    static Camera* getVisitingCamera() { return s_visitingCamera; }
    static Camera* getDefaultCamera();
    // Frame-buffer pixels; the GL view stores it when its viewport changes.
    static void setDefaultViewport(const experimental::Viewport& viewport) { s_defaultViewport = viewport; }
    static const experimental::Viewport& getDefaultViewport() { return s_defaultViewport; }

    ~Camera() override;

    bool initDefault();

    Type getType() const { return _type; }
    unsigned short getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(unsigned short flag) { _cameraFlag = flag; }
    int8_t getDepth() const { return _depth; }
    void setDepth(int8_t depth);
    int getRenderOrder() const { return 127 * 256 + _depth; }

    const Mat4& getProjectionMatrix() const { return _projection; }
    const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0.f, 1.f, 0.f));

    // Window point of a world point, y up.
    Vec2 projectGL(const Vec3& src) const;
    Vec3 unprojectGL(const Vec3& src) const;
    void unprojectGL(const Size& viewport, const Vec3* src, Vec3* dst) const;

    // The axis-aligned box given by its min and max corners.
    bool isVisibleInFrustum(const Vec3& min, const Vec3& max) const;
    // Distance in front of the camera of the transform's origin.
    float getDepthInView(const Mat4& transform) const;
    // The camera's transform changed since its previous visit.
    bool isViewProjectionUpdated() const { return _viewProjectionUpdated; }

    void setScene(Scene* scene);
    Scene* getOwnerScene() const { return _scene; }

    // Retained; a camera starts with a depth brush of depth 1.
    void setBackgroundBrush(CameraBackgroundBrush* brush);
    CameraBackgroundBrush* getBackgroundBrush() const { return _clearBrush; }
    void clearBackground();

    // Sets the GL viewport to the default viewport, keeping the one found.
    void apply();
    void restore();

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    Camera();

    static Camera* s_visitingCamera;
    static experimental::Viewport s_defaultViewport;
    friend class Scene;
    friend class NodeSceneGraph;

    Scene* _scene = nullptr;
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _viewInv;
    mutable Mat4 _viewProjection;
    Type _type = Type::ORTHOGRAPHIC;
    float _fieldOfView = 0.f;
    float _zoom[2] = {0.f, 0.f};
    float _aspectRatio = 0.f;
    float _nearPlane = 0.f;
    float _farPlane = 0.f;
    mutable bool _viewProjectionDirty = true;
    bool _viewProjectionUpdated = false;
    unsigned short _cameraFlag = 1;
    mutable Frustum _frustum;
    mutable bool _frustumDirty = true;
    int8_t _depth = -1;
    CameraBackgroundBrush* _clearBrush = nullptr;
    int32_t _oldViewport[4] = {0, 0, 0, 0};
};

} // namespace ember
