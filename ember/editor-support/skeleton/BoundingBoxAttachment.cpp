/*
 * Builds a polygon attachment in two steps, the attachment base and then the vertex part, and
 * registers a dispose callback that releases the vertex part before freeing the struct that holds
 * it.
 */
#include "ember/editor-support/skeleton/BoundingBoxAttachment.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
void disposeBoundingBoxAttachment(Attachment* attachment) {
    BoundingBoxAttachment* self = static_cast<BoundingBoxAttachment*>(attachment);
    VertexAttachment::deinit(self);
    SKEL_FREE(self);
}
} // namespace

BoundingBoxAttachment* BoundingBoxAttachment::create(const char* name) {
    BoundingBoxAttachment* self = SKEL_NEW(BoundingBoxAttachment);
    Attachment::init(self, name, AttachmentType::BOUNDING_BOX, disposeBoundingBoxAttachment);
    VertexAttachment::init(self);
    return self;
}

} // namespace skel
