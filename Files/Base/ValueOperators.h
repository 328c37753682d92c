// Arithmetic of script values as compiled game code uses it, for values
// whose kind is not known in advance. The in-place operators are members of
// ScriptValue (AddAssign, SubAssign, MulAssign, DivAssign, Increment,
// Decrement and their variants); the binary forms below are built on them.
//
// The left value's kind decides the result:
//   number, bool  the double (a bool keeps KIND_BOOL whatever it then holds)
//   int32, int64  integer arithmetic wrapping at its width; for *= and /= an
//                 int64 right widens an int32 left to int64, and a right that
//                 is not an integer makes the left a number
//   string        += of a string appends its text; nothing else
// Any other combination reports "invalid type for %s lhs=%s (type=%d),
// rhs=%s (type=%d)" and leaves the left value unchanged. An integer divided
// by zero reports "Divide by zero" and leaves the left value unchanged; the
// smallest integer of a width divided by -1 wraps to itself.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

// Equality of reals is |a - b| <= Math_Epsilon; 1e-10 at start, changed by
// the math_set_epsilon built-in.
extern double Math_Epsilon;

// Each writes a new value into `out`, which holds no value yet; the operands
// are read only (an array operand may be given its own record when read).
void ScriptValue_Add(ScriptValue* out, ScriptValue* a, ScriptValue* b);
void ScriptValue_AddInt(ScriptValue* out, ScriptValue* a, int32_t n);
void ScriptValue_IntAdd(ScriptValue* out, int32_t n, ScriptValue* b);
void ScriptValue_Subtract(ScriptValue* out, ScriptValue* a, ScriptValue* b);
void ScriptValue_SubtractInt(ScriptValue* out, ScriptValue* a, int32_t n);
void ScriptValue_IntSubtract(ScriptValue* out, int32_t n, ScriptValue* b);
void ScriptValue_RealSubtract(ScriptValue* out, double x, ScriptValue* b);
void ScriptValue_Multiply(ScriptValue* out, ScriptValue* a, ScriptValue* b);
void ScriptValue_MultiplyInt(ScriptValue* out, ScriptValue* a, int32_t n);
void ScriptValue_MultiplyReal(ScriptValue* out, ScriptValue* a, double x);
void ScriptValue_Divide(ScriptValue* out, ScriptValue* a, ScriptValue* b);
void ScriptValue_DivideReal(ScriptValue* out, ScriptValue* a, double x);
void ScriptValue_RealDivide(ScriptValue* out, double x, ScriptValue* b);
