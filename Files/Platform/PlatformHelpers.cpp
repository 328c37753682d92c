/*
 * Copies environment variables into memory-manager blocks and answers fixed values for the other
 * queries, keeping no state between calls.
 */
#include "Platform/PlatformHelpers.h"

#include "Platform/MemoryManager.h"

#include <bit>
#include <cstdlib>
#include <cstring>

// Data is written in the machine's order and read back as little-endian.
static_assert(std::endian::native == std::endian::little, "the runner assumes a little-endian machine");

void Platform_InitHelpers() {}

void Platform_ShutdownHelpers() {}

char* Platform_GetEnvironmentVariable(const char* name)
{
    // The null test comes first because getenv must not be given a null name.
    const char* value = name != nullptr ? getenv(name) : nullptr;
    if (value == nullptr) return nullptr;
    // The terminator is counted, so "abc" takes 4 bytes and a variable set to the empty text takes
    // 1. That keeps it distinct from an unset one, which answers null.
    size_t size = strlen(value) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    // A failed allocation also answers null, so callers cannot tell it from an unset variable.
    if (copy != nullptr) memcpy(copy, value, size);
    return copy;
}

char* Platform_GetTempDirectory() { return nullptr; }

bool Platform_IsBigEndian() { return false; }

int32_t Platform_ExecuteShell(const char*) { return 0; }

int32_t Platform_ExecuteProgram(const char*) { return 0; }

// ------------------------------------------------------------- audio CD ---

void CD_Init() {}
bool CD_Present() { return true; }
int32_t CD_GetNumber() { return 0; }
bool CD_IsPlaying() { return false; }
bool CD_IsPaused() { return false; }
int32_t CD_GetTrack() { return 0; }
int32_t CD_GetLength() { return 0; }
int32_t CD_GetTrackLength(int32_t) { return 0; }
int32_t CD_GetPosition() { return 0; }
int32_t CD_GetTrackPosition() { return 0; }
void CD_Play(int32_t, int32_t) {}
void CD_Stop() {}
void CD_Pause() {}
void CD_Resume() {}
void CD_SetPosition(int32_t) {}
void CD_SetTrackPosition(int32_t) {}
void CD_OpenDoor() {}
void CD_CloseDoor() {}
