// The window module's size, cursor, limits and centring against a fake
// shell that records what it is asked and answers with a window of its own.
#include <gtest/gtest.h>

#include <string>

#include "Graphics/Graphics_Window.h"
#include "Option/Options.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

namespace {

struct SFakeShell {
    std::string calls;
    bool hasWindow = true;
    int32_t windowWidth = 0;   // the size the window takes: 0 takes the game's
    int32_t windowHeight = 0;
    bool fullScreen = false;
};
SFakeShell g_shell;

SWindowPlatformCalls FakeCalls()
{
    SWindowPlatformCalls calls;
    calls.applyWindowOptions = [] { g_shell.calls += "options "; };
    calls.updateRoomSize = [] { g_shell.calls += "room "; };
    calls.hideCursor = [] { g_shell.calls += "hide "; };
    calls.showCursor = [] { g_shell.calls += "show "; };
    calls.center = [] { g_shell.calls += "center "; };
    calls.contentSize = [](int32_t* width, int32_t* height) {
        *width = g_shell.windowWidth != 0 ? g_shell.windowWidth : WindowSize.width;
        *height = g_shell.windowHeight != 0 ? g_shell.windowHeight : WindowSize.height;
        return g_shell.hasWindow;
    };
    calls.inFullScreenPresentation = [] { return g_shell.fullScreen; };
    calls.setNeedsResize = [] { g_shell.calls += "needs-resize "; };
    calls.sizeLimitsChanged = [] { g_shell.calls += "limits "; };
    return calls;
}

class GraphicsWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_shell = SFakeShell{};
        DebugConsole = &m_console;
        Window_InstallPlatformCalls(FakeCalls());
    }
    void TearDown() override { Window_InstallPlatformCalls(SWindowPlatformCalls{}); }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_console;
};

} // namespace

// The size the window took is read back and becomes the game's size;
// asking for the window's size again does not reach the shell.
TEST_F(GraphicsWindowTest, SetSizeFitsTheWindowAndReadsItsSizeBack)
{
    g_shell.windowWidth = 1024;
    g_shell.windowHeight = 576;
    Window_SetSize(1920, 1080);
    EXPECT_EQ(g_shell.calls, "room ");
    EXPECT_EQ(WindowSize.width, 1024);
    EXPECT_EQ(WindowSize.height, 576);
    EXPECT_EQ(Window_GetContentWidth(), 1024);
    EXPECT_EQ(Window_GetContentHeight(), 576);

    Window_SetSize(1024, 576);
    EXPECT_EQ(g_shell.calls, "room ");

    // The game area may keep another size than the window's.
    Window_SetContentSize(1920, 1080);
    EXPECT_EQ(Window_GetContentWidth(), 1920);
    EXPECT_EQ(WindowSize.width, 1024);
    EXPECT_FALSE(m_console.Holds("needs resize"));
}

// Without a window (or without a shell) the size asked for stays.
TEST_F(GraphicsWindowTest, WithoutAWindowTheSizeAskedForStays)
{
    g_shell.hasWindow = false;
    Window_SetSize(800, 600);
    EXPECT_EQ(WindowSize.width, 800);
    EXPECT_EQ(Window_GetContentHeight(), 600);
    Window_InstallPlatformCalls(SWindowPlatformCalls{});
    Window_SetSize(320, 240);
    EXPECT_EQ(WindowSize.width, 320);
    EXPECT_EQ(Window_GetContentHeight(), 240);
    Window_Center();
    Platform_ApplyWindowOptions();
    Window_SetCursor(-1);
    EXPECT_EQ(g_shell.calls, "room ");
}

// A size set while the window is in full screen is left to the shell for
// when full screen ends.
TEST_F(GraphicsWindowTest, ASizeSetInFullScreenWaitsForItsEnd)
{
    g_shell.fullScreen = true;
    Window_SetSize(800, 600);
    EXPECT_EQ(g_shell.calls, "room needs-resize ");
    EXPECT_TRUE(m_console.Holds("Setting needs resize flag in setwindowsize\n"));
}

TEST_F(GraphicsWindowTest, CentringIsRefusedWhileFullScreenIsRequested)
{
    Window_Center();
    Window_FullscreenFlag = true;
    EXPECT_TRUE(Window_GetFullscreen());
    Window_Center();
    EXPECT_EQ(g_shell.calls, "center ");
}

TEST_F(GraphicsWindowTest, CursorKindsMinusOneAndMinusFiveHideThePointer)
{
    const struct {
        int32_t kind;
        const char* call;
    } cases[] = {{-5, "hide "}, {0, "show "}, {-1, "hide "}, {3, "show "}, {-2, "show "}};
    for (const auto& c : cases) {
        g_shell.calls.clear();
        Window_SetCursor(c.kind);
        EXPECT_EQ(g_shell.calls, c.call) << c.kind;
        EXPECT_EQ(Window_GetCursor(), c.kind);
    }
}

TEST_F(GraphicsWindowTest, LimitsAreStoredAndHandedOn)
{
    EXPECT_EQ(Window_GetMinWidth(), -1);
    EXPECT_EQ(Window_GetMaxHeight(), -1);
    Window_SetMinWidth(100);
    Window_SetMaxWidth(0);
    Window_SetMinHeight(50);
    Window_SetMaxHeight(400);
    EXPECT_EQ(g_shell.calls, "limits limits limits limits ");
    EXPECT_EQ(Window_GetMinWidth(), 100);
    EXPECT_EQ(Window_GetMaxWidth(), 0);
    EXPECT_EQ(Window_GetMinHeight(), 50);
    EXPECT_EQ(Window_GetMaxHeight(), 400);
}

// The input module writes the pointer positions here, where the cursor's
// drawing and the room mapping read them: devices 0 to 9 only, and back to
// 0 with the window's reset.
TEST_F(GraphicsWindowTest, PointerPositionsAreKeptForDevicesZeroToNine)
{
    Window_SetPointerPosition(0, 12, 34);
    Window_SetPointerPosition(9, -5, 7);
    Window_SetPointerPosition(10, 99, 98);
    Window_SetPointerPosition(-1, 97, 96);
    EXPECT_EQ(Window_MouseX(), 12);
    EXPECT_EQ(Window_MouseY(), 34);
    EXPECT_EQ(Window_GetPointerX(9), -5);
    EXPECT_EQ(Window_GetPointerY(9), 7);
    EXPECT_EQ(Window_GetPointerX(10), 0);
    EXPECT_EQ(Window_GetPointerY(-1), 0);
    Window_ResetState();
    for (int32_t device = 0; device < kWindowPointerDevices; ++device) {
        EXPECT_EQ(Window_GetPointerX(device), 0) << device;
        EXPECT_EQ(Window_GetPointerY(device), 0) << device;
    }
}
