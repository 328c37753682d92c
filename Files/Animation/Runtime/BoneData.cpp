/*
 * Allocates and frees bone definitions, each owning its name copy but not its parent; the fields
 * Create leaves unset count on SKELETAL_NEW handing back zeroed memory.
 */
#include "Animation/Runtime/BoneData.h"

#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/BoneData";
}  // namespace

BoneData* BoneData_Create(int32_t index, const char* name, BoneData* parent)
{
    BoneData* self = SKELETAL_NEW(BoneData);
    if (self == nullptr) return nullptr;
    self->index = index;
    self->name = SKELETAL_COPY(name);
    self->parent = parent;
    // Left at zero, the scales would collapse the bone to a point.
    self->scaleX = 1;
    self->scaleY = 1;
    self->inheritRotation = 1;
    self->inheritScale = 1;
    return self;
}

void BoneData_Dispose(BoneData* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->name);
    Skeletal_Free(self);
}
