#pragma once

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

class PSParticleSystem3D;

// Makes one technique per "technique" object and hangs it under the system.
class PSTechniqueTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

private:
    PSParticleSystem3D* _technique = nullptr;
};

} // namespace ember
