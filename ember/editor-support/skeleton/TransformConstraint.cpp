/*
 * Blends bones toward a target bone's transform, or adds a share of that transform to them. The
 * create step copies the mixes and finds the bones by name in one skeleton; apply then chooses
 * among four routines and reads flags and offsets from the shared data on each call. The world
 * routines edit the matrix and position in place and clear appliedValid. The local routines first
 * refresh applied values marked stale that way, then rebuild the world transform from the blended
 * values.
 */
#include "ember/editor-support/skeleton/TransformConstraint.h"

#include <cmath>

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/TransformConstraintData.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"

namespace skel {
namespace {
// Makes a single correction, which brings a difference of two atan2 results back into range. For
// example, 3.5 becomes about -2.78, the shorter way round.
float wrapRadians(float r) {
    if (r > kPi)
        r -= kPi2;
    else if (r < -kPi)
        r += kPi2;
    return r;
}

// Wraps degrees to -180..180 whatever the number of turns.
float wrapTurns(float r) {
    // The bias keeps the sum positive for angles below 16384 turns, so the truncating cast acts as
    // floor. For r = 270 the sum is about 16383.75, turns is 16383, and one full turn is taken off
    // to give -90.
    const double turns = static_cast<double>(static_cast<long long>(16384.499999999996 - static_cast<double>(r) / 360));
    return static_cast<float>(static_cast<double>(r) - (16384 - turns) * 360);
}

// Rotates both axis columns, (a, c) and (b, d), by r radians in world space. Their lengths and the
// angle between them stay the same, so this changes neither scale nor shear.
void rotateMatrix(Bone* bone, float r) {
    const float cosine = std::cos(r), sine = std::sin(r);
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
    bone->a = cosine * a - sine * c;
    bone->b = cosine * b - sine * d;
    bone->c = sine * a + cosine * c;
    bone->d = sine * b + cosine * d;
}
} // namespace

TransformConstraint* TransformConstraint::create(TransformConstraintData* data, const Skeleton* skeleton) {
    TransformConstraint* constraint = SKEL_NEW(TransformConstraint);
    constraint->data = data;
    // The mixes are copied, so changing them on this constraint leaves the shared data untouched.
    constraint->rotateMix = data->rotateMix;
    constraint->translateMix = data->translateMix;
    constraint->scaleMix = data->scaleMix;
    constraint->shearMix = data->shearMix;
    constraint->bonesCount = data->bonesCount;
    constraint->bones = data->bonesCount > 0 ? SKEL_CALLOC(Bone*, data->bonesCount) : nullptr;
    // Bones are matched by name because data refers to setup bones, not to those of this skeleton.
    // A null setup bone leaves a null entry, which the apply routines skip.
    for (int i = 0; i < data->bonesCount; ++i)
        constraint->bones[i] = data->bones[i] ? Skeleton::findBone(skeleton, data->bones[i]->name) : nullptr;
    constraint->target = data->target ? Skeleton::findBone(skeleton, data->target->name) : nullptr;
    return constraint;
}

void TransformConstraint::dispose(TransformConstraint* constraint) {
    if (!constraint) return;
    // Frees only the list; the bones in it, the target and data are not owned here.
    SKEL_FREE(constraint->bones);
    SKEL_FREE(constraint);
}

void TransformConstraint::apply(TransformConstraint* constraint) {
    if (!constraint->target) return;
    if (constraint->data->local) {
        if (constraint->data->relative)
            applyRelativeLocal(constraint);
        else
            applyAbsoluteLocal(constraint);
    } else {
        if (constraint->data->relative)
            applyRelativeWorld(constraint);
        else
            applyAbsoluteWorld(constraint);
    }
}

// Moves each bone's world transform part of the way to the target's, where a mix of 1 reaches the
// target plus offsets. The steps run in a fixed order on the same matrix, so scale and shear work
// on axes that rotation has already turned.
void TransformConstraint::applyAbsoluteWorld(TransformConstraint* constraint) {
    const TransformConstraintData* data = constraint->data;
    const Bone* target = constraint->target;
    const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
    // A determinant that is not positive means the target is mirrored or flat; the offsets are
    // then negated so that they turn in the mirrored direction.
    const float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
    const float offsetRotation = data->offsetRotation * degRadReflect;
    const float offsetShearY = data->offsetShearY * degRadReflect;
    for (int i = 0; i < constraint->bonesCount; ++i) {
        Bone* bone = constraint->bones[i];
        if (!bone) continue;
        bool modified = false;
        if (constraint->rotateMix != 0) {
            // The angle left between the two x axes. With the target at 90 degrees, the bone at 30
            // and a mix of 0.5, the bone turns by 30 and ends at 60.
            const float r = wrapRadians(std::atan2(tc, ta) - std::atan2(bone->c, bone->a) + offsetRotation);
            rotateMatrix(bone, r * constraint->rotateMix);
            modified = true;
        }
        if (constraint->translateMix != 0) {
            float x, y;
            // The offset is a point in the target's local space, so it turns and scales with the
            // target.
            Bone::localToWorld(target, data->offsetX, data->offsetY, &x, &y);
            bone->worldX += (x - bone->worldX) * constraint->translateMix;
            bone->worldY += (y - bone->worldY) * constraint->translateMix;
            modified = true;
        }
        if (constraint->scaleMix > 0) {
            float s = length(bone->a, bone->c);
            float ts = length(ta, tc);
            // Turns the blended length into a factor for the axis. A length of 2, a target of 4,
            // no offset and a mix of 0.5 give 3 / 2 = 1.5, so the axis becomes 3 long. The check
            // avoids dividing by a length near zero.
            if (s > 0.00001f) s = (s + (ts - s + data->offsetScaleX) * constraint->scaleMix) / s;
            bone->a *= s;
            bone->c *= s;
            s = length(bone->b, bone->d);
            ts = length(tb, td);
            if (s > 0.00001f) s = (s + (ts - s + data->offsetScaleY) * constraint->scaleMix) / s;
            bone->b *= s;
            bone->d *= s;
            modified = true;
        }
        if (constraint->shearMix > 0) {
            const float b = bone->b, d = bone->d;
            const float by = std::atan2(d, b);
            // Compares the angle from x axis to y axis in the target with the same angle in the
            // bone. If those are 90 and 60 degrees, r is 30 degrees.
            float r = wrapRadians(std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(bone->c, bone->a)));
            r = by + (r + offsetShearY) * constraint->shearMix;
            // The y axis is rebuilt from its new angle and old length, so shearing does not alter
            // the scale.
            const float s = length(b, d);
            bone->b = std::cos(r) * s;
            bone->d = std::sin(r) * s;
            modified = true;
        }
        // The matrix no longer matches the applied local values; clearing this makes the local
        // routines recompute them before reading.
        if (modified) bone->appliedValid = 0;
    }
}

