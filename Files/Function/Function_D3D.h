// The classic 3D interface's built-ins (d3d_*), with the two alpha-blend
// switches registered beside them, for data files without the version-2
// flag; the 3D registration adds them in its first step.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// Adds the 89 classic names in their order, each with its count and flag.
void Function_D3D_RegisterClassic();

// The light built-ins, which newer data files also get under their
// draw_light_ names.
void F_D3dLightDefineAmbient(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_D3dLightDefineDirection(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_D3dLightDefinePoint(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_D3dLightEnable(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
void F_D3dSetLighting(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* arguments);
