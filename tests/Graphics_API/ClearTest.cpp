// Clearing: what glClear reaches (the whole target only when the viewport
// covers it), the stencil and depth it writes, and clearing by quad, which
// leaves depth alone when asked for colour only.
#include "Graphics_API/Graphics_Clear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/GLContext.h"

namespace {

constexpr int32_t kSide = 64;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;

class ClearTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        Graphics_SetRenderSize(kSide, kSide);
        Test_StartDrawing();
        RenderTarget_Bind(0, kSide, kSide);
        // Everything blue, depth 0.25 and stencil 0 before each clear.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 1, 1);
        glClearDepth(0.25);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    void TearDown() override { Graphics_SetClearByQuad(false); }

    // Colours as RGB words (the window may have no alpha bits), row 0 the
    // bottom.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        uint32_t rgba = 0;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
        return rgba & 0x00FFFFFFu;
    }
    float Depth(int32_t x, int32_t y)
    {
        float depth = -1;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }
    int32_t Stencil(int32_t x, int32_t y)
    {
        uint8_t stencil = 0xEE;
        glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
        return stencil;
    }

    CTestGLContext m_gl{kSide, kSide};
};

TEST_F(ClearTest, ScissorLiftedOnlyWhenTheViewportCoversTheTarget)
{
    struct SCase {
        const char* name;
        int32_t viewport[4];
        int32_t firstCleared;   // columns from here on take the colour
        int32_t rowsCleared;    // rows from the top
    };
    // A narrow scissor box left behind by earlier drawing: only a lifted
    // scissor test lets the clear reach past it.
    const SCase cases[] = {
        {"whole target", {0, 0, kSide, kSide}, 0, kSide},
        {"at (10, 0): only the viewport", {10, 0, kSide, kSide}, 10, kSide},
        {"the top 16 rows", {0, 0, kSide, 16}, 0, 16},
    };
    for (const SCase& c : cases) {
        SetUp();
        Graphics_SetViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        if (c.firstCleared == 0 && c.rowsCleared == kSide) glScissor(0, 0, 4, 4);
        Graphics_Clear(kRed, 0, kClearColour, 0.0f);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << c.name;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const bool cleared = x >= c.firstCleared && kSide - 1 - y < c.rowsCleared;
                ASSERT_EQ(Pixel(x, y), cleared ? 0x0000FFu : 0xFF0000u) << c.name << " " << x << "," << y;
            }
    }
}

TEST_F(ClearTest, DepthAndStencilReadBack)
{
    Graphics_SetViewport(0, 0, kSide, kSide);
    Graphics_Clear(kRed, 5, kClearDepthStencil, 0.0f);
    EXPECT_EQ(Stencil(0, 0), 5);
    EXPECT_EQ(Stencil(63, 63), 5);
    EXPECT_EQ(Depth(30, 30), 1.0f);
    EXPECT_EQ(Pixel(30, 30), 0xFF0000u);   // colour untouched
    // Masks set by the game do not stop the clear, and come back after it.
    CRenderStateManager::SetRenderState(24, 0);
    CRenderStateManager::SetRenderState(32, 0);
    Batch_Flush();
    Graphics_Clear(kRed, 9, kClearColour | kClearDepthStencil, 0.0f);
    EXPECT_EQ(Pixel(30, 30), 0x0000FFu);
    EXPECT_EQ(Stencil(30, 30), 9);
    EXPECT_EQ(CRenderStateManager::GetRenderState(24), 0u);
    EXPECT_EQ(CRenderStateManager::GetStackDepth(), 0);
}

TEST_F(ClearTest, NothingWithoutFlagsOrDevice)
{
    Graphics_SetViewport(0, 0, kSide, kSide);
    Graphics_Clear(kRed, 5, 0, 0.0f);
    GraphicsDeviceReady = false;
    Graphics_Clear(kRed, 5, kClearColour | kClearDepthStencil, 0.0f);
    GraphicsDeviceReady = true;
    EXPECT_EQ(Pixel(30, 30), 0xFF0000u);
    EXPECT_EQ(Stencil(30, 30), 0);
}

TEST_F(ClearTest, ByQuad)
{
    Graphics_SetClearByQuad(true);
    Graphics_SetViewport(0, 0, kSide, kSide);
    float projection[16] = {};
    for (int32_t i = 0; i < 16; i += 5) projection[i] = 2.0f;
    Graphics_SetMatrix(MATRIX_PROJECTION, projection);
    CRenderStateManager::SetRenderState(1, 1);   // depth test on: the quad ignores it

    // Colour only: depth write is off, so depth stays at 0.25.
    Graphics_Clear(kRed, 7, kClearColour, -0.5f);
    EXPECT_EQ(Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(Pixel(63, 63), 0x0000FFu);
    EXPECT_NEAR(Depth(30, 30), 0.25f, 1e-6f);
    EXPECT_EQ(Stencil(30, 30), 0);   // never by quad

    // Depth too, at z = 0.5: window depth (0.5 + 1) / 2.
    Graphics_Clear(0xFF00FF00u, 7, kClearColour | kClearDepthStencil, 0.5f);
    EXPECT_EQ(Pixel(30, 30), 0x00FF00u);
    EXPECT_NEAR(Depth(30, 30), 0.75f, 1e-6f);

    // Depth only: colour write is off.
    Graphics_Clear(kRed, 7, kClearDepthStencil, 0.0f);
    EXPECT_EQ(Pixel(30, 30), 0x00FF00u);
    EXPECT_NEAR(Depth(30, 30), 0.5f, 1e-6f);

    // Matrices and render state are back.
    float after[16];
    Graphics_GetMatrix(MATRIX_PROJECTION, after);
    EXPECT_EQ(std::memcmp(after, projection, sizeof after), 0);
    EXPECT_EQ(CRenderStateManager::GetRenderState(1), 1u);
    EXPECT_EQ(CRenderStateManager::GetStackDepth(), 0);
}

}  // namespace
