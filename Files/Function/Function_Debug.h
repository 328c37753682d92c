// The diagnostic built-ins: show_debug_message writes any value as a line
// of the runner's log, show_debug_overlay switches the frame-time overlay,
// and debug_event hands a command word to the runtime (memory total, the
// virtual machine's tracing and bad-reference handling, the collector's
// threading). Both texts also become tags of the frame for the debugger.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// The longest text written to the log in one piece; a longer message goes
// out in pieces of kDebugMessagePiece characters, the newline after the
// last.
constexpr int32_t kDebugMessageWhole = 1024;
constexpr int32_t kDebugMessagePiece = 1023;
// The debugger's tag kind of both texts.
constexpr int32_t kDebugMessageTagKind = 1;

// The built-ins, named F_ + the built-in's words capitalised.
void F_ShowDebugMessage(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ShowDebugOverlay(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DebugEvent(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// Puts back the switches debug_event writes and the command line does not:
// bad references reported, the collector's threading on.
void DebugBuiltins_Reset();
