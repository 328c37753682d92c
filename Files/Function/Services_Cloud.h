// The cloud storage built-ins and their completion routine.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Builds the result map of a finished cloud request, stores its index
// through `mapIndex` and answers the asynchronous event kind, 67.
int32_t Cloud_OnRequestComplete(HTTP_REQ_CONTEXT* request, void* unused, int32_t* mapIndex);
