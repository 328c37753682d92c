#include "Function/Function_Shader.h"

#include <cstdint>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Matrix.h"

namespace {

constexpr int32_t kMatrixFloats = 16;
constexpr int32_t kMostUniformValues = 4;

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The shader argument 0 names, or null after "Illegal shader handle".
CShader* ShaderArgument(const ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return nullptr;
    CShader* shader = Shader_Get(index);
    if (shader == nullptr) Error_ShowRuntime("Illegal shader handle", false);
    return shader;
}

// The texture a texture argument names: a texture id or a texture-page
// handle, through the one handle check. Anything else names no texture
// (null: the white texture).
GLTexture* TextureArgument(const ScriptValue* args, int32_t index)
{
    STextureHandle resolved;
    return Texture_ResolveHandle(ZQGetPtrOrInt(args, index), &resolved) ? Texture_GetGLTexture(resolved.id)
                                                                        : nullptr;
}

// ============================================================= selection

void F_ShaderSet(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejected()) Shader_Set(index);
}

void F_ShaderGetName(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    const CShader* shader = Shader_Get(index);
    if (shader == nullptr) {
        Error_Fatal("Illegal shader index %d", index);
        return;
    }
    ScriptValue_CreateString(result, shader->name != nullptr ? shader->name : "");
}

void F_ShaderReset(ScriptValue*, ScriptValue*)
{
    Shader_Reset();
}

void F_ShaderCurrent(ScriptValue* result, ScriptValue*)
{
    const CShader* pending = Shader_GetPending();
    SetReal(result, pending != nullptr ? pending->index : -1);
}

// shader_get_uniform and shader_get_sampler_index: -1 unless the shader's
// program has the name.
template <int32_t (*Lookup)(const CShader*, const char*)>
void F_ShaderLookup(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    const char* name = ZQGetString(args, 1);
    if (const CShader* shader = ShaderArgument(args)) SetReal(result, Lookup(shader, name));
}

void F_ShaderIsCompiled(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, 0.0);
    if (const CShader* shader = ShaderArgument(args)) SetReal(result, shader->errorText == nullptr ? 1.0 : 0.0);
}

// Shaders are always available: this platform draws everything through
// programs.
void F_ShadersAreSupported(ScriptValue* result, ScriptValue*)
{
    SetReal(result, 1.0);
}

// ============================================================== uniforms

// Values reach the program of the shader that is set: what was batched is
// drawn with the old values first, then a pending change is applied.
void PrepareUniformUpload()
{
    Batch_Flush();
    if (Shader_ChangePending()) Shader_Apply();
}

int32_t IntValue(const ScriptValue* args, int32_t index)
{
    return ZQGetInt32(args, index);
}

float FloatValue(const ScriptValue* args, int32_t index)
{
    return ZQGetFloat(args, index);
}

// shader_set_uniform_i and shader_set_uniform_f: the handle, then one to
// four values forming one element.
template <typename T, T (*Value)(const ScriptValue*, int32_t), bool (*Set)(int32_t, int32_t, T, T, T, T)>
void F_ShaderSetUniformValues(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    const int32_t handle = ZQGetInt32(args, 0);
    const int32_t n = argumentCount - 1 < kMostUniformValues ? argumentCount - 1 : kMostUniformValues;
    T values[kMostUniformValues] = {};
    for (int32_t i = 0; i < n; ++i) values[i] = Value(args, i + 1);
    if (ZQArgumentsRejected()) return;
    PrepareUniformUpload();
    if (n > 0) Set(handle, n, values[0], values[1], values[2], values[3]);
}

// The first row of argument 1, holding at least `minimum` elements; null
// after the report of what is wrong.
const ArrayRow* ArrayArgument(const ScriptValue* args, int32_t minimum)
{
    if (args[1].Kind() != KIND_ARRAY) {
        Error_ShowRuntime("Illegal argument type", false);
        return nullptr;
    }
    const RefCountedArray* record = args[1].arr;
    if (record == nullptr || record->rowCount < 1 || record->rows == nullptr || record->rows[0].length < minimum) {
        Error_ShowRuntime("Illegal array count", false);
        return nullptr;
    }
    return &record->rows[0];
}

// The first `count` elements of the row, each read by Value.
template <typename T, T (*Value)(const ScriptValue*, int32_t)>
std::vector<T> RowValues(const ArrayRow& row, int32_t count)
{
    std::vector<T> values(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) values[size_t(i)] = Value(row.elements, i);
    return values;
}

