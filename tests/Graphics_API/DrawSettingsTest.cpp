// Drawing settings: what each setter requests of the render-state manager,
// read back from OpenGL where the translation sends it there, and the
// settings kept beside the manager.
#include "Graphics_API/Graphics_DrawSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"

namespace {

// Only for names that yield one value: one that returns several, such as the colour write mask,
// would write past this single integer.
GLint GLInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Gives the raw 32 bits as requested. No flush or OpenGL context is needed, so the
// DrawSettingsTest cases can use it as well.
uint32_t State(int32_t id) { return CRenderStateManager::GetRenderState(id); }

// Float states are kept as the bit pattern of the float, so the bits are copied and not converted:
// 100.5f is held as 0x42C90000, and a numeric cast would give a huge wrong value.
float FloatState(int32_t id)
{
    const uint32_t bits = State(id);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// For tests that read OpenGL back. The context is declared first and so destroyed last, and
// TearDown runs before any member goes, which lets the batch and texture resets still use it.
class DrawSettingsGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
        Test_StartDrawing();
    }
    void TearDown() override
    {
        Batch_Reset();
        Textures_Reset();
        Test_ResetEngine();
    }

    CTestGLContext m_gl{8, 8};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

// For tests that look only at requests and saved settings. The state is global to the process, so
// it is reset on both sides of each test.
class DrawSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Test_ResetEngine(); }
    void TearDown() override { Test_ResetEngine(); }
};

} // namespace

