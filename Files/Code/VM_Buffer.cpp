#include "Code/VM_Buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Code/Code_Load.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Operators.h"
#include "Code/VM_Push.h"
#include "Code/VM_Verify.h"
#include "Support/GameImage.h"

namespace {

constexpr uint32_t kOpcodeMask = 0x1F;
// The word of the local pop that pre-decoding binds, bits 29 and 31 aside:
// a pop with operand, both types variable, selector -7.
constexpr uint32_t kPopLocalWord = 0x4555FFF9;
constexpr uint32_t kIgnoredBits = 0xA0000000;
// Calls with a constant target: script ids run up to and including
// 500000 (script 400000); 499999 takes its script from the first argument.
constexpr int32_t kScriptIdFirst = 100000;
constexpr int32_t kScriptIdLast = 500000;
constexpr int32_t kScriptFromArgumentId = 499999;
constexpr uint32_t kPopEnvBreakForm = 0xF0;
constexpr int32_t kNotAnInstruction = -1;
// Entries of the offset map past the end of the code: its own entry, and
// the two the walk marks after the last instruction.
constexpr int32_t kMapSlack = 3;

bool InsideBlock(const void* pointer, const uint8_t* block, uint32_t size)
{
    const auto* at = static_cast<const uint8_t*>(pointer);
    return block != nullptr && at >= block && at < block + size;
}

// Words inside the loaded data image or the debug file belong to those
// images, not to the buffer.
bool InsideLoadedImages(const void* words)
{
    return InsideBlock(words, GameDataImage, GameDataImageSize) ||
           InsideBlock(words, Runner_DebugFile.image, Runner_DebugFile.size);
}

// ------------------------------------------------------- pre-decoding ---

struct SDecodeCheck {
    const uint32_t* words;
    int32_t size;
    const SVMDecodeLimits& limits;
    char* error;
    size_t errorSize;
};

bool Refuse(const SDecodeCheck& check, int32_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4), cold, noinline));

bool Refuse(const SDecodeCheck& check, int32_t offset, const char* format, ...)
{
    if (check.error == nullptr || check.errorSize == 0) return false;
    char what[160];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof what, format, args);
    va_end(args);
    snprintf(check.error, check.errorSize, "%s at offset %d", what, offset);
    return false;
}

bool Within(int64_t id, int32_t limit)
{
    return limit < 0 || (id >= 0 && id < limit);
}

// The id a variable reference names, or -1 when it names a built-in.
int64_t SlotOf(uint32_t reference)
{
    return int64_t(reference & kVMReferenceIdMask) - kVMSlotIdBase;
}

// A slot id names one of `limit` slots.
inline bool CheckSlot(const SDecodeCheck& check, int32_t offset, uint32_t reference, int32_t limit, const char* kind)
{
    if (Within(SlotOf(reference), limit)) return true;
    return Refuse(check, offset, "%s variable slot %lld out of range", kind, static_cast<long long>(SlotOf(reference)));
}

// A push or pop of a variable whose selector is in the word and names the
// locals (-7) or the global object (-5): the slot it addresses.
inline bool CheckSelectorSlot(const SDecodeCheck& check, int32_t offset, uint32_t word, uint32_t reference)
{
    if ((reference & (1u << 29)) == 0 || (reference & kVMReferenceIdMask) < uint32_t(kVMSlotIdBase)) return true;
    const int32_t selector = int16_t(word & 0xFFFF);
    if (selector == -7) return CheckSlot(check, offset, reference, check.limits.localSlots, "local");
    if (selector == -5) return CheckSlot(check, offset, reference, check.limits.globalSlots, "global");
    return true;
}

bool Lacks(const SDecodeCheck& check, int32_t offset, uint32_t word)
{
    return Refuse(check, offset, "instruction 0x%08X lacks its operand", word);
}

// The operand its handler reads is there (the pushes of constants and of
// the three variable shorthands, a call of a constant target), and the ids
// it names lie inside their tables.
bool CheckOperand(const SDecodeCheck& check, int32_t offset, uint32_t word)
{
    const uint32_t type1 = (word >> 16) & 0xF;
    const bool present = (word & kVMOperandFlag) != 0 && type1 < VM_TYPE_DELETE;
    const uint32_t operand = present ? check.words[offset / 4 + 1] : 0;
    switch ((word >> 24) & kOpcodeMask) {
    case VM_OP_PUSH:
        if (type1 == VM_TYPE_VARIABLE) return !present || CheckSelectorSlot(check, offset, word, operand);
        if (type1 >= VM_TYPE_DELETE) return true;
        if (!present) return Lacks(check, offset, word);
        if (type1 != VM_TYPE_STRING || Within(operand, check.limits.strings)) return true;
        return Refuse(check, offset, "string %u out of range", operand);
    case VM_OP_PUSHLOC:
        return present ? CheckSlot(check, offset, operand, check.limits.localSlots, "local") : Lacks(check, offset, word);
    case VM_OP_PUSHGLB:
        return present ? CheckSlot(check, offset, operand, check.limits.globalSlots, "global")
                       : Lacks(check, offset, word);
    case VM_OP_PUSHBUILTIN: return present || Lacks(check, offset, word);
    case VM_OP_POP: {
        // Only a swap (type 1 = 15) or a delete (type 2 = 8) can be refused.
        const bool swapOrDelete = type1 == VM_TYPE_IMMEDIATE || ((word >> 20) & 0xF) == VM_TYPE_DELETE;
        const char* why = swapOrDelete ? VM_CheckPopWord(word, check.words + offset / 4 + 1) : nullptr;
        if (why != nullptr) return Refuse(check, offset, "%s", why);
        return !present || CheckSelectorSlot(check, offset, word, operand);
    }
    case VM_OP_CALL: return type1 != VM_TYPE_INT32 || present || Lacks(check, offset, word);
    default: return true;
    }
}

// A branch lands on an instruction start or on the end of the code.
bool CheckBranch(const SDecodeCheck& check, int32_t offset, const int32_t* offsetToIndex)
{
    const VMInstructionWord w{check.words[offset / 4]};
    const int64_t target = int64_t(offset) + 4 * int64_t(w.BranchOffset());
    if (target == check.size) return true;
    if (target < 0 || target > check.size || offsetToIndex[target / 4] == kNotAnInstruction)
        return Refuse(check, offset, "branch to %lld, not an instruction", static_cast<long long>(target));
    return true;
}

