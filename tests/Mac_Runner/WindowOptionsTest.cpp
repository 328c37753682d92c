// The delegate's side of the game window under the offscreen driver, whose
// one display is 1024 x 768: the fit of the game into the display, the
// window options of the general chunk's info flags, size limits, full
// screen and focus.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Function/Services.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Mac_Runner/Mac_Application.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerWindow.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

TEST(MacFitContentSize, TheGameKeepsItsProportionsWithinTheFreeArea)
{
    const struct {
        int32_t areaW, areaH, minimumH, gameW, gameH;
        float width, height;
    } cases[] = {
        {1440, 877, 22, 1920, 1080, 1440.0f, 810.0f},  // too wide; 810 fits below 855
        {1024, 768, 0, 1920, 1080, 1024.0f, 576.0f},
        {1440, 877, 22, 800, 600, 800.0f, 600.0f},     // fits as it is
        {1024, 768, 0, 1024, 768, 1024.0f, 768.0f},    // exactly the area
        {1440, 877, 22, 1000, 1000, 855.0f, 855.0f},   // too tall only
        {1024, 768, 0, 2048, 3072, 512.0f, 768.0f},    // too wide, then still too tall
        {1024, 768, 100, 1024, 768, 1024.0f * 668.0f / 768.0f, 668.0f},
        {0, 0, 0, 1920, 1080, 1920.0f, 1080.0f},       // no area to fit into
        {1024, 768, 768, 640, 480, 640.0f, 480.0f},    // the minimum takes all the height
    };
    for (const auto& c : cases) {
        const SMacContentSize size = Mac_FitContentSize(c.areaW, c.areaH, c.minimumH, c.gameW, c.gameH);
        EXPECT_FLOAT_EQ(size.width, c.width) << c.areaW << "x" << c.areaH << " " << c.gameW << "x" << c.gameH;
        EXPECT_FLOAT_EQ(size.height, c.height) << c.areaW << "x" << c.areaH << " " << c.gameW << "x" << c.gameH;
    }
}

namespace {

int32_t g_createWidth = 0;
int32_t g_createHeight = 0;

// The runner's start as far as the window goes: its first stage creates
// the window at the game's size.
void StartCreatesTheWindow() { Graphics_CreateWindow(g_createWidth, g_createHeight); }
void Nothing() {}
int32_t NoTick() { return 60; }

// A launched delegate with its window; the game data file is one the test
// writes, or none (the launch then ends at once, the window made).
class WindowOptionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        DebugConsole = &m_console;
        ErrorConsole = &m_console;
        SilentConsole = &m_console;
        Runner_Headless = false;
        OS_PausePending = false;
        m_argv = {m_program.data()};
        Runner_ArgumentCount = 1;
        Runner_Arguments = m_argv.data();
        SetDataPath(m_dir.File("game.ios"));
    }
    void TearDown() override
    {
        m_delegate.reset();
        MemoryManager_Free(GameDataPath);
        GameDataPath = nullptr;
        Runner_ArgumentCount = 0;
        Runner_Arguments = nullptr;
        Runner_RestartPending = true;
        OS_PausePending = false;
    }

    void SetDataPath(const std::string& path)
    {
        MemoryManager_Free(GameDataPath);
        GameDataPath = static_cast<char*>(MemoryManager_Alloc(path.size() + 1, __FILE__, __LINE__, false));
        memcpy(GameDataPath, path.c_str(), path.size() + 1);
    }
    void Launch()
    {
        m_delegate = std::make_unique<Mac_RunnerAppDelegate>(true);
        m_delegate->applicationDidFinishLaunching();
        ASSERT_NE(m_delegate->window(), nullptr);
    }
    void LaunchWithAGame(int32_t width, int32_t height)
    {
        FILE* file = fopen(m_dir.File("game.ios").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs("FORM", file);
        fclose(file);
        g_createWidth = width;
        g_createHeight = height;
        m_delegate = std::make_unique<Mac_RunnerAppDelegate>(true);
        m_delegate->setRunnerCalls({StartCreatesTheWindow, Nothing, NoTick, Nothing});
        m_delegate->applicationDidFinishLaunching();
        ASSERT_EQ(m_delegate->engineState(), kMacStateStartRunner);
        m_delegate->timerFunc();
    }
    void WindowSizeInPoints(int32_t* width, int32_t* height)
    {
        m_delegate->window()->GetSizeInPoints(width, height);
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_console;
    CTempDir m_dir;
    std::string m_program = "runner";
    std::vector<char*> m_argv;
    std::unique_ptr<Mac_RunnerAppDelegate> m_delegate;
};

void PushWindowEvent(CHostWindow* window, uint8_t which)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = which;
    event.window.windowID = SDL_GetWindowID(window->Handle());
    SDL_PushEvent(&event);
}

} // namespace

