#pragma once

#include "ember/editor-support/skeleton/Color.h"

namespace skel {

struct BoneData;

enum class BlendMode { NORMAL = 0, ADDITIVE = 1, MULTIPLY = 2, SCREEN = 3 };

// Setup state of one slot; its index is also its place in the setup draw order.
struct SlotData {
    int index;
    char* name;
    BoneData* boneData;
    char* attachmentName;
    Color color;
    // Only present when the file asks for two-colour tinting.
    Color* darkColor;
    BlendMode blendMode;

    static SlotData* create(int index, const char* name, BoneData* boneData);
    static void dispose(SlotData* data);
    // Stores a copy of attachmentName (or none), freeing the old text.
    static void setAttachmentName(SlotData* data, const char* attachmentName);
};

} // namespace skel
