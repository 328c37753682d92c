// The graphics device on a real context: the start-up probe, where the view
// area puts a room point (window and render target), the view and world
// bounds against an outside computation, reading pixels back, and what
// start-up, each frame, a reset and shutdown do besides.
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_BuiltinShaders.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Frame.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Matrix_Invert.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kSize = 64;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct SVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// The unit square at room (x, y) in one colour: exactly the pixel the point
// maps to under a 1:1 view.
void DrawRoomPixel(float x, float y, uint32_t colour, float z = 0.0f)
{
    auto* v = reinterpret_cast<SVertex24*>(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, 24, 6));
    ASSERT_NE(v, nullptr);
    const float xs[6] = {x, x + 1, x, x + 1, x + 1, x};
    const float ys[6] = {y, y, y + 1, y, y + 1, y + 1};
    for (int32_t i = 0; i < 6; ++i) v[i] = SVertex24{xs[i], ys[i], z, colour, 0, 0};
    Batch_Flush();
}

// The single lit pixel of a read-back, as (x, y); (-1, -1) when not one.
std::pair<int32_t, int32_t> LitPixel(const uint8_t* rgba, int32_t w, int32_t h)
{
    std::pair<int32_t, int32_t> found = {-1, -1};
    int32_t count = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (rgba[(y * w + x) * 4] > 128) {
                found = {x, y};
                ++count;
            }
    return count == 1 ? found : std::pair<int32_t, int32_t>{-1, -1};
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
        ASSERT_TRUE(GR_D3D_Init(nullptr, kSize, kSize, 0));
        CRenderStateManager::SetRenderState(12, 0);  // blending off
        Batch_Flush();
    }
    void TearDown() override
    {
        Graphics_Shutdown();
        RenderTarget_Reset();
    }
    std::vector<uint8_t> ReadAll()
    {
        int32_t w = kSize;
        int32_t h = kSize;
        uint8_t* block = Graphics_ReadScreenPixels(0, 0, &w, &h);
        std::vector<uint8_t> out(block, block + w * h * 4);
        MemoryManager_Free(block);
        return out;
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
    CTestGLContext m_gl{kSize, kSize};
};

TEST_F(DeviceTest, TheProbeLogsTheContextAndRecordsWhatItOffers)
{
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const std::string glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    EXPECT_TRUE(m_log.Holds("OpenGL: version string " + version + "\n"));
    EXPECT_TRUE(m_log.Holds("OpenGL: vendor string " + vendor + "\n"));
    EXPECT_TRUE(m_log.Holds("OpenGL GLSL: version string " + glsl + "\n"));
    EXPECT_TRUE(m_log.Holds("Extensions:\n"));
    EXPECT_EQ(std::string(Graphics_GetGLSLVersion()), glsl);
    // A desktop version string names neither ES version: the version stays
    // 1.0, so no buffer-object or power-of-two lines, the initial values
    // standing.
    EXPECT_FALSE(m_log.Holds("OpenGL: VBOs supported\n"));
    EXPECT_EQ(Graphics_Capabilities.glMajor, 1);
    EXPECT_EQ(Graphics_Capabilities.glMinor, 0);
    EXPECT_TRUE(Graphics_Capabilities.bufferObjects);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_EQ(Graphics_GetMaxTextureSize(), maxSize);
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions.find("GL_EXT_texture_filter_anisotropic") != std::string::npos) {
        GLint maxAniso = 0;
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
        EXPECT_TRUE(Graphics_Capabilities.anisotropic);
        EXPECT_EQ(Graphics_Capabilities.maxAnisotropy, maxAniso);
        char line[64];
        snprintf(line, sizeof line, "Anisotropic filtering supported, max aniso %d\n", maxAniso);
        EXPECT_TRUE(m_log.Holds(line));
    }
    EXPECT_EQ(Graphics_Capabilities.stencil8, extensions.find("GL_OES_stencil8") != std::string::npos);
    EXPECT_TRUE(GraphicsDeviceReady);
}

