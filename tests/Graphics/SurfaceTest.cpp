// Surfaces on a real Mesa context: the table and its ids, the application
// surface's record, the target stack's frames against the device state
// they save and restore, and a surface drawn stretched into the window,
// read back against numpy.
#include "Graphics/Graphics_Surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Platform/Bitmap.h"
#include "Room/Camera.h"
#include "Room/Room_Views.h"
#include "Support/RunSwitches.h"
#include "support/ConsoleGuard.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

// What the installed room calls were asked, for the tests that replace
// them.
struct SRoomCallLog {
    int32_t guiProjections = 0;
    bool drawingGUI = false;
    std::vector<std::vector<float>> views;
};
SRoomCallLog g_calls;

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        Console_Headless = true;
        DebugConsole = &m_log;
        ErrorConsole = &m_errors;
        g_calls = SRoomCallLog{};
        SSurfaceRoomCalls calls;
        calls.setViewProjection = [](float x, float y, float w, float h, float angle) {
            g_calls.views.push_back({x, y, w, h, angle});
        };
        calls.setGUIProjection = [] { ++g_calls.guiProjections; };
        calls.drawingGUI = [] { return g_calls.drawingGUI; };
        calls.getViewArea = Camera_GetViewArea;
        calls.applicationId = &m_app[0];
        calls.applicationWidth = &m_app[1];
        calls.applicationHeight = &m_app[2];
        Surface_InstallRoomCalls(calls);
        m_topAtStart = RenderTarget_GetTop();
    }
    void TearDown() override
    {
        Surface_FreeAll();
        Surface_Reset();
        RunSwitches_Reset();
        HandSetProjectionFlag = false;
        Room_ResetViews();  // the room module's own calls again
    }

    static std::vector<int32_t> Viewport()
    {
        int32_t v[4];
        Graphics_GetViewport(v);
        return {v[0], v[1], v[2], v[3]};
    }
    // What OpenGL itself has bound and set.
    static GLint GLFramebuffer()
    {
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        return bound;
    }
    static std::vector<int32_t> GLViewport()
    {
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        return {v[0], v[1], v[2], v[3]};
    }
    static GLint FramebufferOf(int32_t id)
    {
        return Texture_GetGLTexture(int32_t(Surface_GetTexture(id)))->framebuffer;
    }
    static std::vector<float> ViewArea()
    {
        float a[5];
        Graphics_GetViewArea(a);
        return {a[0], a[1], a[2], a[3], a[4]};
    }

    CTestGLContext m_gl{kWidth, kHeight};
    CTestDrawingDevice m_device{kWidth, kHeight};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
    CRecordingConsole m_errors;
    int32_t m_app[3] = {kSurfaceApplicationNone, -1, -1};
    int32_t m_topAtStart = 0;
};

// ================================================================== table

TEST_F(SurfaceTest, IdsAreNeverReusedAndLookupsAnswerNeutrally)
{
    const int32_t a = Surface_Create(16, 8, -1);
    ASSERT_GE(a, 0);
    EXPECT_TRUE(Surface_Exists(a));
    EXPECT_EQ(Surface_GetWidth(a), 16);
    EXPECT_EQ(Surface_GetHeight(a), 8);
    EXPECT_TRUE(Texture_Exists(int32_t(Surface_GetTexture(a))));
    Surface_Free(a, false);
    EXPECT_FALSE(Surface_Exists(a));
    const int32_t b = Surface_Create(4, 4, -1);
    EXPECT_NE(b, a);
    EXPECT_GT(b, a);

    EXPECT_EQ(Surface_Get(9999), nullptr);
    EXPECT_EQ(Surface_GetWidth(9999), -1);
    EXPECT_EQ(Surface_GetHeight(9999), -1);
    EXPECT_EQ(Surface_GetTexture(9999), -1);
    EXPECT_EQ(Surface_Create(4, 4, 9999), -1) << "a given id must name a record";
    EXPECT_FALSE(Surface_ReleaseTexture(9999));
    EXPECT_FALSE(Surface_Resize(9999, 2, 2));
    Surface_Free(9999, true);

    // Released, the record stays with no texture and no size; Resize makes
    // a new texture under the same id.
    const int32_t oldTexture = int32_t(Surface_GetTexture(b));
    ASSERT_TRUE(Surface_ReleaseTexture(b));
    EXPECT_TRUE(Surface_Exists(b));
    EXPECT_EQ(Surface_GetTexture(b), -1);
    EXPECT_EQ(Surface_GetWidth(b), 0);
    EXPECT_FALSE(Texture_Exists(oldTexture));
    ASSERT_TRUE(Surface_Resize(b, 20, 10));
    EXPECT_EQ(Surface_GetWidth(b), 20);
    EXPECT_EQ(Surface_GetHeight(b), 10);
    EXPECT_TRUE(Texture_Exists(int32_t(Surface_GetTexture(b))));
}

