/*
 * Keeps the run's switches, the pending room request and the command-line tokens as process-wide
 * state without a lock. The switches are plain globals, so a change takes effect at the next read
 * and nothing is notified. Tokens are copied in one by one and stay readable by index until they
 * are cleared. Message pumping and quitting go through installed function pointers, so callers
 * need not know who provides them.
 */
#include "Support/RunSwitches.h"

#include <cstring>

#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"

bool Run_NewFormat = false;
bool CollisionTreeEnabled = false;
bool CollisionRoundBBox = false;

void RunSwitches_Reset()
{
    // Only these three return to their defaults; the command-line switches and the pending room
    // keep their values.
    Run_NewFormat = false;
    CollisionTreeEnabled = false;
    CollisionRoundBBox = false;
}

// ----------------------------------------------- the room-change request

int32_t Run_PendingRoom = kRoomChangeNone;
bool Run_ChainedGame = false;

void Fast_GameEnd()
{
    // Merely records the request, replacing any room change already pending.
    Run_PendingRoom = kRoomChangeEndGame;
}

// ---------------------------------------------------------- the command line

// The platform layer holds the path, since the game folder is computed
// from it; the command line names it.
char*& GameDataPath = Platform_GameDataPath;
char* Runner_ExitGame = nullptr;
char* Runner_RecordPlaybackFile = nullptr;
char* Runner_ProfileDumpFile = nullptr;
char* Runner_ScreenshotFile = nullptr;
int32_t Runner_ProfileDumpInterval = 0;
char* Runner_LaunchArgs = nullptr;

bool Runner_DebugMode = false;
bool Runner_ScriptTrace = false;
bool VMTraceEnabled = false;
bool Runner_NativeCallsSkipped = false;
bool Runner_ShowErrors = true;
bool Runner_VMEnabled = true;
bool AudioDisabled = false;
bool Runner_InAWindow = false;
bool Runner_RecordInput = false;
bool Runner_PlaybackInput = false;
bool SteamMode = false;
bool Runner_ClearByQuad = false;
bool Runner_NetworkDebug = false;
bool Runner_Headless = false;

bool RunnerChecksEnabled = true;
bool Runner_FirstRun = true;

// ------------------------------------------------------------ parameters

namespace {

// Memory-manager copies of the tokens read since the last parse began.
char* s_tokens[kRunnerMaxTokens];
int32_t s_tokenCount = 0;

} // namespace

int32_t Runner_ParameterCount()
{
    return s_tokenCount;
}

const char* Runner_ParameterString(int32_t index)
{
    // With 3 tokens, indexes 0 to 2 answer text, while -1 and 3 answer null.
    return index >= 0 && index < s_tokenCount ? s_tokens[index] : nullptr;
}

void Runner_KeepParameter(const char* token)
{
    if (s_tokenCount >= kRunnerMaxTokens) return;
    const size_t length = strlen(token);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return;
    memcpy(copy, token, length + 1);
    // Counted only once the copy exists, so every slot below the count holds an owned string.
    s_tokens[s_tokenCount++] = copy;
}

void Runner_ClearParameters()
{
    for (int32_t i = 0; i < s_tokenCount; ++i) MemoryManager_Free(s_tokens[i]);
    // The slots still hold freed pointers; the zero count keeps them from being read or freed
    // again.
    s_tokenCount = 0;
}

// ------------------------------------------------------- the shell's hooks

namespace {

void (*s_messagePump)() = nullptr;
void (*s_quitHook)() = nullptr;

} // namespace

void Runner_SetMessagePump(void (*pump)())
{
    s_messagePump = pump;
}

void Runner_SetQuitHook(void (*quit)())
{
    s_quitHook = quit;
}

void Runner_ProcessMessages()
{
    // Does nothing until a pump is installed.
    if (s_messagePump != nullptr) s_messagePump();
}

void Runner_QuitHook()
{
    if (s_quitHook != nullptr) s_quitHook();
}
