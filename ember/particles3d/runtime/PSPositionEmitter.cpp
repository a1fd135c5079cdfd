/*
 * Places new particles at listed offsets, scaled and added to the emitter's derived position. In
 * ordered mode the requested count is capped by the entries left, and placing a particle moves the
 * index on.
 */
#include "ember/particles3d/runtime/PSPositionEmitter.h"

#include <algorithm>

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

PSPositionEmitter* PSPositionEmitter::create() { return ps::createAutoreleased<PSPositionEmitter>(); }
PSPositionEmitter* PSPositionEmitter::clone() { return ps::cloneOf(this); }

void PSPositionEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* target = static_cast<PSPositionEmitter*>(emitter);
    target->_randomized = _randomized;
    // _index is not copied, so the target keeps its own place in the list.
    if (target != this) target->_positionList = _positionList;
}

void PSPositionEmitter::notifyStart() {
    PSEmitter::notifyStart();
    // Lets an ordered emitter run through its list again after a restart.
    _index = 0;
}

unsigned int PSPositionEmitter::calculateRequestedParticles(float timeElapsed) {
    if (_positionList.empty()) return 0;
    unsigned int requested = PSEmitter::calculateRequestedParticles(timeElapsed);
    if (_randomized) return requested;
    if (_index >= _positionList.size()) return 0;
    // With 10 positions, _index at 8 and 5 particles requested, 2 entries are left and 2 is
    // returned.
    auto left = static_cast<unsigned short>(_positionList.size() - _index);
    return std::min(static_cast<unsigned short>(requested), left);
}

void PSPositionEmitter::initParticlePosition(PSParticle3D* particle) {
    if (_positionList.empty()) return;
    if (_randomized) {
        auto i = static_cast<size_t>(ps::randFraction() * static_cast<float>(_positionList.size() - 1));
        particle->position = getDerivedPosition() + ps::mul(_emitterScale, _positionList[i]);
    } else if (_index < _positionList.size()) {
        particle->position = getDerivedPosition() + ps::mul(_emitterScale, _positionList[_index]);
        ++_index;
    }
    // Also reached when an ordered list is used up; the particle then keeps the position it came
    // with.
    particle->initialPosition = particle->position;
}

} // namespace ember
