#include "Mac_Runner/Mac_RunnerWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Function/Services.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Limits.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/PlatformPaths.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"

SMacContentSize Mac_FitContentSize(int32_t areaWidth, int32_t areaHeight, int32_t minimumHeight,
                                   int32_t gameWidth, int32_t gameHeight)
{
    const float freeWidth = float(areaWidth);
    const float freeHeight = float(areaHeight - minimumHeight);
    SMacContentSize size = {float(gameWidth), float(gameHeight)};
    if (freeWidth <= 0.0f || freeHeight <= 0.0f) return size;
    if (freeWidth < size.width) {
        size.height = size.height / (size.width / freeWidth);
        size.width = freeWidth;
    }
    if (freeHeight < size.height) {
        size.width = size.width / (size.height / freeHeight);
        size.height = freeHeight;
    }
    return size;
}

// ====================================================== the window module

namespace {

CHostWindow* ShellWindow()
{
    CHostWindow* window = Mac_Delegate != nullptr ? Mac_Delegate->window() : nullptr;
    return window != nullptr && window->IsOpen() ? window : nullptr;
}

void ApplyWindowOptions()
{
    if (Mac_Delegate != nullptr) Mac_Delegate->setWindowOptions();
}

void UpdateRoomSize()
{
    if (Mac_Delegate != nullptr) Mac_Delegate->updateRoomSize();
}

void HideCursor()
{
    if (Mac_Delegate != nullptr) Mac_Delegate->hideMouseCursor();
}

void ShowCursor()
{
    if (Mac_Delegate != nullptr) Mac_Delegate->showMouseCursor();
}

void Center()
{
    if (CHostWindow* window = ShellWindow()) window->Center();
}

bool ContentSize(int32_t* width, int32_t* height)
{
    CHostWindow* window = ShellWindow();
    if (window == nullptr) return false;
    window->GetSizeInPoints(width, height);
    return true;
}

bool InFullScreenPresentation()
{
    CHostWindow* window = ShellWindow();
    return window != nullptr && window->IsFullscreen();
}

void SetNeedsResize()
{
    if (Mac_Delegate != nullptr) Mac_Delegate->setNeedsResize();
}

void SizeLimitsChanged()
{
    if (Mac_Delegate != nullptr) Mac_Delegate->applySizeLimits();
}

} // namespace

void Mac_InstallWindowCalls()
{
    SWindowPlatformCalls calls;
    calls.applyWindowOptions = ApplyWindowOptions;
    calls.updateRoomSize = UpdateRoomSize;
    calls.hideCursor = HideCursor;
    calls.showCursor = ShowCursor;
    calls.center = Center;
    calls.contentSize = ContentSize;
    calls.inFullScreenPresentation = InFullScreenPresentation;
    calls.setNeedsResize = SetNeedsResize;
    calls.sizeLimitsChanged = SizeLimitsChanged;
    Window_InstallPlatformCalls(calls);
    Mac_InstallPlatformWindowHost();
}

// ========================================================= window options

namespace {

bool InfoFlag(uint32_t flag) { return (GeneralInfo.infoFlags & flag) != 0; }

} // namespace

// Restorable windows, the zoom button and the auto-hiding menu bar and
// Dock (bit 8) have no counterpart under this window system; there is no
// menu to take the full-screen item away from either, so bit 7 only stops
// safeToggleFullScreen (and with it the F11 key that stands for the item).
void Mac_RunnerAppDelegate::setWindowOptions()
{
    Window_Center();
    Graphics_SetTextureInterpolation(InfoFlag(kInfoFlagInterpolate));
    if (!InfoFlag(kInfoFlagShowCursor)) hideMouseCursor();
    // The swap itself never waits: the view paces its presents by the
    // vertical-sync setting, so that is where bit 1 goes.
    Run_VsyncSetting = InfoFlag(kInfoFlagWaitVBlank) ? 1 : 0;
    if (m_window != nullptr) m_window->SetResizable(InfoFlag(kInfoFlagSizeable));
    if (!InfoFlag(kInfoFlagScreenKey)) DebugConsole->Output("Full-screen switching is not allowed by the game\n");
    m_optionsApplied = true;
    applySizeLimits();
    if (m_window != nullptr) m_window->Raise();
}

