/*
 * Implements a skin as a singly linked list of entries, each pairing a slot index and a key with
 * an attachment the skin owns. addAttachment pushes entries at the head, getAttachment returns the
 * first match from there, and attachAll uses that lookup to swap a skeleton's slots from one skin
 * to another.
 */
#include "ember/editor-support/skeleton/Skin.h"

#include <cstring>

#include "ember/editor-support/skeleton/Attachment.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/Slot.h"

namespace skel {
Skin* Skin::create(const char* name) {
    Skin* skin = SKEL_NEW(Skin);
    skin->name = SKEL_STRDUP(name);
    return skin;
}

void Skin::dispose(Skin* skin) {
    if (!skin) return;
    SkinEntry* entry = skin->entries;
    while (entry) {
        // Read the link before the entry that holds it is freed.
        SkinEntry* next = entry->next;
        Attachment::dispose(entry->attachment);
        SKEL_FREE(entry->name);
        SKEL_FREE(entry);
        entry = next;
    }
    SKEL_FREE(skin->name);
    SKEL_FREE(skin);
}

void Skin::addAttachment(Skin* skin, int slotIndex, const char* name, Attachment* attachment) {
    SkinEntry* entry = SKEL_NEW(SkinEntry);
    entry->slotIndex = slotIndex;
    entry->name = SKEL_STRDUP(name);
    entry->attachment = attachment;
    entry->next = skin->entries;
    skin->entries = entry;
}

Attachment* Skin::getAttachment(const Skin* skin, int slotIndex, const char* name) {
    if (!skin || !name) return nullptr;
    for (const SkinEntry* entry = skin->entries; entry; entry = entry->next)
        if (entry->slotIndex == slotIndex && std::strcmp(entry->name, name) == 0) return entry->attachment;
    return nullptr;
}

void Skin::attachAll(const Skin* skin, Skeleton* skeleton, const Skin* oldSkin) {
    if (!oldSkin) return;
    for (const SkinEntry* entry = oldSkin->entries; entry; entry = entry->next) {
        // An entry may name a slot this skeleton lacks; skip it rather than index outside slots.
        if (entry->slotIndex < 0 || entry->slotIndex >= skeleton->slotsCount) continue;
        Slot* slot = skeleton->slots[entry->slotIndex];
        // Compares pointers, so a slot that has since been given another attachment, or none, is
        // left alone.
        if (slot->attachment != entry->attachment) continue;
        Attachment* attachment = getAttachment(skin, entry->slotIndex, entry->name);
        // Without a counterpart, or with a null skin, the slot keeps the old attachment.
        if (attachment) Slot::setAttachment(slot, attachment);
    }
}

} // namespace skel
