/*
 * Keeps the window's state for the drawing module in file-local variables and passes changes on
 * through a table of function pointers that may be null. Setters store first and then call out,
 * because most of those calls carry no arguments and have to read the new values back through the
 * getters. The drawable's size comes from the graphics device, whereas the game's own window size
 * lives here, and the two can differ. View records, port scale, letterbox and pointer positions
 * are plain per-frame data that other modules write and read.
 */
#include "Graphics/Graphics_Window.h"

#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/Graphics_Device.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/PlatformWindow.h"

namespace {

constexpr int32_t kStartContentWidth = 640;
constexpr int32_t kStartContentHeight = 480;
constexpr int32_t kNoLimit = -1;

// The member initialisers are the start values: Window_ResetState assigns a fresh SWindowState, so
// a field added here with an initialiser is reset without further code.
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
    uint32_t colour = 0xFF000000u;
    std::string caption;
};

SWindowState s_window;
// Held apart from s_window so that resetting the state leaves the installed calls in place.
SWindowPlatformCalls s_platform;

// Sets three sizes together: WindowSize, the content size and the size in points, the last two
// through Window_SetContentSize.
void SetAllSizes(int32_t width, int32_t height)
{
    WindowSize.width = width;
    WindowSize.height = height;
    Window_SetContentSize(width, height);
}

// The value is stored before the call, since sizeLimitsChanged takes no arguments. The call runs
// even when the value is the same as before, and nothing checks a minimum against its maximum.
void SetLimit(int32_t* limit, int32_t value)
{
    *limit = value;
    if (s_platform.sizeLimitsChanged != nullptr) s_platform.sizeLimitsChanged();
}

} // namespace

bool Window_FullscreenFlag = false;
int32_t Run_GraphicsResetCount = 0;

// The kind is stored whether or not a shell is installed, so Window_GetCursor returns it even when
// hiding or showing does nothing.
void Window_SetCursor(int32_t kind)
{
    s_window.cursor = kind;
    if (kind == -1 || kind == -5) Platform_HideCursor();
    else Platform_ShowCursor();
}

int32_t Window_GetCursor() { return s_window.cursor; }

int32_t Window_GetWidth() { return Graphics_GetRenderWidth(); }

int32_t Window_GetHeight() { return Graphics_GetRenderHeight(); }

bool WindowVisibleFlag = true;

// ============================================================ view records

namespace {

ViewRecord s_records[kWindowViewRecords];
int32_t s_recordCount = 0;
float s_portScaleX = 1.0f;
float s_portScaleY = 1.0f;

// The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and fails, just as
// 32 does.
bool IsRecord(int32_t n) { return uint32_t(n) < uint32_t(kWindowViewRecords); }

} // namespace

void Window_InitViewRecords()
{
    ApplicationSurface.enabled = true;
    ApplicationSurface.inEffect = true;
    s_portScaleX = 1.0f;
    s_portScaleY = 1.0f;
    Window_ClearViewRecords();
}

void Window_ClearViewRecords()
{
    // Value-initialising zeroes each field, so an unused record has surface 0, not the -1 that
    // means the screen. Check inUse before reading the rest.
    for (ViewRecord& record : s_records) record = ViewRecord{};
    s_recordCount = 0;
}

void Window_SetViewRecord(int32_t n, int32_t surface, int32_t camera, float portX, float portY, float portWidth,
                          float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle)
{
    if (!IsRecord(n)) return;
    // Counts only a record going from unused to used; writing record 0 twice leaves the count at
    // 1.
    if (!s_records[n].inUse) ++s_recordCount;
    // The order here is that of ViewRecord's fields, with the room rectangle before the port,
    // while the parameters give the port first. All eight are floats, so a swap would compile
    // unnoticed.
    s_records[n] = ViewRecord{true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight,
                              angle, surface, camera};
}

void Window_ClearViewRecord(int32_t n)
{
    if (!IsRecord(n)) return;
    // Tested before the flag is cleared, so clearing a record twice lowers the count once.
    if (s_records[n].inUse) --s_recordCount;
    s_records[n].inUse = false;
}

