// Helpers of the push, pop and stack-shaping instructions that the rest of
// the interpreter shares: moving values between the value stack and aligned
// storage, and the check pre-decoding makes of the pop words.
//
// The value stack packs elements of 4, 8 and 16 bytes, so a ScriptValue on
// it may sit at any 4-byte boundary: it is never used in place but copied
// into aligned storage and back. An array record whose owner is the stack
// cell keeps its owner while the value travels: the owner follows the
// value into the storage and back into a cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/VM_Exec.h"

struct SVMFrame;
struct SVMLocalLoop;

// Instance selectors of the interpreter's variable access.
enum EVMSelector : int32_t {
    VM_SELECT_SELF = -1,
    VM_SELECT_OTHER = -2,
    VM_SELECT_ALL = -3,
    VM_SELECT_NOONE = -4,
    VM_SELECT_GLOBAL = -5,
    VM_SELECT_GLOBAL_OR_SELF = -6,
    VM_SELECT_LOCAL = -7,
    VM_SELECT_LOCAL_OR_SELF = -8,
    VM_SELECT_OBJECT = -9,     // a script object from the stack
    VM_SELECT_CONTAINER = -10, // a container and a key from the stack
    VM_SELECT_GLOBAL_SCOPE = -11,
    VM_SELECT_SCOPE_CHAIN = -12,
    VM_SELECT_ARGUMENT = -13,  // depth in bits 8-15 of the id, slot in 0-7
    VM_SELECT_NOTHING = -14,
};

// ------------------------------------------------------------ stack cells

// Moves the value of a stack cell into aligned storage that holds no value.
// The cell keeps its bytes; the caller treats it as empty.
inline void VM_TakeValue(ScriptValue* out, const uint8_t* cell)
{
    memcpy(static_cast<void*>(out), cell, sizeof(ScriptValue));
    if (out->Kind() == KIND_ARRAY && out->arr != nullptr &&
        out->arr->owner == reinterpret_cast<const ScriptValue*>(cell))
        out->arr->owner = out;
}

// Moves a value into a stack cell; `in` is left undefined and holds
// nothing.
inline void VM_PutValue(uint8_t* cell, ScriptValue* in)
{
    if (in->Kind() == KIND_ARRAY && in->arr != nullptr && in->arr->owner == in)
        in->arr->owner = reinterpret_cast<const ScriptValue*>(cell);
    memcpy(cell, static_cast<const void*>(in), sizeof(ScriptValue));
    in->kind = KIND_UNDEFINED;
    in->i64 = 0;
}

// An undefined value in a stack cell, so that nothing reads stale bytes
// there as a value: a null payload, no flags and the undefined kind,
// written as two words (no ScriptValue is made, so none is destroyed).
inline void VM_ClearCell(uint8_t* cell)
{
    static_assert(sizeof(ScriptValue) == 16 && offsetof(ScriptValue, flags) == 8 && offsetof(ScriptValue, kind) == 12);
    const uint64_t payload = 0;
    const uint64_t flagsAndKind = uint64_t(KIND_UNDEFINED) << 32;
    memcpy(cell, &payload, sizeof payload);
    memcpy(cell + 8, &flagsAndKind, sizeof flagsAndKind);
}

