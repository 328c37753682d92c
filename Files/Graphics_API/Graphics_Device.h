// The graphics device: OpenGL start-up with its capability probe, the
// viewport, the 2D view area and the culling bounds it implies, the window
// size, device reset and shutdown, the display back ends and reading
// pixels back from the screen.
//
// The OpenGL context belongs to the game's view; every routine here that
// touches OpenGL assumes it is current, and does nothing while the device
// is not initialised. Main thread only.
#pragma once

#include <cstdint>

// What the device asks of the window and surface modules above it, which
// install these once at start-up (Graphics_InstallDeviceHooks, in
// Graphics/Graphics_Window.h). Any entry may be null: that step is then
// skipped, and the full-screen flag reads false. Graphics_ResetDeviceState
// keeps them.
struct SDeviceHooks {
    // Before a display reset and at shutdown: the surfaces free their
    // textures (Surface_FreeAll).
    void (*onReset)() = nullptr;
    // The game's window size (Window_SetSize).
    void (*setWindowSize)(int32_t width, int32_t height) = nullptr;
    // The full-screen flag the display reset brings the window in line
    // with (Window_GetFullscreen).
    bool (*getFullscreen)() = nullptr;
    // The game area's size (Window_SetContentSize).
    void (*setContentSize)(int32_t width, int32_t height) = nullptr;
    // The game's window options applied through the shell
    // (Platform_ApplyWindowOptions).
    void (*applyWindowOptions)() = nullptr;
};
void Graphics_SetDeviceHooks(const SDeviceHooks& hooks);

// The window's first sizing at start-up: the game's window size
// (setWindowSize), the game area set to that size again, then the game's
// window options applied through the shell; true.
bool Graphics_CreateWindow(int32_t width, int32_t height);

// ---- start-up and shutdown

// Starts the device on the current context: window size clamped to the
// display, OpenGL defaults and the probe, identity world matrix, render
// state defaults, a cleared screen, the viewport and view area over the
// whole drawable. With no current context (a run without a window) the
// device stays uninitialised and draws nothing; the game still runs, so
// that is true too, with a console line.
bool GR_D3D_Init(void* view, int32_t width, int32_t height, uint32_t flags);
// The OpenGL defaults, the probe, the default texture and the built-in
// programs; marks the device initialised. Always true.
bool Graphics_InitOpenGL(void* view, int32_t width, int32_t height, uint32_t flags);
// Logs the context's strings and records what it offers.
void Graphics_ProbeOpenGL();
// Display changes: clears the screen and sends the render state again.
bool Graphics_ResetDevice();
// Runner shutdown: the device's own OpenGL objects, then the uninitialised
// state (a later GR_D3D_Init starts it again).
void Graphics_Shutdown();
bool Graphics_IsInitialised();
// Nothing on this platform: a modal dialog does not lose the context.
void Graphics_SuspendForDialog();
// The start-up options bits 3 (interpolate textures) and 4 (keep aspect).
bool Graphics_GetStartInterpolation();
extern bool KeepAspectRatioFlag;

// ---- sizes

// The display and the drawable, in pixels, as the game's view keeps them
// (1024 x 768 each until it does).
void Graphics_SetDisplaySize(int32_t width, int32_t height);
int32_t Graphics_GetDisplayWidth();
int32_t Graphics_GetDisplayHeight();
void Graphics_SetRenderSize(int32_t width, int32_t height);
int32_t Graphics_GetRenderWidth();
int32_t Graphics_GetRenderHeight();
// The game window's size, clamped to the display (640 x 480 at first).
void Graphics_InitWindowSize(int32_t width, int32_t height);
void Graphics_SetWindowSize(int32_t width, int32_t height);
void Graphics_GetWindowSize(int32_t* width, int32_t* height);

// ---- viewport and view area

// Flushes, records and applies the viewport (top-down window coordinates).
void Graphics_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
// Sets viewport and scissor: y mirrored about the target's height while
// drawing to the window (orientation +1), unchanged in a render target.
void Graphics_ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void Graphics_GetViewport(int32_t out[4]);
void Graphics_GetAppliedViewport(int32_t out[4]);
// Maps the room rectangle (x, y, w, h), turned by angle degrees, onto the
// viewport through the view and projection matrices, and sets the view
// bounds.
void Graphics_SetViewArea(float x, float y, float w, float h, float angle);
void Graphics_GetViewArea(float out[5]);
// The view bounds alone, by the same rule (cameras set their matrices
// themselves).
void Graphics_SetViewBounds(float x, float y, float w, float h, float angle);
// Left, top, right, bottom of what the view shows.
void Graphics_GetViewBounds(int32_t out[4]);
// Marks the world-space visible rectangle stale after a view's geometry or
// a matrix changed; it is recomputed when next needed.
void Graphics_InvalidateViewBounds();
// Recomputes the world view bounds when stale: the view bounds taken back
// through the inverse world matrix.
void Graphics_UpdateViewBounds();
void Graphics_GetWorldViewBounds(int32_t out[4]);

