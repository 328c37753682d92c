#include "Debug/Debug_Interpreter.h"

#include <cstring>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_DebugHooks.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Debug/Profiler.h"
#include "Javascript/JS_Exception.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/FrameClock.h"
#include "Support/RunSwitches.h"

namespace {

// The last entry of the table is never filled.
constexpr int32_t kUsableEntries = kDebugBreakpointCount - 1;
// The push word a debugger string push is given: Push, operand, type 7.
constexpr uint32_t kDebugStringPushWord = 0xC0070000u;
// The top bits of a variable reference word that its id leaves alone.
constexpr uint32_t kVariableIdMask = 0x0FFFFFFFu;
constexpr const char* kUnableToEvaluate = "Unable to evaluate";

SDebugBreakpoint s_table[kDebugBreakpointCount];
// Whether the held entries' words are in the code now.
bool s_planted = false;

int32_t s_stepMode = DEBUG_STEP_NONE;
const char* s_stepSource = nullptr;
int32_t s_stepLine = -1;
int32_t s_stepDepth = 0;
bool s_breakRequest = false;

TDebugService s_service = nullptr;
char* s_errorText = nullptr;
// Stands for self and other when a watch is evaluated with no code running.
CInstance* s_dummy = nullptr;

void Arm()
{
    Debug_CheckArmed = s_service != nullptr && (s_stepMode >= 0 || s_breakRequest);
}

// ------------------------------------------------------------ breakpoints

SDebugBreakpoint* FindEntry(uintptr_t address)
{
    for (int32_t i = 0; i < kUsableEntries; ++i) {
        if (s_table[i].address != nullptr && uintptr_t(s_table[i].address) == address) return &s_table[i];
    }
    return nullptr;
}

// A planted word goes back at once: an entry that leaves the table must
// not leave a break word behind.
void FreeEntry(SDebugBreakpoint* entry)
{
    if (s_planted) *entry->address = entry->savedWord;
    MemoryManager_Free(entry->condition);
    *entry = SDebugBreakpoint{};
}

// Whether the word at the address starts an instruction of a loaded code
// entry's buffer. The buffer is decoded and verified for its entry here,
// when it has not run yet, so that this happens on the code as compiled.
bool IsInstructionStart(uintptr_t address)
{
    for (CCode* code = Code_List.head; code != nullptr; code = code->next) {
        VMBuffer* buffer = code->bytecode;
        if (buffer == nullptr || buffer->words == nullptr) continue;
        const auto first = uintptr_t(buffer->words);
        if (address < first || address >= first + uintptr_t(buffer->CodeBytes()) || (address - first) % 4 != 0)
            continue;
        char error[128];
        if (!VM_PrepareCode(buffer, code->startOffset, error, sizeof error)) continue;
        if (buffer->offsetToIndex[(address - first) / 4] >= 0) return true;
    }
    return false;
}

// ------------------------------------------------------------- stepping

// Script calls active over the frame chain: each frame's depth + 1.
int32_t TotalDepth(const SVMFrame* frame)
{
    int32_t depth = 0;
    for (; frame != nullptr; frame = frame->caller) depth += frame->depth + 1;
    return depth;
}

int32_t LineAt(const SVMFrame* frame, int32_t pc)
{
    return VM_GetSourceLine(VM_FindDebugEntry(VM_FrameDebugLines(frame), pc), VM_FrameSource(frame), nullptr);
}

bool StepStops(const SVMFrame* frame, int32_t pc)
{
    const char* source = VM_FrameSource(frame);
    if (source == nullptr) return false;
    const bool sameSource = source == s_stepSource;
    if (sameSource && LineAt(frame, pc) == s_stepLine) return false;
    switch (s_stepMode) {
    case DEBUG_STEP_INTO: return true;
    case DEBUG_STEP_OUT: return !sameSource && TotalDepth(frame) <= s_stepDepth;
    default: return TotalDepth(frame) <= s_stepDepth;
    }
}

// ----------------------------------------------------------- expressions

// Reads an expression record's fields, refusing whatever runs past its
// end: nothing is allocated by a count before the bytes it names exist.
struct SRecordReader {
    const uint8_t* at;
    const uint8_t* end;
    bool ok;

