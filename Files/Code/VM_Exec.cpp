#include "Code/VM_Exec.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Arguments.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Calls.h"
#include "Code/VM_DebugHooks.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Code/VM_Try.h"
#include "Code/VM_Verify.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Roots.h"
#include "Platform/Console.h"
#include "Support/RunSwitches.h"

SVMFrame* VM_CurrentFrame = nullptr;
bool VMIgnoreBadReferences = false;
bool VM_UseDebugLoop = false;
int64_t VM_DebugLoopBudget = -1;

namespace {

// A stack never grows past this: deeper code is reported, not run.
constexpr int64_t kVMStackLimit = 64 * 1024 * 1024;
// Room a frame's arguments leave above the outermost record.
constexpr int32_t kArgumentsGap = 16;
// The instruction index of a run stopped inside an instruction.
constexpr int32_t kStoppedInside = -1;

CStackSliceBucket s_stackPool;
bool s_stackPoolReady = false;

CStackSliceBucket& StackPool()
{
    if (!s_stackPoolReady) {
        s_stackPool.Init();
        s_stackPoolReady = true;
    }
    return s_stackPool;
}

uint8_t* Top(const SVMFrame* frame)
{
    return frame->stack + frame->stackSize;
}

// --------------------------------------------------------- stack growth ---

uint8_t* Moved(void* pointer, const SVMFrame* frame, ptrdiff_t displacement)
{
    auto* at = static_cast<uint8_t*>(pointer);
    return at >= frame->stack && at <= Top(frame) ? at + displacement : at;
}

// Moves the live part of the stack, [stack pointer, top), to the top of a
// block of `size` bytes, together with every pointer into it: the frame's,
// and each call record's previous record (the records lie in the part that
// moved; the chain is followed through the moved ones).
uint8_t* MoveStack(SVMFrame* frame, uint8_t* stack, int64_t size)
{
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    const ptrdiff_t used = Top(frame) - stack;
    const ptrdiff_t displacement = (block + size) - Top(frame);
    memcpy(block + size - used, stack, size_t(used));
    frame->record = reinterpret_cast<SVMCallRecord*>(Moved(frame->record, frame, displacement));
    for (SVMCallRecord* record = frame->record; record != nullptr; record = record->previousRecord)
        record->previousRecord = reinterpret_cast<SVMCallRecord*>(Moved(record->previousRecord, frame, displacement));
    frame->args = reinterpret_cast<ScriptValue*>(Moved(frame->args, frame, displacement));
    if (VM_CurrentFrame == frame) ArgumentValues = reinterpret_cast<ScriptValue*>(Moved(ArgumentValues, frame, displacement));
    VM_ReturnStack(frame->stack);
    frame->stack = block;
    frame->stackSize = int32_t(size);
    frame->headroomEnd = block + kVMStackHeadroom;
    return stack + displacement;
}

// Ends the code after a report: nothing more of it runs. The instruction
// index says that the run stopped inside an instruction, so that what its
// stack holds is not taken for what the verified types describe.
void StopCode(SVMFrame* frame)
{
    frame->pc = frame->codeSize;
    frame->depth = 0;
    frame->instructionIndex = kStoppedInside;
}

// Ends the code before the instruction at pc: at the outermost level the
// stack then holds what the verified types say lie before it.
void StopBetweenInstructions(SVMFrame* frame)
{
    if (frame->depth > 0) return StopCode(frame);
    frame->pc = frame->codeSize;
}

// ------------------------------------------------------------ run loops ---

// After the instruction at `pc` left less than the headroom below the
// stack pointer, or raised an exception: the stack grows, and an unwinding
// exception goes to its handler in this run or ends it (VM_Try.h).
uint8_t* AfterInstruction(SVMFrame* frame, uint8_t* stack, uint32_t pc)
{
    if (stack - frame->stack < kVMStackHeadroom) {
        uint8_t* grown = VM_EnsureStack(frame, stack, kVMStackHeadroom);
        if (grown != nullptr) stack = grown;
    }
    if (!JS_ExceptionUnwinding) return stack;
    return VM_UnwindException(frame, stack, pc);
}

inline bool NeedsAttention(const SVMFrame* frame, const uint8_t* stack)
{
    return __builtin_expect(stack - frame->stack < kVMStackHeadroom || JS_ExceptionUnwinding, 0);
}

// Whether the handler pre-decoding bound to an instruction copies a local
// to another: a "local = local" pair (PushLoc and the plain local pop)
// starts there.
inline bool StartsLocalCopy(TVMHandler handler)
{
    return handler == DoPushLocalPopLocal || handler == VM_TwoLocalCopies;
}

// Runs the "local = local" pairs from pc on without calling their
// handlers, while each is the simple case DoPushLocalPopLocal does in
// place: a plain value copied over a cell of the slot array that owns
// nothing. Nothing of that can report, allocate, move the stack or change
// the locals, so pc and the index stay here until a pair is not simple
// (its handler then runs it) or another instruction comes. While break
// words are planted none is copied here: the bound handlers see them.
void CopyLocals(const SVMFrame* frame, uint32_t* pc, int32_t* index)
{
    const ZQObjectBase* locals = frame->locals;
    if (Debug_BreakWordsPlanted || locals == nullptr || locals->slots == nullptr || locals->slotCount == 0) return;
    ScriptValue* const cells = locals->slots;
    const uint32_t capacity = locals->slotCapacity;
    constexpr int32_t kPairWords = kVMPushLocalPopLocalBytes / 4;
    const uint32_t* const end = frame->code + (uint32_t(frame->codeSize) >> 2);
    const uint32_t* const start = frame->code + (*pc >> 2);
    const uint32_t* pair = start;
    TVMHandler* handler = frame->handlers + *index;
    do {
        const uint32_t from = (pair[1] & kVMReferenceIdMask) - uint32_t(kVMSlotIdBase);
        const uint32_t to = (pair[3] & kVMReferenceIdMask) - uint32_t(kVMSlotIdBase);
        if (from >= capacity || to >= capacity) break;
        if (!VM_IsPlainKind(cells[from].kind) || cells[to].HoldsOwningKind()) break;
        memmove(static_cast<void*>(&cells[to]), static_cast<const void*>(&cells[from]), sizeof(ScriptValue));
        pair += kPairWords;
        handler += 2;
    } while (pair < end && StartsLocalCopy(*handler));
    const int32_t pairs = int32_t(pair - start) / kPairWords;
    *pc += uint32_t(pairs) * kVMPushLocalPopLocalBytes;
    *index += 2 * pairs;
}

// The "local = local" pairs after a run of two, done in place while each
// is simple (CopyLocals), with pc and the instruction index moved past
// them as a branch moves them. Not while the debugger may want to stop
// between instructions or an exception unwinds: then the loop goes on.
void CopyFollowingLocals(SVMFrame* frame)
{
    if (Debug_CheckArmed || VM_UseDebugLoop || JS_ExceptionUnwinding) return;
    uint32_t pc = uint32_t(frame->pc);
    int32_t index = frame->instructionIndex;
    if (pc >= uint32_t(frame->codeSize) || !StartsLocalCopy(frame->handlers[index])) return;
    CopyLocals(frame, &pc, &index);
    frame->pc = int32_t(pc);
    frame->instructionIndex = index;
}

// One instruction decoded from its word through the general handlers, so
// that a planted break word is seen, after the debugger's stop check when
// it is armed.
uint8_t* RunWord(SVMFrame* frame, uint8_t* stack, uint32_t pc)
{
    uint32_t* at = frame->code + (pc >> 2);
    uint32_t word = *at;
    if (__builtin_expect(Debug_CheckArmed, 0) && VM_DebugHooks.shouldStop(frame, int32_t(pc))) word = kVMBreakWord;
    frame->pc = int32_t(pc) + VM_InstructionLength(word);
    ++frame->instructionIndex;
    stack = VM_HandlerTable[(word >> 24) & 0x1F](word, stack, at + 1, frame);
    if (NeedsAttention(frame, stack)) stack = AfterInstruction(frame, stack, pc);
    return stack;
}

// Whether one of the span's instructions starts with a break word planted
// at a breakpoint. Pre-decoding read the code unpatched, so the lengths of
// the words before a break word are theirs. (A break word of the code
// itself has the general handler bound, which sees it as RunWord does.)
inline bool SpanHoldsBreak(const uint32_t* at, uint8_t span)
{
    for (int32_t left = VM_SpanCount(span);; at += VM_InstructionLength(*at) >> 2) {
        if ((*at >> 24) == 0xFF) return true;
        if (--left == 0) return false;
    }
}

// The pre-decoded handlers, as the fast loop runs them, for every span
// that holds no break word; instruction by instruction through RunWord
// while a step or a break request arms the stop check, over a break word,
// and for the test seams (the budget, which ends every frame's run once
// spent, and VM_UseDebugLoop). A fused handler that meets an armed check
// midway leaves the rest of its run to the loop (VM_RunApart).
uint8_t* RunDebug(SVMFrame* frame, uint8_t* stack)
{
    for (uint32_t pc; (pc = uint32_t(frame->pc)) < uint32_t(frame->codeSize);) {
        if (__builtin_expect(VM_DebugLoopBudget >= 0, 0)) {
            if (VM_DebugLoopBudget == 0) {
                StopBetweenInstructions(frame);
                break;
            }
            --VM_DebugLoopBudget;
            stack = RunWord(frame, stack, pc);
            continue;
        }
        uint32_t* at = frame->code + (pc >> 2);
        const int32_t index = frame->instructionIndex;
        const uint8_t span = frame->spans[index];
        if (__builtin_expect(VM_UseDebugLoop || Debug_CheckArmed, 0) ||
            (Debug_BreakWordsPlanted && SpanHoldsBreak(at, span))) {
            stack = RunWord(frame, stack, pc);
            continue;
        }
        frame->pc = int32_t(pc) + VM_SpanBytes(span);
        frame->instructionIndex = index + VM_SpanCount(span);
        stack = frame->handlers[index](*at, stack, at + 1, frame);
        if (NeedsAttention(frame, stack) && VM_SpanCount(span) == 1) stack = AfterInstruction(frame, stack, pc);
    }
    return stack;
}

// Code that runs off its end inside a script call returns real 0 to its
// caller, whose code goes on; calls still active when the code stopped (an
// error ended it) are left before the run ends.
uint8_t* Run(SVMFrame* frame, uint8_t* stack)
{
    for (;;) {
        stack = VM_UseDebugLoop || Debug_ServerAttached ? RunDebug(frame, stack) : VM_RunSpans(frame, stack);
        if (frame->depth <= 0) return VM_UnwindCalls(frame, stack);
        stack = VM_EndScriptCall(frame, stack);
    }
}

// ------------------------------------------------------------- set-up ---

// A stack for a run whose arguments take `argBytes`: a pool slice, or a
// memory-manager block when they do not fit one.
bool TakeStack(SVMFrame* frame, int64_t argBytes)
{
    const int64_t needed = argBytes + kArgumentsGap + int64_t(sizeof(SVMCallRecord)) + kVMStackHeadroom;
    int64_t size = kVMStackSize;
    while (size < needed) size += kVMStackSize;
    if (size > kVMStackLimit) return false;
    frame->stack = size == kVMStackSize ? VM_TakeStackSlice()
                                        : static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size), __FILE__,
                                                                                    __LINE__, false));
    frame->stackSize = int32_t(size);
    if (frame->stack == nullptr) return false;
    frame->headroomEnd = frame->stack + kVMStackHeadroom;
    return true;
}

