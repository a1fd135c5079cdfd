#pragma once

namespace skel {

struct BoneData;

// Setup of an IK constraint: one or two bones reaching for a target bone.
struct IkConstraintData {
    char* name;
    int order;
    int bonesCount;
    BoneData** bones; // list owned, bones not
    BoneData* target;
    int bendDirection;
    float mix;

    static IkConstraintData* create(const char* name);
    static void dispose(IkConstraintData* data);
};

} // namespace skel