TEST_F(DeviceTest, AWindowLargerThanTheDisplayIsClampedToIt)
{
    Graphics_Shutdown();
    ASSERT_TRUE(GR_D3D_Init(nullptr, 4000, 3000, 0));
    int32_t w = 0;
    int32_t h = 0;
    Graphics_GetWindowSize(&w, &h);
    EXPECT_EQ(Graphics_GetDisplayWidth(), 1024);
    EXPECT_EQ(Graphics_GetDisplayHeight(), 768);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

// The probe takes the least of the driver's texture, view port and
// renderbuffer limits as the longest side it draws into; a view port past
// it reaches OpenGL cut to it, with a line, and a surface past it is not
// made.
TEST_F(DeviceTest, SizesPastTheDriversLimitsAreCutOrRefused)
{
    GLint texture = 0, renderbuffer = 0;
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    const int32_t largest = std::min({texture, dims[0], dims[1], renderbuffer});
    ASSERT_GT(largest, 0);
    EXPECT_EQ(Graphics_GetMaxRenderSize(), largest);

    m_log.text.clear();
    Graphics_ApplyViewport(0, 0, 1 << 30, 5);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], largest);
    EXPECT_EQ(viewport[3], 5);
    EXPECT_TRUE(m_log.Holds("A view port of 1073741824 x 5 is past the graphics driver's " + std::to_string(largest) +
                            ": cut to " + std::to_string(largest) + " x 5\n"));
    EXPECT_FALSE(Surface_SizeAllowed(largest + 1, 4));
    EXPECT_TRUE(Surface_SizeAllowed(largest, 4));
    Graphics_ApplyViewport(0, 0, kSize, kSize);
}

// A room pixel lands on its pixel, rows top first; under a view turned by
// 90 degrees the room's +x runs up the screen from the centre (32, 32) and
// its +y to the right, so the unit square at (42, 32) covers row 21.
TEST_F(DeviceTest, TheViewAreaPutsARoomPointOnItsPixel)
{
    struct SCase {
        float angle;
        float roomX, roomY;
        int32_t pixelX, pixelY;
    };
    const SCase cases[] = {
        {0, 5, 9, 5, 9},
        {0, 60, 2, 60, 2},
        {90, 42, 32, 32, 21},
        {90, 32, 42, 42, 31},
    };
    for (const SCase& c : cases) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Graphics_SetViewArea(0, 0, kSize, kSize, c.angle);
        DrawRoomPixel(c.roomX, c.roomY, kWhite);
        const std::vector<uint8_t> pixels = ReadAll();
        const auto lit = LitPixel(pixels.data(), kSize, kSize);
        EXPECT_EQ(lit.first, c.pixelX) << c.angle << " " << c.roomX << "," << c.roomY;
        EXPECT_EQ(lit.second, c.pixelY) << c.angle << " " << c.roomX << "," << c.roomY;
    }
}

// In a render target y is not mirrored: the viewport goes to OpenGL as it
// is, and room row y is the target's row y counted from its start.
TEST_F(DeviceTest, InARenderTargetTheViewportAndRowsAreNotMirrored)
{
    GLTexture* target = GLTexture_Create(kSize, kSize, 0, kTextureCreateRenderTarget, 6);
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourAttachment(0, target));
    ASSERT_EQ(Graphics_GetTargetOrientation(), -1);
    Graphics_SetViewport(0, 4, kSize, kSize - 4);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[1], 4);
    Graphics_SetViewport(0, 0, kSize, kSize);
    Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    DrawRoomPixel(7, 3, kWhite);
    std::vector<uint8_t> raw(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    const auto lit = LitPixel(raw.data(), kSize, kSize);
    EXPECT_EQ(lit.first, 7);
    EXPECT_EQ(lit.second, 3);
    EXPECT_TRUE(RenderTarget_PopAndRestore());
    EXPECT_EQ(Graphics_GetTargetOrientation(), 1);
    Graphics_SetViewport(0, 4, kSize, kSize - 4);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[1], 0);
    GLTexture_Free(target);
}

// The bounds rule, from the same formulas in single precision in numpy (at
// 90 degrees the cosine's rounding decides a truncation).
TEST_F(DeviceTest, ViewBoundsFollowTheRuleAnOutsideComputationGives)
{
    struct SCase {
        float x, y, w, h, angle;
    };
    const SCase cases[] = {
        {0, 0, 640, 480, 0},    {0, 0, 640, 480, 0.0005f}, {0, 0, 640, 480, 0.002f},
        {10.5f, -3, 320, 240, 30}, {-50, 20, 100, 300, -135}, {5, 5, 64, 64, 90},
    };
    std::string script = "import numpy as np\nf=np.float32\n";
    for (const SCase& c : cases) {
        char line[256];
        snprintf(line, sizeof line, "c=(%.9g,%.9g,%.9g,%.9g,%.9g)\n", c.x, c.y, c.w, c.h, c.angle);
        script += line;
        script +=
            "x,y,w,h,a=(f(v) for v in c)\n"
            "if abs(a)<f(0.001): b=(int(x-f(0.999)),int(y-f(0.999)),int(x+f(0.999)+w),int(y+f(0.999)+h))\n"
            "else:\n"
            " r=a*f(0.017453292); s=abs(np.sin(r)); k=abs(np.cos(r)); W=s*h+k*w; H=k*h+s*w\n"
            " b=(int((w-W)/f(2)+x),int((h-H)/f(2)+y),int((W+w)/f(2)+x),int((H+h)/f(2)+y))\n"
            "print(*b)\n";
    }
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(script, "", &expected));
    std::string actual;
    for (const SCase& c : cases) {
        Graphics_SetViewArea(c.x, c.y, c.w, c.h, c.angle);
        int32_t b[4];
        Graphics_GetViewBounds(b);
        actual += std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
                  std::to_string(b[3]) + "\n";
    }
    EXPECT_EQ(actual, expected);
    // The two spelled out: 640 x 480 stays, and 0.0005 degrees is unrotated.
    EXPECT_EQ(actual.substr(0, actual.find('\n')), "0 0 640 480");
}

