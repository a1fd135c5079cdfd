/*
 * Declares a render that loads its models from one file and reuses them for whichever particles
 * are alive.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/PSRender.h"

namespace ember {

class Sprite3D;

// One 3D model per particle, scaled to the particle's dimensions.
class PSParticle3DModelRender : public PSRender {
public:
    static PSParticle3DModelRender* create(const std::string& modelFile, const std::string& texFile = "");
    ~PSParticle3DModelRender() override;

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    void reset() override;
    PSParticle3DModelRender* clone() override;

    const std::vector<Sprite3D*>& getSprites() const { return _spriteList; }
    const Vec3& getSpriteSize() const { return _spriteSize; }

    PSParticle3DModelRender() { _skipRotationOffset = true; }

protected:
    // Each entry is retained once by render() and released by reset().
    std::vector<Sprite3D*> _spriteList;
    std::string _modelFile;
    std::string _texFile;
    // Extents of the first sprite's bounding box, set when render() fills _spriteList; particle
    // dimensions are divided by them.
    Vec3 _spriteSize;
};

} // namespace ember
