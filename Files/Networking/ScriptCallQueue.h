// Script calls that other threads queue for the main thread.
#pragma once

#include <cstdint>

struct ScriptValue;

// Creates the queue's lock (registration).
void ScriptCallQueue_Init();
// Queues a call of script `script` with `count` arguments; any thread.
void ScriptCallQueue_Push(int32_t script, int32_t count, const ScriptValue* arguments);
// Runs the queued calls in order, with no self and no other; main thread,
// first in the asynchronous stage.
void ScriptCallQueue_RunPending();
// Empties the queue (tests).
void ScriptCallQueue_Reset();
