/*
 * Builds GLSL sources from shared text plus feature defines, keeps the resulting program-table
 * indices in g_programs, and prepares a program for each draw. Selection reduces the layout to
 * attribute flags, joins them with the recorded render state to find a slot, then binds that
 * program and feeds it matrices, fog, alpha test and lights. A current game program takes
 * precedence and gets only the fog and alpha-test values here. The arrays a selection enables are
 * noted in g_enabled, so Batch_DisableAttributes has to run after the draw and before the next
 * selection. Once the programs are deleted, the table must be reset before creation runs again, or
 * creation skips the families it still lists.
 */
#include "Graphics_API/Graphics_BuiltinShaders.h"

#include <array>
#include <string>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/VertexFormat.h"
#include "Platform/Console.h"

namespace {

// =============================================================== sources ===

const char* const kPreamble = "#version 120\n#define LOWPREC \n";

// The matrix indices must follow the order of the block Graphics_GetMatrixBlock returns, since
// that block is uploaded whole. DoLighting negates the world normal because light vectors run from
// the light towards the surface, so a surface facing the light gives a positive dot product. Point
// lights have no falloff: full strength inside the range, nothing from the range outwards. Ambient
// is added after the vertex colour is multiplied in, so it is not tinted by it, and alpha passes
// through unlit.
const char* const kVertexCommon = R"(
#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5
uniform mat4 lc_Matrices[MATRICES_MAX];
uniform bool lc_LightingEnabled;
uniform bool lc_VS_FogEnabled;
uniform float lc_FogStart;
uniform float lc_RcpFogRange;
#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif
struct LightEnv {
    vec4 ambientcol;
    vec4 m_dirLights_dir[MAX_VS_LIGHTS];
    vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
    vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;
varying float v_fFog;
float CalcFogFactor(vec4 pos)
{
#ifdef USE_FOG
    vec4 viewpos = lc_Matrices[MATRIX_WORLD_VIEW] * pos;
    return (viewpos.z - lc_FogStart) * lc_RcpFogRange;
#else
    return 0.0;
#endif
}
vec4 DoDirLight(vec3 n, vec4 dir, vec4 col)
{
    return max(0.0, dot(n, dir.xyz)) * col;
}
vec4 DoPointLight(vec3 pos, vec3 n, vec4 posrange, vec4 col)
{
    vec3 d = pos - posrange.xyz;
    float l = length(d);
    d /= l;
    float atten = l < posrange.w ? 1.0 : 0.0;
    return max(0.0, dot(n, d)) * atten * col;
}
vec4 DoLighting(vec4 c, vec4 p, vec3 N)
{
    vec3 n = -normalize((lc_Matrices[MATRIX_WORLD] * vec4(N, 0.0)).xyz);
    vec3 pos = (lc_Matrices[MATRIX_WORLD] * p).xyz;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < MAX_VS_LIGHTS; ++i) sum += DoDirLight(n, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
    for (int i = 0; i < MAX_VS_LIGHTS; ++i) sum += DoPointLight(pos, n, u_LightEnv.m_pointLights_posrange[i], u_LightEnv.m_pointLights_diffusecol[i]);
    vec4 lit = min(vec4(1.0), sum * c + u_LightEnv.ambientcol);
    lit.a = c.a;
    return lit;
}
)";

// The alpha test also discards a fragment whose alpha equals the reference, so a reference of 0
// still drops fully transparent ones. The fog factor is clamped here and not per vertex, so it
// interpolates linearly over a triangle that crosses the fog start or end. Fog changes the colour
// only and keeps alpha for blending.
const char* const kFragmentCommon = R"(
uniform sampler2D lc_BaseTexture;
uniform bool lc_PS_FogEnabled;
uniform vec4 lc_FogColour;
uniform bool lc_AlphaTestEnabled;
uniform float lc_AlphaRefValue;
varying float v_fFog;
void DoAlphaTest(vec4 c)
{
#ifdef USE_ALPHATEST
    if (c.a <= lc_AlphaRefValue) discard;
#endif
}
vec4 DoFog(vec4 c)
{
#ifdef USE_FOG
    return vec4(mix(c.rgb, lc_FogColour.rgb, clamp(v_fFog, 0.0, 1.0)), c.a);
#else
    return c;
#endif
}
)";

