/*
 * Picks a random start point in a box for a particle, turned by the technique's orientation and
 * offset by the emitter's derived position; copying carries the sizes and their halves across.
 */
#include "ember/particles3d/runtime/EMPSBoxEmitter.h"

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

EMPSBoxEmitter* EMPSBoxEmitter::create() { return ps::createAutoreleased<EMPSBoxEmitter>(); }
EMPSBoxEmitter* EMPSBoxEmitter::clone() { return ps::cloneOf(this); }

void EMPSBoxEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    // The cast is unchecked, so the target must itself be an EMPSBoxEmitter.
    auto* box = static_cast<EMPSBoxEmitter*>(emitter);
    box->_width = _width;
    box->_height = _height;
    box->_depth = _depth;
    box->_xRange = _xRange;
    box->_yRange = _yRange;
    box->_zRange = _zRange;
}

void EMPSBoxEmitter::initParticlePosition(PSParticle3D* particle) {
    PSParticleSystem3D* technique = getTechnique();
    Mat4 rotation = ps::rotationMatrix(technique ? technique->getDerivedOrientation() : Quaternion());
    // The return value is dropped; _derivedPosition is read further down, so this call has to come
    // first.
    getDerivedPosition();
    // Scaling precedes the turn, so it acts along the box's own axes: a fraction of -0.5 with
    // _xRange 50 and scale 2 gives x = -50.
    float x = ps::signedRandFraction() * _xRange * _emitterScale.x;
    float y = ps::signedRandFraction() * _yRange * _emitterScale.y;
    float z = ps::signedRandFraction() * _zRange * _emitterScale.z;
    particle->position = _derivedPosition + ps::turn(rotation, Vec3(x, y, z));
    particle->initialPosition = particle->position;
}

} // namespace ember
