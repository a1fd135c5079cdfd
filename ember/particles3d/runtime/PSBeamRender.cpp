/*
 * Draws beams as billboard strips that run from the particle system's position to its particles.
 * prepare registers as a listener and builds one billboard chain plus a record per particle of the
 * quota. Emission lends a free record to a particle and expiry takes it back. In between,
 * updateRender moves the record's inner points, and render fits a spline through them and writes
 * the samples into the chain. Nothing is drawn before prepare has built the chain, and destroyAll
 * undoes that work.
 */
#include "ember/particles3d/runtime/PSBeamRender.h"

#include <algorithm>
#include <new>

#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/PSSimpleSpline.h"

namespace ember {

// Hides a beam by setting its width to 0, which puts both vertices of an element on the same point
// and leaves the triangles without area. The elements stay in the chain, so the index data need
// not be rebuilt. The width set here lasts until render replaces it for a particle with
// ownDimensions.
void PSParticle3DBeamVisualData::setVisible(bool visible, float width) {
    if (!billboardChain) return;
    for (size_t j = 0; j < billboardChain->getMaxChainElements(); ++j) {
        PSBillboardChain::Element element = billboardChain->getChainElement(chainIndex, j);
        element.width = visible ? width : 0.0f;
        billboardChain->updateChainElement(chainIndex, j, element);
    }
}

PSBeamRender::PSBeamRender() { _skipRotationOffset = true; }

PSBeamRender* PSBeamRender::create(const std::string& texFile) {
    auto* render = new (std::nothrow) PSBeamRender();
    if (!render) return nullptr;
    render->autorelease();
    render->_texFile = texFile;
    return render;
}

PSBeamRender::~PSBeamRender() {
    if (_particleSystem) destroyAll();
    // destroyAll clears _registeredWith when it runs through, so this withdraws the listener only
    // if that call was skipped or returned early. The deletes below then find a null chain and an
    // empty list.
    if (_registeredWith) _registeredWith->removeListener(this);
    delete _billboardChain;
    for (PSParticle3DBeamVisualData* data : _allVisualData) delete data;
}

void PSBeamRender::setNumberOfSegments(size_t n) {
    // A request for 250 segments is stored as 100. Zero is allowed and leaves the spline with just
    // the origin and the particle.
    _numberOfSegments = std::min(n, PSParticle3DBeamVisualData::kMaxSegments);
}

// Colours and texture coordinates exclude each other on the chain: turning one on turns the other
// off. Before prepare the choice is only stored, and prepare applies it by calling this again.
void PSBeamRender::setUseVertexColors(bool use) {
    _useVertexColours = use;
    if (_billboardChain) {
        _billboardChain->setUseVertexColours(use);
        _billboardChain->setUseTextureCoords(!use);
    }
}

void PSBeamRender::prepare() {
    PSParticleSystem3D* system = getTechnique();
    if (!system) return;
    // A repeated prepare starts from nothing, so the old records go back out of the particles
    // before new ones are made.
    if (_billboardChain) destroyAll();
    system->addListener(this);
    _registeredWith = system;
    _quota = system->getParticleQuota();
    _billboardChain = new (std::nothrow) PSBillboardChain("", _texFile, 20, 1, true, true, true);
    if (!_billboardChain) return;
    _billboardChain->setDynamic(true);
    // Both size setters empty all chains and rebuild the element storage, so they have to come
    // before the addChainElement calls below.
    _billboardChain->setNumberOfChains(_quota);
    _billboardChain->setMaxChainElements(_maxChainElements);
    _billboardChain->setTextureCoordDirection(_texCoordDirection);
    setUseVertexColors(_useVertexColours);
    _billboardChain->setOtherTextureCoordRange(0.0f, 1.0f);
    _billboardChain->setDepthTest(_depthTest);
    _billboardChain->setDepthWrite(_depthWrite);
    PSBillboardChain::Element element(Vec3(), _rendererScale.x * system->getDefaultWidth(), 0.0f,
                                      Vec4(1.0f, 1.0f, 1.0f, 1.0f), Quaternion());
    for (size_t i = 0; i < _quota; ++i) {
        // The chain is filled to its full length now. From here on elements are only overwritten
        // in place, never added or removed.
        for (size_t j = 0; j < _maxChainElements; ++j) _billboardChain->addChainElement(i, element);
        auto* visualData = new PSParticle3DBeamVisualData(i, _billboardChain);
        for (size_t s = 0; s < _numberOfSegments; ++s) visualData->last[s] = visualData->destination[s] = Vec3();
        _allVisualData.push_back(visualData);
        _visualData.push_back(visualData);
    }
}

// Does nothing without a system or a chain, so a second call is harmless. Withdrawing first keeps
// emission events from handing out records that are being deleted.
void PSBeamRender::destroyAll() {
    PSParticleSystem3D* system = getTechnique();
    if (!system || !_billboardChain) return;
    system->removeListener(this);
    _registeredWith = nullptr;
    // Pooled particles keep their binding across lives; the records are about to go.
    system->clearParticleVisualData();
    delete _billboardChain;
    _billboardChain = nullptr;
    // _allVisualData owns the records. _visualData holds the free ones among them and is merely
    // cleared, since deleting through both would free a record twice.
    for (PSParticle3DBeamVisualData* data : _allVisualData) delete data;
    _allVisualData.clear();
    _visualData.clear();
}

void PSBeamRender::listenedSystemDestroyed(PSParticleSystem3D* particleSystem) {
    if (particleSystem == _registeredWith) _registeredWith = nullptr;
}

void PSBeamRender::particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) {
    // A particle that already holds a record keeps it. When the free list is empty the particle
    // gets no beam, and updateRender and render skip it.
    if (particle->visualData || _visualData.empty() || particle->particleType != PSParticle3D::PT_VISUAL) return;
    // The list is used as a stack: with a quota of 3 the first particle gets chain 2, and the
    // record freed last is handed out first.
    PSParticle3DBeamVisualData* data = _visualData.back();
    _visualData.pop_back();
    particle->visualData = data;
    data->setVisible(true, _rendererScale.x * particleSystem->getDefaultWidth());
}

