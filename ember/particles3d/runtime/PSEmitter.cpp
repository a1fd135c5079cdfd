/*
 * Decides how many particles an emitter releases in a frame and gives a new particle its starting
 * state. calculateRequestedParticles turns rate and elapsed time into a whole count and runs the
 * countdowns that switch the emitter off after its duration and on again after its repeat delay.
 * initParticleForEmission then fills a particle step by step, reading the attributes at the
 * system's current time. notifyStart resets the counters for a new run, prepare links the emitter
 * to what it emits, and postUpdateEmitter records how far it moved for particles kept local.
 */
#include "ember/particles3d/runtime/PSEmitter.h"

#include <algorithm>
#include <cmath>

#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

namespace {
// A count cut toward zero; nothing for a negative (or NaN) amount.
unsigned int wholeParticles(float amount) {
    // Written as a negated test because NaN fails any ordered comparison, so it lands here too.
    if (!(amount > 0.0f)) return 0;
    // Converting a float beyond the range of unsigned int is undefined, so large amounts stop
    // below that limit.
    return amount >= 4.0e9f ? 4000000000u : static_cast<unsigned int>(amount);
}
} // namespace

// Gives each attribute an owned default, for instance 10 particles per second living 3 seconds.
// The duration, repeat delay and size defaults have no effect until the matching Set flag is on.
PSEmitter::PSEmitter()
    : _dynAngle(new PSDynamicAttributeFixed(20.0f)),
      _dynEmissionRate(new PSDynamicAttributeFixed(10.0f)),
      _dynTotalTimeToLive(new PSDynamicAttributeFixed(3.0f)),
      _dynParticleMass(new PSDynamicAttributeFixed(1.0f)),
      _dynVelocity(new PSDynamicAttributeFixed(100.0f)),
      _dynDuration(new PSDynamicAttributeFixed(0.0f)),
      _dynRepeatDelay(new PSDynamicAttributeFixed(0.0f)),
      _dynParticleAllDimensions(new PSDynamicAttributeFixed(0.0f)),
      _dynParticleWidth(new PSDynamicAttributeFixed(0.0f)),
      _dynParticleHeight(new PSDynamicAttributeFixed(0.0f)),
      _dynParticleDepth(new PSDynamicAttributeFixed(0.0f)) {}

PSEmitter::~PSEmitter() {
    // The emitter owns all eleven, and deleting a null one does nothing. Two slots must not hold
    // the same object.
    for (PSDynamicAttribute* a :
         {_dynAngle, _dynEmissionRate, _dynTotalTimeToLive, _dynParticleMass, _dynVelocity, _dynDuration,
          _dynRepeatDelay, _dynParticleAllDimensions, _dynParticleWidth, _dynParticleHeight, _dynParticleDepth})
        delete a;
}

PSParticleSystem3D* PSEmitter::getTechnique() const { return static_cast<PSParticleSystem3D*>(_particleSystem); }

float PSEmitter::techniqueTime() const {
    PSParticleSystem3D* technique = getTechnique();
    return technique ? technique->getTimeElapsedSinceStart() : 0.0f;
}

void PSEmitter::setParticleDirection(const Vec3& direction) {
    _particleDirection = direction;
    _initialParticleDirection = direction;
    _particleDirection.normalize();
    _upVector = perpendicular(_particleDirection);
}

Vec3 PSEmitter::perpendicular(const Vec3& v) {
    Vec3 perp = ps::cross(v, Vec3(1.0f, 0.0f, 0.0f));
    // The cross product with X vanishes when v lies along X, and Y is then used instead. For v =
    // (1, 0, 0) this gives (0, 0, 1).
    if (ps::lengthSquared(perp) < 1e-12f) perp = ps::cross(v, Vec3(0.0f, 1.0f, 0.0f));
    perp.normalize();
    return perp;
}

Vec3 PSEmitter::randomDeviant(const Vec3& direction, Vec3 up, float angle) {
    if (ps::isZero(up)) up = perpendicular(direction);
    Quaternion q;
    // First the up vector is spun by a random amount around the direction, then the direction is
    // tilted around it by angle. With up perpendicular to the direction, the results lie on a cone
    // of exactly that half-angle, at a random place around it.
    Quaternion::createFromAxisAngle(direction, ps::randFraction() * 6.2831853f, &q);
    up = ps::turn(q, up);
    Quaternion::createFromAxisAngle(up, angle, &q);
    return ps::turn(q, direction);
}