bool IsLocalPop(uint32_t word)
{
    return (word & ~kIgnoredBits) == kPopLocalWord;
}

// A PushLoc of one operand word followed by a local pop with a plain
// operand, both inside the code (`end`).
bool StartsLocalCopy(const uint32_t* at, const uint32_t* end)
{
    return VM_InstructionLength(*at) == 8 && end - at >= kVMPushLocalPopLocalBytes / 4 && IsLocalPop(at[2]) &&
           (at[3] & kVMPlainLocalPopMask) == kVMPlainLocalPop;
}

// What pre-decoding binds to an instruction: its handler and the span
// that handler runs (VMBuffer::spans).
struct SBinding {
    TVMHandler handler;
    uint8_t span;
};

constexpr uint8_t Span(uint32_t bytes, int32_t count)
{
    return VM_MakeSpan(int32_t(bytes), count);
}

constexpr int32_t kFusedCount = 4;
constexpr int32_t kCopyWords = kVMPushLocalPopLocalBytes / 4;
// Comparison kinds of the typed Cmp: less, less or equal, equal, not
// equal, greater or equal, greater.
constexpr uint32_t kTypedCompareFirst = 1;
constexpr uint32_t kTypedCompareLast = 6;
constexpr int32_t kNotFused = -1;

// Which push of a number a fused run's second instruction is (and the
// stack type it pushes), or kNotFused.
int32_t FusedPushOf(uint32_t word, uint32_t* type)
{
    const uint32_t type1 = (word >> 16) & 0xF;
    const int32_t length = VM_InstructionLength(word);
    switch ((word >> 24) & kOpcodeMask) {
    case VM_OP_PUSHLOC: *type = VM_TYPE_VARIABLE; return length == 8 ? VM_FUSED_PUSH_LOCAL : kNotFused;
    case VM_OP_PUSHI: *type = VM_TYPE_INT32; return length == 4 ? VM_FUSED_PUSH_IMMEDIATE : kNotFused;
    case VM_OP_PUSH:
        *type = type1;
        if ((word & kVMOperandFlag) == 0) return kNotFused;
        return type1 == VM_TYPE_DOUBLE ? VM_FUSED_PUSH_DOUBLE : type1 == VM_TYPE_INT32 ? VM_FUSED_PUSH_INT32 : kNotFused;
    default: return kNotFused;
    }
}

int32_t FusedArithmeticOf(uint32_t opcode)
{
    switch (opcode) {
    case VM_OP_ADD: return VM_ARITH_ADD;
    case VM_OP_SUB: return VM_ARITH_SUB;
    case VM_OP_MUL: return VM_ARITH_MUL;
    case VM_OP_DIV: return VM_ARITH_DIV;
    default: return kNotFused;
    }
}

// The second push of the fused comparison run (a PushLoc, a push of a
// number, a typed Cmp of kind 1 to 6 and BT or BF, as FusedHandlerFor binds
// it) starting at word `at`, or kNotFused when none starts there.
__attribute__((noinline)) int32_t FusedComparePush(const uint32_t* code, uint32_t at, uint32_t end)
{
    if (at + 2 >= end || ((code[at] >> 24) & kOpcodeMask) != VM_OP_PUSHLOC || VM_InstructionLength(code[at]) != 8)
        return kNotFused;
    uint32_t pushed = 0;
    const int32_t push = FusedPushOf(code[at + 2], &pushed);
    if (push == kNotFused) return kNotFused;
    const uint32_t opAt = at + 2 + uint32_t(VM_InstructionLength(code[at + 2])) / 4;
    if (opAt + 1 >= end) return kNotFused;
    const uint32_t op = code[opAt];
    const uint32_t last = code[opAt + 1];
    const uint32_t mode = (op >> 8) & 0xF;
    const uint32_t lastOpcode = (last >> 24) & kOpcodeMask;
    if (VM_InstructionLength(op) != 4 || ((op >> 16) & 0xF) != pushed || ((op >> 20) & 0xF) != VM_TYPE_VARIABLE ||
        ((op >> 24) & kOpcodeMask) != VM_OP_CMP || mode < kTypedCompareFirst || mode > kTypedCompareLast ||
        VM_InstructionLength(last) != 4 || (lastOpcode != VM_OP_BT && lastOpcode != VM_OP_BF))
        return kNotFused;
    return push;
}

// What FusedHandlerFor found: an arithmetic run, one followed by a
// comparison run, or a comparison run.
enum EFusedRun { RUN_ARITHMETIC, RUN_ARITHMETIC_COMPARE, RUN_COMPARE };

// The handler of a run of four instructions from a PushLoc that one fused
// handler does (VM_Push.h), or null; `bytes` receives the run's length,
// `run` (when given) its EFusedRun. An arithmetic run followed by a
// comparison run gets the handler that does both.
TVMHandler FusedHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes, int32_t* run = nullptr)
{
    int32_t ignored = 0;
    if (run == nullptr) run = &ignored;
    if (VM_InstructionLength(code[at]) != 8 || at + 2 >= end) return nullptr;
    uint32_t pushed = 0;
    const int32_t push = FusedPushOf(code[at + 2], &pushed);
    if (push == kNotFused) return nullptr;
    const uint32_t opAt = at + 2 + uint32_t(VM_InstructionLength(code[at + 2])) / 4;
    if (opAt + 1 >= end) return nullptr;
    const uint32_t op = code[opAt];
    const uint32_t last = code[opAt + 1];
    if (VM_InstructionLength(op) != 4 || ((op >> 16) & 0xF) != pushed || ((op >> 20) & 0xF) != VM_TYPE_VARIABLE)
        return nullptr;
    const uint32_t mode = (op >> 8) & 0xF;
    const int32_t arithmetic = FusedArithmeticOf((op >> 24) & kOpcodeMask);
    const uint32_t lastOpcode = (last >> 24) & kOpcodeMask;
    if (arithmetic != kNotFused && mode == 0 && IsLocalPop(last) && opAt + 2 < end &&
        (code[opAt + 2] & kVMPlainLocalPopMask) == kVMPlainLocalPop) {
        *bytes = 4 * (opAt + 3 - at);
        // A comparison run right after it goes with it (i += 1 and the
        // loop's test), its kind and sense read from its last two words.
        const int32_t next = FusedComparePush(code, opAt + 3, end);
        *run = next != kNotFused ? RUN_ARITHMETIC_COMPARE : RUN_ARITHMETIC;
        if (next == kNotFused) return VM_FusedArithmeticHandlers[arithmetic][push];
        const uint32_t testAt = opAt + 3 + 2 + uint32_t(VM_InstructionLength(code[opAt + 5])) / 4;
        return VM_FusedArithmeticCompareHandler(arithmetic, push, next, (code[testAt] >> 8) & 0xF,
                                                ((code[testAt + 1] >> 24) & kOpcodeMask) == VM_OP_BT);
    }
    const bool compare = ((op >> 24) & kOpcodeMask) == VM_OP_CMP && mode >= kTypedCompareFirst && mode <= kTypedCompareLast;
    if (compare && VM_InstructionLength(last) == 4 && (lastOpcode == VM_OP_BT || lastOpcode == VM_OP_BF)) {
        *bytes = 4 * (opAt + 2 - at);
        *run = RUN_COMPARE;
        return VM_FusedCompareHandlers[push];
    }
    return nullptr;
}

