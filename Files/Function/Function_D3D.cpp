#include "Function/Function_D3D.h"

void Function_D3D_RegisterClassic() {}

void F_D3dLightDefineAmbient(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_D3dLightDefineDirection(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_D3dLightDefinePoint(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_D3dLightEnable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_D3dSetLighting(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
