/*
 * Implements the growable array once for the number and pointer types instantiated at the end.
 * Self is the concrete array struct, so create allocates that struct and every operation takes it
 * as its first argument. Elements are moved with realloc and memmove, which fits only types that
 * can be copied as raw bytes.
 */
#include "ember/editor-support/skeleton/Array.h"

#include <cstring>

#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"

namespace skel {

template <typename Self, typename T>
Self* GrowableArray<Self, T>::create(int initialCapacity) {
    Self* self = SKEL_NEW(Self);
    if (!self) return nullptr;
    if (initialCapacity < 0) initialCapacity = 0;
    self->size = 0;
    self->capacity = initialCapacity;
    self->items = initialCapacity > 0 ? SKEL_CALLOC(T, initialCapacity) : nullptr;
    return self;
}

template <typename Self, typename T>
void GrowableArray<Self, T>::dispose(Self* self) {
    if (!self) return;
    SKEL_FREE(self->items);
    SKEL_FREE(self);
}

template <typename Self, typename T>
void GrowableArray<Self, T>::clear(Self* self) {
    // The buffer and the old values stay, so refilling up to the same capacity needs no
    // allocation.
    self->size = 0;
}

template <typename Self, typename T>
Self* GrowableArray<Self, T>::setSize(Self* self, int newSize) {
    if (newSize < 0) newSize = 0;
    if (self->capacity < newSize) {
        self->capacity = grownCapacity(newSize);
        // Falls back to the exact size should the computed growth come out below the request.
        if (self->capacity < newSize) self->capacity = newSize;
        self->items = SKEL_REALLOC(self->items, T, self->capacity);
    }
    self->size = newSize;
    return self;
}

template <typename Self, typename T>
void GrowableArray<Self, T>::ensureCapacity(Self* self, int count) {
    if (self->capacity >= count) return;
    // The size is left alone; only the room behind it grows.
    self->capacity = count;
    self->items = SKEL_REALLOC(self->items, T, self->capacity);
}

template <typename Self, typename T>
void GrowableArray<Self, T>::add(Self* self, T value) {
    // The buffer is full when both are equal. A full array of 8 grows to 14 by the 1.75 rule.
    if (self->size == self->capacity) {
        self->capacity = grownCapacity(self->size);
        self->items = SKEL_REALLOC(self->items, T, self->capacity);
    }
    self->items[self->size++] = value;
}

template <typename Self, typename T>
void GrowableArray<Self, T>::addAll(Self* self, const Self* other) {
    // other has to be a different array, because its size is read again on each pass.
    for (int i = 0; i < other->size; ++i) add(self, other->items[i]);
}

template <typename Self, typename T>
void GrowableArray<Self, T>::addAllValues(Self* self, const T* values, int offset, int count) {
    for (int i = offset; i < offset + count; ++i) add(self, values[i]);
}

template <typename Self, typename T>
void GrowableArray<Self, T>::removeAt(Self* self, int index) {
    if (index < 0 || index >= self->size) return;
    --self->size;
    // The size is already reduced: removing index 1 of 5 elements moves 4 - 1 = 3 of them down and
    // keeps their order.
    std::memmove(self->items + index, self->items + index + 1, sizeof(T) * static_cast<size_t>(self->size - index));
}

template <typename Self, typename T>
int GrowableArray<Self, T>::indexOf(const Self* self, T value) {
    for (int i = 0; i < self->size; ++i)
        if (self->items[i] == value) return i;
    return -1;
}

template <typename Self, typename T>
bool GrowableArray<Self, T>::contains(const Self* self, T value) {
    return indexOf(self, value) >= 0;
}

template <typename Self, typename T>
T GrowableArray<Self, T>::pop(Self* self) {
    // An empty array gives 0 or null, which looks the same as a stored 0 or null, so callers that
    // care check the size first.
    if (self->size <= 0) return T();
    return self->items[--self->size];
}

template <typename Self, typename T>
T GrowableArray<Self, T>::peek(const Self* self) {
    if (self->size <= 0) return T();
    return self->items[self->size - 1];
}

// The member bodies are visible only in this source file, so a new array type needs its own line
// here or its users fail to link.
template struct GrowableArray<FloatArray, float>;
template struct GrowableArray<IntArray, int>;
template struct GrowableArray<ShortArray, int16_t>;
template struct GrowableArray<UnsignedShortArray, uint16_t>;
template struct GrowableArray<ArrayFloatArray, FloatArray*>;
template struct GrowableArray<ArrayShortArray, ShortArray*>;

} // namespace skel