// The arguments end kArgumentsGap bytes below the top, a zeroed record
// (no previous record) holding their count lies right below them. Each
// argument holds a reference of its own (the caller's values stay the
// caller's), released when the run ends.
void PlaceArguments(SVMFrame* frame, int32_t argCount, const ScriptValue* args)
{
    const size_t bytes = size_t(argCount) * sizeof(ScriptValue);
    uint8_t* first = Top(frame) - kArgumentsGap - bytes;
    auto* placed = reinterpret_cast<ScriptValue*>(first);
    for (int32_t i = 0; i < argCount; ++i) ScriptValue_Hold(new (&placed[i]) ScriptValue(), &args[i]);
    frame->args = placed;
    frame->argCount = argCount;
    auto* record = reinterpret_cast<SVMCallRecord*>(first - sizeof(SVMCallRecord));
    memset(static_cast<void*>(record), 0, sizeof(SVMCallRecord));
    record->previousRecord = nullptr;
    record->argCount = argCount;
    frame->record = record;
}

void NameCode(SVMFrame* frame, CCode* code)
{
    frame->entry = code;
    frame->depth = 0;
}

// Whether pc starts an instruction of the decoded buffer (its end counts);
// `error` says why not.
bool StartsInstruction(const VMBuffer* buffer, int32_t pc, char* error, size_t errorSize)
{
    if (pc >= 0 && pc <= buffer->CodeBytes() && pc % 4 == 0 && buffer->offsetToIndex[pc / 4] >= 0) return true;
    snprintf(error, errorSize, "start offset %d is not an instruction", pc);
    return false;
}

