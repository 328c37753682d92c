#include "Function/Function_3D.h"

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Debug/DebugLink.h"
#include "Function/Function_D3D.h"
#include "Function/Function_GPU.h"
#include "Function/Function_Matrix.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Option/Options.h"
#include "Support/RunSwitches.h"

namespace {

constexpr float kInitialPlaneNormal = -99999.0f;
// The debugger's tag kind for texture events.
constexpr int32_t kTextureTagKind = 4;

// ============================================================ flushing

void F_DrawFlush(ScriptValue* result, ScriptValue*)
{
    *result = ScriptValue::FromReal(0.0);
    Batch_Flush();
}

// Textures holding an uploaded 32-bit image keep their OpenGL objects; the
// others upload again when next drawn.
void F_DrawTextureFlush(ScriptValue* result, ScriptValue*)
{
    *result = ScriptValue::FromReal(0.0);
    Batch_Flush();
    Texture_FlushAll(false);
    if (Run_NewFormat && !DebugDisabled) Debug_AddTag(kTextureTagKind, "Flushed all textures");
}

const SBuiltinRow kFlushBuiltins[] = {
    {"draw_texture_flush", ZQBuiltin<F_DrawTextureFlush, 0>, 0, false},
    {"draw_flush", ZQBuiltin<F_DrawFlush, 0>, 0, false},
};

// The light built-ins under the names of data files with the version-2
// flag: the classic functions, then the getters.
const SBuiltinRow kLightBuiltins[] = {
    {"draw_light_define_ambient", F_D3dLightDefineAmbient, 1, true},
    {"draw_light_define_direction", F_D3dLightDefineDirection, 5, true},
    {"draw_light_define_point", F_D3dLightDefinePoint, 6, true},
    {"draw_light_enable", F_D3dLightEnable, 2, true},
    {"draw_set_lighting", F_D3dSetLighting, 1, true},
    {"draw_light_get_ambient", ZQBuiltin<F_DrawLightGetAmbient, 0>, 0, true},
    {"draw_light_get", ZQBuiltin<F_DrawLightGet, 0>, 1, true},
    {"draw_get_lighting", ZQBuiltin<F_DrawGetLighting, 0>, 0, true},
};

// The planes are zero-initialised before any dynamic initialiser runs, so
// this may set them from here whatever the order of initialisation.
[[maybe_unused]] const bool s_staticInit = (Functions3D_StaticInit(), true);

} // namespace

void Init3DFunctions()
{
    if (!Run_NewFormat) Function_D3D_RegisterClassic();
    Function_Matrix_Register();
    Code_Function_AddRows(kFlushBuiltins);
    if (!Run_NewFormat) return;
    Graphics_SetDrawColourAlpha(0xFF, 0xFF, 0xFF, 1.0f);
    Function_Matrix_RegisterStack();
    Function_GPU_RegisterState();
    Code_Function_AddRows(kLightBuiltins);
    MatrixStack_Clear();
}

void Functions3D_StaticInit()
{
    for (float* plane : FrustumPlanes) {
        plane[0] = plane[1] = plane[2] = kInitialPlaneNormal;
        plane[3] = 0.0f;
    }
}

void Functions3D_Reset()
{
    MatrixStack = {};
    Functions3D_StaticInit();
}
