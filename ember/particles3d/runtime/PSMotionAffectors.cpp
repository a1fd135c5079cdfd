/*
 * Implements affectors that change how particles move, by adjusting direction (which serves as
 * velocity), position or both. Most work in two stages: preUpdateAffector() prepares values shared
 * by the frame, such as a timer, a rotation or an average, and updatePSAffector() then applies
 * them to one particle at a time, so the first must run before the second. Some also carry state
 * from one particle to the next, which makes the order of particles matter. The copyAttributesTo()
 * methods copy the settings to another affector of the same class, cloning owned dynamic
 * attributes.
 */
#include "ember/particles3d/runtime/PSMotionAffectors.h"

#include <cmath>

#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

// Randomiser

PSRandomiser* PSRandomiser::create() { return ps::createAutoreleased<PSRandomiser>(); }

// Time builds up only while particles are alive, so an idle system does not save up a change for
// later.
void PSRandomiser::preUpdateAffector(float deltaTime) {
    PSParticleSystem3D* technique = getTechnique();
    if (!technique || technique->getAliveParticleCount() <= 0) return;
    _timeSinceLastUpdate += deltaTime;
    if (_timeSinceLastUpdate > _timeStep) {
        // Takes off a single step and keeps the surplus: with a step of 0.1 and a frame of 0.25,
        // 0.15 is left, so the next frame is due again.
        _timeSinceLastUpdate -= _timeStep;
        _update = true;
    }
}

void PSRandomiser::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    if (!_update) return;
    float x = ps::signedRandFraction();
    float y = ps::signedRandFraction();
    float z = ps::signedRandFraction();
    Vec3 change = ps::mul(_maxDeviation, Vec3(x, y, z));
    // In direction mode a frozen particle is still changed and the affector scale plays no part;
    // in position mode a frozen particle stays where it is.
    if (_randomDirection) {
        particle->direction += change;
    } else if (!particle->freezed) {
        particle->position += ps::mul(change, _affectorScale);
    }
}

// The cast is unchecked, so the argument must really be a PSRandomiser; the same rule holds for
// the matching casts in the other copy methods.
void PSRandomiser::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSRandomiser*>(affector);
    target->_maxDeviation = _maxDeviation;
    target->_timeStep = _timeStep;
    // Starts the target's timer with a full step already counted, so its first frame with live
    // particles and a positive deltaTime is due at once.
    target->_timeSinceLastUpdate = _timeStep;
    target->_randomDirection = _randomDirection;
}

// Jet

PSJetAffector* PSJetAffector::create() { return ps::createAutoreleased<PSJetAffector>(); }

// The heading is not normalised, so the gain grows with the current speed: with direction (0, 2,
// 0), acceleration 3 and a deltaTime of 0.1, the particle gains (0, 0.6, 0). A particle at rest
// would gain nothing that way, so it falls back on its initial direction.
void PSJetAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    float acceleration = PSDynamicAttributeHelper::calculate(_dynAcceleration, particle->timeFraction) * deltaTime;
    Vec3 heading = ps::isZero(particle->direction) ? particle->initialDirection : particle->direction;
    particle->direction += heading * acceleration;
}

void PSJetAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    // A clone is needed because each affector owns its attribute; sharing the pointer would leave
    // two owners for one object.
    static_cast<PSJetAffector*>(affector)->setDynAcceleration(cloneDynamicAttribute(_dynAcceleration));
}

// Forces

void PSBaseForceAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSBaseForceAffector*>(affector);
    target->_forceVector = _forceVector;
    target->_forceApplication = _forceApplication;
}

PSLinearForceAffector* PSLinearForceAffector::create() { return ps::createAutoreleased<PSLinearForceAffector>(); }

void PSLinearForceAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    // Adding lets the force build up over time, while the other mode halves the gap to the force
    // vector on each update: from 0 towards 8, a component goes to 4, 6 and then 7.
    if (_forceApplication == FA_ADD)
        particle->direction += _scaledVector * calculateAffectSpecialisationFactor(particle);
    else
        particle->direction = (particle->direction + _forceVector) * 0.5f;
}

PSSineForceAffector* PSSineForceAffector::create() { return ps::createAutoreleased<PSSineForceAffector>(); }

// Touches the running frequency only when the new minimum lies above the maximum, whereas
// setFrequencyMax() replaces it each time. Setting the maximum to 5 and then the minimum to 2
// leaves it running at 5.
void PSSineForceAffector::setFrequencyMin(float f) {
    _frequencyMin = f;
    if (f > _frequencyMax) _frequency = f;
}

