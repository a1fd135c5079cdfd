/*
 * Implements the conditions that observers can watch for. Most test the particle passed to
 * observe: its event flags, speed, position or age. Others look at the whole system, and those use
 * the pre- or post-update hooks, because their answer does not belong to a single particle or must
 * be found when none is alive. Thresholds for speed and position are scaled when compared, so the
 * stored settings stay unscaled. Each copyAttributesTo calls the base version first and then adds
 * its own fields.
 */
#include "ember/particles3d/runtime/PSObserverKinds.h"

#include <algorithm>
#include <cmath>

#include "ember/particles3d/runtime/internal/PSCreate.h"
#include "ember/particles3d/runtime/internal/PSMath.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace ember {

namespace {
// Less, greater, or equal within a hundredth of the larger magnitude.
bool compareFloat(float value, float limit, PSComparisonOperator op) {
    switch (op) {
        case CO_GREATER_THAN:
            return value > limit;
        case CO_LESS_THAN:
            return value < limit;
        default:
            // For a limit of 100, a value of 99.5 counts as equal, since 0.5 is within 1. The
            // margin is relative, so with a limit of 0 only 0 itself matches.
            return std::fabs(value - limit) <= 0.01f * std::max(std::fabs(value), std::fabs(limit));
    }
}
// Strict comparison without a margin, used for positions. A value outside the enum yields false.
bool compareExact(float value, float limit, PSComparisonOperator op) {
    switch (op) {
        case CO_LESS_THAN:
            return value < limit;
        case CO_EQUALS:
            return value == limit;
        case CO_GREATER_THAN:
            return value > limit;
    }
    return false;
}
} // namespace

PSOnEmissionObserver* PSOnEmissionObserver::create() { return ps::createAutoreleased<PSOnEmissionObserver>(); }
// The null check comes first because the flags can only be read from a real particle.
bool PSOnEmissionObserver::observe(PSParticle3D* particle, float) {
    return particle && particle->hasEventFlags(PSParticle3D::PEF_EMITTED);
}

PSOnExpireObserver* PSOnExpireObserver::create() { return ps::createAutoreleased<PSOnExpireObserver>(); }
bool PSOnExpireObserver::observe(PSParticle3D* particle, float) {
    return particle && particle->hasEventFlags(PSParticle3D::PEF_EXPIRED);
}

PSOnCollisionObserver* PSOnCollisionObserver::create() { return ps::createAutoreleased<PSOnCollisionObserver>(); }
bool PSOnCollisionObserver::observe(PSParticle3D* particle, float) {
    return particle && particle->hasEventFlags(PSParticle3D::PEF_COLLIDED);
}

PSOnEventFlagObserver* PSOnEventFlagObserver::create() { return ps::createAutoreleased<PSOnEventFlagObserver>(); }
bool PSOnEventFlagObserver::observe(PSParticle3D* particle, float) {
    return particle && particle->hasEventFlags(_eventFlag);
}
void PSOnEventFlagObserver::copyAttributesTo(PSObserver* observer) {
    PSObserver::copyAttributesTo(observer);
    // The cast is unchecked, so the target must be a PSOnEventFlagObserver, as a copy made from
    // this object's own kind would be.
    static_cast<PSOnEventFlagObserver*>(observer)->_eventFlag = _eventFlag;
}

PSOnCountObserver* PSOnCountObserver::create() { return ps::createAutoreleased<PSOnCountObserver>(); }

// Counting restarts at 1 because _count is the number of the emitted particle about to be tested,
// not of those already seen.
void PSOnCountObserver::notifyStart() {
    PSObserver::notifyStart();
    _count = 1;
}

