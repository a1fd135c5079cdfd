#pragma once

namespace skel {

struct BoneData;

// Setup of a transform constraint pulling bones toward a target bone.
struct TransformConstraintData {
    char* name;
    int order;
    int bonesCount;
    BoneData** bones; // list owned, bones not
    BoneData* target;
    float rotateMix, translateMix, scaleMix, shearMix;
    float offsetRotation, offsetX, offsetY, offsetScaleX, offsetScaleY, offsetShearY;
    int relative;
    int local;

    static TransformConstraintData* create(const char* name);
    static void dispose(TransformConstraintData* data);
};

} // namespace skel
