/*
 * Gives script renderers optional hooks that do nothing by default, and leaves clone() for the
 * concrete renderer to supply.
 */
#pragma once

#include <string>

#include "ember/particles3d/runtime/ParticleSystem3D.h"

namespace ember {

class PSParticle3D;
class PSParticleSystem3D;

// The base of the particle-script renderers.
class PSRender : public Particle3DRender {
public:
    virtual void prepare() {}
    virtual void unPrepare() {}
    virtual void updateRender(PSParticle3D* particle, float deltaTime, bool firstParticle) {}
    virtual PSRender* clone() = 0;

    void copyAttributesTo(PSRender* render);
    // The cast is unchecked, so the attached system must be a PSParticleSystem3D. Returns null
    // while none is attached.
    PSParticleSystem3D* getTechnique() const;
    bool isSkipRotationOffset() const { return _skipRotationOffset; }
    void setRenderType(const std::string& type) { _renderType = type; }
    const std::string& getRenderType() const { return _renderType; }

protected:
    PSRender() = default;

    bool _skipRotationOffset = false;
    std::string _renderType;
};

} // namespace ember
