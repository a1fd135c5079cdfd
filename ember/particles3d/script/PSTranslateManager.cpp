#include "ember/particles3d/script/PSTranslateManager.h"

#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

PSTranslateManager* PSTranslateManager::getInstance()
{
    static PSTranslateManager instance;
    return &instance;
}

PSScriptTranslator* PSTranslateManager::getTranslator(PSAbstractNode* node)
{
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object) return nullptr;
    const PSObjectAbstractNode* parent = psAsObject(object->parent);
    const std::string parentClass = parent ? parent->className : std::string();
    auto parentIs = [&](std::size_t a, std::size_t b) {
        return parent && (psKeywordIs(parentClass, a) || psKeywordIs(parentClass, b));
    };
    const std::string& name = object->className;
    constexpr std::size_t ALIAS = 43, SYSTEM = 46, TECHNIQUE = 59, RENDERER = 74, EMITTER = 85, AFFECTOR = 113,
                          OBSERVER = 120, HANDLER = 124, BEHAVIOUR = 125, MATERIAL = 26;
    if (psKeywordIs(name, SYSTEM)) return &_systemTranslator;
    if (psKeywordIs(name, MATERIAL)) return &_materialTranslator;
    if (psKeywordIs(name, TECHNIQUE)) return parentIs(SYSTEM, ALIAS) ? &_techniqueTranslator : nullptr;
    if (psKeywordIs(name, RENDERER)) return parentIs(TECHNIQUE, ALIAS) ? &_rendererTranslator : nullptr;
    if (psKeywordIs(name, EMITTER)) return parentIs(TECHNIQUE, ALIAS) ? &_emitterTranslator : nullptr;
    if (psKeywordIs(name, AFFECTOR)) return parentIs(TECHNIQUE, ALIAS) ? &_affectorTranslator : nullptr;
    if (psKeywordIs(name, BEHAVIOUR)) return parentIs(TECHNIQUE, ALIAS) ? &_behaviourTranslator : nullptr;
    if (psKeywordIs(name, OBSERVER)) return parentIs(TECHNIQUE, ALIAS) ? &_observerTranslator : nullptr;
    if (psKeywordIs(name, HANDLER)) return parentIs(OBSERVER, ALIAS) ? &_eventHandlerTranslator : nullptr;
    return nullptr;
}

void PSTranslateManager::translateParticleSystem(PSParticleSystem3D* system, const PSAbstractNodeList* nodes)
{
    if (!nodes) return;
    for (PSAbstractNode* node : *nodes) {
        _systemTranslator.setParticleSystem(system);
        _systemTranslator.translate(PSScriptCompiler::getInstance(), node);
    }
}

void PSTranslateManager::translateMaterialSystem(PSMaterialCache* materialCache, const PSAbstractNodeList* nodes)
{
    if (!nodes) return;
    for (PSAbstractNode* node : *nodes) {
        _materialTranslator.setMaterialCache(materialCache);
        _materialTranslator.translate(PSScriptCompiler::getInstance(), node);
    }
}

} // namespace ember
