/*
 * Carries out the actions that particle events trigger: running an affector, switching a component
 * on or off, changing, expiring or freezing a particle, stopping the system, or emitting more
 * particles. Handlers that act on a named component look it up through searchComponent, first in
 * the technique they were called with and then among the techniques of the parent system. A name
 * that isn't found makes the handler do nothing. Most handlers keep no state between calls, but
 * the placement handler caches its emitter, listens to the technique that holds it, and passes the
 * current particle to its own callback during a forced emission.
 */
#include "ember/particles3d/runtime/PSEventHandlers.h"

#include "ember/particles3d/runtime/PSAffector.h"
#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/PSEmitter.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

namespace {
// Asks the given technique first, so a local component wins over one of the same name elsewhere.
// After that the parent's children are asked in order and the first match is returned. With
// techniques A, B and C, a call from B for a name that both A and C have returns A's component.
// holder is written only on success, so a caller should start it at null.
template <typename T, typename Find>
T* searchComponent(PSParticleSystem3D* technique, Find find, PSParticleSystem3D** holder) {
    if (!technique) return nullptr;
    if (T* found = find(technique)) {
        if (holder) *holder = technique;
        return found;
    }
    // A technique without a parent system has no siblings to search, so the lookup ends with its
    // own components.
    PSParticleSystem3D* system = technique->getParentParticleSystem();
    if (!system) return nullptr;
    // By index rather than over a copy: handlers run per particle and must not allocate.
    const Vector<Node*>& children = system->getChildren();
    // The list is used by reference, so find must not add or remove children while the loop runs.
    // The starting technique can come up here again; as it has already failed to match, a second
    // query changes nothing.
    for (size_t i = 0; i < children.size(); ++i) {
        // A system's children are plain nodes and needn't be techniques, so the others are
        // skipped.
        auto* candidate = dynamic_cast<PSParticleSystem3D*>(children.at(i));
        if (!candidate) continue;
        if (T* found = find(candidate)) {
            if (holder) *holder = candidate;
            return found;
        }
    }
    return nullptr;
}
} // namespace

PSAffector* findAffectorForEvent(PSParticleSystem3D* technique, const std::string& name) {
    return searchComponent<PSAffector>(
        technique, [&](PSParticleSystem3D* t) { return t->getAffector(name); }, nullptr);
}

// Unlike the other two lookups, this one can report which technique holds the match. The placement
// handler needs that, because it must force the emission on that technique and not on the one that
// raised the event.
PSEmitter* findEmitterForEvent(PSParticleSystem3D* technique, const std::string& name, PSParticleSystem3D** holder) {
    return searchComponent<PSEmitter>(
        technique, [&](PSParticleSystem3D* t) { return t->getEmitter(name); }, holder);
}

PSObserver* findObserverForEvent(PSParticleSystem3D* technique, const std::string& name) {
    return searchComponent<PSObserver>(
        technique, [&](PSParticleSystem3D* t) { return t->getObserver(name); }, nullptr);
}

// Affector

PSDoAffectorEventHandler* PSDoAffectorEventHandler::create() {
    return ps::createAutoreleased<PSDoAffectorEventHandler>();
}

void PSDoAffectorEventHandler::handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) {
    if (!particle) return;
    PSAffector* affector = findAffectorForEvent(particleSystem, _affectorName);
    if (!affector) return;
    // With _prePost set, the affector's pre and post steps surround this single update. They run
    // once per handled particle: three particles passed to this handler give three pre and three
    // post calls. The affector's enabled flag isn't read here.
    if (_prePost) affector->preUpdateAffector(timeElapsed);
    affector->updatePSAffector(particle, timeElapsed);
    if (_prePost) affector->postUpdateAffector(timeElapsed);
}

void PSDoAffectorEventHandler::copyAttributesTo(PSEventHandler* eventHandler) {
    PSEventHandler::copyAttributesTo(eventHandler);
    // The cast is unchecked, so the target must really be of this class. The same holds for the
    // other copyAttributesTo methods here.
    auto* target = static_cast<PSDoAffectorEventHandler*>(eventHandler);
    target->_affectorName = _affectorName;
    target->_prePost = _prePost;
}

// Enable component

PSDoEnableComponentEventHandler* PSDoEnableComponentEventHandler::create() {
    return ps::createAutoreleased<PSDoEnableComponentEventHandler>();
}

