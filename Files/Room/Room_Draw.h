// Drawing the room.
//
// So far only what the frame step, the room start and the built-in
// variables reach: the current drawing instance (skeleton poses send their
// animation events to it), the current view, the application-surface state
// and a DrawRoom that draws nothing yet.
#pragma once

#include <cstdint>

class CInstance;

// The instance being drawn, or whose skeleton is being posed for a
// collision test; null otherwise.
extern CInstance* CurrentDrawInstance;

// The number of the view being drawn (view_current); 0 outside the drawing
// of views.
extern int32_t Draw_CurrentView;

// The application surface: its id (-17899859, the pattern 0xFEEEDEAD, until
// one is made), its size and whether it is enabled and in effect.
struct SApplicationSurface {
    int32_t id;
    int32_t width;
    int32_t height;
    bool enabled;
    bool inEffect;
};
extern SApplicationSurface ApplicationSurface;

// Draws the frame of the running room; nothing yet.
void DrawRoom();
// Sizes the drawing area for the running room: the largest view port
// extent (at least 8 by 8) when views are on, else the room size. Nothing
// yet.
void Room_UpdateWindowSize();

// The application surface back to its start: none made, size unset,
// enabled.
void ApplicationSurface_Reset();
