/*
 * Creates event definitions holding just a name and frees both strings with them, so a stringValue
 * set later must be the definition's own allocation.
 */
#include "Animation/Runtime/EventData.h"

#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/EventData";
}  // namespace

EventData* EventData_Create(const char* name)
{
    EventData* self = SKELETAL_NEW(EventData);
    if (self != nullptr) self->name = SKELETAL_COPY(name);
    return self;
}

void EventData_Dispose(EventData* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->name);
    Skeletal_Free(self->stringValue);
    Skeletal_Free(self);
}
