/*
 * Turns the event-handler objects of a particle script into PSEventHandler instances and fills
 * them from the properties in their blocks. PSEventHandlerTranslator::translate asks the manager
 * for the translator and a new handler of the object's type, attaches the handler to an enclosing
 * observer where there is one, and stores it as the object's context. The children are translated
 * after that, because each kind translator finds its handler through the parent's context. In
 * translateChildProperty, true means the property was taken, and false means it was unknown or its
 * value could not be read.
 */
#include "ember/particles3d/script/PSEventHandlerTranslator.h"

#include "ember/particles3d/runtime/PSEventHandlers.h"
#include "ember/particles3d/runtime/PSObserver.h"
#include "ember/particles3d/script/PSScriptReader.h"
#include "ember/particles3d/script/PSTranslatorHelpers.h"

namespace ember {

// The handler comes from the context of the enclosing object, so this works only once translate
// has stored it there. A value that fails to read leaves the handler's setting as it was.
bool PSDoAffectorEventHandlerTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* handler = psParentContext<PSDoAffectorEventHandler>(node);
    if (!prop || !handler) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_FORCE_AFFECTOR)) {
        std::string name;
        if (!read.word(&name)) return false;
        handler->setAffectorName(name);
        return true;
    }
    if (psIs(prop->name, KW_PRE_POST)) {
        bool flag;
        if (!read.boolean(&flag)) return false;
        handler->setPrePost(flag);
        return true;
    }
    return false;
}

bool PSDoEnableComponentEventHandlerTranslator::translateChildProperty(PSScriptCompiler* compiler,
                                                                       PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* handler = psParentContext<PSDoEnableComponentEventHandler>(node);
    if (!prop || !handler || !psIs(prop->name, KW_ENABLE_COMPONENT)) return false;
    // This checks only the upper limit; too few values are caught by the iterator tests below. The
    // expected order is component type, component name, then the enabled flag.
    if (!hasAtMostValues(compiler, prop, prop->name, 3)) return false;
    // Each value is stored as soon as it is read; a missing one stops there.
    auto it = prop->values.begin();
    std::string word;
    if (it == prop->values.end() || !getString(*it, &word)) return false;
    // A word that matches none of the four keywords leaves the component type unchanged, and
    // reading still goes on to the name and flag.
    if (psIs(word, KW_EMITTER_COMPONENT))
        handler->setComponentType(PSDoEnableComponentEventHandler::CT_EMITTER);
    else if (psIs(word, KW_AFFECTOR_COMPONENT))
        handler->setComponentType(PSDoEnableComponentEventHandler::CT_AFFECTOR);
    else if (psIs(word, KW_OBSERVER_COMPONENT))
        handler->setComponentType(PSDoEnableComponentEventHandler::CT_OBSERVER);
    else if (psIs(word, KW_TECHNIQUE_COMPONENT))
        handler->setComponentType(PSDoEnableComponentEventHandler::CT_TECHNIQUE);
    // The iterator advances before it is compared with the end, so it is never dereferenced past
    // the last value. With just two values, the type and name are set and the function returns
    // false here at the flag's turn, leaving the enabled state alone.
    if (++it == prop->values.end() || !getString(*it, &word)) return false;
    handler->setComponentName(word);
    bool flag;
    if (++it == prop->values.end() || !getBoolean(*it, &flag)) return false;
    handler->setEnabled(flag);
    return true;
}

bool PSDoPlacementParticleEventHandlerTranslator::translateChildProperty(PSScriptCompiler* compiler,
                                                                         PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* handler = psParentContext<PSDoPlacementParticleEventHandler>(node);
    if (!prop || !handler) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_FORCE_EMITTER)) {
        std::string name;
        if (!read.word(&name)) return false;
        handler->setForceEmitterName(name);
        return true;
    }
    if (psIs(prop->name, KW_NUMBER_OF_PARTICLES)) {
        unsigned int count;
        if (!read.uint(&count)) return false;
        handler->setNumberOfParticles(count);
        return true;
    }
    // The table order must match the keyword order, since entry i belongs to the keyword
    // KW_INHERIT_POSITION + i. For i = 2 that keyword sets inheritOrientation. A new inherit flag
    // therefore needs its keyword and its entry at the same offset, and a larger loop bound.
    bool* const inherits[] = {
        &handler->inheritPosition,      &handler->inheritDirection,     &handler->inheritOrientation,
        &handler->inheritTimeToLive,    &handler->inheritMass,          &handler->inheritTextureCoordinate,
        &handler->inheritColour,        &handler->inheritParticleWidth, &handler->inheritParticleHeight,
        &handler->inheritParticleDepth,
    };
    for (std::size_t i = 0; i < 10; ++i) {
        if (!psIs(prop->name, KW_INHERIT_POSITION + i)) continue;
        bool flag;
        if (!read.boolean(&flag)) return false;
        *inherits[i] = flag;
        return true;
    }
    return false;
}

