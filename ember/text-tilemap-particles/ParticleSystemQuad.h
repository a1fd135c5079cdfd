#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/renderer/GeometryBuffer.h"
#include "ember/renderer/QuadCommand.h"
#include "ember/text-tilemap-particles/ParticleSystem.h"

namespace ember {

// The drawable particle system: one textured, coloured, rotated square per
// live particle, drawn with one quad command per frame.
class ParticleSystemQuad : public ParticleSystem {
public:
    // From a particle property list; null when it cannot be read.
    static ParticleSystemQuad* create(const std::string& filename);
    // An empty system with room for 150 particles.
    static ParticleSystemQuad* create();
    static ParticleSystemQuad* createWithTotalParticles(int count);

    ~ParticleSystemQuad() override;

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateParticleQuads() override;
    void postStep() override;
    void setBatchNode(ParticleBatchNode* batchNode) override;
    void setTotalParticles(int count) override;
    void setTexture(Texture2D* texture) override;
    bool initWithTotalParticles(int count) override;

    // rect in points: the part of the texture every particle shows.
    void setTextureWithRect(Texture2D* texture, const Rect& rect);

    const TexturedQuad* getQuads() const { return _quads; }
    const uint16_t* getIndices() const { return _indices; }
    uint32_t getVertexBuffer() const { return _geometry.getVertexBufferId(); }
    uint32_t getIndexBuffer() const { return _geometry.getIndexBufferId(); }

protected:
    ParticleSystemQuad();

    void setTextureCoords(const Rect& rectInPoints);
    bool allocateQuads();
    void fillIndices();
    void setupBuffers();
    void releaseBuffers();

    TexturedQuad* _quads = nullptr;
    uint16_t* _indices = nullptr;
    GeometryBuffer _geometry;
    QuadCommand _quadCommand;
};

} // namespace ember
