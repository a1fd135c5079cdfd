/*
 * Holds the settings and running state shared by the emitter kinds, and lets each step of setting
 * up a particle be overridden on its own. Fixed settings such as colour sit beside a start and end
 * value, with a flag telling whether a range was given. Varying amounts are PSDynamicAttribute
 * pointers, swapped through replaceDynamicAttribute. Several kinds keep what initParticlePosition
 * worked out in members that their initParticleDirection then reads, so a particle's position has
 * to be initialized before its direction.
 */
#pragma once

#include <string>

#include "ember/core/math/Quaternion.h"
#include "ember/core/math/Vec3.h"
#include "ember/core/math/Vec4.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/ParticleSystem3D.h"

namespace ember {

class PSParticle3D;
class PSParticleSystem3D;

// Decides how many particles a technique emits each frame and gives each its initial values.
class PSEmitter : public Particle3DEmitter {
public:
    enum EmitsType { EMITS_VISUAL = 0, EMITS_TECHNIQUE = 1, EMITS_EMITTER = 2 };

    ~PSEmitter() override;

    virtual void notifyStart();
    virtual void notifyStop() {}
    virtual void notifyPause() {}
    virtual void notifyResume() {}
    // An override that caches scaled values, as PSLineEmitter does, must still call this version,
    // because _emitterScale is multiplied in directly by other code.
    virtual void notifyRescaled(const Vec3& scale) { _emitterScale = scale; }
    virtual void prepare();
    virtual void unPrepare();
    virtual void preUpdateEmitter(float deltaTime) {}
    virtual void postUpdateEmitter(float deltaTime);
    // Overrides start from this count and may lower it, down to 0 when a line or position list is
    // used up.
    virtual unsigned int calculateRequestedParticles(float timeElapsed);
    // A kind returns a fresh emitter filled through copyAttributesTo, or null if creating it
    // fails.
    virtual PSEmitter* clone() = 0;
    // Overrides call this version first, then static_cast the target to their own kind, so the
    // target must be of the same concrete kind as the source.
    virtual void copyAttributesTo(PSEmitter* emitter);
    virtual void initParticlePosition(PSParticle3D* particle);
    virtual void initParticleDirection(PSParticle3D* particle);
    virtual void initParticleOrientation(PSParticle3D* particle);
    virtual void initParticleVelocity(PSParticle3D* particle);
    virtual void initParticleMass(PSParticle3D* particle);
    virtual void initParticleColor(PSParticle3D* particle);
    virtual void initParticleTextureCoords(PSParticle3D* particle);
    virtual float initTimeToLive();
    virtual void initParticleDimensions(PSParticle3D* particle);
    virtual void initParticleForEmission(PSParticle3D* particle);

    PSParticleSystem3D* getTechnique() const;
    // Not const, since it updates state: subclasses call it and drop the result just to refresh
    // _derivedPosition before reading it.
    const Vec3& getDerivedPosition();
    void setEnabled(bool enabled);
    bool isEnabled() const { return _isEnabled; }
    // Being disabled is not enough: with a repeat delay set, the emitter does not count as
    // finished.
    bool isEmitterDone() const { return !_isEnabled && !_dynRepeatDelaySet; }
    bool makeParticleLocal(PSParticle3D* particle);
    float generateAngle();
    // Turns direction away from itself by angle about a randomly turned perpendicular.
    static Vec3 randomDeviant(const Vec3& direction, Vec3 up, float angle);
    static Vec3 perpendicular(const Vec3& v);

