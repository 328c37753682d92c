/*
 * Lets game code add controller mappings, from a line of text or from a file, and read the current
 * set back as text, with SGamepadMapping doing the parsing.
 */
#include "Function/Function_GamepadMapping.h"

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "IO/GamepadMapping.h"
#include "Platform/Console.h"

// The result is left as the caller gave it, whether the line was taken or
// not.
void F_GamepadAddHardwareMappingFromString(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!ZQArgumentsGiven(argc, 1)) return;
    const char* line = ZQGetString(args, 0);
    if (line == nullptr) return;
    // The returned mapping is only tested for null, and is neither kept nor released here.
    if (SGamepadMapping::CreateFromString(line) == nullptr)
        DebugConsole->Output("Unable to parse mapping string - %s\n", line);
}

void F_GamepadAddHardwareMappingFromFile(ScriptValue* result, CInstance*, CInstance*, int32_t argc,
                                         ScriptValue* args)
{
    *result = ScriptValue::FromReal(0.0);
    // The 0 is already in place, so a wrong count or a missing path answers like a file that gave
    // 0.
    if (!ZQArgumentsGiven(argc, 1)) return;
    const char* path = ZQGetString(args, 0);
    if (path == nullptr) return;
    *result = ScriptValue::FromReal(SGamepadMapping::CreateFromFile(path));
}

void F_GamepadGetHardwareMappings(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue_SetString(result, Gamepad_MappingsText().c_str());
}