const Vec3& PSEmitter::getDerivedPosition() {
    PSParticleSystem3D* technique = getTechnique();
    if (_isMarkedForEmission || !technique) {
        _derivedPosition = _position;
    } else {
        // Scale applies first, then the system's rotation, then its translation. With scale (2, 2,
        // 2) an offset of (1, 0, 0) ends 2 units from the system's origin.
        _derivedPosition = technique->getDerivedPosition() +
                           ps::turn(technique->getDerivedOrientation(), ps::mul(_position, _emitterScale));
    }
    return _derivedPosition;
}

void PSEmitter::setEnabled(bool enabled) {
    _isEnabled = enabled;
    // The first call fixes the state that notifyStart goes back to; later switches by the
    // countdowns do not alter it.
    if (!_originEnabledSet) {
        _originEnabled = enabled;
        _originEnabledSet = true;
    }
    if (!enabled) {
        // Switching off starts the wait and switching on starts the run time, so each countdown is
        // reloaded at the moment its phase begins.
        if (_dynRepeatDelaySet)
            _repeatDelayRemain = PSDynamicAttributeHelper::calculate(_dynRepeatDelay, techniqueTime());
        return;
    }
    if (_dynDurationSet) _durationRemain = PSDynamicAttributeHelper::calculate(_dynDuration, techniqueTime());
    if (_durationRemain > 0) _repeatDelayRemain = 0.0f;
}

void PSEmitter::setDynDuration(PSDynamicAttribute* attribute) {
    replaceDynamicAttribute(_dynDuration, attribute);
    _dynDurationSet = true;
    if (_isEnabled) {
        _durationRemain = PSDynamicAttributeHelper::calculate(_dynDuration, techniqueTime());
        if (_durationRemain > 0) {
            _isEnabled = true;
            _repeatDelayRemain = 0.0f;
        }
    } else if (_dynRepeatDelaySet) {
        _repeatDelayRemain = PSDynamicAttributeHelper::calculate(_dynRepeatDelay, techniqueTime());
    }
}

void PSEmitter::setDynRepeatDelay(PSDynamicAttribute* attribute) {
    replaceDynamicAttribute(_dynRepeatDelay, attribute);
    _dynRepeatDelaySet = true;
    if (!_isEnabled) {
        _repeatDelayRemain = PSDynamicAttributeHelper::calculate(_dynRepeatDelay, techniqueTime());
        return;
    }
    if (_dynDurationSet) _durationRemain = PSDynamicAttributeHelper::calculate(_dynDuration, techniqueTime());
    if (_durationRemain > 0) {
        _isEnabled = true;
        _repeatDelayRemain = 0.0f;
    }
}

void PSEmitter::setForceEmission(bool force) {
    _forceEmission = force;
    _originalForceEmission = force;
    _forceEmissionExecuted = false;
    _originalForceEmissionExecuted = false;
}

void PSEmitter::notifyStart() {
    _forceEmission = _originalForceEmission;
    _forceEmissionExecuted = _originalForceEmissionExecuted;
    _emissionRemainder = 0.0f;
    _durationRemain = 0.0f;
    _repeatDelayRemain = 0.0f;
    // Comes after the countdowns are zeroed, because setEnabled loads them again from the
    // attributes.
    setEnabled(_originEnabled);
}

void PSEmitter::prepare() {
    PSParticleSystem3D* technique = getTechnique();
    if (!_emitsEntity && technique) {
        if (_emitsType == EMITS_TECHNIQUE) {
            if (PSParticleSystem3D* system = technique->getParentParticleSystem()) {
                // Systems to be emitted are siblings of this one, so they are looked for among the
                // parent's children; the first with a matching name is taken.
                for (Node* child : system->getChildren()) {
                    auto* candidate = dynamic_cast<PSParticleSystem3D*>(child);
                    if (candidate && candidate->getName() == _emitsName) {
                        candidate->setMarkedForEmission(true);
                        _emitsEntity = candidate;
                        break;
                    }
                }
            }
        } else if (_emitsType == EMITS_EMITTER) {
            if (PSEmitter* emitter = technique->getEmitter(_emitsName)) {
                emitter->setMarkedForEmission(true);
                _emitsEntity = emitter;
            }
        }
    }
    _latestPosition = getDerivedPosition();
}

void PSEmitter::unPrepare() {
    _originalForceEmission = _forceEmission;
    _forceEmissionExecuted = false;
    _originalForceEmissionExecuted = false;
}

void PSEmitter::postUpdateEmitter(float deltaTime) {
    Vec3 currentPosition = getDerivedPosition();
    // Must be computed before _latestPosition is overwritten; makeParticleLocal adds it to
    // particles so that they travel with the emitter.
    _latestPositionDiff = currentPosition - _latestPosition;
    _latestPosition = currentPosition;
}

