#pragma once

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

class PSDynamicAttribute;

// Builds the dynamic attribute of an object such as "emission_rate dyn_random { ... }";
// the caller takes it from the node's context and owns it.
class PSDynamicAttributeTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

    // Translates node and hands back its attribute (owned by the caller), or null.
    static PSDynamicAttribute* build(PSScriptCompiler* compiler, PSAbstractNode* node);

private:
    PSDynamicAttribute* _dynamicAttribute = nullptr;
};

} // namespace ember
