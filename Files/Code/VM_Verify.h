// Bytecode verification: the stack effect of every instruction, and the
// proof, made once per buffer before any of its instructions runs, that the
// untagged value stack always holds what the next handler reads.
//
// Elements on the value stack carry no tag (VM_Exec.h): a handler knows
// the types of its operands only from its word. Code from the data file is
// outside input, so the verifier follows every path from the entry
// (abstract interpretation of the sequence of element types over the
// control-flow graph: one pass in address order plus a worklist for code
// reached only by a backward branch) and refuses a buffer when
//   - an instruction takes an element of another type than its word names,
//     or takes more elements than lie above the base;
//   - two paths reach one instruction with different type sequences;
//   - the depth would pass kVMVerifyMaxDepth elements, or the distinct
//     stacks it makes would pass 8 per instruction plus that depth (real
//     code makes about one per push);
//   - a branch or a with-block bracket does not land on an instruction of
//     the code (its end counts);
//   - a reachable word names a form whose handler could only report it
//     (the forms marked "refused" below).
// Unreachable words are not looked at beyond their lengths.
//
// ----------------------------------------------------------- the effects
// Element types are the data types 0-6 (D double, F float, I int32, L int64,
// B bool, V variable, S string) and E, a with-block's environment record.
// "W4" accepts any 4-byte raw element (F, I, B): what a handler reads as an
// int32. "t1"/"t2" are the word's type 1 (bits 16-19) and type 2 (20-23).
// Takes are listed topmost first; puts bottom first. Every handler that
// returns to the run loop without ending the code -- VM_Error returns in a
// chained game -- leaves exactly this effect, in its error paths too: it
// consumes what the effect takes and leaves a neutral element of every type
// it puts.
//
//  0 Push     t1 0-4, 6, 7, 15: puts D F I L B S S I by t1 (7: S, 15: I);
//             t1 8-14: nothing.
//             t1 5 (variable read): takes the reference's index (W4) unless
//             operand bit 31, then its selector (W4) unless operand bit 29
//             (no operand: neither); then a selector -9 in the word takes V
//             (the object), -10 takes V V (container, key); puts V.
//             A selector popped from the stack that names -9 or -10 is
//             reported when the instruction runs (the effect above holds).
//  1 PushLoc, 2 PushGlb, 3 PushBuiltin: puts V.
//  4 PushI    puts I.
//  5 Pop      t1 5: takes the reference (as Push t1 5), the selector's
//             objects (-9: V; -10: V V), then the value by t2 (0 D, 2 I, 3 L,
//             4 B, 5 V, 6 S; 9 nothing; 8 delete: nothing, and puts V).
//             t1 2: takes the value by t2 (0 D, 2 I, 3 L, 4 B, 5 V, 6 S) first,
//             then the reference and the selector's objects.
//             t1 15 (swap): takes t2 t2, puts t2 t2 (exchanged); then bits 8-15
//             (signed, x4 bytes) move the top: up takes raw elements (D F I L
//             B) of exactly those bytes, down puts I elements of zero.
//             Refused: other t1; t2 1, 7, 10-15 (and 8, 9 with t1 2); a swap
//             whose bits 0-7 x4 differ from t2's size; a delete whose word
//             selector is not -7, -9, -10, -11, -12 or -13.
//  6 Dup      t = bits 16-23 as one byte; t above 6: nothing.
//             bit 15 set: n = bits 0-14, takes the top n + 1 (all t), puts
//             them back and one more t. bits 8-14 non-zero (swap): t 5 takes
//             a + b V (a = bits 4-7, b = bits 0-3) and puts them back; t 0-4
//             and 6: nothing (reported when it runs). Otherwise n = bits
//             0-7: takes n + 1 t, puts 2(n + 1) t.
//  7 Conv     mode (bits 8-11) bit 0: takes t1 (0-6; others nothing), puts B;
//             else mode bit 1: takes t1 likewise, puts V; else (typed): takes
//             t1, puts t2, both 0-6 (refused otherwise).
//  8-16, 19, 20 Mul Div Rem Mod Add Sub And Or Xor Shl Shr: takes t1 then
//             t2. Object-runtime forms (Add mode 1, 2; Sub Mul Div Mod mode
//             1; And Or Xor Shl Shr any non-zero mode; never Rem): t 0-6
//             takes that element, any other t nothing; puts V.
//             Typed form: t1 and t2 0-6; a V operand puts V; otherwise the
//             result of the raw pair (left t2, right t1):
//               D I L with D I L: D when either is D, else L when either is
//               L, else I (Rem: left D right L puts L);
//               Add S S: S.  Mul left D or I, right S: S.
//               And, Or: B B puts B, B with D puts D.  Xor: B B puts B.
//             Refused typed: a raw pair without a result above; F anywhere;
//             an S element except Add (either side) and Mul (right side).
// 17 Neg, 18 Not: typed (Neg mode not 1, 2; Not mode not 1, 2): takes t1
//             (D F I L B V), puts it back; S and t1 7-15 refused. Object
//             forms: take t1 (0-6, others nothing), put V (Not mode 1: B).
// 21 Cmp      kinds 1-6 and 0 (typed): takes t1, t2 (both 0-6, refused
//             otherwise), puts B. Kinds 7-15: takes t1, t2 (0-6 each; others
//             nothing), puts B.
// 22 B        branches. 23 BT, 24 BF: takes W4, branches or goes on.
// 25 Call     n = bits 0-15 (unsigned). t1 2: takes n V, puts V (499999 too:
//             the script number is one of the n). t1 5 (method): takes n + 2
//             V (callee, self, then the arguments), puts V. Other t1 refused.
// 26 PushEnv  takes W4 (bit 23: V), puts E; goes on into the block, or
//             branches to its PopEnv (bits 0-22) with the same E on top.
// 27 PopEnv   bits 16-23 0xF0 (break out): takes E, goes on. Otherwise
//             takes E and goes on, or branches back into the block (bits
//             0-22) with the E still on top.
// 28 Ret      ends the code. Bits 16-23 as one byte: 0-6 takes that type
//             (the value returned), 15 and others take nothing.
// 29 Exit     ends the code.
// 30, 31 PopNull: takes t1 (0-6; others nothing).
// Break words (top byte 0xFF): low half 0xFFFF wants an I on top and
// leaves it; any other low half nothing.
//
// A script call (Call, t1 2 or 5) runs other code on the same stack above
// a call record; its effect here is the whole call's.
#pragma once

