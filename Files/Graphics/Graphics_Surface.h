// Surfaces: textures that drawing can be sent into, kept by id, and the
// stack of targets that surface_set_target and surface_reset_target walk.
//
// Ids are never handed out twice during a run. Slot 0 of the four target
// slots is the render target itself; a set on it pushes the viewport, the
// view area, the hand-set projection flag and the four targets, and its
// reset pops them back. Slots 1 to 3 attach extra colour targets.
//
// So far the operations the room drawing needs for the application
// surface; the surface built-ins extend them.
//
// Main thread only, with the OpenGL context current.
#pragma once

#include <cstddef>
#include <cstdint>

// The application surface's id while it does not exist (the pattern
// 0xFEEEDEAD).
constexpr int32_t kSurfaceApplicationNone = int32_t(0xFEEEDEADu);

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
// GUI projection, whether the GUI events are drawing, and the application
// surface's id and recorded size, which the room drawing owns and the
// surface code keeps up to date as that surface is made, released and
// freed. A null entry leaves the surface code on its own: views through
// the device's view area, no GUI pass, and an application surface of its
// own that never exists.
struct SSurfaceRoomCalls {
    void (*setViewProjection)(float x, float y, float w, float h, float angle) = nullptr;
    void (*setGUIProjection)() = nullptr;
    bool (*drawingGUI)() = nullptr;
    int32_t* applicationId = nullptr;
    int32_t* applicationWidth = nullptr;
    int32_t* applicationHeight = nullptr;
};
void Surface_InstallRoomCalls(const SSurfaceRoomCalls& calls);

CSurface* Surface_Get(int32_t id);
bool Surface_Exists(int32_t id);
// A new surface (id < 0) or a new texture for the released surface id;
// the id, or -1 when no texture could be made.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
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

// Nothing unless the size and the surface's size are positive.
void Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha);

// The table emptied without touching OpenGL, the counter and the stack
// back to their start (module reset).
void Surface_Reset();
