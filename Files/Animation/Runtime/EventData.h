// An event definition: the values copied into each event fired under its
// name.
#pragma once

#include <cstdint>

struct EventData {
    char* name;
    int32_t intValue;
    float floatValue;
    char* stringValue;  // owned; none for no text
};

EventData* EventData_Create(const char* name);
void EventData_Dispose(EventData* self);
