/*
 * Declares a lazily created singleton that remembers the interval and the enabled flag between
 * calls and holds the latest rotated sample.
 */
#pragma once

#include <memory>

#include "ember/platform/host/Host.h"

namespace ember {

class Acceleration;

// Turns motion samples into acceleration events along the interface's orientation.
class EMAccelerometerDispatcher {
public:
    static EMAccelerometerDispatcher* sharedAccelerometerDispatcher();
    static void destroy();
    // Defined in the .cpp, where Acceleration is a complete type, as unique_ptr needs in order to
    // delete it.
    ~EMAccelerometerDispatcher();

    void setAccelerometerEnabled(bool isEnabled);
    void setAccelerometerInterval(float interval);
    void accelerometer(const host::AccelerometerSample& sample);

    const Acceleration& acceleration() const { return *_acceleration; }

private:
    EMAccelerometerDispatcher();

    std::unique_ptr<Acceleration> _acceleration;
    double _updateInterval = 0.02;
    bool _enabled = false;
};

} // namespace ember
