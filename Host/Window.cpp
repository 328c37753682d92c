/*
 * Starts SDL's video, owns the application's window and sorts the events SDL queues. Video has to
 * be started before a window is created. CHostWindow holds one SDL_Window at a time, and the calls
 * that act on it or measure it check first that it exists, so they may come before creation or
 * after closing. The event pump sends a quit to its own handler and window events through a table;
 * the rest, with the window events the table lacks, goes to the input handler. One context pointer
 * serves all handlers of a set.
 */
#include "Host/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "Host/GLView.h"
#include "Platform/Console.h"

namespace {

// A variable that is set but empty counts as unset: with DISPLAY empty and the other two null, the
// offscreen driver is still chosen.
bool Names(const char* text) { return text != nullptr && text[0] != 0; }

} // namespace

const char* HostWindow_ChooseVideoDriver(const char* display, const char* waylandDisplay, const char* requested)
{
    if (Names(requested) || Names(display) || Names(waylandDisplay)) return nullptr;
    return "offscreen";
}

bool HostWindow_InitVideo(bool headless)
{
    const char* driver = HostWindow_ChooseVideoDriver(getenv("DISPLAY"), getenv("WAYLAND_DISPLAY"),
                                                      getenv("SDL_VIDEODRIVER"));
    if (headless) {
        // A plain hint gives way to SDL_VIDEODRIVER in the environment; only the override priority
        // makes a headless run offscreen whatever that variable says.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    } else if (driver != nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        DebugConsole->Output("No display found: using the %s video driver\n", driver);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ErrorConsole->Output("Video could not start: %s\n", SDL_GetError());
        return false;
    }
    DebugConsole->Output("Video driver: %s\n", SDL_GetCurrentVideoDriver());
    return true;
}

// The flags match those given to SDL_InitSubSystem. SDL counts the starts of each subsystem, so
// every successful start needs one call here.
void HostWindow_QuitVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

// ================================================================ cursor

void HostWindow_ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

// SDL_QUERY makes SDL_ShowCursor report the current state without changing it.
bool HostWindow_CursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

// ================================================================ window

CHostWindow::~CHostWindow() { Close(); }

bool CHostWindow::Create(const char* title, int32_t width, int32_t height)
{
    // The object can own only one window; without this call a second Create would lose the handle
    // of the first and leave it undestroyed.
    Close();
    const uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // SDL uses the OpenGL attributes in force when it creates the window, so they have to be
    // requested before SDL_CreateWindow.
    HostGL_RequestAttributes();
    m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (m_window == nullptr) ErrorConsole->Output("The window could not be made: %s\n", SDL_GetError());
    return m_window != nullptr;
}

void CHostWindow::Show()
{
    if (m_window != nullptr) SDL_ShowWindow(m_window);
}

void CHostWindow::Hide()
{
    if (m_window != nullptr) SDL_HideWindow(m_window);
}