// The runner's start creates the window at the game's size: the window
// takes the largest size of the game's proportions that the display holds
// and that becomes the game's window size, while the game area and the
// view's render size keep the game's own.
TEST_F(WindowOptionsTest, AGameLargerThanTheDisplayIsFittedIntoIt)
{
    GeneralInfo.infoFlags = kInfoFlagShowCursor;
    LaunchWithAGame(1920, 1080);
    EXPECT_TRUE(m_console.Holds("Setting content size to 1024.000000 576.000000\n")) << m_console.text;
    int32_t width = 0;
    int32_t height = 0;
    WindowSizeInPoints(&width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(WindowSize.width, 1024);
    EXPECT_EQ(WindowSize.height, 576);
    EXPECT_EQ(Window_GetContentWidth(), 1920);
    EXPECT_EQ(Window_GetContentHeight(), 1080);
    EXPECT_EQ(m_delegate->glView()->renderWidth(), 1920);
    EXPECT_EQ(m_delegate->glView()->renderHeight(), 1080);
    EXPECT_TRUE(m_delegate->optionsApplied());
    EXPECT_TRUE(m_console.Holds("Not updating glView as not fullscreen (1)\n"));
    EXPECT_TRUE(m_console.Holds("The window of 1920 x 1080 does not fit the display's free area of"));
    EXPECT_FALSE(Window_GetFullscreen());
}

// Bit 0 puts the window into full screen once the runner has started,
// unless nothing is to be shown.
TEST_F(WindowOptionsTest, BitZeroStartsInFullScreenUnlessHeadless)
{
    for (const bool headless : {false, true}) {
        Runner_Headless = headless;
        GeneralInfo.infoFlags = kInfoFlagFullScreen | kInfoFlagShowCursor;
        LaunchWithAGame(640, 480);
        EXPECT_EQ(m_delegate->window()->IsFullscreen(), !headless);
        EXPECT_TRUE(Window_GetFullscreen());
        m_delegate.reset();
        Window_FullscreenFlag = false;
    }
}

// Until the options are applied, and while the game lets the window be
// resized, the limits bound a resize, a maximum of 0 none; once a game
// that forbids resizing has its options applied, no limit applies and a
// resize keeps the current size.
TEST_F(WindowOptionsTest, SizeLimitsBoundResizesWhileTheWindowIsSizeable)
{
    const struct {
        int32_t askW, askH, gotW, gotH;
    } cases[] = {{5000, 5000, 5000, 400}, {100, 100, 300, 100}, {640, 300, 640, 300}};
    for (const bool sizeable : {false, true}) {
        Launch();
        CHostWindow* window = m_delegate->window();
        Window_SetMinWidth(300);
        Window_SetMaxWidth(0);
        Window_SetMaxHeight(400);
        int32_t width = 0;
        int32_t height = 0;
        for (const auto& c : cases) {
            m_delegate->windowWillResize(c.askW, c.askH, &width, &height);
            EXPECT_EQ(width, c.gotW);
            EXPECT_EQ(height, c.gotH);
            window->SetContentSize(c.askW, c.askH);
            WindowSizeInPoints(&width, &height);
            EXPECT_EQ(width, c.gotW);
            EXPECT_EQ(height, c.gotH);
        }

        GeneralInfo.infoFlags = sizeable ? kInfoFlagSizeable | kInfoFlagShowCursor : kInfoFlagShowCursor;
        m_delegate->setWindowOptions();
        EXPECT_EQ(m_delegate->windowShouldZoom(), sizeable);
        window->SetContentSize(640, 300);
        m_delegate->windowWillResize(5000, 5000, &width, &height);
        EXPECT_EQ(width, sizeable ? 5000 : 640);
        EXPECT_EQ(height, sizeable ? 400 : 300);
        window->SetContentSize(5000, 5000);
        WindowSizeInPoints(&width, &height);
        EXPECT_EQ(width, 5000);
        EXPECT_EQ(height, sizeable ? 400 : 5000);
        m_delegate.reset();
    }
}

// Bit 5 clear hides the pointer when the options are applied; leaving the
// window shows it, and coming back follows the cursor kind.
TEST_F(WindowOptionsTest, BitFiveClearHidesTheCursor)
{
    Launch();
    GeneralInfo.infoFlags = kInfoFlagShowCursor;
    m_delegate->setWindowOptions();
    EXPECT_TRUE(HostWindow_CursorShown());
    EXPECT_FALSE(m_delegate->cursorHidden());

    GeneralInfo.infoFlags = 0;
    m_delegate->setWindowOptions();
    EXPECT_FALSE(HostWindow_CursorShown());
    EXPECT_TRUE(m_delegate->cursorHidden());
    m_delegate->mouseExited();
    EXPECT_TRUE(HostWindow_CursorShown());
    m_delegate->mouseEntered();
    EXPECT_TRUE(HostWindow_CursorShown());
    Window_SetCursor(-1);
    EXPECT_FALSE(HostWindow_CursorShown());
    m_delegate->mouseExited();
    m_delegate->mouseEntered();
    EXPECT_FALSE(HostWindow_CursorShown());
    Window_SetCursor(0);
    EXPECT_TRUE(HostWindow_CursorShown());
}

// Bit 7 clear keeps the game from switching full screen; set, each call
// switches into full screen or back out.
TEST_F(WindowOptionsTest, BitSevenClearStopsSafeToggleFullScreen)
{
    Launch();
    GeneralInfo.infoFlags = kInfoFlagShowCursor;
    m_delegate->setWindowOptions();
    EXPECT_TRUE(m_console.Holds("Full-screen switching is not allowed by the game\n"));
    m_delegate->safeToggleFullScreen();
    EXPECT_FALSE(m_delegate->window()->IsFullscreen());
    EXPECT_FALSE(Window_GetFullscreen());
    EXPECT_FALSE(m_console.Holds("windowDidEnterFullScreen"));

    GeneralInfo.infoFlags = kInfoFlagShowCursor | kInfoFlagScreenKey;
    m_delegate->safeToggleFullScreen();
    EXPECT_TRUE(m_delegate->window()->IsFullscreen());
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_TRUE(m_console.Holds("window will enter setting glView frame to width 1024 height 768\n"));
    EXPECT_TRUE(m_console.Holds("windowDidEnterFullScreen\n"));
    m_delegate->safeToggleFullScreen();
    EXPECT_FALSE(m_delegate->window()->IsFullscreen());
    EXPECT_FALSE(Window_GetFullscreen());
}

// A size the game sets in full screen raises the needs-resize flag; the
// window is fitted again when full screen ends.
TEST_F(WindowOptionsTest, ASizeSetInFullScreenIsCarriedOutWhenItEnds)
{
    Launch();
    GeneralInfo.infoFlags = kInfoFlagShowCursor | kInfoFlagScreenKey;
    m_delegate->toggleFullScreen();
    ASSERT_TRUE(m_delegate->window()->IsFullscreen());
    Window_SetSize(800, 600);
    EXPECT_TRUE(m_delegate->needsResize());
    EXPECT_TRUE(m_console.Holds("updateRoomSize setting new style glView frame to width 1024 height 768\n"));
    EXPECT_TRUE(m_console.Holds("Setting needs resize flag in setwindowsize\n"));
    EXPECT_FALSE(m_console.Holds("Call to updateRoomSize as we exited full screen"));
    m_delegate->toggleFullScreen();
    EXPECT_TRUE(m_console.Holds("Call to updateRoomSize as we exited full screen\n"));
    int32_t width = 0;
    int32_t height = 0;
    WindowSizeInPoints(&width, &height);
    EXPECT_EQ(width, WindowSize.width);
    EXPECT_EQ(height, WindowSize.height);
}

// Losing the focus asks for the one-frame pause event; getting it back
// before the next frame withdraws the request.
TEST_F(WindowOptionsTest, FocusLostAndGainedSetAndClearThePauseRequest)
{
    Launch();
    PushWindowEvent(m_delegate->window(), SDL_WINDOWEVENT_FOCUS_LOST);
    Mac_DeliverEvents(m_delegate.get());
    EXPECT_TRUE(OS_PausePending);
    PushWindowEvent(m_delegate->window(), SDL_WINDOWEVENT_FOCUS_GAINED);
    Mac_DeliverEvents(m_delegate.get());
    EXPECT_FALSE(OS_PausePending);
}

// The title is the name given, else the game's display name, else the
// program's file name.
TEST_F(WindowOptionsTest, TheTitleFollowsTheGamesName)
{
    Launch();
    SDL_Window* handle = m_delegate->window()->Handle();
    EXPECT_EQ(std::string(SDL_GetWindowTitle(handle)), m_delegate->gameDisplayName());
    EXPECT_FALSE(m_delegate->gameDisplayName().empty());
    CaptionText = static_cast<char*>(MemoryManager_Alloc(8, __FILE__, __LINE__, false));
    memcpy(CaptionText, "Meadow", 7);
    m_delegate->propagateGameName(nullptr);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(handle)), "Meadow");
    m_delegate->propagateGameName("Given");
    EXPECT_EQ(std::string(SDL_GetWindowTitle(handle)), "Given");
    EXPECT_EQ(m_delegate->gameDisplayName(), "Given");
}
