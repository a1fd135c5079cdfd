#pragma once

#include <string>
#include <vector>

#include "ember/scene/Node.h"

namespace ember {

class BaseLight;
class Camera;
class EventListenerCustom;
class SceneSimulation;

// The root node of what the director shows. It renders its whole tree once
// per camera, in camera order; its own default camera shows the plane z = 0
// as the whole window, in points, with the origin at the lower left.
class Scene : public Node {
public:
    static Scene* create();

    ~Scene() override;

    std::string getDescription() const override;
    void removeAllChildren() override;
    bool init() override;

    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection = nullptr);
    virtual void render(Renderer* renderer, const Mat4* eyeTransforms, const Mat4* eyeProjections,
                        unsigned int multiViewCount);

    // Sorted lazily by render order; stable among equal orders.
    const std::vector<Camera*>& getCameras();
    Camera* getDefaultCamera() const { return _defaultCamera; }
    // The lights in this scene's running tree; not retained.
    const std::vector<BaseLight*>& getLights() const { return _lights; }
    void onProjectionChanged();
    // Steps the 3D physics world, then the navigation mesh, when set.
    void stepPhysicsAndNavigation(float deltaTime);

    // Both retained; null clears.
    void setNavMesh(SceneSimulation* navMesh);
    SceneSimulation* getNavMesh() const { return _navMesh; }
    // The camera whose pass draws the navigation mesh's debug geometry (not retained).
    void setNavMeshDebugCamera(Camera* camera) { _navMeshDebugCamera = camera; }
    void setPhysics3DWorld(SceneSimulation* world);
    SceneSimulation* getPhysics3DWorld() const { return _physics3DWorld; }
    // Retained; without one the last visible camera of flag 1 draws the physics debug lines.
    void setPhysics3DDebugCamera(Camera* camera);

protected:
    Scene();

    friend class Camera;
    friend class BaseLight;

    std::vector<Camera*> _cameras;
    std::vector<Camera*> _renderCameras;
    Camera* _defaultCamera = nullptr;
    std::vector<BaseLight*> _lights;
    bool _cameraOrderDirty = true;
    EventListenerCustom* _event = nullptr;
    SceneSimulation* _navMesh = nullptr;
    Camera* _navMeshDebugCamera = nullptr;
    SceneSimulation* _physics3DWorld = nullptr;
    Camera* _physics3DDebugCamera = nullptr;
};

} // namespace ember
