/*
 * Declares the node that runs one particle technique and holds its shared state: component lists,
 * default particle sizes, quotas, and pools of emitted emitters and systems beside the particle
 * pool it inherits. Emitters, observers, behaviour templates and listeners have lists here, while
 * affectors and the renderer are kept by the base class. Renderers read the sizes, quotas and
 * pools through the getters, and call back to unbind their per-particle data before they free it.
 * Two static tables of function pointers link the class to the script layer without including its
 * headers.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/ParticleSystem3D.h"

namespace ember {

// Forward declarations are enough because this header handles these types by pointer alone; a
// source file that calls their members has to include their own headers.
class PSAffector;
class PSBehaviour;
class PSEmitter;
class PSListener;
class PSObserver;
class PSParticle3D;
class PSRender;

// The node of a particle-script effect: the system and each of its techniques.
class PSParticleSystem3D : public ParticleSystem3D {
public:
    using ParticlePoolMap = std::map<std::string, ParticlePool>;

    // Makes a component of a family by its type name; the script layer installs them so
    // that a copied technique gets fresh affectors and observers of the same kinds.
    struct ComponentMakers {
        // Null until a maker is installed, so test it before calling. The same holds for the
        // observer maker and for both ScriptLoader pointers.
        PSAffector* (*affector)(const std::string& type) = nullptr;
        PSObserver* (*observer)(const std::string& type) = nullptr;
    };
    // Static and returned by mutable reference, so the script layer can fill in the table before
    // any system exists.
    static ComponentMakers& componentMakers();
    // The script layer: it scans a material folder, and compiles a script file and
    // translates its nodes into a system (false when the file gives no nodes).
    struct ScriptLoader {
        void (*loadMaterialsFromSearchPaths)(const std::string& folder) = nullptr;
        bool (*compileAndTranslate)(PSParticleSystem3D* system, const std::string& fullPath) = nullptr;
    };
    static ScriptLoader& scriptLoader();
    // The folder "materials" beside the folder of the script at fullPath.
    static std::string materialFolderFor(const std::string& fullPath);

    static PSParticleSystem3D* create();
    ~PSParticleSystem3D() override;

    void startParticleSystem() override;
    void stopParticleSystem() override;
    void pauseParticleSystem() override;
    void resumeParticleSystem() override;
    int getAliveParticleCount() const override;
    void update(float delta) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    bool initWithFilePath(const std::string& filePath);
    bool initSystem(const std::string& filePath);

    virtual PSParticleSystem3D* clone();
    virtual void copyAttributesTo(PSParticleSystem3D* system);

    void forceStopParticleSystem();
    // Enters at updator() instead of update(), so a step that lives only in update() is not run by
    // this call.
    void forceUpdate(float delta) { updator(delta); }

    // Detaches the previous renderer cleanly: it drops what it prepared for this technique
    // and forgets the technique, whoever else still holds it.
    void setRender(PSRender* render);
    void addEmitter(PSEmitter* emitter);
    void addAffector(PSAffector* affector);
    void addObserver(PSObserver* observer);
    void addBehaviourTemplate(PSBehaviour* behaviour);
    void addListener(PSListener* listener);
    // A listener that is about to be destroyed must take itself out here, since the list holds
    // plain pointers. The ribbon trail renderer does so both when it tears down and in its
    // destructor.
    void removeListener(PSListener* listener);
    void removeAllEmitter();
    void removeAllObserver();
    void removeAllBehaviourTemplate();
    // Empties the list without telling the listeners. This also drops a renderer that registered
    // itself in prepare(), which the ribbon trail renderer relies on to hide the trails of expired
    // particles.
    void removeAllListener() { _listeners.clear(); }
    PSEmitter* getEmitter(const std::string& name);
    PSAffector* getAffector(const std::string& name);
    PSObserver* getObserver(const std::string& name);
    const std::vector<PSEmitter*>& getEmitters() const { return _emitters; }
    const std::vector<PSObserver*>& getObservers() const { return _observers; }
    const std::vector<PSBehaviour*>& getBehaviourTemplates() const { return _behaviourTemplates; }
    const std::vector<PSListener*>& getListeners() const { return _listeners; }
    void forceEmission(PSEmitter* emitter, unsigned int requested);
    // Unbinds every pooled particle from the per-particle data its renderer attached, for a
    // renderer that is about to free that data.
    void clearParticleVisualData();

    void setDefaultWidth(float width) { _defaultWidth = width; }
    float getDefaultWidth() const { return _defaultWidth; }
    void setDefaultHeight(float height) { _defaultHeight = height; }
    float getDefaultHeight() const { return _defaultHeight; }
    void setDefaultDepth(float depth) { _defaultDepth = depth; }
    float getDefaultDepth() const { return _defaultDepth; }
    // The flag records that a limit was chosen, which the value alone cannot show: setting 9999
    // leaves _maxVelocity equal to its default but still turns _maxVelocitySet on.
    void setMaxVelocity(float maxVelocity) {
        _maxVelocity = maxVelocity;
        _maxVelocitySet = true;
    }
    float getMaxVelocity() const { return _maxVelocity; }
    float getParticleSystemScaleVelocity() const { return _particleSystemScaleVelocity; }
    void setParticleSystemScaleVelocity(float scale) { _particleSystemScaleVelocity = scale; }
    float getTimeElapsedSinceStart() const { return _timeElapsedSinceStart; }
    void setMaterialName(const std::string& name) { _matName = name; }
    const std::string& getMaterialName() const { return _matName; }
    void setMarkedForEmission(bool marked) { _isMarkedForEmission = marked; }
    bool isMarkedForEmission() const { return _isMarkedForEmission; }
    PSParticleSystem3D* getParentParticleSystem() const { return _parentParticleSystem; }
    unsigned int getEmittedEmitterQuota() const { return _emittedEmitterQuota; }
    void setEmittedEmitterQuota(unsigned int quota) { _emittedEmitterQuota = quota; }
    unsigned int getEmittedSystemQuota() const { return _emittedSystemQuota; }
    void setEmittedSystemQuota(unsigned int quota) { _emittedSystemQuota = quota; }
    // Gives out the live map, not a copy. The ribbon trail renderer walks its pools on each
    // render, so changes made through this reference show up in what is drawn.
    ParticlePoolMap& getEmittedEmitterParticlePool() { return _emittedEmitterParticlePool; }
    ParticlePoolMap& getEmittedSystemParticlePool() { return _emittedSystemParticlePool; }
    bool isPrepared() const { return _isPrepared; }

    Vec3 getDerivedPosition();
    Quaternion getDerivedOrientation();
    Vec3 getDerivedScale();
    void rotationOffset(Vec3& pos) const;

protected:
    PSParticleSystem3D();

    void prepared();
    void unPrepared();
    void preUpdator(float elapsedTime);
    void updator(float elapsedTime);
    void postUpdator(float elapsedTime);
    void emitParticles(float elapsedTime);
    void executeEmitParticles(PSEmitter* emitter, unsigned int requested, float elapsedTime);
    void emitParticles(ParticlePool& pool, PSEmitter* emitter, unsigned int requested, float elapsedTime);
    // The two flags are passed by reference, so a value changed while one pool is processed still
    // holds when the caller hands the same variables on for the next pool.
    void processParticles(ParticlePool& pool, bool& firstActiveParticle, bool& firstParticle, float elapsedTime);
    void processParticles(float elapsedTime);
    void processMotion(PSParticle3D* particle, float timeElapsed, const Vec3& scale);
    void initParticleForExpiration(PSParticle3D* particle, float timeElapsed);
    void notifyRescaled(const Vec3& scale);
    void fillPools();
    void clearAllParticles();
    void destroyComponents();

    std::vector<PSEmitter*> _emitters;
    std::vector<PSObserver*> _observers;
    // A std::map keeps references to its pools valid while pools under other keys are added;
    // erasing an entry ends the references to that pool.
    ParticlePoolMap _emittedEmitterParticlePool;
    ParticlePoolMap _emittedSystemParticlePool;
    unsigned int _emittedEmitterQuota = 50;
    unsigned int _emittedSystemQuota = 10;
    std::vector<PSBehaviour*> _behaviourTemplates;
    std::vector<PSListener*> _listeners;
    bool _isPrepared = false;
    bool _poolPrepared = false;
    float _particleSystemScaleVelocity = 1.0f;
    float _timeElapsedSinceStart = 0.0f;
    Quaternion _rotationOffset;
    Vec3 _rotationCentre;
    // Fallback for renderers without a size of their own. The ribbon trail renderer multiplies it
    // by its horizontal scale, so 50 with a scale of 2 gives a trail 100 wide, and it uses the
    // default height in the same way for trail length.
    float _defaultWidth = 50.0f;
    float _defaultHeight = 50.0f;
    float _defaultDepth = 50.0f;
    float _maxVelocity = 9999.0f;
    bool _maxVelocitySet = false;
    std::string _matName;
    bool _isMarkedForEmission = false;
    Vec3 _latestPositionDiff;
    Vec3 _latestPosition;
    Quaternion _latestOrientation;
    // Null until a parent is assigned, so callers of getParentParticleSystem() must allow for
    // null.
    PSParticleSystem3D* _parentParticleSystem = nullptr;
};

} // namespace ember
