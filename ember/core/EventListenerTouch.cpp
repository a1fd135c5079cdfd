/*
 * Creates, checks and copies the two touch listener kinds, one taking touches singly and the other
 * in a batch. Neither gives the base a callback; their public callbacks are filled in after
 * create. Every path that makes a listener ends in one helper that either autoreleases it or
 * deletes it.
 */
#include "ember/core/EventListenerTouch.h"

#include <new>

namespace ember {

const std::string EventListenerTouchOneByOne::LISTENER_ID = "__em_touch_one_by_one";
const std::string EventListenerTouchAllAtOnce::LISTENER_ID = "__em_touch_all_at_once";

namespace {

// Takes ownership of the listener. A null pointer is fine, since deleting null does nothing.
template <typename Listener>
Listener* autoreleasedOrNull(Listener* listener, bool initialised) {
    if (listener && initialised) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

} // namespace

// The dispatcher calls the touch callbacks itself, so no base callback is installed.
bool EventListenerTouchOneByOne::init() { return EventListener::init(Type::TOUCH_ONE_BY_ONE, LISTENER_ID, nullptr); }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new (std::nothrow) EventListenerTouchOneByOne();
    // The null test comes first so that init is not called on a failed allocation.
    return autoreleasedOrNull(listener, listener && listener->init());
}

// Only onTouchBegan matters: a touch is claimed there, and the other three callbacks follow
// claimed touches.
bool EventListenerTouchOneByOne::checkAvailable() { return static_cast<bool>(onTouchBegan); }

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
    auto* listener = new (std::nothrow) EventListenerTouchOneByOne();
    // Passing false frees a listener whose init failed and returns null in both cases.
    if (!listener || !listener->init()) return autoreleasedOrNull(listener, false);
    listener->onTouchBegan = onTouchBegan;
    listener->onTouchMoved = onTouchMoved;
    listener->onTouchEnded = onTouchEnded;
    listener->onTouchCancelled = onTouchCancelled;
    // The clone shares the claims on touches still in progress, as plain pointers that neither
    // listener retains.
    listener->_claimedTouches = _claimedTouches;
    listener->_needSwallow = _needSwallow;
    return autoreleasedOrNull(listener, true);
}

bool EventListenerTouchAllAtOnce::init() { return EventListener::init(Type::TOUCH_ALL_AT_ONCE, LISTENER_ID, nullptr); }

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    auto* listener = new (std::nothrow) EventListenerTouchAllAtOnce();
    return autoreleasedOrNull(listener, listener && listener->init());
}

bool EventListenerTouchAllAtOnce::checkAvailable() {
    // Any single callback is enough here, unlike the one-by-one kind.
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
    auto* listener = new (std::nothrow) EventListenerTouchAllAtOnce();
    if (!listener || !listener->init()) return autoreleasedOrNull(listener, false);
    listener->onTouchesBegan = onTouchesBegan;
    listener->onTouchesMoved = onTouchesMoved;
    listener->onTouchesEnded = onTouchesEnded;
    listener->onTouchesCancelled = onTouchesCancelled;
    return autoreleasedOrNull(listener, true);
}

} // namespace ember