// The room module's record of the application surface follows what is done
// to that surface, and only a forced free removes it.
TEST_F(SurfaceTest, ApplicationSurfaceRecord)
{
    const int32_t app = Surface_Create(32, 24, -1);
    const int32_t other = Surface_Create(8, 8, -1);
    m_app[0] = app;
    ASSERT_TRUE(Surface_Resize(app, 40, 30));
    EXPECT_EQ(m_app[1], 40);
    EXPECT_EQ(m_app[2], 30);
    ASSERT_TRUE(Surface_ReleaseTexture(app));
    EXPECT_EQ(m_app[1], 1);
    EXPECT_EQ(m_app[2], 1);
    m_app[1] = 77;
    EXPECT_EQ(Surface_GetWidth(app), 77) << "the recorded size answers for the application surface";

    ASSERT_EQ(Surface_Create(40, 30, app), app);
    Surface_Free(app, false);
    EXPECT_TRUE(Surface_Exists(app));
    Surface_Free(app, true);
    EXPECT_FALSE(Surface_Exists(app));
    m_app[0] = Surface_Create(16, 16, -1);

    Surface_FreeAll();
    EXPECT_EQ(m_app[0], kSurfaceApplicationNone);
    for (int32_t id : {app, other}) EXPECT_FALSE(Surface_Exists(id));
    EXPECT_GT(Surface_Create(2, 2, -1), other) << "the counter goes on after FreeAll";
}

// ================================================================ targets

TEST_F(SurfaceTest, SetAndResetSaveAndRestoreTheDevice)
{
    const int32_t s = Surface_Create(16, 8, -1);
    const std::vector<int32_t> windowViewport = Viewport();
    const std::vector<float> windowArea = ViewArea();
    HandSetProjectionFlag = true;

    const std::vector<int32_t> windowGLViewport = GLViewport();
    ASSERT_EQ(GLFramebuffer(), 0);

    ASSERT_TRUE(Surface_SetTarget(0, s));
    EXPECT_EQ(Surface_StackDepth(), 14);
    EXPECT_EQ(Surface_GetTarget(0), s);
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart + 1);
    EXPECT_EQ(Graphics_GetTargetOrientation(), -1);
    EXPECT_EQ(GLFramebuffer(), FramebufferOf(s));
    EXPECT_EQ(GLViewport(), (std::vector<int32_t>{0, 0, 16, 8}));
    EXPECT_EQ(Viewport(), (std::vector<int32_t>{0, 0, 16, 8}));
    EXPECT_EQ(ViewArea(), (std::vector<float>{0, 0, 16, 8, 0}));
    HandSetProjectionFlag = false;

    // Set again while bound: a frame, nothing else; its reset pops it
    // without touching viewport, view or render target.
    ASSERT_TRUE(Surface_SetTarget(0, s));
    EXPECT_EQ(Surface_StackDepth(), 28);
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart + 1);
    EXPECT_EQ(GLFramebuffer(), FramebufferOf(s));
    Graphics_SetViewport(1, 2, 3, 4);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_StackDepth(), 14);
    EXPECT_EQ(GLFramebuffer(), FramebufferOf(s));
    EXPECT_EQ(GLViewport(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Viewport(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ViewArea(), (std::vector<float>{0, 0, 16, 8, 0}));
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart + 1);
    EXPECT_EQ(Surface_GetTarget(0), s);

    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Surface_GetTarget(0), -1);
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart);
    EXPECT_EQ(Graphics_GetTargetOrientation(), 1);
    EXPECT_EQ(GLFramebuffer(), 0);
    EXPECT_EQ(GLViewport(), windowGLViewport);
    EXPECT_EQ(Viewport(), windowViewport);
    EXPECT_EQ(ViewArea(), windowArea);
    EXPECT_TRUE(HandSetProjectionFlag) << "the flag as it was before the set";

    // Balanced: one more reset is refused.
    EXPECT_FALSE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(0), -1);
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(GLFramebuffer(), 0);
    EXPECT_EQ(GLViewport(), windowGLViewport);
}

