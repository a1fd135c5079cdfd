#pragma once

namespace skel {

struct Animation;
struct BoneData;
struct EventData;
struct IkConstraintData;
struct PathConstraintData;
struct Skin;
struct SlotData;
struct TransformConstraintData;

// Setup data read once from a skeleton file and shared by every posed skeleton.
// Owns every record in its lists; lookups are case-sensitive, first match wins.
struct SkeletonData {
    char* version;
    char* hash;
    float width, height;

    int bonesCount;
    BoneData** bones; // a parent always precedes its children
    int slotsCount;
    SlotData** slots; // setup draw order
    int skinsCount;
    Skin** skins;
    Skin* defaultSkin; // also in skins
    int eventsCount;
    EventData** events;
    int animationsCount;
    Animation** animations;
    int ikConstraintsCount;
    IkConstraintData** ikConstraints;
    int transformConstraintsCount;
    TransformConstraintData** transformConstraints;
    int pathConstraintsCount;
    PathConstraintData** pathConstraints;

    static SkeletonData* create();
    static void dispose(SkeletonData* data);

    static BoneData* findBone(const SkeletonData* data, const char* name);
    static int findBoneIndex(const SkeletonData* data, const char* name);
    static SlotData* findSlot(const SkeletonData* data, const char* name);
    static int findSlotIndex(const SkeletonData* data, const char* name);
    static Skin* findSkin(const SkeletonData* data, const char* name);
    static EventData* findEvent(const SkeletonData* data, const char* name);
    static Animation* findAnimation(const SkeletonData* data, const char* name);
    static IkConstraintData* findIkConstraint(const SkeletonData* data, const char* name);
    static TransformConstraintData* findTransformConstraint(const SkeletonData* data, const char* name);
    static PathConstraintData* findPathConstraint(const SkeletonData* data, const char* name);
};

} // namespace skel
