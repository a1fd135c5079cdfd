#pragma once

#include <string>
#include <vector>

#include "ember/core/Types.h"
#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/PSColliders.h"
#include "ember/particles3d/runtime/PSRender.h"
#include "ember/scene/Node.h"

namespace ember {

// What the model render needs of a 3D model node. The model subsystem's sprite is reached
// through an adapter that the program installs with setModelMaker.
class PSParticleModel : public Node {
public:
    virtual void setTexture(const std::string& texFile) = 0;
    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual void setCullFaceEnabled(bool enabled) = 0;
    virtual PSAABB getAABB() const = 0;
};

// One model per particle, scaled to the particle's dimensions.
class PSParticle3DModelRender : public PSRender {
public:
    using ModelMaker = PSParticleModel* (*)(const std::string& modelPath);
    // Null until installed: every model then fails to load and the render hides itself.
    static void setModelMaker(ModelMaker maker) { modelMaker() = maker; }

    static PSParticle3DModelRender* create(const std::string& modelFile, const std::string& texFile = "");
    ~PSParticle3DModelRender() override;

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    void reset() override;
    PSParticle3DModelRender* clone() override;

    const std::vector<PSParticleModel*>& getModels() const { return _spriteList; }
    const Vec3& getSpriteSize() const { return _spriteSize; }

    PSParticle3DModelRender() { _skipRotationOffset = true; }

protected:
    static ModelMaker& modelMaker();

    std::vector<PSParticleModel*> _spriteList;
    std::string _modelFile;
    std::string _texFile;
    Vec3 _spriteSize;
};

}  // namespace ember