// Reads no normal, which is what lets the unlit 3D family use it too. The fog factor comes from
// the untransformed position, because CalcFogFactor applies the world-view matrix itself.
constexpr const char* kTexturedVertex = R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying LOWPREC vec4 v_vColour;
varying vec2 v_vTexcoord;
void main()
{
    vec4 p = vec4(in_Position, 1.0);
    gl_Position = lc_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * p;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(p);
}
)";

// Lighting is worked out per vertex and reaches the fragment body as an ordinary vertex colour, so
// the textured fragment body serves lit and unlit families alike. The texture therefore multiplies
// the ambient part as well.
constexpr const char* kLitVertex = R"(
attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying LOWPREC vec4 v_vColour;
varying vec2 v_vTexcoord;
void main()
{
    vec4 p = vec4(in_Position, 1.0);
    gl_Position = lc_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * p;
    gl_PointSize = 1.0;
    v_vColour = DoLighting(in_Colour, p, in_Normal);
    v_vTexcoord = in_TextureCoord;
    v_fFog = CalcFogFactor(p);
}
)";

// Has no texture-coordinate attribute or varying, so it must be paired with the untextured
// fragment body; the textured one reads v_vTexcoord.
constexpr const char* kUntexturedVertex = R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
varying LOWPREC vec4 v_vColour;
void main()
{
    vec4 p = vec4(in_Position, 1.0);
    gl_Position = lc_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * p;
    gl_PointSize = 1.0;
    v_vColour = in_Colour;
    v_fFog = CalcFogFactor(p);
}
)";

// The test sees the product of vertex and texture alpha, so fading a sprite through its vertex
// alpha can push texels below the reference.
constexpr const char* kTexturedFragment = R"(
varying LOWPREC vec4 v_vColour;
varying vec2 v_vTexcoord;
void main()
{
    vec4 c = v_vColour * texture2D(lc_BaseTexture, v_vTexcoord);
    DoAlphaTest(c);
    gl_FragColor = DoFog(c);
}
)";

constexpr const char* kUntexturedFragment = R"(
varying LOWPREC vec4 v_vColour;
void main()
{
    vec4 c = v_vColour;
    DoAlphaTest(c);
    gl_FragColor = DoFog(c);
}
)";

// ============================================================== families ===

constexpr int32_t kMaxVariants = 16;

// variantCount must not exceed kMaxVariants, the width of a table row. When lit is set, the
// variant bits above fog and alpha test choose the light-array size, which is why that family
// needs 16 variants and not 4.
struct SFamily {
    const char* vertexBody;
    const char* fragmentBody;
    int32_t variantCount;
    bool lit;
};

// Indexed by EBuiltinFamily. The unlit 3D family shares the textured
// bodies: its layout carries a normal that it leaves unbound.
constexpr SFamily kFamilies[BUILTIN_FAMILY_COUNT] = {
    {kTexturedVertex, kTexturedFragment, 4, false},
    {kTexturedVertex, kTexturedFragment, 4, false},
    {kLitVertex, kTexturedFragment, 16, true},
    {kUntexturedVertex, kUntexturedFragment, 4, false},
};

using ProgramTable = std::array<std::array<int32_t, kMaxVariants>, BUILTIN_FAMILY_COUNT>;

// A value-initialised table would hold 0, which is not the "not compiled" mark, so every slot is
// filled with -1. Slots past a family's variantCount keep that value.
constexpr ProgramTable kNoPrograms = [] {
    ProgramTable table{};
    for (auto& family : table) family.fill(-1);
    return table;
}();

