/*
 * Declares an emitter that spreads its particles over the surface of a sphere with a settable
 * radius.
 */
#pragma once

#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

// Emits at random points on a sphere.
class PSSphereSurfaceEmitter : public PSEmitter {
public:
    static PSSphereSurfaceEmitter* create();
    PSSphereSurfaceEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;

    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }

public:
    PSSphereSurfaceEmitter() = default;

protected:
    float _radius = 10.0f;
    // Links the two init methods: written by initParticlePosition, then read by
    // initParticleDirection when automatic direction is on.
    Vec3 _randomVector;
};

} // namespace ember
