// What the rooms ask of the modules above them, which install it at
// start-up: the physics module's worlds and bodies (Room_SetPhysicsHooks),
// and how an element kind another module owns draws (the particle systems,
// Layer_RegisterElementKind); and the handlers the rooms install in the
// modules below them (Room_InstallHandlers).
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsWorld;
class CRoom;
struct CLayerElement;

// ---------------------------------------------------------------- physics

// The world of a room whose settings ask for one (null when the settings
// are refused), a copy of a world and its deletion, and an instance's body
// in a room's world, made when its object uses physics and deleted. The
// physics module installs them at start-up (Physics_InstallRoomHooks);
// until then, and for any entry left null, no room gets a world and no
// instance a body.
struct SRoomPhysicsHooks {
    CPhysicsWorld* (*createWorld)(const CRoom& room);
    CPhysicsWorld* (*copyWorld)(const CPhysicsWorld& source);
    void (*destroyWorld)(CPhysicsWorld* world);
    void (*createBody)(CInstance* instance, CRoom* room);
    void (*deleteBody)(CInstance* instance, CRoom* room);
};
// The hooks in force; every entry is callable.
extern SRoomPhysicsHooks Room_PhysicsHooks;
// Installs the hooks; the rooms' resets keep them.
void Room_SetPhysicsHooks(const SRoomPhysicsHooks& hooks);

// ------------------------------------------------------- element kinds

// A kind of layer element whose items a module above the rooms owns (the
// particle systems): how an element of it draws on its layer and, for
// rooms without layers, how the kind's automatically drawn items merge by
// depth with the instances and tiles: the largest depth, then the largest
// below a depth (kLayerDepthNone when none is left; depths at or below it
// count as none), and drawing the items at a depth. The owning module
// registers its kind at start-up; until then, and for any entry left null,
// the kind draws nothing and has no depths.
constexpr float kLayerDepthNone = -1e9f;
struct SLayerElementKind {
    void (*draw)(CLayerElement* element);
    float (*maxDepth)();
    float (*nextDepthBelow)(float depth);
    void (*drawAtDepth)(float depth);
};
// Registers the kind's handlers (the kinds of Room_Layers.h); Layer_Reset
// and Layer_Shutdown keep them.
void Layer_RegisterElementKind(int32_t kind, const SLayerElementKind& handlers);
// The kind's handlers, every entry callable (an unknown kind's draw
// nothing).
const SLayerElementKind& Layer_ElementKind(int32_t kind);

// --------------------------------------------------- handlers below

// Installs the skeletons' event handler (Skeleton_SetEventHandler: the
// instance being drawn, CurrentDrawInstance, and its Other events performed
// on itself) and the frame clock's reader of the current room's speed
// (FrameClock_SetRoomSpeedReader). Start-up calls it before any room runs.
void Room_InstallHandlers();
