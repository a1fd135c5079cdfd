/*
 * Keeps one translator of each kind inside a single shared manager and hands out pointers to them.
 * The handler of a nested object is looked up with getTranslator, while whole node lists enter
 * through the two translate functions.
 */
#pragma once

#include "ember/particles3d/script/PSAbstractNode.h"
#include "ember/particles3d/script/PSAffectorTranslator.h"
#include "ember/particles3d/script/PSBehaviourTranslator.h"
#include "ember/particles3d/script/PSEmitterTranslator.h"
#include "ember/particles3d/script/PSEventHandlerTranslator.h"
#include "ember/particles3d/script/PSMaterialTranslator.h"
#include "ember/particles3d/script/PSObserverTranslator.h"
#include "ember/particles3d/script/PSParticleSystem3DTranslator.h"
#include "ember/particles3d/script/PSRendererTranslator.h"
#include "ember/particles3d/script/PSTechniqueTranslator.h"

namespace ember {

class PSMaterialCache;
class PSParticleSystem3D;

// Picks the translator of an object node from its class keyword and its parent's.
class PSTranslateManager {
public:
    static PSTranslateManager* getInstance();

    virtual ~PSTranslateManager() = default;
    // The pointer stays owned by the manager and must not be deleted; null means that no
    // translator fits the node in its place.
    virtual PSScriptTranslator* getTranslator(PSAbstractNode* node);

    void translateParticleSystem(PSParticleSystem3D* system, const PSAbstractNodeList* nodes);
    void translateMaterialSystem(PSMaterialCache* materialCache, const PSAbstractNodeList* nodes);

private:
    // Private, so getInstance is the way to obtain the manager.
    PSTranslateManager() = default;

    // Each translator serves all nodes of its kind, so a member it sets for one node is still set
    // when the next arrives.
    PSParticleSystem3DTranslator _systemTranslator;
    PSTechniqueTranslator _techniqueTranslator;
    PSRendererTranslator _rendererTranslator;
    PSEmitterTranslator _emitterTranslator;
    PSAffectorTranslator _affectorTranslator;
    EMPSMaterialTranslator _materialTranslator;
    PSEventHandlerTranslator _eventHandlerTranslator;
    PSObserverTranslator _observerTranslator;
    PSBehaviourTranslator _behaviourTranslator;
};

} // namespace ember