    size_t Left() const { return size_t(end - at); }
    const uint8_t* Bytes(uint64_t n)
    {
        if (!ok || n > Left()) {
            ok = false;
            return nullptr;
        }
        const uint8_t* bytes = at;
        at += n;
        return bytes;
    }
    uint32_t U32()
    {
        const uint8_t* b = Bytes(4);
        return b != nullptr ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    }
    // A new memory-manager copy of a length-prefixed text, null when it
    // does not fit.
    char* Text()
    {
        const uint32_t length = U32();
        const uint8_t* bytes = Bytes(length);
        if (bytes == nullptr) return nullptr;
        auto* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
        if (text == nullptr) {
            ok = false;
            return nullptr;
        }
        memcpy(text, bytes, length);
        text[length] = '\0';
        return text;
    }
};

// An expression read from its record, its code patched.
struct SExpression {
    uint32_t* words = nullptr;
    uint32_t codeLength = 0;
    char** strings = nullptr;
    int32_t stringCount = 0;

    ~SExpression()
    {
        for (int32_t i = 0; i < stringCount; ++i) MemoryManager_Free(strings[i]);
        MemoryManager_Free(strings);
        MemoryManager_Free(words);
    }

    // The code word at byte `position`, null unless a whole word of the
    // code lies there.
    uint32_t* WordAt(int64_t position) const
    {
        if (position < 0 || position % 4 != 0 || position + 4 > int64_t(codeLength)) return nullptr;
        return words + position / 4;
    }
};

bool ReadCode(SRecordReader& in, SExpression* e)
{
    MemoryManager_Free(in.Text());  // the name: nothing uses it
    e->codeLength = in.U32();
    const uint8_t* code = in.Bytes(e->codeLength);
    if (code == nullptr || e->codeLength % 4 != 0) return false;
    e->words = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(e->codeLength) + 4, __FILE__, __LINE__, true));
    if (e->words == nullptr) return false;
    memcpy(e->words, code, e->codeLength);
    return true;
}

// Each reference's word at p + 4 takes the id of the group's name; a
// variable word keeps its top bits.
template <typename TResolve>
bool ReadGroups(SRecordReader& in, SExpression* e, bool withScope, TResolve resolve)
{
    const uint32_t groups = in.U32();
    for (uint32_t g = 0; g < groups && in.ok; ++g) {
        char* name = in.Text();
        const uint32_t references = in.U32();
        bool ok = in.ok;
        for (uint32_t r = 0; r < references && ok; ++r) {
            const uint32_t scope = withScope ? in.U32() : 0;
            uint32_t* word = e->WordAt(int64_t(in.U32()) + 4);
            int32_t id = -1;
            ok = in.ok && word != nullptr && resolve(name, int32_t(scope), &id);
            if (ok) *word = withScope ? (*word & ~kVariableIdMask) | (uint32_t(id) & kVariableIdMask) : uint32_t(id);
        }
        MemoryManager_Free(name);
        if (!ok) return false;
    }
    return in.ok;
}

bool ReadStrings(SRecordReader& in, SExpression* e)
{
    const uint32_t count = in.U32();
    if (!in.ok || count > in.Left() / 4) return false;
    if (count == 0) return true;
    e->strings = static_cast<char**>(MemoryManager_Alloc(uint64_t(count) * sizeof(char*), __FILE__, __LINE__, true));
    if (e->strings == nullptr) return false;
    for (uint32_t i = 0; i < count && in.ok; ++i) {
        e->strings[i] = in.Text();
        e->stringCount = int32_t(i) + 1;
    }
    return in.ok;
}

bool MarkStringPushes(SRecordReader& in, SExpression* e)
{
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count && in.ok; ++i) {
        const int64_t position = in.U32();
        uint32_t* word = e->WordAt(position - 4);
        // The push word and the string index after it both lie in the code.
        if (word == nullptr || e->WordAt(position) == nullptr) return false;
        *word = kDebugStringPushWord;
    }
    return in.ok;
}