// Holds indices for ShaderManager_GetProgram, not OpenGL program names. The first slot of each row
// also tells creation whether the family has been compiled.
ProgramTable g_programs = kNoPrograms;

// Turns variant bits into defines. Lit variant 13 is binary 1101: fog on, alpha test off, step 3,
// so it yields USE_FOG and MAX_VS_LIGHTS 8.
std::string Defines(int32_t variant, bool lit)
{
    std::string text;
    if ((variant & kBuiltinVariantFog) != 0) text += "#define USE_FOG\n";
    if ((variant & kBuiltinVariantAlphaTest) != 0) text += "#define USE_ALPHATEST\n";
    if (lit) text += "#define MAX_VS_LIGHTS " + std::to_string(1 << (variant >> kBuiltinLightStepShift)) + "\n";
    return text;
}

// The order of the pieces matters: GLSL wants #version before anything else, and the defines must
// precede the common text, whose #ifdef and #ifndef lines test them. Both stages get the same
// defines, so the vertex fog factor and the fragment fog mix are switched together.
int32_t Compile(const SFamily& family, int32_t variant)
{
    const std::string head = kPreamble + Defines(variant, family.lit);
    const std::string vertex = head + kVertexCommon + family.vertexBody;
    const std::string fragment = head + kFragmentCommon + family.fragmentBody;
    return ShaderManager_AddProgram(vertex.c_str(), fragment.c_str(), nullptr, 0, nullptr);
}

// ============================================================ selection ===

// Attribute flags of a layout.
constexpr uint32_t kFlagPosition = 1;
constexpr uint32_t kFlagColour = 2;
constexpr uint32_t kFlagNormal = 4;
constexpr uint32_t kFlagTexture = 8;
constexpr uint32_t kFlagsUntextured = kFlagPosition | kFlagColour;
constexpr uint32_t kFlagsTextured = kFlagsUntextured | kFlagTexture;
// All four flags, 15 in total; only this exact set can reach the lit family.
constexpr uint32_t kFlags3D = kFlagsTextured | kFlagNormal;

// Light-array size and light step by the number of lights to cover.
constexpr int32_t kLightArraySize[kLightCount + 1] = {1, 1, 2, 4, 4, 8, 8, 8, 8};
// Must stay in step with kLightArraySize: each size is 1 << step, the length Defines compiled into
// the program. Three lights give step 2 and size 4. No lights still gives size 1, as a GLSL array
// cannot be empty.
constexpr int32_t kLightStep[kLightCount + 1] = {0, 0, 1, 2, 2, 3, 3, 3, 3};

// The attribute arrays the last selection enabled, for the disable.
int32_t g_enabled[kVertexFormatMaxElements + SHADER_ATTRIBUTE_COUNT];
int32_t g_enabledCount = 0;

// A format's element order and repeats do not matter, since each usage only sets its bit. A format
// id that finds no format gives 0, which matches no built-in program.
uint32_t FlagsOf(int32_t layout, const VertexFormat* format)
{
    if (format == nullptr) {
        if (VertexFormat_IsId(layout)) return 0;
        return layout == 16 ? kFlagsUntextured : layout == 24 ? kFlagsTextured : kFlags3D;
    }
    uint32_t flags = 0;
    for (int32_t e = 0; e < format->elementCount; ++e) {
        switch (format->elements[e].usage) {
        case VERTEX_USAGE_POSITION: flags |= kFlagPosition; break;
        case VERTEX_USAGE_COLOUR: flags |= kFlagColour; break;
        case VERTEX_USAGE_NORMAL: flags |= kFlagNormal; break;
        case VERTEX_USAGE_TEXCOORD: flags |= kFlagTexture; break;
        default: break;
        }
    }
    return flags;
}

// Keeps the count a valid index into the two light tables, which have kLightCount + 1 entries.
int32_t ClampedLightCount()
{
    const int32_t count = RendererLights.lightsToCover;
    return count < 0 ? 0 : count > kLightCount ? kLightCount : count;
}

