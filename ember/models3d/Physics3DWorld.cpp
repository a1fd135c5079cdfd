/*
 * Runs a Bullet dynamics world for a scene and keeps the engine's wrappers in step with it.
 * Objects and components are retained on entry and released on removal, and a change of the object
 * list marks two cached answers stale: whether a ghost object is present and whether an object
 * wants contacts. A step refreshes the ghost callback, lets components prepare, advances Bullet,
 * lets components finish and then reports contacts. Debug drawing is a separate path through a
 * drawer made on first use.
 */
#include "ember/models3d/Physics3DWorld.h"

#include <algorithm>
#include <new>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include "ember/models3d/Physics3DComponent.h"
#include "ember/models3d/Physics3DDebugDrawer.h"
#include "ember/models3d/Physics3DObject.h"

namespace ember {

namespace {

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

} // namespace

Physics3DWorld* Physics3DWorld::create(const Vec3& gravity) {
    auto* world = new (std::nothrow) Physics3DWorld();
    if (!world) return nullptr;
    // Order matters: the dispatcher is built from the configuration, and the dynamics world from
    // all four parts. They stay owned by this class, since Bullet does not delete them.
    world->_collisionConfiguration = new btDefaultCollisionConfiguration();
    world->_dispatcher = new btCollisionDispatcher(world->_collisionConfiguration);
    world->_broadphase = new btDbvtBroadphase();
    world->_solver = new btSequentialImpulseConstraintSolver();
    world->_btPhyiscsWorld = new btDiscreteDynamicsWorld(world->_dispatcher, world->_broadphase, world->_solver,
                                                         world->_collisionConfiguration);
    world->_btPhyiscsWorld->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
    // Created here but not installed; updateGhostPairCallback hooks it in once a collider is
    // present.
    world->_btGhostCallback = new btGhostPairCallback();
    world->autorelease();
    return world;
}

Physics3DWorld::~Physics3DWorld() {
    // Components and objects go first, because removing an object calls into the Bullet world,
    // which must still exist.
    for (Physics3DComponent* component : _components) component->release();
    _components.clear();
    while (!_objects.empty()) removePhysics3DObject(_objects.back());
    if (_btPhyiscsWorld) _btPhyiscsWorld->setDebugDrawer(nullptr);
    // The Bullet world refers to the solver, broadphase and dispatcher, so it is deleted before
    // them.
    delete _btPhyiscsWorld;
    delete _solver;
    delete _broadphase;
    delete _dispatcher;
    delete _collisionConfiguration;
    delete _btGhostCallback;
}

void Physics3DWorld::addPhysics3DObject(Physics3DObject* object) {
    // Adding a member again does nothing, so an object stands in _objects at most once.
    if (!object || object->getPhysicsWorld() == this) return;
    // An object belongs to one world at a time, so it leaves the old one before joining this one.
    if (object->getPhysicsWorld()) object->getPhysicsWorld()->removePhysics3DObject(object);
    object->retain();
    object->setPhysicsWorld(this);
    _objects.push_back(object);
    if (object->getObjType() == Physics3DObject::PhysicsObjType::RIGID_BODY)
        _btPhyiscsWorld->addRigidBody(static_cast<Physics3DRigidBody*>(object)->getRigidBody());
    else if (object->getObjType() == Physics3DObject::PhysicsObjType::COLLIDER)
        _btPhyiscsWorld->addCollisionObject(static_cast<Physics3DCollider*>(object)->getGhostObject());
    _collisionCheckingFlag = true;
    _needGhostPairCallbackChecking = true;
}

void Physics3DWorld::removePhysics3DObject(Physics3DObject* object) {
    auto it = std::find(_objects.begin(), _objects.end(), object);
    if (it == _objects.end()) return;
    if (object->getObjType() == Physics3DObject::PhysicsObjType::RIGID_BODY)
        _btPhyiscsWorld->removeRigidBody(static_cast<Physics3DRigidBody*>(object)->getRigidBody());
    else if (object->getObjType() == Physics3DObject::PhysicsObjType::COLLIDER)
        _btPhyiscsWorld->removeCollisionObject(static_cast<Physics3DCollider*>(object)->getGhostObject());
    _objects.erase(it);
    // Clearing the back pointer lets the object be added again later, to this world or another.
    object->setPhysicsWorld(nullptr);
    _collisionCheckingFlag = true;
    _needGhostPairCallbackChecking = true;
    // The release comes last because it may destroy the object, and its Bullet body must be out of
    // the engine world by then.
    object->release();
}

void Physics3DWorld::addPhysics3DComponent(Physics3DComponent* component) {
    if (!component || std::find(_components.begin(), _components.end(), component) != _components.end()) return;
    component->retain();
    _components.push_back(component);
    // A component without a physics object is accepted, since the call returns on null.
    addPhysics3DObject(component->getPhysics3DObject());
}

void Physics3DWorld::removePhysics3DComponent(Physics3DComponent* component) {
    auto it = std::find(_components.begin(), _components.end(), component);
    if (it == _components.end()) return;
    // Only the component's entry is dropped here; its physics object remains in _objects until
    // removePhysics3DObject is called for it.
    _components.erase(it);
    component->release();
}

void Physics3DWorld::stepSimulate(float dt) {
    if (!_btPhyiscsWorld) return;
    updateGhostPairCallback();
    for (Physics3DComponent* component : _components) component->preSimulate();
    // Bullet advances in steps of 1/60 s, at most 3 per call. A dt of 0.01 may run no step and is
    // carried over, while 0.11 holds 6 whole steps, of which 3 run and the time of the others is
    // dropped.
    _btPhyiscsWorld->stepSimulation(dt, 3, 1.0f / 60.0f);
    for (Physics3DComponent* component : _components) component->postSimulate();
    if (needCollisionChecking()) collisionChecking();
}

void Physics3DWorld::updateGhostPairCallback() {
    if (!_needGhostPairCallbackChecking) return;
    bool hasGhost = false;
    for (Physics3DObject* object : _objects) {
        if (object->getObjType() == Physics3DObject::PhysicsObjType::COLLIDER) {
            hasGhost = true;
            break;
        }
    }
    // Bullet fills the overlap list of a pair-caching ghost object only through this callback.
    // With no collider in the world it is taken out again, which spares the call for each pair.
    _btPhyiscsWorld->getBroadphase()->getOverlappingPairCache()->setInternalGhostPairCallback(
        hasGhost ? _btGhostCallback : nullptr);
    _needGhostPairCallbackChecking = false;
}

// The scan over the objects runs only after the dirty flag was set by an add, a removal or a
// changed callback; otherwise the stored answer is returned.
bool Physics3DWorld::needCollisionChecking() {
    if (_collisionCheckingFlag) {
        _needCollisionChecking = false;
        for (Physics3DObject* object : _objects) {
            if (object->needCollisionCallback()) {
                _needCollisionChecking = true;
                break;
            }
        }
        _collisionCheckingFlag = false;
    }
    return _needCollisionChecking;
}

// Compares addresses in a linear scan, so a Bullet body added straight to the dynamics world
// yields null.
Physics3DObject* Physics3DWorld::getPhysicsObject(const btCollisionObject* engineObject) const {
    for (Physics3DObject* object : _objects) {
        if (object->getCollisionObject() == engineObject) return object;
    }
    return nullptr;
}

void Physics3DWorld::collisionChecking() {
    const int manifolds = _dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = _dispatcher->getManifoldByIndexInternal(i);
        const int points = manifold->getNumContacts();
        // A manifold can exist while only the bounding boxes overlap, and then it has no contact
        // points.
        if (points <= 0) continue;
        Physics3DObject* a = getPhysicsObject(manifold->getBody0());
        Physics3DObject* b = getPhysicsObject(manifold->getBody1());
        // A body that belongs to no object of this world is skipped.
        if (!a || !b) continue;
        if (!a->needCollisionCallback() && !b->needCollisionCallback()) continue;
        Physics3DCollisionInfo info;
        info.objA = a;
        info.objB = b;
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            info.collisionPointList.push_back({toVec3(point.m_localPointA), toVec3(point.getPositionWorldOnA()),
                                               toVec3(point.m_localPointB), toVec3(point.getPositionWorldOnB()),
                                               toVec3(point.m_normalWorldOnB)});
        }
        // Both callbacks get the same info with the same order, so the owner of the second
        // callback is objB, not objA.
        if (a->needCollisionCallback()) a->getCollisionCallback()(info);
        if (b->needCollisionCallback()) b->getCollisionCallback()(info);
    }
}

void Physics3DWorld::setDebugDrawEnable(bool enable) {
    // The drawer is made on first enabling and kept when drawing is turned off, so later switches
    // only attach or detach it.
    if (enable && !_debugDrawer) _debugDrawer = std::make_unique<Physics3DDebugDrawer>();
    _btPhyiscsWorld->setDebugDrawer(enable ? _debugDrawer.get() : nullptr);
}

bool Physics3DWorld::isDebugDrawEnabled() const { return _btPhyiscsWorld && _btPhyiscsWorld->getDebugDrawer(); }

void Physics3DWorld::debugDraw(Renderer* renderer) {
    if (!isDebugDrawEnabled() || !_debugDrawer) return;
    _debugDrawer->clear();
    // Bullet calls the attached drawer from here, so the clearing comes before it and the drawing
    // after it.
    _btPhyiscsWorld->debugDrawWorld();
    _debugDrawer->draw(renderer);
}

} // namespace ember
