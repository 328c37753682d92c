#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"

#include <cstring>
#include <vector>

#include "Code/Code_Assets.h"
#include "Code/Code_Error.h"
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"

namespace {

// Record layout, 32-bit words at these byte offsets from the record's
// start: name, type, the eight source offsets, the attribute count n and
// n name offsets; with
// bit 31 of the type, the extension follows: a version, from version 1
// four (offset, size) pairs of precompiled data, from version 2 two
// further offsets.
constexpr uint32_t kExtensionBit = 0x80000000u;
constexpr uint32_t kNameAt = 0;
constexpr uint32_t kTypeAt = 4;
constexpr uint32_t kSourcesAt = 8;
constexpr uint32_t kAttributeCountAt = 40;
constexpr uint32_t kFixedRecordBytes = 44;
constexpr uint32_t kDataPairsVersion = 1;
constexpr uint32_t kFurtherVersion = 2;
// The extension's length by version: the version word, then the four
// pairs, then the two offsets.
constexpr uint32_t kVersionBytes = 4;
constexpr uint32_t kDataPairsBytes = kVersionBytes + 8 * kShaderDataBlobs;
constexpr uint32_t kFurtherBytes = kDataPairsBytes + 4 * kShaderFurtherBlobs;

constexpr const char* kAssetUniformNames[SHADER_ASSET_UNIFORM_COUNT] = {
    "lc_Matrices", "lc_Lights_Direction", "lc_Lights_PosRange",
    "lc_Lights_Colour", "lc_AmbientColour", "lc_LightingEnabled",
};
constexpr const char* kBaseTextureSampler = "lc_BaseTexture";
constexpr int32_t kBuiltinBaseTextureStage = 0;
constexpr const char* kInvalidShader = "Invalid shader";
constexpr float kByteToUnit = 1.0f / 255.0f;

CShader** g_shaders = nullptr;
int32_t g_shaderCount = 0;
CShader* g_pending = nullptr;
CShader* g_current = nullptr;
bool g_changePending = false;

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// The record's program stays linked for a load of the same sources; see
// ShaderManager_ReleaseProgram.
void FreeShader(CShader* shader)
{
    if (shader->program >= 0) ShaderManager_ReleaseProgram(shader->program);
    MemoryManager_Free(shader->errorText);
    MemoryManager_Free(shader->attributeNames);
    MemoryManager_Free(shader);
}

// A fresh record at the end of the table; null when no memory is left.
CShader* AppendShader()
{
    void* grown =
        MemoryManager_Realloc(g_shaders, uint64_t(g_shaderCount + 1) * sizeof(CShader*), __FILE__, __LINE__);
    if (grown == nullptr) return nullptr;
    g_shaders = static_cast<CShader**>(grown);
    auto* shader = static_cast<CShader*>(MemoryManager_Alloc(sizeof(CShader), __FILE__, __LINE__, true));
    if (shader == nullptr) return nullptr;
    shader->index = g_shaderCount;
    shader->program = -1;
    shader->baseTextureStage = kBuiltinBaseTextureStage;
    for (int32_t& uniform : shader->uniforms) uniform = -1;
    g_shaders[g_shaderCount++] = shader;
    return shader;
}

// ------------------------------------------------------------ reading ---

// The kept blobs of the extension at file offset `at`. An offset of 0
// names no blob; any other must lie inside the file with its size.
void ReadExtension(CDataImage& image, uint32_t at, CShader* shader)
{
    const uint32_t version = image.U32(at);
    const uint32_t length =
        version >= kFurtherVersion ? kFurtherBytes : version >= kDataPairsVersion ? kDataPairsBytes : kVersionBytes;
    if (image.Bytes(at, length) == nullptr) return;
    if (version >= kDataPairsVersion) {
        for (uint32_t k = 0; k < uint32_t(kShaderDataBlobs); ++k) {
            const uint32_t offset = image.U32(at + kVersionBytes + 8 * k);
            shader->dataSizes[k] = image.U32(at + kVersionBytes + 4 + 8 * k);
            shader->data[k] = offset != 0 ? image.Bytes(offset, shader->dataSizes[k]) : nullptr;
        }
    }
    if (version >= kFurtherVersion) {
        for (uint32_t k = 0; k < uint32_t(kShaderFurtherBlobs); ++k) {
            const uint32_t offset = image.U32(at + kDataPairsBytes + 4 * k);
            shader->further[k] = offset != 0 ? image.Bytes(offset, 0) : nullptr;
        }
    }
}

// The record at file offset `at`. Every word, text and blob it names is
// checked against the file; the first that is not inside it fails the
// image, and the caller drops the whole chunk.
void ReadRecord(CDataImage& image, uint32_t at, CShader* shader)
{
    // Checked whole first, so the word offsets below cannot wrap.
    if (image.Bytes(at, kFixedRecordBytes) == nullptr) return;
    shader->name = image.String(image.U32(at + kNameAt));
    const uint32_t type = image.U32(at + kTypeAt);
    shader->type = type & ~kExtensionBit;
    for (uint32_t s = 0; s < uint32_t(kShaderSourceCount); ++s)
        shader->sources[s] = image.String(image.U32(at + kSourcesAt + 4 * s));
    const uint32_t count = image.CountedTable(at + kAttributeCountAt, 4);
    if (image.Failed()) return;
    if (count > 0) {
        shader->attributeNames = static_cast<const char**>(
            MemoryManager_Alloc(uint64_t(count) * sizeof(const char*), __FILE__, __LINE__, true));
        if (shader->attributeNames == nullptr) return;
        shader->attributeCount = int32_t(count);
    }
    const uint32_t names = at + kFixedRecordBytes;
    for (uint32_t i = 0; i < count; ++i) shader->attributeNames[i] = image.String(image.U32(names + 4 * i));
    const uint32_t extension = names + 4 * count;
    if ((type & kExtensionBit) != 0) ReadExtension(image, extension, shader);
}

// ------------------------------------------------------ program lookups ---

// The shader's linked program while its OpenGL objects exist; null for a
// shader that failed, or after the context's programs were deleted.
GLShaderProgram* LinkedProgram(const CShader* shader)
{
    if (shader == nullptr || !GL_EntryPointsLoaded()) return nullptr;
    GLShaderProgram* program = ShaderManager_GetProgram(shader->program);
    return program != nullptr && program->program != kGLNoName ? program : nullptr;
}

// The uniform-table entry `index` of the current shader, or null.
const GLShaderUniform* CurrentUniform(int32_t index)
{
    const GLShaderProgram* program = LinkedProgram(g_current);
    if (program == nullptr || index < 0 || index >= program->uniformCount) return nullptr;
    return &program->uniforms[index];
}

// ------------------------------------------------------------- uploads ---

// One element of the first n of four values; the unused ones are 0.
template <typename T, void (*Send)(int32_t, int32_t, int32_t, const T*)>
bool SetOneElement(int32_t index, int32_t n, const T (&given)[4])
{
    const GLShaderUniform* uniform = CurrentUniform(index);
    if (uniform == nullptr) return false;
    if (n > uniform->components) n = uniform->components;
    if (n < 1) return true;
    T values[4] = {};
    for (int32_t i = 0; i < n; ++i) values[i] = given[i];
    Send(uniform->location, n, 1, values);
    return true;
}

// count / floats-per-element matrices of a matrix uniform.
void SendMatrices(const GLShaderUniform* uniform, int32_t count, const float* values)
{
    if (uniform->floatsPerElement <= 0) return;
    const int32_t matrices = count / uniform->floatsPerElement;
    if (matrices > 0) GLShader_SetUniformMatrixv(uniform->location, uniform->columns, matrices, values);
}

bool IsMatrix(const GLShaderUniform* uniform)
{
    return uniform->columns >= 2;
}

void UploadMatrices(const float* block)
{
    if (g_current == nullptr) return;
    Shader_SetUniformMatrices(g_current->uniforms[SHADER_ASSET_MATRICES], MATRICES_MAX, block);
}

// The shader light set, as a game shader's light uniforms take it: each
// light's colour scaled by its enabled value, so an off light adds nothing.
void UploadLights(const CShader* shader)
{
    const uint32_t ambient = ShaderLights.ambient;
    Shader_SetUniformFloats4(shader->uniforms[SHADER_ASSET_AMBIENT_COLOUR], 4, float(ambient & 0xFF) * kByteToUnit,
                             float((ambient >> 8) & 0xFF) * kByteToUnit, float((ambient >> 16) & 0xFF) * kByteToUnit,
                             float(ambient >> 24) * kByteToUnit);
    Shader_SetUniformFloats(shader->uniforms[SHADER_ASSET_LIGHTS_DIRECTION], 4 * kLightCount,
                            &ShaderLights.direction[0][0]);
    float colours[kLightCount][4];
    for (int32_t i = 0; i < kLightCount; ++i)
        for (int32_t k = 0; k < 4; ++k) colours[i][k] = ShaderLights.colour[i][k] * ShaderLights.enabled[i];
    Shader_SetUniformFloats(shader->uniforms[SHADER_ASSET_LIGHTS_COLOUR], 4 * kLightCount, &colours[0][0]);
    Shader_SetUniformFloats(shader->uniforms[SHADER_ASSET_LIGHTS_POSRANGE], 4 * kLightCount,
                            &ShaderLights.position[0][0]);
    Shader_SetUniformInts(shader->uniforms[SHADER_ASSET_LIGHTING_ENABLED], 1, ShaderLights.lighting ? 1 : 0, 0, 0, 0);
}

}  // namespace

