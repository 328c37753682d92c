// Branches, duplication, discarding and the break words.
#include <cstddef>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_DebugHooks.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "Javascript/JS_Least.h"

namespace {

constexpr int32_t kValueBytes = int32_t(sizeof(ScriptValue));
// The break words' actions, by their low half.
constexpr uint32_t kBreakIndexCheck = 0xFFFF;
constexpr uint32_t kBreakStop = 0;
// The array-index check's bound: the row length of arrays.
constexpr int32_t kIndexCheckLimit = 32000;

uint8_t* Underflow(SVMFrame* frame, const char* handler, uint8_t* stack)
{
    VM_ReportStackUnderflow(frame, handler);
    return stack;
}

// BT and BF: pops the 4-byte condition and branches when it is `when`.
uint8_t* BranchIf(bool when, uint32_t word, uint8_t* stack, const uint32_t* operand, SVMFrame* frame,
                  const char* handler)
{
    if (!VM_CanPop(frame, stack, 4)) return Underflow(frame, handler, stack);
    if ((VM_LoadInt32(stack) != 0) == when) VM_Branch(frame, word, operand);
    return stack + 4;
}

// ============================================================ duplication ===

// Element size of Dup's type byte; 0 for a byte above 6, which duplicates
// nothing.
int32_t DupSize(uint32_t type)
{
    return type <= VM_TYPE_STRING ? VM_StackTypeSize(type) : 0;
}

// A copy of the element at `from` written at `to` (which holds nothing):
// variables by the value copy rule (an object passing the write barrier
// with the collector's current owner), strings taking a reference, the
// rest bytewise.
void CopyElement(uint8_t* to, const uint8_t* from, uint32_t type)
{
    if (type == VM_TYPE_VARIABLE) {
        ScriptValue view;
        memcpy(static_cast<void*>(&view), from, sizeof view);
        ScriptValue copy(view);
        view.kind = KIND_UNDEFINED;
        if (copy.Kind() == KIND_OBJECT) GC_WriteBarrier(GC_GetOwner());
        VM_PutValue(to, &copy);
        return;
    }
    const int32_t size = VM_StackTypeSize(type);
    memmove(to, from, size_t(size));
    if (type != VM_TYPE_STRING) return;
    RefCountedString* record;
    memcpy(static_cast<void*>(&record), from, sizeof record);
    if (record != nullptr) ++record->refCount;
}

// The top n + 1 elements copied above themselves, in their order.
uint8_t* DupBlock(uint32_t type, int32_t n, uint8_t* stack, SVMFrame* frame)
{
    const int32_t size = DupSize(type);
    const int32_t bytes = (n + 1) * size;
    if (!VM_CanPop(frame, stack, bytes)) return Underflow(frame, "DoDup", stack);
    uint8_t* top = VM_EnsureStack(frame, stack, bytes);
    if (top == nullptr) return stack;
    for (int32_t i = 0; i < bytes; i += size) CopyElement(top - bytes + i, top + i, type);
    return top - bytes;
}

// The element n places below the top (0: the top) copied onto the top.
uint8_t* DupPick(uint32_t type, int32_t n, uint8_t* stack, SVMFrame* frame)
{
    const int32_t size = DupSize(type);
    if (!VM_CanPop(frame, stack, (n + 1) * size)) return Underflow(frame, "DoDup", stack);
    CopyElement(stack - size, stack + n * size, type);
    return stack - size;
}

// The top a values moved below the next b values.
uint8_t* DupSwap(uint32_t type, uint32_t count, uint8_t* stack, SVMFrame* frame)
{
    if (type > VM_TYPE_STRING) return stack;
    if (type != VM_TYPE_VARIABLE) {
        Error_Fatal("Argument type %d currently unhandled by DoDup swap mode", int32_t(type));
        return stack;
    }
    const int32_t a = int32_t((count >> 4) & 0xF);
    const int32_t b = int32_t(count & 0xF);
    if (!VM_CanPop(frame, stack, (a + b) * kValueBytes)) return Underflow(frame, "DoDup", stack);
    VM_RotateCells(stack, a, b, kValueBytes);
    return stack;
}

// ============================================================ break words ===

// The array-index check: the int32 on top stays in place.
uint8_t* CheckIndex(uint8_t* stack, SVMFrame* frame)
{
    if (!VM_CanPop(frame, stack, 4)) return Underflow(frame, "DoBreak", stack);
    const int32_t index = VM_LoadInt32(stack);
    if (index < 0) VM_Error(frame, "Array index must be positive");
    else if (index >= kIndexCheckLimit) VM_Error(frame, "Array index must be < %d", kIndexCheckLimit);
    return stack;
}

// The instruction at the break word's place, run in the ordinary way: its
// word read, pc past it and its operand, the frame current, the handler
// table's entry called.
uint8_t* RunInstructionAt(uint32_t* at, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t word = *at;
    frame->pc = int32_t(at - frame->code) * 4 + VMInstructionWord{word}.Length();
    VM_CurrentFrame = frame;
    return VM_HandlerTable[(word >> 24) & 0x1F](word, stack, at + 1, frame);
}

}  // namespace

