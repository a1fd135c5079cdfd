/*
 * Maps object nodes to shared translator instances and feeds node lists to the system and material
 * translators. An object's class picks the translator, and for most classes the parent's class
 * must fit too, so a misplaced object gives null and the caller decides what to do. The two list
 * functions skip that choice and hand over each node directly, after setting the translator's
 * target.
 */
#include "ember/particles3d/script/PSTranslateManager.h"

#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

PSTranslateManager* PSTranslateManager::getInstance() {
    static PSTranslateManager instance;
    return &instance;
}

PSScriptTranslator* PSTranslateManager::getTranslator(PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return nullptr;
    const PSObjectAbstractNode* parent = psAsObject(object->parent);
    const std::string parentClass = parent ? parent->className : std::string();
    // False without a parent, so the classes that use it never match at the top level.
    auto parentIs = [&](std::size_t a, std::size_t b) {
        return parent && (psKeywordIs(parentClass, a) || psKeywordIs(parentClass, b));
    };
    const std::string& name = object->className;
    // Systems and materials are taken wherever they stand; the classes below need a fitting
    // parent. An emitter directly under a system, for example, gives null.
    if (psKeywordIs(name, KW_SYSTEM)) return &_systemTranslator;
    if (psKeywordIs(name, KW_MATERIAL)) return &_materialTranslator;
    if (psKeywordIs(name, KW_TECHNIQUE)) return parentIs(KW_SYSTEM, KW_ALIAS) ? &_techniqueTranslator : nullptr;
    if (psKeywordIs(name, KW_RENDERER)) return parentIs(KW_TECHNIQUE, KW_ALIAS) ? &_rendererTranslator : nullptr;
    if (psKeywordIs(name, KW_EMITTER)) return parentIs(KW_TECHNIQUE, KW_ALIAS) ? &_emitterTranslator : nullptr;
    if (psKeywordIs(name, KW_AFFECTOR)) return parentIs(KW_TECHNIQUE, KW_ALIAS) ? &_affectorTranslator : nullptr;
    if (psKeywordIs(name, KW_BEHAVIOUR)) return parentIs(KW_TECHNIQUE, KW_ALIAS) ? &_behaviourTranslator : nullptr;
    if (psKeywordIs(name, KW_OBSERVER)) return parentIs(KW_TECHNIQUE, KW_ALIAS) ? &_observerTranslator : nullptr;
    if (psKeywordIs(name, KW_HANDLER)) return parentIs(KW_OBSERVER, KW_ALIAS) ? &_eventHandlerTranslator : nullptr;
    return nullptr;
}

void PSTranslateManager::translateParticleSystem(PSParticleSystem3D* system, const PSAbstractNodeList* nodes) {
    if (!nodes) return;
    for (PSAbstractNode* node : *nodes) {
        // Set again before each translate call, so each node starts with the given system as its
        // target.
        _systemTranslator.setParticleSystem(system);
        _systemTranslator.translate(PSScriptCompiler::getInstance(), node);
    }
}

void PSTranslateManager::translateMaterialSystem(PSMaterialCache* materialCache, const PSAbstractNodeList* nodes) {
    if (!nodes) return;
    for (PSAbstractNode* node : *nodes) {
        _materialTranslator.setMaterialCache(materialCache);
        _materialTranslator.translate(PSScriptCompiler::getInstance(), node);
    }
}

} // namespace ember