// Whether a local loop (VM_LocalLoop) starts at the arithmetic run or
// element update at word `at`: arithmetic runs and element updates, the
// last an arithmetic run followed by a comparison run whose branch goes
// back to `at`.
bool StartsLocalLoop(const uint32_t* code, uint32_t at, uint32_t end)
{
    uint32_t p = at;
    for (int32_t runs = 0; runs < kVMLocalLoopMaxRuns; ++runs) {
        if (const uint32_t words = VM_ElementUpdateWords(code, p, end)) {
            p += words;
            continue;
        }
        uint32_t bytes = 0;
        int32_t run = RUN_COMPARE;
        if (p >= end || ((code[p] >> 24) & kOpcodeMask) != VM_OP_PUSHLOC ||
            FusedHandlerFor(code, p, end, &bytes, &run) == nullptr)
            return false;
        p += bytes / 4;
        if (run == RUN_COMPARE) return false;
        if (run == RUN_ARITHMETIC) continue;
        // The comparison run: PushLoc, its second push, Cmp, then the branch.
        uint32_t pushed = 0;
        const uint32_t branchAt = p + 2 + uint32_t(VM_InstructionLength(code[p + 2])) / 4 + 1;
        if (FusedPushOf(code[p + 2], &pushed) == kNotFused || branchAt >= end) return false;
        const int64_t target = int64_t(branchAt) + int64_t(int32_t(code[branchAt] << 9) >> 9);
        return target == int64_t(at);
    }
    return false;
}

// Whether a call of a script by a constant id, which pre-decoding binds to
// VM_CallScriptDirect, starts at word `at` (inside the code).
bool CallsScriptDirectly(const uint32_t* code, uint32_t at, uint32_t end)
{
    if (at + 1 >= end) return false;
    const uint32_t word = code[at];
    const int32_t id = int32_t(code[at + 1]);
    return ((word >> 24) & kOpcodeMask) == VM_OP_CALL && ((word >> 16) & 0xF) == VM_TYPE_INT32 &&
           (word & kVMOperandFlag) != 0 && VM_InstructionLength(word) == kVMDirectCallBytes && id >= kScriptIdFirst &&
           id <= kScriptIdLast && id != kScriptFromArgumentId;
}

// A PushLoc (at `at`), a second PushLoc and the call of a built-in by a
// constant id with two arguments: VM_CallBuiltinOnTwoLocals's run.
bool CallsBuiltinOnTwoLocals(const uint32_t* code, uint32_t at, uint32_t end)
{
    if (end < at + kVMLocalsCallBytes / 4 || VM_InstructionLength(code[at]) != 8) return false;
    const uint32_t second = code[at + 2];
    const uint32_t call = code[at + 4];
    return ((second >> 24) & kOpcodeMask) == VM_OP_PUSHLOC && VM_InstructionLength(second) == 8 &&
           ((call >> 24) & kOpcodeMask) == VM_OP_CALL && ((call >> 16) & 0xF) == VM_TYPE_INT32 &&
           (call & kVMOperandFlag) != 0 && VM_InstructionLength(call) == kVMDirectCallBytes && (call & 0xFFFF) == 2 &&
           code[at + 5] < uint32_t(kScriptIdFirst);
}

