/*
 * Turns pairs of shader sources into linked OpenGL programs and keeps them in an array whose index
 * is the caller's handle. Adding a program first looks for a released one with the same sources
 * and attributes and resets its uniforms, and links a new one only when there is none. Choosing a
 * program is split in two: a request only records the index, and the commit binds it, with
 * g_requested, g_current and ShaderManager_ChangePending carrying the state between them. OpenGL
 * objects and memory are given up separately, so records can outlive their objects and be linked
 * again from the sources they keep.
 */
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"

#include <cstring>
#include <string>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Hook called before an int or matrix uniform changes, so that vertices still waiting can be drawn
// with the old value; null means there is nothing to call.
void (*GLShader_FlushBatch)() = nullptr;

// True while the requested program differs from the bound one; ShaderManager_CommitProgram does
// nothing unless it is set.
bool ShaderManager_ChangePending = false;

namespace {

// The position in this array is the index into a record's attributeLocations, so the order has to
// match the SHADER_ATTRIBUTE_ constants.
constexpr const char* kAttributeNames[SHADER_ATTRIBUTE_COUNT] = {
    "in_Position",
    "in_Normal",
    "in_TextureCoord",
    "in_Colour",
};

// The position is the index into uniformLocations, and SHADER_UNIFORM_BASE_TEXTURE also picks the
// sampler name that gets stage 0. A new name needs its constant at the same place.
constexpr const char* kUniformNames[SHADER_UNIFORM_COUNT] = {
    "lc_Matrices",
    "lc_BaseTexture",
    "lc_LightingEnabled",
    "lc_VS_FogEnabled",
    "lc_FogStart",
    "lc_RcpFogRange",
    "lc_PS_FogEnabled",
    "lc_FogColour",
    "lc_AlphaTestEnabled",
    "lc_AlphaRefValue",
    "u_LightEnv.ambientcol",
    "u_LightEnv.m_dirLights_dir",
    "u_LightEnv.m_dirLights_diffusecol",
    "u_LightEnv.m_pointLights_posrange",
    "u_LightEnv.m_pointLights_diffusecol",
};

// A log length OpenGL reports as this or less is not trusted.
constexpr GLint kMinimumLogLength = 1;
constexpr GLint kFallbackLogLength = 1024;

// Vertex-format usages a declared attribute maps to.
constexpr int32_t kUsagePosition = 1;
constexpr int32_t kUsageColour = 2;
constexpr int32_t kUsageNormal = 3;
constexpr int32_t kUsageTexCoord = 4;
// Usages start at 1, so five slots let a usage index an array directly, with slot 0 left over.
constexpr int32_t kUsageCount = 5;
// in_Colour0 to in_Colour16 (and the in_Color spellings) are colours.
constexpr int32_t kLastColourNumber = 16;

// Slots of dropped programs are null and get filled again, so an index stays fixed for as long as
// its program lives.
GLShaderProgram** g_programs = nullptr;
int32_t g_programCount = 0;
// The index last committed and the index last asked for; -1 stands for no program. They differ
// between a request and its commit.
int32_t g_current = -1;
int32_t g_requested = -1;

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// Gives the caller a copy of its own, because the log it is made from is freed right afterwards.
// The pointer is written only on an error, so a caller who tests it has to set it to null
// beforehand.
void HandOutError(char** errorText, const char* text)
{
    if (errorText == nullptr) return;
    DebugConsole->Output("Copying error %s\n", text);
    *errorText = CopyText(text);
}

void FlushBatch()
{
    if (GLShader_FlushBatch != nullptr) GLShader_FlushBatch();
}

// Two values mean "no object": 0, which OpenGL returns when creation fails, and kGLNoName, which
// marks a record whose objects are gone.
bool IsValidName(uint32_t name)
{
    return name != 0 && name != kGLNoName;
}

// --------------------------------------------------------- info logs ---

// An object's info log as a temporary block the caller frees.
char* ReadLog(GLuint object, bool isShader)
{
    GLint length = 0;
    if (isShader)
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminator, so 1 means an empty log. Such a log is still
    // read, into a block of 1024 bytes, in case the driver reports the length wrongly.
    if (length <= kMinimumLogLength) length = kFallbackLogLength;
    char* log = static_cast<char*>(MemoryManager_Alloc(uint64_t(length), __FILE__, __LINE__, true));
    if (log == nullptr) return nullptr;
    if (isShader)
        glGetShaderInfoLog(object, length, nullptr, log);
    else
        glGetProgramInfoLog(object, length, nullptr, log);
    // Terminates the text even if the driver filled the whole block or wrote no terminator.
    log[length - 1] = '\0';
    return log;
}

// ------------------------------------------------------ record upkeep ---

void FreeSamplers(GLShaderProgram* program)
{
    // The names are separate blocks and must go before the array that points to them. Clearing
    // pointer and count afterwards lets a table be rebuilt, or its record destroyed, without
    // freeing a name twice.
    for (int32_t i = 0; i < program->samplerCount; ++i) MemoryManager_Free(program->samplers[i].name);
    MemoryManager_Free(program->samplers);
    program->samplers = nullptr;
    program->samplerCount = 0;
}

void FreeUniforms(GLShaderProgram* program)
{
    for (int32_t i = 0; i < program->uniformCount; ++i) MemoryManager_Free(program->uniforms[i].name);
    MemoryManager_Free(program->uniforms);
    program->uniforms = nullptr;
    program->uniformCount = 0;
}

void FreeDeclared(GLShaderProgram* program)
{
    MemoryManager_Free(program->declaredLocations);
    MemoryManager_Free(program->declaredUsages);
    MemoryManager_Free(program->declaredUsageIndices);
    program->declaredLocations = program->declaredUsages = program->declaredUsageIndices = nullptr;
    program->declaredCount = 0;
}

// Memory only: the record's OpenGL objects belong to a context that may be
// gone, so they are deleted (or not) by the caller.
void DestroyRecord(GLShaderProgram* program)
{
    if (program == nullptr) return;
    FreeSamplers(program);
    FreeUniforms(program);
    FreeDeclared(program);
    MemoryManager_Free(program->vertexSource);
    MemoryManager_Free(program->fragmentSource);
    MemoryManager_Free(program->attributeKey);
    MemoryManager_Free(program->initialValues);
    MemoryManager_Free(program);
}

// Makes a record with no OpenGL objects yet. Both sources are copied because linking again and the
// search for a released program need them long after the caller's strings may be gone.
GLShaderProgram* NewRecord(const char* vertexSource, const char* fragmentSource)
{
    auto* program =
        static_cast<GLShaderProgram*>(MemoryManager_Alloc(sizeof(GLShaderProgram), __FILE__, __LINE__, true));
    // From here on DestroyRecord may be called on the record, and it walks counts and pointers
    // that are not set in this function, so the block has to start out cleared.
    if (program == nullptr) return nullptr;
    program->vertexShader = program->fragmentShader = program->program = kGLNoName;
    for (int32_t& location : program->attributeLocations) location = -1;
    for (int32_t& location : program->uniformLocations) location = -1;
    program->vertexSource = CopyText(vertexSource);
    program->fragmentSource = CopyText(fragmentSource);
    if (program->vertexSource == nullptr || program->fragmentSource == nullptr) {
        DestroyRecord(program);
        return nullptr;
    }
    return program;
}

// Deletes whatever OpenGL objects the record holds and marks them gone.
void DeleteObjects(GLShaderProgram* program)
{
    if (IsValidName(program->program)) glDeleteProgram(program->program);
    if (IsValidName(program->vertexShader)) glDeleteShader(program->vertexShader);
    if (IsValidName(program->fragmentShader)) glDeleteShader(program->fragmentShader);
    // Marking the names makes a second call harmless, and kGLNoName in the program field is what
    // ShaderManager_RestorePrograms looks for when it decides what to link again.
    program->program = program->vertexShader = program->fragmentShader = kGLNoName;
}

// -------------------------------------------------------------- tables ---

int32_t ComponentsOf(GLenum type)
{
    switch (type) {
    case GL_INT:
    case GL_FLOAT:
    case GL_BOOL:
        return 1;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
    case GL_FLOAT_MAT2:
        return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
    case GL_FLOAT_MAT3:
        return 3;
    default:
        return 4;
    }
}

int32_t ColumnsOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT_MAT2:
        return 2;
    case GL_FLOAT_MAT3:
        return 3;
    case GL_FLOAT_MAT4:
        return 4;
    default:
        return 1;
    }
}

