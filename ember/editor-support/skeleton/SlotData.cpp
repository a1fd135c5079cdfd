/*
 * Builds and frees the setup record of a slot, which owns its two strings and its dark colour but
 * not its bone data.
 */
#include "ember/editor-support/skeleton/SlotData.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
SlotData* SlotData::create(int index, const char* name, BoneData* boneData) {
    SlotData* data = SKEL_NEW(SlotData);
    data->index = index;
    data->name = SKEL_STRDUP(name);
    data->boneData = boneData;
    Color::setFromFloats(&data->color, 1, 1, 1, 1);
    data->blendMode = BlendMode::NORMAL;
    return data;
}

void SlotData::dispose(SlotData* data) {
    if (!data) return;
    SKEL_FREE(data->name);
    SKEL_FREE(data->attachmentName);
    Color::dispose(data->darkColor);
    SKEL_FREE(data);
}

// The old text is freed before the copy is made, so attachmentName must not point into the text
// data already holds.
void SlotData::setAttachmentName(SlotData* data, const char* attachmentName) {
    SKEL_FREE(data->attachmentName);
    data->attachmentName = attachmentName ? SKEL_STRDUP(attachmentName) : nullptr;
}

} // namespace skel
