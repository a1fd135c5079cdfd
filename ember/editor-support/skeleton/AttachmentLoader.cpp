/*
 * Base behaviour of attachment loaders: the static functions forward to a per-loader vtable and
 * keep the text of the last failure. A creation attempt clears the old error, then runs the kind's
 * function, which reports trouble through setError and returns nullptr. The loader owns its vtable
 * and both error strings.
 */
#include "ember/editor-support/skeleton/AttachmentLoader.h"

#include <cstdio>

#include "ember/editor-support/skeleton/Attachment.h"
#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
// Leaves the error fields untouched, so the record must arrive with them null: the first
// createAttachment or deinit frees them.
void AttachmentLoader::init(AttachmentLoader* loader, void (*dispose)(AttachmentLoader*),
                            Attachment* (*createAttachment)(AttachmentLoader*, Skin*, AttachmentType, const char*,
                                                            const char*),
                            void (*configureAttachment)(AttachmentLoader*, Attachment*),
                            void (*disposeAttachment)(AttachmentLoader*, Attachment*)) {
    loader->vtable = SKEL_NEW(AttachmentLoaderVtable);
    loader->vtable->dispose = dispose;
    loader->vtable->createAttachment = createAttachment;
    loader->vtable->configureAttachment = configureAttachment;
    loader->vtable->disposeAttachment = disposeAttachment;
}

void AttachmentLoader::deinit(AttachmentLoader* loader) {
    SKEL_FREE(loader->vtable);
    loader->vtable = nullptr;
    SKEL_FREE(loader->error1);
    SKEL_FREE(loader->error2);
    loader->error1 = loader->error2 = nullptr;
}

void AttachmentLoader::dispose(AttachmentLoader* loader) {
    if (!loader) return;
    if (loader->vtable && loader->vtable->dispose) loader->vtable->dispose(loader);
    // The kind's dispose must not free the record, or this would free it twice.
    SKEL_FREE(loader);
}

Attachment* AttachmentLoader::createAttachment(AttachmentLoader* loader, Skin* skin, AttachmentType type,
                                               const char* name, const char* path) {
    SKEL_FREE(loader->error1);
    SKEL_FREE(loader->error2);
    loader->error1 = loader->error2 = nullptr;
    // Returns nullptr with both error texts null, so a caller cannot count on a message after
    // every failure.
    if (!loader->vtable || !loader->vtable->createAttachment) return nullptr;
    return loader->vtable->createAttachment(loader, skin, type, name, path);
}

void AttachmentLoader::configureAttachment(AttachmentLoader* loader, Attachment* attachment) {
    if (loader->vtable && loader->vtable->configureAttachment) loader->vtable->configureAttachment(loader, attachment);
}

void AttachmentLoader::disposeAttachment(AttachmentLoader* loader, Attachment* attachment) {
    if (loader->vtable && loader->vtable->disposeAttachment) loader->vtable->disposeAttachment(loader, attachment);
}

// The old texts are freed before the new ones are copied, so neither argument may point at the
// loader's own error1 or error2.
void AttachmentLoader::setError(AttachmentLoader* loader, const char* message, const char* value) {
    SKEL_FREE(loader->error1);
    SKEL_FREE(loader->error2);
    loader->error1 = SKEL_STRDUP(message);
    loader->error2 = SKEL_STRDUP(value);
}

void AttachmentLoader::setUnknownTypeError(AttachmentLoader* loader, AttachmentType type) {
    // The longest int, -2147483648, takes 12 bytes with its terminator. A local buffer will do
    // because setError keeps a copy.
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(type));
    setError(loader, "Unknown attachment type: ", number);
}

} // namespace skel
