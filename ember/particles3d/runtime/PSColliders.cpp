/*
 * Tests particles against a plane, a box or a sphere and changes their motion when they hit.
 * Before the particles are handled, preUpdateAffector turns the frame time into _velocityScale
 * and, for box and sphere, refreshes the shape's place; updatePSAffector then tests the present
 * position and the one predicted for this frame. A particle already on the wrong side is first
 * moved back one step, while one about to cross is not. Both then go through the shape's collision
 * response and are marked as collided.
 */
#include "ember/particles3d/runtime/PSColliders.h"

#include <algorithm>

#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

// Base

void PSBaseCollider::populateAlignedBox(AABB& box, const Vec3& position, float width, float height, float depth) {
    Vec3 half(0.5f * width, 0.5f * height, 0.5f * depth);
    box._min = position - half;
    box._max = position + half;
}

void PSBaseCollider::preUpdateAffector(float deltaTime) {
    PSParticleSystem3D* technique = getTechnique();
    // Turns a direction vector into the distance covered in this frame. It must be set before
    // updatePSAffector or stepBack runs, as both multiply by it.
    _velocityScale = (technique ? technique->getParticleSystemScaleVelocity() : 1.0f) * deltaTime;
}

void PSBaseCollider::calculateRotationSpeedAfterCollision(PSParticle3D* particle) const {
    if (particle->particleType != PSParticle3D::PT_VISUAL) return;
    // Slows the spin by the friction and reverses it about half the time: with a friction of 0.25
    // the factor is 0.75 or -0.75.
    float factor = ps::randFraction() > 0.5f ? 1.0f - _friction : _friction - 1.0f;
    particle->rotationSpeed *= factor;
    particle->zRotationSpeed *= factor;
}

void PSBaseCollider::stepBack(PSParticle3D* particle) const {
    // Takes back one frame of travel at the current direction, so it has to run before the
    // response changes that direction.
    particle->position -= particle->direction * _velocityScale;
}

void PSBaseCollider::markCollided(PSParticle3D* particle) const {
    calculateRotationSpeedAfterCollision(particle);
    particle->addEventFlags(PSParticle3D::PEF_COLLIDED);
}

void PSBaseCollider::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSBaseCollider*>(affector);
    target->_friction = _friction;
    target->_bouncyness = _bouncyness;
    target->_intersectionType = _intersectionType;
    target->_collisionType = _collisionType;
}

// Plane

PSPlaneCollider* PSPlaneCollider::create() { return ps::createAutoreleased<PSPlaneCollider>(); }

void PSPlaneCollider::setNormal(const Vec3& normal) {
    _normal = normal;
    _plane.redefine(_normal, getDerivedPosition());
}

void PSPlaneCollider::notifyRescaled(const Vec3& scale) { _plane.redefine(_normal, getDerivedPosition()); }

void PSPlaneCollider::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    _predictedPosition = particle->position + particle->direction * _velocityScale;
    if (_intersectionType != IT_POINT) return;
    // Zero or less means on or behind the plane, the side the normal points away from. Such a
    // particle is stepped back; one in front is left alone unless its predicted position reaches
    // the plane.
    if (_plane.getDistance(particle->position) <= 0.0f) {
        stepBack(particle);
    } else if (_plane.getDistance(_predictedPosition) > 0.0f) {
        return;
    }
    calculateDirectionAfterCollision(particle, deltaTime);
    markCollided(particle);
}

void PSPlaneCollider::calculateDirectionAfterCollision(PSParticle3D* particle, float timeElapsed) {
    float speed = ps::length(particle->direction);
    switch (_collisionType) {
        case CT_FLOW:
            particle->position += _normal * (speed * timeElapsed);
            break;
        case CT_BOUNCE: {
            Vec3 d = ps::normalized(particle->direction);
            // Mirrors the unit direction at the plane, which holds for a normal of length 1. A
            // direction (3, -4, 0) on normal (0, 1, 0) has speed 5, becomes (0.6, 0.8, 0), and
            // with a bouncyness of 0.5 ends as (1.5, 2, 0).
            d = d - _normal * (2.0f * d.dot(_normal));
            particle->direction = d * (speed * _bouncyness);
            break;
        }
        case CT_NONE:
            break;
    }
}

