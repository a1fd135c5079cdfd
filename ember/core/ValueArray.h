#pragma once

#include <cstdint>

namespace ember {

// Growable C array of pointer-sized integers that owns none of them.
// Neither indexes nor allocations are checked: callers keep indexes below
// count (count itself for an insertion).
struct ValueArray {
    int64_t count;
    int64_t capacity;
    intptr_t* items;
};

// A capacity of 0 gives 7.
ValueArray* valueArrayNew(int64_t capacity);
void valueArrayFree(ValueArray* array);
void valueArrayInsertAt(ValueArray* array, intptr_t value, int64_t index);
void valueArrayRemoveAt(ValueArray* array, int64_t index);

} // namespace ember
