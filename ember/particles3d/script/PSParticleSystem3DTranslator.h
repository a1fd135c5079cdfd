#pragma once

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

class PSParticleSystem3D;

// Fills the caller's system from a top-level named object.
class PSParticleSystem3DTranslator : public PSScriptTranslator {
public:
    void setParticleSystem(PSParticleSystem3D* system) { _system = system; }
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool isParticleSystemTranslator() const override { return true; }

private:
    PSParticleSystem3D* _system = nullptr;
};

} // namespace ember
