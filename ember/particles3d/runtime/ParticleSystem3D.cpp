/*
 * Runs the basic particle system: a pool that recycles particles, the render's state handling, and
 * the system that ties emitter, affectors and render together. While the state is RUNNING, update
 * walks the live particles and passes each to the emitter and then to the affectors in the order
 * they were added. Either may retire the visited particle, because the pool's cursor allows for
 * it. Emitter, render and affectors are reference counted: the system retains them when they are
 * set and releases them when they are replaced, removed or when it is destroyed.
 */
#include "ember/particles3d/runtime/ParticleSystem3D.h"

#include <algorithm>

namespace ember {

ParticlePool::~ParticlePool() { removeAllDatas(); }

Particle3D* ParticlePool::createData() {
    // An empty free list means the quota is used up; no new particle is allocated.
    if (_locked.empty()) return nullptr;
    // Splicing moves the list node itself, so nothing is allocated and iterators to other
    // particles stay valid.
    _released.splice(_released.end(), _locked, _locked.begin());
    return _released.back();
}

// Retires the particle at the cursor, not the newest one, so a walk must have been started with
// getFirst. A second call without getNext in between would retire the following particle too.
void ParticlePool::lockLatestData() {
    if (_released.empty() || _cursor == _released.end()) return;
    // Taken before the splice, because afterwards the old cursor runs through the free list. With
    // A, B, C live and the cursor on B, the live list becomes A, C with the cursor on C.
    auto next = std::next(_cursor);
    _locked.splice(_locked.end(), _released, _cursor);
    _cursor = next;
    _cursorRetired = true;
}

void ParticlePool::lockAllDatas() {
    _locked.splice(_locked.end(), _released);
    // The live list is empty now, so this equals end() and a running walk stops.
    _cursor = _released.begin();
    _cursorRetired = false;
}

void ParticlePool::removeAllDatas() {
    // Gathers the live particles into the free list, so one loop deletes them all.
    lockAllDatas();
    for (Particle3D* particle : _locked) delete particle;
    _locked.clear();
}

Particle3D* ParticlePool::getFirst() {
    _cursor = _released.begin();
    _cursorRetired = false;
    return _cursor == _released.end() ? nullptr : *_cursor;
}

Particle3D* ParticlePool::getNext() {
    // The cursor already stands on the successor of the retired particle; moving on would skip
    // one.
    if (_cursorRetired)
        _cursorRetired = false;
    else if (_cursor != _released.end())
        ++_cursor;
    return _cursor == _released.end() ? nullptr : *_cursor;
}

Particle3DRender::Particle3DRender() {
    _stateBlock = RenderState::StateBlock::create();
    // Holds the reference that the destructor gives back.
    _stateBlock->retain();
    _stateBlock->setCullFace(false);
    _stateBlock->setCullFaceSide(0x0405); // GL_BACK
    _stateBlock->setDepthTest(false);
    _stateBlock->setDepthWrite(false);
    _stateBlock->setBlend(true);
}

Particle3DRender::~Particle3DRender() {
    if (_stateBlock) _stateBlock->release();
}

void Particle3DRender::setDepthTest(bool enabled) {
    _depthTest = enabled;
    _stateBlock->setDepthTest(enabled);
}

void Particle3DRender::setDepthWrite(bool enabled) {
    _depthWrite = enabled;
    _stateBlock->setDepthWrite(enabled);
}

void Particle3DRender::setBlendFunc(const BlendFunc& blendFunc) {
    _stateBlock->setBlendFunc(blendFunc.src, blendFunc.dst);
}

void Particle3DRender::copyAttributesTo(Particle3DRender* render) {
    // Afterwards both renders share one state block, so a later setDepthTest, setDepthWrite or
    // setBlendFunc on either reaches both. The new block is retained before the old one is
    // released.
    if (render->_stateBlock != _stateBlock) {
        if (_stateBlock) _stateBlock->retain();
        if (render->_stateBlock) render->_stateBlock->release();
        render->_stateBlock = _stateBlock;
    }
    render->_isVisible = _isVisible;
    render->_rendererScale = _rendererScale;
    render->_depthTest = _depthTest;
    render->_depthWrite = _depthWrite;
}

ParticleSystem3D::~ParticleSystem3D() {
    removeAllAffector();
    if (_emitter) _emitter->release();
    if (_render) _render->release();
}

void ParticleSystem3D::startParticleSystem() {
    // A paused system passes this check, so starting it notifies the render and schedules the
    // update again; resumeParticleSystem just changes the state.
    if (_state == State::RUNNING) return;
    if (_render) _render->notifyStart();
    scheduleUpdate();
    _state = State::RUNNING;
}

void ParticleSystem3D::stopParticleSystem() {
    if (_state == State::STOP) return;
    if (_render) _render->notifyStop();
    unscheduleUpdate();
    _state = State::STOP;
}

void ParticleSystem3D::pauseParticleSystem() {
    // The update stays scheduled during a pause; update returns early until the state is RUNNING
    // again.
    if (_state == State::RUNNING) _state = State::PAUSE;
}

void ParticleSystem3D::resumeParticleSystem() {
    if (_state == State::PAUSE) _state = State::RUNNING;
}

void ParticleSystem3D::setEmitter(Particle3DEmitter* emitter) {
    // Setting the same emitter again must not release it, as that could destroy the object still
    // in use.
    if (emitter == _emitter) return;
    if (emitter) {
        emitter->retain();
        emitter->_particleSystem = this;
    }
    if (_emitter) _emitter->release();
    _emitter = emitter;
}

void ParticleSystem3D::setRender(Particle3DRender* render) {
    if (render == _render) return;
    if (render) {
        render->retain();
        render->_particleSystem = this;
    }
    if (_render) _render->release();
    _render = render;
}

void ParticleSystem3D::addAffector(Particle3DAffector* affector) {
    // Duplicates are refused, so an affector holds one reference and runs once per particle.
    if (!affector || std::find(_affectors.begin(), _affectors.end(), affector) != _affectors.end()) return;
    affector->_particleSystem = this;
    affector->retain();
    _affectors.push_back(affector);
}

void ParticleSystem3D::removeAffector(int index) {
    if (index < 0 || static_cast<size_t>(index) >= _affectors.size()) return;
    _affectors[static_cast<size_t>(index)]->release();
    _affectors.erase(_affectors.begin() + index);
}

void ParticleSystem3D::removeAllAffector() {
    for (Particle3DAffector* affector : _affectors) affector->release();
    _affectors.clear();
}

void ParticleSystem3D::update(float delta) {
    if (_state != State::RUNNING) return;
    // If the particle is retired halfway, the remaining affectors still receive it. The pointer
    // stays valid because the pool keeps the object for reuse.
    for (Particle3D* particle = _particlePool.getFirst(); particle; particle = _particlePool.getNext()) {
        if (_emitter) _emitter->updateEmitter(particle, delta);
        for (Particle3DAffector* affector : _affectors) affector->updateAffector(particle, delta);
    }
}

void ParticleSystem3D::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // The base count is always 0, so nothing is drawn unless a derived class overrides
    // getAliveParticleCount.
    if (getAliveParticleCount() && _render) _render->render(renderer, transform, this);
}

} // namespace ember
