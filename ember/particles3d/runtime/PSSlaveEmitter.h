/*
 * Declares an emitter driven by the emission events of another technique instead of its own
 * schedule. Master names are set first, prepare then registers the listener, and unPrepare or
 * destruction withdraws it.
 */
#pragma once

#include <string>

#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

// Emits one particle at each particle that a master emitter of a sibling technique emits.
class PSSlaveEmitter : public PSEmitter, public PSListener {
public:
    static PSSlaveEmitter* create();
    ~PSSlaveEmitter() override;

    PSSlaveEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void notifyStart() override;
    void prepare() override;
    void unPrepare() override;
    void initParticlePosition(PSParticle3D* particle) override;
    void initParticleDirection(PSParticle3D* particle) override;
    void particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override;
    void particleExpired(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override {}
    void listenedSystemDestroyed(PSParticleSystem3D* particleSystem) override;

    void setMasterTechniqueName(const std::string& name) { _masterTechniqueName = name; }
    const std::string& getMasterTechniqueName() const { return _masterTechniqueName; }
    // Setting a name also turns the filter on, even if the name is empty.
    void setMasterEmitterName(const std::string& name) {
        _masterEmitterName = name;
        _masterEmitterNameSet = true;
    }
    const std::string& getMasterEmitterName() const { return _masterEmitterName; }

public:
    PSSlaveEmitter() = default;

protected:
    PSParticleSystem3D* findMasterTechnique() const;
    void withdraw();

    // Borrowed from the master technique and replaced at each accepted emission; this class never
    // deletes it.
    PSParticle3D* _masterParticle = nullptr;
    std::string _masterTechniqueName;
    std::string _masterEmitterName;
    // Captured in particleEmitted and read by the init methods during the forced emission, so
    // these are valid for one particle at a time.
    Vec3 _masterPosition;
    Vec3 _masterDirection;
    // While false, particles from any emitter of the master technique are accepted.
    bool _masterEmitterNameSet = false;
    // The technique this emitter listens to, so that it withdraws when it goes.
    PSParticleSystem3D* _registeredWith = nullptr;
};

} // namespace ember
