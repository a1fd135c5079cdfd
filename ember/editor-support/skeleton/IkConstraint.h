#pragma once

namespace skel {

struct Bone;
struct IkConstraintData;
struct Skeleton;

// Rotates one bone, or a parent and child, so the chain reaches the target bone.
struct IkConstraint {
    IkConstraintData* data;
    int bonesCount;
    Bone** bones;
    Bone* target;
    int bendDirection;
    float mix;

    static IkConstraint* create(IkConstraintData* data, const Skeleton* skeleton);
    static void dispose(IkConstraint* constraint);
    static void apply(IkConstraint* constraint);
    // The bone needs a parent; without one nothing happens.
    static void apply1(Bone* bone, float targetX, float targetY, float alpha);
    // The parent needs a parent of its own; without one the child keeps its local pose.
    static void apply2(Bone* parent, Bone* child, float targetX, float targetY, int bendDirection, float alpha);
};

} // namespace skel
