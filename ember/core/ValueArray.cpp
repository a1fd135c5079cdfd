/*
 * Keeps a packed array of pointer-sized integers in two malloc blocks, the struct and its items;
 * insertion grows the items block, and removal closes the gap without shrinking it.
 */
#include "ember/core/ValueArray.h"

#include <cstdlib>
#include <cstring>

namespace ember {

ValueArray* valueArrayNew(int64_t capacity) {
    if (capacity == 0) capacity = 7;
    auto* array = static_cast<ValueArray*>(std::malloc(sizeof(ValueArray)));
    array->count = 0;
    array->capacity = capacity;
    array->items = static_cast<intptr_t*>(std::malloc(static_cast<size_t>(capacity) * sizeof(intptr_t)));
    return array;
}

void valueArrayFree(ValueArray* array) {
    if (!array) return;
    array->count = 0;
    std::free(array->items);
    std::free(array);
}

void valueArrayInsertAt(ValueArray* array, intptr_t value, int64_t index) {
    // Grow while one free slot is left, so the shift below always has room.
    if (array->count + 1 >= array->capacity) {
        // Growth is reckoned from the count, not the old capacity: at count 6 and capacity 7 it
        // gives 14.
        array->capacity = 2 * (array->count + 1);
        array->items =
            static_cast<intptr_t*>(std::realloc(array->items, static_cast<size_t>(array->capacity) * sizeof(intptr_t)));
    }
    int64_t moved = array->count - index;
    if (moved > 0) {
        std::memmove(array->items + index + 1, array->items + index, static_cast<size_t>(moved) * sizeof(intptr_t));
    }
    array->count++;
    array->items[index] = value;
}

void valueArrayRemoveAt(ValueArray* array, int64_t index) {
    // The count drops first, so the last read of items[i + 1] is the old final element.
    array->count--;
    for (int64_t i = index; i < array->count; ++i) {
        array->items[i] = array->items[i + 1];
    }
}

} // namespace ember
