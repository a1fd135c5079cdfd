/*
 * Pairs a singleton that resolves behaviour type names with the translator that handles one
 * behaviour block. The kind translator lives inside the singleton by value, so callers of
 * getTranslator must not delete what they get.
 */
#pragma once

#include <string>

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

class PSBehaviour;

// A slave behaviour has no script properties.
class PSSlaveBehaviourTranslator : public PSScriptTranslator {
public:
    // False means not handled, which leaves the node to the caller.
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSBehaviourManager {
public:
    static PSBehaviourManager* getInstance();
    PSScriptTranslator* getTranslator(const std::string& type);
    PSBehaviour* createBehaviour(const std::string& type);

private:
    PSBehaviourManager() = default;
    PSSlaveBehaviourTranslator _slaveBehaviourTranslator;
};

class PSBehaviourTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

private:
    PSBehaviour* _behaviour = nullptr;
};

} // namespace ember
