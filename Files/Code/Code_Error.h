// Error reports of code that runs without an interpreter frame: the value
// operators, array access and conversions raise their fixed texts here.
//
// Only what the runtime core needs so far: the report is written on the
// error console and kept as the last error, and the call returns. Framing
// the text with the game's context and ending the game belong to the
// runtime-error report.
#pragma once

// Formats a printf-style message (cut to 1023 characters), writes it on the
// error console after "FATAL " and keeps it as the last error. Returns.
void Error_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last error kept, or the empty text when there is none.
const char* Error_GetLastError();
// Forgets the last error.
void Error_ClearLastError();