// Adds the target's transform to each bone instead of closing the gap between them, so the bone's
// own pose is kept underneath.
void TransformConstraint::applyRelativeWorld(TransformConstraint* constraint) {
    const TransformConstraintData* data = constraint->data;
    const Bone* target = constraint->target;
    const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
    const float degRadReflect = ta * td - tb * tc > 0 ? kDegRad : -kDegRad;
    const float offsetRotation = data->offsetRotation * degRadReflect;
    const float offsetShearY = data->offsetShearY * degRadReflect;
    for (int i = 0; i < constraint->bonesCount; ++i) {
        Bone* bone = constraint->bones[i];
        if (!bone) continue;
        bool modified = false;
        if (constraint->rotateMix != 0) {
            // Uses the target's angle itself: a target at 40 degrees with a mix of 0.5 and no
            // offset turns the bone by 20, whatever the bone's angle.
            const float r = wrapRadians(std::atan2(tc, ta) + offsetRotation);
            rotateMatrix(bone, r * constraint->rotateMix);
            modified = true;
        }
        if (constraint->translateMix != 0) {
            float x, y;
            Bone::localToWorld(target, data->offsetX, data->offsetY, &x, &y);
            bone->worldX += x * constraint->translateMix;
            bone->worldY += y * constraint->translateMix;
            modified = true;
        }
        if (constraint->scaleMix > 0) {
            // Subtracting 1 makes an unscaled target neutral. A target length of 1.5 with a mix of
            // 0.5 and no offset gives a factor of 1.25.
            float s = (length(ta, tc) - 1 + data->offsetScaleX) * constraint->scaleMix + 1;
            bone->a *= s;
            bone->c *= s;
            s = (length(tb, td) - 1 + data->offsetScaleY) * constraint->scaleMix + 1;
            bone->b *= s;
            bone->d *= s;
            modified = true;
        }
        if (constraint->shearMix > 0) {
            float r = wrapRadians(std::atan2(td, tb) - std::atan2(tc, ta));
            const float b = bone->b, d = bone->d;
            // An unsheared target has its axes a quarter turn apart, so taking off kHalfPi leaves
            // only the shear to be added.
            r = std::atan2(d, b) + (r - kHalfPi + offsetShearY) * constraint->shearMix;
            const float s = length(b, d);
            bone->b = std::cos(r) * s;
            bone->d = std::sin(r) * s;
            modified = true;
        }
        if (modified) bone->appliedValid = 0;
    }
}