// What the run leaves on the stack: the top value into result and the rest
// released, as the verified types say. A run stopped inside an instruction
// (a report that ends the code; an exception, which released what it
// passed) leaves the stack as it is and result untouched.
void ReleaseLeft(const SVMFrame* frame, uint8_t* stack, ScriptValue* result)
{
    const auto* base = reinterpret_cast<const uint8_t*>(frame->record);
    if (frame->instructionIndex < 0 || JS_ExceptionUnwinding || (Error_Quiet && Code_ErrorPending)) return;
    VM_ReleaseStack(frame->codeBuffer, frame->instructionIndex, stack, base, 0, result);
}

void ReleaseArguments(SVMFrame* frame)
{
    for (int32_t i = 0; i < frame->argCount; ++i) {
        ScriptValue_Free(&frame->args[i]);
        frame->args[i] = ScriptValue();
    }
}

ZQObjectBase* NewLocals(uint32_t slotCount, bool makeSlots)
{
    ZQObjectBase* locals = ZQObjectBase::Alloc(slotCount, KIND_UNSET, makeSlots);
    if (locals == nullptr) return nullptr;
    locals->className = "Locals";
    locals->outerScope = nullptr;
    return locals;
}

ScriptValue* LocalCell(ZQObjectBase* locals, int32_t slot)
{
    if (locals->slots != nullptr && uint32_t(slot) < locals->slotCapacity) return &locals->slots[slot];
    return locals->GetOrAddProperty(slot);
}

