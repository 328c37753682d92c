// GL shader programs: the one table of every GLSL program, built-in or from
// the game's shader assets.
//
// A program is compiled and linked from a vertex and a fragment source. At
// link time the standard attribute locations, the engine's built-in uniform
// locations, the sampler table (every 2D sampler on a texture stage of its
// own, lc_BaseTexture always on stage 0) and the uniform table (the handle
// space game code addresses uniforms by) are recorded, so draws only use
// stored locations. A shader asset's declared attributes are mapped to
// vertex-format usages so the vertex batch can bind format elements to them.
//
// Binding is deferred: requests only record which program is wanted, and
// the vertex batch's flush commits the request, so several changes between
// two draws bind once. Invariant: the current index names the program
// OpenGL has bound (-1: none of the table's user programs).
//
// A game's shader assets release their programs when the game's shaders are
// freed. A released program keeps its OpenGL objects: the next load that
// asks for the very same sources and declared attributes gets it back at
// the same index, with every uniform put back to the value it had right
// after linking, instead of compiling and linking again. The released
// programs no new load took back are deleted and their slots reused.
// Built-in programs are never released; the table lives until shutdown.
// Main thread only, with the OpenGL context current.
#pragma once

#include <cstdint>

// A shader or program name that is not (or no longer) an OpenGL object.
constexpr uint32_t kGLNoName = 0xFFFFFFFFu;
// Longest active uniform name read back, terminator included.
constexpr int32_t kGLShaderNameLength = 128;

struct GLShaderSampler {
    char* name;  // own copy
    int32_t location;
    int32_t stage;
};

struct GLShaderUniform {
    char* name;  // own copy
    int32_t location;
    uint32_t type;             // the OpenGL type
    int32_t components;        // per column, 1-4
    int32_t columns;           // 2-4 for the float matrices, else 1
    int32_t floatsPerElement;  // components x columns
    int32_t arraySize;
};

// The standard attributes, in the order of their slots.
enum EShaderAttribute {
    SHADER_ATTRIBUTE_POSITION,  // in_Position
    SHADER_ATTRIBUTE_NORMAL,    // in_Normal
    SHADER_ATTRIBUTE_TEXCOORD,  // in_TextureCoord
    SHADER_ATTRIBUTE_COLOUR,    // in_Colour
    SHADER_ATTRIBUTE_COUNT
};

// The engine's built-in uniforms, in the order of their slots.
enum EShaderUniform {
    SHADER_UNIFORM_MATRICES,              // lc_Matrices
    SHADER_UNIFORM_BASE_TEXTURE,          // lc_BaseTexture
    SHADER_UNIFORM_LIGHTING_ENABLED,      // lc_LightingEnabled
    SHADER_UNIFORM_VS_FOG_ENABLED,        // lc_VS_FogEnabled
    SHADER_UNIFORM_FOG_START,             // lc_FogStart
    SHADER_UNIFORM_RCP_FOG_RANGE,         // lc_RcpFogRange
    SHADER_UNIFORM_PS_FOG_ENABLED,        // lc_PS_FogEnabled
    SHADER_UNIFORM_FOG_COLOUR,            // lc_FogColour
    SHADER_UNIFORM_ALPHA_TEST_ENABLED,    // lc_AlphaTestEnabled
    SHADER_UNIFORM_ALPHA_REF_VALUE,       // lc_AlphaRefValue
    SHADER_UNIFORM_AMBIENT_COLOUR,        // u_LightEnv.ambientcol
    SHADER_UNIFORM_DIR_LIGHTS_DIR,        // u_LightEnv.m_dirLights_dir
    SHADER_UNIFORM_DIR_LIGHTS_COLOUR,     // u_LightEnv.m_dirLights_diffusecol
    SHADER_UNIFORM_POINT_LIGHTS_POSRANGE, // u_LightEnv.m_pointLights_posrange
    SHADER_UNIFORM_POINT_LIGHTS_COLOUR,   // u_LightEnv.m_pointLights_diffusecol
    SHADER_UNIFORM_COUNT
};

// One element of a uniform as linking left it, to be put back when a
// released program is taken again.
struct GLShaderUniformValue {
    int32_t location;
    uint32_t type;
    uint32_t words[16];  // floats or ints, by the type
};

