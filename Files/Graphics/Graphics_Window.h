// The window as the drawing module sees it: its cursor, its visibility,
// the mapping of window points into the room, and the game's window size,
// size limits and full-screen flag with the calls that carry them out in
// the application shell.
//
// So far only what the game start and end, the mouse stage and the pointer
// built-ins call; the view records and the mapping through the drawn views
// come with the drawing module. Until then a window point is its own room
// point.
#pragma once

#include <cstdint>

// The cursor kind shown over the window (0 the default arrow); kinds -1
// and -5 hide the system pointer, every other kind shows it.
void Window_SetCursor(int32_t kind);
int32_t Window_GetCursor();

// The drawing area's width and height in pixels; 0 until the window's view
// comes with the drawing module.
int32_t Window_GetWidth();
int32_t Window_GetHeight();

// Starts true and is not changed; the frame's mouse events run only while
// it is set (window_get_visible).
extern bool WindowVisibleFlag;

// The room point of a window point.
void Window_PointToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// The room position of pointer device 0 to 9; 0 for another device.
int32_t Window_DeviceMouseRoomX(int32_t device);
int32_t Window_DeviceMouseRoomY(int32_t device);

// Resets the eight view records to their defaults (module start-up).
void Window_InitViewRecords();

// ============================================= window size and platform

// What the window module asks of the application shell, which sits above
// it and installs these once at start-up. Any entry may be null: without a
// shell (the runner started alone) the operations keep their state only.
struct SWindowPlatformCalls {
    // Applies the game's window options to the window.
    void (*applyWindowOptions)() = nullptr;
    // Fits the window to the game's window size after it changed.
    void (*updateRoomSize)() = nullptr;
    void (*hideCursor)() = nullptr;
    void (*showCursor)() = nullptr;
    // Centres the window on its display.
    void (*center)() = nullptr;
    // The window's content size in points; false when there is no window.
    bool (*contentSize)(int32_t* width, int32_t* height) = nullptr;
    // Whether the window is shown in full screen.
    bool (*inFullScreenPresentation)() = nullptr;
    // A size set in full screen is to be carried out when full screen ends.
    void (*setNeedsResize)() = nullptr;
    // The size limits changed.
    void (*sizeLimitsChanged)() = nullptr;
};
void Window_InstallPlatformCalls(const SWindowPlatformCalls& calls);

// The game area's size: the size last given to it (content size, 640 x 480
// at start), which the end of each frame and the overlays read. Setting it
// also sets the window's content size in points that Window_SetSize
// compares with.
int32_t Window_GetContentWidth();
int32_t Window_GetContentHeight();
void Window_SetContentSize(int32_t width, int32_t height);

// Sets the game's window size: nothing when it equals the content size in
// points; otherwise the game's window size and both content sizes become
// it, the shell fits the window (updateRoomSize) and the window's content
// size read back becomes all three. A size set in full screen is kept for
// when full screen ends (the shell's needs-resize flag).
void Window_SetSize(int32_t width, int32_t height);
// Centres the window; nothing while full screen is requested.
void Window_Center();

// The full-screen flag as the game sees it, which the shell sets when the
// window enters full screen and clears when it leaves.
extern bool Window_FullscreenFlag;
bool Window_GetFullscreen();

// The limits of a user's resize (-1 each at start). A minimum below 1 is
// none, and so is a maximum below 1.
void Window_SetMinWidth(int32_t width);
void Window_SetMaxWidth(int32_t width);
void Window_SetMinHeight(int32_t height);
void Window_SetMaxHeight(int32_t height);
int32_t Window_GetMinWidth();
int32_t Window_GetMaxWidth();
int32_t Window_GetMinHeight();
int32_t Window_GetMaxHeight();

// The window state back to its start: content sizes, limits, cursor kind
// and full-screen flag. The installed platform calls stay.
void Window_ResetState();

// The shell's window operations as the window module reaches them.
void Platform_ApplyWindowOptions();
void Platform_HideCursor();
void Platform_ShowCursor();
