#pragma once

#include <functional>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec3.h"

class btCollisionObject;
class btCollisionShape;
class btPairCachingGhostObject;
class btRigidBody;

namespace ember {

class Physics3DObject;
class Physics3DWorld;

// The contacts of one manifold between two objects.
struct Physics3DCollisionInfo {
    struct CollisionPoint {
        Vec3 localPositionOnA;
        Vec3 worldPositionOnA;
        Vec3 localPositionOnB;
        Vec3 worldPositionOnB;
        Vec3 worldNormalOnB;
    };
    Physics3DObject* objA = nullptr;
    Physics3DObject* objB = nullptr;
    std::vector<CollisionPoint> collisionPointList;
};

// One object of a physics world.
class Physics3DObject : public Ref {
public:
    enum class PhysicsObjType { UNKNOWN = 0, RIGID_BODY = 1, COLLIDER = 2 };
    using CollisionCallback = std::function<void(const Physics3DCollisionInfo&)>;

    virtual PhysicsObjType getObjType() const = 0;
    virtual Mat4 getWorldTransform() const = 0;
    // The engine's object the world's manifolds name.
    virtual const btCollisionObject* getCollisionObject() const = 0;

    void setCollisionCallback(const CollisionCallback& callback);
    const CollisionCallback& getCollisionCallback() const { return _collisionCallback; }
    bool needCollisionCallback() const { return static_cast<bool>(_collisionCallback); }
    void setPhysicsWorld(Physics3DWorld* world) { _physicsWorld = world; }
    Physics3DWorld* getPhysicsWorld() const { return _physicsWorld; }

protected:
    Physics3DObject() = default;

    CollisionCallback _collisionCallback;
    Physics3DWorld* _physicsWorld = nullptr; // the world holds its objects, not the reverse
};

// A rigid body with a motion state; a mass of 0 makes it static.
class Physics3DRigidBody : public Physics3DObject {
public:
    // Takes the shape.
    static Physics3DRigidBody* create(float mass, btCollisionShape* shape);
    ~Physics3DRigidBody() override;

    PhysicsObjType getObjType() const override { return PhysicsObjType::RIGID_BODY; }
    Mat4 getWorldTransform() const override;
    const btCollisionObject* getCollisionObject() const override;
    btRigidBody* getRigidBody() const { return _btRigidBody; }

protected:
    Physics3DRigidBody() = default;

    btRigidBody* _btRigidBody = nullptr;
    btCollisionShape* _shape = nullptr;
};

// A ghost object: it reports what overlaps it and pushes nothing.
class Physics3DCollider : public Physics3DObject {
public:
    // Takes the shape.
    static Physics3DCollider* create(btCollisionShape* shape);
    ~Physics3DCollider() override;

    PhysicsObjType getObjType() const override { return PhysicsObjType::COLLIDER; }
    Mat4 getWorldTransform() const override;
    const btCollisionObject* getCollisionObject() const override;
    btPairCachingGhostObject* getGhostObject() const { return _btGhostObject; }

protected:
    Physics3DCollider() = default;

    btPairCachingGhostObject* _btGhostObject = nullptr;
    btCollisionShape* _shape = nullptr;
};

} // namespace ember