// Nested sets of two surfaces: OpenGL's binding and viewport follow every
// set and reset.
TEST_F(SurfaceTest, NestedSetsRebindAndRestoreTheViewport)
{
    const int32_t a = Surface_Create(16, 8, -1);
    const int32_t b = Surface_Create(5, 7, -1);
    const std::vector<int32_t> window = GLViewport();
    const struct {
        int32_t set;  // -1: reset
        GLint framebuffer;
        std::vector<int32_t> viewport;
    } steps[] = {
        {a, FramebufferOf(a), {0, 0, 16, 8}}, {b, FramebufferOf(b), {0, 0, 5, 7}},
        {a, FramebufferOf(a), {0, 0, 16, 8}}, {-1, FramebufferOf(b), {0, 0, 5, 7}},
        {-1, FramebufferOf(a), {0, 0, 16, 8}}, {-1, 0, window},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.set >= 0 ? Surface_SetTarget(0, step.set) : Surface_ResetTarget());
        EXPECT_EQ(GLFramebuffer(), step.framebuffer) << step.set;
        EXPECT_EQ(GLViewport(), step.viewport) << step.set;
    }
}

TEST_F(SurfaceTest, RefusedSetsLeaveTheStateAsItWas)
{
    const int32_t s = Surface_Create(8, 8, -1);
    EXPECT_FALSE(Surface_SetTarget(4, s));
    EXPECT_FALSE(Surface_SetTarget(-1, s));
    EXPECT_FALSE(Surface_SetTarget(0, 9999));
    GraphicsDeviceReady = false;
    EXPECT_FALSE(Surface_SetTarget(0, s));
    GraphicsDeviceReady = true;
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Surface_GetTarget(0), -1);
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart);
    EXPECT_TRUE(m_errors.text.empty()) << m_errors.text;
}

// 36 frames fit; the 37th set is refused silently and the resets unwind
// every frame.
TEST_F(SurfaceTest, ThirtySixNestedSets)
{
    const int32_t a = Surface_Create(8, 8, -1);
    const int32_t b = Surface_Create(4, 4, -1);
    for (int32_t i = 0; i < 36; ++i) ASSERT_TRUE(Surface_SetTarget(0, i % 2 == 0 ? a : b)) << i;
    EXPECT_EQ(Surface_StackDepth(), 36 * 14);
    EXPECT_FALSE(Surface_SetTarget(0, a));
    EXPECT_FALSE(Surface_SetTarget(1, a)) << "extra slots are refused too while the stack is full";
    EXPECT_EQ(Surface_StackDepth(), 36 * 14);
    EXPECT_EQ(Surface_GetTarget(0), b);
    EXPECT_TRUE(m_errors.text.empty()) << m_errors.text;
    for (int32_t i = 0; i < 36; ++i) ASSERT_TRUE(Surface_ResetTarget()) << i;
    EXPECT_FALSE(Surface_ResetTarget());
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart);
}

// A full render-target stack: the message, false, and the frame stays for
// the reset, which then pops no render target.
TEST_F(SurfaceTest, FullRenderTargetStack)
{
    const int32_t s = Surface_Create(8, 8, -1);
    int32_t pushed = 0;
    while (RenderTarget_Push()) ++pushed;
    EXPECT_FALSE(Surface_SetTarget(0, s));
    EXPECT_TRUE(m_errors.Holds(
        "surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."))
        << m_errors.text;
    EXPECT_EQ(Surface_StackDepth(), 14);
    const int32_t top = RenderTarget_GetTop();
    EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(RenderTarget_GetTop(), top);
    for (int32_t i = 0; i < pushed; ++i) RenderTarget_Pop();
    Error_Reset();
}

// Freeing a bound surface resets the target once first: inside its own
// pair the stack ends one frame lower. A surface in an extra slot counts as
// bound too, and its free pops the slot-0 frame.
TEST_F(SurfaceTest, FreeingABoundSurfaceResetsOnce)
{
    const int32_t a = Surface_Create(8, 8, -1);
    const int32_t b = Surface_Create(8, 8, -1);
    const int32_t c = Surface_Create(8, 8, -1);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    ASSERT_TRUE(Surface_SetTarget(0, b));
    Surface_Free(b, false);
    EXPECT_FALSE(Surface_Exists(b));
    EXPECT_EQ(Surface_StackDepth(), 14);
    EXPECT_EQ(Surface_GetTarget(0), a);

    ASSERT_TRUE(Surface_SetTarget(1, c));
    EXPECT_EQ(Surface_GetTarget(1), c);
    EXPECT_EQ(Surface_StackDepth(), 14) << "extra slots push no frame";
    Surface_Free(c, false);
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Surface_GetTarget(0), -1);
    EXPECT_EQ(Surface_GetTarget(1), -1);
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart);

    // FreeAll unwinds bound surfaces the same way.
    ASSERT_TRUE(Surface_SetTarget(0, a));
    Surface_FreeAll();
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart);
}

