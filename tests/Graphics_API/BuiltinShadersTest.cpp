// The built-in programs on Mesa: every variant compiles, and flat quads
// drawn through the batch read back the colour numpy computes from the
// same inputs (texture, alpha test, fog, directional and point lights),
// within one step of 1/255. Program choice and light padding are read back
// from OpenGL itself.
#include "Graphics_API/Graphics_BuiltinShaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Graphics_API/VertexFormat.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// Render-state numbers as ApplyCase hands them to SetRenderState. Every value there travels as a
// uint32_t, so the fog start and end go as float bit patterns and the rest as plain integers.
constexpr int32_t kStateAlphaTest = 5;
constexpr int32_t kStateAlphaRef = 10;
constexpr int32_t kStateFog = 13;
constexpr int32_t kStateFogColour = 15;
constexpr int32_t kStateFogStart = 17;
constexpr int32_t kStateFogEnd = 18;
constexpr int32_t kStateLighting = 21;

// Copies the bits instead of converting the value: 0.5f becomes 0x3F000000, where a cast would
// give 0. memcpy also avoids the undefined behaviour of reading a float through an integer
// pointer.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// One light as both sides receive it. `kind` is also an index into the two counters of
// DefineLights, so it must be 0 or 1.
struct SLight {
    int32_t kind;  // 0 directional, 1 point
    // A direction for kind 0 and a position for kind 1. The direction is the way the light
    // travels: (0, 0, 1) fully lights the quad, whose normal is (0, 0, -1), because the oracle
    // takes the dot product with the negated normal.
    float vector[3];
    float range;
    float colour[4];
};

// One flat-quad case. The same fields go to OpenGL through ApplyCase and DrawQuad and to Python
// through CaseJson, so a new field has to reach both. The table fills the struct by position, so
// the field order matters too.
struct SShadeCase {
    const char* name;
    int32_t layout;    // 16, 24 or 36
    uint32_t colour;   // vertex colour word
    uint32_t texel;    // the one texel's colour word; 0: no texture (white)
    float z;
    bool alphaTest;
    // The reference in steps of 1/255. A fragment survives only when its alpha is greater than
    // this, so 128 against 128 is discarded and 129 is kept.
    int32_t alphaRef;
    bool fog;
    uint32_t fogColour;
    float fogStart, fogEnd;
    bool lighting;
    float ambient[4];
    std::vector<SLight> lights;
};

// Other tests pick entries 7 and 12 by index, so add new cases at the end. The point lights sit
// 1.2247 from the quad's corners, sqrt(0.25 + 0.25 + 1), hence the ranges 1.3 and 1.2 on either
// side. In "fog half way" k is 0.5, so white turns to 255 128 128. With fog end equal to start the
// reciprocal falls back to 1 and k is 0.5 - 0.25 = 0.25, which turns green into 0 191 64.
const SShadeCase kShadeCases[] = {
    {"colour x texture", 24, 0xFF40FF80, 0xFF3264C8, 0, false, 0, false, 0, 0, 0, false, {}, {}},
    {"untextured", 16, 0xFF336699, 0, 0, false, 0, false, 0, 0, 0, false, {}, {}},
    {"3D unlit x texture", 36, 0xFF102030, 0xFF0080FF, 0, false, 0, false, 0, 0, 0, false, {}, {}},
    {"alpha 128/255 discarded", 24, 0x80FFFFFF, 0, 0, true, 128, false, 0, 0, 0, false, {}, {}},
    {"alpha 129/255 kept", 24, 0x81FFFFFF, 0, 0, true, 128, false, 0, 0, 0, false, {}, {}},
    {"fog half way", 24, 0xFFFFFFFF, 0, 0.5f, false, 0, true, 0x0000FF, 0, 1, false, {}, {}},
    {"fog end equal to start", 24, 0xFF00FF00, 0, 0.5f, false, 0, true, 0xFF0000, 0.25f, 0.25f, false, {}, {}},
    {"directional light", 36, 0xFFC8C8C8, 0, 0, false, 0, false, 0, 0, 0, true, {0.1f, 0.2f, 0.3f, 1},
     {{0, {0, 0, 1}, 1000000, {0.5f, 0.25f, 1, 1}}}},
    {"light facing away", 36, 0xFFC8C8C8, 0, 0, false, 0, false, 0, 0, 0, true, {0.1f, 0.2f, 0.3f, 1},
     {{0, {0, 0, -1}, 1000000, {0.5f, 0.25f, 1, 1}}}},
    {"point light in range", 36, 0xFFFFFFFF, 0, 0, false, 0, false, 0, 0, 0, true, {0.1f, 0.1f, 0.1f, 1},
     {{1, {0, 0, -1}, 1.3f, {1, 0.5f, 0.25f, 1}}}},
    {"point light out of range", 36, 0xFFFFFFFF, 0, 0, false, 0, false, 0, 0, 0, true, {0.1f, 0.1f, 0.1f, 1},
     {{1, {0, 0, -1}, 1.2f, {1, 0.5f, 0.25f, 1}}}},
    {"bright light clamped", 36, 0xFF808080, 0, 0, false, 0, false, 0, 0, 0, true, {0.5f, 0, 0, 1},
     {{0, {0, 0, 1}, 1000000, {3, 2, 0.5f, 1}}}},
    {"no lights: ambient only", 36, 0xFFFFFFFF, 0, 0, false, 0, false, 0, 0, 0, true, {0.2f, 0.4f, 0.6f, 1}, {}},
};