// May be called repeatedly: the handle is cleared after destruction, so the destructor or a later
// Create finds nothing left to destroy. The replaced handler is not told, and stays registered for
// the next window.
void CHostWindow::Close()
{
    if (m_window == nullptr) return;
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

void CHostWindow::SetTitle(const char* title)
{
    // A null title is shown as an empty one.
    if (m_window != nullptr) SDL_SetWindowTitle(m_window, title != nullptr ? title : "");
}

void CHostWindow::SetResizable(bool resizable)
{
    if (m_window != nullptr) SDL_SetWindowResizable(m_window, resizable ? SDL_TRUE : SDL_FALSE);
}

void CHostWindow::SetContentSize(int32_t width, int32_t height)
{
    // A size with either side at 0 or below is ignored and the window keeps its present size.
    if (m_window == nullptr || width <= 0 || height <= 0) return;
    // The offscreen driver's drawing surface keeps the size it was made
    // with, so there a window of the new size (within the same limits)
    // replaces the old one; whoever draws into it is told, so that the
    // game's view moves its context over (CHostGLView::AttachWindow).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "offscreen") != 0) {
        SDL_SetWindowSize(m_window, width, height);
        return;
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    SDL_GetWindowMinimumSize(m_window, &minWidth, &minHeight);
    SDL_GetWindowMaximumSize(m_window, &maxWidth, &maxHeight);
    // SDL reports 0 for a limit that was never set, so a maximum of 0 must not clamp. With limits
    // of 640 and 1600, a width of 2000 becomes 1600 and one of 300 becomes 640.
    if (maxWidth > 0) width = std::min(width, int32_t(maxWidth));
    if (maxHeight > 0) height = std::min(height, int32_t(maxHeight));
    width = std::max(width, int32_t(minWidth));
    height = std::max(height, int32_t(minHeight));
    int currentWidth = 0, currentHeight = 0;
    SDL_GetWindowSize(m_window, &currentWidth, &currentHeight);
    // Compared after clamping, so a request that the limits bring back to the present size does
    // not cost a new window and a context move.
    if (currentWidth == width && currentHeight == height) return;
    // Title and flags are read from the old window, which is still alive here; the flags carry
    // over whether it is shown, resizable and made for OpenGL.
    SDL_Window* resized = SDL_CreateWindow(SDL_GetWindowTitle(m_window), SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, width, height, SDL_GetWindowFlags(m_window));
    // Nothing has been changed yet, so on failure the old window simply stays in use at its old
    // size.
    if (resized == nullptr) {
        ErrorConsole->Output("The window could not be made %d x %d: %s\n", width, height, SDL_GetError());
        return;
    }
    // Limits belong to the SDL window and not to this object, so they are copied over; otherwise
    // the next size change would find none.
    if (minWidth > 0 || minHeight > 0) SDL_SetWindowMinimumSize(resized, minWidth, minHeight);
    if (maxWidth > 0 || maxHeight > 0) SDL_SetWindowMaximumSize(resized, maxWidth, maxHeight);
    SDL_Window* old = m_window;
    // The order matters: the handle is switched first, so Handle() already answers the new window
    // inside the handler, and the old window is destroyed only after the handler has had the
    // chance to move its context off it.
    m_window = resized;
    if (m_replaced != nullptr) m_replaced(resized, m_replacedContext);
    SDL_DestroyWindow(old);
}

void CHostWindow::SetReplacedHandler(TReplacedHandler handler, void* context)
{
    m_replaced = handler;
    m_replacedContext = context;
}

void CHostWindow::Center()
{
    if (m_window == nullptr) return;
    const int display = DisplayIndex();
    // Centring on the display the window is on now keeps it there; plain SDL_WINDOWPOS_CENTERED
    // would mean the first display.
    SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void CHostWindow::Raise()
{
    if (m_window != nullptr) SDL_RaiseWindow(m_window);
}

// The media library takes no "none" for a limit once one was set: no
// minimum is a minimum of 1, no maximum is kUnboundedSize, the largest
// window a display server can describe. It also refuses a minimum above the
// maximum in force, so the maximum is opened first.
void CHostWindow::SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight)
{
    if (m_window == nullptr) return;
    constexpr int32_t kUnboundedSize = 32767;
    const int32_t maxW = maxWidth < 1 ? kUnboundedSize : maxWidth;
    const int32_t maxH = maxHeight < 1 ? kUnboundedSize : maxHeight;
    // The minimum is cut down to the maximum, which is how the maximum wins: a minimum of 800 with
    // a maximum of 640 gives 640 for both.
    const int32_t minW = minWidth < 1 ? 1 : (minWidth < maxW ? minWidth : maxW);
    const int32_t minH = minHeight < 1 ? 1 : (minHeight < maxH ? minHeight : maxH);
    SDL_SetWindowMaximumSize(m_window, kUnboundedSize, kUnboundedSize);
    // The new minimum goes in before the new maximum, because SDL also refuses a maximum below the
    // minimum in force: going from a minimum of 800 to a maximum of 640 would fail the other way
    // round.
    SDL_SetWindowMinimumSize(m_window, minW, minH);
    SDL_SetWindowMaximumSize(m_window, maxW, maxH);
}

bool CHostWindow::SetFullscreen(bool fullscreen)
{
    if (m_window == nullptr) return false;
    if (SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        ErrorConsole->Output("The window could not %s full screen: %s\n", fullscreen ? "enter" : "leave", SDL_GetError());
        return false;
    }
    return true;
}

// The window system may switch full screen by itself (a window manager's
// own key or menu), so the media library's record of the window decides.
bool CHostWindow::IsFullscreen() const
{
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes this bit, so the test covers desktop full screen as
    // well.
    return m_window != nullptr && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool CHostWindow::IsMiniaturized() const
{
    return m_window != nullptr && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0;
}

void CHostWindow::GetContentSize(int32_t* width, int32_t* height) const
{
    int w = 0;
    int h = 0;
    // The window allows high-DPI drawing, so this can differ from GetSizeInPoints: at a scale of
    // 2, 800 points are 1600 pixels.
    if (m_window != nullptr) SDL_GL_GetDrawableSize(m_window, &w, &h);
    *width = w;
    *height = h;
}

void CHostWindow::GetSizeInPoints(int32_t* width, int32_t* height) const
{
    int w = 0;
    int h = 0;
    if (m_window != nullptr) SDL_GetWindowSize(m_window, &w, &h);
    *width = w;
    *height = h;
}

bool CHostWindow::GetDisplaySize(int32_t* width, int32_t* height) const
{
    SDL_Rect bounds;
    // On failure the outputs are left untouched, so callers must check the answer before using
    // them.
    if (m_window == nullptr || SDL_GetDisplayBounds(DisplayIndex(), &bounds) != 0) return false;
    *width = bounds.w;
    *height = bounds.h;
    return true;
}

bool CHostWindow::GetUsableSize(int32_t* width, int32_t* height) const
{
    SDL_Rect bounds;
    if (m_window == nullptr || SDL_GetDisplayUsableBounds(DisplayIndex(), &bounds) != 0) return false;
    *width = bounds.w;
    *height = bounds.h;
    return true;
}

bool CHostWindow::GetMousePosition(int32_t* x, int32_t* y) const
{
    if (m_window == nullptr) return false;
    int globalX = 0;
    int globalY = 0;
    int windowX = 0;
    int windowY = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    // Both positions are in desktop coordinates. With the pointer at x 500 and the window at 300
    // the answer is 200; a pointer left of or above the window gives negative values, and nothing
    // is clamped.
    SDL_GetWindowPosition(m_window, &windowX, &windowY);
    *x = globalX - windowX;
    *y = globalY - windowY;
    return true;
}

int32_t CHostWindow::DisplayIndex() const
{
    if (m_window == nullptr) return 0;
    const int index = SDL_GetWindowDisplayIndex(m_window);
    // SDL answers a negative index on failure; falling back to display 0 keeps the result usable
    // as an index in the display calls above.
    return index < 0 ? 0 : index;
}

// ================================================================ events

namespace {

using TWindowHandler = void (*)(void* context);

// The window events with a handler of their own; every other window event
// is input.
const struct {
    uint8_t event;
    // A pointer to member, so one constant table serves whichever set of handlers is passed in.
    TWindowHandler SHostEventHandlers::*handler;
} kWindowRoutes[] = {
    {SDL_WINDOWEVENT_CLOSE, &SHostEventHandlers::closeRequested},
    {SDL_WINDOWEVENT_DISPLAY_CHANGED, &SHostEventHandlers::displayChanged},
    {SDL_WINDOWEVENT_FOCUS_LOST, &SHostEventHandlers::focusLost},
    {SDL_WINDOWEVENT_FOCUS_GAINED, &SHostEventHandlers::focusGained},
    {SDL_WINDOWEVENT_SIZE_CHANGED, &SHostEventHandlers::resized},
    {SDL_WINDOWEVENT_ENTER, &SHostEventHandlers::mouseEntered},
    {SDL_WINDOWEVENT_LEAVE, &SHostEventHandlers::mouseLeft},
};

// A routed event stops at its row even when its handler is null: a focus loss without a focusLost
// handler is dropped and does not reach input. An event without a row, such as
// SDL_WINDOWEVENT_MOVED, goes to input.
void WindowEvent(const SDL_Event& event, const SHostEventHandlers& handlers)
{
    for (const auto& route : kWindowRoutes) {
        if (route.event != event.window.event) continue;
        const TWindowHandler handler = handlers.*route.handler;
        if (handler != nullptr) handler(handlers.context);
        return;
    }
    if (handlers.input != nullptr) handlers.input(&event, handlers.context);
}

} // namespace

int32_t HostWindow_PumpEvents(const SHostEventHandlers& handlers)
{
    int32_t count = 0;
    SDL_Event event;
    // Handlers run inside this loop, so an event that a handler queues is read in the same call.
    // The event is a local that the next poll overwrites; a handler that wants to keep it must
    // copy it.
    while (SDL_PollEvent(&event) != 0) {
        // Counted before routing, so events nobody handles are included.
        ++count;
        if (event.type == SDL_QUIT) {
            if (handlers.quitRequested != nullptr) handlers.quitRequested(handlers.context);
        } else if (event.type == SDL_WINDOWEVENT) {
            WindowEvent(event, handlers);
        } else if (handlers.input != nullptr) {
            handlers.input(&event, handlers.context);
        }
    }
    return count;
}
