/*
 * Cuts a polygon into triangles by ear clipping, then joins triangles into larger convex polygons.
 * Vertices are flat x, y pairs; triangulate returns vertex numbers, which decompose takes along
 * with the same vertices. Both return arrays owned by the Triangulator, which the next call of the
 * same method overwrites or recycles, so callers must not free them. Polygon arrays move between
 * the result lists and the pools to save allocations.
 */
#include "ember/editor-support/skeleton/Triangulator.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
// Tests the sign of twice the triangle's signed area. The points (0,0), (0,1), (1,0) give 1 and
// pass, while (0,0), (1,0), (0,1) give -1 and fail. Points on one line give 0 and pass.
bool positiveArea(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
    return p1x * (p3y - p2y) + p2x * (p1y - p3y) + p3x * (p2y - p1y) >= 0;
}

// Gives the turn direction at p2 with the same sign convention as positiveArea: (0,0), (1,0),
// (0,1) yields -1. A straight line counts as 1.
int winding(float p1x, float p1y, float p2x, float p2y, float p3x, float p3y) {
    float px = p2x - p1x, py = p2y - p1y;
    return p3x * py - p3y * px + px * p1y - p1x * py >= 0 ? 1 : -1;
}

// Tells whether the corner at index bends inward, given its neighbours in the remaining outline.
// This takes the outline to run in the direction positiveArea accepts, clockwise with y up.
bool isGeometryConcave(int index, int vertexCount, const float* vertices, const int16_t* indices) {
    // Adding vertexCount before the modulo keeps index 0 from going negative. The shift turns a
    // vertex number into the offset of its x value.
    int previous = indices[(vertexCount + index - 1) % vertexCount] << 1;
    int current = indices[index] << 1;
    int next = indices[(index + 1) % vertexCount] << 1;
    return !positiveArea(vertices[previous], vertices[previous + 1], vertices[current], vertices[current + 1],
                         vertices[next], vertices[next + 1]);
}

// A pooled array may still hold its former contents, so callers clear it before use.
FloatArray* obtainPolygon(Triangulator* self) {
    if (self->polygonPool->size > 0) return ArrayFloatArray::pop(self->polygonPool);
    return FloatArray::create(16);
}

ShortArray* obtainPolygonIndices(Triangulator* self) {
    if (self->polygonIndicesPool->size > 0) return ArrayShortArray::pop(self->polygonIndicesPool);
    return ShortArray::create(16);
}
} // namespace

Triangulator* Triangulator::create() {
    Triangulator* self = SKEL_NEW(Triangulator);
    self->convexPolygons = ArrayFloatArray::create(16);
    self->convexPolygonsIndices = ArrayShortArray::create(16);
    self->indices = ShortArray::create(128);
    self->isConcave = IntArray::create(128);
    self->triangles = ShortArray::create(128);
    self->polygonPool = ArrayFloatArray::create(16);
    self->polygonIndicesPool = ArrayShortArray::create(128);
    return self;
}

void Triangulator::dispose(Triangulator* self) {
    if (!self) return;
    // Polygon arrays sit either in the result lists or in the pools, so the contents of both must
    // be freed, before the lists that point to them.
    for (int i = 0; i < self->convexPolygons->size; ++i) FloatArray::dispose(self->convexPolygons->items[i]);
    ArrayFloatArray::dispose(self->convexPolygons);
    for (int i = 0; i < self->convexPolygonsIndices->size; ++i)
        ShortArray::dispose(self->convexPolygonsIndices->items[i]);
    ArrayShortArray::dispose(self->convexPolygonsIndices);
    ShortArray::dispose(self->indices);
    IntArray::dispose(self->isConcave);
    ShortArray::dispose(self->triangles);
    for (int i = 0; i < self->polygonPool->size; ++i) FloatArray::dispose(self->polygonPool->items[i]);
    ArrayFloatArray::dispose(self->polygonPool);
    for (int i = 0; i < self->polygonIndicesPool->size; ++i) ShortArray::dispose(self->polygonIndicesPool->items[i]);
    ArrayShortArray::dispose(self->polygonIndicesPool);
    SKEL_FREE(self);
}

