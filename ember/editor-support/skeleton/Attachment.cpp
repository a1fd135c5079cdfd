/*
 * Sets up and tears down the part common to all attachment kinds: init gives each attachment its
 * own vtable and name copy, and dispose dispatches through that vtable.
 */
#include "ember/editor-support/skeleton/Attachment.h"

#include "ember/editor-support/skeleton/AttachmentLoader.h"
#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
void Attachment::init(Attachment* attachment, const char* name, AttachmentType type, void (*dispose)(Attachment*)) {
    attachment->vtable = SKEL_NEW(AttachmentVtable);
    attachment->vtable->dispose = dispose;
    attachment->name = SKEL_STRDUP(name);
    attachment->type = type;
}

void Attachment::deinit(Attachment* attachment) {
    // Must come first, so that the loader's hook still sees an intact name and vtable.
    if (attachment->attachmentLoader) AttachmentLoader::disposeAttachment(attachment->attachmentLoader, attachment);
    SKEL_FREE(attachment->vtable);
    attachment->vtable = nullptr;
    SKEL_FREE(attachment->name);
    attachment->name = nullptr;
}

void Attachment::dispose(Attachment* attachment) {
    if (attachment && attachment->vtable && attachment->vtable->dispose) attachment->vtable->dispose(attachment);
}

} // namespace skel
