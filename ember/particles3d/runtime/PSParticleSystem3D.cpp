/*
 * Runs the life of a particle system: building it from a script, filling pools of particles,
 * emitting, ageing and moving them, and drawing. A scheduled update() leads to updator(), which
 * prepares the system when needed, emits, then takes each active particle past the emitters,
 * affectors, render and observers. A particle may carry an emitter or a whole system of its own;
 * those copies sit in pools keyed by name and are driven by the particle that carries them.
 * Starting goes through a full stop first, while stopping merely ends emission and lets live
 * particles run out.
 */
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

#include <algorithm>
#include <new>

#include "ember/particles3d/runtime/PSAffector.h"
#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/PSEmitter.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSObserver.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSRender.h"
#include "ember/platform/FileUtils.h"

namespace ember {

namespace {
// Returns true only for a newly added item, so callers set the back pointer just then. The list
// holds one reference per item, which releaseAll() gives back.
template <typename T>
bool addOnce(std::vector<T*>& list, T* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
    item->retain();
    list.push_back(item);
    return true;
}
template <typename T>
void releaseAll(std::vector<T*>& list) {
    for (T* item : list) item->release();
    list.clear();
}
PSParticle3D* asPS(Particle3D* particle) { return static_cast<PSParticle3D*>(particle); }
} // namespace

// A function-local static is built on first use, so hooks can be set from any point of the
// program's start. A hook may be unset; the code here tests each one before calling it.
PSParticleSystem3D::ComponentMakers& PSParticleSystem3D::componentMakers() {
    static ComponentMakers makers;
    return makers;
}

PSParticleSystem3D::ScriptLoader& PSParticleSystem3D::scriptLoader() {
    static ScriptLoader loader;
    return loader;
}

// Swaps the script's folder for a sibling named materials: "fire/scripts/flame.pu" gives
// "fire/materials". A path with fewer than two slashes, such as "scripts/flame.pu", has no parent
// folder to keep and gives plain "materials".
std::string PSParticleSystem3D::materialFolderFor(const std::string& fullPath) {
    size_t slash = fullPath.rfind('/');
    if (slash == std::string::npos) return "materials";
    std::string scriptFolder = fullPath.substr(0, slash);
    size_t parentSlash = scriptFolder.rfind('/');
    if (parentSlash == std::string::npos) return "materials";
    return scriptFolder.substr(0, parentSlash + 1) + "materials";
}

bool PSParticleSystem3D::initWithFilePath(const std::string& filePath) {
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    std::string folder = materialFolderFor(fullPath);
    // Each folder is scanned once per process, whatever the scan found.
    static std::vector<std::string> loadedFolders;
    // Materials are loaded ahead of initSystem(), so they are in place by the time the script is
    // translated.
    if (std::find(loadedFolders.begin(), loadedFolders.end(), folder) == loadedFolders.end()) {
        if (scriptLoader().loadMaterialsFromSearchPaths) scriptLoader().loadMaterialsFromSearchPaths(folder);
        loadedFolders.push_back(folder);
    }
    return initSystem(fullPath);
}

// Fails when no compile hook is set; otherwise the hook's own answer is passed on.
bool PSParticleSystem3D::initSystem(const std::string& filePath) {
    auto compile = scriptLoader().compileAndTranslate;
    return compile && compile(this, filePath);
}

PSParticleSystem3D::PSParticleSystem3D() { _particleQuota = 500; }

PSParticleSystem3D* PSParticleSystem3D::create() {
    auto* system = new (std::nothrow) PSParticleSystem3D();
    if (!system) return nullptr;
    if (!system->init()) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

// Winds down while the parts still exist: unPrepared() walks the render, the components and the
// entities that particles carry, so it has to come before clearAllParticles() and
// destroyComponents().
PSParticleSystem3D::~PSParticleSystem3D() {
    stopParticleSystem();
    unPrepared();
    // Listeners that hold this system forget it before it goes.
    std::vector<PSListener*> listeners = _listeners;
    // The list is emptied before the calls, so a listener that answers with removeListener() finds
    // nothing to erase, and the loop over the copy is not disturbed.
    _listeners.clear();
    for (PSListener* listener : listeners) listener->listenedSystemDestroyed(this);
    // A child that someone else still retains would otherwise be left pointing at a destroyed
    // parent.
    for (Node* child : getChildren()) {
        auto* technique = dynamic_cast<PSParticleSystem3D*>(child);
        if (technique && technique->_parentParticleSystem == this) technique->_parentParticleSystem = nullptr;
    }
    clearAllParticles();
    destroyComponents();
    // The render can outlive this system in the same way.
    if (_render) _render->_particleSystem = nullptr;
}

void PSParticleSystem3D::destroyComponents() {
    releaseAll(_emitters);
    releaseAll(_observers);
    releaseAll(_behaviourTemplates);
}

// Leaves _poolPrepared as it is, so prepared() does not refill the pools after this alone;
// copyAttributesTo() clears the flag itself.
void PSParticleSystem3D::clearAllParticles() {
    _particlePool.removeAllDatas();
    for (auto& entry : _emittedEmitterParticlePool) entry.second.removeAllDatas();
    for (auto& entry : _emittedSystemParticlePool) entry.second.removeAllDatas();
    _emittedEmitterParticlePool.clear();
    _emittedSystemParticlePool.clear();
}

void PSParticleSystem3D::setRender(PSRender* render) {
    if (render == _render) return;
    // Mirrors the prepare() call made in prepared(), and cuts the old render's back pointer before
    // the base class takes the new one.
    if (auto* old = static_cast<PSRender*>(_render)) {
        if (_isPrepared) old->unPrepare();
        old->_particleSystem = nullptr;
    }
    ParticleSystem3D::setRender(render);
}

void PSParticleSystem3D::addEmitter(PSEmitter* emitter) {
    if (addOnce(_emitters, emitter)) emitter->_particleSystem = this;
}

void PSParticleSystem3D::addAffector(PSAffector* affector) { ParticleSystem3D::addAffector(affector); }

void PSParticleSystem3D::addObserver(PSObserver* observer) {
    if (addOnce(_observers, observer)) observer->_particleSystem = this;
}

void PSParticleSystem3D::addBehaviourTemplate(PSBehaviour* behaviour) {
    if (addOnce(_behaviourTemplates, behaviour)) behaviour->_particleSystem = this;
}

// Listeners are held as plain pointers without a reference; null and repeats are ignored. Those
// still listed when the system dies are told through listenedSystemDestroyed().
void PSParticleSystem3D::addListener(PSListener* listener) {
    if (listener && std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
        _listeners.push_back(listener);
}

void PSParticleSystem3D::removeListener(PSListener* listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it != _listeners.end()) _listeners.erase(it);
}

void PSParticleSystem3D::removeAllEmitter() { releaseAll(_emitters); }
void PSParticleSystem3D::removeAllObserver() { releaseAll(_observers); }
void PSParticleSystem3D::removeAllBehaviourTemplate() { releaseAll(_behaviourTemplates); }

// When names repeat, the emitter added first wins; null when none matches.
PSEmitter* PSParticleSystem3D::getEmitter(const std::string& name) {
    for (PSEmitter* emitter : _emitters)
        if (emitter->getName() == name) return emitter;
    return nullptr;
}

PSAffector* PSParticleSystem3D::getAffector(const std::string& name) {
    // The inherited list is typed for the base class. The casts here and below rely on it holding
    // nothing but PSAffector objects.
    for (Particle3DAffector* affector : _affectors) {
        auto* psAffector = static_cast<PSAffector*>(affector);
        if (psAffector->getName() == name) return psAffector;
    }
    return nullptr;
}

PSObserver* PSParticleSystem3D::getObserver(const std::string& name) {
    for (PSObserver* observer : _observers)
        if (observer->getName() == name) return observer;
    return nullptr;
}

// Inactive particles are cleared as well, since a later emission takes them up again and could
// bring back the old pointer.
void PSParticleSystem3D::clearParticleVisualData() {
    auto clear = [](const ParticlePool& pool) {
        for (Particle3D* p : pool.getActiveDataList()) asPS(p)->visualData = nullptr;
        for (Particle3D* p : pool.getUnActiveDataList()) asPS(p)->visualData = nullptr;
    };
    clear(_particlePool);
    for (auto& entry : _emittedEmitterParticlePool) clear(entry.second);
    for (auto& entry : _emittedSystemParticlePool) clear(entry.second);
}

// An elapsed time of zero gives every forced particle the time point 0, so none is moved ahead
// along its direction. A stopped system still emits nothing, as executeEmitParticles() checks the
// state.
void PSParticleSystem3D::forceEmission(PSEmitter* emitter, unsigned int requested) {
    if (_isEnabled) executeEmitParticles(emitter, requested, 0.0f);
}

// A system marked for emission is carried by a particle, and processParticles() writes that
// particle's position and orientation into the local transform read here. Other systems answer
// from their world transform. The orientation and scale getters below make the same split.
Vec3 PSParticleSystem3D::getDerivedPosition() {
    if (_isMarkedForEmission) return getPosition3D();
    return ps::translationOf(getNodeToWorldTransform());
}

Quaternion PSParticleSystem3D::getDerivedOrientation() {
    if (_isMarkedForEmission) return getRotationQuat();
    Quaternion q;
    getNodeToWorldTransform().decompose(nullptr, &q, nullptr);
    return q;
}

Vec3 PSParticleSystem3D::getDerivedScale() {
    if (_isMarkedForEmission) return Vec3(getScaleX(), getScaleY(), getScaleZ());
    Vec3 scale;
    getNodeToWorldTransform().decompose(&scale, nullptr, nullptr);
    return scale;
}

// Turns a point about _rotationCentre by the rotation of the last step. With the centre at (1,0,0)
// and a quarter turn that takes x to y, the point (2,0,0) has the arm (1,0,0), which becomes
// (0,1,0), and ends at (1,1,0).
void PSParticleSystem3D::rotationOffset(Vec3& pos) const {
    pos = _rotationCentre + ps::turn(_rotationOffset, pos - _rotationCentre);
}

// Stops in both ways first, so a restart begins unprepared: the next update prepares again and
// sets the elapsed time back to zero. Child systems are linked to this one before they start,
// because prepared() and processMotion() read the parent.
void PSParticleSystem3D::startParticleSystem() {
    stopParticleSystem();
    forceStopParticleSystem();
    if (_render) _render->notifyStart();
    for (PSObserver* observer : _observers) observer->notifyStart();
    for (PSEmitter* emitter : _emitters) emitter->notifyStart();
    for (Particle3DAffector* affector : _affectors) static_cast<PSAffector*>(affector)->notifyStart();
    // Has to come after forceStopParticleSystem(), which unschedules the update.
    scheduleUpdate();
    _state = State::RUNNING;
    for (Node* child : getChildren()) {
        if (auto* technique = dynamic_cast<PSParticleSystem3D*>(child)) {
            technique->_parentParticleSystem = this;
            technique->startParticleSystem();
        }
    }
}

// Only the state changes, here and in child systems. executeEmitParticles() then refuses new
// particles while the live ones age out, and update() makes the forced stop once none are left.
void PSParticleSystem3D::stopParticleSystem() {
    _state = State::STOP;
    for (Node* child : getChildren())
        if (auto* technique = dynamic_cast<PSParticleSystem3D*>(child)) technique->stopParticleSystem();
}

// Only a running system can pause, so a later resume does not bring a stopped one back to life.
// Children are visited whatever the state is here, as each decides for itself.
void PSParticleSystem3D::pauseParticleSystem() {
    if (_state == State::RUNNING) {
        for (PSEmitter* emitter : _emitters) emitter->notifyPause();
        for (Particle3DAffector* affector : _affectors) static_cast<PSAffector*>(affector)->notifyPause();
        _state = State::PAUSE;
    }
    for (Node* child : getChildren())
        if (auto* technique = dynamic_cast<PSParticleSystem3D*>(child)) technique->pauseParticleSystem();
}

void PSParticleSystem3D::resumeParticleSystem() {
    if (_state == State::PAUSE) {
        for (PSEmitter* emitter : _emitters) emitter->notifyResume();
        for (Particle3DAffector* affector : _affectors) static_cast<PSAffector*>(affector)->notifyResume();
        _state = State::RUNNING;
    }
    for (Node* child : getChildren())
        if (auto* technique = dynamic_cast<PSParticleSystem3D*>(child)) technique->resumeParticleSystem();
}

// Ends the system at once: unPrepared() sends the live particles of a prepared system back to
// their pools. Child systems are not reached from here; each makes this call in its own start or
// update().
void PSParticleSystem3D::forceStopParticleSystem() {
    if (_render) _render->notifyStop();
    for (PSObserver* observer : _observers) observer->notifyStop();
    for (PSEmitter* emitter : _emitters) emitter->notifyStop();
    for (Particle3DAffector* affector : _affectors) static_cast<PSAffector*>(affector)->notifyStop();
    unscheduleUpdate();
    unPrepared();
}

// Does its work once for each time the system was prepared. The pools keep their particles and
// _poolPrepared stays set, so the next prepared() reuses them instead of allocating again.
void PSParticleSystem3D::unPrepared() {
    if (!_isPrepared) return;
    if (auto* render = static_cast<PSRender*>(_render)) render->unPrepare();
    for (PSBehaviour* behaviour : _behaviourTemplates) behaviour->unPrepare();
    for (PSEmitter* emitter : _emitters)
        if (emitter->isEnabled()) emitter->unPrepare();
    for (Particle3DAffector* affector : _affectors)
        if (affector->isEnabled()) static_cast<PSAffector*>(affector)->unPrepare();
    _particlePool.lockAllDatas();
    // The carried entities are told before lockAllDatas(), because locking takes their particles
    // off the active list that the loop walks.
    for (auto& entry : _emittedEmitterParticlePool) {
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSEmitter*>(asPS(particle)->particleEntity)->unPrepare();
        entry.second.lockAllDatas();
    }
    for (auto& entry : _emittedSystemParticlePool) {
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSParticleSystem3D*>(asPS(particle)->particleEntity)->unPrepared();
        entry.second.lockAllDatas();
    }
    _isPrepared = false;
}

void PSParticleSystem3D::update(float delta) {
    // A system marked for emission is stepped through updator() by the particle that carries it; a
    // scheduled update on top would step it twice.
    if (!_isEnabled || _isMarkedForEmission) return;
    if (_state == State::PAUSE) return;
    // A stopped system keeps updating until its last particle has expired, and only then is it
    // unscheduled.
    if (_state == State::STOP && getAliveParticleCount() <= 0) {
        forceStopParticleSystem();
        return;
    }
    updator(delta);
}

void PSParticleSystem3D::updator(float elapsedTime) {
    bool hasEmitters = !_emitters.empty();
    if (hasEmitters) {
        if (_isMarkedForEmission)
            _rotationCentre = _parentParticleSystem ? _parentParticleSystem->getDerivedPosition() : Vec3();
        else
            _rotationCentre = getDerivedPosition();
        // Has to be worked out before _latestOrientation is overwritten below. The offset is the
        // turn made since the last step: going from 30 to 50 degrees about one axis gives 20.
        Quaternion latestInverse = _latestOrientation;
        latestInverse.inverse();
        _rotationOffset = ps::mul(getDerivedOrientation(), latestInverse);
    }
    // On the first step this sets _latestPosition to the current position, so the difference below
    // comes out as zero and not as a jump that would drag keep-local particles along.
    prepared();
    Vec3 derivedPosition = getDerivedPosition();
    _latestPositionDiff = derivedPosition - _latestPosition;
    _latestPosition = derivedPosition;
    _latestOrientation = getDerivedOrientation();
    // Emission comes before processing, so a particle emitted here is also processed in the same
    // step; its PEF_EMITTED flag keeps processMotion() from advancing it a second time.
    if (hasEmitters) {
        emitParticles(elapsedTime);
        preUpdator(elapsedTime);
        processParticles(elapsedTime);
        postUpdator(elapsedTime);
    }
    _timeElapsedSinceStart += elapsedTime;
}

// Allocates the particles up front; emission takes them from these pools and gives up when none is
// free. A pool's key is the pattern's name, which executeEmitParticles() looks up through
// getEmitsName(). Two emitters whose patterns share a name feed one pool: with a quota of 10 it
// receives 20 particles.
void PSParticleSystem3D::fillPools() {
    for (PSEmitter* emitter : _emitters) {
        if (emitter->getEmitsType() == PSEmitter::EMITS_TECHNIQUE) {
            auto* pattern = static_cast<PSParticleSystem3D*>(emitter->getEmitsEntity());
            if (!pattern) continue;
            ParticlePool& pool = _emittedSystemParticlePool[pattern->getName()];
            for (unsigned int i = 0; i < _emittedSystemQuota; ++i) {
                PSParticleSystem3D* copy = pattern->clone();
                // A failed clone ends the filling early, and the pool works with the copies made
                // so far.
                if (!copy) break;
                auto* particle = new PSParticle3D();
                particle->particleType = PSParticle3D::PT_TECHNIQUE;
                particle->setParticleEntity(copy);
                particle->copyBehaviours(_behaviourTemplates);
                pool.addData(particle);
                // Preparing the copy now also fills its own pools, so that cost does not fall on
                // the step that first emits it.
                copy->prepared();
            }
        } else if (emitter->getEmitsType() == PSEmitter::EMITS_EMITTER) {
            auto* pattern = static_cast<PSEmitter*>(emitter->getEmitsEntity());
            if (!pattern) continue;
            ParticlePool& pool = _emittedEmitterParticlePool[pattern->getName()];
            for (unsigned int i = 0; i < _emittedEmitterQuota; ++i) {
                PSEmitter* copy = pattern->clone();
                if (!copy) break;
                auto* particle = new PSParticle3D();
                particle->particleType = PSParticle3D::PT_EMITTER;
                particle->setParticleEntity(copy);
                particle->copyBehaviours(_behaviourTemplates);
                pool.addData(particle);
            }
        }
    }
    for (unsigned int i = 0; i < _particleQuota; ++i) {
        auto* particle = new PSParticle3D();
        particle->copyBehaviours(_behaviourTemplates);
        _particlePool.addData(particle);
    }
    _poolPrepared = true;
}

// Called on every step. The first block runs once after each unPrepared(), and within it the pools
// are filled only while _poolPrepared is unset.
void PSParticleSystem3D::prepared() {
    if (!_isPrepared) {
        if (auto* render = static_cast<PSRender*>(_render)) render->prepare();
        for (PSBehaviour* behaviour : _behaviourTemplates) behaviour->prepare();
        for (PSEmitter* emitter : _emitters) emitter->prepare();
        for (Particle3DAffector* affector : _affectors) static_cast<PSAffector*>(affector)->prepare();
        if (!_poolPrepared) fillPools();
        _isPrepared = true;
        _timeElapsedSinceStart = 0.0f;
        _latestPosition = getDerivedPosition();
        if (_parentParticleSystem)
            _particleSystemScaleVelocity = _parentParticleSystem->getParticleSystemScaleVelocity();
    }
    // Repeated on each step, because the node may have been rescaled since the last one.
    if (!_emitters.empty()) notifyRescaled(getDerivedScale());
}

// Hands one scale to all components and to the entities of active particles; emitted systems pass
// it further down by recursion.
void PSParticleSystem3D::notifyRescaled(const Vec3& scale) {
    if (_render) _render->notifyRescaled(scale);
    for (PSEmitter* emitter : _emitters) emitter->notifyRescaled(scale);
    for (Particle3DAffector* affector : _affectors) static_cast<PSAffector*>(affector)->notifyRescaled(scale);
    for (PSObserver* observer : _observers) observer->notifyRescaled(scale);
    for (auto& entry : _emittedEmitterParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSEmitter*>(asPS(particle)->particleEntity)->notifyRescaled(scale);
    for (auto& entry : _emittedSystemParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSParticleSystem3D*>(asPS(particle)->particleEntity)->notifyRescaled(scale);
}

void PSParticleSystem3D::preUpdator(float elapsedTime) {
    for (PSEmitter* emitter : _emitters)
        if (!emitter->isEmitterDone()) emitter->preUpdateEmitter(elapsedTime);
    for (Particle3DAffector* affector : _affectors)
        if (affector->isEnabled()) static_cast<PSAffector*>(affector)->preUpdateAffector(elapsedTime);
    for (PSObserver* observer : _observers)
        if (observer->isEnabled()) observer->preUpdateObserver(elapsedTime);
    // Only entities whose particles are active take part; copies waiting in the pools stay idle.
    for (auto& entry : _emittedEmitterParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSEmitter*>(asPS(particle)->particleEntity)->preUpdateEmitter(elapsedTime);
    for (auto& entry : _emittedSystemParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSParticleSystem3D*>(asPS(particle)->particleEntity)->preUpdator(elapsedTime);
}

void PSParticleSystem3D::postUpdator(float elapsedTime) {
    for (PSEmitter* emitter : _emitters)
        if (emitter->isEnabled()) emitter->postUpdateEmitter(elapsedTime);
    for (Particle3DAffector* affector : _affectors)
        if (affector->isEnabled()) static_cast<PSAffector*>(affector)->postUpdateAffector(elapsedTime);
    for (PSObserver* observer : _observers)
        if (observer->isEnabled()) observer->postUpdateObserver(elapsedTime);
    for (auto& entry : _emittedEmitterParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSEmitter*>(asPS(particle)->particleEntity)->postUpdateEmitter(elapsedTime);
    for (auto& entry : _emittedSystemParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSParticleSystem3D*>(asPS(particle)->particleEntity)->postUpdator(elapsedTime);
}

void PSParticleSystem3D::emitParticles(float elapsedTime) {
    for (PSEmitter* emitter : _emitters) {
        // A marked emitter does not emit from this loop. Its clones do so from processParticles(),
        // each while a particle carries it.
        if (emitter->isMarkedForEmission()) continue;
        unsigned int requested = emitter->calculateRequestedParticles(elapsedTime);
        executeEmitParticles(emitter, requested, elapsedTime);
    }
}

// Picks the pool by what the emitter emits. This is the one place that holds back emission in a
// stopped system, whether it was asked for by an emitter, a carried emitter or forceEmission().
void PSParticleSystem3D::executeEmitParticles(PSEmitter* emitter, unsigned int requested, float elapsedTime) {
    if (_state == State::STOP) return;
    switch (emitter->getEmitsType()) {
        case PSEmitter::EMITS_VISUAL:
            emitParticles(_particlePool, emitter, requested, elapsedTime);
            break;
        case PSEmitter::EMITS_TECHNIQUE:
            // A name without a pool gets an empty one here, and emitParticles() returns at once
            // because nothing in it is free.
            emitParticles(_emittedSystemParticlePool[emitter->getEmitsName()], emitter, requested, elapsedTime);
            break;
        case PSEmitter::EMITS_EMITTER: {
            auto it = _emittedEmitterParticlePool.find(emitter->getEmitsName());
            if (it != _emittedEmitterParticlePool.end()) emitParticles(it->second, emitter, requested, elapsedTime);
            break;
        }
        default:
            break;
    }
}

void PSParticleSystem3D::emitParticles(ParticlePool& pool, PSEmitter* emitter, unsigned int requested,
                                       float elapsedTime) {
    // Besides saving work, this keeps the division by requested below from dividing by zero.
    if (requested == 0 || pool.freeCount() == 0) return;
    Vec3 scale = getDerivedScale();
    Mat4 rotation = ps::rotationMatrix(getDerivedOrientation());
    float timePoint = 0.0f;
    // Spreads the emission over the step: 4 particles in 0.2 seconds get the time points 0, 0.05,
    // 0.1 and 0.15.
    float timeInc = elapsedTime / static_cast<float>(requested);
    for (unsigned int i = 0; i < requested; ++i) {
        auto* particle = asPS(pool.createData());
        // The pool has run dry; the rest of the request is dropped and not carried over.
        if (!particle) return;
        particle->timeFraction = 0.0f;
        // Assigned and not added, which also wipes the PEF_EXPIRED flag that a reused particle
        // keeps from its last life.
        particle->eventFlags = PSParticle3D::PEF_EMITTED;
        particle->freezed = false;
        for (PSBehaviour* behaviour : particle->behaviours) behaviour->initParticleForEmission(particle);
        emitter->initParticleForEmission(particle);
        // Turned after the behaviours and the emitter have set the particle up and before the
        // affectors see it, so affectors and listeners get the direction in the system's derived
        // orientation.
        particle->direction = ps::turn(rotation, particle->direction);
        particle->initialDirection = ps::turn(rotation, particle->initialDirection);
        for (Particle3DAffector* affector : _affectors)
            if (affector->isEnabled()) static_cast<PSAffector*>(affector)->initParticleForEmission(particle);
        // By index: a listener may withdraw (or add) itself while told, and a copy would
        // allocate for every particle.
        for (size_t i = 0; i < _listeners.size(); ++i) _listeners[i]->particleEmitted(this, particle);
        // Moves the particle ahead by its time point, so that particles of one step line up along
        // the path instead of starting in one clump. The first one, at time point 0, stays where
        // the emitter put it.
        particle->position += ps::mul(particle->direction, scale) * (_particleSystemScaleVelocity * timePoint);
        timePoint += timeInc;
    }
}

// Both flags run on across all the pools, so each marks one particle per step and not one per
// pool. An expired particle uses up firstParticle but not firstActiveParticle: if the first
// particle expires and the second lives, the second is still the first active one.
void PSParticleSystem3D::processParticles(float elapsedTime) {
    bool firstActiveParticle = true;
    bool firstParticle = true;
    processParticles(_particlePool, firstActiveParticle, firstParticle, elapsedTime);
    // Carried emitters run after _particlePool has been walked, so visual particles they emit now
    // are first processed in the next step, still flagged PEF_EMITTED.
    for (auto& entry : _emittedEmitterParticlePool)
        processParticles(entry.second, firstActiveParticle, firstParticle, elapsedTime);
    for (auto& entry : _emittedSystemParticlePool)
        processParticles(entry.second, firstActiveParticle, firstParticle, elapsedTime);
}

// Takes every active particle of one pool through a step. The pool keeps the position of the walk
// between getFirst() and getNext(), so nothing called from the loop may start another walk over
// the same pool.
void PSParticleSystem3D::processParticles(ParticlePool& pool, bool& firstActiveParticle, bool& firstParticle,
                                          float elapsedTime) {
    Vec3 scale = getDerivedScale();
    auto* render = static_cast<PSRender*>(_render);
    for (auto* particle = asPS(pool.getFirst()); particle; particle = asPS(pool.getNext())) {
        // The lifetime left is compared before it is reduced: a particle with 0.1 left in a step
        // of 0.1 is processed once more, reaches 0, and expires in the next step of positive
        // length.
        if (particle->timeToLive < elapsedTime) {
            particle->addEventFlags(PSParticle3D::PEF_EXPIRED);
            initParticleForExpiration(particle, elapsedTime);
            // The particle goes back to the pool but is not destroyed; the observers and the lines
            // after them still use it in this pass.
            pool.lockLatestData();
        } else {
            particle->process(elapsedTime);
            for (PSEmitter* emitter : _emitters)
                if (emitter->isEnabled() && !emitter->isMarkedForEmission())
                    emitter->updateEmitter(particle, elapsedTime);
            for (Particle3DAffector* affector : _affectors)
                if (affector->isEnabled())
                    static_cast<PSAffector*>(affector)->process(particle, elapsedTime, firstActiveParticle);
            if (render) render->updateRender(particle, elapsedTime, firstActiveParticle);
            if (_isEnabled && particle->particleEntity) {
                if (particle->particleType == PSParticle3D::PT_TECHNIQUE) {
                    auto* technique = static_cast<PSParticleSystem3D*>(particle->particleEntity);
                    // Placed before updator() runs, because a carried system derives its position
                    // and orientation from these values.
                    technique->setPosition3D(particle->position);
                    technique->setRotationQuat(particle->orientation);
                    technique->updator(elapsedTime);
                } else if (particle->particleType == PSParticle3D::PT_EMITTER) {
                    auto* emitter = static_cast<PSEmitter*>(particle->particleEntity);
                    emitter->setEmitterPosition(particle->position);
                    executeEmitParticles(emitter, emitter->calculateRequestedParticles(elapsedTime), elapsedTime);
                }
            }
            firstActiveParticle = false;
            // Taken before the move, so the way from latestPosition to position is the motion of
            // this step.
            particle->latestPosition = particle->position;
            processMotion(particle, elapsedTime, scale);
        }
        // Observers are shown expired particles too, unlike the emitters and affectors above.
        for (PSObserver* observer : _observers)
            if (observer->isEnabled()) observer->updateObserver(particle, elapsedTime, firstParticle);
        // Drops all flags but PEF_EXPIRED. With PEF_EMITTED gone, the particle takes full part in
        // processMotion() from the next step on.
        particle->eventFlags &= PSParticle3D::PEF_EXPIRED;
        particle->timeToLive -= elapsedTime;
        firstParticle = false;
    }
}

// Moves a particle in up to three stages: it follows a moving owner, turns with a keep-local
// parent, then travels along its direction. A frozen particle skips all of them, and one emitted
// in this step takes only the turn, since emitParticles() has already placed and advanced it.
void PSParticleSystem3D::processMotion(PSParticle3D* particle, float timeElapsed, const Vec3& scale) {
    if (particle->freezed) return;
    bool emittedNow = particle->hasEventFlags(PSParticle3D::PEF_EMITTED);
    if (!emittedNow) {
        // The nearest owner wins: the emitter's keep-local setting comes before this system's, and
        // the parent's is used last. Only one of them applies, so a shift is not added twice.
        if (particle->parentEmitter && particle->parentEmitter->isKeepLocal()) {
            particle->parentEmitter->makeParticleLocal(particle);
        } else if (_keepLocal) {
            particle->position += _latestPositionDiff;
        } else if (_parentParticleSystem && _parentParticleSystem->isKeepLocal()) {
            particle->position += _parentParticleSystem->_latestPositionDiff;
        }
    }
    auto* render = static_cast<PSRender*>(_render);
    // Applies when the parent is keep-local and this system is not, and only with a render that
    // does not opt out through isSkipRotationOffset().
    if (_parentParticleSystem && _parentParticleSystem->isKeepLocal() && !_keepLocal && render &&
        !render->isSkipRotationOffset())
        _parentParticleSystem->rotationOffset(particle->position);
    if (emittedNow) return;
    // Shortens the direction to the limit and keeps its heading: a length of 10 with a maximum of
    // 4 is multiplied by 0.4. The length test avoids dividing by zero for a particle without a
    // direction.
    if (_maxVelocitySet && particle->calculateVelocity() > _maxVelocity) {
        float directionLength = ps::length(particle->direction);
        if (directionLength > 0.0f) particle->direction *= _maxVelocity / directionLength;
    }
    particle->position += ps::mul(particle->direction, scale) * (_particleSystemScaleVelocity * timeElapsed);
}

// Runs before the particle is locked in its pool, so behaviours and listeners still see it as
// active. A carried entity is unprepared first, which for a system returns its own particles to
// their pools.
void PSParticleSystem3D::initParticleForExpiration(PSParticle3D* particle, float timeElapsed) {
    if (particle->particleType == PSParticle3D::PT_TECHNIQUE && particle->particleEntity)
        static_cast<PSParticleSystem3D*>(particle->particleEntity)->unPrepared();
    else if (particle->particleType == PSParticle3D::PT_EMITTER && particle->particleEntity)
        static_cast<PSEmitter*>(particle->particleEntity)->unPrepare();
    for (PSBehaviour* behaviour : particle->behaviours) behaviour->initParticleForExpiration(particle, timeElapsed);
    // Indexed for the same reason as in emitParticles(): a listener may change the list while it
    // is being told.
    for (size_t i = 0; i < _listeners.size(); ++i) _listeners[i]->particleExpired(this, particle);
}

// An emitted system counts as one particle plus all that it holds itself: 3 visual particles and
// one emitted system with 5 particles make 9. update() relies on this to keep a stopped system
// going until nested particles are gone too.
int PSParticleSystem3D::getAliveParticleCount() const {
    size_t count = _particlePool.activeCount();
    for (const auto& entry : _emittedEmitterParticlePool) count += entry.second.activeCount();
    for (const auto& entry : _emittedSystemParticlePool) {
        count += entry.second.activeCount();
        for (Particle3D* particle : entry.second.getActiveDataList())
            count += static_cast<size_t>(
                static_cast<PSParticleSystem3D*>(asPS(particle)->particleEntity)->getAliveParticleCount());
    }
    return static_cast<int>(count);
}

void PSParticleSystem3D::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_isEnabled || getAliveParticleCount() < 1) return;
    if (_render) _render->render(renderer, transform, this);
    // Emitted systems live in the pools and not among the node's children, so they are drawn from
    // here, with the transform of this system.
    for (auto& entry : _emittedSystemParticlePool)
        for (Particle3D* particle : entry.second.getActiveDataList())
            static_cast<PSParticleSystem3D*>(asPS(particle)->particleEntity)->draw(renderer, transform, flags);
}

// Empties the target before filling it, so nothing of its former setup is mixed in. Components are
// cloned or rebuilt, not shared, and the target's listeners are dropped without taking over those
// of the source.
void PSParticleSystem3D::copyAttributesTo(PSParticleSystem3D* system) {
    system->removeAllEmitter();
    system->removeAllAffector();
    system->removeAllObserver();
    system->removeAllBehaviourTemplate();
    system->removeAllListener();
    system->clearAllParticles();
    // The old pools are gone, so the next prepared() has to build new ones from the copied
    // emitters, behaviours and quotas.
    system->_poolPrepared = false;
    system->setName(getName());
    // Copied because it governs emission: a copy in the STOP state emits nothing.
    system->_state = _state;
    if (_render) system->setRender(static_cast<PSRender*>(_render)->clone());
    system->_particleQuota = _particleQuota;
    system->_blend = _blend;
    system->_keepLocal = _keepLocal;
    system->_isEnabled = _isEnabled;
    const ComponentMakers& makers = componentMakers();
    // Affectors and observers are made by type through the hooks and then filled in; without a
    // hook, or when it returns null, they are left out. Emitters and behaviours clone themselves
    // and need no hook.
    if (makers.affector) {
        for (Particle3DAffector* affector : _affectors) {
            auto* source = static_cast<PSAffector*>(affector);
            if (PSAffector* copy = makers.affector(source->getAffectorType())) {
                source->copyAttributesTo(copy);
                system->addAffector(copy);
            }
        }
    }
    for (PSEmitter* emitter : _emitters)
        if (PSEmitter* copy = emitter->clone()) system->addEmitter(copy);
    if (makers.observer) {
        for (PSObserver* observer : _observers) {
            if (PSObserver* copy = makers.observer(observer->getObserverType())) {
                observer->copyAttributesTo(copy);
                system->addObserver(copy);
            }
        }
    }
    for (PSBehaviour* behaviour : _behaviourTemplates)
        if (PSBehaviour* copy = behaviour->clone()) system->addBehaviourTemplate(copy);
    system->_emittedEmitterQuota = _emittedEmitterQuota;
    system->_emittedSystemQuota = _emittedSystemQuota;
    // Cleared only after setRender() above, which reads the flag to decide whether the old render
    // must be unprepared.
    system->_isPrepared = false;
    system->_particleSystemScaleVelocity = _particleSystemScaleVelocity;
    system->_defaultWidth = _defaultWidth;
    system->_defaultHeight = _defaultHeight;
    system->_defaultDepth = _defaultDepth;
    system->_maxVelocity = _maxVelocity;
    system->_maxVelocitySet = _maxVelocitySet;
    system->_matName = _matName;
    system->_isMarkedForEmission = _isMarkedForEmission;
    system->_parentParticleSystem = _parentParticleSystem;
}

// Children that are particle systems are cloned along, at any depth; other child nodes are not.
// startParticleSystem() on the clone later links these children to it as their parent.
PSParticleSystem3D* PSParticleSystem3D::clone() {
    PSParticleSystem3D* system = create();
    if (!system) return nullptr;
    copyAttributesTo(system);
    for (Node* child : getChildren()) {
        auto* technique = dynamic_cast<PSParticleSystem3D*>(child);
        if (!technique) continue;
        if (PSParticleSystem3D* copy = technique->clone()) system->addChild(copy);
    }
    return system;
}

} // namespace ember
