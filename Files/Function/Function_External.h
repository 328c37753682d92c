// The native-call built-ins: game code defines a function of a native
// library (file, symbol, calling convention, result and argument types) and
// calls it by the id it got back. The definitions, the loading and the call
// itself belong to the native-call layer (Extension/External_Call.h); these
// built-ins map the script's type codes onto the layer's text flags and
// enforce the argument limits with their messages.
//
// Type codes: 1 (ty_string) is a text, anything else a real (ty_real is 0).
// The fixed forms external_defineN and external_callN take exactly N
// arguments; external_define5 to 8 take reals only.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// The type code that makes an argument or result a text.
constexpr int32_t kExternalTypeString = 1;

// The built-ins, named F_ + the built-in's words capitalised.
void F_ExternalDefine(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalFree(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine0(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine1(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine2(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine3(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine4(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine5(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine6(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine7(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalDefine8(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall0(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall1(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall2(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall3(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall4(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall5(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall6(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall7(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ExternalCall8(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
