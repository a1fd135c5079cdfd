#pragma once

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

class PSRender;

// Makes the renderer of a technique from a "renderer" object, with the material's texture.
class PSRendererTranslator : public PSScriptTranslator {
public:
    // More segments than a beam record holds, and chains shorter than two elements, are
    // clamped at translation.
    static constexpr unsigned int MAX_BEAM_SEGMENTS = 100;
    static constexpr unsigned int MIN_CHAIN_ELEMENTS = 2;

    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

private:
    PSRender* _renderer = nullptr;
};

} // namespace ember