void PSPlaneCollider::copyAttributesTo(PSAffector* affector) {
    PSBaseCollider::copyAttributesTo(affector);
    auto* target = static_cast<PSPlaneCollider*>(affector);
    target->_normal = _normal;
    // Uses the target's own derived position, so the copied plane passes through the target and
    // not through this collider.
    target->_plane.redefine(_normal, target->getDerivedPosition());
}

// Box

PSBoxCollider* PSBoxCollider::create() { return ps::createAutoreleased<PSBoxCollider>(); }

// Reads _derivedPosition without refreshing it, so preUpdateAffector calls getDerivedPosition
// first.
void PSBoxCollider::calculateBounds() {
    const Vec3& p = _derivedPosition;
    float scaledWidth = _affectorScale.x * _width;
    float scaledHeight = _affectorScale.y * _height;
    float scaledDepth = _affectorScale.z * _depth;
    _xmin = p.x - 0.5f * scaledWidth;
    _xmax = p.x + 0.5f * scaledWidth;
    _ymin = p.y - 0.5f * scaledHeight;
    _ymax = p.y + 0.5f * scaledHeight;
    _zmin = p.z - 0.5f * scaledDepth;
    _zmax = p.z + 0.5f * scaledDepth;
}

void PSBoxCollider::preUpdateAffector(float deltaTime) {
    PSBaseCollider::preUpdateAffector(deltaTime);
    populateAlignedBox(_box, getDerivedPosition(), _affectorScale.x * _width, _affectorScale.y * _height,
                       _affectorScale.z * _depth);
    calculateBounds();
}

void PSBoxCollider::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    _predictedPosition = particle->position + particle->direction * _velocityScale;
    bool inside;
    bool predictedInside;
    if (_intersectionType == IT_POINT) {
        inside = _box.containPoint(particle->position);
        predictedInside = _box.containPoint(_predictedPosition);
    } else {
        AABB own;
        // Here overlap of the two boxes counts as inside, so the particle's size matters and not
        // just its centre.
        populateAlignedBox(own, particle->position, particle->width, particle->height, particle->depth);
        inside = _box.intersects(own);
        populateAlignedBox(own, _predictedPosition, particle->width, particle->height, particle->depth);
        predictedInside = _box.intersects(own);
    }
    // Equal values mean the particle is on its permitted side: outside for a normal collider,
    // inside when _innerCollision is set. It then collides only if the predicted position is on
    // the other side.
    if (inside == _innerCollision) {
        if (predictedInside == _innerCollision) return;
    } else {
        stepBack(particle);
    }
    calculateDirectionAfterCollision(particle);
    markCollided(particle);
}

bool PSBoxCollider::isSmallestValue(float value, const Vec3& p) const {
    float distances[6] = {p.x - _xmin, _xmax - p.x, p.y - _ymin, _ymax - p.y, p.z - _zmin, _zmax - p.z};
    for (float d : distances)
        if (value > d) return false;
    return true;
}

void PSBoxCollider::calculateDirectionAfterCollision(PSParticle3D* particle) {
    const Vec3& p = particle->position;
    float distances[6] = {p.x - _xmin, _xmax - p.x, p.y - _ymin, _ymax - p.y, p.z - _zmin, _zmax - p.z};
    int axis = 2;
    for (int i = 0; i < 6; ++i) {
        if (isSmallestValue(distances[i], p)) {
            // Faces come in pairs, so indexes 0 and 1 give x, 2 and 3 y, 4 and 5 z. With bounds of
            // -50 to 50 on each axis, the point (48, 0, 10) has distances 98, 2, 50, 50, 60, 40;
            // index 1 is smallest and x is chosen.
            axis = i / 2;
            break;
        }
    }
    float* component = axis == 0 ? &particle->direction.x : axis == 1 ? &particle->direction.y : &particle->direction.z;
    switch (_collisionType) {
        case CT_BOUNCE:
            *component = -*component;
            // Bouncyness scales the whole vector, not just the reversed part: (10, 4, 0) reversed
            // on x at 0.5 becomes (-5, 2, 0).
            particle->direction *= _bouncyness;
            break;
        case CT_FLOW:
            *component = 0.0f;
            particle->direction *= -_friction;
            break;
        case CT_NONE:
            break;
    }
}

