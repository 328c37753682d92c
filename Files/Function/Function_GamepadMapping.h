// The controller-mapping built-ins, registered with the other gamepad
// built-ins: gamepad_add_hardware_mapping_from_string (1),
// gamepad_add_hardware_mapping_from_file (1), gamepad_get_hardware_mappings (0).
#pragma once

#include <cstdint>

struct ScriptValue;
class CInstance;

// Never writes the result, so a script cannot learn from it whether the line was parsed.
void F_GamepadAddHardwareMappingFromString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                           ScriptValue* args);
// Answers with the number CreateFromFile returns, or 0 when the count or the path is missing.
void F_GamepadAddHardwareMappingFromFile(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                         ScriptValue* args);
// Ignores its arguments and answers with a string.
void F_GamepadGetHardwareMappings(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                  ScriptValue* args);
