#include "Code/Code_Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Code/Code_Assets.h"
#include "Code/Event.h"
#include "Code/StackTrace.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Calls.h"
#include "Code/VM_DebugHooks.h"
#include "Code/VM_Exec.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformWindow.h"
#include "Support/RunSwitches.h"

bool Error_Quitting = false;
bool Error_Occurred = false;
bool Code_ErrorPending = false;
bool Error_Quiet = false;
bool Error_FatalEndsProcess = false;
SErrorDialog Error_Dialog = {nullptr, false};

namespace {

constexpr int32_t kRuleLength = 92;
constexpr int32_t kDialogUnderlineLength = 43;
constexpr int32_t kTabBlanks = 7;
// Pieces a long text is handed to a collector in, well below what one
// collector call keeps.
constexpr int32_t kCollectorPiece = kErrStreamScratchSize / 2;

// Releases held keys and buttons (Error_SetInputClear); none until the
// input module installs it.
void (*s_clearInput)() = nullptr;

// Values that live for the whole run. Never destroyed: their texts are
// memory-manager blocks, and the manager's pools may be gone before static
// destructors run.
ScriptValue& LastShown()
{
    alignas(ScriptValue) static unsigned char storage[sizeof(ScriptValue)];
    static ScriptValue* value = [] {
        auto* made = new (storage) ScriptValue();
        ScriptValue_CreateString(made, nullptr);
        return made;
    }();
    return *value;
}

ScriptValue& LastMessage()
{
    alignas(ScriptValue) static unsigned char storage[sizeof(ScriptValue)];
    static ScriptValue* value = new (storage) ScriptValue();
    return *value;
}

char s_header[kErrorHeaderSize];

// ------------------------------------------------------------ collectors ---

void CollectText(TErrStreamConsole& out, const char* text)
{
    for (size_t left = strlen(text); left > 0;) {
        int piece = int(left < size_t(kCollectorPiece) ? left : size_t(kCollectorPiece));
        out.Output("%.*s", piece, text);
        text += piece;
        left -= size_t(piece);
    }
}

void CollectRule(TErrStreamConsole& out, char c)
{
    char rule[kRuleLength + 2];
    memset(rule, c, kRuleLength);
    rule[kRuleLength] = '\n';
    rule[kRuleLength + 1] = '\0';
    CollectText(out, rule);
}

void CollectCaller(const char* unit, int32_t line, void* context)
{
    auto& out = *static_cast<TErrStreamConsole*>(context);
    if (line < 0)
        out.Output("called from - %s\n", unit);
    else
        out.Output("called from - %s (line %d)\n", unit, line);
}

// The compiled code's call stack, innermost frame first, then the callers
// of the running bytecode.
void CollectCallStack(TErrStreamConsole& out)
{
    CollectRule(out, '-');
    for (const SStackTraceFrame* frame = StackTrace_Innermost(); frame != nullptr; frame = frame->previous)
        CollectCaller(frame->unitName != nullptr ? frame->unitName : "", frame->statement, &out);
    VM_ForEachCaller(CollectCaller, &out);
}

// Where the running bytecode is: its unit (a "#line" directive's file name,
// else the code's name) and, with a line table, the line and its text.
struct SBytecodePlace {
    bool running;
    bool hasLines;
    char unit[256];
    int32_t line;
    char text[256];
};

SBytecodePlace FindBytecodePlace()
{
    SBytecodePlace place{};
    const SVMFrame* frame = VM_CurrentFrame;
    if (frame == nullptr) return place;
    place.running = true;
    const char* name = VM_FrameName(frame);
    snprintf(place.unit, sizeof place.unit, "%s", name != nullptr ? name : "");
    const VMBuffer* debugLines = VM_FrameDebugLines(frame);
    if (debugLines == nullptr) return place;
    place.hasLines = true;
    const char* source = VM_FrameSource(frame);
    // pc is past the instruction that runs; its last byte belongs to it.
    const SVMDebugEntry* entry = VM_FindDebugEntry(debugLines, frame->pc > 0 ? frame->pc - 1 : 0);
    char* fileName = nullptr;
    place.line = VM_GetSourceLine(entry, source, &fileName);
    if (fileName != nullptr) {
        snprintf(place.unit, sizeof place.unit, "%s", fileName);
        free(fileName);
    }
    snprintf(place.text, sizeof place.text, "%s", VM_GetSourceLineText(entry, source));
    return place;
}

// An object event's unit ("lcl_Object..." ending in the action's number)
// names the action.
int32_t ActionNumber(const SBytecodePlace& place)
{
    constexpr char kObjectUnit[] = "lcl_Object";
    if (!place.hasLines || strncmp(place.unit, kObjectUnit, sizeof kObjectUnit - 1) != 0)
        return Event_CurrentAction + 1;
    const char* digits = place.unit + strlen(place.unit);
    while (digits > place.unit && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    return atoi(digits);
}

void CollectBytecodePlace(TErrStreamConsole& out, const SBytecodePlace& place)
{
    if (!place.running) return;
    if (place.hasLines)
        out.Output(" at %s (line %d) - %s\n", place.unit, place.line, place.text);
    else
        out.Output("at %s\n", place.unit);
}

// Where the game was: a timeline moment names its timeline and step, any
// other event its description and object.
void FormatHeader(const char* message, bool fatal, int32_t action)
{
    const char* prefix = fatal ? "FATAL " : "";
    if (Event_CurrentType == EVENT_TIMELINE_MOMENT) {
        snprintf(s_header, sizeof s_header, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                 prefix, action, Event_CurrentSubtype, Asset_GetName(ASSET_TIMELINE, Event_CurrentObject), message);
        return;
    }
    snprintf(s_header, sizeof s_header, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, action,
             Event_GetDescription(Event_CurrentType, Event_CurrentSubtype),
             Asset_GetName(ASSET_OBJECT, Event_CurrentObject), message);
}

// ------------------------------------------------------------ the dialog ---

void AppendChars(TextBuffer* text, const char* chars, int32_t n)
{
    char* end = TextBuffer_Reserve(text, n);
    if (end == nullptr) return;
    memcpy(end, chars, size_t(n));
    text->length += n;
    text->chars[text->length] = '\0';
}

void AppendRepeated(TextBuffer* text, char c, int32_t n)
{
    char* end = TextBuffer_Reserve(text, n);
    if (end == nullptr) return;
    memset(end, c, size_t(n));
    text->length += n;
    text->chars[text->length] = '\0';
}

// The dialog's text: an underline, then the message's lines each ended by
// CR LF (the last one not); grows with the text, whatever it holds.
char* LayOutDialogText(const char* message)
{
    TextBuffer text{nullptr, 0, 0};
    AppendChars(&text, "\r\n", 2);
    AppendRepeated(&text, '_', kDialogUnderlineLength);
    AppendChars(&text, "\r\n", 2);
    for (const char* c = message; *c != '\0'; ++c) {
        if (*c == '\r' || *c == '\n') {
            AppendChars(&text, "\r\n", 2);
            if (c[1] == '\r' || c[1] == '\n') ++c;
        } else if (*c == '\t') {
            AppendRepeated(&text, ' ', kTabBlanks);
        } else {
            AppendChars(&text, c, 1);
        }
    }
    return text.chars;
}

// -------------------------------------------------------- fatal endings ---

// Formats a message and keeps it as the last fatal message.
void FormatMessage(char (&message)[kErrorMessageSize], const char* format, va_list args)
{
    vsnprintf(message, sizeof message, format != nullptr ? format : "", args);
    ScriptValue_SetString(&LastMessage(), message);
}

// After the report of a fatal error: a game started by another one only
// ends; otherwise the process ends, unless the program leaves that to its
// caller (tests). The error can come from anywhere in a frame, with rooms,
// instances and the tables that hold them half changed: the process ends
// without running static destructors or exit handlers over that state,
// once everything written so far has left the streams.
void EndAfterFatal(int status)
{
    if (Run_ChainedGame) {
        Fast_GameEnd();
        return;
    }
    if (!Error_FatalEndsProcess) return;
    fflush(nullptr);
    _Exit(status);
}

}  // namespace

// ============================================================== reports ===

void Error_ShowRuntime(const char* message, bool fatal)
{
    // A quitting runner drops the report, so it is not even built.
    if (Error_Quitting) return;
    const SBytecodePlace place = FindBytecodePlace();
    TErrStreamConsole callStack;
    CollectCallStack(callStack);
    FormatHeader(message != nullptr ? message : "", fatal, ActionNumber(place));

    TErrStreamConsole report;
    CollectRule(report, '#');
    CollectText(report, s_header);
    CollectText(report, "\n");
    CollectBytecodePlace(report, place);
    CollectRule(report, '#');
    CollectText(report, callStack.Text());
    Error_Show(report.Text(), fatal);
}

void Error_Show(const char* text, bool fatal)
{
    if (Error_Quitting) return;
    if (text == nullptr) text = "";
    fatal = fatal || Error_AllFatal;
    if (!Console_Headless && Runner_ShowErrors) {
        bool abort = Error_ShowDialog(text, !fatal);
        fatal = fatal || abort;
    }
    // Keys held while the report was up would otherwise stay down.
    if (s_clearInput != nullptr) s_clearInput();
    ScriptValue_SetString(&LastShown(), text);
    if (!Error_Quiet) ErrorConsole->Output("ERROR!!! :: %s\n", text);
    Error_Occurred = true;
    // A connected debugger shows the error with the next state it asks for;
    // the game waits stopped until it is resumed.
    if (VM_DebugHooks.connected() && !Error_Quiet) VM_DebugHooks.stopOnError(text);
    if (fatal) {
        Error_Quitting = true;
        Run_PendingRoom = kRoomChangeQuit;
    }
}

bool Error_ShowDialog(const char* text, bool mayContinue)
{
    MemoryManager_Free(Error_Dialog.text);
    Error_Dialog = SErrorDialog{LayOutDialogText(text != nullptr ? text : ""), mayContinue};
    // A connected debugger shows the text itself and play goes on.
    if (VM_DebugHooks.connected()) return false;
    return Error_ShowWindow(&Error_Dialog) != 0;
}

int32_t Error_ShowWindow(const SErrorDialog* dialog)
{
    Platform_ShowErrorWindow(dialog != nullptr && dialog->text != nullptr ? dialog->text : "");
    return 1;
}

namespace {

// Error_Fatal's report of a formatted message.
void ReportFatal(const char* message)
{
    ScriptValue_SetString(&LastMessage(), message);
    if (Error_Quiet) {
        Code_ErrorPending = true;
        return;
    }
    Error_ShowRuntime(message, true);
    EndAfterFatal(kErrorFatalExitStatus);
}

}  // namespace

void Error_Init()
{
    Errors_SetHandler(ReportFatal);
}

void Error_SetInputClear(void (*clear)()) { s_clearInput = clear; }

void VM_Error(SVMFrame* frame, const char* format, ...)
{
    char message[kErrorMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(message, format, args);
    va_end(args);
    Code_ErrorPending = true;
    if (Error_Quiet) {
        if (frame != nullptr) {
            frame->pc = frame->codeSize;
            frame->depth = 0;
        }
        return;
    }
    Error_ShowRuntime(message, true);
    EndAfterFatal(kErrorVMExitStatus);
}

// ===================================================== kept error texts ===

ScriptValue* Error_LastError()
{
    return &LastShown();
}

const char* Error_GetLastError()
{
    const char* text = ScriptValue_GetText(&LastMessage());
    return text != nullptr ? text : "";
}

void Error_ClearLastError()
{
    LastMessage() = ScriptValue();
}

void Error_SetLastError(const char* text)
{
    ScriptValue_SetString(&LastMessage(), text != nullptr ? text : "");
}

void Error_Reset()
{
    Error_Quitting = false;
    Error_Occurred = false;
    Code_ErrorPending = false;
    Error_Quiet = false;
    Error_AllFatal = false;
    Error_FatalEndsProcess = false;
    MemoryManager_Free(Error_Dialog.text);
    Error_Dialog = SErrorDialog{nullptr, false};
    Error_ClearLastError();
}
