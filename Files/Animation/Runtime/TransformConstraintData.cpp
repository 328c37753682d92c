/*
 * Creates and frees transform constraint definitions. A new one has only its name filled in, and
 * disposal also accepts one whose bone table was never set, since freeing none does nothing.
 */
#include "Animation/Runtime/TransformConstraintData.h"

#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/TransformConstraintData";
}  // namespace

TransformConstraintData* TransformConstraintData_Create(const char* name)
{
    TransformConstraintData* self = SKELETAL_NEW(TransformConstraintData);
    if (self != nullptr) self->name = SKELETAL_COPY(name);
    return self;
}

void TransformConstraintData_Dispose(TransformConstraintData* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->name);
    Skeletal_Free(self->bones);
    Skeletal_Free(self);
}
