/*
 * Carries out window, screen, mouse, caption and full-screen requests by passing them to the host
 * functions held in s_host. Platform_InstallWindowHost replaces that whole table. Each entry is
 * tested before use, so a null one makes its operation do nothing or fall back to zero or null.
 * Removing a path from disk is the one job here that does not involve the host.
 */
#include "Platform/PlatformWindow.h"

#include <ftw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Platform/Console.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // Errors are ignored: what can go goes.
    remove(path);
    // Any other value would stop nftw at this entry and leave the rest of the tree in place.
    return 0;
}

} // namespace

void Platform_RemovePath(const char* path)
{
    if (path == nullptr) return;
    // Children before their folder; symbolic links are not followed.
    nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// ======================================================= window operations

namespace {

SPlatformWindowHost s_host;

// The frame is zeroed first, so callers that ignore the result work with a screen at 0,0 when the
// host has no such function.
bool ScreenFrame(int32_t index, SPlatformRect* frame)
{
    *frame = SPlatformRect{};
    return s_host.screenFrame != nullptr && s_host.screenFrame(index, frame);
}

} // namespace

void Platform_InstallWindowHost(const SPlatformWindowHost& host) { s_host = host; }

void Platform_SetWindowPosition(int32_t x, int32_t y)
{
    if (s_host.moveWindow == nullptr) return;
    s_host.moveWindow(x, y);
    // Runs after the move so that the mouse position is refreshed against the window's new place.
    if (s_host.updateMousePos != nullptr) s_host.updateMousePos();
}

int32_t Platform_GetWindowX()
{
    SPlatformRect frame = {};
    return s_host.windowFrame != nullptr && s_host.windowFrame(&frame) ? frame.x : 0;
}

int32_t Platform_GetWindowY()
{
    SPlatformRect frame = {};
    if (s_host.windowFrame == nullptr || !s_host.windowFrame(&frame)) return 0;
    SPlatformRect screen = {};
    ScreenFrame(s_host.windowScreen != nullptr ? s_host.windowScreen() : 0, &screen);
    // Measured from the top of the window's own screen: a frame at y 1180 on a screen starting at
    // 1080 gives 100.
    return frame.y - screen.y;
}

int32_t Platform_GetScreenRects(double** out, double x1, double y1, double x2, double y2)
{
    *out = nullptr;
    const int32_t count = s_host.screenCount != nullptr ? s_host.screenCount() : 0;
    if (count <= 0) return 0;
    // Each screen gets eight doubles: the overlap with the given region in 0 to 3, the screen's
    // own edges in 4 to 7. calloc leaves the overlap at zeros where there is none. The caller
    // receives the block and must release it with free.
    double* block = static_cast<double*>(calloc(size_t(count) * 8, sizeof(double)));
    if (block == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
        SPlatformRect s = {};
        ScreenFrame(i, &s);
        double* v = block + size_t(i) * 8;
        const double left = s.x, top = s.y, right = double(s.x) + s.width, bottom = double(s.y) + s.height;
        v[4] = left;
        v[5] = top;
        v[6] = right;
        v[7] = bottom;
        // Strict comparisons, so edges that merely touch do not overlap. For a 1920 by 1080 screen
        // at 0,0, the region 1800,100 to 2000,300 gives 1800,100 to 1920,300.
        if (x2 > left && y2 > top && x1 < right && y1 < bottom) {
            v[0] = std::max(left, x1);
            v[1] = std::max(top, y1);
            v[2] = std::min(right, x2);
            v[3] = std::min(bottom, y2);
        }
    }
    *out = block;
    return count;
}

void Platform_SetMousePosition(int32_t x, int32_t y)
{
    if (s_host.hasFocus == nullptr || !s_host.hasFocus() || s_host.warpMouse == nullptr) return;
    s_host.warpMouse(x, y);
}

std::string Platform_UnquoteCaption(const char* text)
{
    std::string shown = text != nullptr ? text : "";
    if (!shown.empty() && shown[0] == '"') {
        shown.erase(0, 1);
        // A lone quotation mark is already empty here, and pop_back on an empty string is
        // undefined.
        if (!shown.empty()) shown.pop_back();
    }
    return shown;
}

void Window_SetCaption(const char* text)
{
    if (s_host.propagateGameName != nullptr) s_host.propagateGameName(Platform_UnquoteCaption(text).c_str());
}

void Platform_SetCopyright(const char* text)
{
    if (s_host.propagateCopyright != nullptr) s_host.propagateCopyright(Platform_UnquoteCaption(text).c_str());
}

void Platform_SyncFullScreen(bool fullscreenRequested)
{
    const bool shown = s_host.inFullScreenPresentation != nullptr && s_host.inFullScreenPresentation();
    // The host offers only a toggle, so calling it when the states already agree would switch to
    // the wrong one.
    if (shown != fullscreenRequested && s_host.safeToggleFullScreen != nullptr) s_host.safeToggleFullScreen();
}

void Platform_ResetDisplay(bool fullscreenRequested, bool waitForVBlank)
{
    Platform_SyncFullScreen(fullscreenRequested);
    DebugConsole->Output("Calling GraphicsResetM\n");
    if (s_host.setWaitForVBlank != nullptr) s_host.setWaitForVBlank(waitForVBlank);
}

void* Platform_GetNativeWindow()
{
    return s_host.nativeWindow != nullptr ? s_host.nativeWindow() : nullptr;
}

void* Platform_GetGraphicsContext()
{
    return s_host.graphicsContext != nullptr ? s_host.graphicsContext() : nullptr;
}
