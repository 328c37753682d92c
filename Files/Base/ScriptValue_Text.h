// The text form of the plain numeric values, as Code_ValueToString
// (Base/ScriptValue.h) writes it, for callers that want it in a buffer of
// their own rather than in a growing block.
#pragma once

#include <cstdint>

struct ScriptValue;

// Bytes the text form of a number needs at most, terminator included: the
// fixed two-place form of the largest double has 313 characters.
constexpr int32_t kScriptValueNumberTextSize = 320;

// The text form of a number, int32, int64 or bool value into `out`
// (kScriptValueNumberTextSize bytes), zero-terminated: its length, or -1,
// with nothing written, for any other kind.
int32_t ScriptValue_NumberText(const ScriptValue* value, char* out);
