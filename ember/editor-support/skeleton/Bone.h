#pragma once

namespace skel {

struct BoneData;
struct Skeleton;

// Posed bone: the local pose animations write, the applied values the world
// transform was last computed from, and the world transform itself.
struct Bone {
    BoneData* data;
    Skeleton* skeleton;
    Bone* parent;
    int childrenCount;
    Bone** children;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    float ax, ay, arotation, ascaleX, ascaleY, ashearX, ashearY;
    int appliedValid;
    // World matrix: (a, c) is the x axis, (b, d) the y axis.
    float a, b, c, d;
    float worldX, worldY;
    int sorted;

    static Bone* create(BoneData* data, Skeleton* skeleton, Bone* parent);
    static void dispose(Bone* bone);
    static void setToSetupPose(Bone* bone);
    // From the local pose.
    static void updateWorldTransform(Bone* bone);
    static void updateWorldTransformWith(Bone* bone, float x, float y, float rotation, float scaleX, float scaleY,
                                         float shearX, float shearY);
    // Derives the applied values back from the world transform (after constraints).
    static void updateAppliedTransform(Bone* bone);
    static void localToWorld(const Bone* bone, float localX, float localY, float* worldX, float* worldY);
};

} // namespace skel