// ============================================================ the table

bool Shader_LoadChunk(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    Shader_FreeAll();
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t record = body.U32(4 + 4 * i);
        if (record == 0) continue;
        CShader* shader = AppendShader();
        if (shader == nullptr) {
            Shader_FreeAll();
            return false;
        }
        ReadRecord(image, record, shader);
    }
    if (!image.Report("shader chunk")) {
        Shader_FreeAll();
        return false;
    }
    for (int32_t i = 0; i < g_shaderCount; ++i) {
        CShader* shader = g_shaders[i];
        if (Shader_Load(shader) || shader->errorText != nullptr) continue;
        DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             shader->name != nullptr ? shader->name : "");
        shader->errorText = CopyText(kInvalidShader);
    }
    // The previous load's programs that no shader of this one took back.
    ShaderManager_DropReleased();
    return true;
}

bool Shader_Load(CShader* shader)
{
    MemoryManager_Free(shader->errorText);
    shader->errorText = nullptr;
    shader->program =
        ShaderManager_AddProgram(shader->sources[kShaderGlslVertex], shader->sources[kShaderGlslFragment],
                                 &shader->errorText, shader->attributeCount, shader->attributeNames);
    if (shader->program < 0) return false;
    shader->baseTextureStage = Shader_GetSamplerStage(shader, kBaseTextureSampler);
    for (int32_t u = 0; u < SHADER_ASSET_UNIFORM_COUNT; ++u)
        shader->uniforms[u] = Shader_GetUniformIndex(shader, kAssetUniformNames[u]);
    return true;
}

