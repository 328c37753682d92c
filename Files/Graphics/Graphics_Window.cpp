#include "Graphics/Graphics_Window.h"

#include <cmath>

#include "Graphics/Graphics_Surface.h"
#include "Graphics_API/Graphics_Device.h"
#include "IO/IO_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/PlatformWindow.h"
#include "Room/CameraManager.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_State.h"
#include "Support/RunSwitches.h"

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
    uint32_t colour = 0xFF000000u;
    std::string caption;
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
int32_t Run_GraphicsResetCount = 0;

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

bool IsRecord(int32_t n) { return uint32_t(n) < uint32_t(kWindowViewRecords); }

const ViewRecord* RecordInUse(int32_t n) { return IsRecord(n) && s_records[n].inUse ? &s_records[n] : nullptr; }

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
    for (ViewRecord& record : s_records) record = ViewRecord{};
    s_recordCount = 0;
}

void Window_SetViewRecord(int32_t n, int32_t surface, int32_t camera, float portX, float portY, float portWidth,
                          float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle)
{
    if (!IsRecord(n)) return;
    if (!s_records[n].inUse) ++s_recordCount;
    s_records[n] = ViewRecord{true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight,
                              angle, surface, camera};
}

void Window_ClearViewRecord(int32_t n)
{
    if (!IsRecord(n)) return;
    if (s_records[n].inUse) --s_recordCount;
    s_records[n].inUse = false;
}

const ViewRecord* Window_GetViewRecord(int32_t n) { return IsRecord(n) ? &s_records[n] : nullptr; }

int32_t Window_GetViewRecordCount() { return s_recordCount; }

void Window_SetPortScale(float x, float y)
{
    s_portScaleX = x;
    s_portScaleY = y;
}

float Window_GetPortScaleX() { return s_portScaleX; }

float Window_GetPortScaleY() { return s_portScaleY; }

// ================================================================ mapping

namespace {

// Conversions toward zero and to the nearest (halves to even) that refuse
// what an int32 cannot hold: a zero denominator anywhere upstream shows
// here as an infinity or a NaN, and the conversion is then not made.
bool Truncate(double value, int32_t* out)
{
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    *out = int32_t(value);
    return true;
}

bool Round(double value, int32_t* out) { return Truncate(std::nearbyint(value), out); }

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
    if (!KeepAspectRatioFlag || !app.inEffect || app.width <= 0 || app.height <= 0) return box;
    const float aspect = float(app.width) / float(app.height);
    if (float(w) / aspect >= float(h)) {
        box.x = int32_t((float(w) - float(h) * aspect) * 0.5f);
        box.right = int32_t(float(box.x) + float(h) * aspect);
    } else {
        const float inverse = float(app.height) / float(app.width);
        box.y = int32_t((float(h) - float(w) * inverse) * 0.5f);
        box.bottom = int32_t(float(box.y) + float(w) * inverse);
    }
    return box;
}

// The window point with the letterbox removed, scaled to the application
// surface and divided by the port scale.
bool WindowToPort(const SLetterbox& box, int32_t wx, int32_t wy, int32_t* px, int32_t* py)
{
    const float spanX = float(Window_GetWidth() - 2 * box.x) * s_portScaleX;
    const float spanY = float(Window_GetHeight() - 2 * box.y) * s_portScaleY;
    const float x = float(ApplicationSurface.width) / spanX * float(wx - box.x);
    const float y = float(ApplicationSurface.height) / spanY * float(wy - box.y);
    return spanX != 0.0f && spanY != 0.0f && Truncate(x, px) && Truncate(y, py);
}

// Port-relative point (x, y) to the room through the camera's inverse
// view-projection. A camera without a usable inverse writes nothing.
bool PortToRoomByCamera(const ViewRecord& record, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY)
{
    CCamera* camera = CameraManager.GetCamera(record.camera);
    if (camera == nullptr) {
        *roomX = x;
        *roomY = y;
        return true;
    }
    float m[16];
    camera->GetInvViewProjMat(m);
    const float nx = float(x) / record.portWidth * 2.0f - 1.0f;
    const float ny = float(y) / record.portHeight * 2.0f - 1.0f;
    int32_t rx = 0;
    int32_t ry = 0;
    if (!Truncate(m[0] * nx + m[4] * ny + m[12], &rx) || !Truncate(m[1] * nx + m[5] * ny + m[13], &ry)) return false;
    *roomX = rx;
    *roomY = ry;
    return true;
}

