// Frame timing and the debug overlay: markers on a hand-driven clock, the
// measured rates, the timing bar read back from a 1024-pixel-wide target,
// and the overlay's input through the engine harness's mouse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Frame.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/Timing.h"
#include "support/DrawingCapture.h"
#include "support/EngineHarness.h"
#include "support/GLContext.h"

namespace {

int64_t s_now = 0;
int64_t TestClock() { return s_now; }

// A real context of the bar's width, the engine clock driven by hand.
class DebugOverlayTest : public testing::Test {
protected:
    static constexpr int32_t kWidth = 1024;
    static constexpr int32_t kHeight = 32;

    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        Graphics_SetRenderSize(kWidth, kHeight);
        s_now = 1000000;
        Timing_SetClock(TestClock);
        Graphics_NoteEndFrameTime(0);
        Batch_Flush();
    }
    void TearDown() override
    {
        Batch_Reset();
        Timing_SetClock(nullptr);
        Graphics_ResetDebugOverlay();
        Graphics_NoteEndFrameTime(0);
        Graphics_FpsReal = 0;
    }

    CTestGLContext m_gl{kWidth, kHeight};
    CTestDrawingDevice m_device{kWidth, kHeight};
};

std::string s_painted;
void PaintA() { s_painted += 'a'; }
void PaintB() { s_painted += 'b'; }

// Painters from the modules above run in the order they were added, each
// only while one of its flags is set; adding one again replaces its flags.
TEST_F(DebugOverlayTest, PaintersRunInOrderWhileTheirFlagsAreSet)
{
    Graphics_ResetDebugOverlay();
    constexpr uint32_t kFlagA = 0x100;
    constexpr uint32_t kFlagB = 0x200;
    Graphics_AddOverlayPainter(kFlagA | kFlagB, PaintA);
    Graphics_AddOverlayPainter(kFlagB, PaintB);
    Graphics_AddOverlayPainter(kFlagA, nullptr);
    struct SCase {
        uint32_t flags;
        const char* painted;
    };
    const SCase cases[] = {{0, ""}, {kFlagA, "a"}, {kFlagB, "ab"}, {kDebugOverlayTimingBar, ""}};
    for (const SCase& c : cases) {
        s_painted.clear();
        DebugOverlayFlags = c.flags;
        Graphics_DrawDebugOverlay();
        EXPECT_EQ(s_painted, c.painted) << c.flags;
    }
    Graphics_AddOverlayPainter(kFlagA, PaintA);
    s_painted.clear();
    DebugOverlayFlags = kFlagB;
    Graphics_DrawDebugOverlay();
    EXPECT_EQ(s_painted, "b");
    Graphics_ResetDebugOverlay();
    s_painted.clear();
    DebugOverlayFlags = kFlagA | kFlagB;
    Graphics_DrawDebugOverlay();
    EXPECT_EQ(s_painted, "");
    DebugOverlayFlags = 0;
}

TEST_F(DebugOverlayTest, TheTotalSectionGivesTheFrameRate)
{
    struct SCase {
        int64_t frame;        // microseconds from frame start to end
        int64_t endStep;      // the previous frame's end step
        float fpsReal;
        int32_t displayed;
    };
    const SCase cases[] = {
        {16667, 0, 59.9988f, 59},
        {16667, 16667, 59.9988f, 29},
        {10000, 0, 100.0f, 100},
        // A frame that took no measurable time counts as one microsecond.
        {0, 0, 1000000.0f, 1000000},
    };
    for (const SCase& c : cases) {
        Graphics_NoteEndFrameTime(c.endStep);
        Graphics_RestartTiming();
        s_now += c.frame;
        Graphics_DrawDebugOverlay();
        EXPECT_TRUE(std::isfinite(Graphics_FpsReal)) << c.frame;
        EXPECT_NEAR(Graphics_FpsReal, c.fpsReal, 0.001f) << c.frame;
        EXPECT_EQ(Graphics_GetDisplayedFps(), c.displayed) << c.frame;
        const STimingMarker* total = Graphics_GetTimingMarker(0);
        ASSERT_NE(total, nullptr);
        EXPECT_STREQ(total->label, "Total");
        EXPECT_EQ(total->colour, 0xff000080u);
        EXPECT_EQ(total->end - total->start, c.frame);
    }
}

