// The window as the drawing module sees it: its cursor, its visibility and
// the mapping of window points into the room.
//
// So far only what the game start and end, the mouse stage and the pointer
// built-ins call; the view records and the mapping through the drawn views
// come with the drawing module. Until then a window point is its own room
// point.
#pragma once

#include <cstdint>

// The cursor kind shown over the window (0 the default arrow, -1 none).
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