// Port-relative point to the room through the record's rectangles, turned
// about the view's centre by its angle.
bool PortToRoomByRectangle(const ViewRecord& record, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY)
{
    const float dx = float(x) * record.viewWidth / record.portWidth;
    const float dy = float(y) * record.viewHeight / record.portHeight;
    int32_t rx = 0;
    int32_t ry = 0;
    bool ok;
    if (std::fabs(record.angle) < 0.0001f) {
        ok = Round(record.viewX + dx, &rx) && Round(record.viewY + dy, &ry);
    } else {
        const double r = double(record.angle) * -0.017453292;
        const double hw = double(record.viewWidth) / 2.0;
        const double hh = double(record.viewHeight) / 2.0;
        const double c = std::cos(r);
        const double s = std::sin(r);
        ok = Round(record.viewX + hw + c * (dx - hw) + s * (dy - hh), &rx) &&
             Round(record.viewY + hh - s * (dx - hw) + c * (dy - hh), &ry);
    }
    if (!ok) return false;
    *roomX = rx;
    *roomY = ry;
    return true;
}

bool PointToRoomForView(const SLetterbox& box, int32_t n, int32_t wx, int32_t wy, int32_t* roomX, int32_t* roomY)
{
    const ViewRecord* record = RecordInUse(n);
    if (record == nullptr || record->portWidth == 0.0f || record->portHeight == 0.0f) return false;
    int32_t x = 0;
    int32_t y = 0;
    if (!WindowToPort(box, wx, wy, &x, &y)) return false;
    int32_t portX = 0;
    int32_t portY = 0;
    if (!Truncate(record->portX, &portX) || !Truncate(record->portY, &portY)) return false;
    x -= portX;
    y -= portY;
    *roomX = x;
    *roomY = y;
    if (Run_NewFormat) return PortToRoomByCamera(*record, x, y, roomX, roomY);
    if (record->viewWidth == 0.0f || record->viewHeight == 0.0f) return false;
    return PortToRoomByRectangle(*record, x, y, roomX, roomY);
}

// The views the pointer can fall on: drawn this frame, shown, and drawn to
// the screen rather than into a surface.
bool IsCandidate(const CRoom& room, int32_t n)
{
    return RecordInUse(n) != nullptr && n < kRoomViewSlots && room.views[n].visible && room.views[n].surface == -1;
}

// Whether view n holds the window point. The newer format tests the port
// rectangle in port space, letterbox removed as the conversion removes it;
// the older tests the room point against the room rectangle.
bool HitTest(const SLetterbox& box, int32_t n, int32_t wx, int32_t wy)
{
    const ViewRecord& record = s_records[n];
    if (Run_NewFormat) {
        int32_t px = 0;
        int32_t py = 0;
        if (!WindowToPort(box, wx, wy, &px, &py)) return false;
        return record.portX <= float(px) && float(px) < record.portX + record.portWidth && record.portY <= float(py) &&
               float(py) < record.portY + record.portHeight;
    }
    int32_t x = 0;
    int32_t y = 0;
    if (!PointToRoomForView(box, n, wx, wy, &x, &y)) return false;
    return record.viewX <= float(x) && float(x) < record.viewX + record.viewWidth && record.viewY <= float(y) &&
           float(y) < record.viewY + record.viewHeight;
}