TEST_F(DrawSettingsGLTest, BlendModesReachOpenGL)
{
    struct SCase {
        int32_t mode;
        GLint source, destination;
    };
    // Modes outside 0 to 3 fall back to the factors of mode 0, as 9 and -1 show.
    const SCase cases[] = {{0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {1, GL_SRC_ALPHA, GL_ONE},
                           {2, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR}, {3, GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
                           {9, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {-1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}};
    for (const SCase& c : cases) {
        // For modes 0 to 3 this picks a different valid mode, 0 giving 3 and 1 giving 2, so the
        // factors read below cannot be left over from an earlier call.
        Graphics_SetBlendMode(3 - (c.mode & 3));   // something else first
        Graphics_SetBlendMode(c.mode);
        // The setters only make requests; the flush sends them on, so it must come before any read
        // from OpenGL.
        Batch_Flush();
        EXPECT_EQ(GLInteger(GL_BLEND_SRC_RGB), c.source) << c.mode;
        EXPECT_EQ(GLInteger(GL_BLEND_DST_RGB), c.destination) << c.mode;
        EXPECT_EQ(State(34), State(6)) << c.mode;
        EXPECT_EQ(State(35), State(7)) << c.mode;
    }
    // Blending itself is left alone.
    EXPECT_EQ(State(12), 0u);
    // Takes a source and a destination factor in the manager's own numbering, not a mode: 2
    // arrives as GL_ONE and 1 as GL_ZERO.
    Graphics_SetBlendModeExt(2, 1);
    Batch_Flush();
    EXPECT_EQ(GLInteger(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(GLInteger(GL_BLEND_DST_RGB), GL_ZERO);
}

TEST_F(DrawSettingsGLTest, WriteMaskCullingAndAlphaTestReachOpenGL)
{
    Graphics_SetColourWriteEnable(true, false, true, false);
    Graphics_SetCulling(true);
    Graphics_SetAlphaTest(true);
    Graphics_SetAlphaTestRef(100);
    Batch_Flush();
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
    // One bit per channel with red lowest: true, false, true, false gives 1 + 4 = 5.
    EXPECT_EQ(State(24), 5u);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(Graphics_GetAlphaTest());
    EXPECT_EQ(Graphics_GetAlphaTestRef(), 100u);
    EXPECT_TRUE(Graphics_GetRecordedRenderState().alphaTestEnabled);
    EXPECT_EQ(Graphics_GetRecordedRenderState().alphaTestRef, 100);

    Graphics_SetColourWriteEnable(true, true, true, true);
    Graphics_SetCulling(false);
    Batch_Flush();
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(State(8), 0u);
}

// Before graphics start the alpha test is not touched.
TEST_F(DrawSettingsTest, AlphaTestWaitsForTheDevice)
{
    ASSERT_FALSE(Graphics_IsInitialised());
    Graphics_SetAlphaTest(true);
    EXPECT_FALSE(Graphics_GetAlphaTest());
}

TEST_F(DrawSettingsGLTest, InterpolationAndRepeatPerStage)
{
    Graphics_SetTextureInterpolation(true);
    Graphics_SetTextureRepeat(false);
    Graphics_SetTextureInterpolationExt(3, false);
    Graphics_SetTextureRepeatExt(5, true);
    // Stages run from 0 to 7, so 8 and -1 lie just outside each end and must change nothing.
    Graphics_SetTextureInterpolationExt(8, false);   // ignored
    Graphics_SetTextureRepeatExt(-1, true);          // ignored
    Batch_Flush();
    for (int32_t stage = 0; stage < 8; ++stage) {
        // Samplers 0 and 1 follow interpolation, 1 meaning on; samplers 2 and 3 follow repeat,
        // where 0 means on. The sense is reversed between the two.
        const uint32_t filter = stage == 3 ? 0 : 1;
        const uint32_t address = stage == 5 ? 0 : 1;
        EXPECT_EQ(Graphics_GetSamplerInForce(stage, 0), filter) << stage;
        EXPECT_EQ(Graphics_GetSamplerInForce(stage, 1), filter) << stage;
        EXPECT_EQ(Graphics_GetSamplerInForce(stage, 2), address) << stage;
        EXPECT_EQ(Graphics_GetSamplerInForce(stage, 3), address) << stage;
        EXPECT_EQ(Graphics_GetSavedDrawSettings().interpolation[stage], filter == 1) << stage;
        EXPECT_EQ(Graphics_GetSavedDrawSettings().repeat[stage], address == 0) << stage;
    }
    // The getters without a stage keep the value set for the whole, although stages 3 and 5 now
    // differ from it.
    EXPECT_TRUE(Graphics_GetTextureInterpolation());
    EXPECT_FALSE(Graphics_GetTextureRepeat());
}

TEST_F(DrawSettingsTest, CirclePrecisionIsAMultipleOfFourFrom4To64)
{
    // The request is rounded down to a multiple of four and held within 4 to 64: 30 gives 28, 63
    // gives 60, 3 would give 0 and is raised to 4.
    const int32_t cases[][2] = {{30, 28}, {3, 4}, {100, 64}, {-7, 4}, {4, 4}, {64, 64}, {25, 24}, {63, 60}};
    EXPECT_EQ(Graphics_GetCirclePrecision(), 24);
    for (const auto& c : cases) {
        Graphics_SetCirclePrecision(c[0]);
        ASSERT_EQ(Graphics_GetCirclePrecision(), c[1]) << c[0];
        // Index n itself is read, so the tables need n + 1 entries. With n = 28 the sine peaks at
        // 7 and the cosine reaches -1 at 14.
        const int32_t n = c[1];
        // The table closes the turn and passes the quarters.
        EXPECT_NEAR(Graphics_GetCircleCos()[n], 1.0f, 1e-6f) << n;
        EXPECT_NEAR(Graphics_GetCircleSin()[n / 4], 1.0f, 1e-6f) << n;
        EXPECT_NEAR(Graphics_GetCircleCos()[n / 2], -1.0f, 1e-6f) << n;
    }
}

TEST_F(DrawSettingsTest, AlphaIsTruncatedAndClamped)
{
    // Alpha is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127, 0.999 gives 254.
    // NaN becomes 0.
    const float cases[][2] = {{0.5f, 127}, {1.5f, 255}, {1.0f, 255}, {-0.5f, 0}, {NAN, 0}, {0.999f, 254}};
    Graphics_SetDrawColour(0x123456);
    for (const auto& c : cases) {
        Graphics_SetDrawAlpha(c[0]);
        EXPECT_EQ(Graphics_GetDrawColour(), 0x123456u | uint32_t(c[1]) << 24) << c[0];
        // The getter works back from the stored byte, so 0.5 returns as about 0.498.
        EXPECT_FLOAT_EQ(Graphics_GetDrawAlpha(), c[1] * 0.003921569f) << c[0];
    }
    // The colour keeps the alpha; the three-byte form puts its first byte in blue.
    Graphics_SetDrawAlpha(0.5f);
    // The top byte of the given colour is dropped in favour of the stored alpha, 0x7F.
    Graphics_SetDrawColour(0xFFABCDEF);
    EXPECT_EQ(Graphics_GetDrawColour(), 0x7FABCDEFu);
    Graphics_SetDrawColourAlpha(1, 2, 3, 1.5f);
    EXPECT_EQ(Graphics_GetDrawColour(), 0xFF010203u);
    EXPECT_EQ(Graphics_MakeColour(1, 2, 3), 0x030201u);
}

// Fog start and end are kept as given; far fog used to be cut to 16 bits.
TEST_F(DrawSettingsTest, FogKeepsFarDistances)
{
    Graphics_SetFog(true, 0x00112233, 100.5f, 40000.0f);
    EXPECT_EQ(State(13), 1u);
    EXPECT_EQ(State(16), 3u);
    // The top byte of the fog colour is forced to 0xFF.
    EXPECT_EQ(State(15), 0xFF112233u);
    EXPECT_EQ(FloatState(17), 100.5f);
    EXPECT_EQ(FloatState(18), 40000.0f);
    const SSavedDrawSettings& saved = Graphics_GetSavedDrawSettings();
    EXPECT_TRUE(saved.fogOn);
    EXPECT_EQ(saved.fogColour, 0xFF112233u);
    EXPECT_EQ(saved.fogStart, 100.5f);
    EXPECT_EQ(saved.fogEnd, 40000.0f);

    // Colour and distances are still stored while fog is off.
    Graphics_SetFog(false, 0x445566, -70000.0f, 1e6f);
    EXPECT_EQ(State(13), 0u);
    EXPECT_EQ(State(16), 3u);   // the mode stays as it was
    EXPECT_EQ(FloatState(17), -70000.0f);
    EXPECT_EQ(FloatState(18), 1e6f);
}

TEST_F(DrawSettingsTest, ShadingAndDepthWrite)
{
    Graphics_SetShading(false);
    Graphics_SetZWriteEnable(false);
    EXPECT_EQ(State(3), 1u);
    EXPECT_EQ(State(4), 0u);
    Graphics_SetShading(true);
    Graphics_SetZWriteEnable(true);
    EXPECT_EQ(State(3), 2u);
    EXPECT_EQ(State(4), 1u);
}

// After a device reset: blending back on, the remembered fog and repeat
// requested again, the depth test only in 3D mode; nothing before start.
TEST_F(DrawSettingsGLTest, ReapplyRestoresTheRememberedState)
{
    Graphics_SetFog(true, 0x0000FF, 5.0f, 50000.0f);
    Graphics_SetTextureRepeatExt(0, true);
    // Requests lost behind the settings' back.
    CRenderStateManager::SetRenderState(12, 0);
    CRenderStateManager::SetRenderState(13, 0);
    CRenderStateManager::SetRenderState(18, 0);
    Graphics_ReapplyDrawState();
    EXPECT_EQ(State(12), 1u);
    EXPECT_EQ(State(13), 1u);
    EXPECT_EQ(FloatState(18), 50000.0f);
    EXPECT_EQ(State(1), 0u);
    for (int32_t stage = 0; stage < 8; ++stage) EXPECT_EQ(CRenderStateManager::GetSamplerState(stage, 2), 0u);
    // No Batch_Flush is called here: the reapply itself must send its requests to OpenGL.
    EXPECT_FALSE(CRenderStateManager::IsDirty());
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    // With the device not ready the reapply must do nothing, so the 0 requested next survives.
    GraphicsDeviceReady = false;
    CRenderStateManager::SetRenderState(12, 0);
    Graphics_ReapplyDrawState();
    EXPECT_EQ(State(12), 0u);
}
