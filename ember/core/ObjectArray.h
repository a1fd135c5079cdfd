#pragma once

#include <cstdint>

namespace ember {

class Ref;

// Growable C array of Ref pointers; each slot in use holds one reference.
// Neither indexes nor allocations are checked: callers keep indexes below
// count and make room with objectArrayEnsureExtraCapacity before appending.
struct ObjectArray {
    int64_t count;
    int64_t capacity;
    Ref** items;
};

ObjectArray* objectArrayNew(int64_t capacity);
void objectArrayFree(ObjectArray** array);
void objectArrayRemoveAllObjects(ObjectArray* array);
void objectArrayDoubleCapacity(ObjectArray* array);
void objectArrayEnsureExtraCapacity(ObjectArray* array, int64_t extra);
int64_t objectArrayGetIndexOfObject(ObjectArray* array, Ref* object);
bool objectArrayContainsObject(ObjectArray* array, Ref* object);
void objectArrayAppendObject(ObjectArray* array, Ref* object);
void objectArrayRemoveObjectAtIndex(ObjectArray* array, int64_t index, bool release);

} // namespace ember