// Returns three vertex numbers per triangle, n - 2 triangles for n vertices, or an empty list
// below three vertices.
ShortArray* Triangulator::triangulate(Triangulator* self, FloatArray* verticesArray) {
    const float* vertices = verticesArray->items;
    int vertexCount = verticesArray->size >> 1;

    ShortArray* indicesArray = self->indices;
    ShortArray::clear(indicesArray);
    ShortArray::setSize(indicesArray, vertexCount);
    int16_t* indices = indicesArray->items;
    // The outline starts as the vertices in input order; clipping removes numbers from this list
    // and leaves the vertices alone.
    for (int i = 0; i < vertexCount; ++i) indices[i] = static_cast<int16_t>(i);

    IntArray* isConcaveArray = self->isConcave;
    IntArray::setSize(isConcaveArray, vertexCount);
    int* isConcave = isConcaveArray->items;
    for (int i = 0; i < vertexCount; ++i) isConcave[i] = isGeometryConcave(i, vertexCount, vertices, indices);

    ShortArray* triangles = self->triangles;
    ShortArray::clear(triangles);
    ShortArray::ensureCapacity(triangles, (vertexCount > 2 ? vertexCount - 2 : 0) * 4);

    // Each pass cuts off exactly one vertex, so the loop ends even for bad outlines.
    while (vertexCount > 3) {
        int previous = vertexCount - 1, i = 0, next = 1;
        for (;;) {
            bool ear = false;
            if (!isConcave[i]) {
                int p1 = indices[previous] << 1, p2 = indices[i] << 1, p3 = indices[next] << 1;
                float p1x = vertices[p1], p1y = vertices[p1 + 1];
                float p2x = vertices[p2], p2y = vertices[p2 + 1];
                float p3x = vertices[p3], p3y = vertices[p3 + 1];
                ear = true;
                // Looks for a vertex inside the candidate triangle, going round from after next up
                // to previous. Only concave vertices are tested, as one of them must lie inside if
                // anything blocks the ear.
                for (int ii = (next + 1) % vertexCount; ii != previous; ii = (ii + 1) % vertexCount) {
                    if (!isConcave[ii]) continue;
                    int v = indices[ii] << 1;
                    float vx = vertices[v], vy = vertices[v + 1];
                    // The point is inside if it lies on the accepted side of the three edges. A
                    // point exactly on an edge gives zero and also blocks the ear.
                    if (positiveArea(p3x, p3y, p1x, p1y, vx, vy) && positiveArea(p1x, p1y, p2x, p2y, vx, vy) &&
                        positiveArea(p2x, p2y, p3x, p3y, vx, vy)) {
                        ear = false;
                        break;
                    }
                }
            }
            if (ear) break;
            // When next has wrapped to 0, i is the last vertex and the whole outline has been
            // tried.
            if (next == 0) {
                // No ear anywhere (rounding or a non-simple polygon): take the last convex point.
                while (i > 0 && isConcave[i]) --i;
                break;
            }
            previous = i;
            i = next;
            next = (next + 1) % vertexCount;
        }

        // Emits the neighbour before, the ear tip and the neighbour after. This order gives
        // successive triangles a shared first vertex, which decompose relies on to find fans.
        ShortArray::add(triangles, indices[(vertexCount + i - 1) % vertexCount]);
        ShortArray::add(triangles, indices[i]);
        ShortArray::add(triangles, indices[(i + 1) % vertexCount]);
        // Both lists must lose the same position, since isConcave[i] describes the corner at
        // indices[i].
        ShortArray::removeAt(indicesArray, i);
        IntArray::removeAt(isConcaveArray, i);
        --vertexCount;

        // Only the two neighbours of the cut vertex have new corners. After cutting position 4 of
        // 5, vertexCount is 4, so previousIndex is 3 and nextIndex wraps to 0.
        int previousIndex = (vertexCount + i - 1) % vertexCount;
        int nextIndex = i == vertexCount ? 0 : i;
        isConcave[previousIndex] = isGeometryConcave(previousIndex, vertexCount, vertices, indices);
        isConcave[nextIndex] = isGeometryConcave(nextIndex, vertexCount, vertices, indices);
    }

    // Puts the tip at position 0, in the same order as above. A convex square of vertices 0 to 3
    // yields (3, 0, 1) and then (3, 1, 2).
    if (vertexCount == 3) {
        ShortArray::add(triangles, indices[2]);
        ShortArray::add(triangles, indices[0]);
        ShortArray::add(triangles, indices[1]);
    }
    return triangles;
}