bool PSEmitter::makeParticleLocal(PSParticle3D* particle) {
    if (!particle) return true;
    if (!_keepLocal) return false;
    particle->position += _latestPositionDiff;
    return true;
}

unsigned int PSEmitter::calculateRequestedParticles(float timeElapsed) {
    unsigned int requested = 0;
    if (_isEnabled) {
        if (_dynEmissionRate) {
            float rate = _dynEmissionRate->getValue(techniqueTime());
            if (_forceEmission) {
                if (!_forceEmissionExecuted) {
                    // In forced mode the rate is a plain count, not multiplied by time, and is
                    // released once.
                    requested = wholeParticles(rate);
                    _forceEmissionExecuted = true;
                }
            } else {
                // Fractions are carried over, so slow rates still emit. A rate of 10 over 0.25
                // seconds gives 2.5: 2 are released and 0.5 stays, and the next such frame reaches
                // 3.
                _emissionRemainder += rate * timeElapsed;
                requested = wholeParticles(_emissionRemainder);
            }
            _emissionRemainder -= static_cast<float>(requested);
        }
        if (_dynDurationSet) {
            // Counted down after the request is made, so the frame in which the duration runs out
            // still emits. setEnabled(false) then starts the repeat delay, if one is set.
            _durationRemain -= timeElapsed;
            if (_durationRemain <= 0) setEnabled(false);
        }
    } else if (_dynRepeatDelaySet) {
        _repeatDelayRemain -= timeElapsed;
        // Emission resumes with the next call; this one still returns 0.
        if (_repeatDelayRemain <= 0) setEnabled(true);
    }
    return requested;
}

float PSEmitter::generateAngle() {
    float angle = PSDynamicAttributeHelper::calculate(_dynAngle, techniqueTime()) * 0.017453292f;
    // A fixed angle is a maximum: 20 degrees with a drawn fraction of 0.5 gives 10 degrees, about
    // 0.175 radians. Other kinds are used as evaluated.
    if (_dynAngle && _dynAngle->getType() == PSDynamicAttribute::DAT_FIXED) angle *= ps::randFraction();
    return angle;
}

void PSEmitter::initParticlePosition(PSParticle3D* particle) {
    particle->position = getDerivedPosition();
    particle->initialPosition = particle->position;
    particle->latestPosition = particle->position;
}

void PSEmitter::initParticleDirection(PSParticle3D* particle) {
    float angle = generateAngle();
    particle->direction = angle != 0.0f ? randomDeviant(_particleDirection, _upVector, angle) : _particleDirection;
    particle->initialDirection = particle->direction;
    particle->initialDirectionLength = ps::length(particle->direction);
}

void PSEmitter::initParticleVelocity(PSParticle3D* particle) {
    float velocity = PSDynamicAttributeHelper::calculate(_dynVelocity, techniqueTime(), 1.0f);
    // From here on direction carries the speed in its length, so this has to follow
    // initParticleDirection.
    particle->direction *= velocity;
    particle->initialVelocity = velocity;
    particle->initialScaledDirectionLength = ps::length(particle->direction);
}

void PSEmitter::initParticleOrientation(PSParticle3D* particle) {
    if (_particleOrientationRangeSet) {
        Quaternion::lerp(_particleOrientationRangeStart, _particleOrientationRangeEnd, ps::randFraction(),
                         &particle->orientation);
    } else {
        particle->orientation = _particleOrientation;
    }
    particle->initialOrientation = particle->orientation;
}

void PSEmitter::initParticleMass(PSParticle3D* particle) {
    particle->mass = PSDynamicAttributeHelper::calculate(_dynParticleMass, techniqueTime(), 1.0f);
}

void PSEmitter::initParticleColor(PSParticle3D* particle) {
    if (_particleColorRangeSet) {
        // Works with the two ends in either order: 0.8 and 0.2 with a fraction of 0.5 give 0.5.
        // Each channel draws its own fraction.
        auto pick = [](float a, float b) { return std::min(a, b) + std::fabs(b - a) * ps::engineFraction(); };
        particle->color.x = pick(_particleColorRangeStart.x, _particleColorRangeEnd.x);
        particle->color.y = pick(_particleColorRangeStart.y, _particleColorRangeEnd.y);
        particle->color.z = pick(_particleColorRangeStart.z, _particleColorRangeEnd.z);
        particle->color.w = pick(_particleColorRangeStart.w, _particleColorRangeEnd.w);
    } else {
        particle->color = _particleColor;
    }
    particle->initialColor = particle->color;
}

