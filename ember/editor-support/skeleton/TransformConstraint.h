#pragma once

namespace skel {

struct Bone;
struct Skeleton;
struct TransformConstraintData;

// Pulls bones toward a target bone's rotation, position, scale and shear.
struct TransformConstraint {
    TransformConstraintData* data;
    int bonesCount;
    Bone** bones;
    Bone* target;
    float rotateMix, translateMix, scaleMix, shearMix;

    static TransformConstraint* create(TransformConstraintData* data, const Skeleton* skeleton);
    static void dispose(TransformConstraint* constraint);
    // Picks the variant from the data's local and relative flags.
    static void apply(TransformConstraint* constraint);
    static void applyAbsoluteWorld(TransformConstraint* constraint);
    static void applyRelativeWorld(TransformConstraint* constraint);
    static void applyAbsoluteLocal(TransformConstraint* constraint);
    static void applyRelativeLocal(TransformConstraint* constraint);
};

} // namespace skel
