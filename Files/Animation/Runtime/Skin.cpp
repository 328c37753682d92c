/*
 * Keeps attachments in a singly linked list and answers lookups by walking it from the head.
 * Adding puts an entry in front without looking for an earlier one under the same key. On a change
 * of skin the old skin's list drives the walk, and the new skin is searched for each entry that a
 * slot currently shows. Disposing a skin releases its attachments too, so no slot may still use
 * them afterwards.
 */
#include "Animation/Runtime/Skin.h"

#include <cstring>

#include "Animation/Runtime/Attachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Skin";
}  // namespace

Skin* Skin_Create(const char* name)
{
    Skin* self = SKELETAL_NEW(Skin);
    if (self != nullptr) self->name = SKELETAL_COPY(name);
    return self;
}

void Skin_Dispose(Skin* self)
{
    if (self == nullptr) return;
    for (SkinEntry* entry = self->entries; entry != nullptr;) {
        // Read before the dispose, which frees the entry that holds the pointer.
        SkinEntry* next = entry->next;
        SkinEntry_Dispose(entry);
        entry = next;
    }
    Skeletal_Free(self->name);
    Skeletal_Free(self);
}

SkinEntry* SkinEntry_Create(int32_t slotIndex, const char* name, Attachment* attachment)
{
    SkinEntry* self = SKELETAL_NEW(SkinEntry);
    if (self == nullptr) return nullptr;
    self->slotIndex = slotIndex;
    self->name = SKELETAL_COPY(name);
    self->attachment = attachment;
    return self;
}

void SkinEntry_Dispose(SkinEntry* self)
{
    if (self == nullptr) return;
    Attachment_Dispose(self->attachment);
    Skeletal_Free(self->name);
    Skeletal_Free(self);
}

void Skin_AddAttachment(Skin* self, int32_t slotIndex, const char* name, Attachment* attachment)
{
    SkinEntry* entry = SkinEntry_Create(slotIndex, name, attachment);
    if (entry == nullptr) {
        // The skin owns the attachment from here on, even when it cannot
        // keep it.
        Attachment_Dispose(attachment);
        return;
    }
    entry->next = self->entries;
    self->entries = entry;
}

Attachment* Skin_GetAttachment(const Skin* self, int32_t slotIndex, const char* name)
{
    for (const SkinEntry* entry = self->entries; entry != nullptr; entry = entry->next)
        if (entry->slotIndex == slotIndex && strcmp(entry->name, name) == 0) return entry->attachment;
    return nullptr;
}

const char* Skin_GetAttachmentName(const Skin* self, int32_t slotIndex, int32_t attachmentIndex)
{
    int32_t i = 0;
    for (const SkinEntry* entry = self->entries; entry != nullptr; entry = entry->next) {
        // Entries of other slots do not advance i. With slots 2, 5, 2 from the head, slot 2 and
        // index 1 gives the third entry's name.
        if (entry->slotIndex != slotIndex) continue;
        if (i == attachmentIndex) return entry->name;
        ++i;
    }
    return nullptr;
}

void Skin_AttachAll(const Skin* self, Skeleton* skeleton, const Skin* oldSkin)
{
    for (const SkinEntry* entry = oldSkin->entries; entry != nullptr; entry = entry->next) {
        if (entry->slotIndex < 0 || entry->slotIndex >= skeleton->slotsCount) continue;
        Slot* slot = skeleton->slots[entry->slotIndex];
        // The pointer is compared, not the name, so a slot showing something from elsewhere keeps
        // it.
        if (slot->attachment != entry->attachment) continue;
        Attachment* attachment = Skin_GetAttachment(self, entry->slotIndex, entry->name);
        // Without a counterpart the slot goes on showing the old skin's attachment, which must
        // then stay alive.
        if (attachment != nullptr) Slot_SetAttachment(slot, attachment);
    }
}
