#pragma once

namespace skel {

struct Attachment;
struct Skeleton;

// One attachment of a skin under its slot index and key (the key may differ from
// the attachment's own name).
struct SkinEntry {
    int slotIndex;
    char* name;
    Attachment* attachment; // owned
    SkinEntry* next;
};

// A named set of attachments per slot. Entries are kept newest first, so a key
// added twice resolves to the later attachment.
struct Skin {
    char* name;
    SkinEntry* entries;

    static Skin* create(const char* name);
    // Disposes every entry's attachment.
    static void dispose(Skin* skin);
    // Takes ownership of attachment.
    static void addAttachment(Skin* skin, int slotIndex, const char* name, Attachment* attachment);
    static Attachment* getAttachment(const Skin* skin, int slotIndex, const char* name);
    // Each slot of skeleton still showing oldSkin's attachment for a key switches to
    // this skin's attachment for the same key, when it has one.
    static void attachAll(const Skin* skin, Skeleton* skeleton, const Skin* oldSkin);
};

} // namespace skel
