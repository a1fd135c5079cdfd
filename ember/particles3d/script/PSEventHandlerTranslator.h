/*
 * Declares the translators that build event handlers from a particle script.
 * PSEventHandlerTranslator processes a whole handler object, and PSEventHandlerManager supplies it
 * with a new handler and the kind translator that reads the handler's own properties. Kinds that
 * have nothing to configure return false from both hooks, and no kind accepts nested objects.
 */
#pragma once

#include <string>

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

class PSEventHandler;

// The translators of each event-handler kind.
class PSDoAffectorEventHandlerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSDoEnableComponentEventHandlerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Expiring takes no settings, so any property in the block is declined and left to the caller; the
// freeze and stop-system kinds work the same way.
class PSDoExpireEventHandlerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSDoFreezeEventHandlerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSDoPlacementParticleEventHandlerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSDoScaleEventHandlerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSDoStopSystemEventHandlerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Pairs each type string with a translator and a factory. The translators are held by value, so
// the pointers from getTranslator belong to the manager, while createEventHandler makes a new
// handler on each successful call. Adding a kind means a member here and a branch in both
// functions.
class PSEventHandlerManager {
public:
    static PSEventHandlerManager* getInstance();
    PSScriptTranslator* getTranslator(const std::string& type);
    PSEventHandler* createEventHandler(const std::string& type);

private:
    PSEventHandlerManager() = default;
    PSDoAffectorEventHandlerTranslator _doAffectorTranslator;
    PSDoEnableComponentEventHandlerTranslator _doEnableComponentTranslator;
    PSDoExpireEventHandlerTranslator _doExpireTranslator;
    PSDoFreezeEventHandlerTranslator _doFreezeTranslator;
    PSDoPlacementParticleEventHandlerTranslator _doPlacementParticleTranslator;
    PSDoScaleEventHandlerTranslator _doScaleTranslator;
    PSDoStopSystemEventHandlerTranslator _doStopSystemTranslator;
};

// Overrides translate itself rather than the child hooks, because it creates the object that the
// kind translators later fill.
class PSEventHandlerTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

private:
    // The handler most recently created by translate; it is overwritten for each object whose type
    // is known.
    PSEventHandler* _handler = nullptr;
};

} // namespace ember
