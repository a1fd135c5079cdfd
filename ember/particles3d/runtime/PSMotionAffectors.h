/*
 * Declares affectors that share one shape: a pre-update hook prepares values for the whole pass,
 * updatePSAffector is handed one particle at a time, and a post-update hook or firstParticleUpdate
 * resets per-pass flags where a class has them. Settings live in plain protected fields and
 * copyAttributesTo carries them to another affector. Classes that hold a PSDynamicAttribute own it
 * through a raw pointer, created in the constructor and deleted in the destructor. The linear and
 * sine forces share their force vector and application mode through a common base.
 */
#pragma once

#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/PSAffector.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/PSSimpleSpline.h"

namespace ember {

// Affectors that move particles or change their velocity.

class PSRandomiser : public PSAffector {
public:
    static PSRandomiser* create();
    PSRandomiser() = default;

    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    // Drops the flag at the end of a pass, so it has to be raised again before it can hold in a
    // later one.
    void postUpdateAffector(float deltaTime) override { _update = false; }
    void copyAttributesTo(PSAffector* affector) override;

    void setMaxDeviationX(float v) { _maxDeviation.x = v; }
    void setMaxDeviationY(float v) { _maxDeviation.y = v; }
    void setMaxDeviationZ(float v) { _maxDeviation.z = v; }
    const Vec3& getMaxDeviation() const { return _maxDeviation; }
    // Also loads the elapsed time with a full step, so the wait counts as already over when the
    // step is set. For example, setTimeStep(0.5) leaves _timeSinceLastUpdate at 0.5, not 0.
    void setTimeStep(float timeStep) {
        _timeStep = timeStep;
        _timeSinceLastUpdate = timeStep;
    }
    float getTimeStep() const { return _timeStep; }
    void setRandomDirection(bool randomDirection) { _randomDirection = randomDirection; }
    bool isRandomDirection() const { return _randomDirection; }

protected:
    Vec3 _maxDeviation;
    float _timeSinceLastUpdate = 0.0f;
    float _timeStep = 0.0f;
    bool _randomDirection = true;
    // Starts true, so the first pass does not depend on an earlier one having raised it.
    bool _update = true;
};

class PSJetAffector : public PSAffector {
public:
    static PSJetAffector* create();
    // Allocates a constant attribute of 1 so that the pointer is valid from the start, before any
    // setter is called.
    PSJetAffector() : _dynAcceleration(new PSDynamicAttributeFixed(1.0f)) {}
    ~PSJetAffector() override { delete _dynAcceleration; }

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    // Whatever pointer ends up in the member is deleted by the destructor, so it must come from
    // new and must not be shared with another owner.
    void setDynAcceleration(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynAcceleration, a); }
    // The affector keeps ownership: callers must not delete the result or use it after the
    // affector is gone.
    PSDynamicAttribute* getDynAcceleration() const { return _dynAcceleration; }

protected:
    PSDynamicAttribute* _dynAcceleration;
};

// Holds the state common to the force affectors. The constructor is protected, so this class is
// used only through a subclass.
class PSBaseForceAffector : public PSAffector {
public:
    enum ForceApplication { FA_AVERAGE, FA_ADD };

    void copyAttributesTo(PSAffector* affector) override;
    void setForceVector(const Vec3& v) { _forceVector = v; }
    const Vec3& getForceVector() const { return _forceVector; }
    void setForceApplication(ForceApplication a) { _forceApplication = a; }
    ForceApplication getForceApplication() const { return _forceApplication; }

protected:
    PSBaseForceAffector() = default;

    Vec3 _forceVector;
    // Working value derived from _forceVector. Keeping it separate means the configured force is
    // never overwritten by a time-scaled one.
    Vec3 _scaledVector;
    ForceApplication _forceApplication = FA_ADD;
};

class PSLinearForceAffector : public PSBaseForceAffector {
public:
    static PSLinearForceAffector* create();
    PSLinearForceAffector() = default;

