// The cloud storage built-ins and their completion routine. Each built-in
// answers the id the next asynchronous request will get; the platform's
// cloud service (none on this platform) finishes the request later and
// hands it to Cloud_OnRequestComplete, whose map arrives as asynchronous
// event 67.
#pragma once

#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Event kind under which a finished cloud request's map is delivered.
constexpr int32_t kCloudEventKind = 67;

// Builds the result map of a finished cloud request, stores its index
// through `mapIndex` and answers the asynchronous event kind, 67. The map
// holds, in this order, "id", "errorString", "resultString", "status" and
// "description"; the status (the request's HTTP status field) picks the
// texts: below 0 the received text is the error, 0 splits it at its first
// zero byte into description and result, above 0 it is the result. Keys
// without a text hold the real 0.
int32_t Cloud_OnRequestComplete(HTTP_REQ_CONTEXT* request, void* unused, int32_t* mapIndex);

// The platform's cloud service; none on this platform, so the completion
// routine is never called.
typedef int32_t (*TCloudCompletion)(HTTP_REQ_CONTEXT* request, void* unused, int32_t* mapIndex);
void Platform_CloudSave(const char* data, const char* description, TCloudCompletion completion);
void Platform_CloudSynchronise(TCloudCompletion completion);
