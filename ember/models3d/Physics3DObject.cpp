/*
 * Wraps Bullet rigid bodies and ghost objects in reference-counted engine objects. A create
 * function takes over a collision shape, builds the Bullet object around it, stores the wrapper in
 * the Bullet user pointer and returns the wrapper autoreleased. The wrapper owns both the Bullet
 * object and the shape until its destructor runs. A Physics3DWorld retains the wrapper while it is
 * a member and uses getCollisionObject to map contacts back to it.
 */
#include "ember/models3d/Physics3DObject.h"

#include <new>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include "ember/models3d/Physics3DWorld.h"

namespace ember {

namespace {

Mat4 toMat4(const btTransform& transform) {
    Mat4 matrix;
    transform.getOpenGLMatrix(matrix.m);
    return matrix;
}

} // namespace

void Physics3DObject::setCollisionCallback(const CollisionCallback& callback) {
    _collisionCallback = callback;
    // The world caches whether some member wants contacts, so a new or cleared callback has to
    // mark that answer stale.
    if (_physicsWorld) _physicsWorld->setCollisionCheckingDirty();
}

Physics3DRigidBody* Physics3DRigidBody::create(float mass, btCollisionShape* shape) {
    if (!shape) return nullptr;
    auto* body = new (std::nothrow) Physics3DRigidBody();
    if (!body) {
        // The shape already belongs to this function, so it would leak if the failure path did not
        // free it.
        delete shape;
        return nullptr;
    }
    btVector3 inertia(0, 0, 0);
    // Bullet treats mass 0 as static, and the inertia then stays zero.
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto* motionState = new btDefaultMotionState();
    body->_shape = shape;
    body->_btRigidBody = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motionState, shape, inertia));
    body->_btRigidBody->setUserPointer(body);
    body->autorelease();
    return body;
}

Physics3DRigidBody::~Physics3DRigidBody() {
    // The motion state is reached through the body, so it has to go before the body does.
    delete _btRigidBody->getMotionState();
    delete _btRigidBody;
    delete _shape;
}

Mat4 Physics3DRigidBody::getWorldTransform() const { return toMat4(_btRigidBody->getWorldTransform()); }

const btCollisionObject* Physics3DRigidBody::getCollisionObject() const { return _btRigidBody; }

Physics3DCollider* Physics3DCollider::create(btCollisionShape* shape) {
    if (!shape) return nullptr;
    auto* collider = new (std::nothrow) Physics3DCollider();
    if (!collider) {
        delete shape;
        return nullptr;
    }
    collider->_shape = shape;
    collider->_btGhostObject = new btPairCachingGhostObject();
    collider->_btGhostObject->setCollisionShape(shape);
    // The flag is added to the existing ones; contacts are still found, but the solver does not
    // push anything apart.
    collider->_btGhostObject->setCollisionFlags(collider->_btGhostObject->getCollisionFlags() |
                                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
    collider->_btGhostObject->setUserPointer(collider);
    collider->autorelease();
    return collider;
}

Physics3DCollider::~Physics3DCollider() {
    delete _btGhostObject;
    delete _shape;
}

Mat4 Physics3DCollider::getWorldTransform() const { return toMat4(_btGhostObject->getWorldTransform()); }

const btCollisionObject* Physics3DCollider::getCollisionObject() const { return _btGhostObject; }

} // namespace ember
