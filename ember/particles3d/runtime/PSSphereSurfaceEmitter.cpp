/*
 * Places new particles on a sphere around the emitter and can send them straight outward. The
 * position step draws a random unit vector and keeps it, and the direction step reuses it, so
 * position has to be initialised before direction for the same particle.
 */
#include "ember/particles3d/runtime/PSSphereSurfaceEmitter.h"

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

PSSphereSurfaceEmitter* PSSphereSurfaceEmitter::create() { return ps::createAutoreleased<PSSphereSurfaceEmitter>(); }
PSSphereSurfaceEmitter* PSSphereSurfaceEmitter::clone() { return ps::cloneOf(this); }

void PSSphereSurfaceEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    static_cast<PSSphereSurfaceEmitter*>(emitter)->_radius = _radius;
}

void PSSphereSurfaceEmitter::initParticlePosition(PSParticle3D* particle) {
    PSParticleSystem3D* technique = getTechnique();
    Mat4 rotation = ps::rotationMatrix(technique ? technique->getDerivedOrientation() : Quaternion());
    float x = ps::signedRandFraction();
    float y = ps::signedRandFraction();
    float z = ps::signedRandFraction();
    _randomVector = Vec3(x, y, z);
    // Normalising puts the point on the surface instead of inside the volume.
    _randomVector.normalize();
    // The return value is dropped: the call is there to bring _derivedPosition up to date for the
    // next line.
    getDerivedPosition();
    // Scale and radius apply before the rotation, and the centre is added last. Radius 10 with a
    // scale of 2 gives an offset of length 20.
    particle->position = _derivedPosition + ps::turn(rotation, ps::mul(_emitterScale, _randomVector) * _radius);
    particle->initialPosition = particle->position;
}

void PSSphereSurfaceEmitter::initParticleDirection(PSParticle3D* particle) {
    if (!_autoDirection) {
        PSEmitter::initParticleDirection(particle);
        return;
    }
    float angle = generateAngle();
    // A zero angle keeps the exact outward vector; otherwise the direction deviates from it by the
    // generated angle.
    particle->direction = angle != 0.0f ? randomDeviant(_randomVector, _upVector, angle) : _randomVector;
    particle->initialDirection = particle->direction;
}

} // namespace ember
