/*
 * Receives motion samples from the host, rotates them to match the interface orientation and
 * dispatches them as acceleration events. Enabling installs a handler that leads to
 * accelerometer(), which reuses one Acceleration object for each sample. The enabled flag and
 * interval are kept here because the host takes both in a single call.
 */
#include "ember/platform/ios/EMAccelerometerDispatcher.h"

#include "ember/core/EventAcceleration.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/Log.h"

namespace ember {

namespace {
EMAccelerometerDispatcher* s_sharedAccelerometerDispatcher = nullptr;
}

EMAccelerometerDispatcher* EMAccelerometerDispatcher::sharedAccelerometerDispatcher() {
    if (!s_sharedAccelerometerDispatcher) s_sharedAccelerometerDispatcher = new EMAccelerometerDispatcher();
    return s_sharedAccelerometerDispatcher;
}

// The destructor clears the shared pointer, so a second destroy() deletes null harmlessly and a
// later sharedAccelerometerDispatcher() builds a new object.
void EMAccelerometerDispatcher::destroy() { delete s_sharedAccelerometerDispatcher; }

EMAccelerometerDispatcher::EMAccelerometerDispatcher() : _acceleration(std::make_unique<Acceleration>()) {}

EMAccelerometerDispatcher::~EMAccelerometerDispatcher() {
    if (host::Host* platform = host::Host::get()) {
        platform->setAccelerometerActive(false, _updateInterval);
        // The handler captures this, so it must be gone before the object is.
        platform->setAccelerometerHandler(nullptr);
    }
    s_sharedAccelerometerDispatcher = nullptr;
}

void EMAccelerometerDispatcher::setAccelerometerEnabled(bool isEnabled) {
    host::Host* platform = host::Host::get();
    if (!platform) return;
    _enabled = isEnabled;
    if (isEnabled) {
        platform->setAccelerometerHandler([this](const host::AccelerometerSample& sample) { accelerometer(sample); });
        platform->setAccelerometerActive(true, _updateInterval);
    } else {
        // The handler stays installed while sampling is off; only the destructor removes it.
        platform->setAccelerometerActive(false, _updateInterval);
    }
}

void EMAccelerometerDispatcher::setAccelerometerInterval(float interval) {
    _updateInterval = interval;
    // Passes the current flag along, so changing the interval does not switch a disabled
    // accelerometer on.
    if (host::Host* platform = host::Host::get()) platform->setAccelerometerActive(_enabled, _updateInterval);
}

void EMAccelerometerDispatcher::accelerometer(const host::AccelerometerSample& sample) {
    _acceleration->x = sample.x;
    _acceleration->y = sample.y;
    _acceleration->z = sample.z;
    _acceleration->timestamp = sample.timestamp;

    // Keeps the original x, since the cases below overwrite x before they compute y.
    double tmp = _acceleration->x;
    host::Host* platform = host::Host::get();
    switch (platform ? platform->getInterfaceOrientation() : host::InterfaceOrientation::PORTRAIT) {
        case host::InterfaceOrientation::PORTRAIT:
            break;
        case host::InterfaceOrientation::UPSIDE_DOWN:
            _acceleration->x = -_acceleration->y;
            _acceleration->y = -tmp;
            break;
        // A sample of x 0.5, y -1 becomes x 1, y 0.5 here, and x -1, y -0.5 in LANDSCAPE_LEFT.
        case host::InterfaceOrientation::LANDSCAPE_RIGHT:
            _acceleration->x = -_acceleration->y;
            _acceleration->y = tmp;
            break;
        case host::InterfaceOrientation::LANDSCAPE_LEFT:
            _acceleration->x = _acceleration->y;
            _acceleration->y = -tmp;
            break;
        default:
            ember::log("unknown orientation");
            break;
    }

    EventAcceleration event(*_acceleration);
    if (EventDispatcher* dispatcher = EventDispatcher::getCurrent()) dispatcher->dispatchEvent(&event);
}

} // namespace ember