void Mac_RunnerAppDelegate::applySizeLimits()
{
    if (m_window == nullptr) return;
    if (m_optionsApplied && !InfoFlag(kInfoFlagSizeable)) m_window->SetSizeLimits(0, 0, 0, 0);
    else
        m_window->SetSizeLimits(Window_GetMinWidth(), Window_GetMinHeight(), Window_GetMaxWidth(),
                                Window_GetMaxHeight());
}

// The limits bound the content area itself here, so the frame adds nothing
// to them.
void Mac_RunnerAppDelegate::windowWillResize(int32_t width, int32_t height, int32_t* allowedWidth,
                                             int32_t* allowedHeight) const
{
    if (m_optionsApplied && !InfoFlag(kInfoFlagSizeable)) {
        *allowedWidth = 0;
        *allowedHeight = 0;
        if (m_window != nullptr) m_window->GetSizeInPoints(allowedWidth, allowedHeight);
        return;
    }
    *allowedWidth = std::max(width, Window_GetMinWidth());
    if (Window_GetMaxWidth() >= 1) *allowedWidth = std::min(*allowedWidth, Window_GetMaxWidth());
    *allowedHeight = std::max(height, Window_GetMinHeight());
    if (Window_GetMaxHeight() >= 1) *allowedHeight = std::min(*allowedHeight, Window_GetMaxHeight());
}

bool Mac_RunnerAppDelegate::windowShouldZoom() const { return InfoFlag(kInfoFlagSizeable); }

// ===================================================== size and full screen

// Without a display to ask, the fit has no area and the game keeps its
// size. An unset minimum height (-1) keeps nothing free.
void Mac_RunnerAppDelegate::setContentSize()
{
    int32_t areaWidth = 0;
    int32_t areaHeight = 0;
    if (m_window == nullptr || !m_window->GetUsableSize(&areaWidth, &areaHeight)) areaWidth = areaHeight = 0;
    SMacContentSize size = Mac_FitContentSize(areaWidth, areaHeight, std::max(Window_GetMinHeight(), 0),
                                              WindowSize.width, WindowSize.height);
    if (size.width < float(WindowSize.width) || size.height < float(WindowSize.height))
        DebugConsole->Output("The window of %d x %d does not fit the display's free area of %d x %d: it opens at %g x %g\n",
                             WindowSize.width, WindowSize.height, areaWidth, areaHeight, double(size.width),
                             double(size.height));
    // The window's drawable is drawn into: never past what the driver can
    // draw, whatever the game asked for.
    const float largest = float(Graphics_GetMaxRenderSize());
    if (size.width > largest || size.height > largest) {
        const SMacContentSize cut = {std::min(size.width, largest), std::min(size.height, largest)};
        DebugConsole->Output("The window content of %g x %g is past the graphics driver's %g: cut to %g x %g\n",
                             double(size.width), double(size.height), double(largest), double(cut.width),
                             double(cut.height));
        size = cut;
    }
    DebugConsole->Output("Setting content size to %f %f\n", double(size.width), double(size.height));
    if (m_window != nullptr) m_window->SetContentSize(int32_t(std::lround(size.width)), int32_t(std::lround(size.height)));
}

// In desktop full screen the window system keeps the window on the whole
// display, so only the size it returns to changes.
void Mac_RunnerAppDelegate::updateRoomSize()
{
    setContentSize();
    applyCursorKind();
    if (m_window != nullptr && m_window->IsFullscreen()) {
        int32_t width = 0;
        int32_t height = 0;
        m_window->GetDisplaySize(&width, &height);
        DebugConsole->Output("updateRoomSize setting new style glView frame to width %d height %d\n", width, height);
    } else {
        DebugConsole->Output("Not updating glView as not fullscreen (1)\n");
    }
    if (m_glView != nullptr) m_glView->setRenderSize(WindowSize.width, WindowSize.height);
}

void Mac_RunnerAppDelegate::safeToggleFullScreen()
{
    if (InfoFlag(kInfoFlagScreenKey)) toggleFullScreen();
}

