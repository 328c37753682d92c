// The harness's game window draws: after start-up the device is up on its
// context, its frames present, quads at two depths are depth-tested and a
// stencil mask holds, read back rows top first.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Frame.h"
#include "Graphics_API/RenderStateManager.h"
#include "support/EngineHarness.h"

namespace {

constexpr int32_t kStateDepthTest = 1;
constexpr int32_t kStateBlend = 12;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;

struct SVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A room rectangle at depth z (smaller is nearer the eye).
void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
{
    auto* v = reinterpret_cast<SVertex24*>(Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, 24, 6));
    ASSERT_NE(v, nullptr);
    const float xs[6] = {x0, x1, x0, x1, x1, x0};
    const float ys[6] = {y0, y0, y1, y0, y1, y1};
    for (int32_t i = 0; i < 6; ++i) v[i] = SVertex24{xs[i], ys[i], z, colour, 0, 0};
    Batch_Flush();
}

SHarnessGame OneRoomGame()
{
    SHarnessGame game;
    game.objects = {SHarnessObject{"obj_a"}};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001)})};
    return game;
}

TEST(WindowDraw, TheGameWindowDrawsWithDepthAndStencil)
{
    CEngineHarness harness(OneRoomGame());
    ASSERT_TRUE(harness.Booted());
    ASSERT_TRUE(GraphicsDeviceReady);
    GLint depthBits = 0;
    GLint stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_EQ(depthBits, 24);
    EXPECT_EQ(stencilBits, 8);
    ASSERT_EQ(harness.Step(1), 1);
    EXPECT_TRUE(Graphics_PresentFlag);

    Start_Frame();
    Graphics_SetViewport(0, 0, 640, 480);
    Graphics_SetViewArea(0, 0, 640, 480, 0);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    CRenderStateManager::SetRenderState(kStateBlend, 0);
    CRenderStateManager::SetRenderState(kStateDepthTest, 1);
    // The near green quad first: the far red one drawn after stays behind.
    Quad(0, 0, 20, 10, -100, kGreen);
    Quad(10, 0, 30, 10, 100, kRed);
    CRenderStateManager::SetRenderState(kStateDepthTest, 0);

    // Stencil 1 over x 40..50 only, then blue everywhere the stencil is 1.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    Quad(40, 20, 50, 30, 0, kBlue);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    Quad(30, 20, 60, 30, 0, kBlue);
    glDisable(GL_STENCIL_TEST);
    End_Frame(true);

    const std::vector<uint32_t> row0 = harness.ReadPixels(0, 5, 64, 1);
    ASSERT_EQ(row0.size(), 64u);
    EXPECT_EQ(row0[5] & 0xFFFFFFu, kGreen & 0xFFFFFFu);
    EXPECT_EQ(row0[15] & 0xFFFFFFu, kGreen & 0xFFFFFFu);
    EXPECT_EQ(row0[25] & 0xFFFFFFu, kRed & 0xFFFFFFu);
    EXPECT_EQ(row0[35] & 0xFFFFFFu, 0u);
    const std::vector<uint32_t> row1 = harness.ReadPixels(0, 25, 64, 1);
    ASSERT_EQ(row1.size(), 64u);
    EXPECT_EQ(row1[35] & 0xFFFFFFu, 0u);
    EXPECT_EQ(row1[45] & 0xFFFFFFu, kBlue & 0xFFFFFFu);
    EXPECT_EQ(row1[55] & 0xFFFFFFu, 0u);
    harness.Stop();
    EXPECT_FALSE(GraphicsDeviceReady);
}

}  // namespace
