#pragma once

namespace skel {

struct Bone;
struct PathAttachment;
struct PathConstraintData;
struct Skeleton;
struct Slot;

// Lays a chain of bones along the path attachment the target slot shows. The
// scratch arrays persist between frames and are reallocated only when a count changes.
struct PathConstraint {
    PathConstraintData* data;
    int bonesCount;
    Bone** bones;
    Slot* target;
    float position, spacing;
    float rotateMix, translateMix;

    int spacesCount;
    float* spaces;
    int positionsCount;
    float* positions;
    int worldCount;
    float* world;
    int curvesCount;
    float* curves;
    int lengthsCount;
    float* lengths;
    float segments[10];

    static PathConstraint* create(PathConstraintData* data, const Skeleton* skeleton);
    static void dispose(PathConstraint* constraint);
    static void apply(PathConstraint* constraint);
    // Returns spacesCount * 3 + 2 floats (x, y, angle per space) owned by the constraint.
    static float* computeWorldPositions(PathConstraint* constraint, PathAttachment* path, int spacesCount, int tangents,
                                        int percentPosition, int percentSpacing);
    static void addCurvePosition(float p, float x1, float y1, float cx1, float cy1, float cx2, float cy2, float x2,
                                 float y2, float* out, int o, int tangents);
};

} // namespace skel
