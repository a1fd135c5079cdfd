/*
 * Holds a triangle mesh whose arrays are owned or borrowed, as ownsVertices tells. Each change of
 * mesh releases the old arrays under the old flag first, then sets the flag for the new ones; the
 * other order could delete borrowed memory or leak owned memory. A copy owns its arrays even when
 * its source borrows.
 */
#include "ember/scene/PolygonInfo.h"

#include <algorithm>
#include <new>

namespace ember {

namespace {
// Two triangles, 0-1-2 and 3-2-1, sharing the edge between corners 1 and 2.
unsigned short s_quadIndices[] = {0, 1, 2, 3, 2, 1};
}

PolygonInfo::PolygonInfo() = default;

PolygonInfo::PolygonInfo(const PolygonInfo& other) { *this = other; }

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other) {
    // Without this, self-assignment could free the arrays it is about to copy.
    if (this == &other) return *this;
    releaseVertsAndIndices();
    filename = other.filename;
    rect = other.rect;
    // Set before allocating, so that the failure path below frees whichever array was obtained.
    ownsVertices = true;
    // A negative count becomes 0; a zero-length new still gives a non-null pointer, so an empty
    // mesh is not mistaken for a failed allocation.
    const int32_t vertCount = std::max(other.triangles.vertCount, 0);
    const int32_t indexCount = std::max(other.triangles.indexCount, 0);
    triangles.verts = new (std::nothrow) TexturedVertex[vertCount];
    triangles.indices = new (std::nothrow) unsigned short[indexCount];
    if (!triangles.verts || !triangles.indices) {
        // An out-of-memory copy stays an empty mesh rather than one with dangling counts.
        releaseVertsAndIndices();
        triangles.vertCount = triangles.indexCount = 0;
        return *this;
    }
    if (other.triangles.verts) std::copy(other.triangles.verts, other.triangles.verts + vertCount, triangles.verts);
    if (other.triangles.indices)
        std::copy(other.triangles.indices, other.triangles.indices + indexCount, triangles.indices);
    triangles.vertCount = vertCount;
    triangles.indexCount = indexCount;
    return *this;
}

PolygonInfo::~PolygonInfo() { releaseVertsAndIndices(); }

void PolygonInfo::setQuad(TexturedQuad* quad) {
    releaseVertsAndIndices();
    ownsVertices = false;
    // The four corners are laid out back to back, so the quad is a vertex array.
    triangles.verts = reinterpret_cast<TexturedVertex*>(quad);
    triangles.indices = s_quadIndices;
    triangles.vertCount = 4;
    triangles.indexCount = 6;
}

void PolygonInfo::setTriangles(const TrianglesCommand::Triangles& other) {
    releaseVertsAndIndices();
    ownsVertices = false;
    triangles = other;
}

void PolygonInfo::releaseVertsAndIndices() {
    if (!ownsVertices) return;
    delete[] triangles.verts;
    delete[] triangles.indices;
    triangles.verts = nullptr;
    triangles.indices = nullptr;
}

} // namespace ember
