// The physics module's side of the rooms: installs the rooms' physics
// hooks (Room_SetPhysicsHooks, Room/Room_Hooks.h), which make a room's
// world from its settings, copy and delete it, and make an instance's body
// from its object's shape and material and delete it.
#pragma once

// Start-up calls it before any room is read.
void Physics_InstallRoomHooks();