// What the programs compute, in float32: lighting at the corner (0.5, 0.5)
// (every corner of the centred quad sees the same light), colour times
// texture, the alpha test, then fog. One line per case: r g b, or "clear".
const char* const kShadeOracle = R"(
import json, sys
import numpy as np
f = np.float32
cases = json.load(open(sys.argv[1]))
def rgba(word):
    return np.array([(word >> s) & 255 for s in (0, 8, 16, 24)], dtype=f) / f(255)
for c in cases:
    col = rgba(c["colour"])
    if c["lighting"]:
        n = np.array([0, 0, 1], dtype=f)
        p = np.array([0.5, 0.5, c["z"]], dtype=f)
        total = np.zeros(4, dtype=f)
        for l in c["lights"]:
            v = np.array(l["vector"], dtype=f)
            lc = np.array(l["colour"], dtype=f)
            if l["kind"] == 0:
                total += max(f(0), np.dot(n, v)) * lc
            else:
                d = p - v
                dist = np.sqrt(np.dot(d, d))
                d = d / dist
                atten = f(1) if dist < f(l["range"]) else f(0)
                total += max(f(0), np.dot(n, d)) * atten * lc
        lit = np.minimum(f(1), total * col + np.array(c["ambient"], dtype=f))
        lit[3] = col[3]
        col = lit
    if c["texel"] != 0:
        col = col * rgba(c["texel"])
    if c["alphaTest"] and col[3] <= f(c["alphaRef"]) * (f(1) / f(255)):
        print("clear")
        continue
    if c["fog"]:
        span = f(c["fogEnd"]) - f(c["fogStart"])
        rcp = f(1) / span if span > 0 else f(1)
        k = np.clip((f(c["z"]) - f(c["fogStart"])) * rcp, 0, 1)
        fc = rgba(c["fogColour"])
        col[:3] = col[:3] * (f(1) - k) + fc[:3] * k
    print(" ".join(str(int(np.rint(x * 255))) for x in col[:3]))
)";

// Builds a JSON list; n of 0 gives "[]". Nine significant digits are enough to bring a float32
// back unchanged, so the oracle computes from the same inputs as the shaders. The values must be
// finite, since JSON has no spelling for what printf writes for NaN or infinity.
std::string Floats(const float* values, int32_t n)
{
    std::string out = "[";
    for (int32_t i = 0; i < n; ++i) {
        char text[32];
        // The longest text is a separator, a sign, nine digits, a point and an exponent, about 17
        // characters, so 32 bytes leave room.
        std::snprintf(text, sizeof text, "%s%.9g", i > 0 ? ", " : "", double(values[i]));
        out += text;
    }
    return out + "]";
}

// Formats through Floats so single values and lists get the same precision, then drops the two
// brackets: "[0.5]" becomes "0.5".
std::string Number(float value)
{
    const std::string list = Floats(&value, 1);
    return list.substr(1, list.size() - 2);
}

