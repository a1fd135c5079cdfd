#pragma once

#include "ember/editor-support/skeleton/Attachment.h"

namespace skel {

struct Slot;

// Base of the attachments made of vertices (mesh, bounding box, path, point,
// clipping). Plain vertices are x, y in the slot bone's space; weighted vertices
// carry, per vertex, a bone count n and n bone indices in `bones`, and x, y, weight
// per bone in `vertices`.
struct VertexAttachment : Attachment {
    int bonesCount;
    int* bones; // none for plain vertices
    int verticesCount;
    float* vertices;
    int worldVerticesLength; // 2 per vertex
    int id;                  // unique among vertex attachments; deform timelines key on it

    // Takes the next id.
    static void init(VertexAttachment* attachment);
    static void deinit(VertexAttachment* attachment);
    // Writes the world positions of the vertices from float `start` of the vertex
    // stream while the output index is below offset + count, one vertex per stride.
    // The slot's deform buffer replaces plain vertices and offsets weighted ones.
    static void computeWorldVertices(const VertexAttachment* attachment, const Slot* slot, int start, int count,
                                     float* worldVertices, int offset, int stride);
};

} // namespace skel