bool ReadExpression(SRecordReader& in, SExpression* e)
{
    const auto variable = [](const char* name, int32_t scope, int32_t* id) {
        *id = Code_Variable_Find(name, scope);
        return *id >= 0;
    };
    const auto function = [](const char* name, int32_t, int32_t* id) { return Code_Function_Find(name, id); };
    return ReadCode(in, e) && ReadGroups(in, e, true, variable) && ReadGroups(in, e, false, function) &&
           ReadStrings(in, e) && MarkStringPushes(in, e);
}

CInstance* DummyInstance()
{
    if (s_dummy == nullptr) s_dummy = new CInstance(0, 0, false, 0.0f, 0.0f);
    return s_dummy;
}

// What an evaluation must not disturb in the code it stopped: a throw
// inside the expression that finds a handler outside would otherwise
// unwind the stopped code once it resumes.
struct SExceptionState {
    bool unwinding = JS_ExceptionUnwinding;
    bool inFlight = JS_ExceptionInFlight;
    SJSCatchTarget target = JS_CatchTarget;
    uint32_t throws = JS_ThrowCount;

    bool Threw() const { return JS_ThrowCount != throws; }
    void Restore() const
    {
        JS_ExceptionUnwinding = unwinding;
        JS_ExceptionInFlight = inFlight;
        JS_CatchTarget = target;
    }
};

// Runs the code quietly in a frame of its own; false when it failed.
bool RunQuietly(VMBuffer* code, ScriptValue* result)
{
    SVMFrame* current = VM_CurrentFrame;
    ZQObjectBase* self = current != nullptr ? current->self : DummyInstance();
    ZQObjectBase* other = current != nullptr ? current->other : DummyInstance();
    *result = ScriptValue::Unset();
    const bool quiet = Error_Quiet;
    const bool pending = Code_ErrorPending;
    const int32_t stepMode = s_stepMode;
    const bool breakRequest = s_breakRequest;
    const SExceptionState exceptions;
    Error_Quiet = true;
    Code_ErrorPending = false;
    s_stepMode = DEBUG_STEP_NONE;
    s_breakRequest = false;
    Arm();
    VM_ExecuteExpression(code, self, other, current != nullptr ? current->locals : nullptr, result);
    const bool failed = Code_ErrorPending || exceptions.Threw();
    exceptions.Restore();
    s_stepMode = stepMode;
    s_breakRequest = breakRequest;
    Arm();
    Error_Quiet = quiet;
    Code_ErrorPending = pending;
    VM_CurrentFrame = current;
    return !failed;
}

void SetUnable(ScriptValue* result)
{
    *result = ScriptValue();
    ScriptValue_CreateString(result, kUnableToEvaluate);
}

// Debug_RunExpression; false when the evaluation failed.
bool RunExpression(VMBuffer* code, ScriptValue* result)
{
    if (code != nullptr && RunQuietly(code, result)) return true;
    SetUnable(result);
    return false;
}

bool EvaluateFrom(SRecordReader& in, ScriptValue* result)
{
    SExpression e;
    if (!ReadExpression(in, &e)) {
        SetUnable(result);
        return false;
    }
    auto* buffer = new VMBuffer(e.words, int32_t(e.codeLength), 0, 0);
    if (buffer == nullptr) {
        SetUnable(result);
        return false;
    }
    e.words = nullptr;  // the buffer frees them
    const char* const* savedStrings = VM_DebugStrings;
    const int32_t savedCount = VM_DebugStringCount;
    // A table even when empty: a string push then fails instead of pushing
    // null as outside an evaluation.
    static const char* const kNoStrings[1] = {nullptr};
    VM_DebugStrings = e.strings != nullptr ? e.strings : kNoStrings;
    VM_DebugStringCount = e.stringCount;
    const bool ok = RunExpression(buffer, result);
    VM_DebugStrings = savedStrings;
    VM_DebugStringCount = savedCount;
    delete buffer;
    return ok;
}