// The keys must match those the Python source looks up. Colour words are written as unsigned
// decimals, so 0xFF40FF80 goes out as 4282449792 and the oracle splits it into bytes again. The
// name is left out because results are matched to cases by order.
std::string CaseJson(const SShadeCase& c)
{
    std::ostringstream out;
    out << "{\"colour\": " << c.colour << ", \"texel\": " << c.texel << ", \"z\": " << Number(c.z)
        << ", \"alphaTest\": " << (c.alphaTest ? "true" : "false") << ", \"alphaRef\": " << c.alphaRef
        << ", \"fog\": " << (c.fog ? "true" : "false") << ", \"fogColour\": " << c.fogColour
        << ", \"fogStart\": " << Number(c.fogStart) << ", \"fogEnd\": " << Number(c.fogEnd)
        << ", \"lighting\": " << (c.lighting ? "true" : "false") << ", \"ambient\": " << Floats(c.ambient, 4)
        << ", \"lights\": [";
    for (size_t i = 0; i < c.lights.size(); ++i) {
        const SLight& l = c.lights[i];
        out << (i > 0 ? ", " : "") << "{\"kind\": " << l.kind << ", \"vector\": " << Floats(l.vector, 3)
            << ", \"range\": " << Number(l.range) << ", \"colour\": " << Floats(l.colour, 4) << "}";
    }
    out << "]}";
    return out.str();
}

// The context with the device up, identity matrices (positions are clip
// coordinates), blending off and the built-in programs compiled.
class BuiltinShaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so nothing calls OpenGL
        // without a context.
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        // Set before drawing starts, so that messages from compiling the programs land in m_log,
        // where the first test looks for errors.
        DebugConsole = &m_log;
        Test_StartDrawing();
        Clear();
    }
    // Runs while the members, and so the context, still exist. The batch is emptied first so that
    // it holds no texture pointer when the textures are reset.
    void TearDown() override
    {
        Batch_Reset();
        Textures_Reset();
    }

    void Clear()
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Reads pixel (16, 4) of the 32 by 8 window. Its centre is at clip position (0.03125, 0.125),
    // well inside the quad of +-0.5 and off the diagonal its triangles share. On a little-endian
    // machine red is the low byte, as in the vertex colour words.
    uint32_t Centre()
    {
        uint32_t rgba = 0;
        glReadPixels(16, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
        return rgba;
    }

    // The centred quad (+-0.5) as a triangle list in the case's layout,
    // facing the viewer (normal towards -z).
    void DrawQuad(int32_t layout, GLTexture* texture, uint32_t colour, float z)
    {
        const float corners[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f},
                                     {0.5f, -0.5f},  {0.5f, 0.5f},  {-0.5f, 0.5f}};
        // The pointer leads straight into the batch's storage, so all six vertices must be written
        // before the flush.
        uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, layout, 6);
        ASSERT_NE(out, nullptr);
        for (const auto& corner : corners) {
            const float position[3] = {corner[0], corner[1], z};
            const float normal[3] = {0, 0, -1};
            // The same coordinate at every corner, so interpolation cannot change which texel is
            // sampled.
            const float uv[2] = {0.5f, 0.5f};
            std::memcpy(out, position, 12);
            // Byte offsets by layout: 36 has position 0, normal 12, colour 24 and texture
            // coordinate 28; 24 has position 0, colour 12 and texture coordinate 16; 16 stops
            // after the colour.
            if (layout == 36) {
                std::memcpy(out + 12, normal, 12);
                std::memcpy(out + 24, &colour, 4);
                std::memcpy(out + 28, uv, 8);
            } else {
                std::memcpy(out + 12, &colour, 4);
                if (layout == 24) std::memcpy(out + 16, uv, 8);
            }
            // Works because a built-in layout's number is also its stride in bytes. A format id
            // from VertexFormat_End could not be used this way.
            out += layout;
        }
        // Flushed here so the quad is drawn under the states just applied and its pixels can be
        // read back at once.
        Batch_Flush();
    }

    // Writes every state the cases vary, even when a feature is off, so no setting leaks from one
    // case into the next.
    void ApplyCase(const SShadeCase& c)
    {
        CRenderStateManager::SetRenderState(kStateAlphaTest, c.alphaTest ? 1 : 0);
        CRenderStateManager::SetRenderState(kStateAlphaRef, uint32_t(c.alphaRef));
        CRenderStateManager::SetRenderState(kStateFog, c.fog ? 1 : 0);
        CRenderStateManager::SetRenderState(kStateFogColour, c.fogColour);
        CRenderStateManager::SetRenderState(kStateFogStart, FloatBits(c.fogStart));
        CRenderStateManager::SetRenderState(kStateFogEnd, FloatBits(c.fogEnd));
        CRenderStateManager::SetRenderState(kStateLighting, c.lighting ? 1 : 0);
        // Must precede the two steps below: DefineLights only adds bits to enabledMask, so lights
        // of an earlier case have to be gone first.
        Light_Reset();
        std::memcpy(RendererLights.ambient, c.ambient, sizeof c.ambient);
        DefineLights(c.lights);
    }

    // Writes the lights straight into the renderer's table, light i in slot i. The caller keeps
    // the number within that table.
    static void DefineLights(const std::vector<SLight>& lights)
    {
        int32_t counts[2] = {};
        for (size_t i = 0; i < lights.size(); ++i) {
            const SLight& l = lights[i];
            RendererLights.kind[i] = l.kind;
            std::memcpy(RendererLights.vector[i], l.vector, sizeof l.vector);
            // The fourth component is 0 for a direction and 1 for a position, the usual
            // homogeneous w.
            RendererLights.vector[i][3] = float(l.kind);
            RendererLights.range[i] = l.range;
            std::memcpy(RendererLights.colour[i], l.colour, sizeof l.colour);
            RendererLights.enabledMask |= 1 << i;
            ++counts[l.kind];
        }
        // A shader variant holds equally many lights of both kinds, so the longer list decides:
        // two directional and one point light give 2, and the point list is padded by one.
        RendererLights.lightsToCover = counts[0] > counts[1] ? counts[0] : counts[1];
    }

    // Declared first, so it is created before the other members and destroyed after them. Centre
    // and its pixel position depend on this size.
    CTestGLContext m_gl{32, 8};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

