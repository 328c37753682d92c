// The frame loop's run state that other modules request changes through.
//
// So far only the pending room change and the chained-game flag, which the
// error report sets and reads; pacing and the frame step come with the main
// loop.
#pragma once

#include <cstdint>

// Pending room-change codes; 0 and up name the room to go to.
constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEndGame = -100;
constexpr int32_t kRoomChangeRestartGame = -200;
constexpr int32_t kRoomChangeQuit = -400;

// The room change the main loop makes after the current frame;
// kRoomChangeNone at start.
extern int32_t Run_PendingRoom;

// Set while the running game was started by another game: errors that would
// end the process end only this game, and the runner returns to the game
// that started it. Set and cleared by the start-up sequence.
extern bool Run_ChainedGame;

// Requests the end of the game (kRoomChangeEndGame) and returns at once; the
// main loop acts on it after the frame.
void Fast_GameEnd();
