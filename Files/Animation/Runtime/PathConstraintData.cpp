/*
 * Allocates and frees path constraint definitions, each with its own copy of the name.
 */
#include "Animation/Runtime/PathConstraintData.h"

#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/PathConstraintData";
}  // namespace

PathConstraintData* PathConstraintData_Create(const char* name)
{
    PathConstraintData* self = SKELETAL_NEW(PathConstraintData);
    if (self != nullptr) self->name = SKELETAL_COPY(name);
    return self;
}

// Frees the bone table but not the bones it points to; null is accepted.
void PathConstraintData_Dispose(PathConstraintData* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->name);
    Skeletal_Free(self->bones);
    Skeletal_Free(self);
}
