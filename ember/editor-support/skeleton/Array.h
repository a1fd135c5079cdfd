#pragma once

#include <cstdint>

namespace skel {

// Growable array: `size` elements in use out of `capacity` allocated. Grows by 1.75
// with a floor of 8 and never shrinks, so per-frame users stop reallocating quickly.
// Arrays of arrays do not own their element arrays.
template <typename Self, typename T>
struct GrowableArray {
    using Item = T;

    int size;
    int capacity;
    T* items;

    // Size 0 and a zeroed buffer of initialCapacity elements.
    static Self* create(int initialCapacity);
    static void dispose(Self* self);
    static void clear(Self* self);
    // New elements are not cleared.
    static Self* setSize(Self* self, int newSize);
    // Reallocates to exactly count elements when capacity is below it.
    static void ensureCapacity(Self* self, int count);
    static void add(Self* self, T value);
    static void addAll(Self* self, const Self* other);
    static void addAllValues(Self* self, const T* values, int offset, int count);
    static void removeAt(Self* self, int index);
    static int indexOf(const Self* self, T value);
    static bool contains(const Self* self, T value);
    static T pop(Self* self);
    static T peek(const Self* self);
};

struct FloatArray : GrowableArray<FloatArray, float> {};
struct IntArray : GrowableArray<IntArray, int> {};
struct ShortArray : GrowableArray<ShortArray, int16_t> {};
struct UnsignedShortArray : GrowableArray<UnsignedShortArray, uint16_t> {};
struct ArrayFloatArray : GrowableArray<ArrayFloatArray, FloatArray*> {};
struct ArrayShortArray : GrowableArray<ArrayShortArray, ShortArray*> {};

} // namespace skel
