#pragma once

#include "ember/editor-support/skeleton/Color.h"

namespace skel {

struct Attachment;
struct Bone;
struct SlotData;

// Posed slot: tint, current attachment and the deform buffer deform timelines write.
struct Slot {
    SlotData* data;
    Bone* bone;
    Color color;
    Color* darkColor; // owned; present when the data has one
    Attachment* attachment;
    int attachmentVerticesCapacity;
    int attachmentVerticesCount;
    float* attachmentVertices; // owned
    // Skeleton time at the last attachment change.
    float attachmentTime;

    static Slot* create(SlotData* data, Bone* bone);
    static void dispose(Slot* slot);
    static void setToSetupPose(Slot* slot);
    // Keeps the time stamp and deform buffer when attachment is already shown.
    static void setAttachment(Slot* slot, Attachment* attachment);
};

} // namespace skel