// One entry of the linked program's list of active uniforms. For an array, size is the number of
// elements and name normally ends in "[0]".
struct SActiveUniform {
    char name[kGLShaderNameLength];
    GLint size;
    GLenum type;
};

SActiveUniform ReadActiveUniform(GLuint program, GLuint index)
{
    SActiveUniform active{};
    GLsizei length = 0;
    // A name that does not fit is cut to kGLShaderNameLength - 1 characters, and a later location
    // lookup by the cut name would not find the uniform.
    glGetActiveUniform(program, index, kGLShaderNameLength, &length, &active.size, &active.type, active.name);
    active.name[kGLShaderNameLength - 1] = '\0';
    return active;
}

// The sampler table, indexed by stage: lc_BaseTexture takes stage 0 and
// the other 2D samplers the following stages in enumeration order.
bool BuildSamplers(GLShaderProgram* record, GLint activeCount)
{
    FreeSamplers(record);
    int32_t count = 0;
    bool hasBase = false;
    // The first pass counts, and finds out whether lc_BaseTexture is there at all; the second can
    // then hand out stages in a single run, whatever place the base texture has in the
    // enumeration.
    for (GLint i = 0; i < activeCount; ++i) {
        const SActiveUniform active = ReadActiveUniform(record->program, GLuint(i));
        if (active.type != GL_SAMPLER_2D) continue;
        ++count;
        hasBase = hasBase || std::strcmp(active.name, kUniformNames[SHADER_UNIFORM_BASE_TEXTURE]) == 0;
    }
    if (count == 0) return true;
    record->samplers = static_cast<GLShaderSampler*>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(GLShaderSampler), __FILE__, __LINE__, true));
    if (record->samplers == nullptr) return false;
    // Stages are not filled in array order, so each entry gets a null name first; the count can
    // then be set at once and FreeSamplers never meets an unset pointer.
    for (int32_t s = 0; s < count; ++s) record->samplers[s] = GLShaderSampler{nullptr, -1, 0};
    record->samplerCount = count;
    // Stage 0 is held back only if the base texture is active. With samplers A, lc_BaseTexture, B
    // the stages become 1, 0, 2; with only A and B they are 0 and 1.
    int32_t nextStage = hasBase ? 1 : 0;
    for (GLint i = 0; i < activeCount; ++i) {
        const SActiveUniform active = ReadActiveUniform(record->program, GLuint(i));
        if (active.type != GL_SAMPLER_2D) continue;
        const bool isBase = std::strcmp(active.name, kUniformNames[SHADER_UNIFORM_BASE_TEXTURE]) == 0;
        const int32_t stage = isBase ? 0 : nextStage++;
        const GLint location = glGetUniformLocation(record->program, active.name);
        record->samplers[stage] = GLShaderSampler{CopyText(active.name), location, stage};
        // Writes to the program in use, so BuildTables must have bound this record's program
        // before.
        glUniform1i(location, stage);
    }
    return true;
}

