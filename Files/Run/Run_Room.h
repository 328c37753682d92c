// The running room and the moves between rooms: starting and ending a
// room, switching rooms, and starting and ending the game as a whole.
//
// Run_Rooms holds the running copies of the rooms, one slot per room
// index. A slot is empty until its room is entered and keeps the copy of
// a persistent room between visits; StartGame empties every slot, so the
// first room of a game always gets a new copy.
//
// Persistent instances live between two rooms only as the copies in
// Run_CarriedInstances: EndRoom makes a copy of each (with its id) and
// destroys the instance; StartRoom puts the copies back into the next room
// and frees them.
//
// Main thread only.
#pragma once

#include <cstdint>

// The running room itself (Run_CurrentRoom) is world state, below the loop
// (Room/Room_State.h); the room moves' callers see it through this header.
#include "Room/Room_State.h"

class CInstance;
class CRoom;

// The running room copies and their number of slots.
extern CRoom** Run_Rooms;
extern int32_t Run_RoomsLength;

// Copies of the persistent instances of the room being left, waiting for
// the next room; in no object list and not in InstanceIdMap.
extern CInstance** Run_CarriedInstances;
extern int32_t Run_CarriedCount;
extern int32_t Run_CarriedCapacity;

// Called right after the first room's creation code when the runner runs
// headless ("-headless"); the default flushes the consoles and ends the
// program with status 0. Tests replace it to observe the exit.
typedef void (*TRunHeadlessExit)();
extern TRunHeadlessExit Run_HeadlessExit;
void Run_DefaultHeadlessExit();

// Makes room r current: its running copy (new, or the kept copy of a
// persistent room), the carried instances put back, then the creation
// events: for a new copy each placed instance in placement order gets
// Pre-Create, its pre-creation code, Create and its creation code; then
// Game Start (gameStart only); then the room's creation code (new copy
// only); then Room Start.
void StartRoom(int32_t room, bool gameStart);
// The game's first room of the room order, started as the game's start.
void Run_StartFirstRoom();
// Leaves the current room: Room End (and, when the game is ending, Clean Up
// of the persistent instances and Game End), persistent instances carried
// out, and the copy kept (persistent room) or deleted.
void EndRoom(bool gameEnding);
// EndRoom(false), then StartRoom(room, false). The sanitizer build then
// checks Run_ValidateRooms and stops the program when it fails.
void SwitchRoom(int32_t room);
// What the room switches keep: each instance is at most once in its
// object's list and in the id map (under its own id); object lists hold
// only active instances of the current room; a room copy that is away has
// no instance in either.
bool Run_ValidateRooms();
// Resets the game-wide state and starts the first room of the room order;
// a room change requested while it starts is followed at once. Nothing is
// started when the extensions' initialisation fails.
void StartGame();
// Ends the room with Game End, deletes every room copy and, when the
// extensions' final functions succeed, resets cursor, sound, drawing state
// and collision tree.
void EndGame();
// Sets the number of slots. Growing keeps the entries and adds empty ones,
// shrinking deletes the copies beyond the new length, and
// 0 deletes every room copy still held and frees the array. Without memory
// to grow the array stays as it was.
void RoomArray_SetLength(int32_t length);
// Deletes every carried copy; the list ends empty with its block freed.
void Run_FreeCarriedInstances();
