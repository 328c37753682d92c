// mp_grid_draw on a real Mesa context: every cell a filled rectangle, red
// when forbidden and dark green when free, read back pixel by pixel; the
// draw alpha reaches the vertices.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "Motion/PlanningTestSupport.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kDarkGreen = 0x008000;
constexpr uint32_t kBackground = 0xFF0000;

// A grid at (4, 6) of 4 x 3 cells of 12 x 10, with (1, 1) and (3, 0)
// forbidden.
class MotionGridDrawTest : public CPlanningWorld {
protected:
    void SetUp() override
    {
        CPlanningWorld::SetUp();
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        m_grid = int32_t(Call("mp_grid_create", {R(4), R(6), R(4), R(3), R(12), R(10)}).real);
        Call("mp_grid_add_cell", {R(m_grid), R(1), R(1)});
        Call("mp_grid_add_cell", {R(m_grid), R(3), R(0)});
    }

    void TearDown() override
    {
        Graphics_ResetDrawSettings();
        CPlanningWorld::TearDown();
    }

    // 0xBBGGRR of the pixel (x, y) of what was read back.
    static uint32_t Pixel(const std::vector<uint8_t>& rgb, int32_t x, int32_t y)
    {
        const size_t at = (size_t(y) * kWidth + size_t(x)) * 3;
        return uint32_t(rgb[at]) | uint32_t(rgb[at + 1]) << 8 | uint32_t(rgb[at + 2]) << 16;
    }

    CTestGLContext m_gl{kWidth, kHeight};
    CTestDrawingDevice m_device{kWidth, kHeight};
    int32_t m_grid = -1;
};

TEST_F(MotionGridDrawTest, ForbiddenCellsAreRedAndFreeOnesDarkGreen)
{
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Call("mp_grid_draw", {R(m_grid)});
    Batch_Flush();
    const std::vector<uint8_t> rgb = Test_ReadBackRGB(kWidth, kHeight);
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            const uint32_t want = (i == 1 && j == 1) || (i == 3 && j == 0) ? kRed : kDarkGreen;
            // Each cell's first pixel, its middle and its last.
            for (const int32_t dx : {0, 6, 11})
                for (const int32_t dy : {0, 5, 9})
                    EXPECT_EQ(Pixel(rgb, 4 + 12 * i + dx, 6 + 10 * j + dy), want) << i << " " << j;
        }
    }
    // Left of and above the grid, and past its covered right and bottom
    // edges (a filled rectangle covers one pixel past its far corner).
    const int32_t outside[][2] = {{3, 20}, {20, 5}, {53, 20}, {20, 37}, {63, 47}};
    for (const auto& p : outside) EXPECT_EQ(Pixel(rgb, p[0], p[1]), kBackground) << p[0] << " " << p[1];
}

// Each cell is a fan of its own, so the batch keeps the last one drawn:
// cell (3, 2), free, in the draw alpha.
TEST_F(MotionGridDrawTest, TheDrawAlphaApplies)
{
    Batch_Flush();
    Graphics_SetDrawAlpha(0.5f);
    Call("mp_grid_draw", {R(m_grid)});
    const std::vector<STestQuadVertex> vertices = Test_BatchQuadVertices();
    ASSERT_FALSE(vertices.empty());
    for (const STestQuadVertex& v : vertices) EXPECT_EQ(v.colour, Graphics_WithDrawAlpha(kDarkGreen));
    EXPECT_LT(Graphics_WithDrawAlpha(kDarkGreen) >> 24, 255u);
}

}  // namespace
