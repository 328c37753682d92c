// Window points to room points and back through the views drawn last
// frame (the window module's view records), the letterbox of a game that
// keeps its aspect ratio, the running room's views and, in the newer
// format, the views' cameras; and the pointer devices' room positions.
//
// Positions come in the window module's three spaces (Graphics_Window.h):
// window pixels, port space and room space.
//
// A conversion that cannot be made (no such record in use; a port, view or
// drawable without size; a camera that maps to no finite point) writes
// nothing to its outputs.
//
// Main thread only.
#pragma once

#include <cstdint>

// The room point of a window point through view n; false when nothing was
// written.
bool Window_PointToRoomForView(int32_t n, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// The port-space point of a room point through view n (neither letterbox
// nor port scale applied). The outputs are first the room point rounded.
void Window_RoomToWindowForView(int32_t n, float roomX, float roomY, int32_t* windowX, int32_t* windowY);
// The view under a window point: the highest-numbered view drawn to the
// screen this frame that holds it; -1 without a room or when none does.
int32_t Window_ViewAtPoint(int32_t windowX, int32_t windowY);
// The room point of a window point: through the view under it, else
// through the lowest-numbered view drawn to the screen; scaled from the
// whole room with views off; the window point less the letterbox without a
// room. A point that cannot be converted stays as it is.
void Window_PointToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// The room position of pointer device 0 to 9 (its window position while no
// room runs); 0 for another device.
int32_t Window_DeviceMouseRoomX(int32_t device);
int32_t Window_DeviceMouseRoomY(int32_t device);
void Window_DevicePointToRoom(int32_t* roomX, int32_t* roomY, int32_t device);
// Device 0's position through one view; its window position when that
// view's record is not in use or has no size.
int32_t Window_ViewMouseX(int32_t view);
int32_t Window_ViewMouseY(int32_t view);
