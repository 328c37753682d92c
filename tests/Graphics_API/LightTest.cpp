// Lights: both light sets as the script's operations leave them, the
// index check, and lit drawing read back from Mesa: a block in perspective
// against numpy's lighting of its faces, and lights that stay lit when
// they are redefined while on.
#include "Graphics_API/Graphics_Light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "CameraOracle.h"
#include "Code/ErrorTestSupport.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

constexpr const char* kIndexMessage = "Light index out of range - must be between 0 and 7 (inclusive)";

// One vertex of the 36-byte layout: position, normal, colour word, u, v.
struct SLitVertex {
    float position[3];
    float normal[3];
    uint32_t colour;
    float uv[2];
};
static_assert(sizeof(SLitVertex) == 36);

class LightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Runner_ShowErrors = false;
        Test_StartDrawing();
        Light_Reset();
        Graphics3D_Reset();
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        Batch_Reset();
        Light_Reset();
        Graphics3D_Reset();
    }

    static void Draw(const std::vector<SLitVertex>& vertices)
    {
        uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, 36, int32_t(vertices.size()));
        ASSERT_NE(out, nullptr);
        std::memcpy(out, vertices.data(), vertices.size() * sizeof(SLitVertex));
        Batch_Flush();
    }

    // The quad (+-0.5, +-0.5) at z 0 in clip space, facing the viewer.
    static void DrawFacingQuad()
    {
        const float corners[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f},
                                     {0.5f, -0.5f},  {0.5f, 0.5f},  {-0.5f, 0.5f}};
        std::vector<SLitVertex> quad;
        for (const auto& c : corners) quad.push_back({{c[0], c[1], 0}, {0, 0, -1}, 0xFFFFFFFFu, {0, 0}});
        Draw(quad);
    }

    static uint32_t Pixel(int32_t x, int32_t y)
    {
        uint32_t rgba = 0;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
        return rgba;
    }

    CErrorStateGuard m_errors;
    CTestGLContext m_gl{64, 48};
};

void ExpectChannels(uint32_t rgba, int32_t r, int32_t g, int32_t b, int32_t tolerance, const std::string& what)
{
    EXPECT_NEAR(int32_t(rgba & 0xFF), r, tolerance) << what;
    EXPECT_NEAR(int32_t((rgba >> 8) & 0xFF), g, tolerance) << what;
    EXPECT_NEAR(int32_t((rgba >> 16) & 0xFF), b, tolerance) << what;
}

