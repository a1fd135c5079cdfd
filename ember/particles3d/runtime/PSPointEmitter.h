#pragma once

#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

// Emits at the emitter's derived position.
class PSPointEmitter : public PSEmitter {
public:
    static PSPointEmitter* create();
    PSPointEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override { PSEmitter::copyAttributesTo(emitter); }

public:
    PSPointEmitter() = default;

protected:
};

} // namespace ember