void PSSineForceAffector::setFrequencyMax(float f) {
    _frequencyMax = f;
    _frequency = f;
}

// The scaled vector already contains deltaTime, so updatePSAffector() adds it as it stands. A new
// frequency is drawn only once a full turn is complete, near a zero of the sine, so that the force
// does not jump in the middle of a wave.
void PSSineForceAffector::preUpdateAffector(float deltaTime) {
    _angle += _frequency * deltaTime;
    float sine = std::sin(_angle);
    _scaledVector = _forceVector * (deltaTime * sine);
    if (static_cast<double>(_angle) > 6.283185307179586) {
        _angle = 0.0f;
        if (_frequencyMin != _frequencyMax)
            _frequency = _frequencyMin + (_frequencyMax - _frequencyMin) * ps::engineFraction();
    }
}

void PSSineForceAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    if (_forceApplication == FA_ADD)
        particle->direction += _scaledVector;
    else
        particle->direction = (particle->direction + _forceVector) * 0.5f;
}

void PSSineForceAffector::copyAttributesTo(PSAffector* affector) {
    PSBaseForceAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSSineForceAffector*>(affector);
    // Angle and running frequency go along too, so the target carries on from the same point of
    // the wave.
    target->_angle = _angle;
    target->_frequencyMin = _frequencyMin;
    target->_frequencyMax = _frequencyMax;
    target->_frequency = _frequency;
}

// Gravity

PSGravityAffector* PSGravityAffector::create() { return ps::createAutoreleased<PSGravityAffector>(); }

void PSGravityAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    Vec3 toCentre = _derivedPosition - particle->position;
    float distanceSquared = ps::lengthSquared(toCentre);
    // A particle exactly at the centre has no direction of pull, and going on would divide by
    // zero.
    if (distanceSquared <= 0.0f) return;
    PSParticleSystem3D* technique = getTechnique();
    float scaleVelocity = technique ? technique->getParticleSystemScaleVelocity() : 1.0f;
    float force = scaleVelocity * _gravity * particle->mass * _mass / distanceSquared;
    // toCentre keeps its length, so the pull weakens with the distance rather than with its
    // square: at distance 2, a product of 8 gives a force of 2 and, before the time and
    // specialisation factors, a pull of 8 / 2 = 4.
    particle->direction += toCentre * (force * deltaTime * calculateAffectSpecialisationFactor(particle));
}

void PSGravityAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    static_cast<PSGravityAffector*>(affector)->_gravity = _gravity;
}

// Vortex

PSVortexAffector* PSVortexAffector::create() { return ps::createAutoreleased<PSVortexAffector>(); }

// Works out one rotation for the whole frame, about the axis as turned by the system. The angle is
// speed times deltaTime, so speed 2 over 0.05 gives 0.1. The speed is looked up by the system's
// running time, not by a particle's age.
void PSVortexAffector::preUpdateAffector(float deltaTime) {
    PSParticleSystem3D* technique = getTechnique();
    if (!technique) return;
    Vec3 axis = ps::normalized(ps::turn(technique->getDerivedOrientation(), _rotationVector));
    float speed = PSDynamicAttributeHelper::calculate(_dynRotationSpeed, technique->getTimeElapsedSinceStart());
    Quaternion::createFromAxisAngle(axis, speed * deltaTime, &_rotation);
    // The returned value is not needed here; updatePSAffector() reads _derivedPosition as its
    // pivot.
    getDerivedPosition();
}

void PSVortexAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    if (particle->freezed) return;
    Mat4 rotation = ps::rotationMatrix(_rotation);
    // Subtracting the pivot before the turn and adding it afterwards makes the particle circle the
    // affector instead of the origin. Direction and orientation are turned without the pivot, as
    // they are not places.
    particle->position = ps::turn(rotation, particle->position - _derivedPosition) + _derivedPosition;
    particle->direction = ps::turn(rotation, particle->direction);
    particle->orientation = ps::mul(_rotation, particle->orientation);
}

void PSVortexAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSVortexAffector*>(affector);
    target->_rotation = _rotation;
    target->_rotationVector = _rotationVector;
    target->setDynRotationSpeed(cloneDynamicAttribute(_dynRotationSpeed));
}

// Line

PSLineAffector* PSLineAffector::create() { return ps::createAutoreleased<PSLineAffector>(); }

