/*
 * Creates and frees textured meshes and maps their texture coordinates into an atlas region.
 * create registers disposeMesh as the way to free the attachment. setParentMesh makes a mesh
 * borrow another's arrays, and disposeMesh looks at parentMesh to tell whether the geometry is its
 * own to free. Call setParentMesh before updateUVs, which sizes and fills uvs from the shared
 * data.
 */
#include "ember/editor-support/skeleton/MeshAttachment.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
void disposeMesh(Attachment* attachment) {
    MeshAttachment* self = static_cast<MeshAttachment*>(attachment);
    SKEL_FREE(self->path);
    SKEL_FREE(self->uvs);
    if (self->parentMesh) {
        // The geometry belongs to the parent.
        Attachment::deinit(self);
    } else {
        VertexAttachment::deinit(self);
        SKEL_FREE(self->regionUVs);
        SKEL_FREE(self->triangles);
        SKEL_FREE(self->edges);
    }
    SKEL_FREE(self);
}
} // namespace

MeshAttachment* MeshAttachment::create(const char* name) {
    MeshAttachment* self = SKEL_NEW(MeshAttachment);
    Color::setFromFloats(&self->color, 1, 1, 1, 1);
    Attachment::init(self, name, AttachmentType::MESH, disposeMesh);
    VertexAttachment::init(self);
    return self;
}

void MeshAttachment::updateUVs(MeshAttachment* self) {
    const int length = self->worldVerticesLength;
    SKEL_FREE(self->uvs);
    self->uvs = length > 0 ? SKEL_CALLOC(float, length) : nullptr;
    // Without regionUVs the new coordinates stay zeroed.
    if (!self->uvs || !self->regionUVs) return;
    const float width = self->regionU2 - self->regionU;
    const float height = self->regionV2 - self->regionV;
    const float* regionUVs = self->regionUVs;
    float* uvs = self->uvs;
    for (int i = 0; i + 1 < length; i += 2) {
        // A rotated region swaps the axes and flips v: with u from 0.5 to 0.75, v from 0 to 0.5
        // and the point (0.25, 0.5), the result is (0.625, 0.375).
        if (self->regionRotate) {
            uvs[i] = self->regionU + regionUVs[i + 1] * width;
            uvs[i + 1] = self->regionV + height - regionUVs[i] * height;
        } else {
            uvs[i] = self->regionU + regionUVs[i] * width;
            uvs[i + 1] = self->regionV + regionUVs[i + 1] * height;
        }
    }
}

void MeshAttachment::setParentMesh(MeshAttachment* self, MeshAttachment* parent) {
    self->parentMesh = parent;
    if (!parent) return;
    // Only pointers are copied, so the parent must outlive this mesh.
    self->bones = parent->bones;
    self->bonesCount = parent->bonesCount;
    self->vertices = parent->vertices;
    self->verticesCount = parent->verticesCount;
    self->regionUVs = parent->regionUVs;
    self->triangles = parent->triangles;
    self->trianglesCount = parent->trianglesCount;
    self->hullLength = parent->hullLength;
    self->worldVerticesLength = parent->worldVerticesLength;
    self->edges = parent->edges;
    self->edgesCount = parent->edgesCount;
    self->width = parent->width;
    self->height = parent->height;
}

} // namespace skel
