/*
 * Formats printf-style messages and sends them to the terminal, the debug connection and a log
 * file, or gathers them in a growing buffer. Callers write through the global console pointers, so
 * swapping a pointer redirects later output, and Console_Reset puts the defaults back. The log
 * switches and file names are read at each message, so a change takes effect with the next one.
 */
#include "Base/Console.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Debug/DebugLink.h"
#include "Platform/MemoryManager.h"

bool Console_OutputLog = false;
// Must be a memory-manager block, because Console_Reset frees it.
char* Console_OutputLogFile = nullptr;
bool Console_DebugOutputLog = false;
char* Console_DebugOutputLogFile = nullptr;
bool Console_Headless = false;

namespace {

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
    // Opened and closed for each message, so no text waits in a stream buffer if the process ends
    // abruptly.
    FILE* file = fopen(fileName, "a+");
    if (file == nullptr) return;
    fprintf(file, "%s", line);
    fclose(file);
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
    // When headless, only an error console prints, and to stderr; the debug connection and the log
    // files can still receive the text.
    if (!Console_Headless || m_errors) {
        va_list printArgs;
        // vfprintf uses up its argument list, and vsnprintf below needs the arguments again.
        va_copy(printArgs, args);
        vfprintf(Console_Headless ? stderr : stdout, format, printArgs);
        va_end(printArgs);
    }
    char line[kConsoleLineSize];
    if (vsnprintf(line, sizeof line, format, args) < 0) line[0] = '\0';
    va_end(args);
    fflush(stdout);

    if (Debug_IsConnected()) Debug_AppendOutput(line);
    if (m_debugOutput) {
        AppendToLog(Console_DebugOutputLog, Console_DebugOutputLogFile, line);
    } else {
        AppendToLog(Console_OutputLog, Console_OutputLogFile, line);
    }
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
    // With capacity 100 and length 90, 7 more characters fit since 99 < 100, while 8 more grow the
    // block to 8 + 100 + 1024 = 1132.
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
    // vsnprintf answers the full length even when it cut the text, so the count is brought down to
    // what the scratch buffer holds.
    int32_t added = written < kErrStreamScratchSize ? int32_t(written) : kErrStreamScratchSize - 1;
    if (!MakeRoom(added)) return;
    // The terminator is copied too but not counted in m_length, so the next message overwrites it.
    memcpy(m_text + m_length, s_errStreamScratch, size_t(added) + 1);
    m_length += added;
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
    DebugConsole = &s_logConsole;
    ErrorConsole = &s_errorConsole;
    SilentConsole = &s_dummyConsole;
}
