/*
 * Adds a radius, a normal and a running angle to the base emitter and overrides the start,
 * position and direction hooks, so the rest of a particle's set-up is inherited.
 */
#pragma once

#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

// Emits on a circle, stepping along it or at random angles.
class PSCircleEmitter : public PSEmitter {
public:
    static PSCircleEmitter* create();
    PSCircleEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void notifyStart() override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;

    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }
    void setCircleAngle(float angle) {
        // Kept apart from the running angle, so that notifyStart can put stepping back to this
        // value.
        _originalCircleAngle = angle;
        _circleAngle = angle;
    }
    float getCircleAngle() const { return _circleAngle; }
    void setStep(float step) { _step = step; }
    float getStep() const { return _step; }
    void setRandom(bool random) { _random = random; }
    bool isRandom() const { return _random; }
    void setNormal(const Vec3& normal);
    const Vec3& getNormal() const { return _normal; }
    const Quaternion& getOrientation() const { return _orientation; }

public:
    PSCircleEmitter() = default;

protected:
    float _radius = 100.0f;
    float _circleAngle = 0.0f;
    float _originalCircleAngle = 0.0f;
    float _step = 0.1f;
    // Cosine and sine of the last angle used, before radius and scale; initParticleDirection
    // reuses them.
    float _x = 0.0f;
    float _z = 0.0f;
    bool _random = true;
    // Derived from _normal by setNormal; the two must change together.
    Quaternion _orientation;
    Vec3 _normal;
};

} // namespace ember
