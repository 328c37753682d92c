// What the arithmetic handlers (VM_Operators.cpp) and the comparison and
// conversion handlers (VM_Compare.cpp) share: raw element access on the
// value stack, the operands of the object-runtime forms, and the results
// those forms leave.
//
// Every handler keeps the stack effect the verifier proved (VM_Verify.h),
// on its error paths too: it consumes the operands its word names and
// leaves an element of the type it promises, so that code which goes on
// after a report (a game started by another one) finds the stack as laid
// out.
#pragma once

#include <cstdint>
#include <cstring>

#include "Base/ScriptValue.h"

struct SVMFrame;

constexpr int32_t kVMValueBytes = int32_t(sizeof(ScriptValue));

// An element of the value stack, which packs elements at 4-byte
// boundaries only.
template <typename T>
inline T VM_Load(const uint8_t* at)
{
    T value;
    memcpy(static_cast<void*>(&value), at, sizeof value);
    return value;
}

template <typename T>
inline void VM_Store(uint8_t* at, T value)
{
    memcpy(at, static_cast<const void*>(&value), sizeof value);
}

// Bytes a typed operand takes: the element size of types 0 to 6, 0 for
// any other type (which the handlers read as no operand).
int32_t VM_OperandBytes(uint32_t type);

// Reads an operand of the object-runtime forms at `at` into `out` (which
// holds nothing): double and float as numbers, int32 and int64 converted
// to numbers, a bool element as a bool value, a variable moved out of its
// cell, a string element as a string value taking over its reference;
// type 9 is undefined and any other type unset, neither taking bytes.
// Answers the bytes taken.
int32_t VM_ReadObjectOperand(uint32_t type, const uint8_t* at, ScriptValue* out);

// The NaN the object-runtime forms produce: all bits but the sign set.
double VM_ObjectNaN();

// Writes `value` as the 16-byte result ending at `end` and answers its
// start; the value is moved (left undefined). Its flags word is cleared.
uint8_t* VM_PutResult(uint8_t* end, ScriptValue* value);

// Writes the 4-byte bool element ending at `end` and answers its start.
inline uint8_t* VM_PutBool(uint8_t* end, bool value)
{
    VM_Store<int32_t>(end - 4, value ? 1 : 0);
    return end - 4;
}

// Reports a pop past the base of the running call's values and answers
// the stack unchanged.
uint8_t* VM_OperandUnderflow(SVMFrame* frame, const char* handler, uint8_t* stack);