// Builds convex polygons in two passes: first along runs of triangles with a common first vertex,
// then by attaching leftover single triangles. The two result lists run in parallel, so entry i in
// one must describe entry i in the other.
ArrayFloatArray* Triangulator::decompose(Triangulator* self, FloatArray* input, ShortArray* trianglesArray) {
    const float* vertices = input->items;
    ArrayFloatArray* convexPolygons = self->convexPolygons;
    ArrayShortArray* convexPolygonsIndices = self->convexPolygonsIndices;
    // The previous result is recycled here, so polygons returned by an earlier call may be
    // overwritten from now on.
    for (int i = 0; i < convexPolygons->size; ++i) ArrayFloatArray::add(self->polygonPool, convexPolygons->items[i]);
    ArrayFloatArray::clear(convexPolygons);
    for (int i = 0; i < convexPolygonsIndices->size; ++i)
        ArrayShortArray::add(self->polygonIndicesPool, convexPolygonsIndices->items[i]);
    ArrayShortArray::clear(convexPolygonsIndices);

    ShortArray* polygonIndices = obtainPolygonIndices(self);
    ShortArray::clear(polygonIndices);
    FloatArray* polygon = obtainPolygon(self);
    FloatArray::clear(polygon);

    // Triangles sharing a first vertex in a row form a fan: merge them while the polygon stays convex.
    int fanBaseIndex = -1, lastWinding = 0;
    const int16_t* triangles = trianglesArray->items;
    for (int i = 0, n = trianglesArray->size - 2; i < n; i += 3) {
        // From here on indices are doubled offsets into vertices. They are stored as int16_t, so
        // vertex numbers must not exceed 16383.
        int t1 = triangles[i] << 1, t2 = triangles[i + 1] << 1, t3 = triangles[i + 2] << 1;
        float x1 = vertices[t1], y1 = vertices[t1 + 1];
        float x2 = vertices[t2], y2 = vertices[t2 + 1];
        float x3 = vertices[t3], y3 = vertices[t3 + 1];

        bool merged = false;
        if (fanBaseIndex == t1) {
            const float* p = polygon->items;
            // Start of the last two points, four floats from the end.
            int o = polygon->size - 4;
            // Adding the point must keep the bend at the old last point and at the first point in
            // the fan's direction. For the square above, (3, 0, 1) takes vertex 2 and becomes 3,
            // 0, 1, 2.
            int winding1 = winding(p[o], p[o + 1], p[o + 2], p[o + 3], x3, y3);
            int winding2 = winding(x3, y3, p[0], p[1], p[2], p[3]);
            if (winding1 == lastWinding && winding2 == lastWinding) {
                FloatArray::add(polygon, x3);
                FloatArray::add(polygon, y3);
                ShortArray::add(polygonIndices, static_cast<int16_t>(t3));
                merged = true;
            }
        }

        // The triangle starts a polygon of its own and the current one is finished. An empty
        // current one, as at the first triangle, goes back to the pool.
        if (!merged) {
            if (polygon->size > 0) {
                ArrayFloatArray::add(convexPolygons, polygon);
                ArrayShortArray::add(convexPolygonsIndices, polygonIndices);
            } else {
                ArrayFloatArray::add(self->polygonPool, polygon);
                ArrayShortArray::add(self->polygonIndicesPool, polygonIndices);
            }
            polygon = obtainPolygon(self);
            FloatArray::clear(polygon);
            FloatArray::add(polygon, x1);
            FloatArray::add(polygon, y1);
            FloatArray::add(polygon, x2);
            FloatArray::add(polygon, y2);
            FloatArray::add(polygon, x3);
            FloatArray::add(polygon, y3);
            polygonIndices = obtainPolygonIndices(self);
            ShortArray::clear(polygonIndices);
            ShortArray::add(polygonIndices, static_cast<int16_t>(t1));
            ShortArray::add(polygonIndices, static_cast<int16_t>(t2));
            ShortArray::add(polygonIndices, static_cast<int16_t>(t3));
            lastWinding = winding(x1, y1, x2, y2, x3, y3);
            fanBaseIndex = t1;
        }
    }

    // Stores the polygon still being built; it is empty only if there were no triangles.
    if (polygon->size > 0) {
        ArrayFloatArray::add(convexPolygons, polygon);
        ArrayShortArray::add(convexPolygonsIndices, polygonIndices);
    } else {
        ArrayFloatArray::add(self->polygonPool, polygon);
        ArrayShortArray::add(self->polygonIndicesPool, polygonIndices);
    }

    // Go through the polygons and try to merge the remaining triangles with the found convex polygons.
    for (int i = 0, n = convexPolygons->size; i < n; ++i) {
        polygonIndices = convexPolygonsIndices->items[i];
        // Already absorbed by an earlier polygon.
        if (polygonIndices->size == 0) continue;
        int firstIndex = polygonIndices->items[0];
        int lastIndex = polygonIndices->items[polygonIndices->size - 1];

        polygon = convexPolygons->items[i];
        int o = polygon->size - 4;
        float prevPrevX = polygon->items[o], prevPrevY = polygon->items[o + 1];
        float prevX = polygon->items[o + 2], prevY = polygon->items[o + 3];
        float firstX = polygon->items[0], firstY = polygon->items[1];
        float secondX = polygon->items[2], secondY = polygon->items[3];
        // Direction of the bend at the last point, which a merge must preserve.
        int polygonWinding = winding(prevPrevX, prevPrevY, prevX, prevY, firstX, firstY);

        for (int ii = 0; ii < n; ++ii) {
            if (ii == i) continue;
            ShortArray* otherIndices = convexPolygonsIndices->items[ii];
            if (otherIndices->size != 3) continue;
            int otherFirstIndex = otherIndices->items[0];
            int otherSecondIndex = otherIndices->items[1];
            int otherLastIndex = otherIndices->items[2];
            // The triangle must lie on the edge between the polygon's last and first points. With
            // doubled offsets, polygon 6, 0, 2 accepts triangle 6, 2, 4 and gains 4.
            if (otherFirstIndex != firstIndex || otherSecondIndex != lastIndex) continue;

            FloatArray* otherPolygon = convexPolygons->items[ii];
            float x3 = otherPolygon->items[otherPolygon->size - 2], y3 = otherPolygon->items[otherPolygon->size - 1];
            int winding1 = winding(prevPrevX, prevPrevY, prevX, prevY, x3, y3);
            int winding2 = winding(x3, y3, firstX, firstY, secondX, secondY);
            if (winding1 == polygonWinding && winding2 == polygonWinding) {
                // Emptying marks the triangle as absorbed without removing it, so n and the
                // positions in both lists stay valid during the scan.
                FloatArray::clear(otherPolygon);
                ShortArray::clear(otherIndices);
                FloatArray::add(polygon, x3);
                FloatArray::add(polygon, y3);
                ShortArray::add(polygonIndices, static_cast<int16_t>(otherLastIndex));
                // Slides the last two points along so later winding tests use the extended
                // outline.
                prevPrevX = prevX;
                prevPrevY = prevY;
                prevX = x3;
                prevY = y3;
                ii = 0;
            }
        }
    }

    // Remove empty polygons that resulted from the merge step above.
    for (int i = convexPolygons->size - 1; i >= 0; --i) {
        polygon = convexPolygons->items[i];
        if (polygon->size != 0) continue;
        ArrayFloatArray::removeAt(convexPolygons, i);
        ArrayFloatArray::add(self->polygonPool, polygon);
        // Still at position i, because only the polygon list has shrunk so far; removing both
        // entries keeps the lists parallel.
        polygonIndices = convexPolygonsIndices->items[i];
        ArrayShortArray::removeAt(convexPolygonsIndices, i);
        ArrayShortArray::add(self->polygonIndicesPool, polygonIndices);
    }
    return convexPolygons;
}

} // namespace skel