TEST_F(DebugOverlayTest, MarkersNestAreCappedAndStrayPopsDoNothing)
{
    Graphics_RestartTiming();
    EXPECT_EQ(Graphics_GetFrameStartTime(), s_now);
    Graphics_PushTimingMarker(0xff00ff00, "outer");
    s_now += 10;
    Graphics_PushTimingMarker(0xffff0000, "inner");
    s_now += 5;
    Graphics_PopTimingMarker();
    s_now += 5;
    Graphics_PopTimingMarker();
    ASSERT_EQ(Graphics_GetTimingMarkerCount(), 3);
    EXPECT_EQ(Graphics_GetTimingMarker(1)->end - Graphics_GetTimingMarker(1)->start, 20);
    EXPECT_EQ(Graphics_GetTimingMarker(2)->end - Graphics_GetTimingMarker(2)->start, 5);
    EXPECT_EQ(Graphics_GetTimingMarker(3), nullptr);

    // Pop "Total", then pops with none open change nothing.
    s_now += 7;
    Graphics_PopTimingMarker();
    const int64_t totalEnd = Graphics_GetTimingMarker(0)->end;
    s_now += 100;
    Graphics_PopTimingMarker();
    Graphics_PopTimingMarker();
    EXPECT_EQ(Graphics_GetTimingMarker(0)->end, totalEnd);
    EXPECT_EQ(Graphics_GetTimingMarkerCount(), 3);

    // 1024 markers a frame ("Total" among them); a later pop then closes
    // the innermost one that was kept.
    Graphics_RestartTiming();
    static const char* const kLabels[] = {"kept", "dropped"};
    for (int32_t i = 0; i < 1100; ++i) Graphics_PushTimingMarker(0xffffffff, kLabels[i >= 1023 ? 1 : 0]);
    ASSERT_EQ(Graphics_GetTimingMarkerCount(), 1024);
    EXPECT_STREQ(Graphics_GetTimingMarker(1023)->label, "kept");
    s_now += 3;
    Graphics_PopTimingMarker();
    EXPECT_EQ(Graphics_GetTimingMarker(1023)->end - Graphics_GetTimingMarker(1023)->start, 3);
    Graphics_DrawDebugOverlay();

    // Outside a frame a push restarts the timing first.
    Graphics_PushTimingMarker(0xffffffff, "late");
    ASSERT_EQ(Graphics_GetTimingMarkerCount(), 2);
    EXPECT_STREQ(Graphics_GetTimingMarker(0)->label, "Total");
    EXPECT_STREQ(Graphics_GetTimingMarker(1)->label, "late");
}

TEST_F(DebugOverlayTest, AMarkerAThirdOfTheBarInStartsHalfwayAcross)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    float viewBefore[16];
    Graphics_GetMatrix(MATRIX_VIEW, viewBefore);
    const uint32_t cullBefore = CRenderStateManager::GetRenderState(8);
    DebugOverlayFlags = kDebugOverlayTimingBar;
    Graphics_RestartTiming();
    s_now += 33333;
    Graphics_PushTimingMarker(0xff00ff00, "green");   // colour words: red in the low byte
    s_now += 10000;
    Graphics_PopTimingMarker();
    s_now += 5000;
    Graphics_DrawDebugOverlay();
    Batch_Flush();
    const std::vector<uint8_t> rgb = Test_ReadBackRGB(kWidth, kHeight);
    auto pixel = [&](int32_t x, int32_t y) {
        const size_t at = (size_t(y) * kWidth + size_t(x)) * 3;
        return uint32_t(rgb[at]) | uint32_t(rgb[at + 1]) << 8 | uint32_t(rgb[at + 2]) << 16;
    };
    // Row 15 of the bar: "Total" from 0 to 48,333 us, green from 33,333.
    const uint32_t total = 0x000080;
    const uint32_t green = 0x00ff00;
    EXPECT_EQ(pixel(300, 15), total);
    int32_t firstGreen = -1;
    for (int32_t x = 300; x < 700 && firstGreen < 0; ++x)
        if (pixel(x, 15) == green) firstGreen = x;
    EXPECT_NEAR(firstGreen, 512, 1);
    EXPECT_EQ(pixel(600, 15), green);
    EXPECT_EQ(pixel(700, 15), total);    // 43,333 us is x 665
    EXPECT_EQ(pixel(800, 15), 0u);        // past the frame's end (742)
    EXPECT_EQ(pixel(300, 25), 0u);        // below the bar
    // The overlay puts back what it changed.
    float viewAfter[16];
    Graphics_GetMatrix(MATRIX_VIEW, viewAfter);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(viewAfter[i], viewBefore[i]) << i;
    EXPECT_EQ(CRenderStateManager::GetRenderState(8), cullBefore);
    EXPECT_EQ(CRenderStateManager::GetStackDepth(), 0);
}

