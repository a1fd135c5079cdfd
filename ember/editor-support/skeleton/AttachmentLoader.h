#pragma once

namespace skel {

struct Attachment;
struct AttachmentLoader;
struct Skin;
enum class AttachmentType;

struct AttachmentLoaderVtable {
    Attachment* (*createAttachment)(AttachmentLoader* loader, Skin* skin, AttachmentType type, const char* name,
                                    const char* path);
    void (*configureAttachment)(AttachmentLoader* loader, Attachment* attachment); // optional
    void (*disposeAttachment)(AttachmentLoader* loader, Attachment* attachment);   // optional
    void (*dispose)(AttachmentLoader* loader);
};

// Base of every attachment loader: decides where an attachment's image comes from,
// configures it after reading and releases what it added when it is disposed.
struct AttachmentLoader {
    char* error1; // message of the last failure
    char* error2; // its value
    AttachmentLoaderVtable* vtable;

    static void init(AttachmentLoader* loader, void (*dispose)(AttachmentLoader*),
                     Attachment* (*createAttachment)(AttachmentLoader*, Skin*, AttachmentType, const char*,
                                                     const char*),
                     void (*configureAttachment)(AttachmentLoader*, Attachment*),
                     void (*disposeAttachment)(AttachmentLoader*, Attachment*));
    static void deinit(AttachmentLoader* loader);
    // Runs the kind's dispose, then frees the record.
    static void dispose(AttachmentLoader* loader);

    // Clears both error texts first. Kinds name their table functions apart from these statics:
    // inside a derived record the statics would shadow them.
    static Attachment* createAttachment(AttachmentLoader* loader, Skin* skin, AttachmentType type, const char* name,
                                        const char* path);
    static void configureAttachment(AttachmentLoader* loader, Attachment* attachment);
    static void disposeAttachment(AttachmentLoader* loader, Attachment* attachment);
    static void setError(AttachmentLoader* loader, const char* message, const char* value);
    static void setUnknownTypeError(AttachmentLoader* loader, AttachmentType type);
};

} // namespace skel