// The uniform table: every active uniform that is no sampler, in
// enumeration order.
bool BuildUniforms(GLShaderProgram* record, GLint activeCount)
{
    FreeUniforms(record);
    int32_t count = 0;
    for (GLint i = 0; i < activeCount; ++i) {
        const GLenum type = ReadActiveUniform(record->program, GLuint(i)).type;
        if (type != GL_SAMPLER_2D && type != GL_SAMPLER_CUBE) ++count;
    }
    if (count == 0) return true;
    record->uniforms = static_cast<GLShaderUniform*>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(GLShaderUniform), __FILE__, __LINE__, true));
    if (record->uniforms == nullptr) return false;
    for (GLint i = 0; i < activeCount; ++i) {
        const SActiveUniform active = ReadActiveUniform(record->program, GLuint(i));
        if (active.type == GL_SAMPLER_2D || active.type == GL_SAMPLER_CUBE) continue;
        const int32_t components = ComponentsOf(active.type), columns = ColumnsOf(active.type);
        // The count grows with each filled entry, so it never covers one that has not been
        // written.
        record->uniforms[record->uniformCount++] =
            GLShaderUniform{CopyText(active.name), glGetUniformLocation(record->program, active.name),
                            active.type, components, columns, components * columns, active.size};
    }
    return true;
}

// The program named by the current index, bound again after table work
// left another one bound.
void BindCurrent()
{
    GLShaderProgram* current = ShaderManager_GetProgram(g_current);
    glUseProgram(current != nullptr && IsValidName(current->program) ? current->program : 0);
}

bool BuildTables(GLShaderProgram* record)
{
    GLint activeCount = 0;
    glGetProgramiv(record->program, GL_ACTIVE_UNIFORMS, &activeCount);
    // Setting the sampler stages needs the program in use. BindCurrent puts the former one back
    // whether or not the tables could be built, so linking does not disturb the drawing state.
    glUseProgram(record->program);
    const bool built = BuildSamplers(record, activeCount) && BuildUniforms(record, activeCount);
    BindCurrent();
    return built;
}