// Non-null does not mean in use. The pointer refers to the live array, so later writes to the
// record show through it.
const ViewRecord* Window_GetViewRecord(int32_t n) { return IsRecord(n) ? &s_records[n] : nullptr; }

int32_t Window_GetViewRecordCount() { return s_recordCount; }

void Window_SetPortScale(float x, float y)
{
    s_portScaleX = x;
    s_portScaleY = y;
}

float Window_GetPortScaleX() { return s_portScaleX; }

float Window_GetPortScaleY() { return s_portScaleY; }

// ============================================================== letterbox

namespace {

struct SLetterbox {
    int32_t x, y;          // the bars' width and height
    int32_t right, bottom; // the picture's far edges
};

// Bars only while the game keeps its aspect ratio and the application
// surface is in effect; the picture then fills the height or the width,
// whichever the drawable's shape allows.
SLetterbox Letterbox()
{
    const int32_t w = Window_GetWidth();
    const int32_t h = Window_GetHeight();
    SLetterbox box = {0, 0, w, h};
    const SApplicationSurface& app = ApplicationSurface;
    // Testing the surface's sides here also keeps the divisions below from dividing by 0.
    if (!KeepAspectRatioFlag || !app.inEffect || app.width <= 0 || app.height <= 0) return box;
    const float aspect = float(app.width) / float(app.height);
    // Compares the height the picture would need at full width with the height there is. For an
    // 800 x 400 surface the aspect is 2: a 1000 x 400 drawable gives 500 >= 400, so x = (1000 -
    // 800) / 2 = 100 and right = 900.
    if (float(w) / aspect >= float(h)) {
        box.x = int32_t((float(w) - float(h) * aspect) * 0.5f);
        box.right = int32_t(float(box.x) + float(h) * aspect);
    } else {
        const float inverse = float(app.height) / float(app.width);
        // With the same surface in an 800 x 600 drawable, 400 < 600, so y = (600 - 400) / 2 = 100
        // and bottom = 500. Casting drops the fraction, so an odd spare pixel goes to the far bar.
        box.y = int32_t((float(h) - float(w) * inverse) * 0.5f);
        box.bottom = int32_t(float(box.y) + float(w) * inverse);
    }
    return box;
}

} // namespace

void Window_GetLetterbox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    const SLetterbox box = Letterbox();
    *left = box.x;
    *top = box.y;
    *right = box.right;
    *bottom = box.bottom;
}

// ================================================================ pointer

namespace {

int32_t s_pointerX[kWindowPointerDevices];
int32_t s_pointerY[kWindowPointerDevices];

bool IsPointerDevice(int32_t device) { return uint32_t(device) < uint32_t(kWindowPointerDevices); }

} // namespace

void Window_SetPointerPosition(int32_t device, int32_t x, int32_t y)
{
    if (!IsPointerDevice(device)) return;
    s_pointerX[device] = x;
    s_pointerY[device] = y;
}

int32_t Window_GetPointerX(int32_t device) { return IsPointerDevice(device) ? s_pointerX[device] : 0; }

int32_t Window_GetPointerY(int32_t device) { return IsPointerDevice(device) ? s_pointerY[device] : 0; }

void Window_ClearPointerPositions()
{
    for (int32_t device = 0; device < kWindowPointerDevices; ++device) {
        s_pointerX[device] = 0;
        s_pointerY[device] = 0;
    }
}

int32_t Window_MouseX() { return s_pointerX[0]; }

int32_t Window_MouseY() { return s_pointerY[0]; }

// ============================================= window size and platform

void Window_InstallPlatformCalls(const SWindowPlatformCalls& calls) { s_platform = calls; }

int32_t Window_GetContentWidth() { return s_window.contentWidth; }

int32_t Window_GetContentHeight() { return s_window.contentHeight; }

