// The game's shaders: the assets of the data file's "SHDR" chunk, each
// compiled from its GLSL pair into a program of the program table, and the
// shader game code has set for drawing.
//
// Setting a shader takes effect through the vertex batch: what was batched
// is drawn first, the shader's program is requested and bound at the next
// flush, and the engine state the shader may read (the five matrices, the
// lights, the base texture stage) is uploaded to it. Selection runs
// none -> pending (Shader_Set) -> current (Shader_Apply); setting the
// current shader again does nothing unless a change is still flagged.
//
// Records point into the loaded data image for their texts and blobs;
// nothing of the image is copied. Main thread only.
#pragma once

#include <cstdint>

// The shader's GLSL pair: words 4 and 5 of the record, sources 2 and 3.
constexpr int32_t kShaderSourceCount = 8;
constexpr int32_t kShaderGlslVertex = 2;
constexpr int32_t kShaderGlslFragment = 3;
constexpr int32_t kShaderDataBlobs = 4;
constexpr int32_t kShaderFurtherBlobs = 2;

// The engine state a game shader may declare, by its uniform names.
enum EShaderAssetUniform {
    SHADER_ASSET_MATRICES,         // lc_Matrices
    SHADER_ASSET_LIGHTS_DIRECTION, // lc_Lights_Direction
    SHADER_ASSET_LIGHTS_POSRANGE,  // lc_Lights_PosRange
    SHADER_ASSET_LIGHTS_COLOUR,    // lc_Lights_Colour
    SHADER_ASSET_AMBIENT_COLOUR,   // lc_AmbientColour
    SHADER_ASSET_LIGHTING_ENABLED, // lc_LightingEnabled
    SHADER_ASSET_UNIFORM_COUNT
};

// One loaded shader record. Invariants: errorText is null exactly while
// the shader is good (its program linked); program is a program-table
// index or -1; uniforms[] hold uniform-table indices of that program or -1.
struct CShader {
    int32_t index;  // position in the shader table
    const char* name;
    uint32_t type;  // bits 0-30 of the record's type word
    const char* sources[kShaderSourceCount];  // (vertex, fragment) pairs; null for none
    // Precompiled data for other targets: kept, never used.
    const uint8_t* data[kShaderDataBlobs];
    uint32_t dataSizes[kShaderDataBlobs];
    const uint8_t* further[kShaderFurtherBlobs];
    char* errorText;  // owned: the compiler's or linker's log, or "Invalid shader"
    int32_t attributeCount;
    const char** attributeNames;  // owned array of pointers into the image
    int32_t program;
    // The texture stage of its lc_BaseTexture sampler, -1 when it has none;
    // 0 for a shader whose program failed, which draws with the built-in
    // programs.
    int32_t baseTextureStage;
    int32_t uniforms[SHADER_ASSET_UNIFORM_COUNT];
};

// ---------------------------------------------------------- the table ---

// "SHDR" (chunk data, size, start of file): frees the records of a
// previous load, then reads and compiles every record. False, with the
// table left empty and the reason on the error console, for an offset,
// count or text that does not lie inside the file.
bool Shader_LoadChunk(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
// Builds the shader's program and looks up its base stage and uniform
// indices; false (program -1) when compiling or linking failed.
bool Shader_Load(CShader* shader);
// The first shader with exactly that name, -1 when none.
int32_t Shader_Find(const char* name);
CShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();

// Every record freed, nothing selected, the batch back on the built-in
// base stage. The programs stay in the program table, released: the next
// "SHDR" chunk takes back those of the same sources and deletes the others.
// (A new load, the runner's shutdown, the tests' reset.)
void Shader_FreeAll();

// ----------------------------------------------------------- selection ---

// Records the shader (null: none) as pending.
void Shader_SetPending(CShader* shader);
// -1 selects no shader; another index outside the table is reported
// ("Illegal shader handle") and changes nothing. Applies at once when the
// shader differs from the current one or a change is still flagged.
void Shader_Set(int32_t index);
// Flushes the batch, then selects no shader as Shader_Set(-1) does.
void Shader_Reset();
// Makes the pending shader current: its program requested and bound, its
// uniforms of engine state uploaded.
void Shader_Apply();
CShader* Shader_GetPending();
bool Shader_ChangePending();
// The current shader (the one whose program is requested), null for none.
CShader* Shader_CurrentProgram();

// ---------------------------------------------------------- uniforms ---

// By uniform-table index of the current shader. Each does nothing and
// answers false when the index is negative or not below the uniform
// count, or when no shader with a program is current.

// One element of up to four values; n is cut to the uniform's components.
bool Shader_SetUniformInts(int32_t index, int32_t n, int32_t a, int32_t b, int32_t c, int32_t d);
bool Shader_SetUniformFloats4(int32_t index, int32_t n, float a, float b, float c, float d);
// count values: count / components vectors, or for a matrix uniform
// count / floats-per-element matrices.
bool Shader_SetUniformFloats(int32_t index, int32_t count, const float* values);
// As Shader_SetUniformFloats; the ints of a matrix uniform become floats.
bool Shader_SetUniformIntArray(int32_t index, int32_t count, const int32_t* values);
// count 4x4 matrices, for a uniform of four components only.
bool Shader_SetUniformMatrices(int32_t index, int32_t count, const float* values);

// ------------------------------------------------------- script lookups ---

// The uniform-table index of the shader's uniform of that name (the entry
// whose location OpenGL gives the name), -1 when there is none or the
// shader has no program.
int32_t Shader_GetUniformIndex(const CShader* shader, const char* name);
// The texture stage of the shader's 2D sampler of exactly that name, -1.
int32_t Shader_GetSamplerStage(const CShader* shader, const char* name);

// Registers the shader queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void Shader_RegisterAssetKind();