// The handler pre-decoding binds to an instruction of one of the opcodes
// with specialised handlers, and its span. The walk asks here only where
// kKeys says a run may start (RunsOf, FollowOf below): a new run bound
// here needs its first two instructions marked there too (builds with
// ENGINE_VALIDATE stop on a binding the table missed).
SBinding SpecialHandlerFor(const uint32_t* code, uint32_t at, uint32_t end)
{
    const uint32_t word = code[at];
    const uint32_t opcode = (word >> 24) & kOpcodeMask;
    if (IsLocalPop(word)) return {DoPopLocal, Span(8, 1)};
    if (opcode == VM_OP_PUSH) {
        uint32_t bytes = 0;
        int32_t count = 1;
        if (TVMHandler fused = VM_VariableRunHandlerFor(code, at, end, &bytes, &count)) {
            // An arithmetic run whose result a script call takes at once.
            TVMHandler call = count == kVMVariableArithmeticCount && CallsScriptDirectly(code, at + bytes / 4, end)
                                  ? VM_VariableArithmeticCallHandler(fused)
                                  : nullptr;
            if (call != nullptr) return {call, Span(bytes + kVMDirectCallBytes, count + 1)};
            return {fused, Span(bytes, count)};
        }
        if (TVMHandler fused = VM_ConstantOperationHandlerFor(code, at, end, &bytes, &count))
            return {fused, Span(bytes, count)};
    }
    if (opcode == VM_OP_ADD) {
        if (TVMHandler fused = VM_AddReturnHandlerFor(code, at, end)) return {fused, Span(8, kVMAddReturnCount)};
        uint32_t bytes = 0;
        int32_t count = 0;
        if (TVMHandler fused = VM_SumConstantHandlerFor(code, at, end, &bytes, &count))
            return {fused, Span(bytes, count)};
    }
    if (opcode == VM_OP_PUSHI) {
        int32_t count = 0;
        if (TVMHandler fused = VM_ImmediateNumberHandlerFor(code, at, end, &count))
            return {fused, Span(4 * uint32_t(count), count)};
        if (TVMHandler fused = VM_ImmediateToLocalHandlerFor(code, at, end))
            return {fused, Span(kVMImmediateToLocalBytes, kVMImmediateToLocalCount)};
        uint32_t bytes = 0;
        if (TVMHandler fused = VM_ConstantOperationHandlerFor(code, at, end, &bytes, &count))
            return {fused, Span(bytes, count)};
    }
    if (opcode == VM_OP_PUSHLOC) {
        uint32_t bytes = 0;
        int32_t run = RUN_COMPARE;
        if (TVMHandler fused = FusedHandlerFor(code, at, end, &bytes, &run)) {
            if (run == RUN_ARITHMETIC && StartsLocalLoop(code, at, end)) return {VM_LocalLoop, Span(bytes, kFusedCount)};
            return {fused, Span(bytes, kFusedCount)};
        }
        if (TVMHandler element = VM_LocalElementHandlerFor(code, at, end)) {
            if (VM_ElementUpdateWords(code, at, end) != 0 && StartsLocalLoop(code, at, end)) element = VM_LocalLoop;
            return {element, Span(kVMLocalElementBytes, kVMLocalElementCount)};
        }
        if (CallsBuiltinOnTwoLocals(code, at, end))
            return {VM_LocalsBuiltinCallHandler(int32_t(code[at + 5])), Span(kVMLocalsCallBytes, kVMLocalsCallCount)};
        if (StartsLocalCopy(code + at, code + end)) {
            if (StartsLocalCopy(code + at + kCopyWords, code + end))
                return {VM_TwoLocalCopies, Span(2 * kVMPushLocalPopLocalBytes, 4)};
            return {DoPushLocalPopLocal, Span(kVMPushLocalPopLocalBytes, 2)};
        }
        if (TVMHandler fused = VM_LocalOperationHandlerFor(code, at, end, &bytes))
            return {fused, Span(bytes, kVMVariableArithmeticCount)};
    }
    const uint32_t length = uint32_t(VM_InstructionLength(word));
    // A discarded variable before a fused run that starts with a push of
    // a number: the discard goes on to the run's handler
    // (VM_PopNullThenRun).
    uint32_t pushed = 0;
    if (opcode == VM_OP_POPNULL && (word & kVMOperandFlag) == 0 && ((word >> 16) & 0xF) == VM_TYPE_VARIABLE &&
        at + 1 < end && FusedPushOf(code[at + 1], &pushed) != kNotFused) {
        const SBinding run = SpecialHandlerFor(code, at + 1, end);
        if (VM_SpanCount(run.span) > 1)
            return {VM_DiscardThenRunHandler(run.handler),
                    Span(length + uint32_t(VM_InstructionLength(code[at + 1])), 2)};
    }
    if (opcode == VM_OP_CONV && ((word >> 16) & 0xFF) == 0x52 && ((word >> 8) & 0xF) == 0)
        return {DoConvIntToVariable, Span(length, 1)};
    if (opcode == VM_OP_CALL && ((word >> 16) & 0xF) == VM_TYPE_INT32 && (word & kVMOperandFlag) != 0) {
        const int32_t id = int32_t(code[at + 1]);
        if (CallsScriptDirectly(code, at, end)) return {VM_CallScriptDirect, Span(length, 1)};
        if (id >= 0 && id < kScriptIdFirst) return {VM_BuiltinCallHandler(int32_t(word & 0xFFFF)), Span(length, 1)};
    }
    return {VM_HandlerTable[opcode], Span(length, 1)};
}

// ------------------------------------------------------ the fast walk ---
//
// The walk looks every instruction up by its key (KeyOf: the opcode, the
// operand flag and both types) in one table, kKeys, that says which ids
// its operand names, whether it branches, whether it is a call of a
// constant target or the int32-to-variable Conv, and whether a combined
// run may start at it or continue with it. The rest it computes without
// branching on what the instruction is: its length, the bounds of the ids
// its operand names, the handler it binds. Only three cases leave that
// straight path: an instruction that may start a run followed by one that
// may continue it goes to SpecialHandlerFor, and an operand that names an
// id out of bounds, or a check the table cannot decide, goes to
// CheckOperand. Both decide as they always did; the straight path only
// has to agree with them everywhere else.

// Bits 16-28 and 30 of the word: both types, the opcode and the operand
// flag (bits 29 and 31 are not interpreted).
constexpr uint32_t KeyOf(uint32_t word)
{
    return word >> 16 & 0x5FFF;
}

constexpr uint32_t kKeyCount = 0x6000;

// What the ids an operand names are checked against (SDecodeBound).
enum : uint8_t {
    kCheckNone,
    kCheckLocal,    // a local slot id
    kCheckGlobal,   // a global slot id
    kCheckString,   // a string index
    kCheckCareful,  // refused, a swap or a delete: CheckOperand decides
    kCheckSelector, // a slot id when the selector in the word is -7 or -5
    kCheckKinds,
};

// Classes of the instruction a run of a PushLoc continues with: the
// second instruction of the fused four, of a local element run and of a
// local copy (the local pop's class also follows a PushI stored into a
// local; a push of a number's class also follows a discarded variable,
// which may go on to a fused run). Supersets: SpecialHandlerFor checks the
// rest.
enum : uint8_t {
    kFollowNumberPush = 1,
    kFollowConv = 2,
    kFollowLocalPop = 4,
    kFollowAny = 7,
    // In SKeyInfo::runs: a run may start whatever follows.
    kRunAlways = 8,
    // A Ret of the variable after an Add of two variables.
    kFollowReturn = 16,
    // A Conv from int32 to variable without an operand after a PushI.
    kFollowIntToVariable = 32,
    // A typed Add, Sub, Mul, Div or Mod of a pushed number by a variable.
    kFollowOperation = 64,
};

enum : uint8_t {
    kKeyBranch = 1,  // B, BT, BF, PushEnv, PopEnv
    kKeyCall = 2,    // a call of a constant target
    kKeyConv = 4,    // the int32-to-variable Conv, any mode and operand flag
};

struct SKeyInfo {
    uint8_t check;   // kCheck...
    uint8_t runs;    // kFollow classes a run starting here continues with, or kRunAlways
    uint8_t follow;  // the kFollow class of this instruction as a run's second
    uint8_t flags;   // kKey...
};