TEST_F(DeviceTest, WorldViewBoundsTakeTheViewBackThroughTheWorldMatrix)
{
    Graphics_SetViewArea(0, 0, 640, 480, 0);
    float rotation[16];
    float scale[16];
    float world[16];
    Matrix_BuildRotationZ(rotation, 30);
    Matrix_BuildIdentity(scale);
    scale[0] = 2;
    scale[5] = 0.5f;
    scale[12] = 100;
    scale[13] = -40;
    Matrix_Multiply(world, rotation, scale);
    Graphics_SetMatrix(MATRIX_WORLD, world);
    Graphics_UpdateViewBounds();
    int32_t wb[4];
    Graphics_GetWorldViewBounds(wb);
    std::string script = "import numpy as np\nm=np.array([";
    for (int32_t i = 0; i < 16; ++i) script += std::to_string(world[i]) + ",";
    script +=
        "],dtype=np.float64).reshape(4,4)\n"
        "inv=np.linalg.inv(m)\n"
        "pts=[(0,0),(640,0),(640,480),(0,480)]\n"
        "xs=[int(inv[0,0]*x+inv[1,0]*y+inv[3,0]) for x,y in pts]\n"
        "ys=[int(inv[0,1]*x+inv[1,1]*y+inv[3,1]) for x,y in pts]\n"
        "print(min(xs),min(ys),max(xs),max(ys))\n";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(script, "", &expected));
    int32_t e[4];
    ASSERT_EQ(sscanf(expected.c_str(), "%d %d %d %d", &e[0], &e[1], &e[2], &e[3]), 4) << expected;
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(wb[i], e[i], 1) << i;
    // Stale only after a change: a second update without one keeps them.
    float identity[16];
    Matrix_BuildIdentity(identity);
    Graphics_SetMatrix(MATRIX_WORLD, identity);
    Graphics_UpdateViewBounds();
    Graphics_GetWorldViewBounds(wb);
    EXPECT_EQ(wb[0], 0);
    EXPECT_EQ(wb[2], 640);
}

TEST_F(DeviceTest, ReadBackGivesRowsTopFirstAndRedLow)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    DrawRoomPixel(3, 1, 0xFF332211u);
    int32_t w = 8;
    int32_t h = 4;
    uint8_t* block = Graphics_ReadScreenPixels(0, 0, &w, &h);
    ASSERT_NE(block, nullptr);
    const uint8_t* p = block + (1 * 8 + 3) * 4;
    EXPECT_EQ(p[0], 0x11);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x33);
    MemoryManager_Free(block);
    EXPECT_EQ(Graphics_GetPixel(3, 1) & 0xFFFFFFu, 0x332211u);
    EXPECT_EQ(Graphics_GetPixel(4, 1) & 0xFFFFFFu, 0u);
}

// A view larger than the target must not lead the grab past the target's
// edge; a negative corner starts at (0, 0).
TEST_F(DeviceTest, AScreenGrabIsCutToTheViewAndToTheTarget)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Graphics_SetViewArea(0, 0, kSize, kSize, 0);
    DrawRoomPixel(0, 0, 0xFF0000FFu);
    SScreenGrab* grab = Graphics_GrabScreenRect(-10, -10, 50, 50);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->width, 50);
    EXPECT_EQ(grab->height, 50);
    EXPECT_EQ(grab->pixels[0] & 0xFFFFFFu, 0x0000FFu);
    Graphics_FreeScreenGrab(grab);

    // The view bounds cover 1000 x 1000, the target only 64 x 64.
    Graphics_SetViewArea(0, 0, 1000, 1000, 0);
    grab = Graphics_GrabScreenRect(40, 10, 100, 100);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->width, kSize - 40);
    EXPECT_EQ(grab->height, kSize - 10);
    Graphics_FreeScreenGrab(grab);
    EXPECT_EQ(Graphics_GrabScreenRect(kSize, 0, 10, 10), nullptr);
}

