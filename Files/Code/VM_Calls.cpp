// Calls and returns: the call instruction with the forms pre-decoding binds
// for a constant built-in or script target, method calls of function
// objects, script entry and exit, Ret and Exit.
#include "Code/VM_Calls.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Base/ScriptValue_Bytes.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Assets.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/StackTrace.h"
#include "Code/VM_Arguments.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_CallPaths.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Code/VM_Try.h"
#include "Code/VM_Verify.h"
#include "Javascript/JS_Least.h"
#include "Platform/Console.h"
#include "Support/ProfileScope.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable.h"

using namespace VMCallPaths;

namespace {

// Profiler section kinds: a built-in call, a script call.
constexpr int32_t kProfileBuiltin = 0;
constexpr int32_t kProfileScript = 1;
// Code entry flags as calls read them (with VMCallPaths').
constexpr int32_t kFlagKeepLocals = 2;
constexpr uint32_t kArgCountMask = 0xFFFF;
// Attributes of the arguments object in local variable 0.
constexpr uint32_t kArgumentsObjectFlags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE;
// Bytes Ret hands back, by bits 16-23 of its word; type 15 returns an
// undefined value. Every other byte returns nothing.
constexpr int32_t kReturnUndefined = 0x0F;
constexpr int32_t kReturnSizes[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 16};

// ------------------------------------------------------------ positions ---

uint8_t* Top(const SVMFrame* frame)
{
    return frame->stack + frame->stackSize;
}

// Positions kept across stack growth are distances from the top.
int32_t Distance(const SVMFrame* frame, const void* at)
{
    return int32_t(Top(frame) - static_cast<const uint8_t*>(at));
}

uint8_t* AtDistance(const SVMFrame* frame, int32_t distance)
{
    return Top(frame) - distance;
}

uint8_t* Cell(uint8_t* at, int32_t i)
{
    return at + i * kValueBytes;
}

uint8_t* Underflow(SVMFrame* frame, uint8_t* stack)
{
    VM_ReportStackUnderflow(frame, "DoCall");
    return stack;
}

// The instruction index of a run stopped inside an instruction, whose
// stack is then not what the verified types describe (as the run loops
// mark it).
constexpr int32_t kStoppedInside = -1;

// Ends the running code after a report, as the interpreter's own errors do.
void StopCode(SVMFrame* frame)
{
    frame->pc = frame->codeSize;
    frame->depth = 0;
    frame->instructionIndex = kStoppedInside;
}

// ---------------------------------------------------------------- cells ---

// Moves n values down from `from` to `to`, first to last, so that an
// overlapped cell is read before it is written; an array owned by a cell
// follows it.
void MoveCellsDown(uint8_t* to, uint8_t* from, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        ScriptValue value;
        VM_TakeValue(&value, Cell(from, i));
        VM_PutValue(Cell(to, i), &value);
    }
}

// Moves a value between cells that do not overlap, the old one left
// undefined; an array owned by the old cell follows it.
void MoveCell(uint8_t* to, uint8_t* from)
{
    memcpy(to, from, kValueBytes);
    uint32_t kind;
    memcpy(&kind, from + offsetof(ScriptValue, kind), sizeof kind);
    if ((kind & kValueKindMask) == KIND_ARRAY) {
        RefCountedArray* record;
        memcpy(&record, from + offsetof(ScriptValue, arr), sizeof record);
        if (record != nullptr && record->owner == reinterpret_cast<const ScriptValue*>(from))
            record->owner = reinterpret_cast<const ScriptValue*>(to);
    }
    VM_ClearCell(from);
}

// Releases n values, leaving their cells undefined. Only the owning kinds
// have anything to release.
void ReleaseCells(uint8_t* at, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        uint32_t kind;
        memcpy(&kind, Cell(at, i) + offsetof(ScriptValue, kind), sizeof kind);
        if (((kind - 1) & kValueKindMask) < 4) {
            ScriptValue value;
            VM_TakeValue(&value, Cell(at, i));
        }
        VM_ClearCell(Cell(at, i));
    }
}

// Arguments handed out as ScriptValues must be aligned; a list at an odd
// word moves one word down (the run loop keeps that room free below the
// stack pointer). Answers where the list starts.
uint8_t* Aligned(uint8_t* args, int32_t n)
{
    if (reinterpret_cast<uintptr_t>(args) % alignof(ScriptValue) == 0) return args;
    MoveCellsDown(args - kAlignShift, args, n);
    return args - kAlignShift;
}

// The arguments are released and the result takes the 16 bytes just below
// `end`, where the arguments ended: the new stack pointer.
uint8_t* ReplaceArguments(uint8_t* args, int32_t n, uint8_t* end, ScriptValue* result)
{
    ReleaseCells(args, n);
    uint8_t* slot = end - kValueBytes;
    VM_PutValue(slot, result);
    return slot;
}

// After a reported error the code may go on (in a game started by another
// one): the call still takes its arguments and leaves one value, undefined,
// so that the stack holds what the verified code expects.
uint8_t* FailCall(uint8_t* args, int32_t n, uint8_t* end)
{
    ScriptValue undefined;
    return ReplaceArguments(args, n, end, &undefined);
}

// A whole number of arguments a value gives ("length" and the like): a
// negative, NaN or non-numeric value gives 0.
int32_t CountOf(const ScriptValue* value)
{
    int64_t count = 0;
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: count = Real_TruncateToInt32(value->real); break;
    case KIND_INT32: count = value->i32; break;
    case KIND_INT64: count = value->i64; break;
    default: break;
    }
    return count > 0 ? int32_t(count < INT32_MAX ? count : INT32_MAX) : 0;
}

// Bytes of n values, or -1 (which no stack grows to) past what an int32
// holds.
int32_t CellBytes(int64_t n)
{
    const int64_t bytes = n * kValueBytes;
    return bytes <= INT32_MAX ? int32_t(bytes) : -1;
}

// ------------------------------------------------------------- built-ins ---

// The compiled code's stack trace names a built-in while it runs.
class CTraceScope {
public:
    explicit CTraceScope(const char* unit) : m_frame{nullptr, unit, -1}
    {
        if (StackTrace_Head == nullptr) return;
        m_frame.previous = *StackTrace_Head;
        *StackTrace_Head = &m_frame;
    }
    ~CTraceScope()
    {
        if (StackTrace_Head != nullptr && *StackTrace_Head == &m_frame) *StackTrace_Head = m_frame.previous;
    }
    CTraceScope(const CTraceScope&) = delete;
    CTraceScope& operator=(const CTraceScope&) = delete;

private:
    SStackTraceFrame m_frame;
};

// Runs a native function with the arguments in place; the texts the
// argument getters made for it go when it returns, and the frame is the
// current one again.
void RunNative(TBuiltinFunction function, ScriptValue* result, ZQObjectBase* self, SVMFrame* frame, int32_t n,
               uint8_t* args)
{
    const int32_t scratch = Code_Args_ScratchMark();
    function(result, Code_Args_ObjectAsSelf(self), Code_Args_ObjectAsSelf(frame->other), n,
             reinterpret_cast<ScriptValue*>(args));
    Code_Args_ReleaseScratch(scratch);
    VM_CurrentFrame = frame;
}

uint8_t* ReportNoBuiltin(SVMFrame* frame, int32_t id, int32_t n, uint8_t* stack)
{
    if (!VM_CanPop(frame, stack, n * kValueBytes)) return Underflow(frame, stack);
    VM_Error(frame, "Unable to call built-in function %d", id);
    return FailCall(stack, n, Cell(stack, n));
}

