/*
 * Converts a bone's pose between its local form (position, rotation, scale and shear, angles in
 * degrees) and its world form, a 2x2 matrix a, b, c, d plus worldX and worldY. The forward path
 * reads the parent's world values, so a parent must be updated before its children. The reverse
 * path, updateAppliedTransform, rebuilds the applied pose from the matrix. Both set appliedValid,
 * and neither touches the bone's own pose fields such as x and rotation.
 */
#include "ember/editor-support/skeleton/Bone.h"

#include <cmath>

#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"

namespace skel {
namespace {
float cosDeg(float degrees) { return std::cos(degrees * kDegRad); }
float sinDeg(float degrees) { return std::sin(degrees * kDegRad); }
float atan2Deg(float y, float x) { return std::atan2(y, x) * kRadDeg; }

// Inverts the y axis of the local matrix, (cos, sin)(rotation + 90 + shearY) * scaleY,
// once arotation is known; a reflected matrix (det < 0) gets a negative scaleY.
// Reading shear as atan2(x . y, det) instead would flip its sign and shrink scaleY
// for any sheared bone.
void setScaleYAndShear(Bone* bone, float yAxisX, float yAxisY, float det) {
    const float length = std::sqrt(yAxisX * yAxisX + yAxisY * yAxisY);
    float shear = atan2Deg(yAxisY, yAxisX) - bone->arotation - 90;
    // The y axis of a reflected matrix points opposite to its unscaled direction, hence the extra
    // half turn. With arotation 0 and y axis (0, -2), the angle is -90 and shear is -180, then
    // -360, which wraps to 0 with ascaleY -2.
    if (det < 0) {
        bone->ascaleY = -length;
        shear -= 180;
    } else {
        bone->ascaleY = length;
    }
    while (shear > 180) shear -= 360;
    while (shear < -180) shear += 360;
    bone->ashearY = shear;
}
} // namespace

Bone* Bone::create(BoneData* data, Skeleton* skeleton, Bone* parent) {
    Bone* bone = SKEL_NEW(Bone);
    bone->data = data;
    bone->skeleton = skeleton;
    bone->parent = parent;
    // Gives the matrix a unit diagonal until the first world update, as setToSetupPose fills only
    // the local pose.
    bone->a = 1;
    bone->d = 1;
    setToSetupPose(bone);
    return bone;
}

// Frees the children array but not the child bones in it.
void Bone::dispose(Bone* bone) {
    if (!bone) return;
    SKEL_FREE(bone->children);
    SKEL_FREE(bone);
}

void Bone::setToSetupPose(Bone* bone) {
    const BoneData* data = bone->data;
    bone->x = data->x;
    bone->y = data->y;
    bone->rotation = data->rotation;
    bone->scaleX = data->scaleX;
    bone->scaleY = data->scaleY;
    bone->shearX = data->shearX;
    bone->shearY = data->shearY;
}

void Bone::updateWorldTransform(Bone* bone) {
    updateWorldTransformWith(bone, bone->x, bone->y, bone->rotation, bone->scaleX, bone->scaleY, bone->shearX,
                             bone->shearY);
}

// Takes the pose as arguments so that a caller can apply values other than the bone's own, which
// stay unchanged; what was used is recorded in the applied fields.
void Bone::updateWorldTransformWith(Bone* bone, float x, float y, float rotation, float scaleX, float scaleY,
                                    float shearX, float shearY) {
    bone->ax = x;
    bone->ay = y;
    bone->arotation = rotation;
    bone->ascaleX = scaleX;
    bone->ascaleY = scaleY;
    bone->ashearX = shearX;
    bone->ashearY = shearY;
    bone->appliedValid = 1;

    const Skeleton* skeleton = bone->skeleton;
    const int flipX = skeleton ? skeleton->flipX : 0;
    const int flipY = skeleton ? skeleton->flipY : 0;
    // (la, lc) is the local x axis and (lb, ld) the y axis. Rotation 90 with scaleX 2, scaleY 1
    // and no shear gives (0, 2) and (-1, 0).
    const float rotationY = rotation + 90 + shearY;
    float la = cosDeg(rotation + shearX) * scaleX, lb = cosDeg(rotationY) * scaleY;
    float lc = sinDeg(rotation + shearX) * scaleX, ld = sinDeg(rotationY) * scaleY;

    const Bone* parent = bone->parent;
    // A root takes the skeleton's flip directly. The skeleton position is added after the flip, so
    // it is not mirrored itself.
    if (!parent) {
        if (flipX) {
            x = -x;
            la = -la;
            lb = -lb;
        }
        if (flipY) {
            y = -y;
            lc = -lc;
            ld = -ld;
        }
        bone->a = la;
        bone->b = lb;
        bone->c = lc;
        bone->d = ld;
        bone->worldX = x + (skeleton ? skeleton->x : 0);
        bone->worldY = y + (skeleton ? skeleton->y : 0);
        return;
    }

    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The position follows the parent in every transform mode, and must be computed before the
    // switch, where one mode overwrites pa to pd.
    bone->worldX = pa * x + pb * y + parent->worldX;
    bone->worldY = pc * x + pd * y + parent->worldY;

    switch (bone->data->transformMode) {
        case TransformMode::NORMAL:
            // The parent's matrix already carries the skeleton flip, so this returns before the
            // flip at the end, which would cancel it.
            bone->a = pa * la + pb * lc;
            bone->b = pa * lb + pb * ld;
            bone->c = pc * la + pd * lc;
            bone->d = pc * lb + pd * ld;
            return;
        case TransformMode::ONLY_TRANSLATION:
            bone->a = la;
            bone->b = lb;
            bone->c = lc;
            bone->d = ld;
            break;
        case TransformMode::NO_ROTATION_OR_REFLECTION: {
            // Replaces the parent's y axis with a perpendicular to its x axis that keeps the
            // absolute area, then subtracts the parent's angle from the child's. A parent rotated
            // by 90 with scales 2 and 3 has pa 0, pb -3, pc 2, pd 0; s becomes 6 / 4 = 1.5, pb 3
            // and prx 90. An unrotated child of scale 1 ends with a 3, b 0, c 0, d 2: upright, but
            // still scaled.
            float s = pa * pa + pc * pc;
            float prx;
            if (s > 0.0001f) {
                s = std::fabs(pa * pd - pb * pc) / s;
                pb = pc * s;
                pd = pa * s;
                prx = atan2Deg(pc, pa);
            } else {
                // The parent's x axis is too short to divide by or to give an angle, so the y axis
                // supplies it.
                pa = 0;
                pc = 0;
                prx = 90 - atan2Deg(pd, pb);
            }
            const float rx = rotation + shearX - prx;
            const float ry = rotation + shearY - prx + 90;
            la = cosDeg(rx) * scaleX;
            lb = cosDeg(ry) * scaleY;
            lc = sinDeg(rx) * scaleX;
            ld = sinDeg(ry) * scaleY;
            bone->a = pa * la - pb * lc;
            bone->b = pa * lb - pb * ld;
            bone->c = pc * la + pd * lc;
            bone->d = pc * lb + pd * ld;
            break;
        }
        case TransformMode::NO_SCALE:
        case TransformMode::NO_SCALE_OR_REFLECTION: {
            const float cosine = cosDeg(rotation), sine = sinDeg(rotation);
            // Sends the child's direction through the parent, then normalises it to drop the
            // scale. With parent scales 2 and 3, rotation 45 becomes about (1.41, 2.12), a unit
            // axis at 56.3 degrees. Rotation is used up here, so la to ld below carry only shear
            // and the child's scale.
            float za = pa * cosine + pb * sine;
            float zc = pc * cosine + pd * sine;
            float s = std::sqrt(za * za + zc * zc);
            if (s > 0.00001f) {
                za /= s;
                zc /= s;
            }
            s = std::sqrt(za * za + zc * zc);
            const float r = static_cast<float>(static_cast<double>(kHalfPi) +
                                               std::atan2(static_cast<double>(zc), static_cast<double>(za)));
            float zb = std::cos(r) * s;
            float zd = std::sin(r) * s;
            la = cosDeg(shearX) * scaleX;
            lb = cosDeg(90 + shearY) * scaleY;
            lc = sinDeg(shearX) * scaleX;
            ld = sinDeg(90 + shearY) * scaleY;
            // NO_SCALE mirrors when the parent's determinant is negative. The other mode looks
            // only at the skeleton: flipping both axes is a half turn, not a reflection, so just
            // one flip counts.
            const bool reflect = bone->data->transformMode == TransformMode::NO_SCALE ? pa * pd - pb * pc < 0
                                                                                      : (flipX != 0) != (flipY != 0);
            if (reflect) {
                zb = -zb;
                zd = -zd;
            }
            bone->a = za * la + zb * lc;
            bone->b = za * lb + zb * ld;
            bone->c = zc * la + zd * lc;
            bone->d = zc * lb + zd * ld;
            return;
        }
    }
    // Reached by the modes whose matrix does not yet contain the skeleton flip; the others have
    // returned.
    if (flipX) {
        bone->a = -bone->a;
        bone->b = -bone->b;
    }
    if (flipY) {
        bone->c = -bone->c;
        bone->d = -bone->d;
    }
}

// The matrix has four values, so rotation, two scales and one shear describe it; shearX is folded
// into the rest. Rotation 30 with shearX 10 comes back as arotation 40 and ashearY -10.
void Bone::updateAppliedTransform(Bone* bone) {
    bone->appliedValid = 1;
    const Bone* parent = bone->parent;
    if (!parent) {
        bone->ax = bone->worldX;
        bone->ay = bone->worldY;
        bone->arotation = atan2Deg(bone->c, bone->a);
        bone->ascaleX = std::sqrt(bone->a * bone->a + bone->c * bone->c);
        bone->ashearX = 0;
        setScaleYAndShear(bone, bone->b, bone->d, bone->a * bone->d - bone->b * bone->c);
        return;
    }
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // Multiplies by the inverse of the parent's matrix, giving the pose that a plain product with
    // the parent would turn back into this one. For a parent at x 10 with scale 2 and a bone at
    // worldX 14, dx is 4 and pd * pid is 0.5, so ax is 2.
    const float pid = 1 / (pa * pd - pb * pc);
    const float dx = bone->worldX - parent->worldX, dy = bone->worldY - parent->worldY;
    bone->ax = dx * pd * pid - dy * pb * pid;
    bone->ay = dy * pa * pid - dx * pc * pid;
    const float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
    const float ra = ia * bone->a - ib * bone->c;
    const float rb = ia * bone->b - ib * bone->d;
    const float rc = id * bone->c - ic * bone->a;
    const float rd = id * bone->d - ic * bone->b;
    bone->ashearX = 0;
    bone->ascaleX = std::sqrt(ra * ra + rc * rc);
    // A shorter x axis has no reliable direction, and setScaleYAndShear measures shear against
    // arotation.
    if (bone->ascaleX > 0.0001f) {
        bone->arotation = atan2Deg(rc, ra);
        setScaleYAndShear(bone, rb, rd, ra * rd - rb * rc);
    } else {
        bone->ascaleX = 0;
        bone->ascaleY = std::sqrt(rb * rb + rd * rd);
        bone->ashearY = 0;
        bone->arotation = 90 - atan2Deg(rd, rb);
    }
}

// Uses the matrix as last computed, so the bone must be up to date; both outputs are written
// unconditionally. With a 0, b -1, c 1, d 0 and world position (10, 5), local (2, 0) lands on (10,
// 7).
void Bone::localToWorld(const Bone* bone, float localX, float localY, float* worldX, float* worldY) {
    *worldX = localX * bone->a + localY * bone->b + bone->worldX;
    *worldY = localX * bone->c + localY * bone->d + bone->worldY;
}

} // namespace skel