void PSEmitter::initParticleTextureCoords(PSParticle3D* particle) {
    if (_particleTextureCoordsRangeSet) {
        float start = _particleTextureCoordsRangeStart;
        float end = _particleTextureCoordsRangeEnd;
        // The added 0.999 lets the cut toward zero reach the end index: for 0 to 3, a fraction of
        // 0.9 gives 3.599 and so 3, where 2.7 would give 2.
        particle->textureCoordsCurrent =
            static_cast<unsigned short>(start + (end + 0.999f - start) * ps::engineFraction());
    } else {
        particle->textureCoordsCurrent = _particleTextureCoords;
    }
}

float PSEmitter::initTimeToLive() {
    return PSDynamicAttributeHelper::calculate(_dynTotalTimeToLive, techniqueTime(), 10.0f);
}

void PSEmitter::initParticleDimensions(PSParticle3D* particle) {
    float time = techniqueTime();
    if (_dynParticleAllDimensionsSet && _dynParticleAllDimensions) {
        float v = _dynParticleAllDimensions->getValue(time);
        particle->setOwnDimensions(v * _emitterScale.x, v * _emitterScale.y, v * _emitterScale.z);
        return;
    }
    // An axis without its own attribute gets 0 here, not the system's default.
    if (_dynParticleWidthSet || _dynParticleHeightSet || _dynParticleDepthSet) {
        float w = _dynParticleWidthSet && _dynParticleWidth ? _dynParticleWidth->getValue(time) : 0.0f;
        float h = _dynParticleHeightSet && _dynParticleHeight ? _dynParticleHeight->getValue(time) : 0.0f;
        float d = _dynParticleDepthSet && _dynParticleDepth ? _dynParticleDepth->getValue(time) : 0.0f;
        particle->setOwnDimensions(w * _emitterScale.x, h * _emitterScale.y, d * _emitterScale.z);
        return;
    }
    if (_dynParticleAllDimensionsSet) return;
    if (PSParticleSystem3D* technique = getTechnique()) {
        particle->width = _emitterScale.x * technique->getDefaultWidth();
        particle->height = _emitterScale.y * technique->getDefaultHeight();
        particle->depth = _emitterScale.z * technique->getDefaultDepth();
        particle->calculateBoundingSphereRadius();
    }
}

void PSEmitter::initParticleForEmission(PSParticle3D* particle) {
    particle->parentEmitter = this;
    // Order matters: subclasses may build the direction from the position just chosen, as the
    // circle emitter does, and the velocity scales that direction.
    initParticlePosition(particle);
    initParticleDirection(particle);
    initParticleVelocity(particle);
    initParticleOrientation(particle);
    initParticleMass(particle);
    initParticleColor(particle);
    initParticleTextureCoords(particle);
    particle->totalTimeToLive = initTimeToLive();
    particle->timeToLive = particle->totalTimeToLive;
    initParticleDimensions(particle);
}