bool PSDoScaleEventHandlerTranslator::translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSPropertyAbstractNode* prop = psAsProperty(node);
    auto* handler = psParentContext<PSDoScaleEventHandler>(node);
    if (!prop || !handler) return false;
    const PSScriptReader read{this, compiler, prop};
    if (psIs(prop->name, KW_SCALE_FRACTION)) {
        float fraction;
        if (!read.real(&fraction)) return false;
        handler->setScaleFraction(fraction);
        return true;
    }
    if (psIs(prop->name, KW_SCALE_TYPE)) {
        std::string word;
        if (!read.word(&word)) return false;
        // Either of two keywords selects each scale type. Unlike the component type above, an
        // unknown word is refused here, and the scale type stays as it was.
        if (psIs(word, KW_TIME_TO_LIVE, KW_ST_TIME_TO_LIVE))
            handler->setScaleType(PSDoScaleEventHandler::ST_TIME_TO_LIVE);
        else if (psIs(word, KW_VELOCITY, KW_ST_VELOCITY))
            handler->setScaleType(PSDoScaleEventHandler::ST_VELOCITY);
        else
            return false;
        return true;
    }
    return false;
}

// The single instance is built on the first call and lives until the program exits, so the
// translator pointers handed out by getTranslator stay valid for as long.
PSEventHandlerManager* PSEventHandlerManager::getInstance() {
    static PSEventHandlerManager instance;
    return &instance;
}

// The match is exact and case-sensitive. The returned translator is a member of the manager,
// shared by all handlers of that type, so callers must not delete it or keep per-object state in
// it.
PSScriptTranslator* PSEventHandlerManager::getTranslator(const std::string& type) {
    if (type == "DoAffector") return &_doAffectorTranslator;
    if (type == "DoEnableComponent") return &_doEnableComponentTranslator;
    if (type == "DoExpire") return &_doExpireTranslator;
    if (type == "DoFreeze") return &_doFreezeTranslator;
    if (type == "DoPlacementParticle") return &_doPlacementParticleTranslator;
    if (type == "DoScale") return &_doScaleTranslator;
    if (type == "DoStopSystem") return &_doStopSystemTranslator;
    return nullptr;
}

// Must cover the same type strings as getTranslator. Each kind translator asks the parent's
// context for its own handler class, so a mismatched pair would read properties into the wrong
// class.
PSEventHandler* PSEventHandlerManager::createEventHandler(const std::string& type) {
    if (type == "DoAffector") return PSDoAffectorEventHandler::create();
    if (type == "DoEnableComponent") return PSDoEnableComponentEventHandler::create();
    if (type == "DoExpire") return PSDoExpireEventHandler::create();
    if (type == "DoFreeze") return PSDoFreezeEventHandler::create();
    if (type == "DoPlacementParticle") return PSDoPlacementParticleEventHandler::create();
    if (type == "DoScale") return PSDoScaleEventHandler::create();
    if (type == "DoStopSystem") return PSDoStopSystemEventHandler::create();
    return nullptr;
}

// An unnamed object or an unknown type ends the work before a handler exists, so no context is set
// and the children are not visited. The object's name is the handler type, such as DoScale; the
// handler's own name comes from the first value.
void PSEventHandlerTranslator::translate(PSScriptCompiler* compiler, PSAbstractNode* node) {
    PSObjectAbstractNode* object = psAsObject(node);
    if (!object || object->name.empty()) return;
    const std::string& type = object->name;
    PSScriptTranslator* sub = PSEventHandlerManager::getInstance()->getTranslator(type);
    if (!sub) return;
    _handler = PSEventHandlerManager::getInstance()->createEventHandler(type);
    if (!_handler) return;
    _handler->setEventHandlerType(type);
    // Only an observer inside a technique or alias holds an observer: a top-level observer
    // object and an alias hold the system.
    const PSAbstractNode* parent = object->parent;
    if (parent && parent->parent) {
        if (auto* observer = psParentContextOfClass<PSObserver>(object, "observer"))
            observer->addEventHandler(_handler);
    }
    // The name is optional. If the first value is not a readable string, the result of getString
    // is ignored and the handler gets whatever the local string then holds.
    if (!object->values.empty()) {
        std::string name;
        getString(object->values.front(), &name);
        _handler->setName(name);
    }
    // This must come before the children are translated, since their translators look the handler
    // up through this context and return false without it.
    object->context = _handler;

    translateComponentChildren(compiler, object, sub);
}

} // namespace ember
