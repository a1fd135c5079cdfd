/*
 * Supplies the factory and clone calls of the point emitter; particle placement is inherited from
 * PSEmitter, so no further code is needed here.
 */
#include "ember/particles3d/runtime/PSPointEmitter.h"

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

PSPointEmitter* PSPointEmitter::create() { return ps::createAutoreleased<PSPointEmitter>(); }
PSPointEmitter* PSPointEmitter::clone() { return ps::cloneOf(this); }

} // namespace ember