void PSEmitter::copyAttributesTo(PSEmitter* emitter) {
    emitter->_name = _name;
    emitter->_emitterType = _emitterType;
    emitter->_emitsName = _emitsName;
    // Left empty so that prepare looks the entity up again by name for the copy.
    emitter->_emitsEntity = nullptr;
    emitter->_emitsType = _emitsType;
    emitter->_position = _position;
    // Has to be copied before the calls to setDynDuration and setDynRepeatDelay below, which
    // choose a countdown by it.
    emitter->_isEnabled = _isEnabled;
    emitter->_originEnabled = _originEnabled;
    emitter->_originEnabledSet = _originEnabledSet;
    emitter->_particleDirection = _particleDirection;
    emitter->_initialParticleDirection = _initialParticleDirection;
    emitter->_upVector = _upVector;
    emitter->_particleOrientation = _particleOrientation;
    emitter->_particleOrientationRangeStart = _particleOrientationRangeStart;
    emitter->_particleOrientationRangeEnd = _particleOrientationRangeEnd;
    emitter->_particleOrientationRangeSet = _particleOrientationRangeSet;
    emitter->_isMarkedForEmission = _isMarkedForEmission;
    emitter->_particleSystem = _particleSystem;
    emitter->_autoDirection = _autoDirection;
    emitter->_forceEmission = _forceEmission;
    emitter->_originalForceEmission = _forceEmission;
    emitter->_forceEmissionExecuted = false;
    emitter->_originalForceEmissionExecuted = false;
    emitter->_dynDurationSet = _dynDurationSet;
    emitter->_dynRepeatDelaySet = _dynRepeatDelaySet;
    emitter->_dynParticleAllDimensionsSet = _dynParticleAllDimensionsSet;
    emitter->_dynParticleWidthSet = _dynParticleWidthSet;
    emitter->_dynParticleHeightSet = _dynParticleHeightSet;
    emitter->_dynParticleDepthSet = _dynParticleDepthSet;
    emitter->_emitterScale = _emitterScale;
    emitter->_particleColor = _particleColor;
    emitter->_particleColorRangeStart = _particleColorRangeStart;
    emitter->_particleColorRangeEnd = _particleColorRangeEnd;
    emitter->_particleColorRangeSet = _particleColorRangeSet;
    emitter->_keepLocal = _keepLocal;
    emitter->_particleTextureCoords = _particleTextureCoords;
    emitter->_particleTextureCoordsRangeStart = _particleTextureCoordsRangeStart;
    emitter->_particleTextureCoordsRangeEnd = _particleTextureCoordsRangeEnd;
    emitter->_particleTextureCoordsRangeSet = _particleTextureCoordsRangeSet;
    // Each emitter deletes its attributes, so the copy gets clones and never the same pointers.
    emitter->setDynEmissionRate(cloneDynamicAttribute(_dynEmissionRate));
    emitter->setDynTotalTimeToLive(cloneDynamicAttribute(_dynTotalTimeToLive));
    emitter->setDynVelocity(cloneDynamicAttribute(_dynVelocity));
    emitter->setDynParticleMass(cloneDynamicAttribute(_dynParticleMass));
    emitter->setDynAngle(cloneDynamicAttribute(_dynAngle));
    // Guarded because the setter turns the Set flag on, which would put an unset duration into
    // use.
    if (_dynDurationSet) emitter->setDynDuration(cloneDynamicAttribute(_dynDuration));
    if (_dynRepeatDelaySet) emitter->setDynRepeatDelay(cloneDynamicAttribute(_dynRepeatDelay));
    if (_dynParticleAllDimensionsSet)
        emitter->setDynParticleAllDimensions(cloneDynamicAttribute(_dynParticleAllDimensions));
    if (_dynParticleWidthSet) emitter->setDynParticleWidth(cloneDynamicAttribute(_dynParticleWidth));
    if (_dynParticleHeightSet) emitter->setDynParticleHeight(cloneDynamicAttribute(_dynParticleHeight));
    if (_dynParticleDepthSet) emitter->setDynParticleDepth(cloneDynamicAttribute(_dynParticleDepth));
}

Quaternion getRotationTo(const Vec3& from, const Vec3& dest, const Vec3& fallbackAxis) {
    Vec3 v0 = ps::normalized(from);
    Vec3 v1 = ps::normalized(dest);
    float d = v0.dot(v1);
    if (d >= 1.0f) return Quaternion();
    Quaternion q;
    // Opposite vectors have no unique axis, and s below would be close to 0. Any axis
    // perpendicular to from gives a valid half turn, so the caller's choice or a computed one is
    // used.
    if (d < 1e-6f - 1.0f) {
        if (!ps::isZero(fallbackAxis)) {
            Quaternion::createFromAxisAngle(fallbackAxis, static_cast<float>(M_PI), &q);
        } else {
            Vec3 axis = ps::cross(Vec3(1.0f, 0.0f, 0.0f), from);
            if (ps::lengthSquared(axis) < 1e-12f) axis = ps::cross(Vec3(0.0f, 1.0f, 0.0f), from);
            axis.normalize();
            Quaternion::createFromAxisAngle(axis, static_cast<float>(M_PI), &q);
        }
        return q;
    }
    // Here s is twice the cosine of half the angle. From (1, 0, 0) to (0, 1, 0), d is 0, s about
    // 1.414 and the result (0, 0, 0.707, 0.707), a quarter turn around Z.
    float s = std::sqrt((1.0f + d) * 2.0f);
    float invs = 1.0f / s;
    Vec3 c = ps::cross(v0, v1);
    q.set(c.x * invs, c.y * invs, c.z * invs, s * 0.5f);
    q.normalize();
    return q;
}

double randomRealBetween(double min, double max) {
    std::mt19937& engine = utils::getRandomEngine();
    // Two 32-bit draws form one 64-bit number, b as the high half, which is then scaled to the
    // range 0 to 1. With b = 2147483648 and a = 0, u is 0.5 and the result is midway. Rounding can
    // bring u to exactly 1, so max is a possible result.
    double a = static_cast<double>(engine());
    double b = static_cast<double>(engine());
    double u = (a + b * 4294967296.0) * 5.421010862427522e-20;
    return min + (max - min) * u;
}

} // namespace ember
