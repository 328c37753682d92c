#include "Function/Function_Debug.h"

#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Exec.h"
#include "Debug/DebugLink.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"

namespace {

// Only data files of the newer format with the debugger allowed tag their
// frames. The text is a tag's argument, never its format.
void TagFrame(const char* text)
{
    if (Run_NewFormat && !DebugDisabled) Debug_AddTag(kDebugMessageTagKind, "%s", text);
}

// A text of up to kDebugMessageWhole characters is one write; a longer one
// goes out in full pieces while more than a piece remains, then the rest
// with the newline.
void WriteLogLines(const char* text)
{
    size_t left = strlen(text);
    if (left > size_t(kDebugMessageWhole)) {
        for (; left > size_t(kDebugMessagePiece); left -= kDebugMessagePiece, text += kDebugMessagePiece)
            ErrorConsole->Output("%.*s", kDebugMessagePiece, text);
    }
    ErrorConsole->Output("%s\n", text);
}

// ------------------------------------------------------------ debug_event

// The switches a command word sets.
void DumpMemory() { MemoryManager_DumpMemory(); }
void TraceOn() { VMTraceEnabled = true; }
void TraceOff() { VMTraceEnabled = false; }
void BadRefsIgnore() { VMIgnoreBadReferences = true; }
void BadRefsCrash() { VMIgnoreBadReferences = false; }
void MultithreadOn() { GC_Multithreaded = true; }
void MultithreadOff() { GC_Multithreaded = false; }

// Each word is compared over its leading `compared` characters only, in
// this order, case-sensitively: "DumpMe..." dumps, and "MultithreadGCOf"
// followed by anything turns the threading off.
struct SDebugCommand {
    const char* word;
    size_t compared;
    void (*run)();
};

const SDebugCommand kDebugCommands[] = {
    {"DumpMemory", 6, DumpMemory},         {"VMTraceOn", 9, TraceOn},
    {"VMTraceOff", 10, TraceOff},          {"VMBadRefsIgnore", 15, BadRefsIgnore},
    {"VMBadRefsCrash", 14, BadRefsCrash},  {"MultithreadGCOn", 15, MultithreadOn},
    {"MultithreadGCOff", 15, MultithreadOff},
};

void RunDebugCommand(const char* text)
{
    for (const SDebugCommand& command : kDebugCommands) {
        if (strncmp(text, command.word, command.compared) != 0) continue;
        command.run();
        return;
    }
}

}  // namespace

// A string is written as it stands; any other value as its text form,
// made in a block of the memory manager that outlives the tag.
void F_ShowDebugMessage(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 1) return;
    TextBuffer converted{nullptr, 0, 0};
    const char* text = "";
    if (args[0].Kind() == KIND_STRING) {
        const char* own = ScriptValue_GetText(&args[0]);
        if (own != nullptr) text = own;
    } else {
        TextBuffer_AppendValue(&converted, &args[0]);
        if (converted.chars != nullptr) text = converted.chars;
    }
    WriteLogLines(text);
    TagFrame(text);
    TextBuffer_Free(&converted);
}

void F_ShowDebugOverlay(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 1) return;
    if (ZQGetBool(args, 0))
        DebugOverlayFlags |= kDebugOverlayFrameTime;
    else
        DebugOverlayFlags &= ~kDebugOverlayFrameTime;
}

// The memory event log records nothing unless a memory log is open, which
// nothing in this runner opens; the call stays for builds that open one.
void F_DebugEvent(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 1) return;
    const char* text = ZQGetString(args, 0);
    if (text == nullptr) text = "";
    MemoryManager_LogEvent("%s", text);
    RunDebugCommand(text);
    TagFrame(text);
}

void DebugBuiltins_Reset()
{
    VMIgnoreBadReferences = false;
    GC_Multithreaded = true;
}
