#include "Function/Function_External.h"

#include <cstdio>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Extension/External_Call.h"

namespace {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

void Report(const char* message)
{
    Error_ShowRuntime(message, false);
}

// A call with fewer arguments than its form reads; `count` is the fixed
// form's number, or -1 for the general form.
void ReportWrongCount(const char* builtin, int32_t count)
{
    char message[96];
    if (count < 0)
        snprintf(message, sizeof message, "Wrong number of arguments to %s()", builtin);
    else
        snprintf(message, sizeof message, "Wrong number of arguments to %s%d()", builtin, count);
    Report(message);
}

bool IsTextCode(const ScriptValue* args, int32_t index)
{
    return ZQGetInt32(args, index) == kExternalTypeString;
}

// Hands a checked definition to the layer; the result is its id, or -1
// with the report.
void Define(ScriptValue* result, const ScriptValue* args, int32_t convention, int32_t count,
            const bool* textArguments, bool textResult)
{
    const int32_t id =
        External_Define(ZQGetString(args, 0), ZQGetString(args, 1), convention, count, textArguments, textResult);
    SetReal(result, id);
    if (id == -1) Report("Error defining an external function.");
}

// external_defineN: dll, name, the N type codes (none from 5 on, all
// reals), the result's type code; always the C calling convention.
void DefineFixed(ScriptValue* result, int32_t argc, const ScriptValue* args, int32_t count)
{
    SetReal(result, -1.0);
    const int32_t typeCount = count <= kExternalMaxMixedArguments ? count : 0;
    if (argc < typeCount + 3) {
        ReportWrongCount("external_define", count);
        return;
    }
    bool textArguments[kExternalMaxArguments] = {};
    for (int32_t i = 0; i < typeCount; ++i) textArguments[i] = IsTextCode(args, 2 + i);
    Define(result, args, 0, count, textArguments, IsTextCode(args, 2 + typeCount));
}

// external_callN: the id and N arguments, handed over as they stand. Too
// few arguments call nothing, as a count the definition does not have.
void CallFixed(ScriptValue* result, int32_t argc, ScriptValue* args, int32_t count)
{
    if (argc < count + 1) {
        SetReal(result, 0.0);
        return;
    }
    External_Call(ZQGetInt32(args, 0), count, args + 1, result);
}

}  // namespace

// dll, name, calltype, restype, argnumb, then argnumb type codes. Above 4
// arguments every non-zero code counts as a text and is refused, so a
// code the layer would read as a real (2, say) is refused too.
void F_ExternalDefine(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (argc <= 4 || int64_t(argc) != int64_t(ZQGetInt32(args, 4)) + 5) {
        ReportWrongCount("external_define", -1);
        return;
    }
    const int32_t count = argc - 5;
    if (count > kExternalMaxArguments) {
        Report("DLL functions can have at most 16 arguments");
        return;
    }
    bool textArguments[kExternalMaxArguments] = {};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = ZQGetInt32(args, 5 + i);
        if (count > kExternalMaxMixedArguments && code != 0) {
            Report("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        textArguments[i] = code == kExternalTypeString;
    }
    Define(result, args, ZQGetInt32(args, 2), count, textArguments, IsTextCode(args, 3));
}

// The layer leaves real 0 for an id it has not defined, a freed library and
// a count other than the definition's, which covers more arguments than any
// definition can take.
void F_ExternalCall(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 1) {
        SetReal(result, -1.0);
        ReportWrongCount("external_call", -1);
        return;
    }
    const int32_t id = ZQGetInt32(args, 0);
    if (id < 0) {
        SetReal(result, -1.0);
        return;
    }
    External_Call(id, argc - 1, args + 1, result);
}

// Only the path the library was opened by closes it: a plain file name as
// external_define was given matches nothing.
void F_ExternalFree(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 1) return;
    const char* path = ZQGetString(args, 0);
    if (path != nullptr) External_Free(path);
}

void F_ExternalDefine0(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 0); }
void F_ExternalDefine1(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 1); }
void F_ExternalDefine2(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 2); }
void F_ExternalDefine3(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 3); }
void F_ExternalDefine4(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 4); }
void F_ExternalDefine5(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 5); }
void F_ExternalDefine6(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 6); }
void F_ExternalDefine7(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 7); }
void F_ExternalDefine8(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { DefineFixed(r, n, a, 8); }
void F_ExternalCall0(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 0); }
void F_ExternalCall1(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 1); }
void F_ExternalCall2(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 2); }
void F_ExternalCall3(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 3); }
void F_ExternalCall4(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 4); }
void F_ExternalCall5(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 5); }
void F_ExternalCall6(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 6); }
void F_ExternalCall7(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 7); }
void F_ExternalCall8(ScriptValue* r, CInstance*, CInstance*, int32_t n, ScriptValue* a) { CallFixed(r, n, a, 8); }
