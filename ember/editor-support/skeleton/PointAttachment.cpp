/*
 * Creates point attachments by initialising the common attachment part and then the vertex part,
 * and registers with the former the function that undoes this and frees the object.
 */
#include "ember/editor-support/skeleton/PointAttachment.h"

#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
void disposePointAttachment(Attachment* attachment) {
    PointAttachment* self = static_cast<PointAttachment*>(attachment);
    VertexAttachment::deinit(self);
    SKEL_FREE(self);
}
} // namespace

PointAttachment* PointAttachment::create(const char* name) {
    PointAttachment* self = SKEL_NEW(PointAttachment);
    Attachment::init(self, name, AttachmentType::POINT, disposePointAttachment);
    VertexAttachment::init(self);
    return self;
}

} // namespace skel