// While the GUI events draw, the reset that empties the stack puts back the
// GUI projection instead of the saved viewport and view; inner resets
// restore as usual.
TEST_F(SurfaceTest, GUIPassRestoresTheGUIProjection)
{
    const int32_t a = Surface_Create(8, 8, -1);
    const int32_t b = Surface_Create(4, 4, -1);
    g_calls.drawingGUI = true;
    ASSERT_TRUE(Surface_SetTarget(0, a));
    ASSERT_TRUE(Surface_SetTarget(0, b));
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_calls.guiProjections, 0);
    EXPECT_EQ(Viewport(), (std::vector<int32_t>{0, 0, 8, 8}));
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_calls.guiProjections, 1);
    EXPECT_EQ(Viewport(), (std::vector<int32_t>{0, 0, 8, 8})) << "left to the GUI projection";
    EXPECT_EQ(RenderTarget_GetTop(), m_topAtStart);
}

// Newer-format games show the surface and the restored view through the
// room's view projection, with the view area the last camera set.
TEST_F(SurfaceTest, NewerFormatViewsGoThroughTheRoom)
{
    Run_NewFormat = true;
    const int32_t s = Surface_Create(16, 8, -1);
    float before[5];
    Camera_GetViewArea(before);
    ASSERT_TRUE(Surface_SetTarget(0, s));
    ASSERT_TRUE(Surface_ResetTarget());
    ASSERT_EQ(g_calls.views.size(), 2u);
    EXPECT_EQ(g_calls.views[0], (std::vector<float>{0, 0, 16, 8, 0}));
    EXPECT_EQ(g_calls.views[1], (std::vector<float>{before[0], before[1], before[2], before[3], before[4]}));
}

// A record that gets no texture leaves the table; a size outside 1 to the
// largest texture gets none.
TEST_F(SurfaceTest, SizesNoTextureCanHave)
{
    const int32_t largest = Graphics_GetMaxTextureSize();
    const int32_t textures = Texture_Table.count;
    for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {4, 0}, {-3, 4}, {4, -1},
                                                                        {largest + 1, 1}, {1, largest + 1}}) {
        EXPECT_EQ(Surface_Create(w, h, -1), -1) << w << "x" << h;
        EXPECT_EQ(Surface_CreateSpecial(w, h, -1, 1), -1) << w << "x" << h;
    }
    EXPECT_EQ(Texture_Table.count, textures);
    EXPECT_FALSE(Surface_Exists(0));

    // A resize to a size no texture can have loses the record, as a failed
    // texture does; the application surface's size becomes 1 x 1.
    const int32_t app = Surface_Create(8, 8, -1);
    m_app[0] = app;
    EXPECT_FALSE(Surface_Resize(app, 0, 8));
    EXPECT_FALSE(Surface_Exists(app));
    EXPECT_EQ(m_app[1], 1);
    EXPECT_EQ(m_app[2], 1);
    EXPECT_TRUE(Surface_SizeAllowed(largest, 1));
    EXPECT_FALSE(Surface_SizeAllowed(largest, 0));
}

