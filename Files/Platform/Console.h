// Consoles: every diagnostic text of the engine goes through one of the
// three global consoles. DebugConsole carries ordinary log text,
// ErrorConsole errors, SilentConsole start-up progress that is normally
// discarded. Messages end with a newline; no console adds one.
//
// Consoles are called from every thread that logs, without a lock: the log
// console formats into stack buffers only. The text collector shares one
// scratch buffer and belongs to the thread that runs game code.
#pragma once

#include <cstdint>

// Longest text a log file line or the debugger echo receives from one
// call, terminator included; standard output always gets the whole text.
constexpr int32_t kConsoleLineSize = 4096;
// A text collector's block at creation.
constexpr int32_t kErrStreamInitialCapacity = 102400;
// The collectors' shared formatting buffer, terminator included.
constexpr int32_t kErrStreamScratchSize = 16384;

// ------------------------------------------------------- log settings ---
// Set by the command line, read by the log console. The file names are
// memory-manager blocks (null until named); each log file is opened,
// appended to and closed on every call.

// "-output": where the silent console's text goes once it is shown.
extern bool Console_OutputLog;
extern char* Console_OutputLogFile;
// "-debugoutput": where the debug and error consoles' text goes.
extern bool Console_DebugOutputLog;
extern char* Console_DebugOutputLogFile;
// "-headless": the log consoles print nothing on standard output; the
// error console prints on standard error instead.
extern bool Console_Headless;
// A quiet terminal (the program's default; "-verbose" clears it): the log
// consoles print nothing, the error console prints on standard error, and
// the text of all three goes to the run's log file instead (the
// "-debugoutput" file, when one is named, takes the debug and error text
// in its place). Text logged before the run's log file is named waits in
// memory, up to kConsolePendingLogSize bytes.
extern bool Console_Quiet;
constexpr int32_t kConsolePendingLogSize = 262144;

// Names the run's log file under a quiet terminal: the file is emptied,
// the text that waited is written to it, and later text is appended. A
// file that cannot be opened, or a link at its name (which is not
// followed), keeps the waiting text in memory.
void Console_SetRunLogFile(const char* path);
// The run's log file, or null while none is named.
const char* Console_RunLogFile();
// Forgets the run's log file and the text that waited for it.
void Console_ClearRunLog();

// A copy of every line the log consoles write (up to kConsoleLineSize
// characters), for a debugger: `append` receives the line whenever
// `connected` answers true. The debugger sits above the consoles and sets
// it at start-up; with either entry null no copy is made. Console_Reset
// keeps it.
void Console_SetMirror(void (*append)(const char* line), bool (*connected)());

// While one lives, the error console's text under a quiet terminal goes
// to the log only: for the routine texts the error console carries that
// ask nothing of the player (the memory total at a game's start).
class CConsoleRoutineScope {
public:
    CConsoleRoutineScope();
    ~CConsoleRoutineScope();
    CConsoleRoutineScope(const CConsoleRoutineScope&) = delete;
    CConsoleRoutineScope& operator=(const CConsoleRoutineScope&) = delete;
};

// What the player must act on or look for (such as where a file the player
// asked for was written): printed on standard output even under a quiet
// terminal, and logged as the debug console's text.
__attribute__((format(printf, 1, 2))) void Console_Notice(const char* format, ...);

// ------------------------------------------------------------ consoles ---

class tagIConsole {
public:
    virtual ~tagIConsole() = default;
    virtual bool IsAvailable() = 0;
    // printf-style; a null format writes nothing.
    __attribute__((format(printf, 2, 3))) virtual void Output(const char* format, ...) = 0;
};

// Prints on standard output (unless headless), echoes to a connected
// debugger and appends to a log file: the debug-output log when debugOutput
// is set, the output log when it is clear.
class TConsole : public tagIConsole {
public:
    // `errors`: under "-headless", where standard output stays silent, the
    // text goes to standard error instead, so that a run without a screen
    // still says why it stopped.
    explicit constexpr TConsole(bool debugOutput, bool errors = false)
        : m_debugOutput(debugOutput), m_errors(errors)
    {
    }
    bool IsAvailable() override { return true; }
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override;

private:
    bool m_debugOutput;
    bool m_errors;
};

// Discards everything.
class DummyConsole : public tagIConsole {
public:
    constexpr DummyConsole() = default;
    bool IsAvailable() override { return true; }
    __attribute__((format(printf, 2, 3))) void Output(const char*, ...) override {}
};

// Collects text in memory, where the runtime-error report builds its
// message. Each call's text is cut to kErrStreamScratchSize - 1 characters;
// the collected text grows without bound.
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool IsAvailable() override { return true; }
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override;

    // The collected text, zero-terminated; the empty text when no block
    // could be had.
    const char* Text() const { return m_text != nullptr ? m_text : ""; }
    int32_t Length() const { return m_length; }
    int32_t Capacity() const { return m_capacity; }

private:
    // Grows the block when `added` more characters would not leave room;
    // false, with the text unchanged, when it cannot grow.
    bool MakeRoom(int32_t added);

    // Invariant: m_length + 1 <= m_capacity whenever m_text is set.
    char* m_text;
    int32_t m_capacity;
    int32_t m_length;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* ErrorConsole;
extern tagIConsole* SilentConsole;

// "-debugoutput": from now on SilentConsole prints its text and appends it
// to the output log, as a log console with debugOutput clear.
void Console_ShowSilentText();

// Error hook of the skeletal-animation loader.
void Skeleton_ReportError(const char* text);

// Back to the start-up settings: no log files, not headless, not quiet, and the three
// consoles pointing at the built-in ones. The mirror stays as set.
void Console_Reset();
