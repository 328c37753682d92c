#include "Room/Room_WindowMapping.h"

#include <cmath>

#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Room/Camera.h"
#include "Room/CameraManager.h"
#include "Room/Room.h"
#include "Room/Room_State.h"
#include "Support/RunSwitches.h"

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

// The window module's letterbox.
SLetterbox Letterbox()
{
    SLetterbox box = {0, 0, 0, 0};
    Window_GetLetterbox(&box.x, &box.y, &box.right, &box.bottom);
    return box;
}

// A view record drawn this frame, else null.
const ViewRecord* RecordInUse(int32_t n)
{
    const ViewRecord* record = Window_GetViewRecord(n);
    return record != nullptr && record->inUse ? record : nullptr;
}

// The window point with the letterbox removed, scaled to the application
// surface and divided by the port scale.
bool WindowToPort(const SLetterbox& box, int32_t wx, int32_t wy, int32_t* px, int32_t* py)
{
    const float spanX = float(Window_GetWidth() - 2 * box.x) * Window_GetPortScaleX();
    const float spanY = float(Window_GetHeight() - 2 * box.y) * Window_GetPortScaleY();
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
    const ViewRecord& record = *Window_GetViewRecord(n);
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
    if (device < 0 || device >= kWindowPointerDevices) return;
    *roomX = Window_GetPointerX(device);
    *roomY = Window_GetPointerY(device);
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
