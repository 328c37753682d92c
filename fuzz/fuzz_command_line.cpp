// The command line: the input's text up to its first zero byte is parsed
// as a command line (Runner_ParseCommandLine), and the texts after each
// zero byte are names handed to the writers of command lines: the joined
// process arguments (Runner_JoinArguments) and the restart builder
// (Runner_PrepareRestart) for a chained game with or without a game to
// return to, and for the return itself. A writer may refuse a name; a line
// it writes must be read back by the parser as exactly the tokens it wrote.
// The command-line state, the restart state and the console settings the
// options change are put back after each input.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "FuzzSupport.h"

namespace {

int32_t s_sleepMargin = 0;

std::vector<std::string> Split(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) parts.emplace_back();
        else parts.back() += char(data[i]);
    }
    return parts;
}

char* Copy(const std::string& text) { return String_Duplicate(text.c_str()); }

void CheckTokensKept()
{
    const int32_t count = Runner_ParameterCount();
    if (count < 0 || count > kRunnerMaxTokens) Fuzz_Fail("%d tokens kept", count);
    for (int32_t i = 0; i < count; ++i) {
        const char* token = Runner_ParameterString(i);
        if (token == nullptr || strlen(token) >= size_t(kRunnerTokenBufferSize)) Fuzz_Fail("token %d is broken", i);
    }
}

// Parses the line and compares the tokens kept with the expected ones (as
// many as the token list keeps).
void ExpectTokens(const char* line, const std::vector<std::string>& expected, const char* writer)
{
    Runner_ParseCommandLine(line);
    const size_t kept = expected.size() < size_t(kRunnerMaxTokens) ? expected.size() : size_t(kRunnerMaxTokens);
    if (size_t(Runner_ParameterCount()) != kept)
        Fuzz_Fail("%s wrote %zu tokens that read back as %d: %s", writer, kept, Runner_ParameterCount(), line);
    for (size_t i = 0; i < kept; ++i)
        if (expected[i] != Runner_ParameterString(int32_t(i)))
            Fuzz_Fail("%s wrote token %zu as \"%s\", read back as \"%s\"", writer, i, expected[i].c_str(),
                      Runner_ParameterString(int32_t(i)));
}

void Join(const std::vector<std::string>& names)
{
    std::vector<char*> arguments;
    for (const std::string& name : names) arguments.push_back(const_cast<char*>(name.c_str()));
    std::string line;
    if (Runner_JoinArguments(int32_t(arguments.size()), arguments.data(), 0, &line))
        ExpectTokens(line.c_str(), names, "Runner_JoinArguments");
    else if (!line.empty())
        Fuzz_Fail("a refused join changed the line");
}

void ResetRestart()
{
    for (char** name : {&Runner_PendingGame, &Runner_PendingExitGame, &Runner_PendingSaveFolder, &Runner_CommandLine}) {
        MemoryManager_Free(*name);
        *name = nullptr;
    }
    Runner_RestartPending = false;
    Run_ChainedGame = false;
    Error_Quitting = false;
}

// Prepares a restart with the names set by the caller; when a line was
// written it must read back as the expected tokens.
void Restart(const std::vector<std::string>& expected)
{
    Runner_PrepareRestart();
    if (Runner_CommandLine != nullptr) {
        if (!Runner_RestartPending) Fuzz_Fail("a restart line was written with no restart pending");
        ExpectTokens(Runner_CommandLine, expected, "Runner_PrepareRestart");
        Fuzz_QuietConsoles();
    } else if (Runner_RestartPending) {
        Fuzz_Fail("a restart is pending without a line");
    }
    ResetRestart();
    Runner_ResetCommandLine();
}

void Reset()
{
    ResetRestart();
    Runner_ResetCommandLine();
    Timing_SetSleepMargin(s_sleepMargin);
    Platform_MarkFoldersStale();
    Fuzz_QuietConsoles();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    s_sleepMargin = Timing_GetSleepMargin();
    Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Split(data, size);
    Runner_ParseCommandLine(parts[0].c_str());
    CheckTokensKept();
    Reset();

    const std::vector<std::string> names(parts.begin() + 1, parts.end());
    Join(names);
    Reset();
    if (names.empty()) return 0;

    Runner_PendingGame = Copy(names[0]);
    if (names.size() > 1) Runner_PendingExitGame = Copy(names[1]);
    if (names.size() > 1) Restart({"-game", names[0], "-exit", names[1]});
    else Restart({"-game", names[0]});

    Runner_ExitGame = Copy(names[0]);
    Restart({"-game", names[0]});
    Reset();
    return 0;
}
