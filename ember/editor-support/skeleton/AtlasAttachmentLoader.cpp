/*
 * Builds skeleton attachments whose images come from the regions of a text atlas.
 * AttachmentLoader::createAttachment reaches the factory here through the vtable that create fills
 * in; regions and meshes look up their path in the atlas and copy its geometry, while the other
 * kinds are made from the name alone. A failed lookup or an unknown type yields nullptr with the
 * error texts set on the loader. Attachments keep a plain pointer to their AtlasRegion, so the
 * atlas must outlive any use of that pointer.
 */
#include "ember/editor-support/skeleton/AtlasAttachmentLoader.h"

#include "ember/editor-support/skeleton/Atlas.h"
#include "ember/editor-support/skeleton/Attachment.h"
#include "ember/editor-support/skeleton/BoundingBoxAttachment.h"
#include "ember/editor-support/skeleton/ClippingAttachment.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PointAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"

namespace skel {
namespace {
// A loader without an atlas is treated like a missing region: both end with the path in error2.
AtlasRegion* findRegionOrFail(AtlasAttachmentLoader* self, const char* path) {
    AtlasRegion* region = self->atlas ? Atlas::findRegion(self->atlas, path) : nullptr;
    if (!region) AttachmentLoader::setError(self, "Region not found: ", path);
    return region;
}

Attachment* atlasCreateAttachment(AttachmentLoader* loader, Skin* /*skin*/, AttachmentType type, const char* name,
                                  const char* path) {
    AtlasAttachmentLoader* self = static_cast<AtlasAttachmentLoader*>(loader);
    switch (type) {
        case AttachmentType::REGION: {
            AtlasRegion* region = findRegionOrFail(self, path);
            if (!region) return nullptr;
            RegionAttachment* attachment = RegionAttachment::create(name);
            attachment->rendererObject = region;
            RegionAttachment::setUVs(attachment, region->u, region->v, region->u2, region->v2, region->rotate);
            attachment->regionOffsetX = region->offsetX;
            attachment->regionOffsetY = region->offsetY;
            attachment->regionWidth = region->width;
            attachment->regionHeight = region->height;
            attachment->regionOrigWidth = region->origWidth;
            attachment->regionOrigHeight = region->origHeight;
            return attachment;
        }
        // Both kinds produce a plain MeshAttachment; nothing here ties a linked mesh to its
        // source.
        case AttachmentType::MESH:
        case AttachmentType::LINKED_MESH: {
            AtlasRegion* region = findRegionOrFail(self, path);
            if (!region) return nullptr;
            MeshAttachment* attachment = MeshAttachment::create(name);
            attachment->rendererObject = region;
            // Unlike the region case, which hands its coordinates to setUVs, a mesh only stores
            // them; no vertex coordinates are worked out here.
            attachment->regionU = region->u;
            attachment->regionV = region->v;
            attachment->regionU2 = region->u2;
            attachment->regionV2 = region->v2;
            attachment->regionRotate = region->rotate;
            attachment->regionOffsetX = region->offsetX;
            attachment->regionOffsetY = region->offsetY;
            attachment->regionWidth = region->width;
            attachment->regionHeight = region->height;
            attachment->regionOrigWidth = region->origWidth;
            attachment->regionOrigHeight = region->origHeight;
            return attachment;
        }
        case AttachmentType::BOUNDING_BOX:
            return BoundingBoxAttachment::create(name);
        case AttachmentType::PATH:
            return PathAttachment::create(name);
        case AttachmentType::POINT:
            return PointAttachment::create(name);
        case AttachmentType::CLIPPING:
            return ClippingAttachment::create(name);
    }
    // Reached only by a value outside the enumeration, since each named case returns.
    AttachmentLoader::setUnknownTypeError(loader, type);
    return nullptr;
}

// Leaves the record itself alone, because AttachmentLoader::dispose frees it after this returns.
void atlasDisposeLoader(AttachmentLoader* loader) { AttachmentLoader::deinit(loader); }
} // namespace

AtlasAttachmentLoader* AtlasAttachmentLoader::create(Atlas* atlas) {
    AtlasAttachmentLoader* self = SKEL_NEW(AtlasAttachmentLoader);
    // The configure and dispose hooks stay null; AttachmentLoader tests for that and then does
    // nothing.
    AttachmentLoader::init(self, atlasDisposeLoader, atlasCreateAttachment, nullptr, nullptr);
    self->atlas = atlas;
    return self;
}

} // namespace skel