constexpr int32_t OperandWordsOf(uint32_t type1, bool operand)
{
    return operand ? (type1 == VM_TYPE_DOUBLE || type1 == VM_TYPE_INT64 ? 2 : type1 < VM_TYPE_DELETE ? 1 : 0) : 0;
}

// What CheckOperand checks, as far as the key tells.
constexpr uint8_t CheckOf(uint32_t opcode, uint32_t type1, uint32_t type2, bool operand)
{
    const bool present = operand && type1 < VM_TYPE_DELETE;
    switch (opcode) {
    case VM_OP_PUSH:
        if (type1 == VM_TYPE_VARIABLE) return present ? kCheckSelector : kCheckNone;
        if (type1 >= VM_TYPE_DELETE) return kCheckNone;
        if (!present) return kCheckCareful;
        return type1 == VM_TYPE_STRING ? kCheckString : kCheckNone;
    case VM_OP_PUSHLOC: return present ? kCheckLocal : kCheckCareful;
    case VM_OP_PUSHGLB: return present ? kCheckGlobal : kCheckCareful;
    case VM_OP_PUSHBUILTIN: return present ? kCheckNone : kCheckCareful;
    case VM_OP_POP:
        if (type1 == VM_TYPE_IMMEDIATE || type2 == VM_TYPE_DELETE) return kCheckCareful;
        return present ? kCheckSelector : kCheckNone;
    case VM_OP_CALL: return type1 != VM_TYPE_INT32 || present ? kCheckNone : kCheckCareful;
    default: return kCheckNone;
    }
}

constexpr uint8_t RunsOf(uint32_t opcode, uint32_t type1, uint32_t type2, bool operand)
{
    if (opcode == VM_OP_PUSH && operand && type1 == VM_TYPE_VARIABLE) return kRunAlways;
    if (opcode == VM_OP_ADD && !operand && type1 == VM_TYPE_VARIABLE && type2 == VM_TYPE_VARIABLE)
        return kFollowReturn | kFollowNumberPush;
    if (opcode == VM_OP_PUSHLOC && OperandWordsOf(type1, operand) == 1) return kFollowAny;
    if (opcode == VM_OP_PUSHI && OperandWordsOf(type1, operand) == 0)
        return kFollowIntToVariable | kFollowLocalPop | kFollowOperation;
    if (opcode == VM_OP_PUSH && operand && (type1 == VM_TYPE_DOUBLE || type1 == VM_TYPE_INT32)) return kFollowOperation;
    if (opcode == VM_OP_POPNULL && !operand && type1 == VM_TYPE_VARIABLE) return kFollowNumberPush;
    return 0;
}

constexpr uint8_t FollowOf(uint32_t opcode, uint32_t type1, uint32_t type2, bool operand)
{
    const int32_t words = OperandWordsOf(type1, operand);
    switch (opcode) {
    case VM_OP_PUSHLOC: return words == 1 ? kFollowNumberPush : 0;
    case VM_OP_PUSHI: return words == 0 ? kFollowNumberPush : 0;
    case VM_OP_PUSH: return operand && (type1 == VM_TYPE_DOUBLE || type1 == VM_TYPE_INT32) ? kFollowNumberPush : 0;
    case VM_OP_CONV:
        if (operand) return 0;
        if (type1 == VM_TYPE_INT32 && type2 == VM_TYPE_VARIABLE) return kFollowIntToVariable;
        return type1 == VM_TYPE_VARIABLE ? kFollowConv : 0;
    case VM_OP_POP: return operand && type1 == VM_TYPE_VARIABLE ? kFollowLocalPop : 0;
    case VM_OP_RET: return !operand && type1 == VM_TYPE_VARIABLE ? kFollowReturn : 0;
    case VM_OP_ADD:
    case VM_OP_SUB:
    case VM_OP_MUL:
    case VM_OP_DIV:
    case VM_OP_MOD:
        return !operand && type2 == VM_TYPE_VARIABLE && (type1 == VM_TYPE_DOUBLE || type1 == VM_TYPE_INT32)
                   ? kFollowOperation
                   : 0;
    default: return 0;
    }
}

constexpr uint8_t FlagsOf(uint32_t opcode, uint32_t type1, uint32_t type2, bool operand)
{
    const bool branch = opcode == VM_OP_B || opcode == VM_OP_BT || opcode == VM_OP_BF || opcode == VM_OP_PUSHENV ||
                        opcode == VM_OP_POPENV;
    const bool call = opcode == VM_OP_CALL && type1 == VM_TYPE_INT32 && operand;
    const bool conv = opcode == VM_OP_CONV && type1 == VM_TYPE_INT32 && type2 == VM_TYPE_VARIABLE;
    return uint8_t((branch ? kKeyBranch : 0) | (call ? kKeyCall : 0) | (conv ? kKeyConv : 0));
}

struct SKeyTable {
    SKeyInfo info[kKeyCount];
};

constexpr SKeyTable MakeKeyTable()
{
    SKeyTable table{};
    for (uint32_t key = 0; key < kKeyCount; ++key) {
        const uint32_t type1 = key & 0xF;
        const uint32_t type2 = key >> 4 & 0xF;
        const uint32_t opcode = key >> 8 & kOpcodeMask;
        const bool operand = (key & 0x4000) != 0;
        table.info[key] = SKeyInfo{CheckOf(opcode, type1, type2, operand), RunsOf(opcode, type1, type2, operand),
                                   FollowOf(opcode, type1, type2, operand), FlagsOf(opcode, type1, type2, operand)};
    }
    return table;
}

constexpr SKeyTable kKeys = MakeKeyTable();

// Operand words by type 1 (with the operand flag), two bits each: the
// length without a table load.
constexpr uint32_t MakeOperandWordsByType()
{
    uint32_t packed = 0;
    for (uint32_t type = 0; type < 16; ++type) packed |= uint32_t(OperandWordsOf(type, true)) << 2 * type;
    return packed;
}

constexpr uint32_t kOperandWordsByType = MakeOperandWordsByType();

constexpr uint32_t LengthInWords(uint32_t word)
{
    const uint32_t operandWords = kOperandWordsByType >> (word >> 15 & 0x1E) & 3;
    return 1 + (operandWords & (0u - (word >> 30 & 1)));
}

constexpr bool LengthsAgree()
{
    for (uint32_t i = 0; i < 32; ++i)
        if (4 * LengthInWords((i & 0xF) << 16 | (i & 0x10) << 26) != uint32_t(kVMInstructionLengths[i])) return false;
    return true;
}
static_assert(LengthsAgree(), "the packed lengths are the length table's");

