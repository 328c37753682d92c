#include "Function/Function_GamepadMapping.h"

#include <string>

#include "Base/Console.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "IO/GamepadMapping.h"

namespace {

// The registered counts are not checked when a built-in is called; one
// given fewer arguments than it reads is refused whole.
bool ArgumentsMissing(int32_t given, int32_t needed)
{
    if (given >= needed) return false;
    const std::string message = std::string(Code_Function_CurrentName()) + "() - wrong number of arguments";
    Error_ShowRuntime(message.c_str(), false);
    return true;
}

} // namespace

// The result is left as the caller gave it, whether the line was taken or
// not.
void F_GamepadAddHardwareMappingFromString(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (ArgumentsMissing(argc, 1)) return;
    const char* line = ZQGetString(args, 0);
    if (line == nullptr) return;
    if (SGamepadMapping::CreateFromString(line) == nullptr)
        DebugConsole->Output("Unable to parse mapping string - %s\n", line);
}

void F_GamepadAddHardwareMappingFromFile(ScriptValue* result, CInstance*, CInstance*, int32_t argc,
                                         ScriptValue* args)
{
    *result = ScriptValue::FromReal(0.0);
    if (ArgumentsMissing(argc, 1)) return;
    const char* path = ZQGetString(args, 0);
    if (path == nullptr) return;
    *result = ScriptValue::FromReal(SGamepadMapping::CreateFromFile(path));
}

void F_GamepadGetHardwareMappings(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue_SetString(result, Gamepad_MappingsText().c_str());
}
