#pragma once

#include <string>
#include <vector>

#include "ember/particles3d/runtime/PSParticle3DEntityRender.h"

namespace ember {

// An axis-aligned box per particle; only its texture turns with the particle.
class PSParticle3DBoxRender : public PSParticle3DEntityRender {
public:
    static PSParticle3DBoxRender* create(const std::string& texFile = "");

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    PSParticle3DBoxRender* clone() override;

    PSParticle3DBoxRender() = default;

protected:
    void buildIndices(unsigned int count);
};

// A UV sphere per particle, of radius half the particle's width.
class PSSphereRender : public PSParticle3DEntityRender {
public:
    static PSSphereRender* create(const std::string& texFile = "");

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    PSSphereRender* clone() override;

    unsigned int verticesPerSphere() const { return (_numberOfSegments + 1u) * (_numberOfRings + 1u); }
    unsigned int indicesPerSphere() const { return _numberOfRings * (_numberOfSegments + 1u) * 6u; }

    PSSphereRender() = default;

protected:
    void buildSphereTemplate(unsigned int count);

    unsigned short _numberOfRings = 16;
    unsigned short _numberOfSegments = 16;
    std::vector<VertexInfo> _vertexTemplate;
};

} // namespace ember