// The ids a check admits: (operand & mask) - low < range, unsigned.
// No check admits everything (mask 0, range 1); kCheckCareful nothing.
struct SDecodeBound {
    uint32_t mask;
    uint32_t low;
    uint32_t range;
};

constexpr SDecodeBound kAll{0, 0, 1};

// By kCheck and by what the selector in the word picks (SelectedCheck):
// only kCheckSelector looks at the second.
constexpr uint32_t kSelections = 4;

void MakeBounds(const SVMDecodeLimits& limits, SDecodeBound (*bounds)[kSelections])
{
    const auto slots = [](int32_t limit) {
        return limit < 0 ? kAll : SDecodeBound{kVMReferenceIdMask, uint32_t(kVMSlotIdBase), uint32_t(limit)};
    };
    SDecodeBound of[kCheckKinds];
    of[kCheckNone] = kAll;
    of[kCheckLocal] = slots(limits.localSlots);
    of[kCheckGlobal] = slots(limits.globalSlots);
    of[kCheckString] = limits.strings < 0 ? kAll : SDecodeBound{~0u, 0, uint32_t(limits.strings)};
    of[kCheckCareful] = SDecodeBound{0, 0, 0};
    for (uint32_t kind = 0; kind < kCheckKinds; ++kind)
        for (uint32_t selected = 0; selected < kSelections; ++selected)
            bounds[kind][selected] = kind == kCheckSelector ? of[selected < 3 ? selected : 0] : of[kind];
}

// Selectors in the word that name the locals and the global object.
// A variable reference names a slot with bit 29 set and an id from
// kVMSlotIdBase: the operand's bit 29 and id bits at least this.
constexpr uint32_t kSlotReferenceMask = 1u << 29 | kVMReferenceIdMask;
constexpr uint32_t kSlotReferenceFirst = 1u << 29 | uint32_t(kVMSlotIdBase);
constexpr uint32_t kLocalSelector = 0xFFF9;   // -7
constexpr uint32_t kGlobalSelector = 0xFFFB;  // -5
static_assert(kCheckLocal == 1 && kCheckGlobal == 2, "the selector picks the check by these values");

// The handlers the straight path binds in place of the general one; a
// built-in call takes kBindBuiltin plus its argument count when that is 1
// to 3 (VM_BuiltinCallHandler).
const TVMHandler kBoundHandlers[] = {nullptr,
                                     DoPopLocal,
                                     DoConvIntToVariable,
                                     VM_CallScriptDirect,
                                     VM_CallBuiltinDirect,
                                     VM_CallBuiltinFast1,
                                     VM_CallBuiltinFast2,
                                     VM_CallBuiltinFast3};
enum : uint32_t { kBindPopLocal = 1, kBindConv = 2, kBindScript = 3, kBindBuiltin = 4 };
constexpr uint32_t kFastBuiltinArguments = 3;

// Bits 16-28 of a PopEnv that breaks out of its block.
constexpr uint32_t kPopEnvBreakKey = VM_OP_POPENV << 8 | kPopEnvBreakForm;
constexpr uint32_t kModeMask = 0xF00;

// Branches collected before their targets are known, in blocks.
constexpr int32_t kBranchBlock = 256;

// Numbers, checks and binds every instruction of the `end` words, noting
// the branches met; answers the instruction count, or -1 when refused.
// Word indices, not byte offsets: the walk never divides.
int32_t Walk(const uint32_t* const code, const uint32_t end, int32_t* const map, TVMHandler* const table,
             uint8_t* const spans, SVMNextPlace* const places, uint32_t* const forms, const SDecodeCheck& check,
             std::vector<int32_t>* branches)
{
    SDecodeBound bounds[kCheckKinds][kSelections];
    MakeBounds(check.limits, bounds);
    int32_t pending[kBranchBlock];
    uint32_t pendingCount = 0;
    int32_t count = 0;
    // The instruction's word and key entry, read as the one after the last.
    uint32_t word = end > 0 ? code[0] : 0;
    SKeyInfo info = kKeys.info[KeyOf(word)];
    for (uint32_t at = 0; at < end;) {
        const uint32_t length = LengthInWords(word);
        const uint32_t next = at + length;
        if (next > end) {
            Refuse(check, int32_t(at * 4), "an instruction of %u bytes runs past the end of the code", length * 4);
            return -1;
        }
        // The word itself when there is no operand: nothing reads it then.
        const uint32_t operand = code[at + (length > 1)];

        // The ids the operand names: with a selector in the word, a slot id
        // (bit 29, at least kVMSlotIdBase) is checked when it is -7 or -5.
        const uint32_t selector = word & 0xFFFF;
        const uint32_t slotId = uint32_t((operand & kSlotReferenceMask) >= kSlotReferenceFirst);
        const uint32_t selected = (uint32_t(selector == kLocalSelector) | uint32_t(selector == kGlobalSelector) << 1) &
                                  (0u - slotId);
        const SDecodeBound bound = bounds[info.check][selected];
        const bool outside = (operand & bound.mask) - bound.low >= bound.range;
        if (__builtin_expect(outside, 0) && !CheckOperand(check, int32_t(at * 4), word)) return -1;
#if ENGINE_VALIDATE
        // Whatever CheckOperand refuses is out of bounds here.
        if (!outside && !CheckOperand(SDecodeCheck{code, check.size, check.limits, nullptr, 0}, int32_t(at * 4), word)) {
            fprintf(stderr, "pre-decoding: the key table admits 0x%08X at offset %u\n", word, at * 4);
            abort();
        }
#endif

        // Branches are checked once every start is numbered.
        pending[pendingCount] = int32_t(at * 4);
        pendingCount += (info.flags & kKeyBranch) & uint32_t((word >> 16 & 0x1FFF) != kPopEnvBreakKey);
        if (__builtin_expect(pendingCount == kBranchBlock, 0)) {
            branches->insert(branches->end(), pending, pending + pendingCount);
            pendingCount = 0;
        }

        // Operand words (at most two) are no instruction. Both words after
        // the instruction are marked whatever its length: the next
        // instruction's own entry overwrites the first of them, and the
        // map has room past the end (kMapSlack).
        map[at] = count;
        map[at + 1] = kNotAnInstruction;
        map[at + 2] = kNotAnInstruction;

        // A run may start here when the instruction after it fits.
        const uint32_t inside = uint32_t(next < end);
        const uint32_t following = code[inside != 0 ? next : at];
        const SKeyInfo followingInfo = kKeys.info[KeyOf(following)];
        const uint32_t follow = followingInfo.follow & (0u - inside);
        if (__builtin_expect((info.runs & (follow | kRunAlways)) != 0, 0)) {
            const SBinding run = SpecialHandlerFor(code, at, end);
            table[count] = run.handler;
            places[at] = {int32_t(at * 4) + VM_SpanBytes(run.span), count + VM_SpanCount(run.span)};
            forms[at] = VM_FastFormOf(run.handler);
            spans[count++] = run.span;
            at = next;
            word = following;
            info = followingInfo;
            continue;
        }

        // The local pop, the int32-to-variable Conv in mode 0, and calls
        // of scripts and built-ins by constant ids bind their own handlers.
        const uint32_t callId = operand;
        const uint32_t script = uint32_t(callId - uint32_t(kScriptIdFirst) <= uint32_t(kScriptIdLast - kScriptIdFirst)) &
                                uint32_t(callId != uint32_t(kScriptFromArgumentId));
        const uint32_t builtin = uint32_t(callId < uint32_t(kScriptIdFirst));
        const uint32_t arguments = word & 0xFFFF;
        const uint32_t fastCount = arguments - 1 < kFastBuiltinArguments ? arguments : 0;
        const uint32_t call =
            (kBindScript * script + (kBindBuiltin + fastCount) * builtin) & (0u - (info.flags >> 1 & 1));
        const uint32_t conv = kBindConv * (uint32_t(info.flags >> 2) & uint32_t((word & kModeMask) == 0));
        const uint32_t bind = uint32_t(IsLocalPop(word)) | conv | call;
        const uintptr_t general = reinterpret_cast<uintptr_t>(VM_HandlerTable[word >> 24 & kOpcodeMask]);
        table[count] = reinterpret_cast<TVMHandler>(reinterpret_cast<uintptr_t>(kBoundHandlers[bind]) |
                                                    (general & (uintptr_t(0) - uintptr_t(bind == 0))));
        spans[count] = uint8_t(length);
        places[at] = {int32_t(next * 4), count + 1};
        forms[at] = 0;
#if ENGINE_VALIDATE
        // The straight path binds what SpecialHandlerFor would. A run that
        // can start at an instruction kKeys does not mark as a run's start
        // (runs, follow) is caught here.
        const SBinding expected = SpecialHandlerFor(code, at, end);
        if (expected.handler != table[count] || expected.span != spans[count]) {
            fprintf(stderr, "pre-decoding: the key table misses a run starting with 0x%08X at offset %u\n", word, at * 4);
            abort();
        }
#endif
        ++count;
        at = next;
        word = following;
        info = followingInfo;
    }
    branches->insert(branches->end(), pending, pending + pendingCount);
    return count;
}

