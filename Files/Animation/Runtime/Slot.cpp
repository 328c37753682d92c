/*
 * Holds the changing state of one slot and resets it from its definition. Attachment time is kept
 * as a start moment on the skeleton's clock, so nothing here has to advance it. Both the clock and
 * the attachment lookup are reached through the slot's bone.
 */
#include "Animation/Runtime/Slot.h"

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Slot";
}  // namespace

Slot* Slot_Create(SlotData* data, Bone* bone)
{
    Slot* self = SKELETAL_NEW(Slot);
    if (self == nullptr) return nullptr;
    self->data = data;
    self->bone = bone;
    // Comes after data and bone are set, since the reset reads both.
    Slot_SetToSetupPose(self);
    return self;
}

void Slot_Dispose(Slot* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->attachmentVertices);
    Skeletal_Free(self);
}

void Slot_SetToSetupPose(Slot* self)
{
    const SlotData* data = self->data;
    self->r = data->r;
    self->g = data->g;
    self->b = data->b;
    self->a = data->a;
    if (data->attachmentName == nullptr) {
        Slot_SetAttachment(self, nullptr);
        return;
    }
    // Cleared first so that Slot_SetAttachment sees a change even when the same attachment comes
    // back.
    self->attachment = nullptr;
    Attachment* attachment =
        Skeleton_GetAttachmentForSlotIndex(self->bone->skeleton, data->index, data->attachmentName);
    if (attachment != nullptr) Slot_SetAttachment(self, attachment);
}

void Slot_SetAttachment(Slot* self, Attachment* attachment)
{
    if (attachment == self->attachment) return;
    self->attachment = attachment;
    self->attachmentTime = self->bone->skeleton->time;
    self->attachmentVerticesCount = 0;
}

// At skeleton time 10 a time of 3 stores 7, from which Slot_GetAttachmentTime gives 3 again.
void Slot_SetAttachmentTime(Slot* self, float time) { self->attachmentTime = self->bone->skeleton->time - time; }

float Slot_GetAttachmentTime(const Slot* self) { return self->bone->skeleton->time - self->attachmentTime; }
