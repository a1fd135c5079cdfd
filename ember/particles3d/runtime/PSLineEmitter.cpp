/*
 * Places particles on a segment that starts at the emitter, either at random or in growing steps
 * from the start, and can shift them sideways. notifyRescaled() derives the scaled values that
 * placement reads, so it has to run after a setting changes. notifyStart() resets the stepping,
 * and calculateRequestedParticles() stops emission once the steps have used up the line.
 */
#include "ember/particles3d/runtime/PSLineEmitter.h"

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

PSLineEmitter* PSLineEmitter::create() { return ps::createAutoreleased<PSLineEmitter>(); }
PSLineEmitter* PSLineEmitter::clone() { return ps::cloneOf(this); }

void PSLineEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* line = static_cast<PSLineEmitter*>(emitter);
    // Only the unscaled settings are copied; the target derives its scaled ones in its own
    // notifyRescaled().
    line->setEnd(_end);
    line->setMinIncrement(_minIncrement);
    line->setMaxIncrement(_maxIncrement);
    line->setMaxDeviation(_maxDeviation);
}

void PSLineEmitter::setEnd(const Vec3& end) {
    _end = end;
    _length = ps::length(end);
}

void PSLineEmitter::notifyStart() {
    PSEmitter::notifyStart();
    // Without this reset, stepped emission would stay silent after the end had been reached once.
    _increment = 0.0f;
    _incrementsLeft = true;
    _first = true;
}

void PSLineEmitter::notifyRescaled(const Vec3& scale) {
    PSEmitter::notifyRescaled(scale);
    float scaleLength = ps::length(scale);
    _scaledEnd = ps::mul(_end, scale);
    _scaledMaxDeviation = _maxDeviation * scaleLength;
    _scaledMinIncrement = _minIncrement * scaleLength;
    // Holds the range above the minimum, not the maximum itself: 2 and 5 with a scale vector of
    // length 1 give 2 and 3. A result of zero or less selects random placement.
    _scaledMaxIncrement = (_maxIncrement - _minIncrement) * scaleLength;
    _scaledLength = ps::length(_scaledEnd);
}

unsigned int PSLineEmitter::calculateRequestedParticles(float timeElapsed) {
    unsigned int requested = PSEmitter::calculateRequestedParticles(timeElapsed);
    // The base is asked first even when its answer is then dropped.
    if (_scaledMaxIncrement > 0 && !_incrementsLeft) return 0;
    return requested;
}

void PSLineEmitter::initParticlePosition(PSParticle3D* particle) {
    if (_autoDirection || (_scaledMaxDeviation > 0.0f && !_first)) {
        float x = ps::signedRandFraction();
        float y = ps::signedRandFraction();
        float z = ps::signedRandFraction();
        // The cross product with a random vector gives a random direction at right angles to the
        // line. It is kept in a member because initParticleDirection() reuses it.
        _perpendicular = ps::normalized(ps::cross(_end, Vec3(x, y, z)));
    }
    float fraction;
    if (_scaledMaxIncrement <= 0.0f) {
        fraction = ps::randFraction();
    } else if (_first) {
        fraction = 0.0f;
    } else {
        // Steps add up: on a length of 10 with steps of 4, particles sit at 0, 0.4 and 0.8 of the
        // line, and the next sum, 12, ends the run.
        _increment += _scaledMinIncrement + ps::randFraction() * _scaledMaxIncrement;
        if (_increment >= _scaledLength) _incrementsLeft = false;
        fraction = _scaledLength != 0.0f ? _increment / _scaledLength : 0.0f;
    }
    getDerivedPosition();
    if (_scaledMaxDeviation > 0.0f && _incrementsLeft) {
        // With deviation in use, the first particle sits exactly on the start, even in random
        // mode.
        if (_first) {
            particle->position = _derivedPosition;
            particle->initialPosition = _derivedPosition;
        } else {
            Vec3 base = _derivedPosition + _scaledEnd * fraction;
            particle->position = base + _perpendicular * (_scaledMaxDeviation * ps::randFraction());
            // Keeps the point on the line, without the sideways shift.
            particle->initialPosition = base;
        }
    } else {
        particle->position = _derivedPosition + _scaledEnd * fraction;
        particle->initialPosition = particle->position;
    }
    _first = false;
}

void PSLineEmitter::initParticleDirection(PSParticle3D* particle) {
    if (!_autoDirection) {
        PSEmitter::initParticleDirection(particle);
        return;
    }
    float angle = generateAngle();
    // Relies on the _perpendicular chosen by initParticlePosition(), so the position has to be set
    // first. At angle 0 a shifted particle flies off in the direction of its shift.
    particle->direction = angle != 0.0f ? randomDeviant(_perpendicular, _upVector, angle) : _perpendicular;
    particle->initialDirection = particle->direction;
}

} // namespace ember
