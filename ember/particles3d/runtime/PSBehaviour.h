#pragma once

#include <string>

#include "ember/core/Ref.h"
#include "ember/core/math/Vec3.h"

namespace ember {

class PSParticle3D;
class PSParticleSystem3D;

// A per-particle companion; every pooled particle owns clones of the technique's templates.
class PSBehaviour : public Ref {
public:
    static PSBehaviour* create();

    virtual void notifyRescaled(const Vec3& scale) { _behaviourScale = scale; }
    virtual void prepare() {}
    virtual void unPrepare() {}
    virtual void updateBehaviour(PSParticle3D* particle, float deltaTime) {}
    virtual void initParticleForEmission(PSParticle3D* particle) {}
    virtual void initParticleForExpiration(PSParticle3D* particle, float timeElapsed) {}
    virtual PSBehaviour* clone();
    virtual void copyAttributesTo(PSBehaviour* behaviour);

    const std::string& getBehaviourType() const { return _behaviourType; }
    void setBehaviourType(const std::string& type) { _behaviourType = type; }

    PSParticleSystem3D* _particleSystem = nullptr;
    std::string _behaviourType;
    Vec3 _behaviourScale{1.0f, 1.0f, 1.0f};

protected:
    PSBehaviour() = default;
};

// Follows a master particle while the master lives.
class PSSlaveBehaviour : public PSBehaviour {
public:
    static PSSlaveBehaviour* create();

    void updateBehaviour(PSParticle3D* particle, float deltaTime) override;
    PSSlaveBehaviour* clone() override;
    void copyAttributesTo(PSBehaviour* behaviour) override { PSBehaviour::copyAttributesTo(behaviour); }

    PSParticle3D* masterParticle = nullptr;

protected:
    PSSlaveBehaviour() { _behaviourType = "Slave"; }
};

class PSListener {
public:
    virtual ~PSListener() = default;
    virtual void particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) = 0;
    virtual void particleExpired(PSParticleSystem3D* particleSystem, PSParticle3D* particle) = 0;
    // The system this listener is registered with is being destroyed; a listener that
    // keeps a pointer to it drops it here so that it never withdraws from a freed system.
    virtual void listenedSystemDestroyed(PSParticleSystem3D* particleSystem) {}
};

} // namespace ember
