/*
 * Declares the two halves of an event: an observer that decides when something has happened and
 * the handlers that respond. Subclasses supply observe, while the base class applies the enabled
 * flag, interval, particle type filter and run-until-event option around it. The observer owns its
 * handlers by reference count, and each handler points back to the observer it was added to.
 * Values that need an explicit choice are paired with a flag that their setter raises.
 */
#pragma once

#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/math/Vec3.h"

namespace ember {

// Declared ahead because PSObserver uses pointers to handlers before the class is defined further
// down.
class PSEventHandler;
class PSParticle3D;
class PSParticleSystem3D;

// Watches a technique's particles for a condition and runs its event handlers when it holds.
class PSObserver : public Ref {
public:
    // Makes an event handler by its type name; installed by the script layer, used to copy.
    using HandlerMaker = PSEventHandler* (*)(const std::string& type);
    static HandlerMaker& eventHandlerMaker();

    ~PSObserver() override;

    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled);
    virtual void notifyStart();
    virtual void notifyStop() {}
    virtual void notifyRescaled(const Vec3& scale);
    virtual void preUpdateObserver(float deltaTime);
    virtual void updateObserver(PSParticle3D* particle, float deltaTime, bool firstParticle);
    virtual void postUpdateObserver(float deltaTime) {}
    virtual void firstParticleUpdate(PSParticle3D* particle, float deltaTime) {}
    // The condition itself. The particle may be null, since some observers run the test without
    // one, so an implementation must check before using it.
    virtual bool observe(PSParticle3D* particle, float timeElapsed) = 0;
    virtual void copyAttributesTo(PSObserver* observer);
    virtual void handleObserve(PSParticle3D* particle, float timeElapsed);
    virtual void handleEvent(PSParticle3D* particle, float timeElapsed);

    void addEventHandler(PSEventHandler* eventHandler);
    void destroyAllEventHandlers();
    // The index is not checked and must be below getNumEventHandlers(). The observer keeps its
    // reference, so a caller that stores the handler needs its own retain.
    PSEventHandler* getEventHandler(size_t index) const { return _eventHandlers[index]; }
    size_t getNumEventHandlers() const { return _eventHandlers.size(); }
    // Setting an interval is what turns throttling on; the default of 0.05 has no effect until
    // then.
    void setObserverInterval(float interval) {
        _observerInterval = interval;
        _observerIntervalSet = true;
    }
    float getObserverInterval() const { return _observerInterval; }
    void setObserveUntilEvent(bool value) { _observeUntilEvent = value; }
    bool getObserveUntilEvent() const { return _observeUntilEvent; }
    // The separate flag is needed because 0 is also the default type and could not by itself mean
    // that no filter is set.
    void setParticleTypeToObserve(int type) {
        _particleTypeToObserve = type;
        _particleTypeToObserveSet = true;
    }
    int getParticleTypeToObserve() const { return _particleTypeToObserve; }
    bool isParticleTypeToObserveSet() const { return _particleTypeToObserveSet; }
    bool isObserveAllowed() const { return _observerAllowed; }
    bool isEventHandlersExecuted() const { return _eventHandlersExecuted; }
    void setObserverType(const std::string& type) { _observerType = type; }
    const std::string& getObserverType() const { return _observerType; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    PSParticleSystem3D* getParticleSystem() const { return _particleSystem; }

    // Not owned: the destructor leaves it alone. It is null until assigned, so users have to check
    // it.
    PSParticleSystem3D* _particleSystem = nullptr;

protected:
    PSObserver() = default;

    std::string _observerType;
    std::string _name;
    bool _enabled = true;
    // The state notifyStart returns to, fixed by the first setEnabled call.
    bool _originalEnabled = true;
    bool _originalEnabledSet = false;
    bool _observerAllowed = true;
    bool _observeUntilEvent = false;
    bool _eventHandlersExecuted = false;
    Vec3 _observerScale{1.0f, 1.0f, 1.0f};
    int _particleTypeToObserve = 0;
    bool _particleTypeToObserveSet = false;
    // Holds one reference per entry, given back by destroyAllEventHandlers.
    std::vector<PSEventHandler*> _eventHandlers;
    float _observerInterval = 0.05f;
    // Starts at 0, so the first update with a positive deltaTime opens the gate at once instead of
    // waiting a full interval.
    float _observerIntervalRemainder = 0.0f;
    bool _observerIntervalSet = false;
};

// The action half of an observer.
class PSEventHandler : public Ref {
public:
    virtual void notifyRescaled(const Vec3& scale) { _eventHandlerScale = scale; }
    // The particle is null when the event concerns the whole system, for example when it has run
    // empty.
    virtual void handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) = 0;
    virtual void copyAttributesTo(PSEventHandler* eventHandler);

    void setEventHandlerType(const std::string& type) { _eventHandlerType = type; }
    const std::string& getEventHandlerType() const { return _eventHandlerType; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    PSObserver* getObserver() const { return _observer; }

    // Set by PSObserver::addEventHandler and not retained.
    PSObserver* _observer = nullptr;

protected:
    PSEventHandler() = default;

    std::string _eventHandlerType;
    std::string _name;
    Vec3 _eventHandlerScale{1.0f, 1.0f, 1.0f};
};

} // namespace ember
