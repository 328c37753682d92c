// The GPU-state built-ins (gpu_set_*, gpu_get_*, the state stack and the
// state maps) and the light getters registered beside them.
//
// The setters request values from the render-state manager, which sends
// them at the next batch flush; the getters read the requested values
// back, so a getter answers what its setter asked for even before anything
// was drawn. Every built-in checks the argument count it was given and
// reports a wrong one with its own text, not fatal, keeping its default
// result. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// Adds the 76 state names in their order (data files with the version-2
// flag only): setters, getters, then the stack and the state maps.
void Function_GPU_RegisterState();

// The light getters: the ambient colour word, one light's seven values and
// the lighting switch, from the shader light set.
void F_DrawLightGetAmbient(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                           ScriptValue* arguments);
void F_DrawLightGet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
void F_DrawGetLighting(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
