// The platform window operations over the delegate's window: screens and
// the window's frame come from the media library in desktop coordinates,
// which already have a top-left origin with y down.
#include <SDL.h>

#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerWindow.h"
#include "Platform/PlatformWindow.h"

namespace {

// Looks the window up afresh on each call, so no handle outlives its window here. Null means no
// delegate, no window or one that is not open.
SDL_Window* ShellHandle()
{
    CHostWindow* window = Mac_Delegate != nullptr ? Mac_Delegate->window() : nullptr;
    return window != nullptr && window->IsOpen() ? window->Handle() : nullptr;
}

int32_t ScreenCount()
{
    // SDL reports failure as a negative count, which becomes no screens.
    const int count = SDL_GetNumVideoDisplays();
    return count < 0 ? 0 : count;
}

bool ScreenFrame(int32_t index, SPlatformRect* frame)
{
    SDL_Rect bounds;
    // An index SDL rejects leaves the caller's frame untouched.
    if (SDL_GetDisplayBounds(index, &bounds) != 0) return false;
    *frame = {bounds.x, bounds.y, bounds.w, bounds.h};
    return true;
}

bool WindowFrame(SPlatformRect* frame)
{
    SDL_Window* handle = ShellHandle();
    if (handle == nullptr) return false;
    // SDL measures the content area, so position and size leave out the title bar and borders.
    SDL_GetWindowPosition(handle, &frame->x, &frame->y);
    SDL_GetWindowSize(handle, &frame->width, &frame->height);
    return true;
}

int32_t WindowScreen()
{
    SDL_Window* handle = ShellHandle();
    const int index = handle != nullptr ? SDL_GetWindowDisplayIndex(handle) : 0;
    // Without a window, or when SDL fails, the answer is the first display, 0.
    return index < 0 ? 0 : index;
}

void MoveWindow(int32_t x, int32_t y)
{
    if (SDL_Window* handle = ShellHandle()) SDL_SetWindowPosition(handle, x, y);
}

void UpdateMousePos()
{
    if (Mac_Delegate != nullptr) Mac_Delegate->updateMousePos();
}

bool HasFocus()
{
    SDL_Window* handle = ShellHandle();
    // With no window focused SDL returns null, so the null test keeps a missing window from
    // matching it.
    return handle != nullptr && SDL_GetKeyboardFocus() == handle;
}

void WarpMouse(int32_t x, int32_t y)
{
    // The position is relative to the window, not the desktop as in MoveWindow. The guard matters:
    // given null, SDL would warp within whichever window has mouse focus.
    if (SDL_Window* handle = ShellHandle()) SDL_WarpMouseInWindow(handle, x, y);
}

bool InFullScreenPresentation()
{
    CHostWindow* window = Mac_Delegate != nullptr ? Mac_Delegate->window() : nullptr;
    return window != nullptr && window->IsFullscreen();
}

void SafeToggleFullScreen()
{
    // The delegate toggles only if the game's flags allow switching.
    if (Mac_Delegate != nullptr) Mac_Delegate->safeToggleFullScreen();
}

void SetWaitForVBlank(bool wait)
{
    // Without a view the request is dropped, not kept for a later one.
    if (Mac_Delegate != nullptr && Mac_Delegate->glView() != nullptr) Mac_Delegate->glView()->setWaitForVBlank(wait);
}

void PropagateGameName(const char* name)
{
    // A null name is allowed: the delegate then takes the caption, or failing that the program's
    // file name.
    if (Mac_Delegate != nullptr) Mac_Delegate->propagateGameName(name);
}

void PropagateCopyright(const char* text)
{
    if (Mac_Delegate != nullptr) Mac_Delegate->propagateCopyright(text);
}

void* NativeWindow()
{
    return ShellHandle();
}

void* GraphicsContext()
{
    ZQGLView* view = Mac_Delegate != nullptr ? Mac_Delegate->glView() : nullptr;
    return view != nullptr ? view->getContext() : nullptr;
}

} // namespace

void Mac_InstallPlatformWindowHost()
{
    // These functions look up Mac_Delegate when called, so the host can be installed before the
    // delegate or its window exists.
    SPlatformWindowHost host;
    host.screenCount = ScreenCount;
    host.screenFrame = ScreenFrame;
    host.windowFrame = WindowFrame;
    host.windowScreen = WindowScreen;
    host.moveWindow = MoveWindow;
    host.updateMousePos = UpdateMousePos;
    host.hasFocus = HasFocus;
    host.warpMouse = WarpMouse;
    host.inFullScreenPresentation = InFullScreenPresentation;
    host.safeToggleFullScreen = SafeToggleFullScreen;
    host.setWaitForVBlank = SetWaitForVBlank;
    host.propagateGameName = PropagateGameName;
    host.propagateCopyright = PropagateCopyright;
    host.nativeWindow = NativeWindow;
    host.graphicsContext = GraphicsContext;
    Platform_InstallWindowHost(host);
}
