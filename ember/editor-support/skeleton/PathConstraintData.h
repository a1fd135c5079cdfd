#pragma once

namespace skel {

struct BoneData;
struct SlotData;

enum class PositionMode { FIXED = 0, PERCENT = 1 };
enum class SpacingMode { LENGTH = 0, FIXED = 1, PERCENT = 2 };
enum class RotateMode { TANGENT = 0, CHAIN = 1, CHAIN_SCALE = 2 };

// Setup of a path constraint: a chain of bones laid along the path a slot shows.
struct PathConstraintData {
    char* name;
    int order;
    int bonesCount;
    BoneData** bones; // list owned, bones not
    SlotData* target;
    PositionMode positionMode;
    SpacingMode spacingMode;
    RotateMode rotateMode;
    float offsetRotation;
    float position, spacing;
    float rotateMix, translateMix;

    static PathConstraintData* create(const char* name);
    static void dispose(PathConstraintData* data);
};

} // namespace skel
