#include "Platform/Console.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "Platform/MemoryManager.h"

bool Console_OutputLog = false;
char* Console_OutputLogFile = nullptr;
bool Console_DebugOutputLog = false;
char* Console_DebugOutputLogFile = nullptr;
bool Console_Headless = false;
bool Console_Quiet = false;

namespace {

// The debugger's copy of every line (Console_SetMirror): both set or both
// null. Atomic because any thread may log while start-up or a test's
// reset sets them.
std::atomic<void (*)(const char* line)> s_mirrorAppend{nullptr};
std::atomic<bool (*)()> s_mirrorConnected{nullptr};

// The console objects never hold state that needs building at run time, so
// they exist before any static constructor of another file can log.
constinit TConsole s_logConsole(true);
constinit TConsole s_errorConsole(true, true);
constinit TConsole s_silentLogConsole(false);
constinit DummyConsole s_dummyConsole;

// One collector at a time formats here; see the header on threads.
char s_errStreamScratch[kErrStreamScratchSize];

void AppendToLog(bool enabled, const char* fileName, const char* line)
{
    if (!enabled || fileName == nullptr) return;
    FILE* file = fopen(fileName, "a+");
    if (file == nullptr) return;
    fprintf(file, "%s", line);
    fclose(file);
}

// The run's log file under a quiet terminal, and the text that waits for
// it. Consoles log from several threads; these two are the only console
// state that changes after start-up, so they alone take a lock.
// Routine scopes open on this thread (CConsoleRoutineScope).
thread_local int32_t s_routineScopes = 0;

std::mutex s_runLogLock;
std::string s_runLogFile;
std::string s_runLogPending;
// Held open for the run, so that a line costs a write and a flush.
FILE* s_runLog = nullptr;

void AppendToRunLog(const char* line)
{
    std::lock_guard<std::mutex> lock(s_runLogLock);
    if (s_runLog != nullptr) {
        fputs(line, s_runLog);
        fflush(s_runLog);
        return;
    }
    const size_t length = strlen(line);
    if (s_runLogPending.size() + length <= size_t(kConsolePendingLogSize)) s_runLogPending += line;
}

}  // namespace

tagIConsole* DebugConsole = &s_logConsole;
tagIConsole* ErrorConsole = &s_errorConsole;
tagIConsole* SilentConsole = &s_dummyConsole;

// ---------------------------------------------------------- log console ---

void TConsole::Output(const char* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const bool quietTerminal = Console_Headless || Console_Quiet;
    const bool routine = Console_Quiet && s_routineScopes > 0;
    if (!quietTerminal || (m_errors && !routine)) {
        va_list printArgs;
        va_copy(printArgs, args);
        vfprintf(quietTerminal ? stderr : stdout, format, printArgs);
        va_end(printArgs);
    }
    char line[kConsoleLineSize];
    if (vsnprintf(line, sizeof line, format, args) < 0) line[0] = '\0';
    va_end(args);
    fflush(stdout);

    void (*const mirror)(const char*) = s_mirrorAppend.load(std::memory_order_relaxed);
    bool (*const mirrorConnected)() = s_mirrorConnected.load(std::memory_order_relaxed);
    if (mirror != nullptr && mirrorConnected != nullptr && mirrorConnected()) mirror(line);
    const bool namedLog = m_debugOutput ? Console_DebugOutputLog && Console_DebugOutputLogFile != nullptr
                                        : Console_OutputLog && Console_OutputLogFile != nullptr;
    if (m_debugOutput) {
        AppendToLog(Console_DebugOutputLog, Console_DebugOutputLogFile, line);
    } else {
        AppendToLog(Console_OutputLog, Console_OutputLogFile, line);
    }
    if (Console_Quiet && !namedLog) AppendToRunLog(line);
}