inline int32_t VM_LoadInt32(const uint8_t* at)
{
    int32_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

// Cells a rotation moves at most on either side.
constexpr int32_t kVMRotateMaxCells = 15;

// Moves the top `a` elements of `size` bytes below the next `b` ones (a
// and b at most kVMRotateMaxCells); the stack top stays. For 16-byte
// values an array record owned by a moved cell follows it to its new
// place.
void VM_RotateCells(uint8_t* stack, int32_t a, int32_t b, int32_t size);

// ------------------------------------------------------------ pre-decoding

// What is wrong with a pop word (opcode 5) that pre-decoding refuses, or
// null when it can run. `operand` is the word after the instruction word,
// read only when the word carries an operand (which pre-decoding has found
// to lie inside the code). Refused:
//   - the swap form (type 1 = 15) unless it exchanges the top element with
//     the one below: bits 0-7 times 4 equal the size of type 2, and that
//     size is not 0;
//   - a delete (type 1 = 5, type 2 = 8) whose selector is in the word and
//     is not -7, -9, -10, -11, -12 or -13. A delete whose selector comes
//     from the stack is refused when it runs.
// Any other word answers null.
const char* VM_CheckPopWord(uint32_t word, const uint32_t* operand);

// ------------------------------------------------------------ fused pair

// Bytes of the pair that pre-decoding fuses: a PushLoc with its operand
// word followed by the local pop (0x4555FFF9, bits 29 and 31 aside) with
// an operand that has bits 31 and 29 set and bit 28 clear (no index, the
// selector in the word, no flag change).
constexpr int32_t kVMPushLocalPopLocalBytes = 16;
constexpr uint32_t kVMPlainLocalPopMask = 0xB0000000u;
constexpr uint32_t kVMPlainLocalPop = 0xA0000000u;

// Bound by pre-decoding to the PushLoc of such a pair: does what the two
// instructions do one after the other. The fast run loop counts the pair
// as its two instructions: it moves pc and the instruction index past the
// pop before the call. The pop keeps its own handler for branches that
// land on it, and the debugger loop runs the two apart while it steps or
// stands at a planted break word.
uint8_t* DoPushLocalPopLocal(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame);

// Bound by pre-decoding to a PopNull of a variable followed by a run that
// one fused handler does (a call's result dropped before the loop's
// counter), with a span of the PopNull and the run's first instruction:
// the fast loop leaves the checks after the PopNull to this handler. The
// discard as DoPopNull does it, then the run's bound handler at once, with
// pc and the instruction index past its span as the loop puts them; for
// the debugger and any discard but that of a plain value, the PopNull
// alone, with pc and the index left on the run's first instruction.
uint8_t* VM_PopNullThenRun(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame);
// The handler for such a discard before a run bound to `run`: a form that
// goes to a counter's form (VM_FusedArithmeticCompareHandler with a kind)
// without reading its span, else VM_PopNullThenRun.
TVMHandler VM_DiscardThenRunHandler(TVMHandler run);

// ------------------------------------------------------------ fused runs

// Runs of four instructions that pre-decoding binds one handler to, at
// their first word: a PushLoc with a one-word operand, a second push of a
// number (EVMFusedPush), then either a typed Add, Sub, Mul or Div of the
// two (both types variable but the second push's, no operand) followed
// by a plain local pop (as the pair's), or a typed Cmp of kind 1 to 6 of
// them followed by BT or BF. When both pushes are numbers (and the
// popped-to local owns nothing) the handler does the four without the
// loop; otherwise VM_RunApart runs them one by one. The fast loop moves
// pc and the instruction index past the run before the call.
enum EVMFusedPush : int32_t {
    VM_FUSED_PUSH_LOCAL,      // PushLoc with a one-word operand
    VM_FUSED_PUSH_DOUBLE,     // Push of a double constant
    VM_FUSED_PUSH_INT32,      // Push of an int32 constant
    VM_FUSED_PUSH_IMMEDIATE,  // PushI
};
// By EVMArith (VM_Operators.h), then by the second push.
extern const TVMHandler VM_FusedArithmeticHandlers[4][4];
// By the second push.
extern const TVMHandler VM_FusedCompareHandlers[4];
// The comparison run of a plain argument (slot under 256) against a
// constant, by the second push (null for a local), the comparison kind
// less one and the branch (BF 0, BT 1): the argument's cell and the
// constant read without the general variable lookup.
extern const std::array<std::array<TVMHandler, 2>, 6> VM_ArgumentCompareHandlers[4];
// The same run when its branch, not taken, falls onto a Push of such an
// argument (slot under 256) and a Ret of the variable (if n < 2 then
// return n): with the span of the comparison run, the handler does the
// return too when the comparison falls through and the callee left nothing
// else on its stack, as FusedReturnVariable would do it next.
extern const std::array<std::array<TVMHandler, 2>, 6> VM_ArgumentCompareReturnHandlers[4];
// An arithmetic run (EVMArith, its second push) followed at once by a
// comparison run of a local (its second push, its comparison kind 1 to 6
// and whether its branch is BT): one handler, bound to the arithmetic's
// first word with the arithmetic's span, that does the comparison run too
// when both take their fast paths, moving pc and the instruction index
// past it itself; the comparison keeps its own handler. A counter's step
// (an Add of a PushI) has a form for each kind and sense of its test; any
// other run, or a kind outside 1 to 6, gets the form that reads both from
// the words.
TVMHandler VM_FusedArithmeticCompareHandler(int32_t arithmetic, int32_t push, int32_t next, uint32_t kind,
                                            bool whenTrue);

// A loop made only of arithmetic runs of locals (as above, each into a
// local) and element updates of a local array (below, VM_ElementUpdateWords)
// and closed by an arithmetic run followed by a comparison run whose
// branch goes back to the loop's first word: one handler, bound to the
// first word with the first run's span (an element update's: its read),
// that goes round the loop in place
// while every run takes its fast path, as the runs' own handlers would
// one after the other. At a run it cannot do in place it leaves pc and
// the instruction index at that run's start for the loop to go on (the
// first run then goes through its own handler at once); it leaves them
// past the comparison run when the loop ends, and at the first word when
// the debugger's stop check is armed or break words are planted. Once the
// locals' kinds are such that no pass can change them (a settled loop,
// VM_Push.cpp), the passes go without the kind checks and kind stores.
// At most kVMLocalLoopMaxRuns runs before the comparison. The running
// code buffer keeps each loop as read from its words, with the settled
// form it last took (VMBuffer::localLoops).
constexpr int32_t kVMLocalLoopMaxRuns = 8;
uint8_t* VM_LocalLoop(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame);
// Frees a chain of kept local loops (VMBuffer::localLoops).
void VM_FreeLocalLoops(SVMLocalLoop* loops);

// The fast loop (VM_Exec.cpp's run loop when no debugger needs the
// debugger loop): runs the frame's code span by span from its pc and
// instruction index, each span through the handler pre-decoding bound to
// it, the commonest fused forms in line, until the code ends at depth 0
// or a debugger loop is wanted; a script call that runs off its end
// returns to its caller here. A span of one instruction gets the stack
// grown and an exception unwound after it; a fused handler sees to both
// itself (VM_RunApart).
uint8_t* VM_RunSpans(SVMFrame* frame, uint8_t* stack);
// The form of a bound handler that the fast loop does in line, or 0 for
// one it calls (VMBuffer::fastForms); never kVMEndForm, the form of the code's
// end, which the loop leaves the code at (or leaves a script call that ran
// off its end).
uint8_t VM_FastFormOf(TVMHandler handler);
constexpr uint8_t kVMEndForm = 1;

// The EVMFusedPush a word is as a fused run's second instruction, or -1.
int32_t VM_FusedPushOf(uint32_t word);

// Runs that start with a Push of a plain argument or self variable (an
// operand without index, the selector -13 or -1 in the word), then a push
// of a number (EVMFusedPush): either a typed Add, Sub, Mul or Div of the
// two, whose 16-byte result the handler pushes (three instructions), or a
// typed Cmp of kind 1 to 6 followed by BT or BF (four). Both operands
// numbers: done without the loop; anything else through VM_RunApart.
// Two more runs start from such a push: a Ret of its variable (two
// instructions), done at once when the callee left nothing else; and a
// second such push, a typed Add, Sub, Mul or Div of the two (both types
// variable) and a Pop of the variable result into a plain argument or self
// variable (four), done in place when both are numbers and the target owns
// nothing.
// A third run pushes two such variables for a method call right after
// them (three instructions), copied as PushPlainVariable copies them
// before DoCall runs the call.
// A run whose first push names an argument of the current call by an id
// under 256 (depth 0) reads the call's argument array directly; the
// update's pop into the first variable's own reference is bound as such.
constexpr int32_t kVMPushPushCallCount = 3;
constexpr int32_t kVMVariableArithmeticCount = 3;
constexpr int32_t kVMReturnVariableCount = 2;
constexpr int32_t kVMVariableUpdateCount = 4;
// The handler of such a run starting at word `at` of `code` (`end` words
// long), with the run's bytes and instruction count; null when none starts
// there.
TVMHandler VM_VariableRunHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes, int32_t* count);