// shader_set_uniform_i_array and shader_set_uniform_f_array.
template <typename T, T (*Value)(const ScriptValue*, int32_t), bool (*Set)(int32_t, int32_t, const T*)>
void F_ShaderSetUniformArray(ScriptValue*, ScriptValue* args)
{
    const int32_t handle = ZQGetInt32(args, 0);
    PrepareUniformUpload();
    const ArrayRow* row = ArrayArgument(args, 1);
    if (row == nullptr) return;
    const std::vector<T> values = RowValues<T, Value>(*row, row->length);
    if (!ZQArgumentsRejected()) Set(handle, row->length, values.data());
}

void F_ShaderSetUniformMatrix(ScriptValue*, ScriptValue* args)
{
    const int32_t handle = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    PrepareUniformUpload();
    float world[kMatrixFloats];
    Graphics_GetMatrix(MATRIX_WORLD, world);
    Shader_SetUniformMatrices(handle, 1, world);
}

// Whole matrices only: elements past the last multiple of 16 are ignored.
void F_ShaderSetUniformMatrixArray(ScriptValue*, ScriptValue* args)
{
    const int32_t handle = ZQGetInt32(args, 0);
    PrepareUniformUpload();
    const ArrayRow* row = ArrayArgument(args, kMatrixFloats);
    if (row == nullptr) return;
    const int32_t count = row->length - row->length % kMatrixFloats;
    const std::vector<float> values = RowValues<float, FloatValue>(*row, count);
    if (!ZQArgumentsRejected()) Shader_SetUniformMatrices(handle, count / kMatrixFloats, values.data());
}

// ============================================================== textures

// Stages outside 0-7 bind nothing.
void F_TextureSetStage(ScriptValue*, ScriptValue* args)
{
    const int32_t stage = ZQGetInt32(args, 0);
    GLTexture* texture = TextureArgument(args, 1);
    if (ZQArgumentsRejected()) return;
    Batch_Flush();
    GLTexture_SetStage(stage, texture);
}

// 1 / the texture's width or height in pixels; 1 for no texture.
template <int32_t GLTexture::*Size>
void F_TextureGetTexelSize(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, 1.0);
    const GLTexture* texture = TextureArgument(args, 0);
    if (texture != nullptr && texture->*Size > 0) SetReal(result, 1.0 / double(texture->*Size));
}

// ========================================================== registration

#define SHADER(name, body, needed, count) {name, ZQBuiltin<body, needed>, count, false}

const SBuiltinRow kShaderBuiltins[] = {
    SHADER("shader_set", F_ShaderSet, 1, 1),
    SHADER("shader_get_name", F_ShaderGetName, 1, 1),
    // Registered with one argument, which it never reads.
    SHADER("shader_reset", F_ShaderReset, 0, 1),
    SHADER("shader_current", F_ShaderCurrent, 0, 0),
    SHADER("shader_get_uniform", F_ShaderLookup<Shader_GetUniformIndex>, 2, 2),
    SHADER("shader_get_sampler_index", F_ShaderLookup<Shader_GetSamplerStage>, 2, 2),
    SHADER("shader_set_uniform_i", (F_ShaderSetUniformValues<int32_t, IntValue, Shader_SetUniformInts>), 1,
           kArgCountAny),
    SHADER("shader_set_uniform_i_array", (F_ShaderSetUniformArray<int32_t, IntValue, Shader_SetUniformIntArray>), 2,
           2),
    SHADER("shader_set_uniform_f", (F_ShaderSetUniformValues<float, FloatValue, Shader_SetUniformFloats4>), 1,
           kArgCountAny),
    SHADER("shader_set_uniform_f_array", (F_ShaderSetUniformArray<float, FloatValue, Shader_SetUniformFloats>), 2, 2),
    SHADER("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1, 1),
    SHADER("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2, 2),
    SHADER("shader_is_compiled", F_ShaderIsCompiled, 1, 1),
    SHADER("shaders_are_supported", F_ShadersAreSupported, 0, 0),
    SHADER("texture_set_stage", F_TextureSetStage, 2, 2),
    SHADER("texture_get_texel_width", F_TextureGetTexelSize<&GLTexture::width>, 1, 1),
    SHADER("texture_get_texel_height", F_TextureGetTexelSize<&GLTexture::height>, 1, 1),
};

#undef SHADER

}  // namespace

void InitShaderFunctions()
{
    Code_Function_AddRows(kShaderBuiltins);
}
