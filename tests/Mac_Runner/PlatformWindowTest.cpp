// The platform window operations through the delegate's window under the
// offscreen driver, whose one display is 1024 x 768.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Option/Options.h"
#include "Platform/PlatformWindow.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

namespace {

class PlatformWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        DebugConsole = &m_console;
        ErrorConsole = &m_console;
        Runner_Headless = false;
        m_delegate = std::make_unique<Mac_RunnerAppDelegate>(true);
        m_delegate->applicationDidFinishLaunching();
        ASSERT_NE(m_delegate->window(), nullptr);
    }
    void TearDown() override
    {
        m_delegate.reset();
        Window_FullscreenFlag = false;
        Run_GraphicsResetCount = 0;
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_console;
    std::unique_ptr<Mac_RunnerAppDelegate> m_delegate;
};

} // namespace

TEST_F(PlatformWindowTest, VisibleRectsListTheScreenAndTheOverlap)
{
    const struct {
        double query[4];
        double block[8];
    } cases[] = {
        {{0, 0, 100, 100}, {0, 0, 100, 100, 0, 0, 1024, 768}},
        {{1000, 700, 2000, 900}, {1000, 700, 1024, 768, 0, 0, 1024, 768}},
        {{2000, 0, 2100, 100}, {0, 0, 0, 0, 0, 0, 1024, 768}},   // off the screen
    };
    for (const auto& c : cases) {
        double* block = nullptr;
        ASSERT_EQ(Window_GetVisibleRects(&block, c.query[0], c.query[1], c.query[2], c.query[3]), 1);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], c.block[i]) << c.query[0] << " value " << i;
        free(block);
    }
}

TEST_F(PlatformWindowTest, CursorMinusFiveHidesThePointer)
{
    Window_SetCursor(-5);
    EXPECT_FALSE(HostWindow_CursorShown());
    EXPECT_EQ(Window_GetCursor(), -5);
    Window_SetCursor(1);
    EXPECT_TRUE(HostWindow_CursorShown());
}

// The request only marks the display for a reset; the reset at the start of
// the next frame brings the window into full screen, and a second request
// out of it.
TEST_F(PlatformWindowTest, AFullScreenRequestTogglesAtTheNextDisplayReset)
{
    GeneralInfo.infoFlags = kInfoFlagShowCursor | kInfoFlagScreenKey;
    Window_SetFullscreen(true);
    EXPECT_EQ(Run_GraphicsResetCount, 1);
    EXPECT_FALSE(m_delegate->window()->IsFullscreen());
    Graphics_ResetDevice();
    EXPECT_TRUE(m_delegate->window()->IsFullscreen());
    EXPECT_TRUE(m_console.Holds("Calling GraphicsResetM\n"));
    // Already in line: the reset leaves the window as it is.
    Graphics_ResetDevice();
    EXPECT_TRUE(m_delegate->window()->IsFullscreen());
    Window_SetFullscreen(false);
    Graphics_ResetDevice();
    EXPECT_FALSE(m_delegate->window()->IsFullscreen());
    // While full screen is requested the window does not move.
    Window_FullscreenFlag = true;
    const int32_t x = Window_GetX();
    Window_SetPosition(x + 40, 10);
    EXPECT_EQ(Window_GetX(), x);
}

TEST_F(PlatformWindowTest, TheCaptionLosesItsQuotesAndKeepsItsLength)
{
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {{"\"Meadow\"", "Meadow"}, {"\"Meadow!", "Meadow"}, {"\"", ""}, {"Plain", "Plain"}, {"", ""}};
    SDL_Window* handle = m_delegate->window()->Handle();
    for (const auto& c : cases) {
        Window_SetCaptionText(c.given);
        EXPECT_EQ(Window_GetCaptionText(), c.given);
        EXPECT_EQ(std::string(SDL_GetWindowTitle(handle)), c.shown) << c.given;
    }
    const std::string longCaption(2000, 'k');
    Window_SetCaptionText(longCaption.c_str());
    EXPECT_EQ(std::string(SDL_GetWindowTitle(handle)), longCaption);
}
