// Surfaces: textures that drawing can be sent into, kept by id, and the
// stack of targets that surface_set_target and surface_reset_target walk.
//
// Ids are never handed out twice during a run. Slot 0 of the four target
// slots is the render target itself; a set on it pushes the viewport, the
// view area, the hand-set projection flag and the four targets, and its
// reset pops them back. Slots 1 to 3 attach extra colour targets.
//
// The surface built-ins are thin wrappers over these operations; the room
// drawing uses them for the application surface.
//
// Main thread only, with the OpenGL context current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TBitmap;

// The application surface's id while it does not exist (the pattern
// 0xFEEEDEAD).
constexpr int32_t kSurfaceApplicationNone = int32_t(0xFEEEDEADu);

// The application surface the room drawing draws into: its id
// (kApplicationSurfaceNone, the same marker, while none exists), its size,
// the size application_surface_enable asked for (-1 unset), a resize
// surface_resize asked for and the frame carries out, and its flags:
// enabled (application_surface_enable), in effect (the enabled flag as the
// last DrawRoom took it) and drawn into the window
// (application_surface_draw_enable). The room drawing keeps it and
// ApplicationSurface_Reset (Room_Draw.h) puts it back to its start.
constexpr int32_t kApplicationSurfaceNone = kSurfaceApplicationNone;
struct SApplicationSurface {
    int32_t id;
    int32_t width;
    int32_t height;
    bool enabled;
    bool inEffect;
    bool drawEnabled = true;
    int32_t requestedWidth = -1;
    int32_t requestedHeight = -1;
    bool resizePending = false;
    int32_t pendingWidth = 0;
    int32_t pendingHeight = 0;
};
extern SApplicationSurface ApplicationSurface;

// The largest width and height surface_resize accepts.
constexpr int32_t kSurfaceResizeLimit = 8192;

// The runtime error of a surface built-in (and of Surface_DrawPart) given
// an id that names no surface.
constexpr const char* kSurfaceMissingMessage = "Trying to use non-existing surface.";

// Records come zero-filled from the memory manager.
struct CSurface {
    int32_t id;
    int32_t textureId;   // in the texture table; -1 released
    int32_t width;       // as asked for; the texture may be larger
    int32_t height;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;
};

// What the surface code needs of the room module, which sits above it and
// installs this at its start: the view setter of newer-format games, the
// GUI projection, whether the GUI events are drawing, and where the
// application surface's id and recorded size are kept (the room points
// them at ApplicationSurface's fields), which the surface code keeps up to
// date as that surface is made, released and freed. A null entry leaves
// the surface code on its own: views through the device's view area, no
// GUI pass, and an application surface of its own that never exists.
struct SSurfaceRoomCalls {
    void (*setViewProjection)(float x, float y, float w, float h, float angle) = nullptr;
    void (*setGUIProjection)() = nullptr;
    bool (*drawingGUI)() = nullptr;
    // The view area the last applied camera set (left, top, width, height,
    // angle): what a newer-format game's view goes back to.
    void (*getViewArea)(float out[5]) = nullptr;
    int32_t* applicationId = nullptr;
    int32_t* applicationWidth = nullptr;
    int32_t* applicationHeight = nullptr;
};
void Surface_InstallRoomCalls(const SSurfaceRoomCalls& calls);

CSurface* Surface_Get(int32_t id);
bool Surface_Exists(int32_t id);
// A new surface (id < 0) or a new texture for the released surface id;
// the id, or -1 when no texture could be made. A width or height below 1
// or past Surface_SizeAllowed makes none; a record that gets no
// texture is removed.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
// As Surface_Create in one of the texture table's extra formats (kinds 1
// and 2; any other kind the default).
int32_t Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t formatKind);
// Whether a size can become a surface's texture: 1 to the device's largest
// texture each way, and no larger than it can draw into.
bool Surface_SizeAllowed(int32_t width, int32_t height);
bool Surface_ReleaseTexture(int32_t id);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
// The application surface is freed only when forced.
void Surface_Free(int32_t id, bool force);
// Every surface freed; the application surface's id becomes the none
// marker (device reset, shutdown).
void Surface_FreeAll();
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int64_t Surface_GetTexture(int32_t id);

bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
// Words held by the target stack (14 a slot-0 set); 0 when balanced.
int32_t Surface_StackDepth();
// The surface bound in a slot, -1 none.
int32_t Surface_GetTarget(int32_t slot);

// Drawing a surface's texture, origin at its top-left corner, angles in
// degrees. A missing surface draws nothing; only DrawPart reports it
// (kSurfaceMissingMessage) and answers false.
void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                     float alpha);
// Nothing unless the size and the surface's size are positive.
void Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha);
bool Surface_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x,
                      float y, float xscale, float yscale, float alpha);
void Surface_DrawGeneral(int32_t id, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR, uint32_t colourBL,
                         float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, float alpha);
// Tiles over the region (left, top, width, height).
void Surface_DrawTiled(int32_t id, bool horizontal, bool vertical, uint32_t colour, float x, float y, float xscale,
                       float yscale, float left, float top, float width, float height, float alpha);

// The rectangle of the surface as a new bitmap the caller frees
// (TBitmap_Free), or null: while the device is not initialised, for a
// missing surface or texture, or an empty rectangle. A rectangle reaching
// outside the texture says so on the debug console; what lies outside
// reads as transparent black.
TBitmap* Surface_ReadBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// surface_depth_disable's setting, off at start. The GL layer gives every
// render target its depth buffer whatever it says.
void Surface_SetDepthDisabled(bool disabled);
bool Surface_GetDepthDisabled();

// The debugger's view of the table: the counter the next id starts from,
// and every surface's id in ascending order.
int32_t Surface_IdCounter();
std::vector<int32_t> Surface_Ids();

// The table emptied without touching OpenGL, the counter, the stack and
// the depth setting back to their start (module reset).
void Surface_Reset();
