// A skin: a set of attachments, each under a slot index and a key. Entries
// form a list with the latest addition at its head, so a later entry of the
// same slot and key hides an earlier one.
#pragma once

#include <cstdint>

struct Attachment;
struct Skeleton;

struct SkinEntry {
    // The slot the attachment belongs to; -1 when the reader found no slot
    // of the name, which no slot of a skeleton ever matches.
    int32_t slotIndex;
    char* name;  // the key the skeleton looks the attachment up by
    Attachment* attachment;  // owned
    SkinEntry* next;
};

struct Skin {
    char* name;
    SkinEntry* entries;
};

Skin* Skin_Create(const char* name);
// Frees every entry with its attachment.
void Skin_Dispose(Skin* self);
SkinEntry* SkinEntry_Create(int32_t slotIndex, const char* name, Attachment* attachment);
void SkinEntry_Dispose(SkinEntry* self);

// The skin takes the attachment over, under a copy of the name.
void Skin_AddAttachment(Skin* self, int32_t slotIndex, const char* name, Attachment* attachment);
// The first entry from the head with the slot and the same name, byte for
// byte; none without one.
Attachment* Skin_GetAttachment(const Skin* self, int32_t slotIndex, const char* name);
// The name of the slot's n-th entry from the head; none past its last.
const char* Skin_GetAttachmentName(const Skin* self, int32_t slotIndex, int32_t attachmentIndex);
// On a change of skin: every slot of the skeleton that shows exactly one of
// the old skin's attachments gets the new skin's attachment of the same slot
// and name, when it has one. Entries of no slot are passed over.
void Skin_AttachAll(const Skin* self, Skeleton* skeleton, const Skin* oldSkin);