// VM_PutValue for a built-in's result. A built-in writes its result's
// payload, flags and kind one by one; a 16-byte read of them, which a cell
// copy makes, has to wait until those stores are done, so the fields are
// read one by one too and put together for the cell.
__attribute__((always_inline)) inline void PutBuiltinResult(uint8_t* slot, ScriptValue* result)
{
    if (result->Kind() == KIND_ARRAY) return VM_PutValue(slot, result);
    typedef uint64_t TPair __attribute__((vector_size(16)));
    const TPair cell = {uint64_t(result->i64), uint64_t(result->flags) | uint64_t(result->kind) << 32};
    __builtin_memcpy(slot, &cell, sizeof cell);
    result->kind = KIND_UNDEFINED;
    result->i64 = 0;
}

// ReplaceArguments for a built-in's return, in line: a string argument
// that another value still holds (a local's text, the common case) only
// loses its count here, without a call.
__attribute__((always_inline)) inline uint8_t* ReplaceBuiltinArguments(uint8_t* args, int32_t n, uint8_t* end,
                                                                        ScriptValue* result)
{
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* cell = Cell(args, i);
        uint32_t kind;
        memcpy(&kind, cell + offsetof(ScriptValue, kind), sizeof kind);
        RefCountedString* text = nullptr;
        if (kind == KIND_STRING) memcpy(&text, cell + offsetof(ScriptValue, str), sizeof text);
        if ((text != nullptr && RefCount_DropShared(text)) || ((kind - 1) & kValueKindMask) >= 4) VM_ClearCell(cell);
        else ReleaseCells(cell, 1);
    }
    uint8_t* slot = end - kValueBytes;
    PutBuiltinResult(slot, result);
    return slot;
}

// A built-in that never writes its result gives real 0. A fast form that
// takes the arguments (Code_Function_EntryFastForm) runs in place of the
// built-in, without its name on the stack trace or the getters' state, as
// it reports nothing; a profiled call always runs the built-in itself.
// `tryFast` false: the caller tried the fast form already and it declined.
uint8_t* CallBuiltin(int32_t id, int32_t n, uint8_t* stack, SVMFrame* frame, bool tryFast = true)
{
    SBuiltinFunction* entry = Code_Function_Entry(id);
    if (entry == nullptr || entry->function == nullptr) return ReportNoBuiltin(frame, id, n, stack);
    if (!VM_CanPop(frame, stack, n * kValueBytes)) return Underflow(frame, stack);
    ScriptValue result = ScriptValue::FromReal(0);
    uint8_t* args = Aligned(stack, n);
    const bool profiled = Profiler_IsActive();
    if (profiled) {
        Profiler_Push(kProfileBuiltin, id);
    } else if (const TBuiltinFastForm fast = tryFast ? Code_Function_EntryFastForm(entry, n) : nullptr;
               fast != nullptr && fast(&result, reinterpret_cast<const ScriptValue*>(args))) {
        return ReplaceBuiltinArguments(args, n, Cell(stack, n), &result);
    }
    SBuiltinFunction* previous = Code_Function_Current;
    Code_Function_Current = entry;
    {
        CTraceScope trace(entry->name);
        RunNative(entry->function, &result, frame->self, frame, n, args);
    }
    Code_Function_Current = previous;
    if (profiled) Profiler_Pop();
    if (JS_ExceptionUnwinding) return args;
    return ReplaceBuiltinArguments(args, n, Cell(stack, n), &result);
}

// A function id without a prepared native function gives real 0.
uint8_t* CallExtension(int32_t id, int32_t n, uint8_t* stack, SVMFrame* frame)
{
    if (!VM_CanPop(frame, stack, n * kValueBytes)) return Underflow(frame, stack);
    ScriptValue result = ScriptValue::FromReal(0);
    uint8_t* args = Aligned(stack, n);
    VM_CallExtensionFunction(id - kCallIdExtensionBase, n, reinterpret_cast<ScriptValue*>(args), &result);
    VM_CurrentFrame = frame;
    return ReplaceArguments(args, n, Cell(stack, n), &result);
}

// --------------------------------------------------------- script entry ---

struct SScriptCall {
    CScript* script;
    int32_t n;
    uint8_t* args;  // the first argument; nothing below it is live
    uint8_t* end;   // just above the last argument: the result goes below
    ZQObjectBase* self;
    ZQObjectBase* locals;  // null: made for the call unless flag 4
    ZQObjectBase* argumentsObject;
};

int32_t ScriptIndex(const CScript* script)
{
    for (int32_t i = 0; i < Script_Table.count; ++i)
        if (Script_Table.scripts[i] == script) return i;
    return -1;
}

CInstance* AsInstance(ZQObjectBase* object)
{
    return Code_Args_ObjectAsSelf(object);
}

// A script without bytecode runs at once through the compiled script call
// (nothing runs for one without a compiled function), which consumes the
// arguments; its result, real 0 unless it gives one, replaces them.
uint8_t* CallWithoutBytecode(const SScriptCall& call, SVMFrame* frame)
{
    uint8_t* args = Aligned(call.args, call.n);
    ScriptValue result = ScriptValue::FromReal(0);
    ArrayRow row{call.n, call.n > 0 ? reinterpret_cast<ScriptValue*>(args) : nullptr};
    Script_Perform(ScriptIndex(call.script), AsInstance(call.self), AsInstance(frame->other), call.n, &result, &row);
    VM_CurrentFrame = frame;
    return ReplaceArguments(args, call.n, call.end, &result);
}

// The callee's buffer pre-decoded, its start an instruction; malformed code
// is reported and ends the running code.
bool Decode(const CCode* code, SVMFrame* frame)
{
    if (VM_IsPrepared(code->bytecode, code->startOffset)) return true;
    char error[256] = "";
    if (VM_PrepareCode(code->bytecode, code->startOffset, error, sizeof error)) return true;
    VM_Error(frame, "Unable to run code %s: malformed bytecode: %s", code->name != nullptr ? code->name : "<unnamed>",
             error);
    StopCode(frame);
    return false;
}

// With the collector on, a supplied locals object holds the call's
// arguments object, when it has one, in its variable 0.
void StoreArgumentsObject(ZQObjectBase* locals, ZQObjectBase* argumentsObject)
{
    ScriptValue* cell = Variable_GetSlotCell(locals, 0);
    if (cell == nullptr) return;
    ScriptValue_Free(cell);
    cell->obj = argumentsObject;
    cell->flags = kArgumentsObjectFlags;
    cell->kind = KIND_OBJECT;
    GC_WriteBarrier(locals);
}

void SetCallLocals(SVMFrame* frame, const CCode* code, ZQObjectBase* locals, ZQObjectBase* argumentsObject)
{
    frame->localsFromCaller = 1;
    if ((code->flags & kFlagNoLocals) != 0) {
        frame->locals = nullptr;
    } else if (locals != nullptr) {
        frame->locals = locals;
        if (GC_Enabled && argumentsObject != nullptr) StoreArgumentsObject(locals, argumentsObject);
    } else {
        frame->locals = VM_CreateLocals(uint32_t(code->locals));
        frame->localsFromCaller = 0;
    }
}

// The call of a script whose bytecode is prepared: the caller saved in a
// record below the arguments, the callee's code running from its start.
// `end` lies just above the last argument; `locals` null makes a locals
// object unless the entry's flag 4 asks for none.
__attribute__((always_inline)) inline uint8_t* EnterCode(const CCode* code, int32_t n, uint8_t* args, uint8_t* end,
                                                         ZQObjectBase* self, ZQObjectBase* locals,
                                                         ZQObjectBase* argumentsObject, SVMFrame* frame)
{
    // The record and an alignment shift fit below the arguments as a rule.
    constexpr int32_t kRoom = kRecordBytes + kAlignShift;
    if (__builtin_expect(args - frame->stack < kRoom + kVMStackHeadroom, 0)) {
        const int32_t endDistance = Distance(frame, end);
        args = VM_EnsureStack(frame, args, kRoom);
        if (args == nullptr) return nullptr;
        end = AtDistance(frame, endDistance);
    }
    if (__builtin_expect(reinterpret_cast<uintptr_t>(args) % alignof(ScriptValue) != 0, 0)) args = Aligned(args, n);
    auto* record = reinterpret_cast<SVMCallRecord*>(args - kRecordBytes);
    SaveCaller(record, frame, end, n);
    SwitchTo(frame, code, record, args, n);
    if ((code->flags & kFlagNoLocals) != 0) {
        frame->localsFromCaller = 1;
        frame->locals = nullptr;
    } else {
        SetCallLocals(frame, code, locals, argumentsObject);
    }
    frame->self = self;
    ++frame->depth;
    if (__builtin_expect(Profiler_IsActive(), 0)) Profiler_Push(kProfileScript, code->codeIndex);
    return reinterpret_cast<uint8_t*>(record);
}