// ------------------------------------------------------ overlay input

// The centre of a cell of the 10 x 10 tap grid over the harness's
// 640 x 480 window.
struct SPoint {
    int32_t x, y;
};
SPoint CellCentre(int32_t column, int32_t row) { return {column * 64 + 32, row * 48 + 24}; }

// One left click at (x, y), released in the next frame.
void Click(CEngineHarness& harness, SPoint at)
{
    harness.MouseMove(at.x, at.y);
    harness.MouseDown(EHarnessButton::kLeft);
    harness.MouseUp(EHarnessButton::kLeft);
    harness.Step(1);
}

SHarnessGame OneRoomGame()
{
    SHarnessGame game;
    game.rooms.push_back(HarnessRoom("rm_overlay", {}));
    return game;
}

TEST(DebugOverlayInput, TapsOpenThePanelTheCloseBoxClosesItTheMenuTogglesTheBar)
{
    CEngineHarness harness(OneRoomGame());
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    DebugOverlayFlags = 0;
    const SPoint sequenceA[7] = {CellCentre(0, 0), CellCentre(9, 0), CellCentre(9, 9), CellCentre(0, 9),
                                 CellCentre(0, 0), CellCentre(5, 5), CellCentre(5, 5)};
    const SPoint sequenceB[8] = {CellCentre(0, 5), CellCentre(9, 5), CellCentre(0, 5), CellCentre(9, 5),
                                 CellCentre(5, 0), CellCentre(5, 9), CellCentre(5, 0), CellCentre(5, 9)};

    // A wrong cell on the way starts the sequence over.
    for (int32_t i = 0; i < 3; ++i) Click(harness, sequenceA[i]);
    Click(harness, CellCentre(4, 4));
    for (int32_t i = 3; i < 7; ++i) Click(harness, sequenceA[i]);
    EXPECT_EQ(DebugOverlayFlags, 0u);
    // A press feeds nothing; its release in the next frame is the first
    // cell, and the rest of the sequence opens the panel.
    harness.MouseMove(10, 10);
    harness.MouseDown(EHarnessButton::kLeft);
    harness.Step(1);
    harness.MouseUp(EHarnessButton::kLeft);
    harness.Step(1);
    for (int32_t i = 1; i < 7; ++i) Click(harness, sequenceA[i]);
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayPanel);

    for (const SPoint& p : sequenceB) Click(harness, p);
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayPanel | kDebugOverlayMenu);
    Click(harness, {20, 15});
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayPanel | kDebugOverlayMenu | kDebugOverlayTimingBar);
    Click(harness, {20, 35});
    EXPECT_EQ(DebugOverlayFlags,
              kDebugOverlayPanel | kDebugOverlayMenu | kDebugOverlayTimingBar | kDebugOverlayAudioSources);
    Click(harness, {20, 15});
    Click(harness, {20, 35});
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayPanel | kDebugOverlayMenu);

    // The close box: x strictly between W - 80 and W - 16, y 81 to 95.
    Click(harness, {640 - 80, 90});
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayPanel | kDebugOverlayMenu);
    Click(harness, {640 - 50, 90});
    EXPECT_EQ(DebugOverlayFlags, 0u);
    DebugOverlayFlags = 0;
}

}  // namespace