void SetLocals(SVMFrame* frame, ZQObjectBase* locals, ZQObjectBase* argumentsObject, bool bindArguments)
{
    frame->localsFromCaller = locals != nullptr ? 1 : 0;
    // The run's own locals get their slot array at once: every local access
    // of the run then indexes it instead of searching a property map.
    frame->locals = locals != nullptr ? locals : NewLocals(uint32_t(Code_LocalVariableCount), true);
    if (!bindArguments || !GC_Enabled || frame->locals == nullptr) return;
    ScriptValue* cell = LocalCell(frame->locals, 0);
    if (cell == nullptr) return;
    ScriptValue_Free(cell);
    cell->obj = argumentsObject;
    cell->flags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE;
    cell->kind = KIND_OBJECT;
    GC_WriteBarrier(frame->locals);
}

void Link(SVMFrame* frame)
{
    frame->caller = VM_CurrentFrame;
    frame->callee = nullptr;
    if (VM_CurrentFrame != nullptr) VM_CurrentFrame->callee = frame;
    VM_CurrentFrame = frame;
}

void Unlink(SVMFrame* frame)
{
    if (frame->caller != nullptr) frame->caller->callee = nullptr;
    VM_CurrentFrame = frame->caller;
}

void Finish(SVMFrame* frame)
{
    VM_FreeTryHandlers(frame->tryHandlers);
    frame->tryHandlers = nullptr;
    VM_ReturnStack(frame->stack);
    frame->stack = nullptr;
    if (frame->localsFromCaller == 0 && frame->locals != nullptr) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
}