// ------------------------------------------------- values for a reuse ---

// Whether values of the type can be read back and put back, and how.
bool IsIntType(GLenum type)
{
    switch (type) {
    case GL_INT: case GL_INT_VEC2: case GL_INT_VEC3: case GL_INT_VEC4:
    case GL_BOOL: case GL_BOOL_VEC2: case GL_BOOL_VEC3: case GL_BOOL_VEC4:
        return true;
    default:
        return false;
    }
}

// Decides whether a program can be reused at all: a single uniform of another type makes
// KeepInitialValues give up on the whole program.
bool IsRestorableType(GLenum type)
{
    switch (type) {
    case GL_FLOAT: case GL_FLOAT_VEC2: case GL_FLOAT_VEC3: case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2: case GL_FLOAT_MAT3: case GL_FLOAT_MAT4:
        return true;
    default:
        return IsIntType(type);
    }
}

// The location of element `element` of an array uniform whose active name
// ends in "[0]"; -1 when the name has no such end.
GLint ElementLocation(GLuint program, const char* name, int32_t element)
{
    const size_t length = std::strlen(name);
    if (length < 3 || std::strcmp(name + length - 3, "[0]") != 0) return -1;
    // Replaces the "[0]" at the end by the wanted element: "weights[0]" with element 2 asks for
    // "weights[2]". The location is looked up, not computed, as OpenGL does not promise
    // consecutive ones here.
    std::string text(name, length - 3);
    text += '[';
    text += std::to_string(element);
    text += ']';
    return glGetUniformLocation(program, text.c_str());
}

// Every element of every uniform of the freshly linked program, read back.
// A type that cannot be put back leaves the count at -1.
void KeepInitialValues(GLShaderProgram* record)
{
    MemoryManager_Free(record->initialValues);
    record->initialValues = nullptr;
    // Stays -1 on each early return, which makes FindReleased pass over the program. A count of 0
    // is different: there is nothing to put back and the program can be reused.
    record->initialValueCount = -1;
    int32_t elements = 0;
    for (int32_t i = 0; i < record->uniformCount; ++i) {
        if (!IsRestorableType(record->uniforms[i].type)) return;
        // Adds up elements, not uniforms, because each element is stored as a value of its own: a
        // float and a vec4[3] need 1 + 3 = 4 entries. A reported size below 1 counts as 1.
        elements += record->uniforms[i].arraySize > 0 ? record->uniforms[i].arraySize : 1;
    }
    if (elements > 0) {
        record->initialValues = static_cast<GLShaderUniformValue*>(
            MemoryManager_Alloc(uint64_t(elements) * sizeof(GLShaderUniformValue), __FILE__, __LINE__, true));
        if (record->initialValues == nullptr) return;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < record->uniformCount; ++i) {
        const GLShaderUniform& uniform = record->uniforms[i];
        const int32_t size = uniform.arraySize > 0 ? uniform.arraySize : 1;
        for (int32_t e = 0; e < size; ++e) {
            const GLint location = e == 0 ? uniform.location : ElementLocation(record->program, uniform.name, e);
            // Elements without a location are skipped, such as uniforms in a block, so the number
            // kept may be lower than the number allocated.
            if (location == -1) continue;
            GLShaderUniformValue& value = record->initialValues[kept++];
            value.location = location;
            value.type = uniform.type;
            // Bools are read as ints, matching the glUniform*iv calls that put them back.
            if (IsIntType(uniform.type))
                glGetUniformiv(record->program, location, reinterpret_cast<GLint*>(value.words));
            else
                glGetUniformfv(record->program, location, reinterpret_cast<GLfloat*>(value.words));
        }
    }
    record->initialValueCount = kept;
}

