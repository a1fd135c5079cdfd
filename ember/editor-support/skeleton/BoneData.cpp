/*
 * Allocates and frees bone setup records; create writes only the defaults that differ from the
 * zeroed allocation, such as a scale of 1, and keeps its own copy of the name.
 */
#include "ember/editor-support/skeleton/BoneData.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
BoneData* BoneData::create(int index, const char* name, BoneData* parent) {
    BoneData* data = SKEL_NEW(BoneData);
    data->index = index;
    data->name = SKEL_STRDUP(name);
    data->parent = parent;
    data->scaleX = 1;
    data->scaleY = 1;
    data->transformMode = TransformMode::NORMAL;
    return data;
}

void BoneData::dispose(BoneData* data) {
    if (!data) return;
    SKEL_FREE(data->name);
    SKEL_FREE(data);
}

} // namespace skel