void RunCompiled(CCode* code, ZQObjectBase* self, ZQObjectBase* other)
{
    code->compiledFunction->function(static_cast<CInstance*>(self), static_cast<CInstance*>(other));
}

}  // namespace

// ============================================================== execution ===

namespace {

// Runs the named frame over the buffer from `start`; see VM_Execute.
// `bindArguments` clear leaves local 0 of the locals alone.
void ExecuteFrame(SVMFrame* frame, VMBuffer* buffer, int32_t start, ScriptValue* result, ZQObjectBase* locals,
                  int32_t argCount, ScriptValue* args, ZQObjectBase* argumentsObject, bool bindArguments)
{
    if (argCount < 0 || args == nullptr) argCount = 0;
    // Entries may have changed since the last run: every script call checks
    // its entry again once.
    Code_ForgetPreparedCalls();
    if (!TakeStack(frame, int64_t(argCount) * int64_t(sizeof(ScriptValue)))) {
        VM_Error(nullptr, "Unable to run code %s: no stack for %d arguments", VM_FrameName(frame),
                 argCount);
        return;
    }
    PlaceArguments(frame, argCount, args);
    ScriptValue* const savedValues = ArgumentValues;
    const int32_t savedCount = ArgumentCount;
    ArgumentValues = frame->args;
    ArgumentCount = argCount;
    Link(frame);
    if (VM_UseCode(frame, buffer, start)) {
        SetLocals(frame, locals, argumentsObject, bindArguments);
        auto* stack = reinterpret_cast<uint8_t*>(frame->record);
        stack = Run(frame, stack);
        ReleaseLeft(frame, stack, result);
    }
    ReleaseArguments(frame);
    ArgumentCount = savedCount;
    ArgumentValues = savedValues;
    Unlink(frame);
    Finish(frame);
    // An exception nothing caught has ended every frame it passed; with no
    // bytecode left running it has nowhere further to go. The string the
    // run last grew in place is let go with the run.
    if (VM_CurrentFrame == nullptr) {
        JS_ExceptionUnwinding = false;
        VM_ForgetAppendedString();
    }
}

}  // namespace

const char* VM_EntryName(const CCode* entry, const SVMFrame* frame)
{
    if (entry == nullptr) return frame->ownName;
    return entry->name != nullptr ? entry->name : "<unnamed>";
}

const VMBuffer* VM_EntryDebugLines(const CCode* entry)
{
    return entry != nullptr ? entry->debugLines : nullptr;
}

const char* VM_EntrySource(const CCode* entry)
{
    return entry != nullptr ? entry->sourceForErrors : nullptr;
}

void VM_Execute(CCode* code, ZQObjectBase* self, ZQObjectBase* other, ScriptValue* result, ZQObjectBase* locals,
                int32_t argCount, ScriptValue* args, ZQObjectBase* argumentsObject)
{
    if (code == nullptr) return;
    if (Code_CompiledFunctionOf(code) != nullptr) return RunCompiled(code, self, other);
    if (code->bytecode == nullptr) return;
    if (Runner_ScriptTrace) DebugConsole->Output("script = %s\n", code->name != nullptr ? code->name : "");
    SVMFrame frame{};
    frame.self = self;
    frame.other = other;
    NameCode(&frame, code);
    ExecuteFrame(&frame, code->bytecode, code->startOffset, result, locals, argCount, args, argumentsObject, true);
}

