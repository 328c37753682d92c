// One keyed event of an animation: its definition and the values this key
// gives it. Event timelines own their events and hand them out when fired.
#pragma once

#include <cstdint>

struct EventData;

struct Event {
    EventData* data;  // borrowed from the skeleton data
    float time;       // seconds
    int32_t intValue;
    float floatValue;
    char* stringValue;  // owned; none for no text
};

// Zero values: the reader copies the definition's defaults or the key's own.
Event* Event_Create(EventData* data, float time);
void Event_Dispose(Event* self);
