// The window as the drawing module sees it: the records of the views drawn
// in the last frame, the letterbox and the pointer devices' window
// positions; its cursor and visibility; and the game's window size, size
// limits, colour, caption and full-screen request with the calls that
// carry them out in the application shell. The mapping of window points
// into the room through the view records needs the room and its cameras,
// and is the room module's (Room/Room_WindowMapping.h).
//
// Positions come in three spaces: window pixels (the drawable, top-left
// origin, y down), port space (the window point with the letterbox
// removed, scaled to the application surface and divided by the port
// scale: the space of the views' port rectangles) and room space.
#pragma once

#include <cstdint>
#include <string>

// The cursor kind shown over the window (0 the default arrow); kinds -1
// and -5 hide the system pointer, every other kind shows it.
void Window_SetCursor(int32_t kind);
int32_t Window_GetCursor();

// The drawing area's width and height in pixels: the drawable's size as
// the game's view last recorded it.
int32_t Window_GetWidth();
int32_t Window_GetHeight();

// Starts true and is not changed; the frame's mouse events run only while
// it is set (window_get_visible).
extern bool WindowVisibleFlag;

// ============================================================ view records

constexpr int32_t kWindowViewRecords = 32;

// Where a view drawn this frame put its room rectangle. The room drawing
// rewrites records 0 to 7 each frame; the others are never in use.
struct ViewRecord {
    bool inUse;
    float viewX, viewY, viewWidth, viewHeight;  // the room rectangle shown
    float portX, portY, portWidth, portHeight;  // where it went, in port space
    float angle;                                // degrees
    int32_t surface;                            // -1: the screen
    int32_t camera;                             // read only in the newer format
};

// Both application-surface flags set, no record in use (module start-up).
void Window_InitViewRecords();
// No record in use; the flags stay.
void Window_ClearViewRecords();
// n outside 0 to 31 is ignored.
void Window_SetViewRecord(int32_t n, int32_t surface, int32_t camera, float portX, float portY, float portWidth,
                          float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle);
void Window_ClearViewRecord(int32_t n);
// Record n; null outside 0 to 31.
const ViewRecord* Window_GetViewRecord(int32_t n);
int32_t Window_GetViewRecordCount();

// The application surface's width over the width of the bounding box of
// the visible views' ports, and likewise for the height; 1 at start. The
// room drawing sets them each frame while views are on.
void Window_SetPortScale(float x, float y);
float Window_GetPortScaleX();
float Window_GetPortScaleY();

// ============================================================== letterbox

// The rectangle of the window that shows the application surface, as its
// left, top, right and bottom edges: with bars either side (or above and
// below) while the game keeps its aspect ratio and the application surface
// is in effect, else the whole drawable.
void Window_GetLetterbox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// ================================================================ pointer

// The pointer devices' window positions for the frame: devices 0 to 9
// (device 0 the mouse, 1 to 9 the touch-screen fingers), in window pixels,
// 0 at start. The input module writes them as it latches a frame (or plays
// one back) and clears them with its own start and reset; the drawing of
// the cursor and the room mapping read them here.
constexpr int32_t kWindowPointerDevices = 10;
// A device outside 0 to 9 is ignored.
void Window_SetPointerPosition(int32_t device, int32_t x, int32_t y);
// 0 for a device outside 0 to 9.
int32_t Window_GetPointerX(int32_t device);
int32_t Window_GetPointerY(int32_t device);
// Every device back to 0, 0.
void Window_ClearPointerPositions();
// Device 0's window position.
int32_t Window_MouseX();
int32_t Window_MouseY();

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

// Puts the window's size, content size, full-screen flag and options and
// the surfaces' release into the device's hooks (Graphics_SetDeviceHooks),
// below this module (start-up).
void Graphics_InstallDeviceHooks();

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

// The colour the room drawing clears the window with; read back without
// its alpha byte.
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
// The caption game code gave (any length), kept and shown as the window's
// title; empty for null.
void Window_SetCaptionText(const char* text);
const std::string& Window_GetCaptionText();
// Frames until the graphics device is reset (1: at the next frame); the
// frame loop counts it down and resets the device when it reaches 1.
extern int32_t Run_GraphicsResetCount;
// Requests full screen or its end: the next frame resets the display,
// which brings the window in line.
void Window_SetFullscreen(bool fullscreen);
// The window's top-left corner on the desktop; nothing while full screen
// is requested.
void Window_SetPosition(int32_t x, int32_t y);
// Window_SetSize when both sides are above 0, else nothing.
void Window_RequestSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
int32_t Window_GetX();
int32_t Window_GetY();
// Platform_GetScreenRects.
int32_t Window_GetVisibleRects(double** out, double x1, double y1, double x2, double y2);
void Window_SetMousePosition(int32_t x, int32_t y);

// The window state back to its start: content sizes, limits, cursor kind,
// colour, caption, full-screen flag, the view records, the pointer
// positions and the view size. The installed platform calls stay.
void Window_ResetState();

// The OpenGL view's size in pixels, stored at every render start; 1024 by
// 768 before the first frame. A size of 0 (a minimised window) is not
// stored: the last real size stays. Display_ResetViewSize gives back the
// first size (part of Window_ResetState).
double Display_GetViewWidth();
double Display_GetViewHeight();
void Display_SetViewSize(int32_t width, int32_t height);
void Display_ResetViewSize();

// The shell's window operations as the window module reaches them.
void Platform_ApplyWindowOptions();
void Platform_HideCursor();
void Platform_ShowCursor();