__attribute__((noinline)) uint8_t* EnterPrepared(const SScriptCall& call, SVMFrame* frame, const CCode* code)
{
    uint8_t* record = EnterCode(code, call.n, call.args, call.end, call.self, call.locals, call.argumentsObject, frame);
    return record != nullptr ? record : call.args;
}

// EnterPrepared for a call of the frame's self with the n arguments at the
// stack pointer `args`: taking its parts in registers, it leaves its
// callers without a frame of their own.
__attribute__((noinline)) uint8_t* EnterPreparedFromStack(CScript* script, const CCode* code, int32_t n, uint8_t* args,
                                                          SVMFrame* frame)
{
    return EnterPrepared({script, n, args, Cell(args, n), frame->self, nullptr, nullptr}, frame, code);
}

// EnterPrepared for a method call on `self` with the n arguments at `args`
// (the stack pointer), likewise in registers. Never null, which lets the
// plain method call end in it.
__attribute__((noinline, returns_nonnull)) uint8_t* EnterPreparedMethod(CScript* script, const CCode* code, int32_t n,
                                                                        uint8_t* args, ZQObjectBase* self,
                                                                        SVMFrame* frame)
{
    return EnterPrepared({script, n, args, Cell(args, n), self, nullptr, nullptr}, frame, code);
}

// Every call that is not the common one: no script, a script without
// bytecode, code to prepare first, the script trace on.
__attribute__((noinline)) uint8_t* EnterScriptCarefully(const SScriptCall& call, SVMFrame* frame)
{
    if (call.script == nullptr) {
        VM_Error(frame, "call to non-existent script\n");
        return FailCall(call.args, call.n, call.end);
    }
    CCode* code = call.script->code;
    if (code == nullptr || code->bytecode == nullptr || code->compiledFunction != nullptr)
        return CallWithoutBytecode(call, frame);
    if (!Decode(code, frame)) return call.args;
    // A prepared start offset is an instruction, never negative.
    const int32_t startIndex = code->bytecode->offsetToIndex[uint32_t(code->startOffset) >> 2];
    if (Runner_ScriptTrace) {
        // Each traced call comes this way: the entry is not marked.
        DebugConsole->Output("script call = %s\n", call.script->name != nullptr ? call.script->name : "");
        code->startIndex = startIndex;
    } else {
        Code_NotePreparedCall(code, startIndex);
    }
    return EnterPrepared(call, frame, code);
}

// An entry a call found ready since the last change is entered at once;
// every other goes through the whole check, which marks it when it is.
inline uint8_t* EnterScript(const SScriptCall& call, SVMFrame* frame)
{
    const CCode* code = call.script != nullptr ? call.script->code : nullptr;
    if (__builtin_expect(code == nullptr || !Code_PreparedForCall(code), 0))
        return EnterScriptCarefully(call, frame);
    return EnterPrepared(call, frame, code);
}

uint8_t* CallScriptNumber(int32_t number, int32_t n, uint8_t* stack, SVMFrame* frame)
{
    if (!VM_CanPop(frame, stack, n * kValueBytes)) return Underflow(frame, stack);
    return EnterScript({Script_Data(number), n, stack, Cell(stack, n), frame->self, nullptr, nullptr}, frame);
}

// Id 499999: the first argument names the script and is dropped.
uint8_t* CallScriptFromArgument(int32_t n, uint8_t* stack, SVMFrame* frame)
{
    if (n < 1) {
        VM_Error(frame, "call to non-existent script\n");
        return FailCall(stack, 0, stack);
    }
    if (!VM_CanPop(frame, stack, n * kValueBytes)) return Underflow(frame, stack);
    ScriptValue first;
    VM_TakeValue(&first, stack);
    VM_ClearCell(stack);
    int32_t number = -1;
    if (!ScriptValue_ConvertInt32(&first, &number)) return FailCall(stack + kValueBytes, n - 1, Cell(stack, n));
    return CallScriptNumber(number, n - 1, stack + kValueBytes, frame);
}

__attribute__((noinline)) uint8_t* CallById(int32_t id, int32_t n, uint8_t* stack, SVMFrame* frame)
{
    switch (Code_Function_CallIdKind(id)) {
    case CALL_ID_BUILTIN: return CallBuiltin(id, n, stack, frame);
    case CALL_ID_SCRIPT: return CallScriptNumber(id - kCallIdScriptBase, n, stack, frame);
    case CALL_ID_SCRIPT_FROM_ARGUMENT: return CallScriptFromArgument(n, stack, frame);
    case CALL_ID_EXTENSION: return CallExtension(id, n, stack, frame);
    case CALL_ID_NONE: break;
    }
    return ReportNoBuiltin(frame, id, n, stack);
}

// ------------------------------------------------------------ leaving ---

// Restores the caller from the innermost call's record (steps without the
// profiler and the depth), freeing the callee's try records and the locals
// made for it. Answers the position above the callee's arguments.
__attribute__((always_inline)) inline uint8_t* PopRecord(SVMFrame* frame)
{
    SVMCallRecord* record = frame->record;
    uint8_t* args = reinterpret_cast<uint8_t*>(record) + kRecordBytes;
    uint8_t* end = reinterpret_cast<uint8_t*>(record) + record->resultPosition;
    SVMTryRecord* const tryHandlers = frame->tryHandlers;
    ZQObjectBase* const locals = frame->localsFromCaller == 0 ? frame->locals : nullptr;
    RestoreCaller(frame, record);
    // The callee's try records die with its call.
    if (__builtin_expect(tryHandlers != nullptr, 0)) VM_FreeTryHandlers(tryHandlers);
    if (locals != nullptr) VM_FreeLocals(locals);
    // The callee's arguments lie whole between the record and `end`.
    ReleaseCells(args, int32_t(size_t(end - args) / kValueBytes));
    return end;
}

// A returned element of 4 or 8 bytes becomes the variable Conv makes of
// it, so that the caller's 16-byte slot holds a whole value. False after a
// report.
bool ToVariable(uint32_t type, uint8_t** stack, uint32_t* operand, SVMFrame* frame)
{
    const int32_t size = kReturnSizes[type];
    if (size == kValueBytes) return true;
    uint8_t* converted = DoConv(VMInstructionWord::Make(VM_OP_CONV, type, VM_TYPE_VARIABLE, 0, false), *stack,
                                operand, frame);
    if (converted != *stack + size - kValueBytes) return false;
    *stack = converted;
    return true;
}

// What the callee's code leaves from `stack` down to its record when it
// returns, bar the top element of `keptBytes` (0: none), is released as the
// verified types before instruction `index` say.
void ReleaseLeftovers(const SVMFrame* frame, uint8_t* stack, int32_t index, int32_t keptBytes)
{
    const auto* base = reinterpret_cast<const uint8_t*>(frame->record);
    if (base - stack <= keptBytes) return;
    VM_ReleaseStack(frame->codeBuffer, index, stack, base, keptBytes > 0 ? 1 : 0, nullptr);
}