void PSDoEnableComponentEventHandler::handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle,
                                             float timeElapsed) {
    if (!particleSystem) return;
    switch (_componentType) {
        case CT_TECHNIQUE: {
            PSParticleSystem3D* system = particleSystem->getParentParticleSystem();
            if (!system) return;
            Vector<Node*> children = system->getChildren();
            for (Node* child : children) {
                auto* technique = dynamic_cast<PSParticleSystem3D*>(child);
                // Techniques are matched by name among all children of the parent, the calling one
                // included. Only the first match is switched, so a later technique with the same
                // name keeps its state.
                if (technique && technique->getName() == _componentName) {
                    technique->setEnabled(_enabled);
                    return;
                }
            }
            break;
        }
        // Emitters, affectors and observers go through the shared lookup instead, so one in the
        // calling technique is preferred to one of the same name in a sibling.
        case CT_EMITTER:
            if (PSEmitter* emitter = findEmitterForEvent(particleSystem, _componentName)) emitter->setEnabled(_enabled);
            break;
        case CT_AFFECTOR:
            if (PSAffector* affector = findAffectorForEvent(particleSystem, _componentName))
                affector->_isEnabled = _enabled;
            break;
        case CT_OBSERVER:
            if (PSObserver* observer = findObserverForEvent(particleSystem, _componentName))
                observer->setEnabled(_enabled);
            break;
        // The type is stored as a plain int, so a value outside the enum can arrive here and is
        // ignored.
        default:
            break;
    }
}

void PSDoEnableComponentEventHandler::copyAttributesTo(PSEventHandler* eventHandler) {
    PSEventHandler::copyAttributesTo(eventHandler);
    auto* target = static_cast<PSDoEnableComponentEventHandler*>(eventHandler);
    target->_componentName = _componentName;
    target->_componentType = _componentType;
    target->_enabled = _enabled;
}

// Expire, freeze, stop

PSDoExpireEventHandler* PSDoExpireEventHandler::create() { return ps::createAutoreleased<PSDoExpireEventHandler>(); }

void PSDoExpireEventHandler::handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) {
    // Sets the remaining life to zero but doesn't remove the particle, so the pointer stays usable
    // for the caller.
    if (particle) particle->timeToLive = 0.0f;
}

PSDoFreezeEventHandler* PSDoFreezeEventHandler::create() { return ps::createAutoreleased<PSDoFreezeEventHandler>(); }

void PSDoFreezeEventHandler::handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) {
    // The flag is only ever set by this handler, so thawing a particle is left to other code.
    if (particle) particle->freezed = true;
}

PSDoStopSystemEventHandler* PSDoStopSystemEventHandler::create() {
    return ps::createAutoreleased<PSDoStopSystemEventHandler>();
}

void PSDoStopSystemEventHandler::handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) {
    // Stops the parent system and not just the technique that raised the event. A technique
    // without a parent is left running. The particle isn't used, so it may be null.
    if (particleSystem && particleSystem->getParentParticleSystem())
        particleSystem->getParentParticleSystem()->stopParticleSystem();
}

// Scale

PSDoScaleEventHandler* PSDoScaleEventHandler::create() { return ps::createAutoreleased<PSDoScaleEventHandler>(); }

void PSDoScaleEventHandler::handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) {
    if (!particle) return;
    // The signs differ: a positive fraction shortens life but raises speed. With a fraction of 0.2
    // and 0.5 elapsed, a life of 10 becomes 10 * 0.9 = 9, and a direction is multiplied by 1.1.
    // Repeated calls compound, so the next one gives 8.1. Once fraction times elapsed time passes
    // 1, the life turns negative.
    if (_scaleType == ST_TIME_TO_LIVE)
        particle->timeToLive *= 1.0f - _scaleFraction * timeElapsed;
    else if (_scaleType == ST_VELOCITY)
        particle->direction *= 1.0f + _scaleFraction * timeElapsed;
}

void PSDoScaleEventHandler::copyAttributesTo(PSEventHandler* eventHandler) {
    PSEventHandler::copyAttributesTo(eventHandler);
    auto* target = static_cast<PSDoScaleEventHandler*>(eventHandler);
    target->_scaleFraction = _scaleFraction;
    target->_scaleType = _scaleType;
}

// Placement

PSDoPlacementParticleEventHandler* PSDoPlacementParticleEventHandler::create() {
    return ps::createAutoreleased<PSDoPlacementParticleEventHandler>();
}

PSDoPlacementParticleEventHandler::~PSDoPlacementParticleEventHandler() {
    // The technique holds a plain pointer to this listener, so it has to be withdrawn before the
    // handler goes. _system is null if no emitter was found or the technique has already gone.
    if (_system) _system->removeListener(this);
}

void PSDoPlacementParticleEventHandler::listenedSystemDestroyed(PSParticleSystem3D* particleSystem) {
    if (particleSystem != _system) return;
    // Both pointers are dropped together, since the emitter was found in that technique. _found
    // stays true, so later calls to handle return early instead of searching again.
    _system = nullptr;
    _forceEmitter = nullptr;
}