// A condition holds when it is above 0.5, or when it cannot be evaluated.
bool ConditionHolds(const SDebugBreakpoint* entry)
{
    if (entry->condition == nullptr || entry->conditionLength <= 0) return true;
    SRecordReader in{entry->condition, entry->condition + entry->conditionLength, true};
    ScriptValue value;
    if (!EvaluateFrom(in, &value)) return true;
    const uint32_t kind = value.Kind();
    const bool numeric = kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
    return numeric && ScriptValue_ToReal(&value) > 0.5;
}

}  // namespace

// ============================================================ breakpoints ===

void Debug_ClearBreakpoints()
{
    for (SDebugBreakpoint& entry : s_table) {
        if (entry.address != nullptr) FreeEntry(&entry);
    }
}

bool Debug_AddBreakpoint(uint64_t address, int32_t conditionLength, uint8_t* condition)
{
    if (condition == nullptr || conditionLength <= 0) {
        MemoryManager_Free(condition);
        condition = nullptr;
        conditionLength = 0;
    }
    const auto at = uintptr_t(address);
    const bool held = FindEntry(at) != nullptr;
    const bool valid = held || IsInstructionStart(at);
    if (!valid)
        DebugConsole->Output("Debugger: breakpoint address 0x%llx is no instruction of the game's code; ignored\n",
                             static_cast<unsigned long long>(address));
    SDebugBreakpoint* entry = nullptr;
    for (int32_t i = 0; valid && !held && i < kUsableEntries && entry == nullptr; ++i)
        if (s_table[i].address == nullptr) entry = &s_table[i];
    if (entry == nullptr) {
        MemoryManager_Free(condition);
        return false;
    }
    auto* word = reinterpret_cast<uint32_t*>(at);
    *entry = SDebugBreakpoint{*word, word, conditionLength, condition};
    return true;
}

void Debug_RemoveBreakpoint(uint64_t address)
{
    SDebugBreakpoint* entry = FindEntry(uintptr_t(address));
    if (entry != nullptr) FreeEntry(entry);
}

void Debug_SetBreakpoint(uint64_t address, bool on, int32_t conditionLength, uint8_t* condition)
{
    if (on) {
        Debug_AddBreakpoint(address, conditionLength, condition);
        return;
    }
    MemoryManager_Free(condition);
    Debug_RemoveBreakpoint(address);
}

const SDebugBreakpoint* Debug_FindBreakpoint(const uint32_t* address)
{
    return FindEntry(uintptr_t(address));
}

int32_t Debug_BreakpointCount()
{
    int32_t count = 0;
    for (const SDebugBreakpoint& entry : s_table) count += entry.address != nullptr ? 1 : 0;
    return count;
}

void Debug_RestoreCode()
{
    for (const SDebugBreakpoint& entry : s_table) {
        if (entry.address != nullptr) *entry.address = entry.savedWord;
    }
    s_planted = false;
    Debug_BreakWordsPlanted = false;
}

void Debug_PlantBreakpoints()
{
    for (const SDebugBreakpoint& entry : s_table) {
        if (entry.address == nullptr) continue;
        *entry.address = kDebugBreakpointWord;
        Debug_BreakWordsPlanted = true;
    }
    s_planted = true;
}

bool Debug_CodePlanted()
{
    return s_planted;
}

// ==================================================== stop and stepping ===

void Debug_SetStopped(bool stopped)
{
    Profiler_SetStopped(stopped);
    Run_Paused = stopped;
    s_stepLine = -1;
    s_stepSource = nullptr;
}

bool Debug_IsStopped()
{
    return Run_Paused;
}

void Debug_StartStep(int32_t mode)
{
    const SVMFrame* frame = VM_CurrentFrame;
    s_stepLine = frame != nullptr ? LineAt(frame, frame->pc) : -1;
    s_stepSource = frame != nullptr ? VM_FrameSource(frame) : nullptr;
    s_stepDepth = TotalDepth(frame);
    Run_Paused = false;
    s_stepMode = mode >= 0 ? mode : DEBUG_STEP_NONE;
    Arm();
}

int32_t Debug_StepMode()
{
    return s_stepMode;
}

void Debug_RequestBreak()
{
    s_breakRequest = true;
    Arm();
}

bool Debug_BreakRequested()
{
    return s_breakRequest;
}