// Runs of an operation by a constant: a push of a number (a double, an
// int32 or PushI) and a typed Add, Sub, Mul, Div or Mod of the variable
// below it by the number (two instructions), maybe followed by a plain
// local pop of the result (three); or a PushLoc first, then the two (three
// instructions, the result pushed). Numbers: done without the loop;
// anything else through VM_RunApart. The handler of the run starting at
// word `at`, or null; `bytes` (and `count`) receive its length (and its
// instructions).
TVMHandler VM_ConstantOperationHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes,
                                          int32_t* count);
TVMHandler VM_LocalOperationHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes);
// A typed Add of two variables (no operand, no mode) right before such a
// run of a constant: the handler of the three or four, or null.
TVMHandler VM_SumConstantHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes, int32_t* count);
// An arithmetic run of those three whose result is the one argument of a
// call of a script by a constant id right after it (f(n - 1)), the call
// bound to VM_CallScriptDirect: the handler of the four, given the
// arithmetic run's handler (null for any other handler). Done in place,
// the call goes through VM_CallScriptDirect.
constexpr int32_t kVMDirectCallBytes = 8;
TVMHandler VM_VariableArithmeticCallHandler(TVMHandler arithmetic);

// A typed Add of two variables followed by a Ret of the variable (return
// a + b) starting at word `at`: the handler of the two, or null. With two
// numbers the only values the callee left, the sum goes straight to the
// caller's result cell; anything else through VM_RunApart.
constexpr int32_t kVMAddReturnCount = 2;
TVMHandler VM_AddReturnHandlerFor(const uint32_t* code, uint32_t at, uint32_t end);