// The program taken back: every uniform as linking left it, every sampler
// on its stage.
void RestoreInitialValues(GLShaderProgram* record)
{
    glUseProgram(record->program);
    for (int32_t i = 0; i < record->initialValueCount; ++i) {
        const GLShaderUniformValue& value = record->initialValues[i];
        const auto* f = reinterpret_cast<const GLfloat*>(value.words);
        const auto* n = reinterpret_cast<const GLint*>(value.words);
        // KeepInitialValues stores only the types IsRestorableType accepts, so the default case is
        // left with the int and bool vectors of four.
        switch (value.type) {
        case GL_FLOAT: glUniform1fv(value.location, 1, f); break;
        case GL_FLOAT_VEC2: glUniform2fv(value.location, 1, f); break;
        case GL_FLOAT_VEC3: glUniform3fv(value.location, 1, f); break;
        case GL_FLOAT_VEC4: glUniform4fv(value.location, 1, f); break;
        case GL_FLOAT_MAT2: glUniformMatrix2fv(value.location, 1, GL_FALSE, f); break;
        case GL_FLOAT_MAT3: glUniformMatrix3fv(value.location, 1, GL_FALSE, f); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(value.location, 1, GL_FALSE, f); break;
        case GL_INT: case GL_BOOL: glUniform1iv(value.location, 1, n); break;
        case GL_INT_VEC2: case GL_BOOL_VEC2: glUniform2iv(value.location, 1, n); break;
        case GL_INT_VEC3: case GL_BOOL_VEC3: glUniform3iv(value.location, 1, n); break;
        default: glUniform4iv(value.location, 1, n); break;
        }
    }
    for (int32_t s = 0; s < record->samplerCount; ++s)
        if (record->samplers[s].location != -1) glUniform1i(record->samplers[s].location, record->samplers[s].stage);
    BindCurrent();
}

// The declared names, each with its terminator, as one block; null (and
// length 0) when none are declared, as for MapDeclaredAttributes.
char* AttributeKey(int32_t count, const char* const* names, uint32_t* length)
{
    *length = 0;
    if (count <= 0 || names == nullptr) return nullptr;
    size_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += std::strlen(names[i] != nullptr ? names[i] : "") + 1;
    char* key = static_cast<char*>(MemoryManager_Alloc(total, __FILE__, __LINE__, false));
    if (key == nullptr) return nullptr;
    char* at = key;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i] != nullptr ? names[i] : "";
        const size_t size = std::strlen(name) + 1;
        std::memcpy(at, name, size);
        at += size;
    }
    *length = uint32_t(total);
    return key;
}

bool SameAttributes(const GLShaderProgram* record, int32_t count, const char* const* names)
{
    // A program declared without names matches only a request without names.
    if (count <= 0 || names == nullptr) return record->attributeKey == nullptr;
    if (record->attributeKey == nullptr) return false;
    const char* at = record->attributeKey;
    const char* end = at + record->attributeKeyLength;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i] != nullptr ? names[i] : "";
        const size_t size = std::strlen(name) + 1;
        // The remaining length is checked first, so the comparison never reads past the key when
        // the new list is longer than the stored one.
        if (size_t(end - at) < size || std::memcmp(at, name, size) != 0) return false;
        at += size;
    }
    // Catches a list that is only the beginning of the stored one: against a key made of "a" and
    // "b", the list "a" stops two bytes early.
    return at == end;
}

// A released program of exactly these sources and declared attributes
// whose OpenGL objects still exist; -1 when none.
int32_t FindReleased(const char* vertexSource, const char* fragmentSource, int32_t attributeCount,
                     const char* const* attributeNames)
{
    for (int32_t i = 0; i < g_programCount; ++i) {
        const GLShaderProgram* record = g_programs[i];
        // An unreleased program still belongs to whoever added it, and one with a count below 0
        // cannot be brought back to its state after linking. Both are passed over even if the
        // sources match.
        if (record == nullptr || !record->released || record->initialValueCount < 0 ||
            !IsValidName(record->program))
            continue;
        if (std::strcmp(record->vertexSource, vertexSource) == 0 &&
            std::strcmp(record->fragmentSource, fragmentSource) == 0 &&
            SameAttributes(record, attributeCount, attributeNames))
            return i;
    }
    return -1;
}

// ------------------------------------------------ declared attributes ---

bool IsColourName(const char* name)
{
    for (const char* stem : {"in_Colour", "in_Color"}) {
        const size_t length = std::strlen(stem);
        if (std::strncmp(name, stem, length) != 0) continue;
        const char* digits = name + length;
        if (*digits == '\0') return true;
        // Comparing with the written-out number accepts only plain spellings: "in_Colour16" is a
        // colour, while "in_Colour17" and "in_Colour07" are not.
        for (int32_t number = 0; number <= kLastColourNumber; ++number)
            if (std::to_string(number) == digits) return true;
    }
    return false;
}

int32_t UsageOf(const char* name)
{
    if (std::strcmp(name, "in_Position") == 0) return kUsagePosition;
    if (IsColourName(name)) return kUsageColour;
    if (std::strcmp(name, "in_Normal") == 0) return kUsageNormal;
    // Every name not recognised above counts as a texture coordinate, so custom attributes are
    // numbered together with the real ones.
    return kUsageTexCoord;
}