// Room point to port space through the camera's view-projection; no
// camera leaves the rounded room point.
bool RoomToPortByCamera(const ViewRecord& record, float rx, float ry, int32_t* x, int32_t* y)
{
    CCamera* camera = CameraManager.GetCamera(record.camera);
    if (camera == nullptr) return false;
    float m[16];
    camera->GetViewProjMat(m);
    const float cx = m[0] * rx + m[4] * ry + m[12];
    const float cy = m[1] * rx + m[5] * ry + m[13];
    const float w = m[3] * rx + m[7] * ry + m[15];
    return Truncate((cx * 0.5f / w + 0.5f) * record.portWidth + record.portX, x) &&
           Truncate((cy * 0.5f / w + 0.5f) * record.portHeight + record.portY, y);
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

bool Window_PointToRoomForView(int32_t n, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    return PointToRoomForView(Letterbox(), n, windowX, windowY, roomX, roomY);
}

void Window_RoomToWindowForView(int32_t n, float roomX, float roomY, int32_t* windowX, int32_t* windowY)
{
    int32_t x = 0;
    int32_t y = 0;
    if (!Round(roomX, &x) || !Round(roomY, &y)) return;
    *windowX = x;
    *windowY = y;
    const ViewRecord* record = RecordInUse(n);
    if (record == nullptr || record->viewWidth == 0.0f || record->viewHeight == 0.0f) return;
    if (Run_NewFormat) {
        if (RoomToPortByCamera(*record, roomX, roomY, &x, &y)) {
            *windowX = x;
            *windowY = y;
        }
        return;
    }
    const float dx = (roomX - record->viewX) * record->portWidth / record->viewWidth;
    const float dy = (roomY - record->viewY) * record->portHeight / record->viewHeight;
    bool ok;
    if (std::fabs(double(record->angle)) < 0.01) {
        ok = Round(record->portX + dx, &x) && Round(record->portY + dy, &y);
    } else {
        const double r = double(record->angle) * 0.017453292;
        const double hw = double(record->portWidth) / 2.0;
        const double hh = double(record->portHeight) / 2.0;
        const double c = std::cos(r);
        const double s = std::sin(r);
        ok = Round(record->portX + hw + c * (dx - hw) + s * (dy - hh), &x) &&
             Round(record->portY + hh - s * (dx - hw) + c * (dy - hh), &y);
    }
    if (!ok) return;
    *windowX = x;
    *windowY = y;
}

int32_t Window_ViewAtPoint(int32_t windowX, int32_t windowY)
{
    if (Run_CurrentRoom == nullptr) return -1;
    const SLetterbox box = Letterbox();
    for (int32_t n = kWindowViewRecords - 1; n >= 0; --n)
        if (IsCandidate(*Run_CurrentRoom, n) && HitTest(box, n, windowX, windowY)) return n;
    return -1;
}

void Window_PointToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    *roomX = windowX;
    *roomY = windowY;
    const SLetterbox box = Letterbox();
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr) {
        *roomX = windowX - box.x;
        *roomY = windowY - box.y;
        return;
    }
    bool anyCandidate = false;
    for (int32_t n = kWindowViewRecords - 1; n >= 0; --n) {
        if (!IsCandidate(*room, n)) continue;
        anyCandidate = true;
        PointToRoomForView(box, n, windowX, windowY, roomX, roomY);
        if (HitTest(box, n, windowX, windowY)) return;
    }
    if (anyCandidate) return;
    int32_t x = 0;
    int32_t y = 0;
    const double spanX = double(Window_GetWidth() - 2 * box.x);
    const double spanY = double(Window_GetHeight() - 2 * box.y);
    if (spanX == 0.0 || spanY == 0.0) return;
    if (!Truncate(double(windowX - box.x) * room->width / spanX, &x) ||
        !Truncate(double(windowY - box.y) * room->height / spanY, &y))
        return;
    *roomX = x;
    *roomY = y;
}

void Window_DevicePointToRoom(int32_t* roomX, int32_t* roomY, int32_t device)
{
    *roomX = 0;
    *roomY = 0;
    if (device < 0 || device >= kIOMouseDevices) return;
    *roomX = IO_GetMouseWindowX(device);
    *roomY = IO_GetMouseWindowY(device);
    if (Run_CurrentRoom != nullptr) Window_PointToRoom(*roomX, *roomY, roomX, roomY);
}

int32_t Window_DeviceMouseRoomX(int32_t device)
{
    int32_t x = 0;
    int32_t y = 0;
    Window_DevicePointToRoom(&x, &y, device);
    return x;
}

int32_t Window_DeviceMouseRoomY(int32_t device)
{
    int32_t x = 0;
    int32_t y = 0;
    Window_DevicePointToRoom(&x, &y, device);
    return y;
}

namespace {

void ViewMouse(int32_t view, int32_t* x, int32_t* y)
{
    *x = Window_MouseX();
    *y = Window_MouseY();
    Window_PointToRoomForView(view, *x, *y, x, y);
}

} // namespace

int32_t Window_ViewMouseX(int32_t view)
{
    int32_t x = 0;
    int32_t y = 0;
    ViewMouse(view, &x, &y);
    return x;
}

int32_t Window_ViewMouseY(int32_t view)
{
    int32_t x = 0;
    int32_t y = 0;
    ViewMouse(view, &x, &y);
    return y;
}

int32_t Window_MouseX() { return IO_GetMouseWindowX(0); }

int32_t Window_MouseY() { return IO_GetMouseWindowY(0); }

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

void Window_SetColour(uint32_t colour) { s_window.colour = colour | 0xFF000000u; }

uint32_t Window_GetColour() { return s_window.colour & 0xFFFFFFu; }

void Window_SetCaptionText(const char* text)
{
    s_window.caption = text != nullptr ? text : "";
    Window_SetCaption(s_window.caption.c_str());
}

const std::string& Window_GetCaptionText() { return s_window.caption; }

void Window_SetFullscreen(bool fullscreen)
{
    Window_FullscreenFlag = fullscreen;
    Run_GraphicsResetCount = 1;
}

void Window_SetPosition(int32_t x, int32_t y)
{
    if (!Window_FullscreenFlag) Platform_SetWindowPosition(x, y);
}

void Window_RequestSize(int32_t width, int32_t height)
{
    if (width > 0 && height > 0) Window_SetSize(width, height);
}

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
    s_window = SWindowState{};
    Window_FullscreenFlag = false;
    Window_InitViewRecords();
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
    Graphics_SetDeviceHooks(
        {Surface_FreeAll, Window_SetSize, Window_GetFullscreen, Window_SetContentSize, Platform_ApplyWindowOptions});
}
