// The link to the authoring tool's debugger. In this runner nothing opens
// the debugger server, so the link is never connected; what stands here is
// what the consoles need to echo their text once a debugger can connect.
#pragma once

#include <cstdint>

// Size of the buffer that keeps debug output text for the debugger
// between two frame status replies.
constexpr int32_t kDebugOutputSize = 32768;

// True while a debugger client is connected.
bool Debug_IsConnected();

// Appends console output for the debugger. The buffer is made on first
// use; a text that would take the kept total past kDebugOutputSize - 2
// characters is dropped whole. The log console calls it only while a
// debugger is connected.
void Debug_AppendOutput(const char* text);

// Adds a formatted tag of the kind to the current frame's tag list for the
// debugger; nothing while no debugger can connect.
void Debug_AddTag(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
