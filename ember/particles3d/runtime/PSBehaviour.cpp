/*
 * Creates and clones per-particle behaviours, and lets a slave particle copy its master's
 * movement. Objects from create are autoreleased, so a caller that keeps one must retain it.
 */
#include "ember/particles3d/runtime/PSBehaviour.h"

#include <new>

#include "ember/particles3d/runtime/PSParticle3D.h"

namespace ember {

PSBehaviour* PSBehaviour::create() {
    auto* behaviour = new (std::nothrow) PSBehaviour();
    if (behaviour) behaviour->autorelease();
    return behaviour;
}

PSBehaviour* PSBehaviour::clone() {
    PSBehaviour* behaviour = create();
    if (behaviour) copyAttributesTo(behaviour);
    return behaviour;
}

void PSBehaviour::copyAttributesTo(PSBehaviour* behaviour) {
    behaviour->_particleSystem = _particleSystem;
    behaviour->_behaviourType = _behaviourType;
    behaviour->_behaviourScale = _behaviourScale;
}

PSSlaveBehaviour* PSSlaveBehaviour::create() {
    auto* behaviour = new (std::nothrow) PSSlaveBehaviour();
    if (behaviour) behaviour->autorelease();
    return behaviour;
}

void PSSlaveBehaviour::updateBehaviour(PSParticle3D* particle, float deltaTime) {
    // An expired master is no longer followed, and the slave keeps the position and direction it
    // last had.
    if (!masterParticle || masterParticle->hasEventFlags(PSParticle3D::PEF_EXPIRED)) return;
    particle->position = masterParticle->position;
    particle->direction = masterParticle->direction;
}

PSSlaveBehaviour* PSSlaveBehaviour::clone() {
    PSSlaveBehaviour* behaviour = create();
    // masterParticle is not among the copied attributes, so a clone leaves its particle alone
    // until a master is assigned.
    if (behaviour) copyAttributesTo(behaviour);
    return behaviour;
}

} // namespace ember