void VM_ExecuteExpression(VMBuffer* buffer, ZQObjectBase* self, ZQObjectBase* other, ZQObjectBase* locals,
                          ScriptValue* result)
{
    SVMFrame frame{};
    frame.self = self;
    frame.other = other;
    frame.ownName = "watch";
    ExecuteFrame(&frame, buffer, 0, result, locals, 0, nullptr, nullptr, false);
}

bool VM_PrepareCode(VMBuffer* buffer, int32_t pc, char* error, size_t errorSize)
{
    if (VM_IsPrepared(buffer, pc)) return true;
    // Preparation reads the code as compiled, never the break words planted
    // at breakpoints.
    const bool planted = VM_DebugHooks.planted();
    if (planted) VM_DebugHooks.restore();
    const bool prepared = buffer->PreDecode(VM_GameDecodeLimits(), error, errorSize) &&
                          StartsInstruction(buffer, pc, error, errorSize) && VM_Verify(buffer, pc, error, errorSize);
    if (prepared && buffer->preparedStart != pc) {
        // Entries starting elsewhere in the buffer are no longer prepared.
        buffer->preparedStart = pc;
        Code_ForgetPreparedCalls();
    }
    if (planted) VM_DebugHooks.plant();
    return prepared;
}

bool VM_UseCode(SVMFrame* frame, VMBuffer* buffer, int32_t pc)
{
    frame->codeBuffer = buffer;
    frame->code = buffer->words;
    frame->codeSize = buffer->CodeBytes();
    frame->pc = pc;
    char error[256] = "";
    if (!VM_PrepareCode(buffer, pc, error, sizeof error)) {
        VM_Error(frame, "Unable to run code %s: malformed bytecode: %s", VM_FrameName(frame), error);
        StopCode(frame);
        return false;
    }
    frame->handlers = buffer->handlers;
    frame->spans = buffer->spans;
    frame->nextPlaces = buffer->nextPlaces;
    frame->fastForms = buffer->fastForms;
    frame->offsetToIndex = buffer->offsetToIndex;
    frame->instructionIndex = buffer->offsetToIndex[pc / 4];
    return true;
}

uint8_t* VM_RunApart(uint32_t* at, int32_t count, uint8_t* stack, SVMFrame* frame)
{
    uint32_t pc = uint32_t(at - frame->code) * 4;
    int32_t index = frame->offsetToIndex[pc / 4];
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t word = frame->code[pc / 4];
        const uint32_t next = pc + uint32_t(VM_InstructionLength(word));
        frame->pc = int32_t(next);
        frame->instructionIndex = index + 1;
        stack = VM_HandlerTable[(word >> 24) & 0x1F](word, stack, frame->code + pc / 4 + 1, frame);
        if (NeedsAttention(frame, stack)) stack = AfterInstruction(frame, stack, pc);
        if (frame->pc != int32_t(next) || frame->instructionIndex != index + 1) return stack;
        // The debugger's stop check is due before the next instruction.
        if (__builtin_expect(Debug_CheckArmed, 0)) return stack;
        pc = next;
        ++index;
    }
    return stack;
}

// The loop has put pc and the instruction index past both pairs. The
// first pair runs as the loop would run it alone (pc and the index past
// it); when they are still there afterwards, the next instruction is the
// second pair, whichever way the first went.
uint8_t* VM_TwoLocalCopies(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    constexpr int32_t kPairWords = kVMPushLocalPopLocalBytes / 4;
    const int32_t end = frame->pc;
    const int32_t following = frame->instructionIndex;
    frame->pc = end - kVMPushLocalPopLocalBytes;
    frame->instructionIndex = following - 2;
    stack = DoPushLocalPopLocal(word, stack, operand, frame);
    if (frame->pc != end - kVMPushLocalPopLocalBytes || frame->instructionIndex != following - 2) return stack;
    frame->pc = end;
    frame->instructionIndex = following;
    stack = DoPushLocalPopLocal(operand[kPairWords - 1], stack, operand + kPairWords, frame);
    if (frame->pc == end && frame->instructionIndex == following) CopyFollowingLocals(frame);
    return stack;
}