void Mac_RunnerAppDelegate::toggleFullScreen()
{
    if (m_window == nullptr || Runner_Headless) return;
    if (!m_window->IsFullscreen()) {
        windowWillEnterFullScreen();
        if (m_window->SetFullscreen(true)) windowDidEnterFullScreen();
    } else {
        windowWillExitFullScreen();
        if (m_window->SetFullscreen(false)) windowDidExitFullScreen();
    }
}

void Mac_RunnerAppDelegate::windowWillEnterFullScreen()
{
    int32_t width = 0;
    int32_t height = 0;
    if (m_window != nullptr) m_window->GetDisplaySize(&width, &height);
    DebugConsole->Output("window will enter setting glView frame to width %d height %d\n", width, height);
    applyCursorKind();
}

void Mac_RunnerAppDelegate::windowDidEnterFullScreen()
{
    Window_FullscreenFlag = true;
    DebugConsole->Output("windowDidEnterFullScreen\n");
}

void Mac_RunnerAppDelegate::windowWillExitFullScreen() { setContentSize(); }

// A size the game set in full screen is carried out now. The needs-resize
// flag stays set, so every later return from full screen fits the window
// again.
void Mac_RunnerAppDelegate::windowDidExitFullScreen()
{
    if (m_needsResize) {
        DebugConsole->Output("Call to updateRoomSize as we exited full screen\n");
        updateRoomSize();
    }
    Window_FullscreenFlag = false;
}

// ================================================================ cursor

void Mac_RunnerAppDelegate::hideMouseCursor()
{
    if (m_cursorHidden) return;
    if (m_videoStarted) HostWindow_ShowCursor(false);
    m_cursorHidden = true;
}

void Mac_RunnerAppDelegate::showMouseCursor()
{
    if (!m_cursorHidden) return;
    if (m_videoStarted) HostWindow_ShowCursor(true);
    m_cursorHidden = false;
}

void Mac_RunnerAppDelegate::applyCursorKind()
{
    if (m_cursorHidden || Window_GetCursor() == -1) hideMouseCursor();
    else showMouseCursor();
}

void Mac_RunnerAppDelegate::updateMousePos()
{
    int32_t x = 0;
    int32_t y = 0;
    if (m_window != nullptr && m_glView != nullptr && m_window->GetMousePosition(&x, &y)) m_glView->updateMousePos(x, y);
}

// ================================================================ name

// The game's display name stands in for the application's own display
// name, and the program's file name for its bundle name.
void Mac_RunnerAppDelegate::propagateGameName(const char* name)
{
    if (name != nullptr) {
        m_gameDisplayName = name;
    } else if (CaptionText != nullptr) {
        m_gameDisplayName = CaptionText;
    } else {
        const std::string program = Platform_GetExecutablePath();
        const size_t slash = program.rfind('/');
        m_gameDisplayName = slash == std::string::npos ? program : program.substr(slash + 1);
    }
    const char* shown = m_gameDisplayName.c_str();
    DebugConsole->Output("Menu items: About %s, Hide %s, Quit %s\n", shown, shown, shown);
    if (m_window != nullptr) m_window->SetTitle(shown);
}

// ======================================================== window events

void Mac_RunnerAppDelegate::mainWindowResized()
{
    // A full screen the window system switched by itself is the game's
    // full screen too (window_get_fullscreen).
    if (m_window != nullptr) Window_FullscreenFlag = m_window->IsFullscreen();
    if (!m_windowResizable || m_window == nullptr) return;
    int32_t width = 0;
    int32_t height = 0;
    m_window->GetSizeInPoints(&width, &height);
    // The view is the window's whole drawable and follows it by itself.
    DebugConsole->Output("window width = %f, window height = %f\n", double(width), double(height));
}

void Mac_RunnerAppDelegate::windowDidResignKey() { OS_PausePending = true; }

void Mac_RunnerAppDelegate::windowDidBecomeKey() { OS_PausePending = false; }

void Mac_RunnerAppDelegate::mouseEntered() { applyCursorKind(); }

void Mac_RunnerAppDelegate::mouseExited() { showMouseCursor(); }
