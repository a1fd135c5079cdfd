/*
 * Places and turns a chain of bones along a path. apply fills spaces with the distance from one
 * position to the next, computeWorldPositions turns those and the constraint's position into x, y
 * and tangent triples, and apply then blends the bones towards them by translateMix and rotateMix.
 * Paths without constantSpeed use their stored curve lengths, while the others are measured from
 * their world vertices. The working arrays live in the constraint and are reused, so the result
 * holds only until the next computation, and spaces must be filled before positions are computed.
 */
#include "ember/editor-support/skeleton/PathConstraint.h"

#include <cmath>
#include <cstring>

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PathConstraintData.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/editor-support/skeleton/internal/SkelShared.h"

namespace skel {
namespace {
// Values of prevCurve that no curve index can equal; the last two record that world holds the
// points for extending the path before its start or after its end.
constexpr int kNone = -1;
constexpr int kBefore = -2;
constexpr int kAfter = -3;

// Keeps the scratch buffer between frames; reallocates (zeroed) only when its
// required count changes.
float* ensureScratch(float*& items, int& count, int required) {
    if (count != required) {
        SKEL_FREE(items);
        items = required > 0 ? SKEL_CALLOC(float, required) : nullptr;
        count = required;
    }
    return items;
}

// Extends the path backwards along the line from the first point to the second; p is negative, so
// (0, 0) and (1, 0) with p = -2 give (-2, 0).
void addBeforePosition(float p, const float* temp, int i, float* out, int o) {
    const float x1 = temp[i], y1 = temp[i + 1];
    const float r = std::atan2(temp[i + 3] - y1, temp[i + 2] - x1);
    out[o] = x1 + p * std::cos(r);
    out[o + 1] = y1 + p * std::sin(r);
    out[o + 2] = r;
}

// Extends the path beyond the second point, in the direction coming from the first.
void addAfterPosition(float p, const float* temp, int i, float* out, int o) {
    const float x1 = temp[i + 2], y1 = temp[i + 3];
    const float r = std::atan2(y1 - temp[i + 1], x1 - temp[i]);
    out[o] = x1 + p * std::cos(r);
    out[o + 1] = y1 + p * std::sin(r);
    out[o + 2] = r;
}

// The first index from `from` on (at most last) whose cumulative length is not below p.
int findSpan(const float* lengths, int from, int last, float p) {
    int index = from;
    while (index < last && p > lengths[index]) ++index;
    return index;
}

// How far p lies into its span: with lengths 10 and 25, p = 17.5 at index 1 gives 7.5 / 15 = 0.5.
// A first span of zero length gives 0 / 0, a NaN that addCurvePosition replaces.
float fractionIn(const float* lengths, int index, float p) {
    if (index == 0) return p / lengths[0];
    const float previous = lengths[index - 1];
    return (p - previous) / (lengths[index] - previous);
}
} // namespace

// Finds the skeleton's own bones and slot by the names in the data. A null bone entry stays null,
// which makes apply do nothing.
PathConstraint* PathConstraint::create(PathConstraintData* data, const Skeleton* skeleton) {
    PathConstraint* constraint = SKEL_NEW(PathConstraint);
    constraint->data = data;
    constraint->bonesCount = data->bonesCount;
    constraint->bones = data->bonesCount > 0 ? SKEL_CALLOC(Bone*, data->bonesCount) : nullptr;
    for (int i = 0; i < data->bonesCount; ++i)
        constraint->bones[i] = data->bones[i] ? Skeleton::findBone(skeleton, data->bones[i]->name) : nullptr;
    constraint->target = data->target ? Skeleton::findSlot(skeleton, data->target->name) : nullptr;
    constraint->position = data->position;
    constraint->spacing = data->spacing;
    constraint->rotateMix = data->rotateMix;
    constraint->translateMix = data->translateMix;
    return constraint;
}

void PathConstraint::dispose(PathConstraint* constraint) {
    if (!constraint) return;
    SKEL_FREE(constraint->bones);
    SKEL_FREE(constraint->spaces);
    SKEL_FREE(constraint->positions);
    SKEL_FREE(constraint->world);
    SKEL_FREE(constraint->curves);
    SKEL_FREE(constraint->lengths);
    SKEL_FREE(constraint);
}

void PathConstraint::apply(PathConstraint* constraint) {
    const float rotateMix = constraint->rotateMix, translateMix = constraint->translateMix;
    const bool translate = translateMix > 0, rotate = rotateMix > 0;
    if (!translate && !rotate) return;
    const Slot* target = constraint->target;
    if (!target || !target->attachment || target->attachment->type != AttachmentType::PATH) return;
    PathAttachment* path = static_cast<PathAttachment*>(target->attachment);
    for (int i = 0; i < constraint->bonesCount; ++i)
        if (!constraint->bones[i]) return;

    const PathConstraintData* data = constraint->data;
    const bool lengthSpacing = data->spacingMode == SpacingMode::LENGTH;
    const bool tangents = data->rotateMode == RotateMode::TANGENT;
    const bool scale = data->rotateMode == RotateMode::CHAIN_SCALE;
    const int boneCount = constraint->bonesCount;
    // A chain bone aims at the position after its own, so three bones need four positions;
    // tangents need only three.
    const int spacesCount = tangents ? boneCount : boneCount + 1;
    if (spacesCount <= 0) return;
    Bone** bones = constraint->bones;
    const float spacing = constraint->spacing;
    float* spaces = ensureScratch(constraint->spaces, constraint->spacesCount, spacesCount);
    float* lengths = scale ? ensureScratch(constraint->lengths, constraint->lengthsCount, boneCount) : nullptr;
    spaces[0] = 0;
    if (!scale && !lengthSpacing) {
        for (int i = 1; i < spacesCount; ++i) spaces[i] = spacing;
    } else {
        for (int i = 0; i < spacesCount - 1; ++i) {
            const Bone* bone = bones[i];
            float setupLength = bone->data->length;
            if (setupLength == 0) setupLength = 0.000000001f;
            const float x = setupLength * bone->a, y = setupLength * bone->c;
            const float boneLength = length(x, y);
            if (scale) lengths[i] = boneLength;
            // Scales the gap by the bone's world stretch: spacing 5, setup length 100 and world
            // length 200 give 105 * 200 / 100 = 210 with LENGTH and 5 * 200 / 100 = 10 otherwise.
            spaces[i + 1] = (lengthSpacing ? spacing + setupLength : spacing) * boneLength / setupLength;
        }
    }

    const float* positions =
        computeWorldPositions(constraint, path, spacesCount, tangents, data->positionMode == PositionMode::PERCENT,
                              data->spacingMode == SpacingMode::PERCENT);
    float boneX = positions[0], boneY = positions[1];
    float offsetRotation = data->offsetRotation;
    bool tip;
    if (offsetRotation == 0) {
        tip = data->rotateMode == RotateMode::CHAIN;
    } else {
        tip = false;
        const Bone* p = target->bone;
        // A negative determinant means the target bone is mirrored, so the offset turns the other
        // way.
        offsetRotation *= p->a * p->d - p->b * p->c > 0 ? kDegRad : -kDegRad;
    }
    // p is the index of the next position, so positions[p - 1] is this bone's own tangent.
    for (int i = 0, p = 3; i < boneCount; ++i, p += 3) {
        Bone* bone = bones[i];
        bone->worldX += (boneX - bone->worldX) * translateMix;
        bone->worldY += (boneY - bone->worldY) * translateMix;
        const float x = positions[p], y = positions[p + 1];
        const float dx = x - boneX, dy = y - boneY;
        if (scale && lengths[i] != 0) {
            // Stretches the x axis towards the distance to be covered: length 100, distance 150
            // and rotateMix 0.5 give 1.25.
            const float s = (length(dx, dy) / lengths[i] - 1) * rotateMix + 1;
            bone->a *= s;
            bone->c *= s;
        }
        boneX = x;
        boneY = y;
        if (rotate) {
            // Copied after scaling, so the rotation keeps the stretch and reads no half-updated
            // matrix.
            const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
            // With zero spacing the two positions coincide and give no direction, so the tangent
            // stored with the next position is used.
            float r;
            if (tangents)
                r = positions[p - 1];
            else if (spaces[i + 1] == 0)
                r = positions[p + 2];
            else
                r = std::atan2(dy, dx);
            r -= std::atan2(c, a);
            if (tip) {
                const float cosine = std::cos(r), sine = std::sin(r);
                const float boneLength = bone->data->length;
                // Moves the next bone's start from the path position to this bone's tip, fully
                // when rotateMix is 1, so that the chain stays joined.
                boneX += (boneLength * (cosine * a - sine * c) - dx) * rotateMix;
                boneY += (boneLength * (sine * a + cosine * c) - dy) * rotateMix;
            } else {
                r += offsetRotation;
            }
            // Brings the change back to the shorter way round before it is mixed: 3.5 becomes
            // about -2.78.
            if (r > kPi)
                r -= kPi2;
            else if (r < -kPi)
                r += kPi2;
            r *= rotateMix;
            const float cosine = std::cos(r), sine = std::sin(r);
            bone->a = cosine * a - sine * c;
            bone->b = cosine * b - sine * d;
            bone->c = sine * a + cosine * c;
            bone->d = sine * b + cosine * d;
        }
        bone->appliedValid = 0;
    }
}

// Returns the constraint's own positions buffer, which the caller must not free. With percent
// spacing it also multiplies spaces in place, and apply reads them afterwards.
float* PathConstraint::computeWorldPositions(PathConstraint* constraint, PathAttachment* path, int spacesCount,
                                             int tangents, int percentPosition, int percentSpacing) {
    const Slot* target = constraint->target;
    float position = constraint->position;
    float* spaces = constraint->spaces;
    // The two extra values matter with tangents: apply reads an x and y after the last triple,
    // though it does not use them for a pose.
    float* out = ensureScratch(constraint->positions, constraint->positionsCount, spacesCount * 3 + 2);
    const bool closed = path->closed != 0;
    int verticesLength = path->worldVerticesLength;
    int curveCount = verticesLength / 6;
    int prevCurve = kNone;

    if (!path->constantSpeed) {
        const float* lengths = path->lengths;
        // Now the index of the last curve: 24 floats give 4, which becomes 2 on an open path with
        // three curves and 3 on a closed one with four.
        curveCount -= closed ? 1 : 2;
        // Malformed paths (too few vertices, missing lengths) leave every bone at the origin.
        if (!lengths || curveCount < 0 || curveCount >= path->lengthsLength) {
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(constraint->positionsCount));
            return out;
        }
        const float pathLength = lengths[curveCount];
        if (percentPosition) position *= pathLength;
        if (percentSpacing)
            for (int i = 0; i < spacesCount; ++i) spaces[i] *= pathLength;
        float* world = ensureScratch(constraint->world, constraint->worldCount, 8);
        for (int i = 0, o = 0, curve = 0; i < spacesCount; ++i, o += 3) {
            const float space = spaces[i];
            position += space;
            float p = position;
            if (closed) {
                // fmod keeps the sign, so a negative rest is shifted up: with length 100, -30
                // becomes 70 and 250 becomes 50.
                p = std::fmod(p, pathLength);
                if (p < 0) p += pathLength;
                // The wrapped p may lie before the previous curve, so the search restarts.
                curve = 0;
            } else if (p < 0) {
                if (prevCurve != kBefore) {
                    prevCurve = kBefore;
                    // Skips the leading handle and takes the first anchor and the handle after it.
                    VertexAttachment::computeWorldVertices(path, target, 2, 4, world, 0, 2);
                }
                addBeforePosition(p, world, 0, out, o);
                continue;
            } else if (p > pathLength) {
                if (prevCurve != kAfter) {
                    prevCurve = kAfter;
                    // Takes the last anchor and the handle before it, leaving out the final
                    // handle.
                    VertexAttachment::computeWorldVertices(path, target, verticesLength - 6, 4, world, 0, 2);
                }
                addAfterPosition(p - pathLength, world, 0, out, o);
                continue;
            }
            curve = findSpan(lengths, curve, curveCount, p);
            p = fractionIn(lengths, curve, p);
            if (curve != prevCurve) {
                prevCurve = curve;
                // The closing curve runs from the last anchor and its outgoing handle to vertices
                // 0 and 1, so it takes two reads.
                if (closed && curve == curveCount) {
                    VertexAttachment::computeWorldVertices(path, target, verticesLength - 4, 4, world, 0, 2);
                    VertexAttachment::computeWorldVertices(path, target, 0, 4, world, 4, 2);
                } else {
                    VertexAttachment::computeWorldVertices(path, target, curve * 6 + 2, 8, world, 0, 2);
                }
            }
            // The tangent is also written for zero spacing, the case in which apply reads it
            // instead of a direction.
            addCurvePosition(p, world[0], world[1], world[2], world[3], world[4], world[5], world[6], world[7], out, o,
                             tangents || (i > 0 && space == 0));
        }
        return out;
    }

