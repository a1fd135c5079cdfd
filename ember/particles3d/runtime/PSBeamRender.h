/*
 * Declares the beam renderer and the record it lends to a particle while that particle lives. The
 * renderer is both a render and a listener: emission and expiry events move records between its
 * free list and the particles, and the update and render calls read them through visualData.
 * Records refer to a chain by index inside one shared PSBillboardChain, so they are usable only as
 * long as that chain exists.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/PSBillboardChain.h"
#include "ember/particles3d/runtime/PSRender.h"

namespace ember {

// One beam's chain and its wandering segment points.
class PSParticle3DBeamVisualData {
public:
    // Fixes the size of both arrays below, so the segment count must not exceed it.
    static constexpr size_t kMaxSegments = 100;

    PSParticle3DBeamVisualData(size_t index, PSBillboardChain* chain) : chainIndex(index), billboardChain(chain) {}
    virtual ~PSParticle3DBeamVisualData() = default;
    void setVisible(bool visible, float width = 0.0f);

    size_t chainIndex;
    // Points the beam is drawn through now, relative to the system's position.
    Vec3 last[kMaxSegments];
    // Targets that last moves towards, replaced when the timer runs out.
    Vec3 destination[kMaxSegments];
    // Seconds left until new targets are picked; it counts down despite its name.
    float timeSinceLastUpdate = 0.0f;
    // Borrowed from the renderer, which deletes it.
    PSBillboardChain* billboardChain;
};

// A jagged beam from the technique's origin to every live visual particle.
class PSBeamRender : public PSRender, public PSListener {
public:
    static PSBeamRender* create(const std::string& texFile = "");
    ~PSBeamRender() override;

    void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) override;
    void particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override;
    void particleExpired(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override;
    void listenedSystemDestroyed(PSParticleSystem3D* particleSystem) override;
    void prepare() override;
    void unPrepare() override { destroyAll(); }
    void updateRender(PSParticle3D* particle, float deltaTime, bool firstParticle) override;
    PSBeamRender* clone() override;
    void copyAttributesTo(PSBeamRender* render);

    void setUseVertexColors(bool use);
    bool isUseVertexColors() const { return _useVertexColours; }
    // Set this before prepare, which sizes the chains from it; a prepared chain is not resized
    // here.
    void setMaxChainElements(size_t n) { _maxChainElements = n; }
    size_t getMaxChainElements() const { return _maxChainElements; }
    void setUpdateInterval(float interval) { _updateInterval = interval; }
    float getUpdateInterval() const { return _updateInterval; }
    void setDeviation(float deviation) { _deviation = deviation; }
    float getDeviation() const { return _deviation; }
    // At most the points a record holds.
    void setNumberOfSegments(size_t n);
    size_t getNumberOfSegments() const { return _numberOfSegments; }
    void setJump(bool jump) { _jump = jump; }
    bool isJump() const { return _jump; }
    // Read by prepare, so a later change shows only after the next one.
    void setTexCoordDirection(PSBillboardChain::TexCoordDirection dir) { _texCoordDirection = dir; }
    // Null before prepare and after unPrepare; the renderer keeps ownership.
    PSBillboardChain* getChain() const { return _billboardChain; }

    PSBeamRender();

protected:
    void destroyAll();

    std::string _texFile;
    PSBillboardChain* _billboardChain = nullptr;
    // Owns the records, lent or free.
    std::vector<PSParticle3DBeamVisualData*> _allVisualData;
    // The free records, a subset of _allVisualData.
    std::vector<PSParticle3DBeamVisualData*> _visualData;
    size_t _quota = 0;
    bool _useVertexColours = false;
    size_t _maxChainElements = 10;
    float _updateInterval = 0.1f;
    float _deviation = 300.0f;
    size_t _numberOfSegments = 2;
    bool _jump = false;
    PSBillboardChain::TexCoordDirection _texCoordDirection = PSBillboardChain::TCD_V;
    // The system that still lists this object as a listener, or null.
    PSParticleSystem3D* _registeredWith = nullptr;
};

} // namespace ember
