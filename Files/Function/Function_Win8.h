// Built-in names of another platform's shell (live tiles, the app bar,
// sharing, the settings charm, search, secondary tiles), registered so
// that games using them run: each call logs that the feature is not
// supported and answers 0.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// Adds the 33 names, all to F_Win8Unsupported.
void InitWin8Functions();

// Writes "Windows8 functionality not supported" on the debug console;
// result 0.
void F_Win8Unsupported(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
