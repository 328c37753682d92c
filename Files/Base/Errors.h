// The fatal-error call of the value layer and of everything above it:
// misuse of a value (wrong kind, unset, an index out of range) is reported
// here, below the interpreter that frames and shows the report. The
// interpreter's error report (Code/Code_Error.h) installs the handler at
// start-up (Error_Init); until then a message only goes to the error
// console.
//
// Main thread only.
#pragma once

#include <cstdint>

// Longest formatted message of Error_Fatal and VM_Error, terminator
// included; a longer one is cut.
constexpr int32_t kErrorMessageSize = 1024;

// Receives every formatted message of Error_Fatal. It shows the report
// and may end the process; when it returns, Error_Fatal returns too.
typedef void (*TErrorHandler)(const char* message);

// Installs the handler; null goes back to the error console alone.
void Errors_SetHandler(TErrorHandler handler);

// Reports an error code cannot recover from: the printf-style message,
// formatted and cut to kErrorMessageSize, goes to the handler (see
// Code/Code_Error.h for what the interpreter's handler does with it).
void Error_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every error is fatal: the options chunk's switch, which the options
// reader sets and the interpreter's report (Code/Code_Error.h) reads.
extern bool Error_AllFatal;
