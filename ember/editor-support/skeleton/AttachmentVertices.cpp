/*
 * Owns the vertex array and triangle record handed to the renderer, while the texture and indices
 * stay borrowed.
 */
#include "ember/editor-support/skeleton/AttachmentVertices.h"

namespace skel {

// Two triangles sharing the diagonal between vertices 0 and 2, so four vertices cover a quad.
unsigned short AttachmentVertices::quadIndices[6] = {0, 1, 2, 2, 3, 0};

AttachmentVertices::AttachmentVertices(ember::Texture2D* texture, int vertexCount, unsigned short* indices,
                                       int indexCount)
    : texture(texture), triangles(new ember::TrianglesCommand::Triangles()) {
    // A negative count becomes an empty template with null verts.
    if (vertexCount < 0) vertexCount = 0;
    triangles->verts = vertexCount ? new ember::TexturedVertex[vertexCount]() : nullptr;
    triangles->vertCount = vertexCount;
    triangles->indices = indices;
    triangles->indexCount = indexCount;
}

AttachmentVertices::~AttachmentVertices() {
    delete[] triangles->verts;
    delete triangles;
}

} // namespace skel
