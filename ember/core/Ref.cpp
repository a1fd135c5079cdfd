/*
 * Starts each object at one reference, deletes it when the last is released, and passes a
 * reference to the current pool on autorelease.
 */
#include "ember/core/Ref.h"

#include "ember/core/AutoreleasePool.h"

namespace ember {

namespace {
unsigned int s_lastObjectId = 0;
}

Ref::Ref() : _referenceCount(1), _objectId(++s_lastObjectId) {}

Ref::~Ref() = default;

void Ref::retain() { ++_referenceCount; }

void Ref::release() {
    // Compares the count before the decrement: 1 means this was the last reference.
    if (_referenceCount-- == 1) delete this;
}

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

} // namespace ember
