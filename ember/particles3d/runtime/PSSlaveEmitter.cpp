/*
 * Emits a particle for each matching particle of another technique in the same parent system.
 * Preparing finds that technique by name and registers this emitter as its listener. Each accepted
 * event stores the master particle's position and direction, then forces one emission, during
 * which the init methods read the stored values. The emitter stays disabled outside that short
 * window.
 */
#include "ember/particles3d/runtime/PSSlaveEmitter.h"

#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"

namespace ember {

PSSlaveEmitter* PSSlaveEmitter::create() { return ps::createAutoreleased<PSSlaveEmitter>(); }
PSSlaveEmitter* PSSlaveEmitter::clone() { return ps::cloneOf(this); }

PSSlaveEmitter::~PSSlaveEmitter() { withdraw(); }

// The target must be a PSSlaveEmitter because of the static cast. The registration is not copied;
// a copy makes its own in prepare.
void PSSlaveEmitter::copyAttributesTo(PSEmitter* emitter) {
    PSEmitter::copyAttributesTo(emitter);
    auto* slave = static_cast<PSSlaveEmitter*>(emitter);
    slave->_masterTechniqueName = _masterTechniqueName;
    slave->_masterEmitterName = _masterEmitterName;
    slave->_masterEmitterNameSet = _masterEmitterNameSet;
}

void PSSlaveEmitter::notifyStart() {
    PSEmitter::notifyStart();
    setEnabled(false);
}

PSParticleSystem3D* PSSlaveEmitter::findMasterTechnique() const {
    PSParticleSystem3D* technique = getTechnique();
    PSParticleSystem3D* system = technique ? technique->getParentParticleSystem() : nullptr;
    if (!system) return nullptr;
    // Works on a copy of the child list.
    Vector<Node*> children = system->getChildren();
    for (Node* child : children) {
        // The first child with the name decides. If it is not a particle system the result is
        // null, and later children are not tried.
        if (child->getName() == _masterTechniqueName) return dynamic_cast<PSParticleSystem3D*>(child);
    }
    return nullptr;
}

void PSSlaveEmitter::withdraw() {
    // Clearing the pointer makes a second call do nothing, so unPrepare followed by the destructor
    // is fine.
    if (_registeredWith) _registeredWith->removeListener(this);
    _registeredWith = nullptr;
}

void PSSlaveEmitter::prepare() {
    PSEmitter::prepare();
    PSParticleSystem3D* technique = getTechnique();
    if (!technique || !technique->getParentParticleSystem()) return;
    if (PSParticleSystem3D* master = findMasterTechnique()) {
        // Leaves the former master first, since _registeredWith can remember just one and events
        // from the old one would keep coming.
        if (master != _registeredWith) withdraw();
        master->addListener(this);
        _registeredWith = master;
    }
    _isEnabled = false;
}

void PSSlaveEmitter::unPrepare() {
    PSEmitter::unPrepare();
    withdraw();
}

void PSSlaveEmitter::listenedSystemDestroyed(PSParticleSystem3D* particleSystem) {
    // The system is going away, so the pointer is dropped without calling removeListener on it.
    // Otherwise withdraw would later use a dead object.
    if (particleSystem == _registeredWith) _registeredWith = nullptr;
}

void PSSlaveEmitter::particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) {
    // With a master name set, a particle without a parent emitter is rejected too. Without one,
    // every emitted particle of the technique passes.
    if (_masterEmitterNameSet && (!particle->parentEmitter || particle->parentEmitter->getName() != _masterEmitterName))
        return;
    _masterPosition = particle->position;
    _masterDirection = particle->direction;
    _masterParticle = particle;
    // Must be set before forceEmission and cleared after it, so that just this one particle comes
    // out.
    _isEnabled = true;
    if (PSParticleSystem3D* technique = getTechnique()) technique->forceEmission(this, 1);
    _isEnabled = false;
}

void PSSlaveEmitter::initParticlePosition(PSParticle3D* particle) {
    particle->position = _masterPosition;
    particle->initialPosition = _masterPosition;
}

void PSSlaveEmitter::initParticleDirection(PSParticle3D* particle) {
    particle->direction = _masterDirection;
    particle->initialDirection = _masterDirection;
    particle->initialDirectionLength = ps::length(_masterDirection);
    for (PSBehaviour* behaviour : particle->behaviours) {
        // The type string is what justifies the static cast. The behaviour then learns which
        // particle to follow.
        if (behaviour->getBehaviourType() == "Slave")
            static_cast<PSSlaveBehaviour*>(behaviour)->masterParticle = _masterParticle;
    }
}

} // namespace ember