bool PSOnCountObserver::observe(PSParticle3D* particle, float) {
    // Only newly emitted particles advance the count, and only those that get past the gates in
    // handleObserve.
    if (!particle || !particle->hasEventFlags(PSParticle3D::PEF_EMITTED)) return false;
    switch (_compare) {
        case CO_LESS_THAN:
            // With a threshold of 3 this fires for particles 1 and 2, then the count rests at 3
            // and it stays false until the next start.
            if (_count < _countThreshold) {
                ++_count;
                return true;
            }
            return false;
        case CO_GREATER_THAN:
            // With a threshold of 3, particles 1 to 3 raise the count to 4, and from the fourth on
            // it is true. The count stops there, so it cannot overflow in a long run.
            if (_count > _countThreshold) return true;
            ++_count;
            return false;
        default: {
            // Compares before counting, so a threshold of 3 fires on the third particle and not on
            // the next ones.
            bool equal = _count == _countThreshold;
            ++_count;
            return equal;
        }
    }
}

void PSOnCountObserver::copyAttributesTo(PSObserver* observer) {
    PSObserver::copyAttributesTo(observer);
    auto* target = static_cast<PSOnCountObserver*>(observer);
    target->_count = _count;
    target->_countThreshold = _countThreshold;
    target->_compare = _compare;
}

PSOnVelocityObserver* PSOnVelocityObserver::create() { return ps::createAutoreleased<PSOnVelocityObserver>(); }

bool PSOnVelocityObserver::observe(PSParticle3D* particle, float) {
    if (!particle) return false;
    // Scales the limit along with the system's speeds: a threshold of 10 at a velocity scale of 2
    // is compared as 20. Without a system the scale is 1.
    float scaleVelocity = _particleSystem ? _particleSystem->getParticleSystemScaleVelocity() : 1.0f;
    return compareFloat(particle->calculateVelocity(), _threshold * scaleVelocity, _compare);
}

void PSOnVelocityObserver::copyAttributesTo(PSObserver* observer) {
    PSObserver::copyAttributesTo(observer);
    auto* target = static_cast<PSOnVelocityObserver*>(observer);
    target->_threshold = _threshold;
    target->_compare = _compare;
}

PSOnPositionObserver* PSOnPositionObserver::create() { return ps::createAutoreleased<PSOnPositionObserver>(); }

// One matching axis is enough, and axes without a threshold are skipped, so with none set the
// result is false. Limits follow the observer's scale: a Y threshold of 5 with a Y scale of 2 is
// tested at 10.
bool PSOnPositionObserver::observe(PSParticle3D* particle, float) {
    if (!particle) return false;
    const Vec3& p = particle->position;
    if (_positionXThresholdSet && compareExact(p.x, _positionXThreshold * _observerScale.x, _comparePositionX))
        return true;
    if (_positionYThresholdSet && compareExact(p.y, _positionYThreshold * _observerScale.y, _comparePositionY))
        return true;
    if (_positionZThresholdSet && compareExact(p.z, _positionZThreshold * _observerScale.z, _comparePositionZ))
        return true;
    return false;
}

void PSOnPositionObserver::copyAttributesTo(PSObserver* observer) {
    PSObserver::copyAttributesTo(observer);
    auto* target = static_cast<PSOnPositionObserver*>(observer);
    target->_positionXThreshold = _positionXThreshold;
    target->_positionYThreshold = _positionYThreshold;
    target->_positionZThreshold = _positionZThreshold;
    // The flags have to travel with the thresholds, or the copy would ignore its limits.
    target->_positionXThresholdSet = _positionXThresholdSet;
    target->_positionYThresholdSet = _positionYThresholdSet;
    target->_positionZThresholdSet = _positionZThresholdSet;
    target->_comparePositionX = _comparePositionX;
    target->_comparePositionY = _comparePositionY;
    target->_comparePositionZ = _comparePositionZ;
}

PSOnTimeObserver* PSOnTimeObserver::create() { return ps::createAutoreleased<PSOnTimeObserver>(); }

// An empty system has no particle to trigger the test, so it is made here with a null one. The
// base call comes first so that the interval gate is up to date when handleObserve reads it.
void PSOnTimeObserver::preUpdateObserver(float deltaTime) {
    PSObserver::preUpdateObserver(deltaTime);
    if (_particleSystem && _particleSystem->getAliveParticleCount() <= 0) handleObserve(nullptr, deltaTime);
}

