/*
 * Declares the concrete observers, each of which pairs a condition with the settings it needs.
 * They plug into PSObserver by overriding observe, and those that watch the system instead of a
 * particle also override the update hooks. Settings are plain fields read at the time of the test,
 * so changes take effect from the next one. Observers with a run-time counter or latch override
 * notifyStart to reset it, so such overrides must call the base version as well.
 */
#pragma once

#include "ember/particles3d/runtime/PSObserver.h"

namespace ember {

// CO_EQUALS allows a margin of one hundredth in the velocity and time observers, but is exact for
// positions and counts.
enum PSComparisonOperator { CO_LESS_THAN = 0, CO_EQUALS = 1, CO_GREATER_THAN = 2 };

// Fires per particle, for those that carry the emitted flag when they are updated.
class PSOnEmissionObserver : public PSObserver {
public:
    static PSOnEmissionObserver* create();
    PSOnEmissionObserver() = default;
    bool observe(PSParticle3D* particle, float timeElapsed) override;
};

class PSOnExpireObserver : public PSObserver {
public:
    static PSOnExpireObserver* create();
    PSOnExpireObserver() = default;
    bool observe(PSParticle3D* particle, float timeElapsed) override;
};

class PSOnCollisionObserver : public PSObserver {
public:
    static PSOnCollisionObserver* create();
    PSOnCollisionObserver() = default;
    bool observe(PSParticle3D* particle, float timeElapsed) override;
};

// Generic form of the emission, expiry and collision observers, with the flag chosen by the caller
// instead of built in.
class PSOnEventFlagObserver : public PSObserver {
public:
    static PSOnEventFlagObserver* create();
    PSOnEventFlagObserver() = default;
    bool observe(PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSObserver* observer) override;
    void setEventFlag(unsigned int flag) { _eventFlag = flag; }
    unsigned int getEventFlag() const { return _eventFlag; }

protected:
    unsigned int _eventFlag = 0;
};

// Compares the running number of emitted particles with a threshold. observe changes the count, so
// calling it an extra time shifts the result.
class PSOnCountObserver : public PSObserver {
public:
    static PSOnCountObserver* create();
    PSOnCountObserver() = default;
    void notifyStart() override;
    bool observe(PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSObserver* observer) override;
    void setThreshold(unsigned int threshold) { _countThreshold = threshold; }
    unsigned int getThreshold() const { return _countThreshold; }
    void setCompare(PSComparisonOperator op) { _compare = op; }
    PSComparisonOperator getCompare() const { return _compare; }

protected:
    unsigned int _count = 1;
    // With the default operator, a threshold of 0 never fires, because the count starts at 1.
    unsigned int _countThreshold = 0;
    PSComparisonOperator _compare = CO_LESS_THAN;
};

class PSOnVelocityObserver : public PSObserver {
public:
    static PSOnVelocityObserver* create();
    PSOnVelocityObserver() = default;
    bool observe(PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSObserver* observer) override;
    // Takes the unscaled speed; the system's velocity scale is applied when comparing, so
    // getThreshold returns what was set here.
    void setThreshold(float threshold) { _threshold = threshold; }
    float getThreshold() const { return _threshold; }
    void setCompare(PSComparisonOperator op) { _compare = op; }
    PSComparisonOperator getCompare() const { return _compare; }

protected:
    float _threshold = 0.0f;
    PSComparisonOperator _compare = CO_LESS_THAN;
};

class PSOnPositionObserver : public PSObserver {
public:
    static PSOnPositionObserver* create();
    PSOnPositionObserver() = default;
    bool observe(PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSObserver* observer) override;
    // Raises the flag as well, which is what brings the axis into the test and lets 0 serve as a
    // real limit. No method here lowers it again.
    void setPositionXThreshold(float t) {
        _positionXThreshold = t;
        _positionXThresholdSet = true;
    }
    void setPositionYThreshold(float t) {
        _positionYThreshold = t;
        _positionYThresholdSet = true;
    }
    void setPositionZThreshold(float t) {
        _positionZThreshold = t;
        _positionZThresholdSet = true;
    }
    // Choosing an operator does not activate the axis; that takes a threshold.
    void setComparePositionX(PSComparisonOperator op) { _comparePositionX = op; }
    void setComparePositionY(PSComparisonOperator op) { _comparePositionY = op; }
    void setComparePositionZ(PSComparisonOperator op) { _comparePositionZ = op; }

protected:
    float _positionXThreshold = 0.0f, _positionYThreshold = 0.0f, _positionZThreshold = 0.0f;
    bool _positionXThresholdSet = false, _positionYThresholdSet = false, _positionZThresholdSet = false;
    PSComparisonOperator _comparePositionX = CO_LESS_THAN, _comparePositionY = CO_LESS_THAN,
                         _comparePositionZ = CO_LESS_THAN;
};

// Compares a time with the threshold, either a particle's age or the time since the system
// started. It is the one observer here whose operator defaults to CO_GREATER_THAN.
class PSOnTimeObserver : public PSObserver {
public:
    static PSOnTimeObserver* create();
    PSOnTimeObserver() = default;
    void preUpdateObserver(float deltaTime) override;
    bool observe(PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSObserver* observer) override;
    void setThreshold(float threshold) { _threshold = threshold; }
    float getThreshold() const { return _threshold; }
    void setCompare(PSComparisonOperator op) { _compare = op; }
    PSComparisonOperator getCompare() const { return _compare; }
    // Lets the test run without a particle, so it can also fire while the system is empty.
    void setSinceStartSystem(bool v) { _sinceStartSystem = v; }
    bool isSinceStartSystem() const { return _sinceStartSystem; }

protected:
    float _threshold = 0.0f;
    PSComparisonOperator _compare = CO_GREATER_THAN;
    bool _sinceStartSystem = false;
};

class PSOnQuotaObserver : public PSObserver {
public:
    static PSOnQuotaObserver* create();
    PSOnQuotaObserver() = default;
    void postUpdateObserver(float deltaTime) override;
    // Ignores its arguments and returns the stored answer, so all particles of one pass see the
    // same result.
    bool observe(PSParticle3D* particle, float timeElapsed) override { return _quotaReached; }

protected:
    // Refreshed in postUpdateObserver, so it describes the state at the end of the previous pass.
    bool _quotaReached = false;
};

class PSOnRandomObserver : public PSObserver {
public:
    static PSOnRandomObserver* create();
    PSOnRandomObserver() = default;
    void preUpdateObserver(float deltaTime) override;
    // Deliberately empty: the draw is made in preUpdateObserver, and the base version would add
    // one more for each particle.
    void updateObserver(PSParticle3D* particle, float deltaTime, bool firstParticle) override {}
    bool observe(PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSObserver* observer) override;
    void setThreshold(float threshold) { _threshold = threshold; }
    float getThreshold() const { return _threshold; }

protected:
    float _threshold = 0.5f;
};

// Fires when a system that had particles has none left. It arms itself on a first particle and
// disarms after firing.
class PSOnClearObserver : public PSObserver {
public:
    static PSOnClearObserver* create();
    PSOnClearObserver() = default;
    void notifyStart() override;
    void updateObserver(PSParticle3D* particle, float deltaTime, bool firstParticle) override;
    void postUpdateObserver(float deltaTime) override;
    // The base class requires an implementation, but the decision is taken in postUpdateObserver,
    // so the normal path never fires.
    bool observe(PSParticle3D* particle, float timeElapsed) override { return false; }

protected:
    // True from the first particle seen until the event fires or the observer is restarted.
    bool _continueObserving = false;
};

} // namespace ember
