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

} // namespace ember::ps
