// A slot of one skeleton: what is shown at a bone, its colour and the
// deform values that replace or move the shown attachment's vertices.
#pragma once

#include <cstdint>

struct Attachment;
struct Bone;
struct SlotData;

struct Slot {
    SlotData* data;
    Bone* bone;
    float r, g, b, a;
    Attachment* attachment;  // none for nothing; owned by a skin or the instance
    int32_t attachmentVerticesCapacity;
    // Above 0: the deform values in use (a plain attachment's vertices are
    // replaced by them, a weighted one's moved by them).
    int32_t attachmentVerticesCount;
    float* attachmentVertices;  // owned
    float attachmentTime;  // the skeleton's time when the attachment was set
};

// With the definition's colour and setup attachment.
Slot* Slot_Create(SlotData* data, Bone* bone);
void Slot_Dispose(Slot* self);
// Colour and attachment back to the definition's. A setup attachment found
// in neither the skin nor the default skin empties the slot and keeps its
// time and deform values.
void Slot_SetToSetupPose(Slot* self);
// The same attachment again changes nothing; another restarts the
// attachment's time and drops the deform values.
void Slot_SetAttachment(Slot* self, Attachment* attachment);
void Slot_SetAttachmentTime(Slot* self, float time);
float Slot_GetAttachmentTime(const Slot* self);
