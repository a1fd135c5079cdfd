/*
 * Runs one affector on one particle at a time and supplies the helpers its subclasses use. A
 * particle goes through process, which may skip the main update depending on the name of the
 * emitter it came from. The derived position and the age-based factor are computed on demand from
 * the technique and the particle, so they follow the current state of both.
 */
#include "ember/particles3d/runtime/PSAffector.h"

#include <algorithm>

#include "ember/particles3d/runtime/PSEmitter.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

// Unchecked downcast: the affector must belong to a PSParticleSystem3D or to none, in which case
// null comes back.
PSParticleSystem3D* PSAffector::getTechnique() const { return static_cast<PSParticleSystem3D*>(_particleSystem); }

void PSAffector::process(PSParticle3D* particle, float delta, bool firstParticle) {
    // Runs before the exclusion test, so per-pass work here still happens when the first particle
    // comes from an excluded emitter.
    if (firstParticle) firstParticleUpdate(particle, delta);
    // A particle without a parent emitter can't be matched by name and is always updated.
    if (!_excludedEmitters.empty() && particle->parentEmitter) {
        const std::string& emitterName = particle->parentEmitter->getName();
        if (std::find(_excludedEmitters.begin(), _excludedEmitters.end(), emitterName) != _excludedEmitters.end())
            return;
    }
    updatePSAffector(particle, delta);
}

const Vec3& PSAffector::getDerivedPosition() {
    if (PSParticleSystem3D* technique = getTechnique()) {
        // The offset is scaled, then turned, then moved: (1, 0, 0) with scale 2 becomes (2, 0, 0)
        // before the rotation. Without a technique the local position is used unscaled.
        _derivedPosition = technique->getDerivedPosition() +
                           ps::turn(technique->getDerivedOrientation(), ps::mul(_position, _affectorScale));
    } else {
        _derivedPosition = _position;
    }
    return _derivedPosition;
}

// For a timeFraction of 0.25 the increasing mode gives 0.25 and the decreasing one 0.75; a null
// particle or the default mode gives a neutral 1.
float PSAffector::calculateAffectSpecialisationFactor(const PSParticle3D* particle) const {
    if (!particle) return 1.0f;
    switch (_affectSpecialisation) {
        case AFSP_TTL_INCREASE:
            return particle->timeFraction;
        case AFSP_TTL_DECREASE:
            return 1.0f - particle->timeFraction;
        default:
            return 1.0f;
    }
}

void PSAffector::addEmitterToExclude(const std::string& emitterName) {
    // Keeps names unique, which is why removal can stop after erasing one match.
    if (std::find(_excludedEmitters.begin(), _excludedEmitters.end(), emitterName) == _excludedEmitters.end())
        _excludedEmitters.push_back(emitterName);
}

void PSAffector::removeEmitterToExclude(const std::string& emitterName) {
    auto it = std::find(_excludedEmitters.begin(), _excludedEmitters.end(), emitterName);
    if (it != _excludedEmitters.end()) _excludedEmitters.erase(it);
}

void PSAffector::copyAttributesTo(PSAffector* affector) {
    affector->_name = _name;
    affector->_affectorType = _affectorType;
    affector->_position = _position;
    affector->_isEnabled = _isEnabled;
    // Only the pointer is copied, so the copy refers to the same particle system as the source.
    affector->_particleSystem = _particleSystem;
    affector->_affectorScale = _affectorScale;
    affector->_affectSpecialisation = _affectSpecialisation;
    affector->_excludedEmitters = _excludedEmitters;
}

} // namespace ember
