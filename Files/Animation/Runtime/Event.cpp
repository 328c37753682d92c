/*
 * Creates keyed events with just a definition and a time, and frees them together with their text
 * but not the borrowed definition.
 */
#include "Animation/Runtime/Event.h"

#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Event";
}  // namespace

Event* Event_Create(EventData* data, float time)
{
    Event* self = SKELETAL_NEW(Event);
    if (self == nullptr) return nullptr;
    self->data = data;
    self->time = time;
    return self;
}

void Event_Dispose(Event* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->stringValue);
    Skeletal_Free(self);
}
