// Environment and platform helpers, and the stand-ins for features this
// platform does not have: running other programs, a temporary-files
// directory and the audio CD.
#pragma once

#include <cstdint>

// Start-up and shut-down of the module, in the runner's module order; there
// is nothing to prepare or release.
void Platform_InitHelpers();
void Platform_ShutdownHelpers();

// A copy of the variable's value (a memory-manager block the caller frees),
// or null when it is not set or the name is null.
char* Platform_GetEnvironmentVariable(const char* name);

// A copy of the temporary-files directory text. Nothing sets that text on
// this platform: null, so `temp_directory` reads as the empty string.
char* Platform_GetTempDirectory();

// False: vertex and buffer data are never byte-swapped.
bool Platform_IsBigEndian();

// Other programs are never started: both do nothing and answer 0.
int32_t Platform_ExecuteShell(const char* command);
int32_t Platform_ExecuteProgram(const char* program);

// ------------------------------------------------------------- audio CD ---
// This platform has no audio CD. The built-ins (and the matching CD
// actions) still run: the drive reports itself present, every query reads
// as stopped at position 0, and every command does nothing.
void CD_Init();
bool CD_Present();
int32_t CD_GetNumber();
bool CD_IsPlaying();
bool CD_IsPaused();
int32_t CD_GetTrack();
int32_t CD_GetLength();
int32_t CD_GetTrackLength(int32_t track);
int32_t CD_GetPosition();
int32_t CD_GetTrackPosition();
void CD_Play(int32_t firstTrack, int32_t lastTrack);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t position);
void CD_SetTrackPosition(int32_t position);
void CD_OpenDoor();
void CD_CloseDoor();