TEST_F(LightTest, ScriptOperationsFillBothSets)
{
    ASSERT_TRUE(Light_ScriptDefineDirection(0, 0, 0, 2, 16777215));
    EXPECT_FLOAT_EQ(RendererLights.vector[0][2], 1.0f);
    EXPECT_EQ(RendererLights.vector[0][0], 0.0f);
    EXPECT_EQ(RendererLights.vector[0][3], 0.0f);
    EXPECT_EQ(RendererLights.range[0], 1000000.0f);
    EXPECT_EQ(RendererLights.kind[0], kLightKindDirectional);
    const float towards[4] = {0, 0, -1, 1};
    for (int32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(ShaderLights.direction[0][c], towards[c]) << c;
    EXPECT_FLOAT_EQ(RendererLights.colour[0][3], 1.0f);

    ASSERT_TRUE(Light_ScriptDefinePoint(3, 1, 2, 3, -5, 0x0080FF));
    EXPECT_EQ(RendererLights.range[3], 0.001f);
    EXPECT_EQ(ShaderLights.position[3][3], -5.0f);
    EXPECT_EQ(RendererLights.vector[3][3], 1.0f);
    EXPECT_FLOAT_EQ(RendererLights.colour[3][0], 1.0f);
    EXPECT_FLOAT_EQ(RendererLights.colour[3][1], 128.0f / 255.0f);
    EXPECT_EQ(RendererLights.colour[3][2], 0.0f);
    EXPECT_EQ(ShaderLights.kind[3], kLightKindPoint);
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(ShaderLights.direction[3][c], 0.0f) << c;

    Light_ScriptDefineAmbient(16777215);
    for (int32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(RendererLights.ambient[c], 1.0f) << c;
    EXPECT_EQ(ShaderLights.ambient, 0x00FFFFFFu);

    // Two directional lights and one point light on: two to cover.
    ASSERT_TRUE(Light_ScriptDefineDirection(1, 1, 0, 0, 255));
    ASSERT_TRUE(Light_ScriptDefinePoint(2, 0, 0, 0, 10, 255));
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE(Light_ScriptEnable(i, true));
    EXPECT_EQ(RendererLights.enabledMask, 7);
    EXPECT_EQ(RendererLights.lightsToCover, 2);
    EXPECT_EQ(ShaderLights.enabled[2], 1.0f);
    ASSERT_TRUE(Light_ScriptEnable(1, false));
    EXPECT_EQ(RendererLights.lightsToCover, 1);
    EXPECT_EQ(ShaderLights.enabled[1], 0.0f);

    Light_ScriptSetLighting(true);
    EXPECT_TRUE(ShaderLights.lighting);
    EXPECT_EQ(CRenderStateManager::GetRenderState(21), 1u);
}

TEST_F(LightTest, IndexOutsideZeroToSevenIsReportedAndChangesNothing)
{
    Light_ScriptDefineDirection(4, 1, 1, 0, 0x123456);
    Light_ScriptEnable(4, true);
    const SRendererLights renderer = RendererLights;
    const SShaderLights shader = ShaderLights;
    for (int32_t index : {8, -1, 12}) {
        EXPECT_FALSE(Light_ScriptDefineDirection(index, 1, 0, 0, 255)) << index;
        EXPECT_FALSE(Light_ScriptDefinePoint(index, 1, 0, 0, 5, 255)) << index;
        EXPECT_FALSE(Light_ScriptEnable(index, false)) << index;
    }
    EXPECT_EQ(std::memcmp(&renderer, &RendererLights, sizeof renderer), 0);
    EXPECT_EQ(std::memcmp(&shader, &ShaderLights, sizeof shader), 0);
    size_t count = 0;
    for (size_t at = 0; (at = m_errors.Logged().find(kIndexMessage, at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 9u) << m_errors.Logged();
    EXPECT_FALSE(Error_Quitting);
}

// A zero direction would normalise to non-finite numbers, which would
// reach every lit vertex through the light arrays: it stays (0, 0, 0) and
// lights nothing, and the other lights still show.
TEST_F(LightTest, ZeroDirectionLightsNothing)
{
    ASSERT_TRUE(Light_ScriptDefineDirection(0, 0, 0, 1, 0x0000FF));
    ASSERT_TRUE(Light_ScriptDefineDirection(1, 0, 0, 0, 0xFFFFFF));
    Light_ScriptEnable(0, true);
    Light_ScriptEnable(1, true);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(RendererLights.vector[1][c], 0.0f) << c;
        EXPECT_EQ(ShaderLights.direction[1][c], 0.0f) << c;
    }
    Light_ScriptSetLighting(true);
    DrawFacingQuad();
    ExpectChannels(Pixel(32, 24), 255, 0, 0, 1, "red light alone");
}

// Light 1 is a point light and light 0 directional, both on: one of each
// to cover. Redefining light 0 as a point light makes two point lights,
// and both must light the quad: the count follows the define, not only
// the next switch.
TEST_F(LightTest, LightRedefinedAsTheOtherKindWhileOnStillLights)
{
    ASSERT_TRUE(Light_ScriptDefineDirection(0, 0, 0, 1, 0x0000FF));
    ASSERT_TRUE(Light_ScriptDefinePoint(1, 0, 0, -1, 100, 0x00FF00));
    Light_ScriptEnable(0, true);
    Light_ScriptEnable(1, true);
    EXPECT_EQ(RendererLights.lightsToCover, 1);
    ASSERT_TRUE(Light_ScriptDefinePoint(0, 0, 0, -1, 100, 0x0000FF));
    EXPECT_EQ(RendererLights.lightsToCover, 2);
    ASSERT_TRUE(Light_ScriptDefineDirection(0, 0, 0, 1, 0x0000FF));
    EXPECT_EQ(RendererLights.lightsToCover, 1);
    ASSERT_TRUE(Light_ScriptDefinePoint(0, 0, 0, -1, 100, 0x0000FF));

    Light_ScriptSetLighting(true);
    DrawFacingQuad();
    // Every corner sees both lights at the cosine 1 / sqrt(1.5).
    const int32_t lit = int32_t(std::lround(255.0 / std::sqrt(1.5)));
    ExpectChannels(Pixel(32, 24), lit, lit, 0, 2, "both point lights");
}

// numpy's side of the block: the camera and world from the operations,
// then for every face turned towards the eye the pixel of its centre and
// its colour by the lit program's formula (directional lights, flat per
// face).
const char* const kBlockOracle = R"(
case = json.load(open(sys.argv[1]))
s = run_ops(case["ops"], start_state())
W, V, P = s["world"], s["view"], s["proj"]
eye = -s["view"][3, :3] @ np.linalg.inv(s["view"][:3, :3])
f = np.float32
def rgba(word):
    return np.array([(word >> k) & 255 for k in (0, 8, 16, 24)], dtype=f) / f(255)
col = rgba(case["colour"])
ambient = rgba(case["ambient"]); ambient[3] = 1
for normal in case["normals"]:
    N = np.array(normal, dtype=float)
    centre = np.append(N, 1.0)
    world_centre = (centre @ W)[:3]
    world_normal = N @ W[:3, :3]
    if world_normal.dot(world_centre - eye) >= 0:
        continue
    clip = centre @ W @ V @ P
    ndc = clip[:3] / clip[3]
    px = int(math.floor((ndc[0] + 1) / 2 * case["width"]))
    py = int(math.floor((ndc[1] + 1) / 2 * case["height"]))
    n = -unit(world_normal)
    total = np.zeros(4)
    for light in case["lights"]:
        d = unit(np.array(light["direction"], dtype=float))
        total += max(0.0, n.dot(d)) * rgba(light["colour"] | 0xFF000000)
    lit = np.minimum(1.0, total * col + ambient)
    print(px, py, " ".join(str(int(np.rint(x * 255))) for x in lit[:3]))
)";

struct SBlockLight {
    float direction[3];
    uint32_t colour;
};

// The block (-1, -1, -1) to (1, 1, 1): per face six vertices of two
// triangles sharing the outward normal.
std::vector<SLitVertex> Block(uint32_t colour)
{
    std::vector<SLitVertex> out;
    for (int32_t axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            const int32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
            for (const auto& c : corners) {
                SLitVertex vertex{{0, 0, 0}, {0, 0, 0}, colour, {0, 0}};
                vertex.position[axis] = sign;
                vertex.position[u] = c[0];
                vertex.position[v] = c[1];
                vertex.normal[axis] = sign;
                out.push_back(vertex);
            }
        }
    }
    return out;
}

TEST_F(LightTest, LitBlockInPerspectiveMatchesNumpy)
{
    const std::string ops = "ext 0 0 -6 0 0 0 0 1 0 60 1.3333334 1 100; sy 30; ax 25";
    const SBlockLight lights[2] = {{{1, -1, 2}, 0x0000E0}, {{-2, 0.5f, 1}, 0x40C000}};
    const uint32_t ambient = 0x302010, colour = 0xFFC8C8C8;

    ASSERT_TRUE(Graphics_Set3DMode(true));
    RunOps(ops);
    Light_ScriptDefineAmbient(int32_t(ambient));
    for (int32_t i = 0; i < 2; ++i) {
        const SBlockLight& l = lights[i];
        ASSERT_TRUE(Light_ScriptDefineDirection(i, l.direction[0], l.direction[1], l.direction[2], int32_t(l.colour)));
        Light_ScriptEnable(i, true);
    }
    Light_ScriptSetLighting(true);
    Draw(Block(colour));

    std::ostringstream input;
    input << "{\"ops\": \"" << ops << "\", \"colour\": " << colour << ", \"ambient\": " << ambient
          << ", \"width\": 64, \"height\": 48, \"normals\": [[-1,0,0],[1,0,0],[0,-1,0],[0,1,0],[0,0,-1],[0,0,1]]"
          << ", \"lights\": [";
    for (int32_t i = 0; i < 2; ++i) {
        input << (i > 0 ? ", " : "") << "{\"direction\": [" << lights[i].direction[0] << ", "
              << lights[i].direction[1] << ", " << lights[i].direction[2] << "], \"colour\": " << lights[i].colour
              << "}";
    }
    input << "]}";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(std::string(kCameraOraclePrelude) + kBlockOracle, input.str(), &expected))
        << expected;
    std::istringstream faces(expected);
    int32_t x, y, r, g, b, seen = 0;
    while (faces >> x >> y >> r >> g >> b) {
        ExpectChannels(Pixel(x, y), r, g, b, 1, "face centre at " + std::to_string(x) + ", " + std::to_string(y));
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(Pixel(1, 1) & 0xFFFFFFu, 0u);
}

}  // namespace
