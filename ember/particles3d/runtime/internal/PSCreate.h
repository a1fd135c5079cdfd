#pragma once

#include <new>

namespace ember::ps {

// The create() of the component kinds: allocated without throwing, then autoreleased.
template <typename T>
T* createAutoreleased() {
    auto* object = new (std::nothrow) T();
    if (object) object->autorelease();
    return object;
}

// The clone() of the component kinds: a new one of the same kind with the source's attributes.
template <typename T>
T* cloneOf(T* source) {
    T* copy = T::create();
    if (copy) source->copyAttributesTo(copy);
    return copy;
}

} // namespace ember::ps