// ======================================================== moving cells ===

void VM_RotateCells(uint8_t* stack, int32_t a, int32_t b, int32_t size)
{
    constexpr int32_t kMaxCells = 2 * kVMRotateMaxCells;
    RefCountedArray* owned[kMaxCells];
    int32_t to[kMaxCells];
    int32_t n = 0;
    for (int32_t i = 0; size == kValueBytes && i < a + b; ++i) {
        ScriptValue view;
        memcpy(static_cast<void*>(&view), stack + i * size, sizeof view);
        if (view.Kind() == KIND_ARRAY && view.arr != nullptr &&
            view.arr->owner == reinterpret_cast<const ScriptValue*>(stack + i * size)) {
            owned[n] = view.arr;
            to[n++] = i < a ? b + i : i - a;
        }
        view.kind = KIND_UNDEFINED;
    }
    uint8_t saved[kVMRotateMaxCells * kValueBytes];
    memcpy(saved, stack, size_t(a * size));
    memmove(stack, stack + a * size, size_t(b * size));
    memcpy(stack + b * size, saved, size_t(a * size));
    for (int32_t i = 0; i < n; ++i) owned[i]->owner = reinterpret_cast<const ScriptValue*>(stack + to[i] * size);
}

// ============================================================== handlers ===

uint8_t* DoB(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    VM_Branch(frame, word, operand);
    return stack;
}

uint8_t* DoBT(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    return BranchIf(true, word, stack, operand, frame, "DoBT");
}

uint8_t* DoBF(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    return BranchIf(false, word, stack, operand, frame, "DoBF");
}

// Word bits 0-15: with bit 15 set, n = bits 0-14 picks the element n
// places below the top; otherwise bits 8-14 non-zero select the swap mode
// (a = bits 4-7 values moved below b = bits 0-3), and zero the duplication
// of the top n + 1 elements, n = bits 0-7. Bits 16-23 are the type, taken
// as one byte.
uint8_t* DoDup(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    const uint32_t type = (word >> 16) & 0xFF;
    const uint32_t count = word & 0xFFFF;
    if ((count & 0x8000) != 0) {
        if (DupSize(type) == 0) return stack;
        return DupPick(type, int32_t(count & 0x7FFF), stack, frame);
    }
    if ((count & 0x7F00) != 0) return DupSwap(type, count, stack, frame);
    if (DupSize(type) == 0) return stack;
    return DupBlock(type, int32_t(count & 0xFF), stack, frame);
}

namespace {

// Every discard but the commonest, out of line so that the commonest
// saves no registers.
__attribute__((noinline)) uint8_t* PopNullGenerally(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    if (word >= 0xFF000000u) return DoBreak(word, stack, operand, frame);
    const uint32_t type = (word >> 16) & 0xF;
    const int32_t size = type <= VM_TYPE_STRING ? VM_StackTypeSize(type) : 0;
    if (!VM_CanPop(frame, stack, size)) return Underflow(frame, "DoPopNull", stack);
    if (type == VM_TYPE_STRING) {
        RefCountedString* record;
        memcpy(static_cast<void*>(&record), stack, sizeof record);
        RefCountedString::Release(record);
    } else if (type == VM_TYPE_VARIABLE) {
        ScriptValue value;
        VM_TakeValue(&value, stack);
        if (value.Kind() == KIND_UNSET) JS_ThrowReferenceError("DoPopNull : Could not find variable");
        VM_ClearCell(stack);
    }
    return stack + size;
}

}  // namespace

uint8_t* DoPopNull(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    // The commonest discard: a call's result that holds nothing to release
    // (a break word has the top byte 0xFF).
    if (word < 0xFF000000u && ((word >> 16) & 0xF) == VM_TYPE_VARIABLE && VM_CanPop(frame, stack, kValueBytes)) {
        uint32_t kind;
        memcpy(&kind, stack + offsetof(ScriptValue, kind), sizeof kind);
        if (VM_IsPlainKind(kind)) {
            VM_ClearCell(stack);
            return stack + kValueBytes;
        }
    }
    return PopNullGenerally(word, stack, operand, frame);
}

// A stop word is a planted breakpoint or the word the debugger loop put in
// place of the instruction it stops at: with a debugger the code is
// restored and the debugger decides whether to stop, then the real
// instruction runs and the breakpoints are planted again. A break word of
// the code itself runs as no instruction.
uint8_t* DoBreak(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    switch (word & 0xFFFF) {
    case kBreakIndexCheck: return CheckIndex(stack, frame);
    case kBreakStop: {
        uint32_t* at = operand - 1;
        const bool debugging = Debug_ServerAttached;
        if (debugging) VM_DebugHooks.breakAt(word, at, frame);
        if (!VMInstructionWord{*at}.IsBreak()) stack = RunInstructionAt(at, stack, frame);
        if (debugging) VM_DebugHooks.plant();
        return stack;
    }
    default: return stack;
    }
}
