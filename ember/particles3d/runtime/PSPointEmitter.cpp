#include "ember/particles3d/runtime/PSPointEmitter.h"

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

namespace {
template <typename T>
T* make() {
    return ps::createAutoreleased<T>();
}
template <typename T>
T* cloneOf(T* source) {
    T* copy = T::create();
    if (copy) source->copyAttributesTo(copy);
    return copy;
}
} // namespace

PSPointEmitter* PSPointEmitter::create() { return make<PSPointEmitter>(); }
PSPointEmitter* PSPointEmitter::clone() { return cloneOf(this); }

} // namespace ember