void Debug_ClearBreakRequest()
{
    s_breakRequest = false;
    Arm();
}

int32_t Debug_WaitWhileStopped()
{
    Debug_ClearBreakRequest();
    Run_Paused = true;
    while (s_service != nullptr) {
        Runner_ProcessMessages();
        s_service();
        if (s_stepMode >= 0) return 1;
        if (!Run_Paused) return 0;
    }
    // Nothing can resume a game stopped without a debugger.
    Run_Paused = false;
    return 0;
}

SVMFrame* Debug_StoppedFrame()
{
    return VM_CurrentFrame;
}

bool Debug_ShouldStop(SVMFrame* frame, int32_t pc)
{
    const bool stepping = s_stepMode >= 0 && StepStops(frame, pc);
    if (!stepping && !s_breakRequest) return false;
    s_breakRequest = false;
    s_stepMode = DEBUG_STEP_NONE;
    Arm();
    VM_CurrentFrame = frame;
    return true;
}

void Debug_Break(uint32_t word, uint32_t* at, SVMFrame* frame)
{
    Debug_RestoreCode();
    const SDebugBreakpoint* entry = word == kVMBreakWord ? nullptr : Debug_FindBreakpoint(at);
    const bool stop = word == kVMBreakWord || (entry != nullptr && ConditionHolds(entry));
    if (!stop) return;
    frame->pc = int32_t(at - frame->code) * 4;
    VM_CurrentFrame = frame;
    Debug_WaitWhileStopped();
}

void Debug_SetService(TDebugService service)
{
    s_service = service;
    Debug_ServerAttached = service != nullptr;
    Arm();
}

bool Debug_HasServer()
{
    return s_service != nullptr;
}

void Debug_StopOnError(const char* text)
{
    MemoryManager_Free(s_errorText);
    s_errorText = nullptr;
    if (s_service == nullptr) return;
    const size_t length = text != nullptr ? strlen(text) : 0;
    s_errorText = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (s_errorText != nullptr) {
        memcpy(s_errorText, text != nullptr ? text : "", length);
        s_errorText[length] = '\0';
    }
    const bool planted = s_planted;
    if (planted) Debug_RestoreCode();
    Debug_WaitWhileStopped();
    if (planted) Debug_PlantBreakpoints();
}

char* Debug_TakeErrorText()
{
    char* text = s_errorText;
    s_errorText = nullptr;
    return text;
}

// ============================================================ expressions ===

void Debug_EvaluateExpression(IBuffer* buffer, ScriptValue* result)
{
    if (buffer == nullptr || buffer->data == nullptr || buffer->position < 0 || buffer->position > buffer->size) {
        SetUnable(result);
        return;
    }
    const uint8_t* start = buffer->data + buffer->position;
    SRecordReader in{start, buffer->data + buffer->size, true};
    EvaluateFrom(in, result);
    // A record that runs past the packet leaves nothing after it to read.
    buffer->position = in.ok ? int32_t(in.at - buffer->data) : buffer->size;
}

void Debug_EvaluateRecord(const uint8_t* record, int32_t length, ScriptValue* result)
{
    SRecordReader in{record, record + (record != nullptr && length > 0 ? length : 0), record != nullptr};
    EvaluateFrom(in, result);
}

void Debug_RunExpression(VMBuffer* code, ScriptValue* result)
{
    RunExpression(code, result);
}

void Debug_ForgetBreakpoints()
{
    s_planted = false;
    Debug_BreakWordsPlanted = false;
    for (SDebugBreakpoint& entry : s_table) {
        MemoryManager_Free(entry.condition);
        entry = SDebugBreakpoint{};
    }
}

void Debug_ResetInterpreter()
{
    Debug_ForgetBreakpoints();
    s_stepMode = DEBUG_STEP_NONE;
    s_stepSource = nullptr;
    s_stepLine = -1;
    s_stepDepth = 0;
    s_breakRequest = false;
    Debug_SetService(nullptr);
    MemoryManager_Free(s_errorText);
    s_errorText = nullptr;
    delete s_dummy;
    s_dummy = nullptr;
}