    // Scales the force once per pass instead of once per particle, so it has to run before the
    // particles are updated. A force of (0, -10, 0) with a deltaTime of 0.02 gives (0, -0.2, 0).
    // It is recomputed from _forceVector on each call, so nothing accumulates.
    void preUpdateAffector(float deltaTime) override { _scaledVector = _forceVector * deltaTime; }
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
};

class PSSineForceAffector : public PSBaseForceAffector {
public:
    static PSSineForceAffector* create();
    PSSineForceAffector() = default;

    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    void setFrequencyMin(float f);
    float getFrequencyMin() const { return _frequencyMin; }
    void setFrequencyMax(float f);
    float getFrequencyMax() const { return _frequencyMax; }
    float getFrequency() const { return _frequency; }
    float getAngle() const { return _angle; }

protected:
    float _angle = 361.0f;
    // Both limits and the current frequency start at 1, so the range is a single value until a
    // setter changes one of the limits.
    float _frequencyMin = 1.0f;
    float _frequencyMax = 1.0f;
    float _frequency = 1.0f;
};

class PSGravityAffector : public PSAffector {
public:
    static PSGravityAffector* create();
    PSGravityAffector() = default;

    // The returned position is dropped, so the call matters only for what it does inside the
    // affector; deltaTime plays no part.
    void preUpdateAffector(float deltaTime) override { getDerivedPosition(); }
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    void setGravity(float gravity) { _gravity = gravity; }
    float getGravity() const { return _gravity; }

protected:
    float _gravity = 1.0f;
};

class PSVortexAffector : public PSAffector {
public:
    static PSVortexAffector* create();
    // Creates the default speed attribute, a constant 1, which the destructor frees unless a
    // setter has put another in its place.
    PSVortexAffector() : _dynRotationSpeed(new PSDynamicAttributeFixed(1.0f)) {}
    ~PSVortexAffector() override { delete _dynRotationSpeed; }

    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    // Stores the vector exactly as given, without normalising it, so getRotationVector returns the
    // same length that was passed in.
    void setRotationVector(const Vec3& v) { _rotationVector = v; }
    const Vec3& getRotationVector() const { return _rotationVector; }
    void setDynRotationSpeed(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynRotationSpeed, a); }

protected:
    Vec3 _rotationVector;
    Quaternion _rotation;
    PSDynamicAttribute* _dynRotationSpeed;
};

class PSLineAffector : public PSAffector {
public:
    static PSLineAffector* create();
    PSLineAffector() = default;

    void notifyRescaled(const Vec3& scale) override;
    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void postUpdateAffector(float deltaTime) override { _update = false; }
    // Marks the start of a new run over the particles, so the flag is renewed even if the previous
    // pass cleared it.
    void firstParticleUpdate(PSParticle3D* particle, float deltaTime) override { _first = true; }
    void copyAttributesTo(PSAffector* affector) override;
    void setMaxDeviation(float d);
    float getMaxDeviation() const { return _maxDeviation; }
    void setEnd(const Vec3& end) { _end = end; }
    const Vec3& getEnd() const { return _end; }
    // Unlike the setter in PSRandomiser, this leaves _timeSinceLastUpdate alone, so time already
    // gathered still counts after a change of step.
    void setTimeStep(float timeStep) { _timeStep = timeStep; }
    float getTimeStep() const { return _timeStep; }
    // Keeps the complement in step with the drift, so a drift of 0.25 stores 0.75 beside it. The
    // value is not clamped: a drift of 1.5 would store -0.5.
    void setDrift(float drift) {
        _drift = drift;
        _oneMinusDrift = 1.0f - drift;
    }
    float getDrift() const { return _drift; }

protected:
    float _maxDeviation = 1.0f;
    // Kept apart from _maxDeviation, which is the value that getMaxDeviation returns.
    float _scaledMaxDeviation = 1.0f;
    Vec3 _end;
    float _timeSinceLastUpdate = 0.0f;
    float _timeStep = 0.1f;
    float _drift = 0.0f;
    // Must equal 1 - _drift. Code that writes _drift directly, such as a copy, has to write this
    // field too.
    float _oneMinusDrift = 1.0f;
    bool _update = true;
    bool _first = true;
};

