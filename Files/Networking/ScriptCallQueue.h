// Script calls that other threads queue for the main thread.
//
// So far only what the asynchronous stage calls; the queue comes with the
// operating-system services.
#pragma once

// Runs the queued calls, with no self and no other.
void ScriptCallQueue_RunPending();
