// Local push notifications: the group's built-ins, which this platform
// does not support (they answer with a fixed text or -1), and the queue
// that would carry push events into the frame.
//
// The queue is a singly linked list, newest event first, guarded by
// "PushQMutex" (made on first use), so events may be queued from any
// thread. The asynchronous stage of each frame calls Push_ProcessEvents;
// nothing here delivers events, so queued ones stay until Push_Reset.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// One queued push event. The text is the queue's own copy, freed with the
// record.
struct PushEvent {
    PushEvent* next;
    uint8_t flag;
    int32_t type;
    char* text;
};

// Adds the group's four built-ins, after the label "InitPushFunctions..."
// on the silent console.
void InitPushFunctions();

// Makes the queue's lock when there is none yet.
void Push_Init();
// Queues an event with its own copy of the text (null stays null) and logs
// "Queue PushEvent: type=<type>".
void Push_QueueEvent(uint8_t flag, int32_t type, const char* text);
// The asynchronous stage's turn of the queue; there is nothing to deliver
// events to on this platform.
void Push_ProcessEvents();
// The queued events, newest first; null when none is queued. Main thread
// only, while nothing is being queued.
const PushEvent* Push_FirstEvent();
// Frees every queued event (shutdown and test resets).
void Push_Reset();

// push_local_notification: the "not supported" line; result 0.
void F_PushLocalNotification(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// push_get_first_local_notification, push_get_next_local_notification and
// push_cancel_local_notification: no notification; result -1.
void F_PushNoLocalNotification(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                               ScriptValue* args);
