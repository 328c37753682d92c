// The current room's speed in frames per second, for the modules below the
// rooms that count by it (sound fades, skeleton animation). The room module
// installs the reader at start-up (Room_InstallHandlers, Room/Room_Hooks.h):
// a copy of the speed kept here would have to follow every change of the
// current room and of its speed.
//
// Main thread only.
#pragma once

#include <cstdint>

// The speed; false without a room, and until a reader is installed.
bool FrameClock_RoomSpeed(int32_t* speed);
// Installs the reader; null uninstalls it.
void FrameClock_SetRoomSpeedReader(bool (*reader)(int32_t* speed));
