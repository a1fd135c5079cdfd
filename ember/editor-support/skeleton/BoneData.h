#pragma once

namespace skel {

// How a bone inherits its parent's world transform.
enum class TransformMode {
    NORMAL = 0,
    ONLY_TRANSLATION = 1,
    NO_ROTATION_OR_REFLECTION = 2,
    NO_SCALE = 3,
    NO_SCALE_OR_REFLECTION = 4,
};

// Setup pose of one bone; shared by every skeleton posed from the same data.
struct BoneData {
    int index;
    char* name;
    BoneData* parent;
    float length;
    float x, y;
    float rotation;
    float scaleX, scaleY;
    float shearX, shearY;
    TransformMode transformMode;

    static BoneData* create(int index, const char* name, BoneData* parent);
    static void dispose(BoneData* data);
};

} // namespace skel
