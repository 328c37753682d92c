// The interpreter's instruction handlers, one per opcode of the handler
// table, and the specialised handlers that pre-decoding binds to particular
// words. Every handler takes (instruction word, stack top, the address right
// after the word, frame) and answers the new stack top; the run loop has
// already moved the frame's pc past the word and its operand.
#pragma once

#include <cstdint>

struct SVMFrame;

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
// As VM_Exec.h has it.
typedef uint8_t* (*TVMHandler)(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame);

// VM_Push.cpp: pushes and pops, and the local pop that pre-decoding binds.
VM_HANDLER(DoPush);
VM_HANDLER(DoPushLocal);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPushBuiltin);
VM_HANDLER(DoPushI);
VM_HANDLER(DoPop);
VM_HANDLER(DoPopLocal);

// VM_Branch.cpp: branches, duplication, discarding and the break words.
VM_HANDLER(DoB);
VM_HANDLER(DoBT);
VM_HANDLER(DoBF);
VM_HANDLER(DoDup);
VM_HANDLER(DoPopNull);
VM_HANDLER(DoBreak);

// VM_Operators.cpp: arithmetic, logic, shifts, comparison and conversion.
VM_HANDLER(DoConv);
VM_HANDLER(DoConvIntToVariable);
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoSet);

// VM_Calls.cpp: calls and returns, and the calls of a constant target
// that pre-decoding binds (a script, a built-in).
VM_HANDLER(DoCall);
VM_HANDLER(VM_CallScriptDirect);
VM_HANDLER(VM_CallBuiltinDirect);
// Calls of a built-in by a constant id with 1, 2 or 3 arguments, which
// try the built-in's fast form on the stack's cells first.
VM_HANDLER(VM_CallBuiltinFast1);
VM_HANDLER(VM_CallBuiltinFast2);
VM_HANDLER(VM_CallBuiltinFast3);
// The handler pre-decoding binds to a call of a built-in by a constant id
// with n arguments: one of the three above for their counts,
// VM_CallBuiltinDirect for the others.
TVMHandler VM_BuiltinCallHandler(int32_t n);
// Two pushes of locals and the call of a built-in by a constant id that
// takes them as its two arguments, bound to the first push with the span
// of the three (kVMLocalsCallBytes, kVMLocalsCallCount).
VM_HANDLER(VM_CallBuiltinOnTwoLocals);
constexpr int32_t kVMLocalsCallBytes = 24;
constexpr int32_t kVMLocalsCallCount = 3;
// The same run when the built-in is string_byte_at (its entry's fast form
// for two arguments is String_ByteAtFast, Base/ScriptValue_Bytes.h): the byte is
// read from the locals' cells in line. The entry is looked at as the run
// runs, so one re-pointed since goes the way of VM_CallBuiltinOnTwoLocals.
VM_HANDLER(VM_StringByteAtOnTwoLocals);
// The handler pre-decoding binds to that run for the built-in of call id
// `id`: VM_StringByteAtOnTwoLocals for string_byte_at as the table holds
// it now, VM_CallBuiltinOnTwoLocals for any other.
TVMHandler VM_LocalsBuiltinCallHandler(int32_t id);
VM_HANDLER(DoRet);
VM_HANDLER(DoExit);

// VM_With.cpp: the with-block brackets.
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);

// VM_Exec.cpp: two local copies in a row (PushLoc and the local pop twice,
// each pair as DoPushLocalPopLocal takes it), bound by pre-decoding to
// the first PushLoc.
VM_HANDLER(VM_TwoLocalCopies);