// Asks OpenGL itself, so a test sees the program the last flush really bound and not what the
// manager believes.
GLuint CurrentProgram()
{
    GLint name = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &name);
    return GLuint(name);
}

// Goes from family and variant to the manager's index and from there to the OpenGL name. 0 stands
// for no program, as OpenGL never gives that name to one.
GLuint BuiltinName(int32_t family, int32_t variant)
{
    const GLShaderProgram* program = ShaderManager_GetProgram(Graphics_GetBuiltinProgram(family, variant));
    return program != nullptr ? program->program : 0;
}

// An unknown or inactive uniform has location -1 and leaves the -99 values in place, so a
// comparison fails visibly instead of matching zeros.
std::vector<float> UniformVec4(GLuint program, const char* name)
{
    std::vector<float> out(4, -99.0f);
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glGetUniformfv(program, location, out.data());
    return out;
}

TEST_F(BuiltinShaderTest, AllTwentyEightVariantsCompileOnce)
{
    int32_t total = 0;
    for (int32_t f = 0; f < BUILTIN_FAMILY_COUNT; ++f) {
        for (int32_t v = 0; v < Graphics_BuiltinVariantCount(f); ++v) {
            EXPECT_TRUE(glIsProgram(BuiltinName(f, v))) << "family " << f << " variant " << v;
            ++total;
        }
    }
    EXPECT_EQ(total, 28);
    EXPECT_EQ(ShaderManager_ProgramCount(), 28);
    EXPECT_FALSE(m_log.Holds("Error")) << m_log.text;
    // Creating the programs again must add none, so the count stays at 28.
    Graphics_CreateBuiltinShaders();
    EXPECT_EQ(ShaderManager_ProgramCount(), 28);
}

