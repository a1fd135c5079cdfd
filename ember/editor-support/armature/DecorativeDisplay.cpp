/*
 * Creates displays and manages the references they hold. Each setter takes its reference through
 * assignRetained, and the destructor gives back whatever is still held.
 */
#include "ember/editor-support/armature/DecorativeDisplay.h"

#include <new>

#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/ColliderDetector.h"
#include "ember/scene/Node.h"

namespace studio {

DecorativeDisplay* DecorativeDisplay::create() {
    auto* display = new (std::nothrow) DecorativeDisplay();
    if (display && display->init()) {
        // The caller gets an autoreleased object and must retain it to keep it.
        display->autorelease();
        return display;
    }
    // Reached after a failed allocation or a failed init(); deleting null does nothing.
    delete display;
    return nullptr;
}

DecorativeDisplay::~DecorativeDisplay() {
    ember::safeRelease(_display);
    ember::safeRelease(_displayData);
    ember::safeRelease(_colliderDetector);
}

void DecorativeDisplay::setDisplay(ember::Node* display) { ember::assignRetained(_display, display); }
void DecorativeDisplay::setDisplayData(DisplayData* data) { ember::assignRetained(_displayData, data); }
void DecorativeDisplay::setColliderDetector(ColliderDetector* detector) {
    ember::assignRetained(_colliderDetector, detector);
}

} // namespace studio
