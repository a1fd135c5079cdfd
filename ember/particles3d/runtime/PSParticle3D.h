/*
 * Holds the state one particle carries between updates: motion, lifetime, size, texture cell and
 * event bits, with several starting values kept beside the current ones. The fields are public,
 * but the carried entity is reference counted and has to be changed through its setter, and the
 * destructor releases each pointer in the behaviour list.
 */
#pragma once

#include <vector>

#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/particles3d/runtime/ParticleSystem3D.h"

namespace ember {

class PSBehaviour;
class PSEmitter;

// The particle record of the particle-script family.
class PSParticle3D : public Particle3D {
public:
    enum PSParticleType { PT_VISUAL, PT_TECHNIQUE, PT_EMITTER, PT_AFFECTOR, PT_SYSTEM };
    // Each flag is one bit, so they combine with a bitwise or: PEF_EXPIRED with PEF_COLLIDED is 5.
    enum PSEventFlags : unsigned int { PEF_EXPIRED = 1 << 0, PEF_EMITTED = 1 << 1, PEF_COLLIDED = 1 << 2 };

    PSParticle3D() = default;
    // A member-wise copy would share the counted pointers, and both destructors would release
    // them.
    PSParticle3D(const PSParticle3D&) = delete;
    PSParticle3D& operator=(const PSParticle3D&) = delete;
    ~PSParticle3D() override;

    void setOwnDimensions(float newWidth, float newHeight, float newDepth);
    void calculateBoundingSphereRadius();
    float calculateVelocity() const;
    void process(float timeElapsed);
    void copyBehaviours(const std::vector<PSBehaviour*>& behaviours);
    void setEventFlags(unsigned int flags) { eventFlags = flags; }
    void addEventFlags(unsigned int flags) { eventFlags |= flags; }
    void removeEventFlags(unsigned int flags) { eventFlags &= ~flags; }
    // True when at least one of the given bits is set, not necessarily all of them.
    bool hasEventFlags(unsigned int flags) const { return (eventFlags & flags) != 0; }
    // Takes a retained reference to the carried technique or emitter.
    void setParticleEntity(Ref* entity);

    Ref* particleEntity = nullptr;
    // Not released by the destructor, so the particle holds no ownership here.
    PSEmitter* parentEmitter = nullptr;
    void* visualData = nullptr;
    int particleType = PT_VISUAL;
    Vec3 initialPosition;
    Vec3 latestPosition;
    Vec3 direction;
    Vec3 initialDirection;
    float initialDirectionLength = 0.0f;
    float initialVelocity = 0.0f;
    float initialScaledDirectionLength = 0.0f;
    Vec3 rotationAxis{0.0f, 0.0f, 1.0f};
    Vec4 initialColor{1.0f, 1.0f, 1.0f, 1.0f};
    float zRotationSpeed = 0.0f;
    Quaternion initialOrientation;
    float rotationSpeed = 0.0f;
    // calculateBoundingSphereRadius overwrites this with half the largest dimension.
    float radius = 0.87f;
    std::vector<PSBehaviour*> behaviours;
    bool ownDimensions = false;
    unsigned int eventFlags = 0;
    bool freezed = false;
    float timeToLive = 10.0f;
    float totalTimeToLive = 10.0f;
    // Elapsed share of the lifetime: 0 with all of it left, 1 when timeToLive reaches zero.
    float timeFraction = 0.0f;
    float mass = 1.0f;
    float textureAnimationTimeStep = 0.1f;
    float textureAnimationTimeStepCount = 0.0f;
    // Cell number in the texture grid, counted row by row; the quad renderer turns it into texture
    // coordinates.
    unsigned short textureCoordsCurrent = 0;
    bool textureAnimationDirectionUp = true;
    float zRotation = 0.0f;
};

} // namespace ember
