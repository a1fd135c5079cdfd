/*
 * Creates posed slots and puts them back to their setup state. Attachment changes go through
 * setAttachment, which also stamps the skeleton's time and drops the deform data of the previous
 * attachment. The slot owns its dark colour and vertex buffer, while data, bone and attachment are
 * left alone on dispose.
 */
#include "ember/editor-support/skeleton/Slot.h"

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/SlotData.h"

namespace skel {
Slot* Slot::create(SlotData* data, Bone* bone) {
    Slot* slot = SKEL_NEW(Slot);
    slot->data = data;
    slot->bone = bone;
    Color::setFromFloats(&slot->color, 1, 1, 1, 1);
    // Must come before setToSetupPose, which copies the dark colour only into an existing one.
    if (data->darkColor) slot->darkColor = Color::create();
    setToSetupPose(slot);
    return slot;
}

void Slot::dispose(Slot* slot) {
    if (!slot) return;
    SKEL_FREE(slot->attachmentVertices);
    Color::dispose(slot->darkColor);
    SKEL_FREE(slot);
}

void Slot::setToSetupPose(Slot* slot) {
    const SlotData* data = slot->data;
    Color::setFromColor(&slot->color, &data->color);
    if (slot->darkColor && data->darkColor) Color::setFromColor(slot->darkColor, data->darkColor);
    if (!data->attachmentName) {
        setAttachment(slot, nullptr);
        return;
    }
    // Clearing first makes setAttachment see a change even if the setup attachment is already
    // shown, so its time and deform data are reset too.
    slot->attachment = nullptr;
    const Skeleton* skeleton = slot->bone ? slot->bone->skeleton : nullptr;
    setAttachment(
        slot, skeleton ? Skeleton::getAttachmentForSlotIndex(skeleton, data->index, data->attachmentName) : nullptr);
}

void Slot::setAttachment(Slot* slot, Attachment* attachment) {
    if (attachment == slot->attachment) return;
    slot->attachment = attachment;
    const Skeleton* skeleton = slot->bone ? slot->bone->skeleton : nullptr;
    slot->attachmentTime = skeleton ? skeleton->time : 0;
    // Only the count is reset; the buffer and its capacity stay for reuse.
    slot->attachmentVerticesCount = 0;
}

} // namespace skel
