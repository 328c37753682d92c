// Saving the running game and loading it back.
//
// A save is written at once. A load is only queued (game_load,
// game_load_buffer) and applied first thing in the next frame step, so game
// code never sees the state change in the middle of a frame.
//
// Format (version kSaveFormatVersion), little-endian, no padding: the
// header (version, game id, current room, pending room change, transition
// kind, score and its flags and caption, lives, health, cursor, frame
// count, draw switch), the global section (Variable/Variable_Saved.h), the
// cameras, the room count with the next instance and tile ids, one block
// per room slot (an s32 presence flag, then the room with its instances,
// Base/Instance.h), and the virtual buttons (IO/IO_VirtualKeys.h).
//
// A load is read whole into a staging state and checked (room index in
// range, every count within the bytes left, stored values only of plain
// data kinds) before any of it replaces the running game: a load that
// fails leaves the game exactly as it was. Main thread only.
#pragma once

#include <cstdint>

#include "Buffer/IBuffer.h"
// The checked field reads and writes every saved record uses
// (Run_WriteS32, SSaveFieldReader, ...) sit with the buffers; the save's
// callers see them through this header.
#include "Buffer/SaveFields.h"

constexpr int32_t kSaveFormatVersion = 851;
// Initial size of the growing buffer a file save is written into.
constexpr int32_t kSaveBufferSize = 131072;

// Writes the save at the buffer slot's position (game_save_buffer); false
// when the slot holds no buffer or a write did not fit.
bool Run_WriteSave(int32_t bufferSlot);
// Writes the save into a buffer (true when everything fitted).
bool Run_WriteSaveTo(IBuffer* buffer);
// game_save: writes the save to the name's place in the save area, through
// a temporary file beside it that is synced to disk before it replaces the
// old save, so a failed write, a killed process or a crash leaves the old
// save or the new one whole, never a mix. False, with a line on the error
// console, when the file could not be written.
bool Run_SaveGame(const char* file);
// One load is queued at a time: while one waits, a further game_load or
// game_load_buffer is refused with a warning and the first stays queued.
//
// game_load: reads the file (the save area first, then the game's folder)
// into a new buffer and queues it. False when nothing was queued.
bool Run_LoadGame(const char* file);
// game_load_buffer: queues the slot's buffer, which stays the game's.
bool Run_QueueLoadFromBuffer(int32_t bufferSlot);
// Applies the queued load, if any, at the start of a frame step: true
// when a load was applied, false when none was queued or it failed.
bool Run_ApplyQueuedLoad();
// The version word of the last save header read.
int32_t Run_GetLoadedSaveVersion();
// Drops a queued load without applying it (game end, tests).
void Run_ClearQueuedLoad();
