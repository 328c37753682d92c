// The HTTP bridges that the engine's request records use: each hands the
// request to the application delegate (Mac_Delegate), which starts the
// transfer tagged with the record's id; progress and the result come back
// on the main thread into every record with that id (under "HttpMutex").
//
// Without a launched delegate no transfer can run: the records with the id
// complete at once as failed ("unknown error"), with a line on the error
// console.
//
// Texts are UTF-8; a null URL or method is taken as the empty text, which
// the HTTP client refuses.
//
// Main thread only.
#pragma once

#include <cstdint>

// The tag of the package download's transfer: no request record has it
// (record ids count up from 0).
constexpr int32_t kMacDownloadTag = -1;

void Mac_HttpGet(const char* url, int32_t id);
void Mac_HttpPost(const char* url, const char* postString, int32_t id);
void Mac_HttpRequest(const char* url, const char* method, const char* headers, const char* body, int32_t id);
