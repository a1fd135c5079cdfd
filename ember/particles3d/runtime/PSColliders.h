/*
 * Describes the shapes that particles collide with and the settings shared between them. The base
 * class holds friction, bounce strength, the kind of test and the kind of response, plus the
 * per-frame travel factor that its subclasses use. Plane, box and sphere each add their geometry,
 * a predicted position reused from particle to particle, and their own response. Since that
 * scratch state lives in the collider, one collider handles one particle at a time.
 */
#pragma once

#include "ember/core/math/AABB.h"
#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/PSAffector.h"

namespace ember {

// Holds the points where normal.dot(point) + d is zero. With normal (0, 1, 0) through (0, 5, 0), d
// is -5 and the point (2, 8, 0) is at distance 3. The value is signed, positive on the side the
// normal points to, and is a true length only for a unit normal.
struct PSPlane {
    Vec3 normal;
    float d = 0.0f;

    void redefine(const Vec3& planeNormal, const Vec3& point) {
        normal = planeNormal;
        d = -normal.dot(point);
    }
    float getDistance(const Vec3& point) const { return normal.dot(point) + d; }
};

struct PSSphere {
    float radius = 1.0f;
    Vec3 centre;
};

// Keeps particles out of, or inside, a shape.
class PSBaseCollider : public PSAffector {
public:
    // Plane and sphere act only on IT_POINT; the box also handles IT_BOX, using the particle's
    // width, height and depth.
    enum IntersectionType { IT_POINT, IT_BOX };
    // With CT_NONE the particle's direction is kept, but a hit still sets the collided flag and
    // may change the spin.
    enum CollisionType { CT_NONE, CT_BOUNCE, CT_FLOW };

    void preUpdateAffector(float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;

    void setFriction(float friction) { _friction = friction; }
    float getFriction() const { return _friction; }
    void setBouncyness(float bouncyness) { _bouncyness = bouncyness; }
    float getBouncyness() const { return _bouncyness; }
    void setIntersectionType(IntersectionType type) { _intersectionType = type; }
    IntersectionType getIntersectionType() const { return _intersectionType; }
    void setCollisionType(CollisionType type) { _collisionType = type; }
    CollisionType getCollisionType() const { return _collisionType; }
    static void populateAlignedBox(AABB& box, const Vec3& position, float width, float height, float depth);

protected:
    PSBaseCollider() = default;
    void calculateRotationSpeedAfterCollision(PSParticle3D* particle) const;
    void stepBack(PSParticle3D* particle) const;
    void markCollided(PSParticle3D* particle) const;

    float _friction = 0.0f;
    // Factor on the speed after a bounce: 1 keeps it, 0.5 halves it.
    float _bouncyness = 1.0f;
    IntersectionType _intersectionType = IT_POINT;
    CollisionType _collisionType = CT_BOUNCE;
    // Frame time multiplied by the system's velocity scale; renewed in preUpdateAffector.
    float _velocityScale = 1.0f;
};

// One-sided: the side the normal points to is free, and the rest of space counts as a hit.
class PSPlaneCollider : public PSBaseCollider {
public:
    static PSPlaneCollider* create();
    PSPlaneCollider() = default;

    void notifyRescaled(const Vec3& scale) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    void setNormal(const Vec3& normal);
    const Vec3& getNormal() const { return _normal; }

protected:
    void calculateDirectionAfterCollision(PSParticle3D* particle, float timeElapsed);

    Vec3 _normal;
    Vec3 _predictedPosition;
    PSPlane _plane;
};

class PSBoxCollider : public PSBaseCollider {
public:
    static PSBoxCollider* create();
    PSBoxCollider() = default;

    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    void setWidth(float width) { _width = width; }
    float getWidth() const { return _width; }
    void setHeight(float height) { _height = height; }
    float getHeight() const { return _height; }
    void setDepth(float depth) { _depth = depth; }
    float getDepth() const { return _depth; }
    void setInnerCollision(bool inner) { _innerCollision = inner; }
    bool isInnerCollision() const { return _innerCollision; }

protected:
    void calculateDirectionAfterCollision(PSParticle3D* particle);
    void calculateBounds();
    bool isSmallestValue(float value, const Vec3& particlePosition) const;

    float _width = 100.0f;
    float _height = 100.0f;
    float _depth = 100.0f;
    // Faces of the scaled box, kept beside _box for finding the nearest face in the response.
    float _xmin = 0.0f, _xmax = 0.0f, _ymin = 0.0f, _ymax = 0.0f, _zmin = 0.0f, _zmax = 0.0f;
    AABB _box;
    Vec3 _predictedPosition;
    // True keeps particles in the box; false keeps them out.
    bool _innerCollision = false;
};

// Same inside or outside rule as the box, but decided by distance from the centre alone.
class PSSphereCollider : public PSBaseCollider {
public:
    static PSSphereCollider* create();
    PSSphereCollider() = default;

    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    void setRadius(float radius) {
        _radius = radius;
        _sphere.radius = radius;
    }
    float getRadius() const { return _radius; }
    void setInnerCollision(bool inner) { _innerCollision = inner; }
    bool isInnerCollision() const { return _innerCollision; }

protected:
    void calculateDirectionAfterCollision(PSParticle3D* particle, Vec3 distance, float distanceLength);

    float _radius = 100.0f;
    // Its centre follows the derived position; collisions take their radius from _radius and the
    // affector scale.
    PSSphere _sphere;
    Vec3 _predictedPosition;
    bool _innerCollision = false;
};

// Holds the settings of particle-against-particle collisions; collides nothing.
class PSParticle3DInterParticleCollider : public PSBaseCollider {
public:
    enum InterParticleCollisionResponse { IPCR_AVERAGE_VELOCITY, IPCR_ANGLE_BASED_VELOCITY };

    static PSParticle3DInterParticleCollider* create();
    PSParticle3DInterParticleCollider() = default;

    void copyAttributesTo(PSAffector* affector) override;
    void setAdjustment(float adjustment) { _adjustment = adjustment; }
    float getAdjustment() const { return _adjustment; }
    void setInterParticleCollisionResponse(InterParticleCollisionResponse r) { _interParticleCollisionResponse = r; }
    InterParticleCollisionResponse getInterParticleCollisionResponse() const { return _interParticleCollisionResponse; }

protected:
    float _adjustment = 1.0f;
    InterParticleCollisionResponse _interParticleCollisionResponse = IPCR_AVERAGE_VELOCITY;
};

} // namespace ember