// Fills three parallel arrays, one entry per declared name in the caller's order. It needs the
// linked program for the locations. If one of the arrays cannot be allocated, all three are freed
// and the count stays 0.
bool MapDeclaredAttributes(GLShaderProgram* record, int32_t count, const char* const* names)
{
    FreeDeclared(record);
    if (count <= 0 || names == nullptr) return true;
    const uint64_t bytes = uint64_t(count) * sizeof(int32_t);
    record->declaredLocations = static_cast<int32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    record->declaredUsages = static_cast<int32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    record->declaredUsageIndices = static_cast<int32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (record->declaredLocations == nullptr || record->declaredUsages == nullptr ||
        record->declaredUsageIndices == nullptr) {
        FreeDeclared(record);
        return false;
    }
    int32_t seen[kUsageCount] = {};
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i] != nullptr ? names[i] : "";
        const int32_t usage = UsageOf(name);
        record->declaredLocations[i] = glGetAttribLocation(record->program, name);
        record->declaredUsages[i] = usage;
        // Numbers the attributes of each usage separately: in_Position, in_TextureCoord, in_Custom
        // get usages 1, 4, 4 and indices 0, 0, 1. A name the linked program does not use has
        // location -1 but still takes up a number.
        record->declaredUsageIndices[i] = seen[usage]++;
    }
    record->declaredCount = count;
    return true;
}

// Names the linked program does not use get -1, which the uniform setters below ignore, so callers
// need not check which uniforms a shader has.
void LookUpLocations(GLShaderProgram* record)
{
    for (int32_t a = 0; a < SHADER_ATTRIBUTE_COUNT; ++a)
        record->attributeLocations[a] = glGetAttribLocation(record->program, kAttributeNames[a]);
    for (int32_t u = 0; u < SHADER_UNIFORM_COUNT; ++u)
        record->uniformLocations[u] = glGetUniformLocation(record->program, kUniformNames[u]);
}

}  // namespace

// ---------------------------------------------------- compile and link ---

