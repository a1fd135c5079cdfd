/*
 * Carries poses between a scene node and a Bullet object around a simulation step. preSimulate()
 * writes the node's world pose to the body or ghost object, and postSimulate() converts the
 * object's pose back to the node's parent space. The sync flags enable each direction separately.
 * A fixed offset separates the two frames, applied one way and undone with its cached inverse the
 * other way; scale is never passed across.
 */
#include "ember/models3d/Physics3DComponent.h"

#include <cmath>
#include <new>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include "ember/core/math/Quaternion.h"
#include "ember/models3d/Physics3DObject.h"
#include "ember/scene/Node.h"

namespace ember {

namespace {

// Each of the three axis columns scaled to unit length.
void removeScale(Mat4& m) {
    // The axes start at elements 0, 4 and 8; the translation in 12 to 14 is untouched. A column
    // (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    for (int column = 0; column < 3; ++column) {
        Vec3 axis(m.m[column * 4], m.m[column * 4 + 1], m.m[column * 4 + 2]);
        const float length = std::sqrt(axis.dot(axis));
        // A zero column has no direction to keep, and dividing by its length would fill the matrix
        // with invalid numbers.
        if (length <= 0) continue;
        for (int row = 0; row < 3; ++row) m.m[column * 4 + row] /= length;
    }
}

} // namespace

Physics3DComponent* Physics3DComponent::create(Physics3DObject* physicsObj, const Mat4& nodeToPhysicsOffset) {
    auto* component = new (std::nothrow) Physics3DComponent();
    if (!component) return nullptr;
    component->setName("___Physics3DComponent___");
    // Held until the destructor releases it. A null object is accepted, and the simulate hooks
    // then do nothing.
    if (physicsObj) physicsObj->retain();
    component->_physics3DObj = physicsObj;
    component->setTransformInPhysics(nodeToPhysicsOffset);
    component->autorelease();
    return component;
}

Physics3DComponent::~Physics3DComponent() {
    if (_physics3DObj) _physics3DObj->release();
}

// Both matrices are set together so that the two sync directions stay exact opposites.
void Physics3DComponent::setTransformInPhysics(const Mat4& nodeToPhysicsOffset) {
    _transformInPhysics = nodeToPhysicsOffset;
    _invTransformInPhysics = nodeToPhysicsOffset.getInversed();
}

void Physics3DComponent::preSimulate() {
    if ((_syncFlag & NODE_TO_PHYSICS) && _physics3DObj && _owner) syncNodeToPhysics();
}

void Physics3DComponent::postSimulate() {
    if ((_syncFlag & PHYSICS_TO_NODE) && _physics3DObj && _owner) syncPhysicsToNode();
}

// Uses the object and the owner without checking them; preSimulate() does that, so a direct caller
// must make sure both are set.
void Physics3DComponent::syncNodeToPhysics() {
    const auto type = _physics3DObj->getObjType();
    if (type != Physics3DObject::PhysicsObjType::RIGID_BODY && type != Physics3DObject::PhysicsObjType::COLLIDER)
        return;
    Mat4 transform = _owner->getNodeToWorldTransform();
    // Done before the offset is applied, so that node scale does not stretch it: an offset of 2
    // units on a node scaled by 3 stays 2 and does not become 6.
    removeScale(transform);
    transform = transform * _transformInPhysics;
    btTransform pose;
    pose.setFromOpenGLMatrix(transform.m);
    if (type == Physics3DObject::PhysicsObjType::RIGID_BODY) {
        btRigidBody* body = static_cast<Physics3DRigidBody*>(_physics3DObj)->getRigidBody();
        body->getMotionState()->setWorldTransform(pose);
        // The body takes the pose its motion state reports, not the one just written, so an
        // adjustment made by the motion state is kept.
        btTransform back;
        body->getMotionState()->getWorldTransform(back);
        body->setWorldTransform(back);
    } else {
        btPairCachingGhostObject* ghost = static_cast<Physics3DCollider*>(_physics3DObj)->getGhostObject();
        // Setting the transform advances the object's update revision.
        ghost->setWorldTransform(pose);
    }
}

void Physics3DComponent::syncPhysicsToNode() {
    const auto type = _physics3DObj->getObjType();
    if (type != Physics3DObject::PhysicsObjType::RIGID_BODY && type != Physics3DObject::PhysicsObjType::COLLIDER)
        return;
    Mat4 parentTransform;
    if (Node* parent = _owner->getParent()) parentTransform = parent->getNodeToWorldTransform();
    // World equals parent times local, so the inverse of the parent's matrix gives the local pose.
    // Without a parent, parentTransform keeps its initial value.
    Mat4 transform = parentTransform.getInversed() * _physics3DObj->getWorldTransform();
    removeScale(transform);
    transform = transform * _invTransformInPhysics;
    Vec3 scale, translation;
    Quaternion rotation;
    // The decomposed scale is dropped and only position and rotation are written, so the node
    // keeps its own scale.
    transform.decompose(&scale, &rotation, &translation);
    rotation.normalize();
    _owner->setPosition3D(translation);
    _owner->setRotationQuat(rotation);
}

} // namespace ember