class PSScaleVelocityAffector : public PSAffector {
public:
    static PSScaleVelocityAffector* create();
    PSScaleVelocityAffector() : _dynScaleVelocity(new PSDynamicAttributeFixed(1.0f)) {}
    ~PSScaleVelocityAffector() override { delete _dynScaleVelocity; }

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    void setDynScaleVelocity(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynScaleVelocity, a); }
    void setSinceStartSystem(bool v) { _sinceStartSystem = v; }
    bool isSinceStartSystem() const { return _sinceStartSystem; }
    void setStopAtFlip(bool v) { _stopAtFlip = v; }
    bool isStopAtFlip() const { return _stopAtFlip; }

protected:
    // Owned; the destructor deletes it, so two affectors must never hold the same pointer.
    PSDynamicAttribute* _dynScaleVelocity;
    bool _sinceStartSystem = false;
    bool _stopAtFlip = false;
};

class PSFlockCenteringAffector : public PSAffector {
public:
    static PSFlockCenteringAffector* create();
    PSFlockCenteringAffector() = default;

    void preUpdateAffector(float deltaTime) override;
    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;

protected:
    Vec3 _sum;
    Vec3 _average;
    // Being a float, it counts exactly only up to 16777216 (2 to the power 24); adding 1 beyond
    // that no longer changes it.
    float _count = 0.0f;
};

// Radius-only affectors: they keep and copy their radius and change nothing.
class PSVelocityMatchingAffector : public PSAffector {
public:
    static PSVelocityMatchingAffector* create();
    PSVelocityMatchingAffector() = default;

    void copyAttributesTo(PSAffector* affector) override;
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }

protected:
    float _radius = 100.0f;
};

class PSCollisionAvoidanceAffector : public PSAffector {
public:
    static PSCollisionAvoidanceAffector* create();
    PSCollisionAvoidanceAffector() = default;

    void copyAttributesTo(PSAffector* affector) override;
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }

protected:
    float _radius = 100.0f;
};

class PSParticleFollower : public PSAffector {
public:
    static PSParticleFollower* create();
    PSParticleFollower() = default;

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    // The first particle has no predecessor in its pass, so the flag tells it apart from the ones
    // that follow.
    void firstParticleUpdate(PSParticle3D* particle, float deltaTime) override { _first = true; }
    void copyAttributesTo(PSAffector* affector) override;
    void setMinDistance(float d) { _minDistance = d; }
    float getMinDistance() const { return _minDistance; }
    void setMaxDistance(float d) { _maxDistance = d; }
    float getMaxDistance() const { return _maxDistance; }

protected:
    float _minDistance = 10.0f;
    // Just below the largest finite float, so by default there is in practice no upper distance.
    float _maxDistance = 3.40282e+38f;
    Vec3 _positionPreviousParticle;
    bool _first = false;
};

class PSPathFollower : public PSAffector {
public:
    static PSPathFollower* create();
    PSPathFollower() = default;

    void updatePSAffector(PSParticle3D* particle, float deltaTime) override;
    void copyAttributesTo(PSAffector* affector) override;
    // Appends to the existing points, so a new path needs clearPoints first, and the order of the
    // calls is the order in which the spline receives them.
    void addPoint(const Vec3& point) { _spline.addPoint(point); }
    void clearPoints() { _spline.clear(); }
    // Refers to the member itself, so the reference shows later changes to the points and is valid
    // only while the affector lives.
    const PSSimpleSpline& getSpline() const { return _spline; }

protected:
    PSSimpleSpline _spline;
};

} // namespace ember