// VM_PopCall in line (with it below).
__attribute__((always_inline)) inline uint8_t* PopCall(SVMFrame* frame);

// The innermost call, which the depth says there is, ends with real 0 as
// its result. In line: every script that runs off its end leaves this way.
__attribute__((always_inline)) inline uint8_t* LeaveWithZero(SVMFrame* frame, uint8_t* stack, int32_t index)
{
    ReleaseLeftovers(frame, stack, index, 0);
    uint8_t* slot = PopCall(frame) - kValueBytes;
    ScriptValue zero = ScriptValue::FromReal(0);
    VM_PutValue(slot, &zero);
    return slot;
}

// The value Ret hands back, moved off the stack, the rest the callee left
// released: undefined for type 15 and for a word that returns nothing.
// False after a report; the code is then ended.
bool TakeReturned(uint32_t word, uint8_t** stack, uint32_t* operand, SVMFrame* frame, ScriptValue* value)
{
    const uint32_t key = (word >> 16) & 0xFF;
    const bool returns = key < 16 && key != kReturnUndefined && kReturnSizes[key] != 0;
    ReleaseLeftovers(frame, *stack, frame->instructionIndex - 1, returns ? kReturnSizes[key] : 0);
    if (!returns) return true;
    if (!VM_CanPop(frame, *stack, kReturnSizes[key])) {
        VM_ReportStackUnderflow(frame, "DoRet");
        return false;
    }
    if (!ToVariable(key, stack, operand, frame)) {
        StopCode(frame);
        return false;
    }
    VM_TakeValue(value, *stack);
    VM_ClearCell(*stack);
    return true;
}

}  // namespace

// ============================================================ interface ===

uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* args, SVMFrame* frame, ZQObjectBase* locals,
                       ZQObjectBase* argumentsObject)
{
    return EnterScript({script, n, args, Cell(args, n), frame->self, locals, argumentsObject}, frame);
}

namespace {

// VM_PopCall for every call that has something to free or close: try
// records, locals made for it, arguments that own a value, a profiler
// section.
__attribute__((noinline)) uint8_t* PopCallCarefully(SVMFrame* frame)
{
    if (Profiler_IsActive()) Profiler_Pop();
    --frame->depth;
    return PopRecord(frame);
}

// VM_PopCall, in line for the returns of this file.
__attribute__((always_inline)) inline uint8_t* PopCall(SVMFrame* frame)
{
    if (uint8_t* end = PopPlainCall(frame, frame->record)) return end;
    return PopCallCarefully(frame);
}

// VM_PopCallReturning for a call that has something to free or close, out
// of line so that the plain return keeps its value in the registers it
// came in.
__attribute__((noinline)) uint8_t* PopCallCarefullyReturning(SVMFrame* frame, uint64_t low, uint64_t high)
{
    return StoreResult(PopCallCarefully(frame), low, high);
}

}  // namespace

// The common return leaves nothing to free: the caller's state comes back
// from the record and the arguments' cells are cleared.
uint8_t* VM_PopCall(SVMFrame* frame)
{
    return PopCall(frame);
}

uint8_t* VM_PopCallReturning(SVMFrame* frame, uint64_t low, uint64_t high)
{
    if (uint8_t* end = PopPlainCall<false, true>(frame, frame->record)) return StoreResult(end, low, high);
    return PopCallCarefullyReturning(frame, low, high);
}

namespace {

// VM_PopCallReturningAt for a call that has something to free or close.
__attribute__((noinline)) SVMGoOn PopCallCarefullyReturningAt(SVMFrame* frame, uint64_t low, uint64_t high)
{
    uint8_t* slot = PopCallCarefullyReturning(frame, low, high);
    return {slot, SVMNextPlace{frame->pc, frame->instructionIndex}};
}

}  // namespace

SVMGoOn VM_PopCallReturningAt(SVMFrame* frame, const SVMCallRecord* record, uint64_t low, uint64_t high)
{
    SVMGoOn on;
    if (PopPlainCallAt(frame, record, low, high, &on)) return on;
    return PopCallCarefullyReturningAt(frame, low, high);
}

uint8_t* VM_PopFrame(SVMFrame* frame)
{
    if (frame->record->codeBuffer == nullptr) return reinterpret_cast<uint8_t*>(frame->record) + kRecordBytes;
    return PopCall(frame);
}

uint8_t* VM_EndScriptCall(SVMFrame* frame, uint8_t* stack)
{
    return LeaveWithZero(frame, stack, frame->instructionIndex);
}

SVMGoOn VM_EndScriptCallAt(SVMFrame* frame, uint8_t* stack)
{
    // The record stays where it is: the caller's result cell lies above it.
    const SVMCallRecord* record = frame->record;
    if (stack == reinterpret_cast<const uint8_t*>(record)) {
        if (uint8_t* end = PopPlainCall<true>(frame, record)) {
            SVMNextPlace place;
            CopyPlace(&place, &record->pc);
            return {StoreResult(end, 0, uint64_t(KIND_NUMBER) << 32), place};
        }
    }
    stack = LeaveWithZero(frame, stack, frame->instructionIndex);
    return {stack, SVMNextPlace{frame->pc, frame->instructionIndex}};
}

uint8_t* VM_UnwindCalls(SVMFrame* frame, uint8_t* stack)
{
    if (frame->record->codeBuffer == nullptr) return stack;
    while (frame->record->codeBuffer != nullptr) VM_PopCall(frame);
    StopCode(frame);
    return reinterpret_cast<uint8_t*>(frame->record);
}

namespace {

// The place of code that the frame runs or ran, named by `entry`.
void VisitPlace(void (*visit)(const char*, int32_t, void*), void* context, const SVMFrame* frame, const CCode* entry,
                int32_t pc)
{
    char unit[256];
    const char* name = VM_EntryName(entry, frame);
    snprintf(unit, sizeof unit, "%s", name != nullptr ? name : "");
    int32_t line = -1;
    if (const VMBuffer* debugInfo = VM_EntryDebugLines(entry)) {
        // pc is past the call; its last byte belongs to it.
        char* fileName = nullptr;
        line = VM_GetSourceLine(VM_FindDebugEntry(debugInfo, pc > 0 ? pc - 1 : 0), VM_EntrySource(entry), &fileName);
        if (fileName != nullptr) snprintf(unit, sizeof unit, "%s", fileName);
        free(fileName);
    }
    visit(unit, line, context);
}

}  // namespace

// The debugger fills no call-stack text on this platform.
const char* VM_GetCallStackText()
{
    static const char kEmpty[] = "";
    return kEmpty;
}

void VM_ForEachCaller(void (*visit)(const char* unit, int32_t line, void* context), void* context)
{
    for (const SVMFrame* frame = VM_CurrentFrame; frame != nullptr; frame = frame->caller) {
        if (frame != VM_CurrentFrame) VisitPlace(visit, context, frame, frame->entry, frame->pc);
        for (const SVMCallRecord* r = frame->record; r != nullptr && r->codeBuffer != nullptr; r = r->previousRecord)
            VisitPlace(visit, context, frame, r->entry, r->pc);
    }
}

// ========================================================= method calls ===

