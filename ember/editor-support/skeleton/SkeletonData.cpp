/*
 * Creates, searches and frees the record lists of a skeleton's setup data. Every finder goes
 * through one linear search by name that answers with an index or -1, and the pointer variants
 * turn -1 into null. Whoever fills a list raises its count record by record, and dispose goes by
 * those counts, so data that was only partly read can be disposed too. Pointers from the finders
 * refer to records the data owns and end with it.
 */
#include "ember/editor-support/skeleton/SkeletonData.h"

#include <cstring>

#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/EventData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/IkConstraintData.h"
#include "ember/editor-support/skeleton/PathConstraintData.h"
#include "ember/editor-support/skeleton/Skin.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/editor-support/skeleton/TransformConstraintData.h"

namespace skel {
namespace {
template <typename T>
int indexByName(T* const* items, int count, const char* name) {
    // A null name finds nothing, so a reader can pass on a name the file left out and handle it as
    // an ordinary miss. Records without a name are stepped over.
    if (!items || !name) return -1;
    for (int i = 0; i < count; ++i)
        if (items[i] && items[i]->name && std::strcmp(items[i]->name, name) == 0) return i;
    return -1;
}

template <typename T>
T* findByName(T* const* items, int count, const char* name) {
    int index = indexByName(items, count, name);
    return index < 0 ? nullptr : items[index];
}

template <typename T>
void disposeAll(T** items, int count, void (*dispose)(T*)) {
    // A section without records leaves its list null.
    if (!items) return;
    for (int i = 0; i < count; ++i) dispose(items[i]);
}
} // namespace

// Records are appended at the current count, so the counts must start at zero and the lists at
// null.
SkeletonData* SkeletonData::create() { return SKEL_NEW(SkeletonData); }

// Each list goes in two steps, first the records and then the array, since the array is needed to
// reach them. defaultSkin gets no dispose of its own: it points at one of the skins, and that skin
// would be freed twice.
void SkeletonData::dispose(SkeletonData* data) {
    if (!data) return;
    disposeAll(data->bones, data->bonesCount, &BoneData::dispose);
    SKEL_FREE(data->bones);
    disposeAll(data->slots, data->slotsCount, &SlotData::dispose);
    SKEL_FREE(data->slots);
    disposeAll(data->skins, data->skinsCount, &Skin::dispose);
    SKEL_FREE(data->skins);
    disposeAll(data->events, data->eventsCount, &EventData::dispose);
    SKEL_FREE(data->events);
    disposeAll(data->animations, data->animationsCount, &Animation::dispose);
    SKEL_FREE(data->animations);
    disposeAll(data->ikConstraints, data->ikConstraintsCount, &IkConstraintData::dispose);
    SKEL_FREE(data->ikConstraints);
    disposeAll(data->transformConstraints, data->transformConstraintsCount, &TransformConstraintData::dispose);
    SKEL_FREE(data->transformConstraints);
    disposeAll(data->pathConstraints, data->pathConstraintsCount, &PathConstraintData::dispose);
    SKEL_FREE(data->pathConstraints);
    SKEL_FREE(data->hash);
    SKEL_FREE(data->version);
    SKEL_FREE(data);
}

BoneData* SkeletonData::findBone(const SkeletonData* data, const char* name) {
    return findByName(data->bones, data->bonesCount, name);
}

int SkeletonData::findBoneIndex(const SkeletonData* data, const char* name) {
    return indexByName(data->bones, data->bonesCount, name);
}

SlotData* SkeletonData::findSlot(const SkeletonData* data, const char* name) {
    return findByName(data->slots, data->slotsCount, name);
}

int SkeletonData::findSlotIndex(const SkeletonData* data, const char* name) {
    return indexByName(data->slots, data->slotsCount, name);
}

Skin* SkeletonData::findSkin(const SkeletonData* data, const char* name) {
    return findByName(data->skins, data->skinsCount, name);
}

EventData* SkeletonData::findEvent(const SkeletonData* data, const char* name) {
    return findByName(data->events, data->eventsCount, name);
}

Animation* SkeletonData::findAnimation(const SkeletonData* data, const char* name) {
    return findByName(data->animations, data->animationsCount, name);
}

IkConstraintData* SkeletonData::findIkConstraint(const SkeletonData* data, const char* name) {
    return findByName(data->ikConstraints, data->ikConstraintsCount, name);
}

TransformConstraintData* SkeletonData::findTransformConstraint(const SkeletonData* data, const char* name) {
    return findByName(data->transformConstraints, data->transformConstraintsCount, name);
}

PathConstraintData* SkeletonData::findPathConstraint(const SkeletonData* data, const char* name) {
    return findByName(data->pathConstraints, data->pathConstraintsCount, name);
}

} // namespace skel