// Uses the system's clock if asked to and a system is set, otherwise the particle's age. A
// particle with a total life of 5 and 3.5 left has an age of 1.5. With neither a usable clock nor
// a particle there is nothing to compare, so it returns false.
bool PSOnTimeObserver::observe(PSParticle3D* particle, float) {
    float value;
    if (_sinceStartSystem && _particleSystem)
        value = _particleSystem->getTimeElapsedSinceStart();
    else if (particle)
        value = particle->totalTimeToLive - particle->timeToLive;
    else
        return false;
    return compareFloat(value, _threshold, _compare);
}

void PSOnTimeObserver::copyAttributesTo(PSObserver* observer) {
    PSObserver::copyAttributesTo(observer);
    auto* target = static_cast<PSOnTimeObserver*>(observer);
    target->_threshold = _threshold;
    target->_compare = _compare;
    target->_sinceStartSystem = _sinceStartSystem;
}

PSOnQuotaObserver* PSOnQuotaObserver::create() { return ps::createAutoreleased<PSOnQuotaObserver>(); }

// Works out the answer after the particles have been updated and stores it; observe then returns
// it during the next pass. It is cleared first, so a missing system leaves it false.
void PSOnQuotaObserver::postUpdateObserver(float deltaTime) {
    _quotaReached = false;
    if (!_particleSystem) return;
    long long quota = 0;
    if (_particleTypeToObserveSet) {
        switch (_particleTypeToObserve) {
            case PSParticle3D::PT_VISUAL:
                quota = _particleSystem->getParticleQuota();
                break;
            case PSParticle3D::PT_TECHNIQUE:
                quota = _particleSystem->getEmittedSystemQuota();
                break;
            case PSParticle3D::PT_EMITTER:
                quota = _particleSystem->getEmittedEmitterQuota();
                break;
            default:
                break;
        }
    } else {
        // The cast on the first term makes the whole sum a long long, so adding large quotas
        // cannot overflow an int.
        quota = static_cast<long long>(_particleSystem->getParticleQuota()) + _particleSystem->getEmittedSystemQuota() +
                _particleSystem->getEmittedEmitterQuota();
    }
    _quotaReached = _particleSystem->getAliveParticleCount() >= quota;
}

PSOnRandomObserver* PSOnRandomObserver::create() { return ps::createAutoreleased<PSOnRandomObserver>(); }

// Makes one draw per update, whatever the number of particles. The interval gate is refreshed
// first and still limits how often a draw happens.
void PSOnRandomObserver::preUpdateObserver(float deltaTime) {
    PSObserver::preUpdateObserver(deltaTime);
    handleObserve(nullptr, deltaTime);
}

// The higher the threshold, the rarer the event.
bool PSOnRandomObserver::observe(PSParticle3D*, float) { return ps::randFraction() > _threshold; }

void PSOnRandomObserver::copyAttributesTo(PSObserver* observer) {
    PSObserver::copyAttributesTo(observer);
    static_cast<PSOnRandomObserver*>(observer)->_threshold = _threshold;
}

PSOnClearObserver* PSOnClearObserver::create() { return ps::createAutoreleased<PSOnClearObserver>(); }

// Forgets particles from the previous run, so a fresh start with nothing alive yet is not taken
// for a system that has just emptied.
void PSOnClearObserver::notifyStart() {
    PSObserver::notifyStart();
    _continueObserving = false;
}

// Replaces the base version without calling it: particles are not tested here, it is only noted
// that there was at least one.
void PSOnClearObserver::updateObserver(PSParticle3D* particle, float deltaTime, bool firstParticle) {
    if (firstParticle) _continueObserving = true;
}

void PSOnClearObserver::postUpdateObserver(float deltaTime) {
    if (_continueObserving && _particleSystem && _particleSystem->getAliveParticleCount() <= 0) {
        // Goes straight to the handlers, since observe always returns false here. They receive a
        // null particle because none is left.
        handleEvent(nullptr, deltaTime);
        // Makes the event fire once each time the system empties; it is armed again when another
        // first particle comes through.
        _continueObserving = false;
    }
}

} // namespace ember
