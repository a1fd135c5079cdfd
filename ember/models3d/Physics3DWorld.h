/*
 * Declares a scene simulation that owns a Bullet world with its helper parts and holds retained
 * lists of physics objects and components. The scene drives it through stepSimulation and
 * debugDraw, while physics objects call back into it to mark the contact check stale.
 */
#pragma once

#include <memory>
#include <vector>

#include "ember/scene/SceneSimulation.h"
#include "ember/core/math/Vec3.h"

// Forward declarations keep the Bullet headers out of the files that include this one.
class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btConstraintSolver;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;

namespace ember {

class Physics3DComponent;
class Physics3DDebugDrawer;
class Physics3DObject;
class Renderer;

// The scene's rigid-body world: copies node poses in, steps the engine with a fixed step,
// copies results back and reports contacts to the objects that ask for them.
class Physics3DWorld : public SceneSimulation {
public:
    static Physics3DWorld* create(const Vec3& gravity = Vec3(0, -9.8f, 0));
    // Defined in the source file, where Physics3DDebugDrawer is complete, as the unique_ptr member
    // needs that type to delete it.
    ~Physics3DWorld() override;

    void addPhysics3DObject(Physics3DObject* object);
    void removePhysics3DObject(Physics3DObject* object);
    void addPhysics3DComponent(Physics3DComponent* component);
    void removePhysics3DComponent(Physics3DComponent* component);
    const std::vector<Physics3DObject*>& getPhysicsObjects() const { return _objects; }

    void stepSimulate(float dt);
    void stepSimulation(float deltaTime) override { stepSimulate(deltaTime); }
    void setDebugDrawEnable(bool enable);
    bool isDebugDrawEnabled() const override;
    void debugDraw(Renderer* renderer) override;
    Physics3DDebugDrawer* getDebugDrawer() const { return _debugDrawer.get(); }

    // The physics object of an engine object of this world, or null.
    Physics3DObject* getPhysicsObject(const btCollisionObject* engineObject) const;
    // Makes the next step look again for objects with a callback.
    void setCollisionCheckingDirty() { _collisionCheckingFlag = true; }
    btDiscreteDynamicsWorld* getDynamicsWorld() const { return _btPhyiscsWorld; }

protected:
    Physics3DWorld() = default;

    void updateGhostPairCallback();
    bool needCollisionChecking();
    void collisionChecking();

    // Retained by add and released by remove, without duplicates.
    std::vector<Physics3DObject*> _objects;
    std::vector<Physics3DComponent*> _components;
    // The cached answer, valid only while _collisionCheckingFlag is false.
    bool _needCollisionChecking = false;
    bool _collisionCheckingFlag = false;
    // Set when an object joins or leaves; cleared once the ghost callback matches the list.
    bool _needGhostPairCallbackChecking = false;
    // These raw pointers are owned and are deleted by the destructor in reverse order of
    // dependence.
    btDefaultCollisionConfiguration* _collisionConfiguration = nullptr;
    btCollisionDispatcher* _dispatcher = nullptr;
    btBroadphaseInterface* _broadphase = nullptr;
    btConstraintSolver* _solver = nullptr;
    btDiscreteDynamicsWorld* _btPhyiscsWorld = nullptr;
    btGhostPairCallback* _btGhostCallback = nullptr;
    std::unique_ptr<Physics3DDebugDrawer> _debugDrawer;
};

} // namespace ember
