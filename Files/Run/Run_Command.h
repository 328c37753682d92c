// Run commands: the engine operations behind the instance, room and game
// built-ins. They create, destroy and change instances with their events,
// request room changes and the end or restart of the game, and save the
// screen. Room changes and game ends are only requested here, through
// Run_PendingRoom; the main loop makes them after the frame.
//
// The module also owns the game-wide values the older built-ins read and
// write (score, lives, health, their captions and display flags, the cursor
// sprite) and saved games store.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
// The cursor sprite is drawn by the room drawing, which keeps it
// (Room/Room_Draw.h); the running room and the destroy command are world
// state (Room/Room_State.h). Both are seen through this header.
#include "Room/Room_Draw.h"
#include "Room/Room_State.h"

class CInstance;
class CRoom;

// ------------------------------------------------------ game-wide values ---

extern int32_t Run_GameId;
extern int32_t Run_Score;
extern int32_t Run_Lives;
extern int32_t Run_TransitionKind;
extern double Run_Health;
extern bool Run_ShowScore;
// Set once game code has written show_score.
extern bool Run_ShowScoreAssigned;
extern bool Run_ShowLives;
extern bool Run_ShowHealth;
// Captions of the window's score, lives and health display; null is unset
// (reads as the empty text). Each holds one reference.
extern RefCountedString* Run_CaptionScore;
extern RefCountedString* Run_CaptionLives;
extern RefCountedString* Run_CaptionHealth;

// Module initialisation: every game-wide value and the frame loop's counters
// and switches back to their initial values, and the application-surface
// state reset.
void Run_ResetGameState();
// Engine stop: releases the captions, the data file name and the
// working-directory text, clears the game id, resets the application-surface
// state and frees the global object.
void Run_FreeGameState();
// Program start: an empty room array and the game timing source on real
// time.
void Run_CommandStaticInit();

// ------------------------------------------------------------- instances ---
// A creation performs Pre-Create and then Create on the new instance (self
// and other both the instance). A missing object is reported and nothing is
// created. Each answers the new instance or null.

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
CInstance* Command_CreateInstanceAtDepth(int32_t objectIndex, int32_t depth, float x, float y);
// Null, with a line on the error console, when no layer has the id.
CInstance* Command_CreateInstanceOnLayer(int32_t objectIndex, int32_t layerId, float x, float y);
// A fatal error when no layer has the name.
CInstance* Command_CreateInstanceOnNamedLayer(int32_t objectIndex, const char* layerName, float x, float y);

// Command_DestroyInstance, the destroy the world itself also uses, is in
// Room/Room_State.h.
// Destroys every active instance whose shape contains the point.
void Command_DestroyAtPosition(float x, float y);
// instance_change. With events: Destroy and Clean Up (unless its destroy
// has begun), the change, then Pre-Create and Create. Changing into the
// object the instance already has does nothing.
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents);
// Changes every active instance whose shape contains the point.
void Command_ChangeAtPosition(int32_t objectIndex, bool performEvents, float x, float y);
// True when an instance of the target (object index, instance id or all)
// lies at the point.
bool Command_PositionMeeting(int32_t target, float x, float y);
void Command_SetSprite(CInstance* instance, int32_t spriteIndex);

// --------------------------------------------------------- rooms and game ---
// Each only sets Run_PendingRoom. A room that does not exist, and moving
// before the first or after the last room of the room order, are fatal
// errors that request quitting instead.

void Command_GotoRoom(int32_t room);
void Command_GotoPreviousRoom();
void Command_GotoNextRoom();
void Command_RestartRoom();
void Command_EndGame();
void Command_RestartGame();

// Makes the room the running one (Run_CurrentRoom).
void Run_SetCurrentRoom(CRoom* room);

// ------------------------------------------------------------------ files ---

// Writes the window's picture as a PNG file. False, after a runtime error,
// for a null or empty name; false when the picture could not be read back
// or written.
bool Command_SaveScreen(const char* fileName);
