#pragma once

#include <cstdint>

namespace ember {

// Intrusive reference counting: an object is deleted when its last reference
// is released. `create` functions hand their reference to the current
// autorelease pool, which the director clears after every drawn frame.
// Not thread-safe: main thread only.
class Ref {
public:
    void retain();
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }
    // Process-wide, never reused; the first object ever constructed gets 1.
    unsigned int getObjectId() const { return _objectId; }

    virtual ~Ref();

protected:
    Ref();

    unsigned int _referenceCount;
    unsigned int _objectId;
    // Owned by a script binding; none is attached in this program.
    int _scriptId = 0;
    void* _scriptObject = nullptr;
    bool _rooted = false;

private:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// Release/retain helpers that tolerate null.
template <class T>
inline void safeRelease(T*& object) {
    if (object) {
        object->release();
        object = nullptr;
    }
}

template <class T>
inline void safeRetain(T* object) {
    if (object) object->retain();
}

// Replace a retained pointer with another one, retaining the new value first
// so that assigning the same object is safe.
template <class T>
inline void assignRetained(T*& slot, T* value) {
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

// A new object (or null) handed to the autorelease pool.
template <class T>
inline T* autoreleased(T* object) {
    if (object) object->autorelease();
    return object;
}

// The two-step create: an object whose init fails is released, one whose init succeeds
// is autoreleased.
template <class T, class Init>
inline T* autoreleasedIfInit(T* object, Init init) {
    if (!init(object)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

} // namespace ember