TEST_F(DeviceTest, TheFrameBracketRequestsAPresentOnlyWhenAsked)
{
    for (bool present : {false, true}) {
        Graphics_PresentFlag = !present;
        EXPECT_TRUE(Start_Frame());
        EXPECT_TRUE(Graphics_InScene());
        EXPECT_FALSE(Graphics_PresentFlag);
        EXPECT_TRUE(End_Frame(present));
        EXPECT_FALSE(Graphics_InScene());
        EXPECT_EQ(Graphics_PresentFlag, present);
    }
    Graphics_Shutdown();
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
}

// Start-up, reset, shutdown and a second start-up on the same context.
TEST_F(DeviceTest, TheDeviceRestartsAfterShutdown)
{
    EXPECT_TRUE(Graphics_ResetDevice());
    const GLuint program = GLuint(ShaderManager_GetProgram(Graphics_GetBuiltinProgram(0, 0))->program);
    ASSERT_TRUE(glIsProgram(program));
    Graphics_Shutdown();
    EXPECT_FALSE(GraphicsDeviceReady);
    EXPECT_FALSE(glIsProgram(program)) << "shutdown keeps the built-in programs";
    EXPECT_EQ(Graphics_GetBuiltinProgram(0, 0), -1);
    EXPECT_EQ(Graphics_GetPixel(0, 0), 0u);
    ASSERT_TRUE(GR_D3D_Init(nullptr, kSize, kSize, 0));
    EXPECT_NE(Graphics_GetBuiltinProgram(0, 0), -1);
    CRenderStateManager::SetRenderState(12, 0);
    DrawRoomPixel(2, 2, kWhite);
    EXPECT_EQ(Graphics_GetPixel(2, 2) & 0xFFFFFFu, 0xFFFFFFu);
}

// A user program whose OpenGL objects went (as with a lost context) is
// linked again by the next start-up, before the built-in programs.
TEST_F(DeviceTest, StartUpLinksAgainTheProgramsThatLostTheirObjects)
{
    const char* vertex = "#version 120\nattribute vec3 in_Position;\n"
                         "void main() { gl_Position = vec4(in_Position, 1.0); }\n";
    const char* fragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const int32_t user = ShaderManager_AddProgram(vertex, fragment, nullptr, 0, nullptr);
    ASSERT_GE(user, 0);
    ShaderManager_DeletePrograms();
    ASSERT_EQ(ShaderManager_GetProgram(user)->program, kGLNoName);
    ASSERT_TRUE(GR_D3D_Init(nullptr, kSize, kSize, 0));
    const GLuint linked = GLuint(ShaderManager_GetProgram(user)->program);
    EXPECT_NE(linked, kGLNoName);
    EXPECT_TRUE(glIsProgram(linked));
    GLint status = GL_FALSE;
    glGetProgramiv(linked, GL_LINK_STATUS, &status);
    EXPECT_EQ(status, GL_TRUE);
}

// The device's own per-frame and shutdown duties: each frame's end runs
// the debug overlay, which measures the frame; a reset resets the display
// through the window module; shutdown frees the surfaces.
TEST_F(DeviceTest, FrameEndsRunTheOverlayResetsResetTheDisplayShutdownFreesSurfaces)
{
    Graphics_FpsReal = 0;
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(End_Frame(false));
    EXPECT_GT(Graphics_FpsReal, 0.0f) << "the overlay measured the frame";
    Graphics_FpsReal = 0;
    Graphics_ResetDebugOverlay();

    m_log.text.clear();
    EXPECT_TRUE(Graphics_ResetDevice());
    EXPECT_TRUE(m_log.Holds("Calling GraphicsResetM\n")) << m_log.text;

    const int32_t surface = Surface_Create(8, 8, -1);
    ASSERT_GE(surface, 0);
    EXPECT_TRUE(Surface_Exists(surface));
    Graphics_Shutdown();
    EXPECT_FALSE(Surface_Exists(surface));
}

TEST(MatrixInvert, InvertsByCofactorsAndRefusesSingularMatrices)
{
    float m[16];
    Matrix_BuildRotationZ(m, 37);
    m[0] *= 3;
    m[12] = 5;
    m[13] = -7;
    m[14] = 2;
    float inverse[16];
    std::memcpy(inverse, m, sizeof m);
    ASSERT_TRUE(Matrix_Invert(inverse));
    float product[16];
    Matrix_Multiply(product, m, inverse);
    for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;

    const float singulars[][16] = {
        {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1},
        {0},
        {NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    };
    for (const auto& singular : singulars) {
        float copy[16];
        std::memcpy(copy, singular, sizeof copy);
        EXPECT_FALSE(Matrix_Invert(copy));
        EXPECT_EQ(std::memcmp(copy, singular, sizeof copy), 0);
    }
}

}  // namespace
