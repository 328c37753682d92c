// The asynchronous stage of the frame step: finished and progressing
// requests (Async/HttpRequest.h) become asynchronous Other events, each
// with the ds_map its request built, read by game code as async_load.
//
// Main thread only. No game code runs while "HttpMutex" or "DsMutex" is
// held: the requests to report are taken out of the list under the locks,
// and their events are performed after both are released.
#pragma once

#include <cstdint>

// The ds_map of the event being performed (Async_LoadMap) is shared with
// the other modules that perform asynchronous events, below the loop
// (Room/Room_State.h); the stage's callers see it through this header.
#include "Room/Room_State.h"

struct HTTP_REQ_CONTEXT;

// The asynchronous stage.
void HandleAsyncEvents();
// Adds a function the stage calls at its start, after the queued script
// calls and before the requests are reported, in the order added: how the
// modules above the loop (push notifications) take their turn. Adding a
// function again, or more than kAsyncMaxPollers, adds nothing.
constexpr int32_t kAsyncMaxPollers = 8;
void Run_AddAsyncPoller(void (*poll)());
// Performs Other event (7, subtype) on the eligible instances of the
// event list's objects; only subtypes 60 to 64, 67 and 69 to 75.
void Event_PerformAsync(int32_t subtype);
// A new ds_map describing a request in progress: "id", "status" (1),
// "url", "contentLength", "sizeDownloaded". Its index, or -1.
int32_t Async_BuildProgressMap(const HTTP_REQ_CONTEXT* request);
