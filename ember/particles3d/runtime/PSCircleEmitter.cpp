/*
 * Starts particles on the rim of a scaled, turned circle and can send them outward from its
 * centre. Setting a position stores the unscaled rim point in _x and _z, and the automatic
 * direction is built from these two, so the position has to be set first. Restarting returns the
 * stepping angle to its configured start.
 */
#include "ember/particles3d/runtime/PSCircleEmitter.h"

#include <cmath>

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

namespace {
constexpr double kTwoPi = 6.283185307179586;
} // namespace

PSCircleEmitter* PSCircleEmitter::create() { return ps::createAutoreleased<PSCircleEmitter>(); }
PSCircleEmitter* PSCircleEmitter::clone() { return ps::cloneOf(this); }

void PSCircleEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* circle = static_cast<PSCircleEmitter*>(emitter);
    circle->_radius = _radius;
    circle->_circleAngle = _circleAngle;
    circle->_originalCircleAngle = _originalCircleAngle;
    circle->_step = _step;
    circle->_random = _random;
    circle->_normal = _normal;
    circle->_orientation = _orientation;
}

void PSCircleEmitter::setNormal(const Vec3& normal) {
    _normal = normal;
    // The circle is laid out in the XZ plane, so its own normal is +Y and this is the turn from
    // there to the wanted normal. For (0, -1, 0) the X axis serves as the axis of the half turn.
    _orientation = getRotationTo(Vec3(0.0f, 1.0f, 0.0f), normal, Vec3(1.0f, 0.0f, 0.0f));
}

void PSCircleEmitter::notifyStart() {
    PSEmitter::notifyStart();
    _circleAngle = _originalCircleAngle;
}

void PSCircleEmitter::initParticlePosition(PSParticle3D* particle) {
    float angle;
    if (_random) {
        angle = static_cast<float>(randomRealBetween(0.0, kTwoPi));
    } else {
        float a = _step + _circleAngle;
        // With _circleAngle 6.25 and _step 0.1 the sum 6.35 passes a full turn and becomes about
        // 0.067.
        angle = static_cast<double>(a) > kTwoPi ? static_cast<float>(a - kTwoPi) : a;
        _circleAngle = angle;
    }
    _x = std::cos(angle);
    _z = std::sin(angle);
    PSParticleSystem3D* technique = getTechnique();
    Quaternion techniqueOrientation = technique ? technique->getDerivedOrientation() : Quaternion();
    Mat4 rotation = ps::rotationMatrix(ps::mul(techniqueOrientation, _orientation));
    // Called for its effect on _derivedPosition, which the next statement reads.
    getDerivedPosition();
    particle->position = _derivedPosition +
                         ps::turn(rotation, Vec3(_x * _radius * _emitterScale.x, 0.0f, _radius * _z * _emitterScale.z));
    particle->initialPosition = particle->position;
}

void PSCircleEmitter::initParticleDirection(PSParticle3D* particle) {
    if (!_autoDirection) {
        PSEmitter::initParticleDirection(particle);
        return;
    }
    float angle = generateAngle();
    Vec3 radial = ps::turn(_orientation, Vec3(_x, 0.0f, _z));
    particle->direction = angle != 0.0f ? randomDeviant(radial, _upVector, angle) : radial;
    particle->initialDirection = particle->direction;
}

} // namespace ember