// Blends in local space, each value relative to the bone's own parent, toward the target's local
// values.
void TransformConstraint::applyAbsoluteLocal(TransformConstraint* constraint) {
    const TransformConstraintData* data = constraint->data;
    Bone* target = constraint->target;
    // World edits may have left the applied values stale, and the code below reads them. The bones
    // get the same check in the loop.
    if (!target->appliedValid) Bone::updateAppliedTransform(target);
    for (int i = 0; i < constraint->bonesCount; ++i) {
        Bone* bone = constraint->bones[i];
        if (!bone) continue;
        if (!bone->appliedValid) Bone::updateAppliedTransform(bone);
        float rotation = bone->arotation;
        // Wrapping takes the shorter way round. With the target at 170, the bone at -170 and a mix
        // of 0.5, the difference of 340 becomes -20 and the rotation ends at -180.
        if (constraint->rotateMix != 0)
            rotation += wrapTurns(target->arotation - rotation + data->offsetRotation) * constraint->rotateMix;
        float x = bone->ax, y = bone->ay;
        if (constraint->translateMix != 0) {
            x += (target->ax - x + data->offsetX) * constraint->translateMix;
            y += (target->ay - y + data->offsetY) * constraint->translateMix;
        }
        // Blends the scale itself toward the target's: a ratio here would shrink a bone
        // that already matches its target.
        float scaleX = bone->ascaleX, scaleY = bone->ascaleY;
        if (constraint->scaleMix > 0) {
            if (scaleX > 0.00001f) scaleX += (target->ascaleX - scaleX + data->offsetScaleX) * constraint->scaleMix;
            if (scaleY > 0.00001f) scaleY += (target->ascaleY - scaleY + data->offsetScaleY) * constraint->scaleMix;
        }
        float shearY = bone->ashearY;
        if (constraint->shearMix > 0)
            shearY += wrapTurns(target->ashearY - shearY + data->offsetShearY) * constraint->shearMix;
        // Called even when each mix is 0, with the applied values unchanged in that case; ashearX
        // is passed through because the mix acts on shearY alone.
        Bone::updateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
    }
}

// Adds a share of the target's local values to the bone's own. Scale is multiplied instead, with 1
// as the neutral target value.
void TransformConstraint::applyRelativeLocal(TransformConstraint* constraint) {
    const TransformConstraintData* data = constraint->data;
    Bone* target = constraint->target;
    if (!target->appliedValid) Bone::updateAppliedTransform(target);
    for (int i = 0; i < constraint->bonesCount; ++i) {
        Bone* bone = constraint->bones[i];
        if (!bone) continue;
        if (!bone->appliedValid) Bone::updateAppliedTransform(bone);
        float rotation = bone->arotation;
        // The applied sum is not wrapped: a target of 30, an offset of 10 and a mix of 0.5 add 20
        // degrees.
        if (constraint->rotateMix != 0) rotation += (target->arotation + data->offsetRotation) * constraint->rotateMix;
        float x = bone->ax, y = bone->ay;
        if (constraint->translateMix != 0) {
            x += (target->ax + data->offsetX) * constraint->translateMix;
            y += (target->ay + data->offsetY) * constraint->translateMix;
        }
        float scaleX = bone->ascaleX, scaleY = bone->ascaleY;
        if (constraint->scaleMix > 0) {
            // A target scale of 3 with a mix of 0.5 and no offset doubles the bone's scale. Scales
            // at or below the threshold, including negative ones, are left as they are.
            if (scaleX > 0.00001f) scaleX *= (target->ascaleX - 1 + data->offsetScaleX) * constraint->scaleMix + 1;
            if (scaleY > 0.00001f) scaleY *= (target->ascaleY - 1 + data->offsetScaleY) * constraint->scaleMix + 1;
        }
        float shearY = bone->ashearY;
        if (constraint->shearMix > 0) shearY += (target->ashearY + data->offsetShearY) * constraint->shearMix;
        Bone::updateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
    }
}

} // namespace skel