// The built-in program for the flags and the recorded state; -1 for none.
int32_t BuiltinFor(uint32_t flags, const SRecordedRenderState& state, int32_t* lightArraySize)
{
    const int32_t v = (state.fogEnabled ? kBuiltinVariantFog : 0) + (state.alphaTestEnabled ? kBuiltinVariantAlphaTest : 0);
    *lightArraySize = 0;
    // Flags must match a case exactly. A format with position, colour and normal but no texture
    // coordinates gets -1, and lighting has no effect on a layout without a normal.
    switch (flags) {
    case kFlags3D:
        if (state.lightingEnabled) {
            const int32_t lights = ClampedLightCount();
            *lightArraySize = kLightArraySize[lights];
            // With five lights, fog on and alpha test off, the step is 3 and the slot is (3 << 2)
            // + 1 = 13.
            return g_programs[BUILTIN_FAMILY_LIT_3D][(kLightStep[lights] << kBuiltinLightStepShift) + v];
        }
        return g_programs[BUILTIN_FAMILY_TEXTURED_3D][v];
    case kFlagsTextured: return g_programs[BUILTIN_FAMILY_TEXTURED][v];
    case kFlagsUntextured: return g_programs[BUILTIN_FAMILY_UNTEXTURED][v];
    default: return -1;
    }
}

// Like the two setters below, writes to whichever program is in use, so the program must be bound
// first. A negative location is skipped, so a program need not have every uniform.
void SetInt(const GLShaderProgram* program, int32_t uniform, int32_t value)
{
    const int32_t location = program->uniformLocations[uniform];
    if (location >= 0) glUniform1i(location, value);
}

void SetFloat(const GLShaderProgram* program, int32_t uniform, float value)
{
    const int32_t location = program->uniformLocations[uniform];
    if (location >= 0) glUniform1f(location, value);
}

void SetVec4s(const GLShaderProgram* program, int32_t uniform, int32_t count, const float* values)
{
    const int32_t location = program->uniformLocations[uniform];
    if (location >= 0) glUniform4fv(location, count, values);
}

void FeedFogAndAlphaTest(const GLShaderProgram* program, const SRecordedRenderState& state)
{
    if (state.fogEnabled) {
        SetInt(program, SHADER_UNIFORM_VS_FOG_ENABLED, 1);
        SetInt(program, SHADER_UNIFORM_PS_FOG_ENABLED, 1);
        SetFloat(program, SHADER_UNIFORM_FOG_START, state.fogStart);
        const float range = state.fogEnd - state.fogStart;
        // A fog end at or before the start would divide by zero or reverse the fog; 1 makes it
        // rise over a single unit of depth instead. Normally, start 100 and end 300 give 1/200, so
        // a depth of 150 is a quarter fogged.
        SetFloat(program, SHADER_UNIFORM_RCP_FOG_RANGE, range > 0.0f ? 1.0f / range : 1.0f);
        SetVec4s(program, SHADER_UNIFORM_FOG_COLOUR, 1, state.fogColour);
    }
    if (state.alphaTestEnabled) {
        SetInt(program, SHADER_UNIFORM_ALPHA_TEST_ENABLED, 1);
        // Scales the byte reference to the 0 to 1 range of shader alpha: 128 becomes about 0.502.
        SetFloat(program, SHADER_UNIFORM_ALPHA_REF_VALUE, float(state.alphaTestRef) * (1.0f / 255.0f));
    }
}

