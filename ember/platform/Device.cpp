/*
 * Answers the screen density from the host's scale and device kind, and passes accelerometer and
 * alert calls on to their platform services.
 */
#include "ember/platform/Device.h"

#include "ember/platform/host/Host.h"
#include "ember/platform/ios/EMAccelerometerDispatcher.h"

namespace ember {

namespace {
int s_dpi = -1;
}

int Device::getDPI() {
    if (s_dpi == -1) {
        host::Host* platform = host::Host::get();
        float scale = platform ? platform->getScreenScale() : 1.0f;
        if (scale <= 0.0f) scale = 1.0f;
        int idiom = platform ? platform->getUserInterfaceIdiom() : 0;
        // Base density by idiom, multiplied by the screen scale: idiom 0 at scale 2 gives 163 * 2
        // = 326. The result is kept, so the host is asked once.
        float dpi = idiom == 1 ? 132.0f : idiom == 0 ? 163.0f : 160.0f;
        s_dpi = static_cast<int>(dpi * scale);
    }
    return s_dpi;
}

void Device::setAccelerometerEnabled(bool isEnabled) {
    EMAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerEnabled(isEnabled);
}

void Device::setAccelerometerInterval(float interval) {
    EMAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerInterval(interval);
}

void showMessageBox(const char* message, const char* title) {
    if (host::Host* platform = host::Host::get()) platform->showAlert(title ? title : "", message ? message : "");
}

} // namespace ember
