/*
 * Cuts triangle lists against a polygon so that only what lies inside it remains. clipStart turns
 * the clip attachment into closed, clockwise, convex pieces; clipTriangles then runs each triangle
 * through clip against those pieces and collects points, texture coordinates and indices; clipEnd
 * or clipEnd2 stops it. All state sits in one struct whose arrays are reused, so the results of
 * one clipTriangles call have to be consumed before the next. Clips do not nest: a second
 * clipStart before the end changes nothing.
 */
#include "ember/editor-support/skeleton/SkeletonClipping.h"

#include <cmath>

#include "ember/editor-support/skeleton/ClippingAttachment.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/Triangulator.h"

namespace skel {
namespace {
// The intersection of segment a-b with the line through e1, e2. The denominator is the
// difference of the two side tests, so it only vanishes through rounding: then e1 stands in.
void addIntersection(FloatArray* output, float ax, float ay, float bx, float by, float e1x, float e1y, float e2x,
                     float e2y) {
    // ua is how far along e1-e2 the crossing lies. For a (0, 0), b (0, 2) and an edge from (-1, 1)
    // to (1, 1), c0 is 2 and c2 is 0, so ua = 2 / 4 = 0.5 and the point added is (0, 1).
    float c0 = by - ay, c2 = bx - ax;
    float denominator = c0 * (e2x - e1x) - c2 * (e2y - e1y);
    float ua = 0;
    if (std::fabs(denominator) > 1e-6f) {
        ua = (c2 * (e1y - ay) - c0 * (e1x - ax)) / denominator;
        if (!std::isfinite(ua)) ua = 0;
    }
    FloatArray::add(output, e1x + (e2x - e1x) * ua);
    FloatArray::add(output, e1y + (e2y - e1y) * ua);
}
} // namespace

// clipAttachment and clippingPolygons are not set here, yet clipStart and clipTriangles test them
// for null, so the new struct has to come zero-filled.
SkeletonClipping* SkeletonClipping::create() {
    SkeletonClipping* self = SKEL_NEW(SkeletonClipping);
    self->triangulator = Triangulator::create();
    self->clippingPolygon = FloatArray::create(128);
    self->clipOutput = FloatArray::create(128);
    self->clippedVertices = FloatArray::create(128);
    self->clippedUVs = FloatArray::create(128);
    self->clippedTriangles = UnsignedShortArray::create(128);
    self->scratch = FloatArray::create(128);
    return self;
}

// The convex pieces are not freed here, because clippingPolygons only refers to lists that the
// triangulator holds.
void SkeletonClipping::dispose(SkeletonClipping* self) {
    if (!self) return;
    Triangulator::dispose(self->triangulator);
    FloatArray::dispose(self->clippingPolygon);
    FloatArray::dispose(self->clipOutput);
    FloatArray::dispose(self->clippedVertices);
    FloatArray::dispose(self->clippedUVs);
    UnsignedShortArray::dispose(self->clippedTriangles);
    FloatArray::dispose(self->scratch);
    SKEL_FREE(self);
}

int SkeletonClipping::clipStart(SkeletonClipping* self, Slot* slot, ClippingAttachment* clip) {
    if (self->clipAttachment) return 0;
    self->clipAttachment = clip;

    int n = clip->worldVerticesLength;
    float* vertices = FloatArray::setSize(self->clippingPolygon, n)->items;
    VertexAttachment::computeWorldVertices(clip, slot, 0, n, vertices, 0, 2);
    makeClockwise(self->clippingPolygon);
    self->clippingPolygons =
        Triangulator::decompose(self->triangulator, self->clippingPolygon,
                                Triangulator::triangulate(self->triangulator, self->clippingPolygon));
    for (int i = 0; i < self->clippingPolygons->size; ++i) {
        FloatArray* polygon = self->clippingPolygons->items[i];
        // clip takes the right-hand side of each edge as the inside, so a piece with the other
        // winding would keep what should be cut away.
        makeClockwise(polygon);
        // Repeating the first point lets clip read the last edge like any other: a square of 4
        // points becomes 10 floats.
        FloatArray::add(polygon, polygon->items[0]);
        FloatArray::add(polygon, polygon->items[1]);
    }
    return self->clippingPolygons->size;
}

// A clip whose endSlot is null matches no slot that has data, so it lasts until clipEnd2 is
// called.
void SkeletonClipping::clipEnd(SkeletonClipping* self, Slot* slot) {
    if (self->clipAttachment && self->clipAttachment->endSlot == slot->data) clipEnd2(self);
}

void SkeletonClipping::clipEnd2(SkeletonClipping* self) {
    if (!self->clipAttachment) return;
    self->clipAttachment = nullptr;
    // Without pieces, clipTriangles gives empty results until the next clipStart.
    self->clippingPolygons = nullptr;
    FloatArray::clear(self->clippedVertices);
    FloatArray::clear(self->clippedUVs);
    UnsignedShortArray::clear(self->clippedTriangles);
    FloatArray::clear(self->clippingPolygon);
}

bool SkeletonClipping::isClipping(const SkeletonClipping* self) { return self->clipAttachment != nullptr; }

void SkeletonClipping::makeClockwise(FloatArray* polygon) {
    float* vertices = polygon->items;
    int length = polygon->size;
    if (length < 4) return;
    // Twice the signed area: this line takes the side from the last point to the first, the loop
    // adds the others. The square (0, 0), (0, 1), (1, 1), (1, 0) gives 0 + 0 - 1 - 1 = -2, so it
    // is clockwise and stays as it is.
    float area = vertices[length - 2] * vertices[1] - vertices[0] * vertices[length - 1];
    for (int i = 0; i + 3 < length; i += 2) {
        float p1x = vertices[i], p1y = vertices[i + 1], p2x = vertices[i + 2], p2y = vertices[i + 3];
        area += p1x * p2y - p2x * p1y;
    }
    if (area < 0) return;
    // Points are swapped as pairs from both ends. With 8 floats, the pairs at 0 and 6 change
    // places, then those at 2 and 4; with an odd number of points the middle one swaps with
    // itself.
    for (int i = 0, last = length - 2, n = length >> 1; i < n; i += 2) {
        int other = last - i;
        float x = vertices[i], y = vertices[i + 1];
        vertices[i] = vertices[other];
        vertices[i + 1] = vertices[other + 1];
        vertices[other] = x;
        vertices[other + 1] = y;
    }
}

bool SkeletonClipping::clip(SkeletonClipping* self, float x1, float y1, float x2, float y2, float x3, float y3,
                            FloatArray* clippingArea, FloatArray* output) {
    FloatArray* originalOutput = output;
    bool clipped = false;

    // Input and output alternate per edge; start so that the last edge writes into output.
    FloatArray* input;
    // A closed piece of n points has n edges and 2n + 2 floats. A triangle has 8 floats, remainder
    // 0, and its edges write output, scratch, output; a square has 10, remainder 2, and its edges
    // write scratch, output, scratch, output.
    if (clippingArea->size % 4 >= 2) {
        input = output;
        output = self->scratch;
    } else {
        input = self->scratch;
    }

    FloatArray::clear(input);
    // The first corner is repeated so that the walk over neighbouring points also covers the side
    // from the third corner back to the first.
    const float triangle[] = {x1, y1, x2, y2, x3, y3, x1, y1};
    FloatArray::addAllValues(input, triangle, 0, 8);
    FloatArray::clear(output);

    const float* clippingVertices = clippingArea->items;
    int clippingVerticesLast = clippingArea->size - 4;
    if (clippingVerticesLast < 0) {
        FloatArray::clear(originalOutput);
        return true;
    }
    for (int i = 0;; i += 2) {
        float edgeX = clippingVertices[i], edgeY = clippingVertices[i + 1];
        float edgeX2 = clippingVertices[i + 2], edgeY2 = clippingVertices[i + 3];
        float deltaX = edgeX - edgeX2, deltaY = edgeY - edgeY2;

        const float* inputVertices = input->items;
        int inputVerticesLength = input->size - 2, outputStart = output->size;
        for (int ii = 0; ii < inputVerticesLength; ii += 2) {
            float inputX = inputVertices[ii], inputY = inputVertices[ii + 1];
            float inputX2 = inputVertices[ii + 2], inputY2 = inputVertices[ii + 3];
            // Positive means strictly to the right of the edge, the inside of a clockwise piece. A
            // point exactly on the edge counts as outside.
            bool side2 = deltaX * (inputY2 - edgeY2) - deltaY * (inputX2 - edgeX2) > 0;
            if (deltaX * (inputY - edgeY2) - deltaY * (inputX - edgeX2) > 0) {
                if (side2) {
                    // Only the end of the side is stored, because its start is the end of another
                    // side.
                    FloatArray::add(output, inputX2);
                    FloatArray::add(output, inputY2);
                    continue;
                }
                addIntersection(output, inputX, inputY, inputX2, inputY2, edgeX, edgeY, edgeX2, edgeY2);
            } else if (side2) {
                addIntersection(output, inputX, inputY, inputX2, inputY2, edgeX, edgeY, edgeX2, edgeY2);
                FloatArray::add(output, inputX2);
                FloatArray::add(output, inputY2);
            }
            clipped = true;
        }

        // No point survived this edge, so the triangle lies outside the piece and the other edges
        // need no test.
        if (outputStart == output->size) {
            FloatArray::clear(originalOutput);
            return true;
        }
        FloatArray::add(output, output->items[0]);
        FloatArray::add(output, output->items[1]);

        if (i == clippingVerticesLast) break;
        FloatArray* temp = output;
        output = input;
        FloatArray::clear(output);
        input = temp;
    }

    if (originalOutput != output) {
        FloatArray::clear(originalOutput);
        FloatArray::addAllValues(originalOutput, output->items, 0, output->size - 2);
    } else {
        // Drops the closing point, so that the caller gets each corner once.
        FloatArray::setSize(originalOutput, originalOutput->size - 2);
    }
    return clipped;
}

void SkeletonClipping::clipTriangles(SkeletonClipping* self, const float* vertices, int verticesLength,
                                     const unsigned short* triangles, int trianglesLength, const float* uvs,
                                     int stride) {
    FloatArray* clipOutput = self->clipOutput;
    FloatArray* clippedVertices = self->clippedVertices;
    FloatArray* clippedUVs = self->clippedUVs;
    UnsignedShortArray* clippedTriangles = self->clippedTriangles;
    FloatArray::clear(clippedVertices);
    FloatArray::clear(clippedUVs);
    UnsignedShortArray::clear(clippedTriangles);
    if (!self->clippingPolygons) return;
    FloatArray** polygons = self->clippingPolygons->items;
    int polygonsCount = self->clippingPolygons->size;
    int index = 0;

    for (int i = 0; i + 2 < trianglesLength; i += 3) {
        int vertexOffset = triangles[i] * stride;
        float x1 = vertices[vertexOffset], y1 = vertices[vertexOffset + 1];
        float u1 = uvs[vertexOffset], v1 = uvs[vertexOffset + 1];
        vertexOffset = triangles[i + 1] * stride;
        float x2 = vertices[vertexOffset], y2 = vertices[vertexOffset + 1];
        float u2 = uvs[vertexOffset], v2 = uvs[vertexOffset + 1];
        vertexOffset = triangles[i + 2] * stride;
        float x3 = vertices[vertexOffset], y3 = vertices[vertexOffset + 1];
        float u3 = uvs[vertexOffset], v3 = uvs[vertexOffset + 1];

        for (int p = 0; p < polygonsCount; ++p) {
            // s is where the new floats go, while index counts the points collected so far over
            // all triangles and pieces and becomes the base of the new triangle indices.
            int s = clippedVertices->size;
            if (clip(self, x1, y1, x2, y2, x3, y3, polygons[p], clipOutput)) {
                int clipOutputLength = clipOutput->size;
                int clipOutputCount = clipOutputLength >> 1;
                // Rounding can leave a sliver of fewer than three points: nothing to draw.
                if (clipOutputCount < 3) continue;
                // These differences give barycentric weights: a for the first corner, b for the
                // second, c for the third. At the first corner c0 equals d2 and c1 equals y1 - y3,
                // so a is 1 and b is 0.
                float d0 = y2 - y3, d1 = x3 - x2, d2 = x1 - x3, d4 = y3 - y1;
                float denominator = d0 * d2 + d1 * (y1 - y3);
                // A degenerate triangle takes its third vertex's texture coordinates throughout.
                float d = denominator != 0 ? 1 / denominator : 0;

                const float* clipOutputItems = clipOutput->items;
                float* clippedVerticesItems = FloatArray::setSize(clippedVertices, s + clipOutputCount * 2)->items;
                float* clippedUVsItems = FloatArray::setSize(clippedUVs, s + clipOutputCount * 2)->items;
                for (int ii = 0; ii < clipOutputLength; ii += 2) {
                    float x = clipOutputItems[ii], y = clipOutputItems[ii + 1];
                    clippedVerticesItems[s] = x;
                    clippedVerticesItems[s + 1] = y;
                    float c0 = x - x3, c1 = y - y3;
                    float a = (d0 * c0 + d1 * c1) * d;
                    float b = (d4 * c0 + d2 * c1) * d;
                    float c = 1 - a - b;
                    clippedUVsItems[s] = u1 * a + u2 * b + u3 * c;
                    clippedUVsItems[s + 1] = v1 * a + v2 * b + v3 * c;
                    s += 2;
                }

                s = clippedTriangles->size;
                unsigned short* clippedTrianglesItems =
                    UnsignedShortArray::setSize(clippedTriangles, s + 3 * (clipOutputCount - 2))->items;
                // The cut triangle is convex, so a fan from its first point covers it. Five points
                // give the triangles 0 1 2, 0 2 3 and 0 3 4, each shifted by index.
                for (int ii = 1; ii < clipOutputCount - 1; ++ii) {
                    clippedTrianglesItems[s] = static_cast<unsigned short>(index);
                    clippedTrianglesItems[s + 1] = static_cast<unsigned short>(index + ii);
                    clippedTrianglesItems[s + 2] = static_cast<unsigned short>(index + ii + 1);
                    s += 3;
                }
                index += clipOutputCount;
            } else {
                float* clippedVerticesItems = FloatArray::setSize(clippedVertices, s + 6)->items;
                float* clippedUVsItems = FloatArray::setSize(clippedUVs, s + 6)->items;
                clippedVerticesItems[s] = x1;
                clippedVerticesItems[s + 1] = y1;
                clippedVerticesItems[s + 2] = x2;
                clippedVerticesItems[s + 3] = y2;
                clippedVerticesItems[s + 4] = x3;
                clippedVerticesItems[s + 5] = y3;
                clippedUVsItems[s] = u1;
                clippedUVsItems[s + 1] = v1;
                clippedUVsItems[s + 2] = u2;
                clippedUVsItems[s + 3] = v2;
                clippedUVsItems[s + 4] = u3;
                clippedUVsItems[s + 5] = v3;

                s = clippedTriangles->size;
                unsigned short* clippedTrianglesItems = UnsignedShortArray::setSize(clippedTriangles, s + 3)->items;
                clippedTrianglesItems[s] = static_cast<unsigned short>(index);
                clippedTrianglesItems[s + 1] = static_cast<unsigned short>(index + 1);
                clippedTrianglesItems[s + 2] = static_cast<unsigned short>(index + 2);
                index += 3;
                // The whole triangle lies inside this piece, so the pieces after it have nothing
                // to add.
                break;
            }
        }
    }
}

} // namespace skel
