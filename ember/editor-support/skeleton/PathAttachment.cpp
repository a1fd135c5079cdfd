/*
 * Creates path attachments and registers the function that frees them, including the lengths array
 * and what VertexAttachment holds.
 */
#include "ember/editor-support/skeleton/PathAttachment.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
void disposePathAttachment(Attachment* attachment) {
    PathAttachment* self = static_cast<PathAttachment*>(attachment);
    VertexAttachment::deinit(self);
    SKEL_FREE(self->lengths);
    // Freed last, since the line above still reads its lengths pointer.
    SKEL_FREE(self);
}
} // namespace

PathAttachment* PathAttachment::create(const char* name) {
    PathAttachment* self = SKEL_NEW(PathAttachment);
    Attachment::init(self, name, AttachmentType::PATH, disposePathAttachment);
    VertexAttachment::init(self);
    return self;
}

} // namespace skel
