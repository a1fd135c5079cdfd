/*
 * Draws a particle system's live particles as 3D models. render() fills a list of retained sprites
 * on its first visible call, then walks the active particles and lends each one the next sprite in
 * the list, posed, scaled and tinted for that particle, and visits it at once. No sprite belongs
 * to a particular particle, so pose and colour are set again for every particle drawn. reset()
 * empties the list, after which the next visible render() loads the models anew.
 */
#include "ember/particles3d/runtime/PSParticle3DModelRender.h"

#include <new>

#include "ember/core/math/AABB.h"
#include "ember/models3d/Sprite3D.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

namespace {
// Keeps the low eight bits of the scaled value: 0.5 gives 127 and 1.0 gives 255.
uint8_t channel(float value) { return static_cast<uint8_t>(static_cast<int>(value * 255.0f) & 0xFF); }
// A model flat along an axis has no extent to scale by there; it keeps its own size.
float scaleFor(float dimension, float extent) { return extent != 0.0f ? dimension / extent : 1.0f; }
} // namespace

PSParticle3DModelRender* PSParticle3DModelRender::create(const std::string& modelFile, const std::string& texFile) {
    auto* render = new (std::nothrow) PSParticle3DModelRender();
    if (!render) return nullptr;
    render->_modelFile = modelFile;
    render->_texFile = texFile;
    render->autorelease();
    return render;
}

PSParticle3DModelRender::~PSParticle3DModelRender() { reset(); }

void PSParticle3DModelRender::reset() {
    for (Sprite3D* sprite : _spriteList) sprite->release();
    _spriteList.clear();
}

void PSParticle3DModelRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) {
    if (!_isVisible) return;
    if (_spriteList.empty()) {
        for (unsigned int i = 0; i < particleSystem->getParticleQuota(); ++i) {
            Sprite3D* sprite = Sprite3D::create(_modelFile);
            if (!sprite) continue;
            sprite->setTexture(_texFile);
            sprite->setBlendFunc(particleSystem->getBlendFunc());
            sprite->setCullFaceEnabled(false);
            sprite->retain();
            _spriteList.push_back(sprite);
        }
        // With no sprite made the render hides itself, so a failed load is not repeated every
        // frame.
        if (_spriteList.empty()) {
            _isVisible = false;
            return;
        }
        // All sprites come from one model file, so the box of the first stands for the rest.
        const AABB& box = _spriteList[0]->getAABB();
        _spriteSize = box._max - box._min;
    }
    Quaternion q;
    // Only the rotation of the transform is used; the particle position goes into the matrix as it
    // is.
    transform.decompose(nullptr, &q, nullptr);
    size_t index = 0;
    for (Particle3D* base : particleSystem->getParticlePool().getActiveDataList()) {
        // Fewer sprites than the quota may have loaded; particles beyond them are not drawn.
        if (index >= _spriteList.size()) break;
        auto* particle = static_cast<PSParticle3D*>(base);
        Mat4 model = ps::rotationMatrix(ps::mul(q, particle->orientation));
        // Brings the model to the particle's size: a width of 2 on a model 4 wide gives a factor
        // of 0.5.
        model.scale(scaleFor(particle->width, _spriteSize.x), scaleFor(particle->height, _spriteSize.y),
                    scaleFor(particle->depth, _spriteSize.z));
        model.m[12] = particle->position.x;
        model.m[13] = particle->position.y;
        model.m[14] = particle->position.z;
        Sprite3D* sprite = _spriteList[index++];
        if (sprite->getCameraMask() != particleSystem->getCameraMask())
            sprite->setCameraMask(particleSystem->getCameraMask());
        sprite->setColor(Color3B(channel(particle->color.x), channel(particle->color.y), channel(particle->color.z)));
        sprite->setOpacity(channel(particle->color.w));
        sprite->visit(renderer, model, 3);
    }
}

PSParticle3DModelRender* PSParticle3DModelRender::clone() {
    PSParticle3DModelRender* render = create(_modelFile, _texFile);
    if (render) PSRender::copyAttributesTo(render);
    return render;
}

} // namespace ember
