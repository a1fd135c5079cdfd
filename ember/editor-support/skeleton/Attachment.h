#pragma once

namespace skel {

struct AttachmentLoader;

// LINKED_MESH is only a request to the loader: the attachment it yields is a MESH.
enum class AttachmentType {
    REGION = 0,
    BOUNDING_BOX = 1,
    MESH = 2,
    LINKED_MESH = 3,
    PATH = 4,
    POINT = 5,
    CLIPPING = 6,
};

struct Attachment;

struct AttachmentVtable {
    // Deinitialises and frees the record.
    void (*dispose)(Attachment* attachment);
};

// Base of every attachment kind.
struct Attachment {
    char* name;
    AttachmentType type;
    AttachmentVtable* vtable;
    // The loader that configured this attachment and releases its engine data.
    AttachmentLoader* attachmentLoader;

    static void init(Attachment* attachment, const char* name, AttachmentType type, void (*dispose)(Attachment*));
    // Lets the configuring loader release its data first.
    static void deinit(Attachment* attachment);
    static void dispose(Attachment* attachment);
};

} // namespace skel