// Enabled lights in light order into a directional and a point list, each
// padded to the array size with a harmless unit vector and no colour.
void FeedLights(const GLShaderProgram* program, int32_t arraySize)
{
    float dirVector[kLightCount][4], dirColour[kLightCount][4];
    float pointVector[kLightCount][4], pointColour[kLightCount][4];
    int32_t dirCount = 0, pointCount = 0;
    const SRendererLights& lights = RendererLights;
    for (int32_t i = 0; i < kLightCount; ++i) {
        if ((lights.enabledMask & (1 << i)) == 0) continue;
        const bool point = lights.kind[i] == kLightKindPoint;
        // A reference, so the increment at the end of the loop body advances the list this light
        // went into.
        int32_t& n = point ? pointCount : dirCount;
        // A light redefined as the other kind after the last recount can
        // outnumber the arrays; the extra ones are left out.
        if (n >= arraySize) continue;
        float* vector = point ? pointVector[n] : dirVector[n];
        float* colour = point ? pointColour[n] : dirColour[n];
        vector[0] = lights.vector[i][0];
        vector[1] = lights.vector[i][1];
        vector[2] = lights.vector[i][2];
        // The shader uses w as the range of a point light; for a directional light it reads only
        // xyz.
        vector[3] = lights.range[i];
        for (int32_t c = 0; c < 4; ++c) colour[c] = lights.colour[i][c];
        ++n;
    }
    // The shader loops over the whole array and uniforms keep their values between draws, so
    // unused entries must be overwritten or lights from an earlier draw would still shine. Zero
    // colour makes them add nothing.
    for (int32_t k = dirCount; k < arraySize; ++k) {
        dirVector[k][0] = 0.0f, dirVector[k][1] = 1.0f, dirVector[k][2] = 0.0f, dirVector[k][3] = 1.0f;
        dirColour[k][0] = dirColour[k][1] = dirColour[k][2] = dirColour[k][3] = 0.0f;
    }
    for (int32_t k = pointCount; k < arraySize; ++k) {
        pointVector[k][0] = 0.0f, pointVector[k][1] = 1.0f, pointVector[k][2] = 0.0f, pointVector[k][3] = 1.0f;
        pointColour[k][0] = pointColour[k][1] = pointColour[k][2] = pointColour[k][3] = 0.0f;
    }
    SetVec4s(program, SHADER_UNIFORM_AMBIENT_COLOUR, 1, lights.ambient);
    SetVec4s(program, SHADER_UNIFORM_DIR_LIGHTS_DIR, arraySize, &dirVector[0][0]);
    SetVec4s(program, SHADER_UNIFORM_DIR_LIGHTS_COLOUR, arraySize, &dirColour[0][0]);
    SetVec4s(program, SHADER_UNIFORM_POINT_LIGHTS_POSRANGE, arraySize, &pointVector[0][0]);
    SetVec4s(program, SHADER_UNIFORM_POINT_LIGHTS_COLOUR, arraySize, &pointColour[0][0]);
}

// Notes each array it enables so that Batch_DisableAttributes can undo exactly those. A location
// below 0, an attribute the program lacks, is passed over.
void Enable(int32_t location)
{
    if (location < 0) return;
    glEnableVertexAttribArray(GLuint(location));
    g_enabled[g_enabledCount++] = location;
}

// The usage index tells apart several elements of one usage, such as two sets of texture
// coordinates. The elements and attributes arrays are read in parallel.
bool FormatHasElement(const VertexFormat* format, int32_t usage, int32_t usageIndex)
{
    for (int32_t e = 0; e < format->elementCount; ++e)
        if (format->elements[e].usage == usage && format->attributes[e].usageIndex == usageIndex) return true;
    return false;
}