void PSBoxCollider::copyAttributesTo(PSAffector* affector) {
    PSBaseCollider::copyAttributesTo(affector);
    auto* target = static_cast<PSBoxCollider*>(affector);
    target->_width = _width;
    target->_height = _height;
    target->_depth = _depth;
    target->_innerCollision = _innerCollision;
}

// Sphere

PSSphereCollider* PSSphereCollider::create() { return ps::createAutoreleased<PSSphereCollider>(); }

void PSSphereCollider::preUpdateAffector(float deltaTime) {
    PSBaseCollider::preUpdateAffector(deltaTime);
    _sphere.centre = getDerivedPosition();
}

void PSSphereCollider::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    _predictedPosition = particle->position + particle->direction * _velocityScale;
    if (_intersectionType != IT_POINT) return;
    // The three scale factors are averaged, as the shape stays a sphere: radius 100 under scale
    // (1, 2, 3) gives about 200.
    float scaledRadius = _radius * (_affectorScale.x + _affectorScale.y + _affectorScale.z) * 0.3333f;
    Vec3 distance = particle->position - _sphere.centre;
    float distanceLength = ps::length(distance);
    if ((distanceLength > scaledRadius) == _innerCollision) {
        stepBack(particle);
    } else {
        distance = _predictedPosition - _sphere.centre;
        distanceLength = ps::length(distance);
        if ((scaledRadius < distanceLength) != _innerCollision) return;
    }
    // The distance runs from the centre to the position before the step back, or to the predicted
    // position if the particle had yet to cross.
    calculateDirectionAfterCollision(particle, distance, distanceLength);
    markCollided(particle);
}

void PSSphereCollider::calculateDirectionAfterCollision(PSParticle3D* particle, Vec3 distance, float distanceLength) {
    float scaledRadius = _radius * (_affectorScale.x + _affectorScale.y + _affectorScale.z) * 0.3333f;
    switch (_collisionType) {
        case CT_FLOW:
            // Puts the particle on the surface along the same ray from the centre. At the centre
            // itself there is no ray, and the test avoids a division by zero.
            if (distanceLength > 0.0f) particle->position = _sphere.centre + distance * (scaledRadius / distanceLength);
            break;
        case CT_BOUNCE: {
            float speed = ps::length(particle->direction);
            Vec3 d = ps::normalized(particle->direction);
            distance.normalize();
            d = d - distance * (2.0f * d.dot(distance));
            particle->direction = d * (speed * _bouncyness);
            break;
        }
        case CT_NONE:
            break;
    }
}

void PSSphereCollider::copyAttributesTo(PSAffector* affector) {
    PSBaseCollider::copyAttributesTo(affector);
    auto* target = static_cast<PSSphereCollider*>(affector);
    target->_radius = _radius;
    target->_sphere = _sphere;
    target->_innerCollision = _innerCollision;
}

// Inter-particle

PSParticle3DInterParticleCollider* PSParticle3DInterParticleCollider::create() {
    return ps::createAutoreleased<PSParticle3DInterParticleCollider>();
}

void PSParticle3DInterParticleCollider::copyAttributesTo(PSAffector* affector) {
    PSBaseCollider::copyAttributesTo(affector);
    auto* target = static_cast<PSParticle3DInterParticleCollider*>(affector);
    target->_adjustment = _adjustment;
    target->_interParticleCollisionResponse = _interParticleCollisionResponse;
}

} // namespace ember