void PSLineAffector::setMaxDeviation(float d) {
    _maxDeviation = d;
    // The scale counts by its vector length, so a scale of (1, 1, 1) multiplies by about 1.732 and
    // a deviation of 2 becomes 3.46. notifyRescaled() repeats this for a new scale.
    _scaledMaxDeviation = d * ps::length(_affectorScale);
}

void PSLineAffector::notifyRescaled(const Vec3& scale) { _scaledMaxDeviation = _maxDeviation * ps::length(scale); }

void PSLineAffector::preUpdateAffector(float deltaTime) {
    PSParticleSystem3D* technique = getTechnique();
    if (!technique) return;
    if (technique->getAliveParticleCount() > 0) {
        _timeSinceLastUpdate += deltaTime;
        if (_timeStep <= 0.0f) {
            // Without a positive step every frame deviates; reducing by it would never end.
            _update = true;
            _timeSinceLastUpdate = 0.0f;
        } else if (_timeSinceLastUpdate > _timeStep) {
            _update = true;
            // Taking the step off until no more than one step is left, in one go.
            float left = std::fmod(_timeSinceLastUpdate, _timeStep);
            // An exact multiple keeps one whole step instead of zero: 0.75 with a step of 0.25
            // leaves 0.25, so the next frame with a positive deltaTime is due again, while 0.35
            // with a step of 0.1 leaves about 0.05.
            _timeSinceLastUpdate = left > 0.0f ? left : _timeStep;
        }
    }
    technique->rotationOffset(_end);
}

void PSLineAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    PSParticleSystem3D* technique = getTechnique();
    if (!technique) return;
    technique->rotationOffset(particle->initialPosition);
    // On a due frame roughly half the particles deviate, each by its own draw. While _first is up,
    // the particle is passed over and only lowers the flag.
    if (_update && ps::randFraction() > 0.5f && !_first) {
        float x = ps::signedRandFraction();
        float y = ps::signedRandFraction();
        float z = ps::signedRandFraction();
        // The cross product with a random vector gives a random heading at right angles to _end,
        // so the deviation leads away from the line and not along it.
        Vec3 perpendicular = ps::normalized(ps::cross(_end, Vec3(x, y, z)));
        Vec3 target = particle->initialPosition + perpendicular * (_scaledMaxDeviation * ps::randFraction());
        // Blends towards the target: with a drift of 0.25, a coordinate of 4 and a target of 8
        // give 5. The two weights must add up to 1, or the position would be scaled as well.
        particle->position = particle->position * _oneMinusDrift + target * _drift;
        technique->rotationOffset(particle->position);
    }
    _first = false;
}

void PSLineAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSLineAffector*>(affector);
    target->_maxDeviation = _maxDeviation;
    // Recomputed from the target's own scale, since this affector's scaled value may belong to a
    // different one.
    target->_scaledMaxDeviation = _maxDeviation * ps::length(target->_affectorScale);
    target->_end = _end;
    target->_timeStep = _timeStep;
    target->_drift = _drift;
    target->_oneMinusDrift = _oneMinusDrift;
}

// Velocity scaling

PSScaleVelocityAffector* PSScaleVelocityAffector::create() { return ps::createAutoreleased<PSScaleVelocityAffector>(); }

void PSScaleVelocityAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    float length = ps::length(particle->direction);
    // A particle at rest has no heading to speed up along.
    if (length <= 0.0f) return;
    PSParticleSystem3D* technique = getTechnique();
    float t = _sinceStartSystem && technique ? technique->getTimeElapsedSinceStart() : particle->timeFraction;
    float ds = PSDynamicAttributeHelper::calculate(_dynScaleVelocity, t) * deltaTime;
    const Vec3& old = particle->direction;
    // Adds ds to the speed and keeps the heading: (3, 4, 0) has length 5, so a ds of 1 gives (3.6,
    // 4.8, 0) with length 6. A negative ds larger than the length reverses the particle.
    Vec3 next = old + old * (ds / length);
    if (_stopAtFlip) {
        auto flips = [](float before, float after) { return (after > 0 && before < 0) || (after < 0 && before > 0); };
        // Drops the whole change instead of stopping the particle: (3, 4, 0) with a ds of -6 would
        // become (-0.6, -0.8, 0), so (3, 4, 0) is kept.
        if (flips(old.x, next.x) || flips(old.y, next.y) || flips(old.z, next.z)) return;
    }
    particle->direction = next;
}

void PSScaleVelocityAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSScaleVelocityAffector*>(affector);
    target->setDynScaleVelocity(cloneDynamicAttribute(_dynScaleVelocity));
    target->_sinceStartSystem = _sinceStartSystem;
    target->_stopAtFlip = _stopAtFlip;
}

// Flock centring

PSFlockCenteringAffector* PSFlockCenteringAffector::create() {
    return ps::createAutoreleased<PSFlockCenteringAffector>();
}

// Averages the positions collected since the last call and then starts a new sum, so particles
// steer by the centre of the previous pass. Two particles at x = 0 and x = 4 are drawn towards 2
// in the next one. With nothing collected, the affector's own position stands in and a division by
// zero is avoided.
void PSFlockCenteringAffector::preUpdateAffector(float deltaTime) {
    _average = _count != 0.0f ? _sum / _count : getDerivedPosition();
    _sum = Vec3();
    _count = 0.0f;
}

void PSFlockCenteringAffector::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    _sum += particle->position;
    _count += 1.0f;
    particle->direction += (_average - particle->position) * deltaTime;
}

void PSFlockCenteringAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSFlockCenteringAffector*>(affector);
    target->_sum = _sum;
    target->_average = _average;
    target->_count = _count;
}

// Radius-only kinds

PSVelocityMatchingAffector* PSVelocityMatchingAffector::create() {
    return ps::createAutoreleased<PSVelocityMatchingAffector>();
}

void PSVelocityMatchingAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    static_cast<PSVelocityMatchingAffector*>(affector)->_radius = _radius;
}

PSCollisionAvoidanceAffector* PSCollisionAvoidanceAffector::create() {
    return ps::createAutoreleased<PSCollisionAvoidanceAffector>();
}

void PSCollisionAvoidanceAffector::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    static_cast<PSCollisionAvoidanceAffector*>(affector)->_radius = _radius;
}

// Particle follower

PSParticleFollower* PSParticleFollower::create() { return ps::createAutoreleased<PSParticleFollower>(); }

// Treats particles as a chain in processing order, pulling each one towards its predecessor. With
// a minimum of 10, a maximum of 100 and scale 1, a gap of 20 is multiplied by 0.5 and becomes 10.
// Gaps up to the minimum, or at the maximum and beyond, are left alone.
void PSParticleFollower::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    if (!_first) {
        float distance = particle->position.distance(_positionPreviousParticle);
        float scale = (_affectorScale.x + _affectorScale.y + _affectorScale.z) * 0.3333f;
        float minDistance = _minDistance * scale;
        if (distance > minDistance && distance < scale * _maxDistance) {
            particle->position =
                _positionPreviousParticle + (particle->position - _positionPreviousParticle) * (minDistance / distance);
        }
    }
    // Stored after the move, so the next particle follows the corrected position.
    _positionPreviousParticle = particle->position;
    _first = false;
}

void PSParticleFollower::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSParticleFollower*>(affector);
    target->_minDistance = _minDistance;
    target->_maxDistance = _maxDistance;
}

// Path follower

PSPathFollower* PSPathFollower::create() { return ps::createAutoreleased<PSPathFollower>(); }

// Adds only the stretch of the path covered in this frame, so the starting offset and movement
// from other sources are kept. With a lifetime of 4, 3 of it left and a deltaTime of 0.4, that is
// the stretch from 0.25 to 0.35. The lifetime must not be zero, and the cap at 1 keeps the last
// step on the path.
void PSPathFollower::updatePSAffector(PSParticle3D* particle, float deltaTime) {
    if (_spline.getNumPoints() == 0) return;
    float age = particle->totalTimeToLive - particle->timeToLive;
    float t0 = age / particle->totalTimeToLive;
    float t1 = std::min((age + deltaTime) / particle->totalTimeToLive, 1.0f);
    particle->position += ps::mul(_affectorScale, _spline.interpolate(t1) - _spline.interpolate(t0));
}

void PSPathFollower::copyAttributesTo(PSAffector* affector) {
    PSAffector::copyAttributesTo(affector);
    auto* target = static_cast<PSPathFollower*>(affector);
    // Without this check, copying onto itself would clear the points before they could be read.
    if (target == this) return;
    target->_spline.clear();
    for (unsigned short i = 0; i < _spline.getNumPoints(); ++i) target->_spline.addPoint(_spline.getPoint(i));
}

} // namespace ember