// Also moves the size Window_SetSize compares with, so a later Window_SetSize of the same numbers
// returns at once without calling the shell.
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
    // Must follow SetAllSizes: the call has no parameters, so the new size has to be in place
    // already.
    if (s_platform.updateRoomSize != nullptr) s_platform.updateRoomSize();
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    // If 1920 x 1080 is asked for and 1280 x 720 is reported, all the sizes become 1280 x 720.
    // Asking for 1920 x 1080 again then tries afresh, while asking for 1280 x 720 does nothing.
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

// The top byte is forced to 0xFF whatever is passed: 0x12345678 is stored as 0xFF345678 and read
// back as 0x345678.
void Window_SetColour(uint32_t colour) { s_window.colour = colour | 0xFF000000u; }

uint32_t Window_GetColour() { return s_window.colour & 0xFFFFFFu; }

void Window_SetCaptionText(const char* text)
{
    // A std::string may not be assigned from a null pointer, hence the test. The title is then set
    // from the stored copy, which stays valid after the caller's text is gone.
    s_window.caption = text != nullptr ? text : "";
    Window_SetCaption(s_window.caption.c_str());
}

const std::string& Window_GetCaptionText() { return s_window.caption; }

void Window_SetFullscreen(bool fullscreen)
{
    // The flag changes at once though the window does not, so Window_Center and Window_SetPosition
    // stop or resume acting from this call on.
    Window_FullscreenFlag = fullscreen;
    Run_GraphicsResetCount = 1;
}

void Window_SetPosition(int32_t x, int32_t y)
{
    if (!Window_FullscreenFlag) Platform_SetWindowPosition(x, y);
}

void Window_RequestSize(int32_t width, int32_t height)
{
    // Window_SetSize has no such test of its own, so sizes that may be 0 or negative should come
    // through here.
    if (width > 0 && height > 0) Window_SetSize(width, height);
}

// Each half keeps its own condition: in full screen only the size is applied, and a width or
// height of 0 only moves the window.
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Window_SetPosition(x, y);
    Window_RequestSize(width, height);
}

int32_t Window_GetX() { return Platform_GetWindowX(); }

int32_t Window_GetY() { return Platform_GetWindowY(); }

int32_t Window_GetVisibleRects(double** out, double x1, double y1, double x2, double y2)
{
    return Platform_GetScreenRects(out, x1, y1, x2, y2);
}

void Window_SetMousePosition(int32_t x, int32_t y) { Platform_SetMousePosition(x, y); }

// ================================================================ view size

namespace {

constexpr int32_t kDefaultViewWidth = 1024;
constexpr int32_t kDefaultViewHeight = 768;

int32_t s_viewWidth = kDefaultViewWidth;
int32_t s_viewHeight = kDefaultViewHeight;

}  // namespace

double Display_GetViewWidth()
{
    // Returned as double, so a ratio of the two sides is not cut to an integer: 1024 / 768 gives
    // 1.333, not 1.
    return s_viewWidth;
}

double Display_GetViewHeight()
{
    return s_viewHeight;
}

// A view without size (a minimised window) keeps the last real size, so
// nothing that divides by it sees 0.
void Display_SetViewSize(int32_t width, int32_t height)
{
    // One bad side rejects both, so the stored pair is one that was set together.
    if (width <= 0 || height <= 0) return;
    s_viewWidth = width;
    s_viewHeight = height;
}

void Display_ResetViewSize()
{
    s_viewWidth = kDefaultViewWidth;
    s_viewHeight = kDefaultViewHeight;
}

void Window_ResetState()
{
    // Assigned directly rather than through the setters, so no platform call runs for the limits
    // or the cursor.
    s_window = SWindowState{};
    Window_FullscreenFlag = false;
    Window_InitViewRecords();
    Window_ClearPointerPositions();
    Display_ResetViewSize();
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

void Graphics_InstallDeviceHooks()
{
    // The entries are matched by position, so their order must follow the hook structure's fields.
    // Platform_ApplyWindowOptions looks up its pointer when called, so the platform calls may be
    // installed before or after this.
    Graphics_SetDeviceHooks(
        {Surface_FreeAll, Window_SetSize, Window_GetFullscreen, Window_SetContentSize, Platform_ApplyWindowOptions});
}