// Families and variants past either end name no program (and no table
// entry outside the families is read).
TEST_F(BuiltinShaderTest, NamesOutOfRangeGiveNoProgram)
{
    // Each pair lies just past one end: variant 4 where the valid ones are 0 to 3, and 16 for the
    // lit family, whose last is 15. The check of 15 below shows that the limit is not too low.
    const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {BUILTIN_FAMILY_COUNT, 0}, {0, -1}, {0, 4},
                                                   {BUILTIN_FAMILY_LIT_3D, 16}, {BUILTIN_FAMILY_UNTEXTURED, 4}};
    for (const auto& [family, variant] : outside)
        EXPECT_EQ(Graphics_GetBuiltinProgram(family, variant), -1) << family << " " << variant;
    EXPECT_NE(Graphics_GetBuiltinProgram(BUILTIN_FAMILY_LIT_3D, 15), -1);
    EXPECT_EQ(Graphics_BuiltinVariantCount(-1), 0);
    EXPECT_EQ(Graphics_BuiltinVariantCount(BUILTIN_FAMILY_COUNT), 0);
}

TEST_F(BuiltinShaderTest, FlatQuadsMatchTheOracle)
{
    std::string input = "[";
    // Only the opening bracket makes the size 1, so the first case gets no comma before it.
    for (const SShadeCase& c : kShadeCases) input += (input.size() > 1 ? ", " : "") + CaseJson(c);
    input += "]";
    std::string expected;
    // Python runs once for the whole table. It prints one line per case in table order, "clear"
    // included, which keeps the reading below in step.
    ASSERT_TRUE(Oracle_RunPython(kShadeOracle, input, &expected)) << expected;
    std::istringstream lines(expected);

    for (const SShadeCase& c : kShadeCases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << c.name;
        Clear();
        // Read back instead of assumed to be 0, since a window without alpha bits returns full
        // alpha.
        const uint32_t cleared = Centre();
        GLTexture* texture = nullptr;
        if (c.texel != 0) {
            STextureInfo info{};
            texture = GLTexture_CreateFromPixels(&c.texel, 1, 1, &info);
        }
        ApplyCase(c);
        DrawQuad(c.layout, texture, c.colour, c.z);
        const uint32_t got = Centre();
        // The alpha test discarded the fragment, so the pixel must still hold the clear colour
        // exactly, with no tolerance.
        if (line == "clear") {
            EXPECT_EQ(got, cleared) << c.name;
            continue;
        }
        int32_t want[3] = {};
        std::istringstream(line) >> want[0] >> want[1] >> want[2];
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t channel = int32_t((got >> (8 * i)) & 0xFF);
            // A tolerance of one step covers different rounding to 8 bits: 127.5 may be stored as
            // 127 or 128. Alpha is not compared, as the oracle prints three channels.
            EXPECT_NEAR(channel, want[i], 1) << c.name << ", channel " << i;
        }
    }
}

