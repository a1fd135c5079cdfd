/*
 * Defines the base particle, the pool that recycles particles, and the emitter, affector and
 * render interfaces that a particle system drives. The system is a scene node: its update passes
 * live particles to the emitter and affectors, and its draw hands itself to the render. The three
 * kinds of parts point back to their system without retaining it, while the system retains them,
 * which avoids a reference cycle. Derived classes supply the real behaviour, as many of the base
 * methods are empty.
 */
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/core/Value.h"
#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec2.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/renderer/RenderState.h"
#include "ember/scene/Node.h"

namespace ember {

class ParticleSystem3D;
class Renderer;

class Particle3D {
public:
    // Virtual because the pool deletes particles through this base type.
    virtual ~Particle3D() = default;

    Vec3 position;
    Quaternion orientation;
    Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    // The two corners start out covering the whole texture, from (0, 0) to (1, 1).
    Vec2 lb_uv{0.0f, 0.0f};
    Vec2 rt_uv{1.0f, 1.0f};
    float width = 1.0f;
    float height = 1.0f;
    float depth = 1.0f;
    std::unordered_map<std::string, Value> userDefs;
};

// Pre-allocated particles: the live ones in the order they were taken, the free ones
// ready for reuse, and a cursor for the walk that may retire the particle it visits.
class ParticlePool {
public:
    using List = std::list<Particle3D*>;

    ParticlePool() = default;
    // The pool deletes its particles, so two copies would delete the same objects twice.
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;
    ParticlePool(ParticlePool&&) = default;
    ParticlePool& operator=(ParticlePool&&) = default;
    ~ParticlePool();

    // Hands ownership to the pool. The particle starts out free and becomes live through
    // createData.
    void addData(Particle3D* particle) { _locked.push_back(particle); }
    Particle3D* createData();
    void lockLatestData();
    void lockAllDatas();
    void removeAllDatas();

    // Begins a walk; getNext continues it until null. There is one cursor per pool, so two walks
    // cannot be nested.
    Particle3D* getFirst();
    Particle3D* getNext();

    // Iterating over this list leaves the cursor alone, but retiring a particle during it moves
    // that list node to the free list.
    const List& getActiveDataList() const { return _released; }
    const List& getUnActiveDataList() const { return _locked; }
    bool empty() const { return _released.empty(); }
    size_t activeCount() const { return _released.size(); }
    size_t freeCount() const { return _locked.size(); }

private:
    List _released;
    List _locked;
    // Has no usable position until getFirst or lockAllDatas has set it.
    List::iterator _cursor;
    // Set when the particle at the cursor was retired, so getNext stays on its successor.
    bool _cursorRetired = false;
};

class Particle3DEmitter : public Ref {
public:
    virtual void updateEmitter(Particle3D* particle, float deltaTime) {}
    virtual void emit(int count) {}

    // Just stores the flag; the base system's update does not consult it, so an emitter that
    // should honour it has to check it itself.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    // Set by ParticleSystem3D::setEmitter and not retained, so it must not be used after the
    // system is gone.
    ParticleSystem3D* _particleSystem = nullptr;
    bool _isEnabled = true;
};

class Particle3DAffector : public Ref {
public:
    // Runs once per live particle and update, with the time step in deltaTime.
    virtual void updateAffector(Particle3D* particle, float deltaTime) {}

    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    ParticleSystem3D* _particleSystem = nullptr;
    bool _isEnabled = true;
};

class Particle3DRender : public Ref {
public:
    ~Particle3DRender() override;

    virtual void render(Renderer* renderer, const Mat4& transform, ParticleSystem3D* particleSystem) = 0;
    // Starting and stopping the system drive the same flag as setVisible, so a start makes a
    // hidden render visible again.
    virtual void notifyStart() { _isVisible = true; }
    virtual void notifyStop() { _isVisible = false; }
    virtual void notifyRescaled(const Vec3& scale) { _rendererScale = scale; }
    virtual void reset() {}

    void setVisible(bool visible) { _isVisible = visible; }
    bool isVisible() const { return _isVisible; }
    void setDepthTest(bool enabled);
    void setDepthWrite(bool enabled);
    void setBlendFunc(const BlendFunc& blendFunc);
    void copyAttributesTo(Particle3DRender* render);

    ParticleSystem3D* _particleSystem = nullptr;
    // Reference counted, and possibly shared with other renders after copyAttributesTo.
    RenderState::StateBlock* _stateBlock = nullptr;
    bool _isVisible = true;
    Vec3 _rendererScale{1.0f, 1.0f, 1.0f};
    bool _depthTest = true;
    bool _depthWrite = false;

protected:
    Particle3DRender();
};

class ParticleSystem3D : public Node, public BlendProtocol {
public:
    enum class State { STOP, RUNNING, PAUSE };

    ~ParticleSystem3D() override;

    void update(float delta) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Stores the value in the system; it is not passed on to the render's state block here.
    void setBlendFunc(const BlendFunc& blendFunc) override { _blend = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blend; }

    virtual void startParticleSystem();
    virtual void stopParticleSystem();
    virtual void pauseParticleSystem();
    virtual void resumeParticleSystem();
    // Must be overridden for anything to be drawn, since draw skips the render when the count is
    // 0.
    virtual int getAliveParticleCount() const { return 0; }

    void setEmitter(Particle3DEmitter* emitter);
    void setRender(Particle3DRender* render);
    Particle3DRender* getRender() { return _render; }
    void addAffector(Particle3DAffector* affector);
    void removeAffector(int index);
    void removeAllAffector();
    unsigned int getParticleQuota() const { return _particleQuota; }
    // Changes the number alone; the pool is neither filled nor trimmed.
    void setParticleQuota(unsigned int quota) { _particleQuota = quota; }
    // The index is not checked, unlike in removeAffector, which ignores one out of range.
    Particle3DAffector* getAffector(int index) { return _affectors[static_cast<size_t>(index)]; }
    const std::vector<Particle3DAffector*>& getAffectors() const { return _affectors; }
    ParticlePool& getParticlePool() { return _particlePool; }
    State getState() const { return _state; }
    bool isKeepLocal() const { return _keepLocal; }
    void setKeepLocal(bool keepLocal) { _keepLocal = keepLocal; }
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

protected:
    ParticleSystem3D() = default;

    State _state = State::STOP;
    Particle3DEmitter* _emitter = nullptr;
    // Each entry holds one reference, given back on removal. The order is the order in which
    // affectors run.
    std::vector<Particle3DAffector*> _affectors;
    Particle3DRender* _render = nullptr;
    ParticlePool _particlePool;
    unsigned int _particleQuota = 0;
    BlendFunc _blend{0x0302, 0x0303}; // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
    bool _keepLocal = false;
    bool _isEnabled = true;
};

} // namespace ember