// With a vertex format and a program that lists its declared attributes, enables those the format
// supplies; otherwise goes by the flags and the four standard attributes. A program attribute left
// disabled reads OpenGL's constant current value for it, not the vertex data.
void EnableAttributes(const GLShaderProgram* program, const VertexFormat* format, uint32_t flags)
{
    if (format != nullptr && program->declaredCount > 0) {
        // The size of g_enabled, so a long declaration list cannot write past its end.
        const int32_t most = kVertexFormatMaxElements + SHADER_ATTRIBUTE_COUNT;
        for (int32_t i = 0; i < program->declaredCount && g_enabledCount < most; ++i)
            if (FormatHasElement(format, program->declaredUsages[i], program->declaredUsageIndices[i]))
                Enable(program->declaredLocations[i]);
        return;
    }
    if ((flags & kFlagPosition) != 0) Enable(program->attributeLocations[SHADER_ATTRIBUTE_POSITION]);
    if ((flags & kFlagNormal) != 0) Enable(program->attributeLocations[SHADER_ATTRIBUTE_NORMAL]);
    if ((flags & kFlagColour) != 0) Enable(program->attributeLocations[SHADER_ATTRIBUTE_COLOUR]);
    if ((flags & kFlagTexture) != 0) Enable(program->attributeLocations[SHADER_ATTRIBUTE_TEXCOORD]);
}

}  // namespace

// ============================================================ interface ===

void Graphics_CreateBuiltinShaders()
{
    for (int32_t f = 0; f < BUILTIN_FAMILY_COUNT; ++f) {
        // Makes a repeated call cheap: a family whose first variant compiled is not built again.
        if (g_programs[f][0] != -1) continue;
        for (int32_t v = 0; v < kFamilies[f].variantCount; ++v) g_programs[f][v] = Compile(kFamilies[f], v);
    }
}

// Only clears the indices and deletes nothing, so the programs themselves must be released
// elsewhere.
void Graphics_ResetBuiltinShaders()
{
    g_programs = kNoPrograms;
}

int32_t Graphics_GetBuiltinProgram(int32_t family, int32_t variant)
{
    // Checks against the family's own variant count, so variant 4 is refused for an unlit family
    // though its row has 16 slots.
    if (family < 0 || family >= BUILTIN_FAMILY_COUNT || variant < 0 || variant >= kFamilies[family].variantCount)
        return -1;
    return g_programs[family][variant];
}

int32_t Graphics_BuiltinVariantCount(int32_t family)
{
    return family >= 0 && family < BUILTIN_FAMILY_COUNT ? kFamilies[family].variantCount : 0;
}

// Runs once per draw. The program must be bound before the uniforms are fed, because they go to
// the program in use. With no fitting built-in it returns null before binding or enabling
// anything, so there is nothing to undo.
GLShaderProgram* Batch_SelectProgram(int32_t layout)
{
    // Drops the record of the previous selection without disabling its arrays; any still enabled
    // would then stay on untracked.
    g_enabledCount = 0;
    const VertexFormat* format = VertexFormat_IsId(layout) ? VertexFormat_Find(layout) : nullptr;
    const uint32_t flags = FlagsOf(layout, format);
    const SRecordedRenderState& state = Graphics_GetRecordedRenderState();

    GLShaderProgram* program = ShaderManager_GetProgram(ShaderManager_CurrentProgram());
    int32_t lightArraySize = 0;
    const bool builtin = program == nullptr;
    if (builtin) {
        program = ShaderManager_GetProgram(BuiltinFor(flags, state, &lightArraySize));
        if (program == nullptr) return nullptr;
        glUseProgram(program->program);
        const int32_t matrices = program->uniformLocations[SHADER_UNIFORM_MATRICES];
        // Sends all matrices in one call, unchanged, as GL_FALSE means no transposing.
        if (matrices >= 0) glUniformMatrix4fv(matrices, MATRICES_MAX, GL_FALSE, Graphics_GetMatrixBlock());
    }
    FeedFogAndAlphaTest(program, state);
    // The size is 0 unless the lit family was chosen. It is at least 1 there, so ambient light is
    // sent even when no light is enabled.
    if (builtin && lightArraySize > 0) FeedLights(program, lightArraySize);
    EnableAttributes(program, format, flags);
    return program;
}

// Clearing the count makes a second call do nothing.
void Batch_DisableAttributes()
{
    for (int32_t i = 0; i < g_enabledCount; ++i) glDisableVertexAttribArray(GLuint(g_enabled[i]));
    g_enabledCount = 0;
}