namespace {

// A method call: the function object and self, and its arguments, which
// grow downwards by bound arguments and "length" padding while their end
// stays.
struct SMethodCall {
    CScriptRef* function;
    ZQObjectBase* self;
    int32_t n;
    uint8_t* args;
    int32_t end;  // distance of the end of the arguments from the top
};

// The function a method call names, or null once its exception was raised
// (or passed over while bad references are ignored).
// The kind of a stack cell's value and the object it names (when it names
// one), read in place: a view of the cell that holds nothing.
uint32_t CellKind(const uint8_t* cell)
{
    uint32_t kind;
    memcpy(&kind, cell + offsetof(ScriptValue, kind), sizeof kind);
    return kind & kValueKindMask;
}

ZQObjectBase* CellObject(const uint8_t* cell)
{
    ZQObjectBase* object;
    memcpy(static_cast<void*>(&object), cell + offsetof(ScriptValue, obj), sizeof object);
    return object;
}

CScriptRef* MethodTarget(const uint8_t* cell)
{
    const uint32_t kind = CellKind(cell);
    ZQObjectBase* object = kind == KIND_OBJECT ? CellObject(cell) : nullptr;
    CScriptRef* function = nullptr;
    if (kind == KIND_UNSET) {
        JS_ThrowReferenceError("Invalid callv target");
    } else if (object == nullptr || object->classKind != OBJECT_KIND_FUNCTION) {
        if (!VMIgnoreBadReferences) JS_ThrowTypeError("Invalid callv target #2");
    } else {
        function = static_cast<CScriptRef*>(object);
        if (function->script == nullptr && function->builtin == nullptr) {
            JS_ThrowTypeError("Invalid callv target #1");
            function = nullptr;
        }
    }
    return function;
}

// The self of the call: the function's bound self, else the self slot's
// object, converted when it holds none (left in the slot, where the
// collector sees it). False after a report when nothing converts.
bool MethodSelf(const CScriptRef* function, uint8_t* cell, SVMFrame* frame, ZQObjectBase** self)
{
    if (HasBoundSelf(function)) {
        *self = function->boundSelf.obj;
        return true;
    }
    // An object or pointer stays in the slot as it is.
    if (CellKind(cell) == KIND_OBJECT || CellKind(cell) == KIND_PTR) {
        *self = CellObject(cell);
        return true;
    }
    ScriptValue value;
    VM_TakeValue(&value, cell);
    if (value.Kind() == KIND_OBJECT || value.Kind() == KIND_PTR) {
        *self = value.Kind() == KIND_OBJECT ? value.obj : static_cast<ZQObjectBase*>(value.ptr);
        VM_PutValue(cell, &value);
        return true;
    }
    ScriptValue object;
    if (F_JS_ToObject(&object, &value) != 0 || object.Kind() != KIND_OBJECT) {
        const int32_t kind = int32_t(value.Kind());
        VM_PutValue(cell, &value);
        VM_Error(frame, "could not convert rvalue of kind=%d to object", kind);
        return false;
    }
    *self = object.obj;
    VM_PutValue(cell, &object);
    return true;
}

// Objects the call holds only here while it makes more: their addresses
// written into the free bytes below where the call record will go, which
// the collector scans with the rest of the stack.
void Pin(uint8_t* args, ZQObjectBase* const (&objects)[4])
{
    constexpr int32_t kPinDepth = kRecordBytes + kAlignShift + int32_t(sizeof objects) + 8;
    auto at = reinterpret_cast<uintptr_t>(args - kPinDepth) & ~uintptr_t(7);
    memcpy(reinterpret_cast<void*>(at), objects, sizeof objects);
}

// Room for `cells` more values below the arguments, the stack growing
// first when needed. False after a report.
bool MakeRoom(SMethodCall* call, SVMFrame* frame, int64_t cells)
{
    uint8_t* args = VM_EnsureStack(frame, call->args, CellBytes(cells));
    if (args == nullptr) return false;
    call->args = args;
    return true;
}

// With a bound self, the elements of the function's "[[BoundArgs]]" array
// object go before the call's arguments, last element first.
bool InsertBoundArguments(SMethodCall* call, SVMFrame* frame)
{
    if (!HasBoundSelf(call->function)) return true;
    ScriptValue bound = ScriptValue::Unset();
    JS_Object_Get(call->function, &bound, "[[BoundArgs]]");
    if (bound.Kind() != KIND_OBJECT || bound.obj == nullptr) return true;
    ScriptValue length = ScriptValue::Unset();
    JS_Object_Get(bound.obj, &length, "length");
    const int32_t count = CountOf(&length);
    if (count == 0) return true;
    if (!MakeRoom(call, frame, count)) return false;
    for (int32_t i = count - 1; i >= 0; --i) {
        ScriptValue element;
        ScriptValue key = ScriptValue::FromReal(i);
        if (!JS_GetElement(&bound, &key, &element)) element = ScriptValue();
        call->args -= kValueBytes;
        VM_PutValue(call->args, &element);
    }
    call->n += count;
    return true;
}

// The function's own "length" for a function with own storage, 0 without
// one.
__attribute__((noinline)) int32_t StoredFunctionLength(CScriptRef* function)
{
    const int32_t id = Code_Variable_FindSlot(function, "length");
    if (id < 0) return 0;
    if (function->slots != nullptr && uint32_t(id) < function->slotCapacity) return CountOf(&function->slots[id]);
    ScriptValue** cell = function->properties != nullptr ? function->properties->Find(id) : nullptr;
    return cell != nullptr ? CountOf(*cell) : 0;
}

// The function's own "length", 0 without one. Most functions called as
// methods have no own storage to search.
inline int32_t FunctionLength(CScriptRef* function)
{
    if (function->properties == nullptr && function->slots == nullptr) return 0;
    return StoredFunctionLength(function);
}

// A script function of "length" above the argument count sees undefined
// for the missing trailing arguments.
bool PadArguments(SMethodCall* call, SVMFrame* frame)
{
    const int32_t wanted = FunctionLength(call->function);
    if (call->n >= wanted) return true;
    const int32_t missing = wanted - call->n;
    if (!MakeRoom(call, frame, missing)) return false;
    uint8_t* to = call->args - int64_t(missing) * kValueBytes;
    MoveCellsDown(to, call->args, call->n);
    for (int32_t i = call->n; i < wanted; ++i) VM_ClearCell(Cell(to, i));
    call->args = to;
    call->n = wanted;
    return true;
}

// A native function: the result starts undefined; a pending exception
// leaves the arguments in place.
uint8_t* CallNativeMethod(const SMethodCall& call, SVMFrame* frame)
{
    ScriptValue result;
    uint8_t* args = Aligned(call.args, call.n);
    Pin(args, {call.function, call.self, nullptr, nullptr});
    if (GC_Enabled) GC_PushOwner(nullptr);
    RunNative(call.function->builtin, &result, call.self, frame, call.n, args);
    if (GC_Enabled) GC_PopOwner();
    if (JS_ExceptionUnwinding) return args;
    return ReplaceArguments(args, call.n, AtDistance(frame, call.end), &result);
}

ZQObjectBase* MethodLocals(const CScriptRef* function)
{
    ZQObjectBase* locals = VM_CreateLocals(uint32_t(Code_LocalVariableCount));
    if (locals != nullptr && function->scope.Kind() == KIND_OBJECT) locals->outerScope = function->scope.obj;
    return locals;
}

int32_t CodeFlags(const CScript* script)
{
    return script != nullptr && script->code != nullptr ? script->code->flags : 0;
}

ZQObjectBase* ArgumentsObject(CScriptRef* function, int32_t n, uint8_t* args)
{
    ScriptValue arguments;
    JS_CreateArgumentsObject(&arguments, function, n, reinterpret_cast<ScriptValue*>(args), false);
    return arguments.Kind() == KIND_OBJECT ? arguments.obj : nullptr;
}

uint8_t* CallScriptMethod(SMethodCall* call, SVMFrame* frame)
{
    if (!PadArguments(call, frame)) return call->args;
    const int32_t flags = CodeFlags(call->function->script);
    uint8_t* args = Aligned(call->args, call->n);
    Pin(args, {call->function, call->self, nullptr, nullptr});
    ZQObjectBase* locals = (flags & kFlagNoLocals) != 0 ? nullptr : MethodLocals(call->function);
    Pin(args, {call->function, call->self, locals, nullptr});
    ZQObjectBase* argumentsObject =
        (flags & kFlagArgumentsObject) != 0 ? ArgumentsObject(call->function, call->n, args) : nullptr;
    Pin(args, {call->function, call->self, locals, argumentsObject});
    const int32_t depth = frame->depth;
    uint8_t* stack = EnterScript(
        {call->function->script, call->n, args, AtDistance(frame, call->end), call->self, locals, argumentsObject},
        frame);
    const bool release = locals != nullptr && (flags & kFlagKeepLocals) == 0;
    if (frame->depth > depth) {
        if (release) frame->localsFromCaller = 0;
    } else if (release) {
        VM_FreeLocals(locals);
    }
    return stack;
}

// The commonest method call, done without the steps that make things: a
// script function without a bound self, called on an object with no fewer
// arguments than its "length", whose prepared bytecode declares no locals
// and no arguments object. Nothing is made for such a call, so it enters
// the script at once, as the general way would. Answers its code, with its
// script and self, or null for any other call; nothing is changed. Unless
// `kLengthAsked`, a function with own storage (where a "length" may be)
// counts as another call, so that the first try calls nothing before it
// enters and needs no registers kept.
// PlainMethodCode's checks of the function object, the callee value's
// object.
template <bool kLengthAsked = false>
__attribute__((always_inline)) inline const CCode* PlainFunctionCode(int32_t n, ZQObjectBase* object, CScript** script)
{
    CScriptRef* function = LeanFunction(object);
    if (function == nullptr) return nullptr;
    *script = function->script;
    if (!kLengthAsked) return StoragelessFunctionCode(function);
    if (FunctionLength(function) > n) return nullptr;
    return LeanCode(*script);
}

template <bool kLengthAsked = false>
__attribute__((always_inline)) inline const CCode* PlainMethodCode(int32_t n, const uint8_t* stack, CScript** script,
                                                                   ZQObjectBase** self)
{
    if (CellKind(stack) != KIND_OBJECT || CellKind(Cell(const_cast<uint8_t*>(stack), 1)) != KIND_OBJECT)
        return nullptr;
    const CCode* code = PlainFunctionCode<kLengthAsked>(n, CellObject(stack), script);
    if (code != nullptr) *self = CellObject(Cell(const_cast<uint8_t*>(stack), 1));
    return code;
}

// The call's record, below the arguments, covers the callee and self
// cells whole: the lean entry writes over them, and no other value is left
// in them.
static_assert(kRecordBytes >= 2 * kValueBytes, "the call record covers the callee and self cells");

// PlainMethodCode's call entered, or null for any other call, with nothing
// done. `kRoomSeen`: the caller made sure of the call's room below the
// arguments (EnterLean).
template <bool kLengthAsked = false, bool kRoomSeen = false>
uint8_t* EnterPlainMethod(int32_t n, uint8_t* stack, SVMFrame* frame)
{
    CScript* script = nullptr;
    ZQObjectBase* self = nullptr;
    const CCode* code = PlainMethodCode<kLengthAsked>(n, stack, &script, &self);
    if (code == nullptr) return nullptr;
    uint8_t* args = Cell(stack, 2);
    if (uint8_t* record = EnterLean<true, false, kRoomSeen>(code, n, args, Cell(stack, n + 2), self, frame))
        return record;
    // The callee and self cells hold objects, which own nothing.
    VM_ClearCell(stack);
    VM_ClearCell(Cell(stack, 1));
    return EnterPreparedMethod(script, code, n, args, self, frame);
}

// Every method call but the plain one, kept out of line so that the plain
// one needs few registers.
__attribute__((noinline)) uint8_t* CallMethodGenerally(int32_t n, uint8_t* stack, SVMFrame* frame)
{
    CScriptRef* function = MethodTarget(stack);
    ZQObjectBase* self = nullptr;
    if (function == nullptr || !MethodSelf(function, Cell(stack, 1), frame, &self))
        return FailCall(stack, n + 2, Cell(stack, n + 2));
    Pin(stack, {function, self, nullptr, nullptr});
    ReleaseCells(stack, 2);
    SMethodCall call{function, self, n, Cell(stack, 2), Distance(frame, Cell(stack, n + 2))};
    if (!InsertBoundArguments(&call, frame)) return call.args;
    if (function->builtin != nullptr) return CallNativeMethod(call, frame);
    return CallScriptMethod(&call, frame);
}

// Every method call the first try left: a plain one of a function with
// own storage, or any other.
__attribute__((noinline)) uint8_t* CallMethodChecked(int32_t n, uint8_t* stack, SVMFrame* frame)
{
    if (!VM_CanPop(frame, stack, (n + 2) * kValueBytes)) return Underflow(frame, stack);
    if (uint8_t* entered = EnterPlainMethod<true>(n, stack, frame)) return entered;
    return CallMethodGenerally(n, stack, frame);
}

// Stack from the stack pointer up: the callee, the self value, the n
// arguments. The plain call reads them without VM_CanPop: code runs only
// once verified (VM_PrepareCode), verification refuses a call that takes
// more values than lie above the base of the running call (VM_Verify.h:
// "takes more elements than lie above the base"), and every handler leaves
// the stack as its effect there says, so the n + 2 lie above the record.
inline uint8_t* CallMethod(int32_t n, uint8_t* stack, SVMFrame* frame)
{
    if (uint8_t* entered = EnterPlainMethod(n, stack, frame)) return entered;
    return CallMethodChecked(n, stack, frame);
}

}  // namespace