template <typename T>
T* NewArray(int64_t count, bool cleared = false)
{
    return static_cast<T*>(MemoryManager_Alloc(uint64_t(count) * sizeof(T), __FILE__, __LINE__, cleared));
}

}  // namespace

SVMDecodeLimits VM_GameDecodeLimits()
{
    return SVMDecodeLimits{Code_Chunks.stringCount, Code_LocalVariableCount, Code_GlobalVariableCount};
}

// =============================================================== VMBuffer ===

VMBuffer::VMBuffer(uint32_t* codeWords, int32_t codeSize, int32_t locals, int32_t argumentWord)
    : size(codeSize), localsCount(locals), argWord(argumentWord), words(codeWords), handlers(nullptr),
      spans(nullptr), nextPlaces(nullptr), fastForms(nullptr), offsetToIndex(nullptr), instructionCount(0),
      verification(nullptr), preparedStart(-1), localLoops(nullptr), m_ownsWords(!InsideLoadedImages(codeWords))
{
}

VMBuffer::~VMBuffer()
{
    MemoryManager_Free(handlers);
    MemoryManager_Free(spans);
    MemoryManager_Free(nextPlaces);
    MemoryManager_Free(fastForms);
    MemoryManager_Free(offsetToIndex);
    VM_FreeVerification(verification);
    VM_FreeLocalLoops(localLoops);
    if (m_ownsWords) MemoryManager_Free(words);
}

void* VMBuffer::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void VMBuffer::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

// One walk numbers the instructions, checks and binds them; the branches
// met are checked against the numbered starts after it.
bool VMBuffer::PreDecode(const SVMDecodeLimits& limits, char* error, size_t errorSize)
{
    if (handlers != nullptr) return true;
    const int32_t bytes = CodeBytes();
    const SDecodeCheck check{words, bytes, limits, error, errorSize};
    int32_t* map = NewArray<int32_t>(int64_t(bytes / 4) + kMapSlack);
    TVMHandler* table = NewArray<TVMHandler>(int64_t(bytes / 4) + 1);
    uint8_t* spanTable = NewArray<uint8_t>(int64_t(bytes / 4) + 1);
    // Cleared: the call caches at operand words start empty (VM_CallCacheAt).
    SVMNextPlace* places = NewArray<SVMNextPlace>(int64_t(bytes / 4) + 1, true);
    uint32_t* forms = NewArray<uint32_t>(int64_t(bytes / 4) + 1, true);
    std::vector<int32_t> branches;
    bool sound =
        (map != nullptr && table != nullptr && spanTable != nullptr && places != nullptr && forms != nullptr) ||
        Refuse(check, 0, "no memory for pre-decoding");
    const int32_t count =
        sound ? Walk(words, uint32_t(bytes) / 4, map, table, spanTable, places, forms, check, &branches) : -1;
    sound = count >= 0;
    for (size_t i = 0; sound && i < branches.size(); ++i) sound = CheckBranch(check, branches[i], map);
    if (!sound) {
        MemoryManager_Free(forms);
        MemoryManager_Free(places);
        MemoryManager_Free(spanTable);
        MemoryManager_Free(table);
        MemoryManager_Free(map);
        return false;
    }
    table[count] = nullptr;
    spanTable[count] = 0;
    // The spare entry past the last instruction is never run: the loops
    // stop at the end of the code first, the fast loop by the end's form.
    places[bytes / 4] = {bytes, count};
    forms[bytes / 4] = kVMEndForm;
    fastForms = forms;
    spans = spanTable;
    nextPlaces = places;
    map[bytes / 4] = count;
    instructionCount = count;
    handlers = table;
    offsetToIndex = map;
    return true;
}

