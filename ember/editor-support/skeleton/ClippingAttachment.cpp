/*
 * Builds a clipping polygon through the attachment and vertex initialisers; endSlot stays null
 * from the zeroed allocation until a caller sets it, and the dispose callback leaves that slot's
 * data alone.
 */
#include "ember/editor-support/skeleton/ClippingAttachment.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
void disposeClippingAttachment(Attachment* attachment) {
    ClippingAttachment* self = static_cast<ClippingAttachment*>(attachment);
    VertexAttachment::deinit(self);
    SKEL_FREE(self);
}
} // namespace

ClippingAttachment* ClippingAttachment::create(const char* name) {
    ClippingAttachment* self = SKEL_NEW(ClippingAttachment);
    Attachment::init(self, name, AttachmentType::CLIPPING, disposeClippingAttachment);
    VertexAttachment::init(self);
    return self;
}

} // namespace skel