void Console_SetRunLogFile(const char* path)
{
    if (path == nullptr || path[0] == '\0') return;
    std::lock_guard<std::mutex> lock(s_runLogLock);
    // The log lies in the save area, where a game writes files: a link
    // planted under its name is not followed.
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return;
    FILE* file = fdopen(descriptor, "w");
    if (file == nullptr) {
        close(descriptor);
        return;
    }
    fwrite(s_runLogPending.data(), 1, s_runLogPending.size(), file);
    fflush(file);
    if (s_runLog != nullptr) fclose(s_runLog);
    s_runLog = file;
    s_runLogPending.clear();
    s_runLogPending.shrink_to_fit();
    s_runLogFile = path;
}

const char* Console_RunLogFile()
{
    std::lock_guard<std::mutex> lock(s_runLogLock);
    return s_runLogFile.empty() ? nullptr : s_runLogFile.c_str();
}

CConsoleRoutineScope::CConsoleRoutineScope()
{
    ++s_routineScopes;
}

CConsoleRoutineScope::~CConsoleRoutineScope()
{
    --s_routineScopes;
}

void Console_ClearRunLog()
{
    std::lock_guard<std::mutex> lock(s_runLogLock);
    if (s_runLog != nullptr) fclose(s_runLog);
    s_runLog = nullptr;
    s_runLogFile.clear();
    s_runLogPending.clear();
}

void Console_Notice(const char* format, ...)
{
    if (format == nullptr) return;
    char line[kConsoleLineSize];
    va_list args;
    va_start(args, format);
    if (vsnprintf(line, sizeof line, format, args) < 0) line[0] = '\0';
    va_end(args);
    if (Console_Quiet && !Console_Headless) {
        fputs(line, stdout);
        fflush(stdout);
    }
    DebugConsole->Output("%s", line);
}

void Console_ShowSilentText()
{
    SilentConsole = &s_silentLogConsole;
}

void Skeleton_ReportError(const char* text)
{
    DebugConsole->Output("Skeleton Error:%s\n", text != nullptr ? text : "");
}

// -------------------------------------------------------- text collector ---

TErrStreamConsole::TErrStreamConsole()
    : m_text(static_cast<char*>(MemoryManager_Alloc(kErrStreamInitialCapacity, __FILE__, __LINE__, true)))
    , m_capacity(m_text != nullptr ? kErrStreamInitialCapacity : 0)
    , m_length(0)
{
}

TErrStreamConsole::~TErrStreamConsole()
{
    MemoryManager_Free(m_text);
}

bool TErrStreamConsole::MakeRoom(int32_t added)
{
    if (m_text != nullptr && int64_t(m_length) + added + 2 < m_capacity) return true;
    // Growing by the new text plus a fixed step keeps reallocation rare
    // while a report appends many short lines.
    int64_t capacity = int64_t(added) + m_capacity + 1024;
    if (capacity > INT32_MAX) return false;
    void* grown = MemoryManager_Realloc(m_text, uint64_t(capacity), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    m_text = static_cast<char*>(grown);
    m_capacity = int32_t(capacity);
    return true;
}

void TErrStreamConsole::Output(const char* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    int written = vsnprintf(s_errStreamScratch, sizeof s_errStreamScratch, format, args);
    va_end(args);
    if (written < 0) return;
    int32_t added = written < kErrStreamScratchSize ? int32_t(written) : kErrStreamScratchSize - 1;
    if (!MakeRoom(added)) return;
    memcpy(m_text + m_length, s_errStreamScratch, size_t(added) + 1);
    m_length += added;
}

void Console_SetMirror(void (*append)(const char* line), bool (*connected)())
{
    const bool complete = append != nullptr && connected != nullptr;
    s_mirrorAppend.store(complete ? append : nullptr, std::memory_order_relaxed);
    s_mirrorConnected.store(complete ? connected : nullptr, std::memory_order_relaxed);
}

void Console_Reset()
{
    MemoryManager_Free(Console_OutputLogFile);
    MemoryManager_Free(Console_DebugOutputLogFile);
    Console_OutputLog = false;
    Console_OutputLogFile = nullptr;
    Console_DebugOutputLog = false;
    Console_DebugOutputLogFile = nullptr;
    Console_Headless = false;
    Console_Quiet = false;
    Console_ClearRunLog();
    DebugConsole = &s_logConsole;
    ErrorConsole = &s_errorConsole;
    SilentConsole = &s_dummyConsole;
}
