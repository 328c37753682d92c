/*
 * Creates and frees slot definitions, which own their two texts but only refer to the bone
 * definition.
 */
#include "Animation/Runtime/SlotData.h"

#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/SlotData";
}  // namespace

SlotData* SlotData_Create(int32_t index, const char* name, BoneData* boneData)
{
    SlotData* self = SKELETAL_NEW(SlotData);
    if (self == nullptr) return nullptr;
    self->index = index;
    self->name = SKELETAL_COPY(name);
    self->boneData = boneData;
    // The new record is zero-filled, which would mean transparent black, so the colour is set here
    // while blend mode and attachment name rely on the zeros.
    self->r = 1;
    self->g = 1;
    self->b = 1;
    self->a = 1;
    return self;
}

void SlotData_Dispose(SlotData* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->name);
    Skeletal_Free(self->attachmentName);
    Skeletal_Free(self);
}

void SlotData_SetAttachmentName(SlotData* self, const char* attachmentName)
{
    SKELETAL_SET_TEXT(&self->attachmentName, attachmentName);
}
