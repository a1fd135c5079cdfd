/*
 * Manages a malloc-backed list of counted pointers through free functions on a plain struct. Slots
 * below count each own a reference; slots from count up carry no meaning. Appending does not grow
 * the array, so room must be made before it, and growth goes by doubling.
 */
#include "ember/core/ObjectArray.h"

#include <cstdlib>
#include <cstring>

#include "ember/core/Ref.h"

namespace ember {

ObjectArray* objectArrayNew(int64_t capacity) {
    // A capacity of 0 would stay 0 when doubled, and objectArrayEnsureExtraCapacity would loop
    // forever.
    if (capacity == 0) capacity = 7;
    auto* array = static_cast<ObjectArray*>(std::malloc(sizeof(ObjectArray)));
    array->count = 0;
    array->capacity = capacity;
    array->items = static_cast<Ref**>(std::calloc(static_cast<size_t>(capacity), sizeof(Ref*)));
    return array;
}

void objectArrayFree(ObjectArray** array) {
    if (!array || !*array) return;
    objectArrayRemoveAllObjects(*array);
    std::free((*array)->items);
    std::free(*array);
    *array = nullptr;
}

void objectArrayRemoveAllObjects(ObjectArray* array) {
    // Goes from the end and lowers count before the release, so code run by a destructor finds no
    // released pointer below count.
    while (array->count > 0) {
        --array->count;
        array->items[array->count]->release();
    }
}

void objectArrayDoubleCapacity(ObjectArray* array) {
    array->capacity *= 2;
    array->items = static_cast<Ref**>(std::realloc(array->items, static_cast<size_t>(array->capacity) * sizeof(Ref*)));
}

// With capacity 10 and count 10, an extra of 1 doubles once to 20; an extra of 11 doubles twice to
// 40.
void objectArrayEnsureExtraCapacity(ObjectArray* array, int64_t extra) {
    while (array->capacity < array->count + extra) objectArrayDoubleCapacity(array);
}

int64_t objectArrayGetIndexOfObject(ObjectArray* array, Ref* object) {
    for (int64_t i = 0; i < array->count; ++i)
        if (array->items[i] == object) return i;
    return -1;
}

bool objectArrayContainsObject(ObjectArray* array, Ref* object) {
    return objectArrayGetIndexOfObject(array, object) != -1;
}

void objectArrayAppendObject(ObjectArray* array, Ref* object) {
    object->retain();
    array->items[array->count] = object;
    ++array->count;
}

// With `release` false the slot closes but its reference is not given up; the caller takes it
// over. Order is kept: removing index 1 of 5 leaves count 4 and moves the 3 later items down by
// one.
void objectArrayRemoveObjectAtIndex(ObjectArray* array, int64_t index, bool release) {
    if (release && array->items[index]) array->items[index]->release();
    --array->count;
    int64_t remaining = array->count - index;
    if (remaining > 0)
        std::memmove(&array->items[index], &array->items[index + 1], static_cast<size_t>(remaining) * sizeof(Ref*));
}

} // namespace ember