void PSBeamRender::particleExpired(PSParticleSystem3D* particleSystem, PSParticle3D* particle) {
    if (!particle->visualData) return;
    auto* data = static_cast<PSParticle3DBeamVisualData*>(particle->visualData);
    // The chain is still drawn as a whole, so a returned record must be collapsed or its last beam
    // would stay on screen.
    data->setVisible(false);
    _visualData.push_back(data);
    particle->visualData = nullptr;
}

void PSBeamRender::updateRender(PSParticle3D* particle, float deltaTime, bool firstParticle) {
    if (!particle->visualData) return;
    auto* data = static_cast<PSParticle3DBeamVisualData*>(particle->visualData);
    PSParticleSystem3D* system = getTechnique();
    data->timeSinceLastUpdate -= deltaTime;
    // The timer counts down from 0, so the first update with a positive deltaTime picks targets at
    // once. With an interval of 0.1 and steps of 0.016 it goes to -0.016, is raised to 0.084 and
    // runs out again six updates later.
    if (data->timeSinceLastUpdate < 0.0f) {
        Vec3 end = particle->position - system->getDerivedPosition();
        for (size_t s = 0; s < _numberOfSegments; ++s) {
            float x = 2.0f * ps::randFraction() - 1.0f;
            float y = 2.0f * ps::randFraction() - 1.0f;
            float z = 2.0f * ps::randFraction() - 1.0f;
            // The cross product with a random vector gives a direction at right angles to the
            // beam, so the offset pushes the point sideways and not along it.
            Vec3 perpendicular = ps::normalized(ps::cross(end, Vec3(x, y, z)));
            // Spaces the points evenly between the two ends: two segments sit at 1/3 and 2/3 of
            // the beam.
            float along = static_cast<float>(s + 1) / static_cast<float>(_numberOfSegments + 1);
            data->destination[s] = end * along + ps::mul(_rendererScale * _deviation, perpendicular);
        }
        data->timeSinceLastUpdate += _updateInterval;
    }
    // Without _jump a point covers the fraction deltaTime of its remaining gap: with a gap of 100
    // and a step of 0.016 it moves 1.6. With _jump it lands on the target at once.
    for (size_t s = 0; s < _numberOfSegments; ++s) {
        if (_jump)
            data->last[s] = data->destination[s];
        else
            data->last[s] = data->last[s] + (data->destination[s] - data->last[s]) * deltaTime;
    }
}

void PSBeamRender::render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) {
    auto* system = static_cast<PSParticleSystem3D*>(particleSystem);
    if (!_isVisible || system->getAliveParticleCount() <= 0 || !_billboardChain) return;
    Vec3 derived = system->getDerivedPosition();
    PSSimpleSpline spline;
    for (Particle3D* base : system->getParticlePool().getActiveDataList()) {
        auto* particle = static_cast<PSParticle3D*>(base);
        if (!particle->visualData) continue;
        auto* data = static_cast<PSParticle3DBeamVisualData*>(particle->visualData);
        // Points are relative to the system's position, as in updateRender, which is why the
        // spline starts at the zero vector.
        Vec3 end = particle->position - derived;
        spline.clear();
        spline.addPoint(Vec3());
        for (size_t s = 0; s < _numberOfSegments; ++s) spline.addPoint(data->last[s]);
        spline.addPoint(end);
        for (size_t j = 0; j < _maxChainElements; ++j) {
            // Works on a copy of the stored element, so a particle without ownDimensions keeps the
            // width that setVisible gave it.
            PSBillboardChain::Element element = _billboardChain->getChainElement(data->chainIndex, j);
            if (particle->ownDimensions) element.width = _rendererScale.x * particle->width;
            element.position = spline.interpolate(static_cast<float>(j) / static_cast<float>(_maxChainElements));
            element.color = particle->color;
            _billboardChain->updateChainElement(data->chainIndex, j, element);
        }
    }
    _billboardChain->render(renderer, transform, particleSystem);
}

// Copies settings but no chain, records or registration, so the copy needs its own prepare. The
// texture file is passed through create in clone.
void PSBeamRender::copyAttributesTo(PSBeamRender* render) {
    PSRender::copyAttributesTo(render);
    render->setUseVertexColors(_useVertexColours);
    render->setMaxChainElements(_maxChainElements);
    render->setUpdateInterval(_updateInterval);
    render->setDeviation(_deviation);
    render->setNumberOfSegments(_numberOfSegments);
    render->setJump(_jump);
    render->setTexCoordDirection(_texCoordDirection);
}

PSBeamRender* PSBeamRender::clone() {
    PSBeamRender* render = create(_texFile);
    if (render) copyAttributesTo(render);
    return render;
}

} // namespace ember
