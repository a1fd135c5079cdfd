/*
 * Turns a behaviour block into a runtime behaviour. "Slave" is the one type known; any other name,
 * or an empty one, ends the translation with nothing created. The behaviour is given to the
 * enclosing particle system as a template and becomes the node's context before the children are
 * walked.
 */
#include "ember/particles3d/script/PSBehaviourTranslator.h"

#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

PSBehaviourManager* PSBehaviourManager::getInstance() {
    static PSBehaviourManager instance;
    return &instance;
}

PSScriptTranslator* PSBehaviourManager::getTranslator(const std::string& type) {
    return type == "Slave" ? &_slaveBehaviourTranslator : nullptr;
}

PSBehaviour* PSBehaviourManager::createBehaviour(const std::string& type) {
    return type == "Slave" ? PSSlaveBehaviour::create() : nullptr;
}

void PSBehaviourTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object || object->name.empty()) return;
    const std::string& type = object->name;
    PSScriptTranslator* sub = PSBehaviourManager::getInstance()->getTranslator(type);
    if (!sub) return;
    _behaviour = PSBehaviourManager::getInstance()->createBehaviour(type);
    if (!_behaviour) return;
    _behaviour->setBehaviourType(type);
    if (PSParticleSystem3D* technique = psParentContext<PSParticleSystem3D>(object))
        technique->addBehaviourTemplate(_behaviour);
    object->context = _behaviour;

    // No generic reader is passed here, and the slave translator declines every property and
    // object it is offered.
    translateComponentChildren(compiler, object, sub);
}

} // namespace ember
