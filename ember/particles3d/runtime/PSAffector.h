/*
 * Base for objects that alter particles through overridable hooks. Subclasses put their
 * per-particle work in updatePSAffector and reach it through process, which is not virtual and
 * applies the emitter exclusions first. The hooks declared here do nothing unless overridden,
 * apart from the rescale one, which stores the scale, and the attribute copy. Position and scale
 * are kept in local terms and combined with the technique's transform when the derived position is
 * requested.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/core/math/Vec3.h"
#include "ember/particles3d/runtime/ParticleSystem3D.h"

namespace ember {

class PSParticle3D;
class PSParticleSystem3D;

// Changes the live particles of its technique every frame.
class PSAffector : public Particle3DAffector {
public:
    // Selects how a particle's timeFraction weights the effect; the factor applies only where a
    // subclass asks for it and multiplies it in.
    enum AffectSpecialisation { AFSP_DEFAULT, AFSP_TTL_INCREASE, AFSP_TTL_DECREASE };

    virtual void notifyStart() {}
    virtual void notifyStop() {}
    virtual void notifyPause() {}
    virtual void notifyResume() {}
    // Replaces the stored scale rather than multiplying it, so repeated calls don't accumulate. An
    // override that skips this base version leaves getDerivedPosition working with the old scale.
    virtual void notifyRescaled(const Vec3& scale) { _affectorScale = scale; }
    virtual void prepare() {}
    virtual void unPrepare() {}
    virtual void preUpdateAffector(float deltaTime) {}
    virtual void updatePSAffector(PSParticle3D* particle, float deltaTime) {}
    virtual void postUpdateAffector(float deltaTime) {}
    virtual void firstParticleUpdate(PSParticle3D* particle, float deltaTime) {}
    virtual void initParticleForEmission(PSParticle3D* particle) {}
    // A subclass with fields of its own should call this base version as well, or the shared
    // settings are not carried over.
    virtual void copyAttributesTo(PSAffector* affector);

    void process(PSParticle3D* particle, float delta, bool firstParticle);
    PSParticleSystem3D* getTechnique() const;
    // Recomputes on every call and returns a reference to the member, so a held reference changes
    // with the next call; copy the value to keep it.
    const Vec3& getDerivedPosition();
    float calculateAffectSpecialisationFactor(const PSParticle3D* particle) const;
    void addEmitterToExclude(const std::string& emitterName);
    void removeEmitterToExclude(const std::string& emitterName);
    const std::vector<std::string>& getExcludedEmitters() const { return _excludedEmitters; }

    void setLocalPosition(const Vec3& position) { _position = position; }
    const Vec3& getLocalPosition() const { return _position; }
    void setAffectSpecialisation(AffectSpecialisation s) { _affectSpecialisation = s; }
    AffectSpecialisation getAffectSpecialisation() const { return _affectSpecialisation; }
    void setAffectorType(const std::string& type) { _affectorType = type; }
    const std::string& getAffectorType() const { return _affectorType; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setMass(float mass) { _mass = mass; }
    float getMass() const { return _mass; }
    const Vec3& getAffectorScale() const { return _affectorScale; }

protected:
    // Protected, so only subclasses can be constructed.
    PSAffector() = default;

    Vec3 _position;
    Vec3 _affectorScale{1.0f, 1.0f, 1.0f};
    // Result of the last getDerivedPosition call; stale until that is called again.
    Vec3 _derivedPosition;
    AffectSpecialisation _affectSpecialisation = AFSP_DEFAULT;
    std::string _affectorType;
    // Emitter names without duplicates, compared by exact text, so emitters sharing a name are
    // excluded together.
    std::vector<std::string> _excludedEmitters;
    std::string _name;
    float _mass = 1.0f;
};

} // namespace ember
