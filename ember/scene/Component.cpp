/*
 * Creates plain autoreleased components, returning null when allocation or init fails; the base
 * init always succeeds, leaving subclasses to override it.
 */
#include "ember/scene/Component.h"

#include <new>

namespace ember {

Component::Component() = default;

Component::~Component() = default;

Component* Component::create() {
    Component* component = new (std::nothrow) Component();
    if (component && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

bool Component::init() { return true; }

} // namespace ember