int32_t Shader_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_shaderCount; ++i)
        if (g_shaders[i]->name != nullptr && std::strcmp(g_shaders[i]->name, name) == 0) return i;
    return -1;
}

CShader* Shader_Get(int32_t index)
{
    return Shader_Exists(index) ? g_shaders[index] : nullptr;
}

bool Shader_Exists(int32_t index)
{
    return index >= 0 && index < g_shaderCount;
}

int32_t Shader_Count()
{
    return g_shaderCount;
}

void Shader_FreeAll()
{
    // A game shader's program may still be bound; the built-in programs
    // take over at the next flush.
    if (g_current != nullptr) ShaderManager_RequestProgram(-1);
    for (int32_t i = 0; i < g_shaderCount; ++i) FreeShader(g_shaders[i]);
    MemoryManager_Free(g_shaders);
    g_shaders = nullptr;
    g_shaderCount = 0;
    g_pending = g_current = nullptr;
    g_changePending = false;
    Batch_SetBaseTextureStage(kBuiltinBaseTextureStage);
}

// ========================================================== selection

void Shader_SetPending(CShader* shader)
{
    if (shader == g_pending) return;
    g_changePending = shader != g_current;
    g_pending = shader;
}

void Shader_Set(int32_t index)
{
    CShader* shader = nullptr;
    if (index != -1) {
        shader = Shader_Get(index);
        if (shader == nullptr) {
            Error_ShowRuntime("Illegal shader handle", false);
            return;
        }
    }
    Shader_SetPending(shader);
    if (g_pending != g_current || g_changePending) Shader_Apply();
}