// ============================================================= handlers ===

namespace {

// Out of line, so that DoCall keeps no registers for the report.
__attribute__((noinline)) uint8_t* ReportCallType(SVMFrame* frame, uint8_t* stack)
{
    VM_Error(frame, "DoCall :: Execution Engine type error");
    return stack;
}

}  // namespace

// Type 2: a target id in the operand; type 5: a function object on the
// stack.
uint8_t* DoCall(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const int32_t n = int32_t(word & kArgCountMask);
    switch ((word >> 16) & 0xF) {
    case VM_TYPE_INT32: return CallById(int32_t(*operand), n, stack, frame);
    case VM_TYPE_VARIABLE: return CallMethod(n, stack, frame);
    default: return ReportCallType(frame, stack);
    }
}

uint8_t* VM_CallFunctionValue(int32_t n, uint8_t* stack, SVMFrame* frame)
{
    if (uint8_t* entered = EnterPlainMethod<false, true>(n, stack, frame)) return entered;
    return CallMethodChecked(n, stack, frame);
}

uint8_t* VM_CallBuiltinDirect(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    return CallBuiltin(int32_t(*operand), int32_t(word & kArgCountMask), stack, frame);
}

namespace {

// The call of a built-in by a constant id with kN arguments, the count
// pre-decoding read from the word. The entry's fast form, when it has one
// for kN arguments and takes these, runs on the stack's cells at once;
// verification proves the kN values lie above the record. Anything else
// (no such entry, a list at an odd word, a profiled run, a fast form that
// declines) is CallBuiltin's, which reports and runs the built-in as ever.
// The debugger's loop runs a call through DoCall whenever it may stop at
// it, so it never comes here then.
template <int32_t kN>
__attribute__((always_inline)) inline uint8_t* CallBuiltinFast(uint32_t, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const int32_t id = int32_t(*operand);
    SBuiltinFunction* entry = Code_Function_Entry(id);
    bool tried = false;
    if (__builtin_expect(entry != nullptr && reinterpret_cast<uintptr_t>(stack) % alignof(ScriptValue) == 0 &&
                             !Profiler_IsActive(),
                         1)) {
        if (const TBuiltinFastForm fast = Code_Function_EntryFastForm(entry, kN)) {
            ScriptValue result = ScriptValue::FromReal(0);
            if (fast(&result, reinterpret_cast<const ScriptValue*>(stack)))
                return ReplaceBuiltinArguments(stack, kN, Cell(stack, kN), &result);
            tried = true;
        }
    }
    return CallBuiltin(id, kN, stack, frame, !tried);
}

// The cell of a local that a push of it copies bit for bit (DoPushLocal's
// quick cases: a plain value or a string), or null.
inline const ScriptValue* PlainLocal(const ZQObjectBase* locals, uint32_t operand)
{
    const uint32_t slot = (operand & kVMReferenceIdMask) - uint32_t(kVMSlotIdBase);
    if (locals == nullptr || locals->slots == nullptr || slot >= locals->slotCapacity) return nullptr;
    const ScriptValue* cell = &locals->slots[slot];
    return VM_IsPlainKind(cell->kind) || cell->kind == KIND_STRING ? cell : nullptr;
}

}  // namespace

