// Shared by the built-in, argument-getter and error-report tests: starts a
// test from a clean error state, with the error console collected in
// memory, and puts every switch back at the end.
#pragma once

#include <string>

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Event.h"
#include "Code/StackTrace.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"

// Saves the globals that error reports, the running event, room changes and stack traces go
// through, and gives a test neutral values for them. The initialiser list copies the old values
// before the constructor body overwrites them, and the destructor writes the copies back, so a
// test may set these globals freely. Error text goes to an in-memory stream that Logged() reads,
// while LastShown() reads the last error value instead. Declare it ahead of whatever else in a
// fixture might report, so that it is destroyed last.
class CErrorStateGuard {
public:
    CErrorStateGuard()
        : m_quitting(Error_Quitting), m_occurred(Error_Occurred), m_pending(Code_ErrorPending), m_quiet(Error_Quiet),
          m_dialogs(Runner_ShowErrors), m_allFatal(Error_AllFatal), m_endsProcess(Error_FatalEndsProcess),
          m_pendingRoom(Run_PendingRoom), m_chained(Run_ChainedGame), m_object(Event_CurrentObject),
          m_type(Event_CurrentType), m_subtype(Event_CurrentSubtype), m_action(Event_CurrentAction),
          m_head(StackTrace_Head), m_function(Code_Function_Current)
    {
        Error_Quitting = false;
        Error_Occurred = false;
        Code_ErrorPending = false;
        Error_Quiet = false;
        Runner_ShowErrors = true;
        Error_AllFatal = false;
        Error_FatalEndsProcess = false;
        Run_PendingRoom = kRoomChangeNone;
        Run_ChainedGame = false;
        // An object and type of -1 stand for no running event; a test that nests performs can
        // check that the context has come back to them.
        Event_CurrentObject = -1;
        Event_CurrentType = -1;
        Event_CurrentSubtype = -1;
        Event_CurrentAction = 0;
        StackTrace_Head = nullptr;
        Code_Function_Current = nullptr;
        // m_consoles was constructed before this body runs, so the pointer replaced here is one it
        // can still put back.
        ErrorConsole = &m_errors;
        // The last error is not among the saved copies, so it is cleared here to keep an earlier
        // test's text out of LastShown().
        Error_ClearLastError();
    }
    ~CErrorStateGuard()
    {
        Error_Quitting = m_quitting;
        Error_Occurred = m_occurred;
        Code_ErrorPending = m_pending;
        Error_Quiet = m_quiet;
        Runner_ShowErrors = m_dialogs;
        Error_AllFatal = m_allFatal;
        Error_FatalEndsProcess = m_endsProcess;
        Run_PendingRoom = m_pendingRoom;
        Run_ChainedGame = m_chained;
        Event_CurrentObject = m_object;
        Event_CurrentType = m_type;
        Event_CurrentSubtype = m_subtype;
        Event_CurrentAction = m_action;
        StackTrace_Head = m_head;
        Code_Function_Current = m_function;
    }
    // A copy would write the same saved values back a second time, at a moment of its own.
    CErrorStateGuard(const CErrorStateGuard&) = delete;
    CErrorStateGuard& operator=(const CErrorStateGuard&) = delete;

    // What the error console received.
    std::string Logged() const { return m_errors.Text(); }
    // The text error_last holds.
    static std::string LastShown()
    {
        // Constructing a std::string from a null pointer is undefined, so a null text becomes an
        // empty string.
        const char* text = ScriptValue_GetText(Error_LastError());
        return text != nullptr ? text : "";
    }

private:
    // Restores the console pointers and settings after m_errors is gone.
    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;
    bool m_quitting;
    bool m_occurred;
    bool m_pending;
    bool m_quiet;
    bool m_dialogs;
    bool m_allFatal;
    bool m_endsProcess;
    int32_t m_pendingRoom;
    bool m_chained;
    int32_t m_object;
    int32_t m_type;
    int32_t m_subtype;
    int32_t m_action;
    SStackTraceFrame** m_head;
    SBuiltinFunction* m_function;
};