uint32_t GLShader_Compile(uint32_t type, const char* source, char** errorText)
{
    // Without a context's entry points there is nothing to create it in.
    const GLuint shader = GL_EntryPointsLoaded() && source != nullptr ? glCreateShader(type) : 0;
    // Covers three cases at once: no entry points, no source, and glCreateShader failing, which
    // also gives 0.
    if (shader == 0) {
        const char* text = "Could not create GL shader object\n";
        DebugConsole->Output("Copying error %s\n", text);
        if (errorText != nullptr) *errorText = CopyText(text);
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;

    char* log = ReadLog(shader, true);
    const char* text = log != nullptr ? log : "";
    DebugConsole->Output("Error compiling shader:\n%s\n", text);
    DebugConsole->Output("\n%s\n", source);
    HandOutError(errorText, text);
    MemoryManager_Free(log);
    glDeleteShader(shader);
    return 0;
}

// Compiles, links and fills the record's tables. It works on a new record and on one whose objects
// were deleted, as it takes the sources from the record. Up to the link check, a failure leaves no
// OpenGL objects behind; a failure in the table work after it leaves the linked program in the
// record for the caller to deal with.
bool GLShader_Link(GLShaderProgram* program, char** errorText, int32_t attributeCount,
                   const char* const* attributeNames)
{
    if (program == nullptr) return false;
    const GLuint vertex = GLShader_Compile(GL_VERTEX_SHADER, program->vertexSource, errorText);
    if (vertex == 0) return false;
    const GLuint fragment = GLShader_Compile(GL_FRAGMENT_SHADER, program->fragmentSource, errorText);
    if (fragment == 0) {
        // The vertex shader is not in the record yet, so DeleteObjects would not find it.
        glDeleteShader(vertex);
        return false;
    }
    // Stored before anything else can fail, so that DeleteObjects can clean up from here on.
    program->vertexShader = vertex;
    program->fragmentShader = fragment;
    const GLuint linked = glCreateProgram();
    if (linked == 0) {
        HandOutError(errorText, "Could not create GL program object\n");
        DeleteObjects(program);
        return false;
    }
    program->program = linked;
    glAttachShader(linked, vertex);
    glAttachShader(linked, fragment);
    glLinkProgram(linked);
    GLint status = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        char* log = ReadLog(linked, false);
        const char* text = log != nullptr ? log : "";
        DebugConsole->Output("Error linking program:\n%s\n", text);
        HandOutError(errorText, text);
        MemoryManager_Free(log);
        DeleteObjects(program);
        return false;
    }
    // The linked program stands alone: the shader objects would only keep
    // the driver's copy of each compiled stage alive, about as much again
    // as the program itself with a software driver.
    glDetachShader(linked, vertex);
    glDetachShader(linked, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    program->vertexShader = program->fragmentShader = kGLNoName;
    LookUpLocations(program);
    if (!BuildTables(program)) return false;
    // Has to follow BuildTables, whose uniform table it walks, and has to run before a caller sets
    // a uniform, or the values kept would not be those linking left.
    KeepInitialValues(program);
    return attributeNames == nullptr || MapDeclaredAttributes(program, attributeCount, attributeNames);
}

// ----------------------------------------------------------- the table ---

int32_t ShaderManager_AddProgram(const char* vertexSource, const char* fragmentSource, char** errorText,
                                 int32_t attributeCount, const char* const* attributeNames)
{
    if (vertexSource == nullptr || fragmentSource == nullptr) return -1;
    if (GL_EntryPointsLoaded()) {
        const int32_t released = FindReleased(vertexSource, fragmentSource, attributeCount, attributeNames);
        if (released >= 0) {
            // Cleared so that a second request for the same sources does not get the same program,
            // and so that ShaderManager_DropReleased leaves it alone.
            g_programs[released]->released = false;
            RestoreInitialValues(g_programs[released]);
            return released;
        }
    }
    GLShaderProgram* program = NewRecord(vertexSource, fragmentSource);
    if (program == nullptr) return -1;
    program->attributeKey = AttributeKey(attributeCount, attributeNames, &program->attributeKeyLength);
    int32_t slot = 0;
    while (slot < g_programCount && g_programs[slot] != nullptr) ++slot;
    // Growing first keeps a failed growth from leaving a linked program
    // behind; a grown array whose entry goes unused is harmless.
    void* grown = g_programs;
    if (slot == g_programCount) {
        grown = MemoryManager_Realloc(g_programs, uint64_t(g_programCount + 1) * sizeof(GLShaderProgram*), __FILE__,
                                      __LINE__);
        if (grown != nullptr) g_programs = static_cast<GLShaderProgram**>(grown);
    }
    if (grown == nullptr || !GLShader_Link(program, errorText, attributeCount, attributeNames)) {
        // Linking may have succeeded before the table work failed, so a program object can still
        // be in the record. It must go first, as DestroyRecord frees only memory and the name
        // would be lost with it.
        if (GL_EntryPointsLoaded()) DeleteObjects(program);
        DestroyRecord(program);
        return -1;
    }
    g_programs[slot] = program;
    // Only an appended program raises the count; one put into an empty slot is already within it.
    if (slot == g_programCount) ++g_programCount;
    return slot;
}

// Null both for an index out of range and for the empty slot of a dropped program, so callers can
// pass -1 or an old index.
GLShaderProgram* ShaderManager_GetProgram(int32_t index)
{
    if (index < 0 || index >= g_programCount) return nullptr;
    return g_programs[index];
}

// The number of slots, empty ones included: an upper bound for indices, not the number of live
// programs.
int32_t ShaderManager_ProgramCount()
{
    return g_programCount;
}

// Only marks the program. It stays linked, and bound if it was, until ShaderManager_AddProgram
// takes it back or ShaderManager_DropReleased deletes it.
void ShaderManager_ReleaseProgram(int32_t index)
{
    GLShaderProgram* record = ShaderManager_GetProgram(index);
    if (record != nullptr) record->released = true;
}

void ShaderManager_DropReleased()
{
    for (int32_t i = 0; i < g_programCount; ++i) {
        GLShaderProgram* record = g_programs[i];
        if (record == nullptr || !record->released) continue;
        // Unbound before it is deleted, since OpenGL keeps a deleted program alive for as long as
        // it is in use.
        if (g_current == i) {
            g_current = -1;
            if (GL_EntryPointsLoaded()) glUseProgram(0);
        }
        if (g_requested == i) g_requested = -1;
        // Dropping the current or the requested program can create a difference between the two or
        // remove one, so the flag is worked out anew.
        ShaderManager_ChangePending = g_requested != g_current;
        if (ShaderManager_ChangePending) Batch_StateChanged();
        if (GL_EntryPointsLoaded()) DeleteObjects(record);
        DestroyRecord(record);
        // The slot stays in the array so that the other indices keep their meaning;
        // ShaderManager_AddProgram fills it again.
        g_programs[i] = nullptr;
    }
}

void ShaderManager_RequestProgram(int32_t index)
{
    if (index == g_requested) return;
    // Compared with the bound program, not with the last request: with 2 bound, asking for 5 sets
    // the flag and asking for 2 again clears it, so the commit has nothing to do.
    ShaderManager_ChangePending = index != g_current;
    if (ShaderManager_ChangePending) Batch_StateChanged();
    g_requested = index;
}

void ShaderManager_CommitProgram()
{
    if (!ShaderManager_ChangePending) return;
    ShaderManager_ChangePending = false;
    GLShaderProgram* requested = ShaderManager_GetProgram(g_requested);
    // An index without a program is committed as -1, and BindCurrent then binds program 0.
    g_current = requested != nullptr ? g_requested : -1;
    if (GL_EntryPointsLoaded()) BindCurrent();
}

int32_t ShaderManager_CurrentProgram()
{
    return g_current;
}

// Links the records whose objects ShaderManager_DeletePrograms has marked as gone, under their old
// indices, so handles held by callers stay valid. A record that fails to link keeps its slot and
// is tried again on the next call.
void ShaderManager_RestorePrograms()
{
    for (int32_t i = 0; i < g_programCount; ++i)
        if (g_programs[i] != nullptr && g_programs[i]->program == kGLNoName)
            GLShader_Link(g_programs[i], nullptr, 0, nullptr);
    if (ShaderManager_GetProgram(g_current) == nullptr) g_current = -1;
    if (GL_EntryPointsLoaded()) BindCurrent();
    // A request not yet committed is dropped here: what was current before is bound again and
    // counts as requested.
    g_requested = g_current;
    ShaderManager_ChangePending = false;
}

// Deletes the OpenGL objects but keeps records, sources and indices, which is what
// ShaderManager_RestorePrograms works from. The context must still be there.
void ShaderManager_DeletePrograms()
{
    if (!GL_EntryPointsLoaded()) return;
    glUseProgram(0);
    for (int32_t i = 0; i < g_programCount; ++i)
        if (g_programs[i] != nullptr) DeleteObjects(g_programs[i]);
}

// Frees memory only. Objects still alive have to be deleted through ShaderManager_DeletePrograms
// first, because their names are lost with the records. Empty slots are fine, as DestroyRecord
// accepts null.
void ShaderManager_FreePrograms()
{
    for (int32_t i = 0; i < g_programCount; ++i) DestroyRecord(g_programs[i]);
    MemoryManager_Free(g_programs);
    g_programs = nullptr;
    g_programCount = 0;
    g_current = g_requested = -1;
    ShaderManager_ChangePending = false;
}

// ------------------------------------------------------------ uniforms ---

void GLShader_SetUniformFloatv(int32_t location, int32_t components, int32_t count, const float* values)
{
    if (location == -1 || values == nullptr) return;
    switch (components) {
    case 1: glUniform1fv(location, count, values); break;
    case 2: glUniform2fv(location, count, values); break;
    case 3: glUniform3fv(location, count, values); break;
    case 4: glUniform4fv(location, count, values); break;
    default: break;
    }
}

void GLShader_SetUniformIntv(int32_t location, int32_t components, int32_t count, const int32_t* values)
{
    // Arguments that set nothing are turned away before the flush, so they do not break up a
    // batch.
    if (location == -1 || values == nullptr || components < 1 || components > 4) return;
    FlushBatch();
    switch (components) {
    case 1: glUniform1iv(location, count, values); break;
    case 2: glUniform2iv(location, count, values); break;
    case 3: glUniform3iv(location, count, values); break;
    default: glUniform4iv(location, count, values); break;
    }
}

void GLShader_SetUniformMatrixv(int32_t location, int32_t columns, int32_t count, const float* values)
{
    // Only square matrices of 2 to 4 columns are taken. Each element reads columns x columns
    // floats: 3 columns and a count of 2 read 18.
    if (location == -1 || values == nullptr || columns < 2 || columns > 4) return;
    FlushBatch();
    switch (columns) {
    // GL_FALSE means the values are taken as they lie, column after column, without transposing.
    case 2: glUniformMatrix2fv(location, count, GL_FALSE, values); break;
    case 3: glUniformMatrix3fv(location, count, GL_FALSE, values); break;
    default: glUniformMatrix4fv(location, count, GL_FALSE, values); break;
    }
}
