#pragma once

#include "ember/editor-support/skeleton/Color.h"

namespace skel {

struct Attachment;
struct Bone;
struct IkConstraint;
struct PathConstraint;
struct SkeletonData;
struct Skin;
struct Slot;
struct TransformConstraint;

enum class UpdateType { BONE = 0, IK_CONSTRAINT = 1, PATH_CONSTRAINT = 2, TRANSFORM_CONSTRAINT = 3 };

struct UpdateEntry {
    UpdateType type;
    void* object;
};

// One posed instance of skeleton data. Bones and constraints are ordered once into
// an update cache so one pass computes every world transform in dependency order.
struct Skeleton {
    SkeletonData* data; // not owned; must outlive every use of the skeleton
    int bonesCount;
    Bone** bones;
    Bone* root;
    int slotsCount;
    Slot** slots;
    Slot** drawOrder;
    int ikConstraintsCount;
    IkConstraint** ikConstraints;
    int transformConstraintsCount;
    TransformConstraint** transformConstraints;
    int pathConstraintsCount;
    PathConstraint** pathConstraints;
    Skin* skin;
    Color color;
    float time;
    int flipX, flipY;
    float x, y;

    int updateCacheCount;
    int updateCacheCapacity;
    UpdateEntry* updateCacheItems;
    int updateCacheResetCount;
    int updateCacheResetCapacity;
    Bone** updateCacheReset;

    static Skeleton* create(SkeletonData* data);
    static void dispose(Skeleton* skeleton);
    static void updateCache(Skeleton* skeleton);
    static void updateWorldTransform(Skeleton* skeleton);
    static void update(Skeleton* skeleton, float delta);

    static Bone* findBone(const Skeleton* skeleton, const char* name);
    static Slot* findSlot(const Skeleton* skeleton, const char* name);

    // None name clears the skin and returns true; an unknown name returns false.
    static bool setSkinByName(Skeleton* skeleton, const char* skinName);
    static void setSkin(Skeleton* skeleton, Skin* skin);
    // From the current skin, else the data's default skin.
    static Attachment* getAttachmentForSlotIndex(const Skeleton* skeleton, int slotIndex, const char* name);
};

} // namespace skel
