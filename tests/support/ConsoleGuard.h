// Saves the console layer's global settings and console pointers, starts
// the test from clean settings, and puts everything back at the end: other
// tests of the same executable log through the global consoles.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

class CConsoleStateGuard {
public:
    CConsoleStateGuard()
        : m_outputLog(Console_OutputLog), m_outputLogFile(Console_OutputLogFile),
          m_debugOutputLog(Console_DebugOutputLog), m_debugOutputLogFile(Console_DebugOutputLogFile),
          m_headless(Console_Headless), m_quiet(Console_Quiet), m_debug(DebugConsole), m_error(ErrorConsole), m_silent(SilentConsole)
    {
        Console_OutputLog = false;
        Console_OutputLogFile = nullptr;
        Console_DebugOutputLog = false;
        Console_DebugOutputLogFile = nullptr;
        Console_Headless = false;
        Console_Quiet = false;
        Console_ClearRunLog();
    }
    ~CConsoleStateGuard()
    {
        MemoryManager_Free(Console_OutputLogFile);
        MemoryManager_Free(Console_DebugOutputLogFile);
        Console_OutputLog = m_outputLog;
        Console_OutputLogFile = m_outputLogFile;
        Console_DebugOutputLog = m_debugOutputLog;
        Console_DebugOutputLogFile = m_debugOutputLogFile;
        Console_Headless = m_headless;
        Console_Quiet = m_quiet;
        Console_ClearRunLog();
        DebugConsole = m_debug;
        ErrorConsole = m_error;
        SilentConsole = m_silent;
    }

private:
    bool m_outputLog;
    char* m_outputLogFile;
    bool m_debugOutputLog;
    char* m_debugOutputLogFile;
    bool m_headless;
    bool m_quiet;
    tagIConsole* m_debug;
    tagIConsole* m_error;
    tagIConsole* m_silent;
};

// Writes what it is given on standard error: the console of a death test's
// child, whose parent reads that stream.
class CStandardErrorConsole : public tagIConsole {
public:
    bool IsAvailable() override { return true; }
    void Output(const char* format, ...) override
    {
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(stderr, format, arguments);
        va_end(arguments);
    }
};