void PSDoPlacementParticleEventHandler::handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle,
                                               float timeElapsed) {
    if (!particle) return;
    // The search is repeated on each call until it succeeds; after that the result is kept, which
    // spares a lookup per particle.
    if (!_found) {
        PSParticleSystem3D* holder = nullptr;
        PSEmitter* emitter = findEmitterForEvent(particleSystem, _forceEmitterName, &holder);
        if (!emitter) return;
        _system = holder;
        _forceEmitter = emitter;
        // Listens to the technique that holds the emitter, which may be a sibling of the one
        // passed in, because that is where the new particles will be reported.
        _system->addListener(this);
        _found = true;
    }
    // The technique it found may have gone since.
    if (!_system || !_forceEmitter) return;
    // Hands the source particle to particleEmitted, which runs as a callback and has no parameter
    // for it. It is cleared straight after the forced emission, so particles the emitter produces
    // at other times aren't altered and no stale pointer is left behind.
    _baseParticle = particle;
    _system->forceEmission(_forceEmitter, _numberOfParticles);
    _baseParticle = nullptr;
}

void PSDoPlacementParticleEventHandler::particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) {
    // Lets through only particles made during a forced emission, and of those only the ones from
    // the chosen emitter, as the technique may report others.
    if (!_baseParticle || particle->parentEmitter != _forceEmitter) return;
    const PSParticle3D* base = _baseParticle;
    bool bothVisual =
        base->particleType == PSParticle3D::PT_VISUAL && particle->particleType == PSParticle3D::PT_VISUAL;
    if (inheritPosition) {
        particle->position = base->position;
        // The start position is the source's current place, not the place where the source itself
        // was born.
        particle->initialPosition = base->position;
    }
    if (inheritDirection) {
        particle->direction = base->direction;
        // The initial direction comes from the source's current direction, while the length and
        // velocity values below come from its initial ones.
        particle->initialDirection = base->direction;
        particle->initialDirectionLength = base->initialDirectionLength;
        particle->initialVelocity = base->initialVelocity;
        particle->initialScaledDirectionLength = base->initialScaledDirectionLength;
    }
    if (inheritOrientation && bothVisual) {
        particle->orientation = base->orientation;
        particle->initialOrientation = base->initialOrientation;
    }
    if (inheritTimeToLive) {
        // Remaining and total life are copied together with the fraction, so the new particle
        // joins the source partway through. If the source has 2 of 5 left, the new one also starts
        // with 2 of 5.
        particle->timeToLive = base->timeToLive;
        particle->totalTimeToLive = base->totalTimeToLive;
        particle->timeFraction = base->timeFraction;
    }
    if (inheritMass) particle->mass = base->mass;
    if (inheritTextureCoordinate && bothVisual) {
        particle->textureAnimationTimeStep = base->textureAnimationTimeStep;
        particle->textureAnimationTimeStepCount = base->textureAnimationTimeStepCount;
        particle->textureCoordsCurrent = base->textureCoordsCurrent;
        particle->textureAnimationDirectionUp = base->textureAnimationDirectionUp;
    }
    if (inheritColour && bothVisual) {
        particle->color = base->color;
        particle->initialColor = base->initialColor;
    }
    // Each line replaces one dimension and passes the particle's other two back, so the flags
    // combine. A 1 x 1 x 1 particle with a 4 x 6 x 8 source and the width and depth flags becomes
    // 4 x 1 x 1, then 4 x 1 x 8.
    if (inheritParticleWidth && bothVisual) particle->setOwnDimensions(base->width, particle->height, particle->depth);
    if (inheritParticleHeight && bothVisual) particle->setOwnDimensions(particle->width, base->height, particle->depth);
    if (inheritParticleDepth && bothVisual) particle->setOwnDimensions(particle->width, particle->height, base->depth);
}

void PSDoPlacementParticleEventHandler::copyAttributesTo(PSEventHandler* eventHandler) {
    PSEventHandler::copyAttributesTo(eventHandler);
    auto* target = static_cast<PSDoPlacementParticleEventHandler*>(eventHandler);
    // Only settings are copied. The cached technique, emitter and found flag stay behind, so a
    // copy does its own search and registers itself as a listener; a copied _system would point to
    // a technique that doesn't know the new handler.
    target->_forceEmitterName = _forceEmitterName;
    target->_numberOfParticles = _numberOfParticles;
    target->_alwaysEnabled = _alwaysEnabled;
    target->inheritPosition = inheritPosition;
    target->inheritDirection = inheritDirection;
    target->inheritOrientation = inheritOrientation;
    target->inheritTimeToLive = inheritTimeToLive;
    target->inheritMass = inheritMass;
    target->inheritTextureCoordinate = inheritTextureCoordinate;
    target->inheritColour = inheritColour;
    target->inheritParticleWidth = inheritParticleWidth;
    target->inheritParticleHeight = inheritParticleHeight;
    target->inheritParticleDepth = inheritParticleDepth;
}

} // namespace ember
