/*
 * Implements the path from a particle update to an event. updateObserver filters by particle type,
 * handleObserve checks the gates, the subclass's observe tests the condition, and handleEvent runs
 * the handlers. preUpdateObserver opens or closes the interval gate ahead of that, and notifyStart
 * resets the gates for a new run. Handlers are reference counted: adding one retains it and
 * destroying the list releases it.
 */
#include "ember/particles3d/runtime/PSObserver.h"

#include "ember/particles3d/runtime/PSParticle3D.h"

namespace ember {

// Returned by reference so that the installer can assign to it. The local static is ready on first
// use, whatever the order of static initialisation, and stays null until assigned.
PSObserver::HandlerMaker& PSObserver::eventHandlerMaker() {
    static HandlerMaker maker = nullptr;
    return maker;
}

PSObserver::~PSObserver() { destroyAllEventHandlers(); }

void PSObserver::setEnabled(bool enabled) {
    _enabled = enabled;
    // Only the first call records the value that notifyStart restores. After setEnabled(true) and
    // then setEnabled(false), the next start enables the observer again.
    if (!_originalEnabledSet) {
        _originalEnabled = enabled;
        _originalEnabledSet = true;
    }
}

void PSObserver::notifyStart() {
    _eventHandlersExecuted = false;
    _observerAllowed = true;
    setEnabled(_originalEnabled);
}

void PSObserver::notifyRescaled(const Vec3& scale) {
    _observerScale = scale;
    for (PSEventHandler* handler : _eventHandlers) handler->notifyRescaled(scale);
}

void PSObserver::preUpdateObserver(float deltaTime) {
    // With no interval set, the gate is left as it is, so the observer may fire on each update.
    if (!_enabled || !_observerIntervalSet) return;
    _observerIntervalRemainder -= deltaTime;
    if (_observerIntervalRemainder < 0) {
        // Adds the interval instead of resetting to it, so overshoot carries over. With interval
        // 0.05, remainder 0 and steps of 0.02, the remainder goes to 0.03 (open), 0.01 (closed),
        // then 0.04 (open).
        _observerIntervalRemainder += _observerInterval;
        _observerAllowed = true;
    } else {
        _observerAllowed = false;
    }
}

void PSObserver::updateObserver(PSParticle3D* particle, float deltaTime, bool firstParticle) {
    if (!_enabled) return;
    if (firstParticle) firstParticleUpdate(particle, deltaTime);
    // A null particle gets through only when no type filter is set.
    if (!_particleTypeToObserveSet || (particle && particle->particleType == _particleTypeToObserve))
        handleObserve(particle, deltaTime);
}

void PSObserver::handleObserve(PSParticle3D* particle, float timeElapsed) {
    if (!_enabled || !_observerAllowed) return;
    if (_observeUntilEvent && _eventHandlersExecuted) return;
    if (observe(particle, timeElapsed)) handleEvent(particle, timeElapsed);
}

void PSObserver::handleEvent(PSParticle3D* particle, float timeElapsed) {
    // Returns before the flag below is set, so an observer without handlers never counts as having
    // executed.
    if (_eventHandlers.empty()) return;
    // A handler may stop the system, which does not free observers; the list stays valid.
    for (PSEventHandler* handler : _eventHandlers) handler->handle(_particleSystem, particle, timeElapsed);
    _eventHandlersExecuted = true;
}

void PSObserver::addEventHandler(PSEventHandler* eventHandler) {
    if (!eventHandler) return;
    eventHandler->retain();
    _eventHandlers.push_back(eventHandler);
    // A plain back pointer, not retained, so observer and handler do not keep each other alive.
    eventHandler->_observer = this;
    eventHandler->notifyRescaled(_observerScale);
}

void PSObserver::destroyAllEventHandlers() {
    for (PSEventHandler* handler : _eventHandlers) handler->release();
    _eventHandlers.clear();
}

void PSObserver::copyAttributesTo(PSObserver* observer) {
    observer->_name = _name;
    observer->_observerType = _observerType;
    observer->_particleTypeToObserve = _particleTypeToObserve;
    observer->_particleTypeToObserveSet = _particleTypeToObserveSet;
    observer->_particleSystem = _particleSystem;
    observer->_observerScale = _observerScale;
    observer->_observerInterval = _observerInterval;
    observer->_observerIntervalRemainder = _observerIntervalRemainder;
    observer->_observerIntervalSet = _observerIntervalSet;
    observer->_observeUntilEvent = _observeUntilEvent;
    observer->_eventHandlersExecuted = _eventHandlersExecuted;
    observer->_enabled = _enabled;
    observer->_originalEnabled = _originalEnabled;
    observer->_originalEnabledSet = _originalEnabledSet;
    HandlerMaker make = eventHandlerMaker();
    // Without a maker the copy still gets the settings above, but no handlers.
    if (!make) return;
    for (PSEventHandler* handler : _eventHandlers) {
        PSEventHandler* copy = make(handler->getEventHandlerType());
        if (!copy) continue;
        handler->copyAttributesTo(copy);
        // Must come after copyAttributesTo, which points the copy at the source's observer; adding
        // it here redirects it to the new one. The handlers are appended to those the target
        // already has.
        observer->addEventHandler(copy);
    }
}

void PSEventHandler::copyAttributesTo(PSEventHandler* eventHandler) {
    eventHandler->_name = _name;
    eventHandler->_observer = _observer;
    eventHandler->_eventHandlerScale = _eventHandlerScale;
}

} // namespace ember
