/*
 * Creates IK constraint definitions ready to take bones and a target, and frees them with their
 * name and bone table.
 */
#include "Animation/Runtime/IkConstraintData.h"

#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/IkConstraintData";
}  // namespace

IkConstraintData* IkConstraintData_Create(const char* name)
{
    IkConstraintData* self = SKELETAL_NEW(IkConstraintData);
    if (self == nullptr) return nullptr;
    self->name = SKELETAL_COPY(name);
    // The solver multiplies the child's angle by this sign, so 0 would keep the chain straight.
    self->bendDirection = 1;
    self->mix = 1;
    return self;
}

void IkConstraintData_Dispose(IkConstraintData* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->name);
    Skeletal_Free(self->bones);
    Skeletal_Free(self);
}
