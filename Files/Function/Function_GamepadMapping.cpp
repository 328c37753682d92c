#include "Function/Function_GamepadMapping.h"

void F_GamepadAddHardwareMappingFromString(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_GamepadAddHardwareMappingFromFile(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_GamepadGetHardwareMappings(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
