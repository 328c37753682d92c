// Views before drawing: following, the drawn-view records, the port scale,
// the view projection through the view camera, the game area's size and
// the background scrolling.
//
// Main thread only.
#pragma once

#include <cstdint>

class CRoom;

// The port scale (the application surface's size over the extent of the
// visible ports) is the window module's (Window_SetPortScale): 1 by 1 at
// start and while drawing outside the views, kept as it was whenever the
// extent has no positive width or height.

// The current view index (view_current) is Draw_CurrentView (Room_Draw.h).

// Once a frame from DrawRoom: moves the views that follow an instance (or,
// in the newer format, lets each view's camera update itself), records the
// drawn views for the window mapping and sets the port scale.
void Room_UpdateViews();
// The legacy follow of one view: the view rectangle (x, y, w, h) moved so
// that the point (ix, iy) stays hborder/vborder inside it, kept in the
// room (roomW x roomH) and limited to hspeed/vspeed a frame (-1: no
// limit). Cameras that follow an instance use the same rule.
void Room_FollowPoint(float* viewX, float* viewY, float viewW, float viewH, float ix, float iy, float hborder,
                      float vborder, float hspeed, float vspeed, float roomW, float roomH);

// The view and projection that show the room region (x, y, w, h) turned by
// angle degrees, through the view camera; 2D regions come from a cache of
// 16 cameras. Used only in the newer format.
void Room_SetViewProjection(float x, float y, float w, float h, float angle);
// How many Room_SetViewProjection calls the cache answered (tests).
int32_t Room_ViewCacheHits();

// The game area's size for the running room: the ports' largest right and
// bottom edges (at least 8 by 8) with views on, else the room's size, each
// at most the display's.
void Room_UpdateWindowSize();

// Makes the view camera and makes it the default camera (loading a
// newer-format data file). Room_SetViewProjection works on whichever camera
// is the default one, and does nothing while there is none.
void Room_InitViewCamera();
int32_t Room_GetViewCamera();

// The view camera cache emptied, the port scale 1 by 1, and the room's
// calls installed in the surface module (module reset, Room_Init).
void Room_ResetViews();
