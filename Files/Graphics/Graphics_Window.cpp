#include "Graphics/Graphics_Window.h"

#include "Base/Console.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"

namespace {

constexpr int32_t kStartContentWidth = 640;
constexpr int32_t kStartContentHeight = 480;
constexpr int32_t kNoLimit = -1;

struct SWindowState {
    int32_t contentWidth = kStartContentWidth;
    int32_t contentHeight = kStartContentHeight;
    // The window's content size in points, as last set or read back.
    int32_t pointWidth = kStartContentWidth;
    int32_t pointHeight = kStartContentHeight;
    int32_t minWidth = kNoLimit;
    int32_t maxWidth = kNoLimit;
    int32_t minHeight = kNoLimit;
    int32_t maxHeight = kNoLimit;
    int32_t cursor = 0;
};

SWindowState s_window;
SWindowPlatformCalls s_platform;

void SetAllSizes(int32_t width, int32_t height)
{
    WindowSize.width = width;
    WindowSize.height = height;
    Window_SetContentSize(width, height);
}

void SetLimit(int32_t* limit, int32_t value)
{
    *limit = value;
    if (s_platform.sizeLimitsChanged != nullptr) s_platform.sizeLimitsChanged();
}

} // namespace

bool Window_FullscreenFlag = false;

void Window_SetCursor(int32_t kind)
{
    s_window.cursor = kind;
    if (kind == -1 || kind == -5) Platform_HideCursor();
    else Platform_ShowCursor();
}

int32_t Window_GetCursor() { return s_window.cursor; }

int32_t Window_GetWidth() { return 0; }

int32_t Window_GetHeight() { return 0; }

bool WindowVisibleFlag = true;

void Window_PointToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    *roomX = windowX;
    *roomY = windowY;
}

int32_t Window_DeviceMouseRoomX(int32_t device)
{
    int32_t x = 0;
    int32_t y = 0;
    Window_PointToRoom(IO_GetMouseWindowX(device), IO_GetMouseWindowY(device), &x, &y);
    return x;
}

int32_t Window_DeviceMouseRoomY(int32_t device)
{
    int32_t x = 0;
    int32_t y = 0;
    Window_PointToRoom(IO_GetMouseWindowX(device), IO_GetMouseWindowY(device), &x, &y);
    return y;
}

void Window_InitViewRecords() {}

// ============================================= window size and platform

void Window_InstallPlatformCalls(const SWindowPlatformCalls& calls) { s_platform = calls; }

int32_t Window_GetContentWidth() { return s_window.contentWidth; }

int32_t Window_GetContentHeight() { return s_window.contentHeight; }

void Window_SetContentSize(int32_t width, int32_t height)
{
    s_window.contentWidth = width;
    s_window.contentHeight = height;
    s_window.pointWidth = width;
    s_window.pointHeight = height;
}

// The window may not take the size asked for (the screen is smaller, or
// the window system refuses), so what it took is read back and becomes
// the game's size.
void Window_SetSize(int32_t width, int32_t height)
{
    if (width == s_window.pointWidth && height == s_window.pointHeight) return;
    SetAllSizes(width, height);
    if (s_platform.updateRoomSize != nullptr) s_platform.updateRoomSize();
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    if (s_platform.contentSize != nullptr && s_platform.contentSize(&shownWidth, &shownHeight))
        SetAllSizes(shownWidth, shownHeight);
    if (s_platform.inFullScreenPresentation != nullptr && s_platform.inFullScreenPresentation()) {
        if (s_platform.setNeedsResize != nullptr) s_platform.setNeedsResize();
        DebugConsole->Output("Setting needs resize flag in setwindowsize\n");
    }
}

void Window_Center()
{
    if (Window_FullscreenFlag || s_platform.center == nullptr) return;
    s_platform.center();
}

bool Window_GetFullscreen() { return Window_FullscreenFlag; }

void Window_SetMinWidth(int32_t width) { SetLimit(&s_window.minWidth, width); }

void Window_SetMaxWidth(int32_t width) { SetLimit(&s_window.maxWidth, width); }

void Window_SetMinHeight(int32_t height) { SetLimit(&s_window.minHeight, height); }

void Window_SetMaxHeight(int32_t height) { SetLimit(&s_window.maxHeight, height); }

int32_t Window_GetMinWidth() { return s_window.minWidth; }

int32_t Window_GetMaxWidth() { return s_window.maxWidth; }

int32_t Window_GetMinHeight() { return s_window.minHeight; }

int32_t Window_GetMaxHeight() { return s_window.maxHeight; }

void Window_ResetState()
{
    s_window = SWindowState{};
    Window_FullscreenFlag = false;
}

void Platform_ApplyWindowOptions()
{
    if (s_platform.applyWindowOptions != nullptr) s_platform.applyWindowOptions();
}

void Platform_HideCursor()
{
    if (s_platform.hideCursor != nullptr) s_platform.hideCursor();
}

void Platform_ShowCursor()
{
    if (s_platform.showCursor != nullptr) s_platform.showCursor();
}