void VMBuffer::ForgetCallCaches()
{
    if (fastForms == nullptr || offsetToIndex == nullptr) return;
    // The caches lie at operand words, which are no instruction.
    for (int32_t word = 0; word < CodeBytes() / 4; ++word)
        if (offsetToIndex[word] < 0) fastForms[word] = 0;
}

// ========================================================== VMWriteBuffer ===

VMWriteBuffer::VMWriteBuffer(int32_t capacity)
    : VMBuffer(static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(capacity > 0 ? capacity : 4), __FILE__, __LINE__,
                                                          false)),
               capacity > 0 ? capacity : 4, 0, 0),
      writePosition(reinterpret_cast<uint8_t*>(words))
{
    if (words == nullptr) size = 0;
}

bool VMWriteBuffer::Reserve(int32_t bytes)
{
    const int32_t written = BytesWritten();
    int64_t capacity = size > 0 ? size : 4;
    while (capacity - written < bytes) capacity *= 2;
    if (capacity == size) return true;
    if (capacity > INT32_MAX) return false;
    auto* grown = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(capacity), __FILE__, __LINE__, false));
    if (grown == nullptr) return false;
    if (written > 0) memcpy(grown, words, size_t(written));
    MemoryManager_Free(words);
    words = grown;
    size = int32_t(capacity);
    writePosition = reinterpret_cast<uint8_t*>(words) + written;
    return true;
}

void VMWriteBuffer::EmitWords(int32_t n, ...)
{
    if (n <= 0 || !Reserve(4 * n)) return;
    va_list args;
    va_start(args, n);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t word = va_arg(args, uint32_t);
        memcpy(writePosition, &word, 4);
        writePosition += 4;
    }
    va_end(args);
}

void VMWriteBuffer::EmitDouble(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, 8);
    EmitWords(2, uint32_t(bits), uint32_t(bits >> 32));
}

void VMWriteBuffer::EmitFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    EmitWords(1, bits);
}

void VMWriteBuffer::EmitInt32(int32_t value)
{
    EmitWords(1, uint32_t(value));
}

void VMWriteBuffer::EmitInt64(int64_t value)
{
    EmitWords(2, uint32_t(uint64_t(value)), uint32_t(uint64_t(value) >> 32));
}

void VMWriteBuffer::EmitBool(bool value)
{
    EmitWords(1, uint32_t(value ? 1 : 0));
}

// ======================================================= debug line tables ===

const SVMDebugEntry* VM_FindDebugEntry(const VMBuffer* table, int32_t offset)
{
    if (table == nullptr || table->words == nullptr || table->size < int32_t(sizeof(SVMDebugEntry))) return nullptr;
    const auto* entries = reinterpret_cast<const SVMDebugEntry*>(table->words);
    const int32_t count = table->size / int32_t(sizeof(SVMDebugEntry));
    const SVMDebugEntry* found = nullptr;
    for (int32_t i = 0; i < count && entries[i].offset <= offset; ++i) found = &entries[i];
    return found;
}

namespace {

constexpr char kLineDirective[] = "#line ";
constexpr size_t kLineDirectiveLength = sizeof kLineDirective - 1;

bool IsContinuationByte(char c)
{
    return (uint8_t(c) & 0xC0) == 0x80;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The line number a "#line <file> <n>" directive gives the line after it,
// and its file name when asked for.
int32_t ReadDirective(const char* directive, char** fileName)
{
    const char* name = directive + kLineDirectiveLength;
    const char* end = name;
    while (*end != '\0' && !IsBlank(*end)) ++end;
    if (fileName != nullptr) {
        *fileName = static_cast<char*>(malloc(size_t(end - name) + 1));
        if (*fileName != nullptr) {
            memcpy(*fileName, name, size_t(end - name));
            (*fileName)[end - name] = '\0';
        }
    }
    return int32_t(strtol(end, nullptr, 10));
}

}  // namespace

int32_t VM_GetSourceLine(const SVMDebugEntry* entry, const char* source, char** fileName)
{
    if (entry == nullptr || source == nullptr) return -1;
    const int64_t length = int64_t(strlen(source));
    const int64_t position = entry->sourcePosition;
    const int64_t start = position <= length ? position : length - 1;
    if (start < 0) return -1;
    if (start == 0) return 1;
    int32_t newlines = 0;
    for (int64_t c = start; c > 0; --c) {
        if (IsContinuationByte(source[c])) continue;
        if (source[c] != '\n') continue;
        if (strncmp(source + c + 1, kLineDirective, kLineDirectiveLength) == 0)
            return ReadDirective(source + c + 1, fileName) + newlines - 1;
        ++newlines;
    }
    return 1 + newlines;
}

namespace {

// Bytes of the UTF-8 character that starts with this byte.
int32_t CharacterLength(const char* at)
{
    const uint8_t lead = uint8_t(*at);
    int32_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (int32_t i = 1; i < n; ++i)
        if (!IsContinuationByte(at[i])) return i;
    return n;
}

int64_t CountCharacters(const char* text)
{
    int64_t n = 0;
    for (const char* at = text; *at != '\0'; at += CharacterLength(at)) ++n;
    return n;
}

}  // namespace

const char* VM_GetSourceLineText(const SVMDebugEntry* entry, const char* source)
{
    static char s_line[256];
    if (entry == nullptr || source == nullptr) return "<unknown source line>";
    const int64_t characters = CountCharacters(source);
    const int64_t position = entry->sourcePosition;
    const int64_t walk = position <= characters ? position : characters - 1;
    const char* lineStart = source;
    const char* at = source;
    for (int64_t i = 0; i < walk && *at != '\0'; ++i) {
        if (*at == '\n') lineStart = at + 1;
        at += CharacterLength(at);
    }
    size_t n = 0;
    for (const char* c = lineStart; *c != '\0' && *c != '\n'; ++c) {
        const int32_t width = CharacterLength(c);
        if (n + size_t(width) > sizeof s_line - 1) break;
        memcpy(s_line + n, c, size_t(width));
        n += size_t(width);
        c += width - 1;
    }
    s_line[n] = '\0';
    return s_line;
}