// Reading a surface into a bitmap: a rectangle partly left of and above
// the surface keeps its size, its outside part zero, and says so on the
// debug console; an inside one says nothing; empty or missing gives null.
TEST_F(SurfaceTest, ReadBitmapClipsToTheSurface)
{
    const int32_t s = Surface_Create(6, 4, -1);
    std::vector<uint32_t> pattern(24);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = 0x01020304u * uint32_t(i + 1);
    Graphics_WriteTexturePixels(reinterpret_cast<const uint8_t*>(pattern.data()),
                                Texture_GetGLTexture(int32_t(Surface_GetTexture(s))), 0, 0, 6, 4);
    m_log.text.clear();

    TBitmap* inside = Surface_ReadBitmap(s, 1, 1, 4, 2);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->GetWidth(), 4);
    EXPECT_EQ(inside->GetHeight(), 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(reinterpret_cast<const uint32_t*>(inside->GetPixels())[y * 4 + x], pattern[(y + 1) * 6 + x + 1]);
    TBitmap_Free(inside);
    EXPECT_EQ(m_log.text, "");

    // (-2, -1, 5, 3): columns -2..2 of rows -1..1.
    TBitmap* partly = Surface_ReadBitmap(s, -2, -1, 5, 3);
    ASSERT_NE(partly, nullptr);
    ASSERT_EQ(partly->GetWidth(), 5);
    ASSERT_EQ(partly->GetHeight(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const int32_t sx = x - 2, sy = y - 1;
            const uint32_t want = sx >= 0 && sy >= 0 ? pattern[sy * 6 + sx] : 0u;
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(partly->GetPixels())[y * 5 + x], want) << x << "," << y;
        }
    TBitmap_Free(partly);
    EXPECT_EQ(m_log.text, "Trying to grab data from outside surface bounds: x = -2, y = -1, w = 5, h = 3\n");

    TBitmap* beyond = Surface_ReadBitmap(s, 10, 10, 2, 2);
    ASSERT_NE(beyond, nullptr);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(reinterpret_cast<const uint32_t*>(beyond->GetPixels())[i], 0u);
    TBitmap_Free(beyond);

    EXPECT_EQ(Surface_ReadBitmap(s, 0, 0, 0, 4), nullptr);
    EXPECT_EQ(Surface_ReadBitmap(s, 0, 0, 4, -1), nullptr);
    EXPECT_EQ(Surface_ReadBitmap(9999, 0, 0, 4, 4), nullptr);
    GraphicsDeviceReady = false;
    EXPECT_EQ(Surface_ReadBitmap(s, 0, 0, 4, 4), nullptr);
    GraphicsDeviceReady = true;
}

// ================================================================ drawing

// An 8 x 4 surface of four coloured quarters, drawn into the window at
// (10, 6) stretched to 32 x 16: each texel a 4 x 4 block, upright.
constexpr const char* kStretchOracle = R"(
import sys, numpy as np
W, H = 64, 48
src = np.zeros((4, 8, 3), np.uint8)
src[0:2, 0:4] = (255, 0, 0); src[0:2, 4:8] = (0, 255, 0)
src[2:4, 0:4] = (0, 0, 255); src[2:4, 4:8] = (255, 255, 255)
img = np.zeros((H, W, 3), np.uint8)
img[6:22, 10:42] = np.kron(src, np.ones((4, 4, 1), np.uint8))
print(img.tobytes().hex())
)";

TEST_F(SurfaceTest, DrawStretchedLandsScaledWhereAsked)
{
    const int32_t s = Surface_Create(8, 4, -1);
    ASSERT_TRUE(Surface_SetTarget(0, s));
    const uint32_t quarters[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    for (int32_t q = 0; q < 4; ++q) {
        const float x = float(4 * (q % 2)), y = float(2 * (q / 2));
        const uint32_t c = quarters[q];
        Graphics_DrawRectangleColour(c, c, c, c, false, x, y, x + 3, y + 1);
    }
    ASSERT_TRUE(Surface_ResetTarget());

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Surface_DrawStretched(s, 0xFFFFFF, 10, 6, 32, 16, 1);
    Surface_DrawStretched(s, 0xFFFFFF, 50, 30, 0, 16, 1);    // no width: nothing
    Surface_DrawStretched(s, 0xFFFFFF, 50, 30, 8, -4, 1);    // negative height: nothing
    Surface_DrawStretched(9999, 0xFFFFFF, 50, 30, 8, 8, 1);  // no surface: nothing
    Batch_Flush();

    std::string hex;
    ASSERT_TRUE(Oracle_RunPython(kStretchOracle, "", &hex)) << hex;
    const std::vector<uint8_t> got = Test_ReadBackRGB(kWidth, kHeight);
    ASSERT_EQ(hex.size() / 2, got.size()) << hex.substr(0, 80);
    int32_t wrong = 0;
    std::string first;
    for (size_t i = 0; i < got.size(); ++i) {
        const int32_t want = std::stoi(hex.substr(2 * i, 2), nullptr, 16);
        if (got[i] == want) continue;
        if (wrong++ == 0)
            first = "pixel (" + std::to_string(i / 3 % kWidth) + ", " + std::to_string(i / 3 / kWidth) +
                    ") channel " + std::to_string(i % 3) + ": got " + std::to_string(got[i]) + ", want " +
                    std::to_string(want);
    }
    EXPECT_EQ(wrong, 0) << first;
}

}  // namespace