// A PushI followed by a Conv from int32 to variable in mode 0 without an
// operand (the word pre-decoding binds to DoConvIntToVariable) starting at
// word `at`: the handler that pushes the number cell the two leave, or
// null. Two such pairs in a row get one handler that pushes both; `count`
// receives the instructions the handler runs (each one word).
constexpr int32_t kVMImmediateNumberCount = 2;
TVMHandler VM_ImmediateNumberHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, int32_t* count);

// A PushI followed by a pop of the int32 into a local (a pop with an
// operand, value type int32, the selector -7 in the word, a reference
// without index or flag bit) starting at word `at`: the handler that stores
// the number the two leave in the local, or null.
constexpr int32_t kVMImmediateToLocalBytes = 12;
constexpr int32_t kVMImmediateToLocalCount = 2;
TVMHandler VM_ImmediateToLocalHandlerFor(const uint32_t* code, uint32_t at, uint32_t end);

// pc := the branch word's own offset + 4 x its signed 23-bit offset: the
// jump of B, BT and BF (VM_Branch.cpp).
// Pre-decoding refuses targets outside the code or inside an operand; a
// frame that was never decoded ends its code instead of jumping blind.
__attribute__((always_inline)) inline void VM_Branch(SVMFrame* frame, uint32_t word, const uint32_t* operand)
{
    const int64_t target = int64_t(operand - 1 - frame->code) * 4 + int64_t(int32_t(word << 9) >> 9) * 4;
    if (__builtin_expect(target < 0 || target > frame->codeSize || frame->offsetToIndex == nullptr, 0)) {
        frame->pc = frame->codeSize;
        return;
    }
    frame->pc = int32_t(target);
    frame->instructionIndex = frame->offsetToIndex[target / 4];
}

// ------------------------------------------------------ local elements

// Runs of three instructions that read or write an element of an array in
// a local by an index in another local: a PushLoc with a one-word operand,
// a Conv from variable to int32 (mode 0), then a Push, or a Pop of a
// variable value (both types variable), whose operand names a local (the
// selector -7 in the word) with an index from the stack and no flag bit.
// When the index local holds a number, the array local an array whose
// element exists, and the element (and a stored value) a plain value, the
// handler moves the element bit for bit without the loop; anything else
// goes through VM_RunApart. The fast loop moves pc and the instruction
// index past the run before the call.
constexpr int32_t kVMLocalElementBytes = 20;
constexpr int32_t kVMLocalElementCount = 3;
// A read followed by a second push of a number and a typed Add, Sub, Mul
// or Div of the two (as the fused four have them), and maybe by a write
// run, is bound to a handler that does those too (t[i] = t[i] + 1); the
// span stays the read's, and the handler moves pc and the instruction
// index past the rest when it does them.
// The handler of such a run starting at word `at` of `code` (`end` words
// long), or null when none starts there.
TVMHandler VM_LocalElementHandlerFor(const uint32_t* code, uint32_t at, uint32_t end);
// The words of an element update starting at word `at` whose write goes
// back to the element read (the same index and array locals: t[i] = t[i]
// op number), which a local loop may take as one of its runs; 0 when none
// starts there.
uint32_t VM_ElementUpdateWords(const uint32_t* code, uint32_t at, uint32_t end);

// The string table of the debugger expression being evaluated, which a
// push of type 7 reads by its operand; null outside an evaluation.
extern const char* const* VM_DebugStrings;
extern int32_t VM_DebugStringCount;

// string(n) of a whole number n from 0 to kVMSharedNumberStrings - 1
// while code runs: a record of the text ScriptValue_NumberText makes for
// the number, shared within the outermost run (made at its first use and
// let go with VM_ForgetAppendedString), with one more reference taken for
// the caller. Null for any other value, outside a run, or when no record
// could be made. Every value holding it sees a count above 1, so none
// writes over its text in place.
constexpr int32_t kVMSharedNumberStrings = 256;
RefCountedString* VM_SharedNumberString(const ScriptValue& value);

// Lets go of what the run held for itself (at the end of the outermost
// run, and for VM_Reset): the string the fused "s = s + t" last grew in
// place, whose text it knows to hold no zero byte, and the records that
// pushes of the game's strings and string(n) shared.
void VM_ForgetAppendedString();
