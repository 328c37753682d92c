// The application's window and its events, over the media library's video.
//
// Video starts once per process. With no display to show a window on (no
// DISPLAY and no WAYLAND_DISPLAY) and no video driver asked for in
// SDL_VIDEODRIVER, the offscreen driver is chosen, which still gives a real
// OpenGL context; the debug console says which. The window is created
// hidden and shown when the game's view is revealed.
//
// Main thread only.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

// The video driver to ask for: "offscreen" when neither display variable
// names a display (null or empty) and no driver was requested; null to let
// the media library choose.
const char* HostWindow_ChooseVideoDriver(const char* display, const char* waylandDisplay, const char* requested);

// Starts video and events, choosing the driver as above; a headless run
// takes the offscreen driver whatever the display and SDL_VIDEODRIVER say,
// so that nothing can show. False, with the media library's reason on the
// error console, when video cannot start.
bool HostWindow_InitVideo(bool headless);
void HostWindow_QuitVideo();

class CHostWindow {
public:
    CHostWindow() = default;
    ~CHostWindow();
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;

    // A hidden, resizable OpenGL window with a content area of the size;
    // false (with the reason on the error console) when none can be made.
    // A window made before is closed first.
    bool Create(const char* title, int32_t width, int32_t height);
    void Show();
    void Hide();
    void Close();
    bool IsOpen() const { return m_window != nullptr; }

    void SetTitle(const char* title);
    void SetResizable(bool resizable);
    // The content area becomes the size (both above 0), kept within the
    // size limits; the window stays where it is. Under the offscreen video
    // driver the window is made anew at that size (Handle changes, and the
    // replaced handler is told).
    void SetContentSize(int32_t width, int32_t height);
    // Moves the window to the centre of its display.
    void Center();
    // Brings the window in front of the others and gives it the focus.
    void Raise();
    // The limits a user's resize keeps the content area within. A minimum
    // below 1 is none, and so is a maximum below 1 (unbounded); where a
    // maximum is below the minimum of its axis, the maximum wins.
    void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
    // Desktop full screen; false when the window refused. Whether the
    // window is in full screen, by the program's request or the window
    // system's.
    bool SetFullscreen(bool fullscreen);
    bool IsFullscreen() const;
    bool IsMiniaturized() const;

    // The content area in pixels; 0 x 0 without a window.
    void GetContentSize(int32_t* width, int32_t* height) const;
    // The content area in points (pixels on displays without scaling); 0 x 0
    // without a window.
    void GetSizeInPoints(int32_t* width, int32_t* height) const;
    // The whole area of the window's display, and the part of it that
    // windows may use (without panels and docks); false without a window
    // or when the display cannot say.
    bool GetDisplaySize(int32_t* width, int32_t* height) const;
    bool GetUsableSize(int32_t* width, int32_t* height) const;
    // The pointer's position relative to the content area's top-left
    // corner, read outside the event stream; false without a window.
    bool GetMousePosition(int32_t* x, int32_t* y) const;
    // The display the window is on; 0 without a window.
    int32_t DisplayIndex() const;

    SDL_Window* Handle() const { return m_window; }
    // Told with the new handle whenever the window is made anew (a size
    // change under the offscreen driver), before the old one goes.
    typedef void (*TReplacedHandler)(SDL_Window* replacement, void* context);
    void SetReplacedHandler(TReplacedHandler handler, void* context);

private:
    SDL_Window* m_window = nullptr;
    TReplacedHandler m_replaced = nullptr;
    void* m_replacedContext = nullptr;
};

// The system pointer over every window of the process.
void HostWindow_ShowCursor(bool shown);
bool HostWindow_CursorShown();

// Where the event pump sends what it reads. Any handler may be null.
struct SHostEventHandlers {
    // The application is asked to quit (SDL_QUIT).
    void (*quitRequested)(void* context) = nullptr;
    // The window's close button (SDL_WINDOWEVENT_CLOSE).
    void (*closeRequested)(void* context) = nullptr;
    // The window moved to another display.
    void (*displayChanged)(void* context) = nullptr;
    // The window lost or got the keyboard focus.
    void (*focusLost)(void* context) = nullptr;
    void (*focusGained)(void* context) = nullptr;
    // The window's size changed, by the user or by the program.
    void (*resized)(void* context) = nullptr;
    // The pointer came over the window or left it.
    void (*mouseEntered)(void* context) = nullptr;
    void (*mouseLeft)(void* context) = nullptr;
    // Every other event: keys, text, mouse, wheel, controllers.
    void (*input)(const SDL_Event* event, void* context) = nullptr;
    void* context = nullptr;
};

// Reads every queued event and hands each to its handler; answers how many
// were read.
int32_t HostWindow_PumpEvents(const SHostEventHandlers& handlers);