#include <cstddef>
#include <cstdint>

// Element types the verifier tracks: the data types 0-6, then the
// environment record of a with-block, whose size its head tells.
enum EVMElement : uint8_t {
    VM_ELEM_DOUBLE = 0,
    VM_ELEM_FLOAT = 1,
    VM_ELEM_INT32 = 2,
    VM_ELEM_INT64 = 3,
    VM_ELEM_BOOL = 4,
    VM_ELEM_VARIABLE = 5,
    VM_ELEM_STRING = 6,
    VM_ELEM_ENV = 7,
    VM_ELEM_COUNT = 8,
};

// What a take accepts: one element type, or a class of them.
enum EVMMatch : uint8_t {
    // 0-7: exactly that element type.
    VM_MATCH_WORD4 = 8,  // F, I or B: read as an int32
    VM_MATCH_RAW = 9,    // D, F, I, L or B: owns nothing
};

// How control leaves an instruction.
enum EVMFlow : uint8_t {
    VM_FLOW_NEXT = 1,           // to the next instruction
    VM_FLOW_BRANCH = 2,         // to the target, with the stack after the effect
    VM_FLOW_BRANCH_BEFORE = 4,  // to the target, with the stack before the takes (PopEnv's loop)
    VM_FLOW_END = 8,            // ends the code (Ret, Exit)
};

constexpr int32_t kVMEffectMaxTakes = 6;
constexpr int32_t kVMEffectMaxPuts = 2;
// Elements the value stack may hold at any instruction.
constexpr int32_t kVMVerifyMaxDepth = 65536;

// One instruction's stack effect, applied in this order: `takes` (topmost
// first); then `runCount` elements that must all be `runType`, taken when
// `runTaken` and otherwise left in place; then `putRun` elements of
// `runType` and `puts` (bottom first); then `moveBytes` (the swap form's
// move: positive takes raw elements of exactly those bytes, negative puts
// int32 elements of 4 bytes each).
struct SVMStackEffect {
    uint8_t takes[kVMEffectMaxTakes];
    int32_t takeCount;
    uint8_t runType;
    int32_t runCount;
    bool runTaken;
    int32_t putRun;
    uint8_t puts[kVMEffectMaxPuts];
    int32_t putCount;
    int32_t moveBytes;
    uint8_t flow;  // EVMFlow bits
};

// The stack effect of the instruction at `at` (its operand, when it has
// one, follows and lies inside the code). Null, or what makes the word
// malformed when it is reached.
const char* VM_StackEffectOf(const uint32_t* at, SVMStackEffect* effect);

class VMBuffer;
struct ScriptValue;
struct SVMVerification;

// Verifies the pre-decoded buffer from the instruction at `entry` (an
// instruction start or the end of the code) and keeps the type sequence
// before every instruction it reaches. A buffer is verified once for each
// entry it is run from; a refusal is kept. False, with `error` (when
// given) saying what is wrong and at which offset, when refused.
bool VM_Verify(VMBuffer* buffer, int32_t entry, char* error, size_t errorSize);

// Verifies the pre-decoded buffer from a try handler's offset, entered
// with one variable (the exception) on the stack: the offset must start an
// instruction of the code, and every path from it must be sound. A
// refusal is kept for the buffer as VM_Verify's.
bool VM_VerifyHandler(VMBuffer* buffer, int32_t offset, char* error, size_t errorSize);

// What VMBuffer's destructor calls.
void VM_FreeVerification(SVMVerification* verification);

// The values a run leaves: releases the elements from `stack` up to `base`
// that the verified types say lie there before instruction `index` (the
// buffer's instructionCount: at the end of its code). The topmost `skip`
// elements are left alone, except that with `result` given the element
// after them (a value, or a raw element converted to a value; not an
// environment) moves into `result` without adding a reference. Nothing is
// touched, and false answered, when the buffer is not verified there or
// those types do not fill the bytes from `stack` to `base` exactly (a run
// ended inside an instruction).
bool VM_ReleaseStack(const VMBuffer* buffer, int32_t index, uint8_t* stack, const uint8_t* base, int32_t skip,
                     ScriptValue* result);

// The values a run ended by an exception leaves: the instruction at byte
// `offset` raised it, having taken all of its operands or none (what the
// handlers do). Releases by whichever of the two type sequences fills the
// bytes from `stack` to `base` exactly; false, touching nothing, when
// neither does.
bool VM_ReleaseRaised(const VMBuffer* buffer, int32_t offset, uint8_t* stack, const uint8_t* base);