    float* world;
    if (closed) {
        // Room for vertices 1 to the last, then vertex 0, then vertex 1 again, so the closing
        // curve lies in sequence like the others: 24 floats become 26, four curves of 6 plus the
        // end point.
        verticesLength += 2;
        if (curveCount <= 0) {
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(constraint->positionsCount));
            return out;
        }
        world = ensureScratch(constraint->world, constraint->worldCount, verticesLength);
        VertexAttachment::computeWorldVertices(path, target, 2, verticesLength - 4, world, 0, 2);
        VertexAttachment::computeWorldVertices(path, target, 0, 2, world, verticesLength - 4, 2);
        world[verticesLength - 2] = world[0];
        world[verticesLength - 1] = world[1];
    } else {
        --curveCount;
        // Drops the outer handles, which no curve uses: 24 floats become 20, three curves of 6
        // plus the end point.
        verticesLength -= 4;
        if (curveCount <= 0) {
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(constraint->positionsCount));
            return out;
        }
        world = ensureScratch(constraint->world, constraint->worldCount, verticesLength);
        VertexAttachment::computeWorldVertices(path, target, 2, verticesLength, world, 0, 2);
    }

    float* curves = ensureScratch(constraint->curves, constraint->curvesCount, curveCount);
    float pathLength = 0;
    float x1 = world[0], y1 = world[1], cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0, x2 = 0, y2 = 0;
    for (int i = 0, w = 2; i < curveCount; ++i, w += 6) {
        cx1 = world[w];
        cy1 = world[w + 1];
        cx2 = world[w + 2];
        cy2 = world[w + 3];
        x2 = world[w + 4];
        y2 = world[w + 5];
        // Forward differences estimate the length with four chords at steps of 1/4: 0.75 is 3/4,
        // 0.1875 is 3/16 and 0.09375 is 6/64.
        const float tmpx = (x1 - cx1 * 2 + cx2) * 0.1875f, tmpy = (y1 - cy1 * 2 + cy2) * 0.1875f;
        const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.09375f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.09375f;
        float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
        float dfx = (cx1 - x1) * 0.75f + tmpx + dddfx * 0.16666667f;
        float dfy = (cy1 - y1) * 0.75f + tmpy + dddfy * 0.16666667f;
        pathLength += length(dfx, dfy);
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        pathLength += length(dfx, dfy);
        dfx += ddfx;
        dfy += ddfy;
        pathLength += length(dfx, dfy);
        dfx += ddfx + dddfx;
        dfy += ddfy + dddfy;
        pathLength += length(dfx, dfy);
        curves[i] = pathLength;
        x1 = x2;
        y1 = y2;
    }
    if (percentPosition) position *= pathLength;
    if (percentSpacing)
        for (int i = 0; i < spacesCount; ++i) spaces[i] *= pathLength;

    float* segments = constraint->segments;
    float curveLength = 0;
    for (int i = 0, o = 0, curve = 0, segment = 0; i < spacesCount; ++i, o += 3) {
        const float space = spaces[i];
        position += space;
        float p = position;
        if (closed) {
            p = std::fmod(p, pathLength);
            if (p < 0) p += pathLength;
            curve = 0;
        } else if (p < 0) {
            addBeforePosition(p, world, 0, out, o);
            continue;
        } else if (p > pathLength) {
            // The trimmed array ends with the last handle and anchor, so they start 4 floats
            // before its end.
            addAfterPosition(p - pathLength, world, verticesLength - 4, out, o);
            continue;
        }
        curve = findSpan(curves, curve, curveCount - 1, p);
        p = fractionIn(curves, curve, p);
        if (curve != prevCurve) {
            prevCurve = curve;
            const int ii = curve * 6;
            x1 = world[ii];
            y1 = world[ii + 1];
            cx1 = world[ii + 2];
            cy1 = world[ii + 3];
            cx2 = world[ii + 4];
            cy2 = world[ii + 5];
            x2 = world[ii + 6];
            y2 = world[ii + 7];
            // The same differences with steps of 1/10, which makes ten chords.
            const float tmpx = (x1 - cx1 * 2 + cx2) * 0.03f, tmpy = (y1 - cy1 * 2 + cy2) * 0.03f;
            const float dddfx = ((cx1 - cx2) * 3 - x1 + x2) * 0.006f, dddfy = ((cy1 - cy2) * 3 - y1 + y2) * 0.006f;
            float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
            float dfx = (cx1 - x1) * 0.3f + tmpx + dddfx * 0.16666667f;
            float dfy = (cy1 - y1) * 0.3f + tmpy + dddfy * 0.16666667f;
            curveLength = length(dfx, dfy);
            segments[0] = curveLength;
            for (int s = 1; s < 8; ++s) {
                dfx += ddfx;
                dfy += ddfy;
                ddfx += dddfx;
                ddfy += dddfy;
                curveLength += length(dfx, dfy);
                segments[s] = curveLength;
            }
            dfx += ddfx;
            dfy += ddfy;
            curveLength += length(dfx, dfy);
            segments[8] = curveLength;
            dfx += ddfx + dddfx;
            dfy += ddfy + dddfy;
            curveLength += length(dfx, dfy);
            segments[9] = curveLength;
            segment = 0;
        }
        // p was a fraction of the curve by its four-chord length; it becomes a distance on the
        // ten-chord scale of segments.
        p *= curveLength;
        segment = findSpan(segments, segment, 9, p);
        // Segment 3 and a fraction of 0.5 give 3.5, and the factor 0.1 below turns that into curve
        // parameter 0.35.
        p = static_cast<float>(segment) + fractionIn(segments, segment, p);
        addCurvePosition(p * 0.1f, x1, y1, cx1, cy1, cx2, cy2, x2, y2, out, o, tangents || (i > 0 && space == 0));
    }
    return out;
}

void PathConstraint::addCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2,
                                      float y2, float* out, int o, int tangents) {
    // At 0 the two points compared for the tangent coincide, so p is nudged; the NaN of a
    // zero-length span ends up here too.
    if (p == 0 || std::isnan(p)) p = 0.0001f;
    const float tt = p * p, ttt = tt * p, u = 1 - p, uu = u * u, uuu = uu * u;
    const float ut = u * p, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * p;
    const float x = x1 * uuu + cx1 * uut3 + cx2 * utt3 + x2 * ttt;
    const float y = y1 * uuu + cy1 * uut3 + cy2 * utt3 + y2 * ttt;
    out[o] = x;
    out[o + 1] = y;
    // Subtracts the quadratic Bezier point of the first three control points, which lies on the
    // tangent line behind the curve point.
    if (tangents)
        out[o + 2] = std::atan2(y - (y1 * uu + cy1 * ut * 2 + cy2 * tt), x - (x1 * uu + cx1 * ut * 2 + cx2 * tt));
}

} // namespace skel
