#pragma once

#include "ember/editor-support/skeleton/Array.h"

namespace skel {

struct ClippingAttachment;
struct Slot;
struct Triangulator;

// Masks the attachments drawn while a clipping attachment is active: its polygon, in
// world coordinates, is split into clockwise convex pieces and each triangle is
// clipped against them. Arrays are kept between frames.
struct SkeletonClipping {
    Triangulator* triangulator;
    FloatArray* clippingPolygon; // the clip polygon in world coordinates
    FloatArray* clipOutput;
    FloatArray* clippedVertices; // x, y pairs
    FloatArray* clippedUVs;      // u, v pairs
    UnsignedShortArray* clippedTriangles;
    FloatArray* scratch;
    ClippingAttachment* clipAttachment; // nullptr when not clipping
    ArrayFloatArray* clippingPolygons;  // the triangulator's convex pieces, each closed by its first point

    static SkeletonClipping* create();
    static void dispose(SkeletonClipping* self);

    // Starts clipping with clip on slot; the number of convex pieces, 0 when already clipping.
    static int clipStart(SkeletonClipping* self, Slot* slot, ClippingAttachment* clip);
    // Ends clipping when slot is the active clip's end slot.
    static void clipEnd(SkeletonClipping* self, Slot* slot);
    static void clipEnd2(SkeletonClipping* self);
    static bool isClipping(const SkeletonClipping* self);

    // vertices and uvs are read at vertex number x stride; the results replace
    // clippedVertices, clippedUVs and clippedTriangles.
    static void clipTriangles(SkeletonClipping* self, const float* vertices, int verticesLength,
                              const unsigned short* triangles, int trianglesLength, const float* uvs, int stride);

    // Reverses polygon (x, y pairs) unless its signed area is negative (clockwise).
    static void makeClockwise(FloatArray* polygon);
    // Clips the triangle against one closed convex piece into output; whether anything changed.
    // An empty output means the triangle lies entirely outside.
    static bool clip(SkeletonClipping* self, float x1, float y1, float x2, float y2, float x3, float y3,
                     FloatArray* clippingArea, FloatArray* output);
};

} // namespace skel
