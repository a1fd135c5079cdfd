/*
 * Wraps an atlas loader and prepares draw data for the attachments it makes. Creation is forwarded
 * to the wrapped loader, and configuring then turns a region's or mesh's rendererObject from an
 * atlas region into an AttachmentVertices holding texture, indices and texture coordinates.
 * Disposing an attachment releases that object. The meaning of rendererObject therefore depends on
 * the stage, and other attachment types pass through with only their loader set.
 */
#include "ember/editor-support/skeleton/EngineAttachmentLoader.h"

#include "ember/editor-support/skeleton/Atlas.h"
#include "ember/editor-support/skeleton/AtlasAttachmentLoader.h"
#include "ember/editor-support/skeleton/AttachmentVertices.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"
#include "ember/renderer/Texture2D.h"

namespace skel {
namespace {
// A missing region or page gives a null texture instead of a failed lookup, so the vertices are
// still built.
ember::Texture2D* pageTexture(void* atlasRegion) {
    AtlasRegion* region = static_cast<AtlasRegion*>(atlasRegion);
    return region && region->page ? static_cast<ember::Texture2D*>(region->page->rendererObject) : nullptr;
}

// The uvs are interleaved pairs: vertex 2 reads entries 4 and 5. The array must hold two floats
// for each template vertex.
void setTexCoords(AttachmentVertices* vertices, const float* uvs) {
    if (!uvs) return;
    ember::TexturedVertex* verts = vertices->triangles->verts;
    for (int i = 0, n = vertices->triangles->vertCount; i < n; ++i) {
        verts[i].texCoord.u = uvs[i * 2];
        verts[i].texCoord.v = uvs[i * 2 + 1];
    }
}

Attachment* engineCreateAttachment(AttachmentLoader* loader, Skin* skin, AttachmentType type, const char* name,
                                   const char* path) {
    EngineAttachmentLoader* self = static_cast<EngineAttachmentLoader*>(loader);
    return AttachmentLoader::createAttachment(self->atlasAttachmentLoader, skin, type, name, path);
}

// Must run once per attachment: a second pass would read the AttachmentVertices stored here as if
// it were an atlas region.
void engineConfigureAttachment(AttachmentLoader* loader, Attachment* attachment) {
    attachment->attachmentLoader = loader;
    switch (attachment->type) {
        case AttachmentType::REGION: {
            RegionAttachment* region = static_cast<RegionAttachment*>(attachment);
            auto* vertices =
                new AttachmentVertices(pageTexture(region->rendererObject), 4, AttachmentVertices::quadIndices, 6);
            setTexCoords(vertices, region->uvs);
            region->rendererObject = vertices;
            break;
        }
        case AttachmentType::MESH: {
            MeshAttachment* mesh = static_cast<MeshAttachment*>(attachment);
            // A linked mesh is configured after linking, so its region is still the atlas region here.
            auto* vertices = new AttachmentVertices(pageTexture(mesh->rendererObject), mesh->worldVerticesLength / 2,
                                                    mesh->triangles, mesh->trianglesCount);
            setTexCoords(vertices, mesh->uvs);
            mesh->rendererObject = vertices;
            break;
        }
        default:
            break;
    }
}

// Expects a configured attachment, since whatever rendererObject holds is released as an
// AttachmentVertices; a null one is skipped.
void engineDisposeAttachment(AttachmentLoader* /*loader*/, Attachment* attachment) {
    void** rendererObject = nullptr;
    if (attachment->type == AttachmentType::REGION)
        rendererObject = &static_cast<RegionAttachment*>(attachment)->rendererObject;
    else if (attachment->type == AttachmentType::MESH)
        rendererObject = &static_cast<MeshAttachment*>(attachment)->rendererObject;
    if (!rendererObject || !*rendererObject) return;
    static_cast<AttachmentVertices*>(*rendererObject)->release();
    *rendererObject = nullptr;
}

// The wrapped loader is owned, so it goes first, while self is still intact.
void engineDisposeLoader(AttachmentLoader* loader) {
    EngineAttachmentLoader* self = static_cast<EngineAttachmentLoader*>(loader);
    AttachmentLoader::dispose(self->atlasAttachmentLoader);
    self->atlasAttachmentLoader = nullptr;
    AttachmentLoader::deinit(self);
}
} // namespace

EngineAttachmentLoader* EngineAttachmentLoader::create(Atlas* atlas) {
    EngineAttachmentLoader* self = SKEL_NEW(EngineAttachmentLoader);
    AttachmentLoader::init(self, engineDisposeLoader, engineCreateAttachment, engineConfigureAttachment,
                           engineDisposeAttachment);
    self->atlasAttachmentLoader = AtlasAttachmentLoader::create(atlas);
    return self;
}

} // namespace skel
