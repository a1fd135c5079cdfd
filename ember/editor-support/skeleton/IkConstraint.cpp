/*
 * Turns one or two bones so that the chain's tip meets the target's world position. create
 * resolves the setup data's bones by name in one skeleton, and apply picks the solver by bone
 * count. Both solvers bring the target into the space of the chain's parent, find the angles
 * there, and write the result through updateWorldTransformWith, blended by the mix. They start
 * from the applied values, refreshing them first if stale, so the target's and chain's world
 * transforms must be current before apply.
 */
#include "ember/editor-support/skeleton/IkConstraint.h"

#include <cmath>

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/IkConstraintData.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"

namespace skel {
namespace {
// Keeps a turn on the short way round, so blending does not swing a bone the long way: 350 becomes
// -10, and a mix of 0.5 then turns it by -5. One step is enough only for inputs from -540 to 540.
float wrapDegrees(float degrees) {
    if (degrees > 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    return degrees;
}
} // namespace

IkConstraint* IkConstraint::create(IkConstraintData* data, const Skeleton* skeleton) {
    IkConstraint* constraint = SKEL_NEW(IkConstraint);
    constraint->data = data;
    constraint->bendDirection = data->bendDirection;
    constraint->mix = data->mix;
    constraint->bonesCount = data->bonesCount;
    constraint->bones = data->bonesCount > 0 ? SKEL_CALLOC(Bone*, data->bonesCount) : nullptr;
    // Entries keep their position even when null, because apply tells parent from child by index
    // and skips the constraint if one is null.
    for (int i = 0; i < data->bonesCount; ++i)
        constraint->bones[i] = data->bones[i] ? Skeleton::findBone(skeleton, data->bones[i]->name) : nullptr;
    constraint->target = data->target ? Skeleton::findBone(skeleton, data->target->name) : nullptr;
    return constraint;
}

void IkConstraint::dispose(IkConstraint* constraint) {
    if (!constraint) return;
    SKEL_FREE(constraint->bones);
    SKEL_FREE(constraint);
}

void IkConstraint::apply(IkConstraint* constraint) {
    const Bone* target = constraint->target;
    if (!target) return;
    switch (constraint->bonesCount) {
        case 1:
            if (constraint->bones[0]) apply1(constraint->bones[0], target->worldX, target->worldY, constraint->mix);
            break;
        case 2:
            if (constraint->bones[0] && constraint->bones[1])
                apply2(constraint->bones[0], constraint->bones[1], target->worldX, target->worldY,
                       constraint->bendDirection, constraint->mix);
            break;
        default:
            break;
    }
}

void IkConstraint::apply1(Bone* bone, float targetX, float targetY, float alpha) {
    const Bone* parent = bone->parent;
    if (!parent) return; // solved in the parent's space; a root has none
    if (!bone->appliedValid) Bone::updateAppliedTransform(bone);
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // Reciprocal determinant of the parent's matrix; the next lines use it to invert that matrix
    // and express the target relative to the bone's origin.
    const float id = 1 / (pa * pd - pb * pc);
    const float x = targetX - parent->worldX, y = targetY - parent->worldY;
    const float tx = (x * pd - y * pb) * id - bone->ax;
    const float ty = (y * pa - x * pc) * id - bone->ay;
    float rotation = std::atan2(ty, tx) * kRadDeg - bone->ashearX - bone->arotation;
    // A negative x scale makes the bone point backwards, so it needs a further half turn to aim at
    // the target.
    if (bone->ascaleX < 0) rotation += 180;
    rotation = wrapDegrees(rotation);
    Bone::updateWorldTransformWith(bone, bone->ax, bone->ay, bone->arotation + rotation * alpha, bone->ascaleX,
                                   bone->ascaleY, bone->ashearX, bone->ashearY);
}

void IkConstraint::apply2(Bone* parent, Bone* child, float targetX, float targetY, int bendDir, float alpha) {
    const Bone* pp = parent->parent;
    // The chain is solved in the grandparent's space; without one the child still
    // needs its world transform, which only this constraint computes.
    if (!pp || alpha == 0) {
        Bone::updateWorldTransform(child);
        return;
    }
    if (!parent->appliedValid) Bone::updateAppliedTransform(parent);
    if (!child->appliedValid) Bone::updateAppliedTransform(child);
    const float px = parent->ax, py = parent->ay;
    float psx = parent->ascaleX, psy = parent->ascaleY, csx = child->ascaleX;
    // The solver works with positive scales. os1 and os2 restore the half turn of a negative x
    // scale, and s2 is -1 when exactly one parent axis is flipped, which reverses the child's
    // sense of rotation.
    int os1, os2, s2;
    if (psx < 0) {
        psx = -psx;
        os1 = 180;
        s2 = -1;
    } else {
        os1 = 0;
        s2 = 1;
    }
    if (psy < 0) {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0) {
        csx = -csx;
        os2 = 180;
    } else {
        os2 = 0;
    }
    const float cx = child->ax;
    float cy, cwx, cwy;
    const float a = parent->a, b = parent->b, c = parent->c, d = parent->d;
    const bool uniform = std::fabs(psx - psy) <= 0.0001f;
    if (!uniform) {
        // The unequal-scale solver assumes the child sits on the parent's x axis, so its y offset
        // is dropped here and in the final child update.
        cy = 0;
        cwx = a * cx + parent->worldX;
        cwy = c * cx + parent->worldY;
    } else {
        cy = child->ay;
        cwx = a * cx + b * cy + parent->worldX;
        cwy = c * cx + d * cy + parent->worldY;
    }
    const float ppa = pp->a, ppb = pp->b, ppc = pp->c, ppd = pp->d;
    const float id = 1 / (ppa * ppd - ppb * ppc);
    float x = targetX - pp->worldX, y = targetY - pp->worldY;
    const float tx = (x * ppd - y * ppb) * id - px;
    const float ty = (y * ppa - x * ppc) * id - py;
    x = cwx - pp->worldX;
    y = cwy - pp->worldY;
    const float dx = (x * ppd - y * ppb) * id - px;
    const float dy = (y * ppa - x * ppc) * id - py;
    // l1 is the distance from the parent's origin to the child's, measured in the grandparent's
    // space like tx and ty; l2 is the child's length, still without the parent's scale.
    const float l1 = std::sqrt(dx * dx + dy * dy);
    float l2 = child->data->length * csx;
    float a1, a2;
    if (uniform) {
        l2 *= psx;
        // Law of cosines for the bend. With l1 = 3, l2 = 4 and a target at (5, 0), the cosine is
        // (25 - 9 - 16) / 24 = 0, so a2 is 90 degrees for bendDir 1 and a1 is atan2(-20, 15),
        // about -53 degrees. Clamping handles targets out of reach: at distance 10 the value
        // exceeds 1 and the chain is laid out straight.
        float cosine = (tx * tx + ty * ty - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        if (cosine < -1)
            cosine = -1;
        else if (cosine > 1)
            cosine = 1;
        a2 = std::acos(cosine) * static_cast<float>(bendDir);
        const float aa = l1 + l2 * cosine;
        const float bb = l2 * std::sin(a2);
        a1 = std::atan2(ty * aa - tx * bb, tx * aa + ty * bb);
    } else {
        // Under unequal scale the child's tip moves on an ellipse with half axes sa and sb,
        // centred l1 along the parent's x axis. The quadratic in r gives the x where that ellipse
        // meets the circle of the target's distance.
        const float sa = psx * l2, sb = psy * l2;
        const float aa = sa * sa, bb = sb * sb, ll = l1 * l1, dd = tx * tx + ty * ty;
        const float ta = std::atan2(ty, tx);
        const float c0 = bb * ll + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
        const float disc = c1 * c1 - 4 * c2 * c0;
        bool solved = false;
        if (disc >= 0) {
            float q = std::sqrt(disc);
            if (c1 < 0) q = -q;
            // q takes the sign that adds magnitudes, so neither root suffers from cancellation;
            // the roots are then q / c2 and c0 / q.
            q = -(c1 + q) / 2;
            const float r0 = q / c2, r1 = c0 / q;
            const float r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
            // Beyond the circle's radius there is no real y for this x, so the closest-reach
            // fallback takes over.
            if (r * r <= dd) {
                const float yy = std::sqrt(dd - r * r) * static_cast<float>(bendDir);
                a1 = ta - std::atan2(yy, r);
                // Dividing by the parent's scales turns the point on the ellipse back into the
                // child's unscaled angle.
                a2 = std::atan2(yy / psy, (r - l1) / psx);
                solved = true;
            }
        }
        if (!solved) {
            // Finds the nearest and farthest points of the ellipse from the parent's origin,
            // starting with its ends on the x axis. With l1 = 3, sa = 2 and sb = 1 these lie at 1
            // and 5, and cc is -2, so there is no other candidate. A target at distance 6 has dd =
            // 36, above the midpoint 13, and gets the farthest pose with a2 = 0.
            float minAngle = kPi, minX = l1 - sa, minDist = minX * minX, minY = 0;
            float maxAngle = 0, maxX = l1 + sa, maxDist = maxX * maxX, maxY = 0;
            const float cc = -sa * l1 / (aa - bb);
            if (cc >= -1 && cc <= 1) {
                const float angle = std::acos(cc);
                const float xx = sa * std::cos(angle) + l1;
                const float yy = sb * std::sin(angle);
                const float dist = xx * xx + yy * yy;
                if (dist < minDist) {
                    minAngle = angle;
                    minDist = dist;
                    minX = xx;
                    minY = yy;
                }
                if (dist > maxDist) {
                    maxAngle = angle;
                    maxDist = dist;
                    maxX = xx;
                    maxY = yy;
                }
            }
            if (dd <= (minDist + maxDist) * 0.5f) {
                a1 = ta - std::atan2(minY * static_cast<float>(bendDir), minX);
                a2 = minAngle * static_cast<float>(bendDir);
            } else {
                a1 = ta - std::atan2(maxY * static_cast<float>(bendDir), maxX);
                a2 = maxAngle * static_cast<float>(bendDir);
            }
        }
    }
    // Angle of the child's origin off the parent's x axis. It is taken from the parent's turn and
    // given to the child's, since a1 aims the line between the two origins.
    const float os = std::atan2(cy, cx) * static_cast<float>(s2);
    // The parent turns from its applied rotation, the one a1 is measured against; a
    // local rotation changed by an earlier constraint would make the chain miss.
    float rotation = parent->arotation;
    a1 = wrapDegrees((a1 - os) * kRadDeg + static_cast<float>(os1) - rotation);
    // The parent is updated before the child, whose world transform builds on it. Its shear is
    // passed as 0 because the solved angles do not account for any.
    Bone::updateWorldTransformWith(parent, px, py, rotation + a1 * alpha, parent->ascaleX, parent->ascaleY, 0, 0);
    rotation = child->arotation;
    a2 = wrapDegrees(((a2 + os) * kRadDeg - child->ashearX) * static_cast<float>(s2) + static_cast<float>(os2) -
                     rotation);
    Bone::updateWorldTransformWith(child, cx, cy, rotation + a2 * alpha, child->ascaleX, child->ascaleY, child->ashearX,
                                   child->ashearY);
}

} // namespace skel