uint8_t* VM_CallBuiltinFast1(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    return CallBuiltinFast<1>(word, stack, operand, frame);
}

uint8_t* VM_CallBuiltinFast2(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    return CallBuiltinFast<2>(word, stack, operand, frame);
}

uint8_t* VM_CallBuiltinFast3(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    return CallBuiltinFast<3>(word, stack, operand, frame);
}

// The run's words: PushLoc a, PushLoc b, Call of the built-in with two
// arguments. Its fast form reads copies of the two locals' cells in the
// order the pushes would leave them (b on top, the first argument), which
// hold no reference of their own: the fast form keeps none, and the locals
// keep theirs throughout. The result is the one value the run pushes, so
// the stack's headroom is checked for it here. Anything else runs the
// three instructions one by one, as the loop would.
uint8_t* VM_CallBuiltinOnTwoLocals(uint32_t, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    uint32_t* const at = operand - 1;
    const int32_t id = int32_t(at[5]);
    SBuiltinFunction* entry = Code_Function_Entry(id);
    if (__builtin_expect(entry != nullptr && stack - kValueBytes >= frame->headroomEnd && !Profiler_IsActive(), 1)) {
        const ScriptValue* first = PlainLocal(frame->locals, at[1]);
        const ScriptValue* second = PlainLocal(frame->locals, at[3]);
        const TBuiltinFastForm fast = Code_Function_EntryFastForm(entry, 2);
        if (first != nullptr && second != nullptr && fast != nullptr) {
            // Raw cells, not ScriptValues, which would release on leaving.
            alignas(ScriptValue) uint8_t args[2 * kValueBytes];
            memcpy(args, second, kValueBytes);
            memcpy(args + kValueBytes, first, kValueBytes);
            ScriptValue result = ScriptValue::FromReal(0);
            if (fast(&result, reinterpret_cast<const ScriptValue*>(args))) {
                stack -= kValueBytes;
                PutBuiltinResult(stack, &result);
                return stack;
            }
        }
    }
    return VM_RunApart(at, kVMLocalsCallCount, stack, frame);
}

namespace {

// The cells of the run's two locals in the locals' slot array (the text
// the second push's, the position the first push's), or false.
__attribute__((always_inline)) inline bool ByteAtCells(const uint32_t* at, const SVMFrame* frame,
                                                       const ScriptValue** source, const ScriptValue** position)
{
    const ZQObjectBase* locals = frame->locals;
    if (locals == nullptr || locals->slots == nullptr) return false;
    const uint32_t text = (at[3] & kVMReferenceIdMask) - uint32_t(kVMSlotIdBase);
    const uint32_t place = (at[1] & kVMReferenceIdMask) - uint32_t(kVMSlotIdBase);
    if (text >= locals->slotCapacity || place >= locals->slotCapacity) return false;
    *source = &locals->slots[text];
    *position = &locals->slots[place];
    return true;
}

// The byte pushed as the run leaves it: a number without flags.
__attribute__((always_inline)) inline uint8_t* PushByte(uint8_t* stack, double byte)
{
    stack -= kValueBytes;
    typedef uint64_t TPair __attribute__((vector_size(16)));
    uint64_t bits;
    memcpy(&bits, &byte, sizeof bits);
    const TPair cell = {bits, uint64_t(KIND_NUMBER) << 32};
    __builtin_memcpy(stack, &cell, sizeof cell);
    return stack;
}

// Whatever the in-line read leaves: the byte read with the text measured
// (String_ByteAt), else VM_CallBuiltinOnTwoLocals's run, which looks the
// entry up again as it runs.
__attribute__((noinline)) uint8_t* StringByteAtMeasured(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                        SVMFrame* frame)
{
    uint32_t* const at = operand - 1;
    SBuiltinFunction* entry = Code_Function_Entry(int32_t(at[5]));
    const ScriptValue* source = nullptr;
    const ScriptValue* position = nullptr;
    double byte = 0;
    if (entry != nullptr && Code_Function_EntryFastForm(entry, 2) == String_ByteAtFast &&
        stack - kValueBytes >= frame->headroomEnd && !Profiler_IsActive() &&
        ByteAtCells(at, frame, &source, &position) && String_ByteAt(*source, *position, &byte))
        return PushByte(stack, byte);
    return VM_CallBuiltinOnTwoLocals(word, stack, operand, frame);
}

}  // namespace

// The run of VM_CallBuiltinOnTwoLocals for string_byte_at(text, position).
// In line: the entry still paired with String_ByteAtFast as last looked up,
// a text already measured (the long string read last, still held by more
// than the measure's reference) and a position that is an int32 or a
// number within int32 (String_PlainPosition). The byte is then the one
// String_ByteAt reads, without a call. Everything else is
// StringByteAtMeasured's.
uint8_t* VM_StringByteAtOnTwoLocals(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const uint32_t* const at = operand - 1;
    const SBuiltinFunction* entry = Code_Function_Entry(int32_t(at[5]));
    const ScriptValue* source = nullptr;
    const ScriptValue* position = nullptr;
    if (__builtin_expect(entry == nullptr || entry->fast != String_ByteAtFast || entry->fastArgumentCount != 2 ||
                             entry->fastOf != entry->function ||
                             entry->fastGeneration != Code_Function_FastGeneration ||
                             stack - kValueBytes < frame->headroomEnd || Profiler_IsActive() ||
                             !ByteAtCells(at, frame, &source, &position),
                         0))
        return StringByteAtMeasured(word, stack, operand, frame);
    int32_t given = 0;
    if (!String_PlainPosition(*position, &given)) return StringByteAtMeasured(word, stack, operand, frame);
    const RefCountedString* record = source->kind == KIND_STRING ? source->str : nullptr;
    if (record == nullptr || record != String_MeasuredRecord || record->text == nullptr || record->refCount <= 1 ||
        record->length < kStringMeasuredOnceLength)
        return StringByteAtMeasured(word, stack, operand, frame);
    const int64_t length = String_MeasuredBytes;
    const int64_t index = std::clamp<int64_t>(given, 1, std::max<int64_t>(length, 1));
    return PushByte(stack, length > 0 ? double(uint8_t(record->text[index - 1])) : 0.0);
}

TVMHandler VM_LocalsBuiltinCallHandler(int32_t id)
{
    SBuiltinFunction* entry = Code_Function_Entry(id);
    return entry != nullptr && Code_Function_EntryFastForm(entry, 2) == String_ByteAtFast
               ? VM_StringByteAtOnTwoLocals
               : VM_CallBuiltinOnTwoLocals;
}

TVMHandler VM_BuiltinCallHandler(int32_t n)
{
    switch (n) {
    case 1: return VM_CallBuiltinFast1;
    case 2: return VM_CallBuiltinFast2;
    case 3: return VM_CallBuiltinFast3;
    default: return VM_CallBuiltinDirect;
    }
}