void VM_EndCode(SVMFrame* frame)
{
    frame->pc = frame->codeSize;
    --frame->instructionIndex;
}

void VM_Init()
{
    VM_DebugHooks.forget();
}

uint8_t* VM_EnsureStack(SVMFrame* frame, uint8_t* stack, int32_t bytes)
{
    if (bytes >= 0 && stack - frame->stack >= int64_t(bytes) + kVMStackHeadroom) return stack;
    const int64_t used = Top(frame) - stack;
    int64_t size = frame->stackSize;
    while (size - used < int64_t(bytes) + kVMStackHeadroom) size += kVMStackSize;
    uint8_t* moved = bytes >= 0 && size <= kVMStackLimit ? MoveStack(frame, stack, size) : nullptr;
    if (moved != nullptr) return moved;
    VM_Error(frame, "%s :: Execution Error - the stack cannot grow to %lld bytes", VM_FrameName(frame),
             static_cast<long long>(size));
    StopCode(frame);
    return nullptr;
}

void VM_ReportStackUnderflow(SVMFrame* frame, const char* handler)
{
    VM_Error(frame, "%s :: Execution Error - stack underflow", handler);
    StopCode(frame);
}

ZQObjectBase* VM_CreateLocals(uint32_t slotCount)
{
    return NewLocals(slotCount, false);
}

void VM_FreeLocals(ZQObjectBase* locals)
{
    if (locals != nullptr && (locals->flags & OBJECT_FLAG_CAPTURED) == 0) ZQObjectBase::Free(locals);
}

// ============================================================= stack pool ===

uint8_t* VM_TakeStackSlice()
{
    return static_cast<uint8_t*>(StackPool().Alloc());
}

void VM_ReturnStack(uint8_t* stack)
{
    if (stack == nullptr) return;
    if (!StackPool().Free(stack)) MemoryManager_Free(stack);
}

const CStackSliceBucket& VM_StackPool()
{
    return StackPool();
}

// ================================================================== roots ===

namespace {

// Every aligned word of a live stack that holds the address of a
// registered object keeps that object: values on the stack are not
// tagged, so a stack is scanned as a whole, and an address that only looks
// like an object's keeps a registered object a little longer, never frees
// one in use.
void GatherStackWords(const SVMFrame* frame, std::vector<uintptr_t>* words)
{
    for (const uint8_t* at = frame->stack; at + sizeof(uintptr_t) <= Top(frame); at += 4) {
        uintptr_t word;
        memcpy(&word, at, sizeof word);
        if (word != 0) words->push_back(word);
    }
}

void MarkRegistered(std::vector<uintptr_t>& words, uint32_t* bitmap, int32_t bitCount)
{
    std::sort(words.begin(), words.end());
    for (int32_t i = 0; i < GlobalObjectTable.capacity; ++i) {
        ZQObjectBase* object = GlobalObjectTable.entries[i];
        if (object != nullptr && std::binary_search(words.begin(), words.end(), reinterpret_cast<uintptr_t>(object)))
            GC_MarkObject(object, bitmap, bitCount);
    }
}

}  // namespace

void VM_MarkRoots(uint32_t* bitmap, int32_t bitCount)
{
    JS_MarkRoots(bitmap, bitCount);
    std::vector<uintptr_t> words;
    for (const SVMFrame* frame = VM_CurrentFrame; frame != nullptr; frame = frame->caller) {
        for (ZQObjectBase* object : {frame->locals, frame->self, frame->other}) words.push_back(uintptr_t(object));
        if (frame->stack != nullptr) GatherStackWords(frame, &words);
    }
    if (!words.empty() && GlobalObjectTable.entries != nullptr) MarkRegistered(words, bitmap, bitCount);
}

// ================================================================== reset ===

void VM_Reset()
{
    VM_CurrentFrame = nullptr;
    VMIgnoreBadReferences = false;
    VM_UseDebugLoop = false;
    VM_DebugLoopBudget = -1;
    ArgumentValues = nullptr;
    ArgumentCount = 0;
    VM_ForgetAppendedString();
}
