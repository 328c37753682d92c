// Drawing the room: the frame's picture from the application surface to the
// window, the GUI pass and the cursor.
//
// DrawRoom runs once a frame after the End Step stage: it keeps the
// application surface, runs the pre-draw event, draws every visible view
// (or the whole room) through DrawTheRoom into the surface, runs the
// post-draw event, puts the surface into the window (letterboxed while the
// game keeps its aspect ratio), runs the GUI events in window space and
// draws the cursor sprite. DrawTheRoom draws one region: the room colour,
// the draw-begin event, then the layer pass (rooms with layers) or the
// backgrounds, the instances, legacy tiles and particle systems merged by
// depth and the foregrounds, and the draw-end event.
//
// Main thread only, with the OpenGL context current (without one the
// device draws nothing and the events still run).
#pragma once

#include <cstdint>

#include "Graphics/Graphics_Surface.h"

class CInstance;

// The instance being drawn, or whose skeleton is being posed for a
// collision test; null otherwise.
extern CInstance* CurrentDrawInstance;

// The number of the view being drawn (view_current); 0 outside the drawing
// of views.
extern int32_t Draw_CurrentView;

// The sprite drawn at the mouse after the GUI pass (cursor_sprite); -1:
// the system cursor, none drawn. A game-wide value: saved games keep it and
// a new game clears it.
extern int32_t Run_CursorSprite;

// The application surface (ApplicationSurface) is the surface module's
// state (Graphics_Surface.h); the drawing here keeps it, draws into it and
// puts it into the window.

// Where the last frame put the application surface in the window: its
// horizontal offset (AppSurfaceDrawY stays 0). The window module works the
// letterbox out for itself when it maps window points.
extern float AppSurfaceDrawX;
extern float AppSurfaceDrawY;

// The GUI space: the size display_set_gui_size gave (-1 by -1: the
// application surface's size), the maximise flag with its scales and
// offsets (2147483648.0: not set), and whether the GUI events are drawing.
extern int32_t GUIWidth;
extern int32_t GUIHeight;
extern bool GUIMaximise;
extern float GUIScaleX;
extern float GUIScaleY;
extern float GUIOffsetX;
extern float GUIOffsetY;
extern bool DrawingGUILayer;
constexpr float kGUIOffsetUnset = 2147483648.0f;

// The frame's picture (also what action_sleep shows).
void DrawRoom();
// One region of the running room: left, top, right, bottom, as the view
// bounds give them.
void DrawTheRoom(const int32_t bounds[4]);

// The depth-merged passes of rooms without layers: instances, legacy tiles
// and the automatically drawn particle systems from the largest depth to
// the smallest; at equal depths an instance first, then a particle system,
// then a tile. Tiles outside the bounds are not drawn.
void Room_DrawTilesInstancesParticles(const int32_t bounds[4]);
void Room_DrawInstancesParticles(const int32_t bounds[4]);
void Room_DrawInstances(const int32_t bounds[4]);
// One instance by its Draw event, or by default its sprite.
void Room_DrawInstance(CInstance* instance);

// One sequence of the depth-merged pass, walked from its largest depth to
// its smallest.
class IRoomDepthSequence {
public:
    virtual ~IRoomDepthSequence() = default;
    // False when the sequence is done; otherwise the depth of its current
    // item.
    virtual bool Peek(float* depth) = 0;
    // Draws the current item and moves past it.
    virtual void DrawAndAdvance() = 0;
};
// The merge itself: always the item of the largest depth next, an
// instance before a particle system and a particle system before a tile
// when depths are equal; the draw depth becomes the item's depth (at most
// 11000) before each is drawn. Any sequence may be null.
void Room_DrawMerged(IRoomDepthSequence* instances, IRoomDepthSequence* particles, IRoomDepthSequence* tiles);

// Puts a surface's picture into the rectangle (x, y, w, h) of the current
// target, keeping its aspect ratio when asked; resetStates draws it without
// culling, depth, alpha test, blending, fog and stencil, records its offset
// (AppSurfaceDrawX) and sends the whole render state again afterwards.
void Room_DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect,
                                 bool resetStates);
// The rectangle (x, y, w, h) a picture of surfaceW x surfaceH takes inside
// the rectangle given: the whole of it, or with keepAspect the largest
// rectangle of the picture's shape that fits, centred. out: x, y, w, h.
void Room_FitPicture(int32_t surfaceW, int32_t surfaceH, int32_t x, int32_t y, int32_t w, int32_t h,
                     bool keepAspect, float out[4]);

// The GUI's scale and offset in the window and the matrices between GUI
// and window space (the inverse maps window points to GUI points).
void Room_ComputeGUITransform();
const float* Room_GetGUIMatrix();
const float* Room_GetGUIInverseMatrix();
// Viewport, projection and view for the GUI pass; the window mapped back
// into GUI space becomes the view bounds.
void Room_SetGUIProjection();
// The GUI view matrix and bounds alone (display_set_gui_size and
// display_set_gui_maximise).
void Room_SetGUIViewBounds();

// A draw event (type 8, the subtype) on every visible live instance of the
// room that handles it, in the room's list order, or in layer order (each
// layer with its shader and scripts) when the room has layers.
void Room_PerformDrawEvent(const int32_t bounds[4], int32_t type, int32_t subtype);
// The same; when clear is set the window is cleared with the window colour
// just before the first instance performs the event. Whether it cleared.
bool Room_PerformDrawEventClearing(const int32_t bounds[4], int32_t type, int32_t subtype, bool clear);

// The application surface and the GUI space back to their start: none
// made, size unset, enabled; GUI size, maximise and offsets unset. The
// GUI reset also forgets which Draw events some object was known to
// handle and the order the last drawing walk met the instances in.
void ApplicationSurface_Reset();
void Room_ResetGUI();