// Pre-decoding binds ids up to 500000, which names extension function 0.
uint8_t* VM_CallScriptDirect(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const int32_t id = int32_t(*operand);
    const int32_t n = int32_t(word & kArgCountMask);
    if (id >= kCallIdExtensionBase) return CallExtension(id, n, stack, frame);
    // The common call: a script whose entry a call found ready since it last
    // changed, entered at once. Its n arguments lie above the record, as
    // the method call's do (CallMethod): verification proves it.
    const uint32_t number = uint32_t(id - kCallIdScriptBase);
    CScript* script = number < uint32_t(Script_Table.count) ? Script_Table.scripts[number] : nullptr;
    const CCode* code = script != nullptr ? script->code : nullptr;
    if (__builtin_expect(code == nullptr || !Code_PreparedForCall(code), 0))
        return CallScriptNumber(id - kCallIdScriptBase, n, stack, frame);
    if (uint8_t* record = EnterLean<false, true>(code, n, stack, Cell(stack, n), nullptr, frame)) return record;
    return EnterPreparedFromStack(script, code, n, stack, frame);
}

namespace {

// The code entry of the script a call by the constant id `id` names, when
// a call found it ready since it last changed; null for any other id.
__attribute__((always_inline)) inline const CCode* PreparedScriptCode(int32_t id)
{
    const uint32_t number = uint32_t(id - kCallIdScriptBase);
    if (id >= kCallIdExtensionBase || number >= uint32_t(Script_Table.count)) return nullptr;
    const CScript* script = Script_Table.scripts[number];
    const CCode* code = script != nullptr ? script->code : nullptr;
    return code != nullptr && Code_PreparedForCall(code) ? code : nullptr;
}

// The byte offset of a call's operand word in the running code.
__attribute__((always_inline)) inline uint32_t OperandPc(const uint32_t* operand, const SVMFrame* frame)
{
    return uint32_t(reinterpret_cast<const uint8_t*>(operand) - reinterpret_cast<const uint8_t*>(frame->code));
}

// PreparedScriptCode for a call whose cache is empty or stale: an entry
// found ready that declares no locals is kept in the cache (unless the
// running code is not a listed entry's, whose caches the epoch's restart
// would not reach); any other is left to the call's general way.
__attribute__((noinline)) const CCode* FillCallCache(const uint32_t* operand, const SVMFrame* frame)
{
    const CCode* code = PreparedScriptCode(int32_t(*operand));
    if (code == nullptr || (code->flags & kFlagNoLocals) == 0) return nullptr;
    const CCode* running = frame->entry;
    VMBuffer* buffer = frame->codeBuffer;
    if (running != nullptr && Code_IsListed(running) && running->bytecode == buffer)
        VM_FillCallCache(buffer->nextPlaces, buffer->fastForms, OperandPc(operand, frame), code,
                         Code_PreparedCallEpoch);
    return code;
}

// The entry the script call by a constant id at `operand` kept in its
// cache, when the cache stands (a prepared entry without locals); null
// otherwise.
__attribute__((always_inline)) inline const CCode* CachedScriptCode(const uint32_t* operand, const SVMFrame* frame)
{
    const uint32_t at = OperandPc(operand, frame);
    return VM_CallCacheStands(frame->fastForms, at, Code_PreparedCallEpoch) ? VM_CallCacheAt(frame->nextPlaces, at)
                                                                           : nullptr;
}

// VM_CallScriptLeanOr for a call without a standing cache.
__attribute__((noinline)) uint8_t* CallScriptUncached(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                      SVMFrame* frame,
                                                      uint8_t* (*otherwise)(uint32_t, uint8_t*, uint32_t*, SVMFrame*))
{
    if (const CCode* code = FillCallCache(operand, frame)) {
        const int32_t n = int32_t(word & kArgCountMask);
        if (uint8_t* record = EnterLean<true, true, true>(code, n, stack, Cell(stack, n), nullptr, frame))
            return record;
    }
    return otherwise(word, stack, operand, frame);
}

}  // namespace

uint8_t* VM_CallScriptLeanOr(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame,
                             uint8_t* (*otherwise)(uint32_t, uint8_t*, uint32_t*, SVMFrame*))
{
    const CCode* code = CachedScriptCode(operand, frame);
    if (__builtin_expect(code == nullptr, 0)) return CallScriptUncached(word, stack, operand, frame, otherwise);
    const int32_t n = int32_t(word & kArgCountMask);
    if (uint8_t* record = EnterLean<true, true, true>(code, n, stack, Cell(stack, n), nullptr, frame)) return record;
    return otherwise(word, stack, operand, frame);
}

namespace {

// VM_CallScriptLeanAt for every call but the common one: the frame takes
// the caller's place first, as the handler expects it.
__attribute__((noinline)) SVMGoOn CallScriptOtherwiseAt(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                        SVMFrame* frame, SVMNextPlace next,
                                                        uint8_t* (*otherwise)(uint32_t, uint8_t*, uint32_t*,
                                                                              SVMFrame*))
{
    CopyPlace(&frame->pc, &next);
    stack = otherwise(word, stack, operand, frame);
    return {stack, SVMNextPlace{frame->pc, frame->instructionIndex}};
}

// VM_CallScriptLeanAt for a call without a standing cache.
__attribute__((noinline)) SVMGoOn CallScriptUncachedAt(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                       SVMFrame* frame, SVMNextPlace next,
                                                       uint8_t* (*otherwise)(uint32_t, uint8_t*, uint32_t*, SVMFrame*))
{
    if (const CCode* code = FillCallCache(operand, frame)) {
        const int32_t n = int32_t(word & kArgCountMask);
        if (uint8_t* record = EnterLean<true, true, true>(code, n, stack, Cell(stack, n), nullptr, frame, &next))
            return {record, SVMNextPlace{code->startOffset, code->startIndex}};
    }
    return CallScriptOtherwiseAt(word, stack, operand, frame, next, otherwise);
}

}  // namespace

SVMGoOn VM_CallScriptLeanAt(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame, SVMNextPlace next,
                            uint8_t* (*otherwise)(uint32_t, uint8_t*, uint32_t*, SVMFrame*))
{
    // A standing cache holds an entry: no test of it for null.
    const uint32_t at = OperandPc(operand, frame);
    if (__builtin_expect(!VM_CallCacheStands(frame->fastForms, at, Code_PreparedCallEpoch), 0))
        return CallScriptUncachedAt(word, stack, operand, frame, next, otherwise);
    const CCode* code = VM_CallCacheAt(frame->nextPlaces, at);
    const int32_t n = int32_t(word & kArgCountMask);
    if (uint8_t* record = EnterLean<true, true, true>(code, n, stack, Cell(stack, n), nullptr, frame, &next))
        return {record, SVMNextPlace{code->startOffset, code->startIndex}};
    return CallScriptOtherwiseAt(word, stack, operand, frame, next, otherwise);
}

namespace {

// Every return at depth above 0 but the commonest, out of line so that the
// commonest needs few registers.
__attribute__((noinline)) uint8_t* ReturnGenerally(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    ScriptValue value;
    if (!TakeReturned(word, &stack, operand, frame, &value)) return stack;
    uint8_t* slot = VM_PopCall(frame) - kValueBytes;
    VM_PutValue(slot, &value);
    return slot;
}

}  // namespace

uint8_t* DoRet(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    if (frame->depth <= 0) {
        VM_EndCode(frame);
        return stack;
    }
    // The commonest return: a variable alone on the callee's stack. It lies
    // below the record, which leaving the call does not touch, and moves
    // from there to the caller's result cell.
    if (((word >> 16) & 0xFF) == VM_TYPE_VARIABLE && reinterpret_cast<uint8_t*>(frame->record) - stack == kValueBytes) {
        uint8_t* slot = PopCall(frame) - kValueBytes;
        MoveCell(slot, stack);
        return slot;
    }
    return ReturnGenerally(word, stack, operand, frame);
}

uint8_t* DoExit(uint32_t, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (frame->depth > 0) return LeaveWithZero(frame, stack, frame->instructionIndex - 1);
    VM_EndCode(frame);
    return stack;
}