    void setEmitterType(const std::string& type) { _emitterType = type; }
    const std::string& getEmitterType() const { return _emitterType; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setParticleDirection(const Vec3& direction);
    const Vec3& getParticleDirection() const { return _particleDirection; }
    void setParticleOrientation(const Quaternion& orientation) { _particleOrientation = orientation; }
    // Giving either end switches the range on, and the other end keeps its previous value. Setting
    // a fixed orientation afterwards does not clear the flag.
    void setParticleOrientationRangeStart(const Quaternion& q) {
        _particleOrientationRangeStart = q;
        _particleOrientationRangeSet = true;
    }
    void setParticleOrientationRangeEnd(const Quaternion& q) {
        _particleOrientationRangeEnd = q;
        _particleOrientationRangeSet = true;
    }
    // These setters go through replaceDynamicAttribute so that the old and new pointers are
    // handled in one place; assigning the member directly would bypass that.
    void setDynEmissionRate(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynEmissionRate, a); }
    void setDynTotalTimeToLive(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynTotalTimeToLive, a); }
    void setDynParticleMass(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynParticleMass, a); }
    void setDynAngle(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynAngle, a); }
    void setDynVelocity(PSDynamicAttribute* a) { replaceDynamicAttribute(_dynVelocity, a); }
    // The flag goes up for whatever pointer is passed, null included, so it does not prove that
    // the attribute is usable. The width, height and depth setters behave the same way.
    void setDynParticleAllDimensions(PSDynamicAttribute* a) {
        replaceDynamicAttribute(_dynParticleAllDimensions, a);
        _dynParticleAllDimensionsSet = true;
    }
    void setDynParticleWidth(PSDynamicAttribute* a) {
        replaceDynamicAttribute(_dynParticleWidth, a);
        _dynParticleWidthSet = true;
    }
    void setDynParticleHeight(PSDynamicAttribute* a) {
        replaceDynamicAttribute(_dynParticleHeight, a);
        _dynParticleHeightSet = true;
    }
    void setDynParticleDepth(PSDynamicAttribute* a) {
        replaceDynamicAttribute(_dynParticleDepth, a);
        _dynParticleDepthSet = true;
    }
    void setDynDuration(PSDynamicAttribute* a);
    void setDynRepeatDelay(PSDynamicAttribute* a);
    void setParticleColor(const Vec4& color) { _particleColor = color; }
    // With just a start of opaque red, the range runs from red to the default end, opaque white.
    void setParticleColorRangeStart(const Vec4& c) {
        _particleColorRangeStart = c;
        _particleColorRangeSet = true;
    }
    void setParticleColorRangeEnd(const Vec4& c) {
        _particleColorRangeEnd = c;
        _particleColorRangeSet = true;
    }
    void setParticleTextureCoords(unsigned short c) { _particleTextureCoords = c; }
    // Both ends default to 0, so a start of 3 on its own leaves a stored range of 3 to 0; set both
    // ends.
    void setParticleTextureCoordsRangeStart(unsigned short c) {
        _particleTextureCoordsRangeStart = c;
        _particleTextureCoordsRangeSet = true;
    }
    void setParticleTextureCoordsRangeEnd(unsigned short c) {
        _particleTextureCoordsRangeEnd = c;
        _particleTextureCoordsRangeSet = true;
    }
    // Takes a plain int and stores it unchecked, so callers must keep to the EmitsType values.
    void setEmitsType(int type) { _emitsType = type; }
    int getEmitsType() const { return _emitsType; }
    // A new name drops the resolved entity, so _emitsEntity cannot go on pointing at the one that
    // belonged to the old name.
    void setEmitsName(const std::string& name) {
        _emitsName = name;
        _emitsEntity = nullptr;
    }
    const std::string& getEmitsName() const { return _emitsName; }
    Ref* getEmitsEntity() const { return _emitsEntity; }
    void setAutoDirection(bool autoDirection) { _autoDirection = autoDirection; }
    bool isAutoDirection() const { return _autoDirection; }
    void setKeepLocal(bool keepLocal) { _keepLocal = keepLocal; }
    bool isKeepLocal() const { return _keepLocal; }
    void setForceEmission(bool force);
    bool isForceEmission() const { return _forceEmission; }
    void setMarkedForEmission(bool marked) { _isMarkedForEmission = marked; }
    bool isMarkedForEmission() const { return _isMarkedForEmission; }
    void setEmitterPosition(const Vec3& position) { _position = position; }
    const Vec3& getEmitterPosition() const { return _position; }
    const Vec3& getEmitterScale() const { return _emitterScale; }

    Vec3 _position;
    Vec3 _latestPosition;
    Vec3 _latestPositionDiff;
    Vec3 _derivedPosition;
    Vec3 _emitterScale{1.0f, 1.0f, 1.0f};
    std::string _emitterType;
    std::string _name;
    Vec3 _particleDirection{0.0f, 1.0f, 0.0f};
    Vec3 _initialParticleDirection{0.0f, 1.0f, 0.0f};
    Quaternion _particleOrientation;
    Quaternion _particleOrientationRangeStart;
    Quaternion _particleOrientationRangeEnd;
    bool _particleOrientationRangeSet = false;
    // The PSDynamicAttribute pointers have no default initializer here, so the constructor must
    // give each one a value before a setter hands it to replaceDynamicAttribute.
    PSDynamicAttribute* _dynAngle;
    PSDynamicAttribute* _dynEmissionRate;
    std::string _emitsName;
    PSDynamicAttribute* _dynTotalTimeToLive;
    PSDynamicAttribute* _dynParticleMass;
    PSDynamicAttribute* _dynVelocity;
    PSDynamicAttribute* _dynDuration;
    PSDynamicAttribute* _dynRepeatDelay;
    PSDynamicAttribute* _dynParticleAllDimensions;
    bool _dynParticleAllDimensionsSet = false;
    PSDynamicAttribute* _dynParticleWidth;
    bool _dynParticleWidthSet = false;
    PSDynamicAttribute* _dynParticleHeight;
    bool _dynParticleHeightSet = false;
    PSDynamicAttribute* _dynParticleDepth;
    bool _dynParticleDepthSet = false;
    // Passed to randomDeviant as its up argument when a kind tilts an automatic direction by an
    // angle.
    Vec3 _upVector;
    float _emissionRemainder = 0.0f;
    float _durationRemain = 0.0f;
    bool _dynDurationSet = false;
    float _repeatDelayRemain = 0.0f;
    bool _dynRepeatDelaySet = false;
    // When set, the sphere, circle, line and mesh kinds take the direction from their shape
    // instead of from the base initParticleDirection.
    bool _autoDirection = false;
    bool _forceEmission = false;
    bool _originalForceEmission = false;
    bool _forceEmissionExecuted = false;
    bool _originalForceEmissionExecuted = false;
    Vec4 _particleColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vec4 _particleColorRangeStart{0.0f, 0.0f, 0.0f, 1.0f};
    Vec4 _particleColorRangeEnd{1.0f, 1.0f, 1.0f, 1.0f};
    bool _particleColorRangeSet = false;
    bool _keepLocal = false;
    unsigned short _particleTextureCoords = 0;
    unsigned short _particleTextureCoordsRangeStart = 0;
    unsigned short _particleTextureCoordsRangeEnd = 0;
    bool _particleTextureCoordsRangeSet = false;
    bool _originEnabled = true;
    bool _originEnabledSet = false;
    int _emitsType = EMITS_VISUAL;
    Ref* _emitsEntity = nullptr;
    bool _isMarkedForEmission = false;

protected:
    PSEmitter();
    float techniqueTime() const;
};

// The rotation that turns from onto dest; opposite vectors turn by pi about fallbackAxis
// (or a perpendicular when it is zero).
Quaternion getRotationTo(const Vec3& from, const Vec3& dest, const Vec3& fallbackAxis = Vec3());
// A uniform value from two draws of the engine's generator.
double randomRealBetween(double min, double max);

} // namespace ember