// Invariants: samplers[s].stage == s for every entry; uniforms holds the
// active uniforms that are no 2D or cube sampler, in enumeration order; the
// three declared arrays hold declaredCount entries each (null when 0).
struct GLShaderProgram {
    uint32_t vertexShader;    // kGLNoName after deletion
    uint32_t fragmentShader;  // idem
    uint32_t program;         // idem
    char* vertexSource;       // private copies, kept for relinking
    char* fragmentSource;
    GLShaderSampler* samplers;  // indexed by texture stage
    int32_t samplerCount;
    int32_t attributeLocations[SHADER_ATTRIBUTE_COUNT];  // -1 when absent
    int32_t* declaredLocations;
    int32_t* declaredUsages;        // 1-4, as vertex-format usages
    int32_t* declaredUsageIndices;  // earlier declared attributes of the same usage
    int32_t declaredCount;
    int32_t uniformLocations[SHADER_UNIFORM_COUNT];  // -1 when absent
    GLShaderUniform* uniforms;
    int32_t uniformCount;
    // Released by its owner and waiting to be taken again or deleted.
    bool released;
    // The declared attribute names, each with its terminator; null when
    // none were declared. A reuse must declare exactly these.
    char* attributeKey;
    uint32_t attributeKeyLength;
    // The uniform values right after linking; a count of -1 means one of
    // them cannot be put back, so the program is never reused.
    GLShaderUniformValue* initialValues;
    int32_t initialValueCount;
};

// ----------------------------------------------------- compile and link ---

// Error texts handed out through errorText are memory-manager blocks the
// caller frees; a null errorText asks for none.

// Compiles one shader; its name, or 0 with the log as error text.
uint32_t GLShader_Compile(uint32_t type, const char* source, char** errorText);
// Compiles both sources of the record and links them, then records the
// locations and builds the tables; with an attribute list the declared
// attributes are mapped too. False when a step fails: the record then
// holds no OpenGL object of this attempt.
bool GLShader_Link(GLShaderProgram* program, char** errorText, int32_t attributeCount,
                   const char* const* attributeNames);

// ------------------------------------------------------------ the table ---

// Builds, links and appends a program (into the first emptied slot, if
// any); its index, or -1 (with the table unchanged) when a source is
// missing or compiling or linking fails. A released program of the same
// sources and declared attributes is taken back instead, as linking left it.
int32_t ShaderManager_AddProgram(const char* vertexSource, const char* fragmentSource, char** errorText,
                                 int32_t attributeCount, const char* const* attributeNames);
// The owner no longer uses the program: it is kept for a reuse by
// ShaderManager_AddProgram until ShaderManager_DropReleased.
void ShaderManager_ReleaseProgram(int32_t index);
// Deletes every released program that was not taken back and empties its
// slot.
void ShaderManager_DropReleased();
// The record at an index, null outside the table or for an emptied slot.
GLShaderProgram* ShaderManager_GetProgram(int32_t index);
int32_t ShaderManager_ProgramCount();

// Asks for a program (-1: none) to be bound at the next commit.
void ShaderManager_RequestProgram(int32_t index);
// Binds the requested program if a change is pending.
void ShaderManager_CommitProgram();
// True while a requested change waits for the next commit; the vertex
// batch flushes before batching more when it is. Read inline by the batch;
// written only by the shader manager.
extern bool ShaderManager_ChangePending;
inline bool ShaderManager_ProgramChangePending() { return ShaderManager_ChangePending; }
// The bound user program's index, -1 for none.
int32_t ShaderManager_CurrentProgram();

// After the OpenGL context was made again: relinks every program whose
// OpenGL objects were deleted, binds the current program again and
// cancels a pending request.
void ShaderManager_RestorePrograms();
// Unbinds and deletes every program's OpenGL objects (shutdown, or before
// the context goes); the records stay for RestorePrograms.
void ShaderManager_DeletePrograms();
// Frees every record and empties the table without touching OpenGL; the
// indices go back to -1 (shutdown, and the tests' reset).
void ShaderManager_FreePrograms();

// ------------------------------------------------------------- uniforms ---

// Each is a no-op for location -1, a null value pointer, or a component or
// column count outside its range. The int and matrix setters flush the
// vertex batch first: the batched vertices were made for the old values.
void GLShader_SetUniformFloatv(int32_t location, int32_t components, int32_t count, const float* values);
void GLShader_SetUniformIntv(int32_t location, int32_t components, int32_t count, const int32_t* values);
void GLShader_SetUniformMatrixv(int32_t location, int32_t columns, int32_t count, const float* values);

// The vertex batch's flush. The batch installs it; while none is installed
// nothing can have been batched, so there is nothing to draw.
extern void (*GLShader_FlushBatch)();