// Two directional lights and one point light cover two lights: the
// two-light variant, the point list padded once.
TEST_F(BuiltinShaderTest, ThreeLightsUseTheTwoLightVariant)
{
    // Borrows the lighting switch and ambient colour of the directional case and replaces its
    // lights.
    SShadeCase c = kShadeCases[7];
    c.lights = {{0, {0, 0, 1}, 1000000, {0.5f, 0, 0, 1}},
                {0, {1, 0, 0}, 1000000, {0, 0.5f, 0, 1}},
                {1, {0, 0, -1}, 5, {0, 0, 0.5f, 1}}};
    ApplyCase(c);
    DrawQuad(36, nullptr, 0xFFFFFFFF, 0);
    const GLuint program = CurrentProgram();
    // The light step is 1, meaning two lights of each kind, and the fog and alpha-test bits are
    // clear.
    EXPECT_EQ(program, BuiltinName(BUILTIN_FAMILY_LIT_3D, 1 << kBuiltinLightStepShift));
    EXPECT_EQ(UniformVec4(program, "u_LightEnv.m_dirLights_dir[1]"), (std::vector<float>{1, 0, 0, 1000000}));
    EXPECT_EQ(UniformVec4(program, "u_LightEnv.m_pointLights_posrange[0]"), (std::vector<float>{0, 0, -1, 5}));
    // The padding entry. Its colour, checked next, is zero, so it adds no light wherever it sits.
    EXPECT_EQ(UniformVec4(program, "u_LightEnv.m_pointLights_posrange[1]"), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(UniformVec4(program, "u_LightEnv.m_pointLights_diffusecol[1]"), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(BuiltinShaderTest, NoLightsUseTheOneLightVariantWithPadding)
{
    ApplyCase(kShadeCases[12]);
    // Has to follow ApplyCase, which would switch fog off again. It makes the expected variant the
    // fog bit alone, with light step 0.
    CRenderStateManager::SetRenderState(kStateFog, 1);
    DrawQuad(36, nullptr, 0xFFFFFFFF, 0);
    const GLuint program = CurrentProgram();
    EXPECT_EQ(program, BuiltinName(BUILTIN_FAMILY_LIT_3D, kBuiltinVariantFog));
    EXPECT_EQ(UniformVec4(program, "u_LightEnv.m_dirLights_dir[0]"), (std::vector<float>{0, 1, 0, 1}));
    // Even with no lights the smallest variant reads one of each kind, so both lists get a padding
    // entry.
    EXPECT_EQ(UniformVec4(program, "u_LightEnv.m_pointLights_posrange[0]"), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(UniformVec4(program, "u_LightEnv.m_dirLights_diffusecol[0]"), (std::vector<float>{0, 0, 0, 0}));
}

// Position and normal alone fit no built-in program: nothing is drawn, and
// the batch is still emptied.
TEST_F(BuiltinShaderTest, FormatWithoutColourDrawsNothing)
{
    VertexFormat_Begin();
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION);
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT3, VERTEX_USAGE_NORMAL);
    const int32_t format = VertexFormat_End();
    // Not black: a stray draw would take black from the unset colour
    // attribute.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint32_t cleared = Centre();
    float* v = reinterpret_cast<float*>(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, format, 3));
    ASSERT_NE(v, nullptr);
    // Six floats per vertex, position then normal, in the order the format was declared. The
    // triangle reaches to 3 in x and y and so covers the whole window.
    const float vertices[18] = {-1, -1, 0, 0, 0, -1, 3, -1, 0, 0, 0, -1, -1, 3, 0, 0, 0, -1};
    std::memcpy(v, vertices, sizeof vertices);
    Batch_ClearDrawCount();
    Batch_Flush();
    EXPECT_EQ(Centre(), cleared);
    // The statistic counts the flushed batch although no program took it, so 1 here does not
    // contradict the unchanged pixel.
    EXPECT_EQ(Batch_GetDrawCount(), 1);
    EXPECT_EQ(Batch_GetState().kind, BATCH_KIND_NONE);
}

// A game program with its own attribute list takes format elements by
// usage and usage index: two colours, the program reading the second.
TEST_F(BuiltinShaderTest, UserProgramBindsDeclaredAttributes)
{
    const char* vertex =
        "#version 120\nattribute vec3 in_Position;\nattribute vec4 in_Colour1;\nvarying vec4 v_c;\n"
        "void main() { v_c = in_Colour1; gl_Position = vec4(in_Position, 1.0); }\n";
    const char* fragment = "#version 120\nvarying vec4 v_c;\nvoid main() { gl_FragColor = v_c; }\n";
    // in_Colour0 is declared but absent from the vertex source. The second colour must still reach
    // in_Colour1 and not slide into the first one's place.
    const char* const declared[] = {"in_Position", "in_Colour0", "in_Colour1"};
    const int32_t index = ShaderManager_AddProgram(vertex, fragment, nullptr, 3, declared);
    ASSERT_GE(index, 0) << m_log.text;
    VertexFormat_Begin();
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION);
    VertexFormat_AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
    // A repeated usage gets the next usage index, so this element is colour 1, at byte 16.
    VertexFormat_AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
    const int32_t format = VertexFormat_End();
    ShaderManager_RequestProgram(index);

    uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, format, 3);
    ASSERT_NE(out, nullptr);
    const float positions[3][3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
    const uint32_t first = 0xFF0000FF;
    const uint32_t second = 0xFF00FF00;
    for (const auto& p : positions) {
        std::memcpy(out, p, 12);
        std::memcpy(out + 12, &first, 4);
        std::memcpy(out + 16, &second, 4);
        // 12 bytes of position and two colour words of 4 make a stride of 20.
        out += 20;
    }
    Batch_Flush();
    // Green shows that the second colour was read; the first would give 0x0000FF. Alpha is masked
    // off because the window may not store it.
    EXPECT_EQ(Centre() & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(ShaderManager_CurrentProgram(), index);
}

}  // namespace