// The world view bounds as the per-sprite culls read them inline. While
// Graphics_DrawSwitches.viewStale is false, `bounds` is what Graphics_GetWorldViewBounds gives and
// `cull` the same rectangle as floats with the far edges negated,
// {left, top, -right, -bottom}: a point (x, y) lies within r of it when
// cull - {x, y, -x, -y} is at most r in every lane, which equals
// left - x <= r, top - y <= r, x - right <= r and y - bottom <= r bit for
// bit (a - b is -(b - a) exactly). Written only by the device.
struct SWorldViewBounds {
    float cull[4];
    int32_t bounds[4];
};
extern SWorldViewBounds Graphics_WorldView;

// ---- frame

// The frame rate measured each frame (fps_real); 0 until frames are timed.
extern float Graphics_FpsReal;
void Graphics_BeginScene();
void Graphics_EndScene();
bool Graphics_InScene();
void Graphics_RequestPresent();
// Microseconds the last present request took.
int64_t Graphics_GetLastEndFrameTime();
// Raised by every Graphics_EndScene: the number of the frame being drawn.
int32_t Graphics_GetFrameNumber();

// ---- read-back

// The pixels from (x, y), top-down window coordinates, of the back buffer
// or the current render target, as a new block of *width x *height RGBA
// pixels, row 0 the top, that the caller frees with MemoryManager_Free.
// Null when the device is not initialised or the size is not positive.
uint8_t* Graphics_ReadScreenPixels(int32_t x, int32_t y, int32_t* width, int32_t* height);
// A rectangle of the screen as a new 32-bit image, cut to the view bounds
// and to the target; null when nothing is left of it.
struct SScreenGrab {
    int32_t width;
    int32_t height;
    uint32_t* pixels;   // width x height colour words, row 0 the top
};
SScreenGrab* Graphics_GrabScreenRect(int32_t x, int32_t y, int32_t w, int32_t h);
void Graphics_FreeScreenGrab(SScreenGrab* grab);
// One pixel's colour word (red low, alpha high); 0 when it cannot be read.
uint32_t Graphics_GetPixel(int32_t x, int32_t y);

// ---- display back ends

int32_t Display_GetColourDepth();
int32_t Display_GetFrequency();
// Accept anything and change nothing on this platform.
bool Display_SetSize(int32_t width, int32_t height);
bool Display_SetColourDepth(int32_t depth);
bool Display_SetFrequency(int32_t frequency);
bool Display_SetAll(int32_t width, int32_t height, int32_t frequency, int32_t depth);
bool Display_TestAll(int32_t width, int32_t height, int32_t frequency, int32_t depth);
// Records the vsync wish for the window module and flags a reset; the
// antialiasing level is ignored.
void Display_Reset(int32_t antialias, bool vsync);
bool Display_GetVsync();
bool Display_TakeResetRequest();
int32_t Display_MouseGetX();
int32_t Display_MouseGetY();
void Display_MouseSet(int32_t x, int32_t y);

// The device state as at program start (tests).
void Graphics_ResetDeviceState();

// The vertex batch and vertex buffers, the render state and the
// render-target stack at shutdown.
void Batch_FreeAll();
void Graphics_FreeRenderState();
void Graphics_FreeRenderTargets();

// ---- render state: the target orientation
// +1 while drawing to the window, -1 while drawing into a render target
// (the render-target stack sets it); it decides which winding faces front.
int32_t Graphics_GetTargetOrientation();
void Graphics_SetTargetOrientation(int32_t orientation);

// ---- the device initialised flag
// False until the OpenGL start-up has run; while it is false the matrix
// setters, surface-target changes and pixel read-back do nothing.
extern bool GraphicsDeviceReady;

// ---- the device capabilities
// What the context offers, at the values in force until the start-up probe
// sets them; the probe only ever sets, so a failed test keeps the initial
// value.
struct SGraphicsCapabilities {
    int32_t maxTextureSize;     // 2048
    bool nonPowerOfTwo;         // true
    bool depth24;               // true
    bool packedDepthStencil;    // true
    bool stencil8;              // false
    bool anisotropic;           // false
    int32_t maxAnisotropy;      // 1
    int32_t glMajor;            // 1
    int32_t glMinor;            // 0
    bool bufferObjects;         // true
};
extern SGraphicsCapabilities Graphics_Capabilities;
int32_t Graphics_GetMaxTextureSize();
// "0" until the probe copies the context's GLSL version.
const char* Graphics_GetGLSLVersion();
void Graphics_ResetCapabilities();
