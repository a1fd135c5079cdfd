#pragma once

#include "ember/editor-support/skeleton/Array.h"

namespace skel {

// Ear-clipping triangulation of a simple polygon, and merging of the triangles into
// convex polygons. Keeps its arrays between uses, so steady use allocates nothing.
struct Triangulator {
    ArrayFloatArray* convexPolygons;        // result polygons, x, y pairs
    ArrayShortArray* convexPolygonsIndices; // per result polygon: twice its vertex numbers
    ShortArray* indices;
    IntArray* isConcave;
    ShortArray* triangles;
    ArrayFloatArray* polygonPool;
    ArrayShortArray* polygonIndicesPool;

    static Triangulator* create();
    // Frees every array, pooled or in use.
    static void dispose(Triangulator* self);

    // Vertex numbers, three per triangle, of the polygon given as x, y pairs.
    // Owned by the triangulator, valid until its next use.
    static ShortArray* triangulate(Triangulator* self, FloatArray* vertices);
    // Convex polygons covering the triangles; owned by the triangulator, valid until its next use.
    static ArrayFloatArray* decompose(Triangulator* self, FloatArray* vertices, ShortArray* triangles);
};

} // namespace skel