void Shader_Reset()
{
    Batch_Flush();
    Shader_Set(-1);
}

void Shader_Apply()
{
    Batch_Flush();
    g_changePending = false;
    g_current = g_pending;
    ShaderManager_RequestProgram(g_current != nullptr ? g_current->program : -1);
    if (g_current == nullptr) {
        Batch_SetBaseTextureStage(kBuiltinBaseTextureStage);
        return;
    }
    // Binds the program now, so every upload below reaches it; a shader
    // that failed has no program and takes no upload.
    Batch_Flush();
    Graphics_SetMatrixUploader(UploadMatrices);
    UploadMatrices(Graphics_GetMatrixBlock());
    Batch_SetBaseTextureStage(g_current->baseTextureStage);
    UploadLights(g_current);
}

CShader* Shader_GetPending()
{
    return g_pending;
}

bool Shader_ChangePending()
{
    return g_changePending;
}

CShader* Shader_CurrentProgram()
{
    return g_current;
}

// ============================================================ uniforms

bool Shader_SetUniformInts(int32_t index, int32_t n, int32_t a, int32_t b, int32_t c, int32_t d)
{
    return SetOneElement<int32_t, GLShader_SetUniformIntv>(index, n, {a, b, c, d});
}

bool Shader_SetUniformFloats4(int32_t index, int32_t n, float a, float b, float c, float d)
{
    return SetOneElement<float, GLShader_SetUniformFloatv>(index, n, {a, b, c, d});
}

bool Shader_SetUniformFloats(int32_t index, int32_t count, const float* values)
{
    const GLShaderUniform* uniform = CurrentUniform(index);
    if (uniform == nullptr || values == nullptr) return false;
    if (IsMatrix(uniform)) {
        SendMatrices(uniform, count, values);
        return true;
    }
    const int32_t elements = count / uniform->components;
    if (elements > 0) GLShader_SetUniformFloatv(uniform->location, uniform->components, elements, values);
    return true;
}

bool Shader_SetUniformIntArray(int32_t index, int32_t count, const int32_t* values)
{
    const GLShaderUniform* uniform = CurrentUniform(index);
    if (uniform == nullptr || values == nullptr || count < 0) return false;
    if (IsMatrix(uniform)) {
        const std::vector<float> floats(values, values + count);
        SendMatrices(uniform, count, floats.data());
        return true;
    }
    const int32_t elements = count / uniform->components;
    if (elements > 0) GLShader_SetUniformIntv(uniform->location, uniform->components, elements, values);
    return true;
}

bool Shader_SetUniformMatrices(int32_t index, int32_t count, const float* values)
{
    const GLShaderUniform* uniform = CurrentUniform(index);
    if (uniform == nullptr || values == nullptr || uniform->components != 4) return false;
    if (count > 0) GLShader_SetUniformMatrixv(uniform->location, 4, count, values);
    return true;
}

// ====================================================== script lookups

int32_t Shader_GetUniformIndex(const CShader* shader, const char* name)
{
    const GLShaderProgram* program = LinkedProgram(shader);
    if (program == nullptr || name == nullptr || program->uniformCount == 0) return -1;
    const GLint location = glGetUniformLocation(program->program, name);
    if (location == -1) return -1;
    for (int32_t i = 0; i < program->uniformCount; ++i)
        if (program->uniforms[i].location == location) return i;
    return -1;
}

int32_t Shader_GetSamplerStage(const CShader* shader, const char* name)
{
    const GLShaderProgram* program = LinkedProgram(shader);
    if (program == nullptr || name == nullptr) return -1;
    for (int32_t i = 0; i < program->samplerCount; ++i) {
        const GLShaderSampler& sampler = program->samplers[i];
        if (sampler.name != nullptr && std::strcmp(sampler.name, name) == 0) return sampler.stage;
    }
    return -1;
}

namespace {

const char* ShaderName(int32_t index)
{
    const CShader* shader = Shader_Get(index);
    return shader != nullptr ? shader->name : nullptr;
}

}  // namespace

void Shader_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_SHADER, SAssetKind{Shader_Count, Shader_Exists, ShaderName, Shader_Find});
}
