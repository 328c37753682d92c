// What the arithmetic handlers (VM_Operators.cpp, VM_ObjectOperators.cpp)
// and the comparison and conversion handlers (VM_Compare.cpp) share: raw element access on the
// value stack, the operands of the object-runtime forms, and the results
// those forms leave.
//
// Every handler keeps the stack effect the verifier proved (VM_Verify.h),
// on its error paths too: it consumes the operands its word names and
// leaves an element of the type it promises, so that code which goes on
// after a report (a game started by another one) finds the stack as laid
// out.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Base/ScriptValue.h"
#include "Code/VM_Instruction.h"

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
inline constexpr int32_t kVMOperandBytes[16] = {8, 4, 4, 8, 4, 16, 8};
inline int32_t VM_OperandBytes(uint32_t type)
{
    return kVMOperandBytes[type & 0xF];
}

// The typed forms' common case, numbers meeting numbers, read without the
// general path: a raw double or a variable holding a number or bool as a
// double; a raw int32 or an int32 variable as an int32 (and its double).
enum EVMFast { VM_FAST_NONE, VM_FAST_REAL, VM_FAST_INT32 };

__attribute__((always_inline)) inline EVMFast VM_FastOperand(uint32_t type, const uint8_t* at, double* d, int32_t* i)
{
    if (type == VM_TYPE_DOUBLE) {
        *d = VM_Load<double>(at);
        return VM_FAST_REAL;
    }
    uint32_t kind = KIND_INT32;
    if (type == VM_TYPE_VARIABLE) kind = VM_Load<uint32_t>(at + 12) & kValueKindMask;
    else if (type != VM_TYPE_INT32) return VM_FAST_NONE;
    if (kind == KIND_NUMBER || kind == KIND_BOOL) {
        *d = VM_Load<double>(at);
        return VM_FAST_REAL;
    }
    if (kind != KIND_INT32) return VM_FAST_NONE;
    *i = VM_Load<int32_t>(at);
    *d = *i;
    return VM_FAST_INT32;
}

// The four operations of the typed arithmetic's fast path.
enum EVMArith { VM_ARITH_ADD, VM_ARITH_SUB, VM_ARITH_MUL, VM_ARITH_DIV };

// Integer division that wraps: the smallest value divided by -1 gives
// itself, as the value operators do; the caller refuses a zero divisor.
template <typename T>
inline T VM_Quotient(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    return b == -1 ? T(U(0) - U(a)) : T(a / b);
}

// Integer arithmetic wraps at its width.
template <typename T>
inline T VM_IntegerArith(EVMArith op, T a, T b)
{
    using U = std::make_unsigned_t<T>;
    switch (op) {
    case VM_ARITH_ADD: return T(U(a) + U(b));
    case VM_ARITH_SUB: return T(U(a) - U(b));
    case VM_ARITH_MUL: return T(U(a) * U(b));
    case VM_ARITH_DIV: return VM_Quotient(a, b);
    }
    return a;
}

// A division by a double is IEEE's: no zero check.
inline double VM_RealArith(EVMArith op, double a, double b)
{
    switch (op) {
    case VM_ARITH_ADD: return a + b;
    case VM_ARITH_SUB: return a - b;
    case VM_ARITH_MUL: return a * b;
    case VM_ARITH_DIV: return a / b;
    }
    return a;
}

// fmod(a, b) bit for bit. A divisor that is a power of two from 1 to
// 2^1022 (a hash kept in 32 bits: mod 2^32) with a finite a whose quotient
// lies below 2^63 takes a - trunc(a / |b|) * |b| without a division: the
// quotient is a scaling, exact, and so is its product with |b|; the
// difference is the exact remainder, which a double holds, so it too is
// exact. Two whole numbers below 2^63 in magnitude (counters) take the
// integer remainder, exact there. Both keep fmod's sign: that of a, a zero
// result included (-0 for a negative a); anything else goes to fmod.
// VM_RealRemainder's first case: true with *r set for a divisor that is a
// power of two from 1 to 2^1022 and a finite a whose quotient lies below
// 2^63; false, with *r untouched, for anything else.
__attribute__((always_inline)) inline bool VM_PowerOfTwoRemainder(double a, double b, double* r)
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    uint64_t bBits;
    memcpy(&bBits, &b, sizeof bBits);
    const uint64_t exponent = (bBits >> 52) & 0x7FF;
    if ((bBits & 0x000FFFFFFFFFFFFFu) != 0 || exponent < 1023 || exponent > 2045) return false;
    // 1 / |b|, a power of two too: its exponent field is 2046 less b's.
    const uint64_t inverseBits = (2046 - exponent) << 52;
    double inverse;
    memcpy(&inverse, &inverseBits, sizeof inverse);
    const double scaled = a * inverse;
    if (!(std::fabs(scaled) < kLimit)) return false;
    const double quotient = double(int64_t(scaled));
    *r = std::copysign(a - quotient * std::fabs(b), a);
    return true;
}

// fmod(a, b) bit for bit for a whole a from +0 to below 2^63 and a
// divisor that is a power of two from 1 to 2^62 (a hash kept in 32 bits):
// the remainder is a's low bits, which a double holds exactly, +0 when
// they are all 0 (fmod keeps a's sign). True with *r set for those; false,
// with *r untouched, for anything else (-0, NaN, a negative divisor).
__attribute__((always_inline)) inline bool VM_WholeRemainder(double a, double b, double* r)
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    uint64_t aBits, bBits;
    memcpy(&aBits, &a, sizeof aBits);
    memcpy(&bBits, &b, sizeof bBits);
    const uint64_t shift = (bBits >> 52) - 1023;
    if ((bBits & 0x000FFFFFFFFFFFFFu) != 0 || shift > 62 || (aBits >> 63) != 0 || !(a < kLimit)) return false;
    const auto whole = int64_t(a);
    if (double(whole) != a) return false;
    *r = double(whole & ((int64_t(1) << shift) - 1));
    return true;
}

inline double VM_RealRemainder(double a, double b)
{
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (double r; VM_PowerOfTwoRemainder(a, b, &r)) return r;
    if (std::fabs(a) < kLimit && std::fabs(b) < kLimit && a == double(int64_t(a)) && b == double(int64_t(b)) &&
        b != 0) {
        const int64_t divisor = int64_t(b);
        // x % -1 is 0, and INT64_MIN % -1 would trap.
        const double r = divisor == -1 ? 0.0 : double(int64_t(a) % divisor);
        return r != 0 ? r : std::copysign(0.0, a);
    }
    return std::fmod(a, b);
}

// The fast path of the typed arithmetic over two operands read by
// VM_FastOperand: a double on either side gives a double (into d), two
// int32s an int32 (into i); VM_FAST_NONE, for the general path, when
// either is no number or an int32 is divided by 0.
__attribute__((always_inline)) inline EVMFast VM_FastArith(EVMArith op, EVMFast left, double a, int32_t x, EVMFast right, double b, int32_t y,
                            double* d, int32_t* i)
{
    if (left == VM_FAST_NONE || right == VM_FAST_NONE) return VM_FAST_NONE;
    if (left == VM_FAST_REAL || right == VM_FAST_REAL) {
        *d = VM_RealArith(op, a, b);
        return VM_FAST_REAL;
    }
    if (op == VM_ARITH_DIV && y == 0) return VM_FAST_NONE;
    *i = VM_IntegerArith<int32_t>(op, x, y);
    return VM_FAST_INT32;
}

// A double divisor of Mod smaller than this in magnitude counts as zero.
constexpr double kVMModZeroDivisor = 1e-10;

// The fast path of the typed Mod, as VM_FastArith's: two int32s give
// their int32 remainder (x mod -1 is 0), a double on either side
// VM_RealRemainder's double; VM_FAST_NONE, for the general path (which
// reports a zero divisor), when either is no number or the divisor counts
// as zero.
__attribute__((always_inline)) inline EVMFast VM_FastRemainder(EVMFast left, double a, int32_t x, EVMFast right,
                                                               double b, int32_t y, double* d, int32_t* i)
{
    if (left == VM_FAST_NONE || right == VM_FAST_NONE) return VM_FAST_NONE;
    if (left == VM_FAST_INT32 && right == VM_FAST_INT32) {
        if (y == 0) return VM_FAST_NONE;
        *i = y == -1 ? 0 : x % y;
        return VM_FAST_INT32;
    }
    if (std::fabs(b) < kVMModZeroDivisor) return VM_FAST_NONE;
    *d = VM_RealRemainder(a, b);
    return VM_FAST_REAL;
}

// The typed comparison's kinds 1 to 6 of a difference left - right
// against the epsilon e: less, less or equal, equal, not equal, greater
// or equal, greater. NaN makes <, <= and != true.
__attribute__((always_inline)) inline bool VM_TestDifference(uint32_t kind, double d, double e)
{
    if (std::isnan(d)) return kind == 1 || kind == 2 || kind == 4;
    switch (kind) {
    case 1: return d < -e;
    case 2: return d <= e;
    case 3: return -e <= d && d <= e;
    case 4: return d < -e || d > e;
    case 5: return d >= -e;
    case 6: return d > e;
    default: return false;
    }
}

// The typed comparison of two operands read by VM_FastOperand (neither
// VM_FAST_NONE): two int32s by their wrapped difference, else by the
// doubles'.
__attribute__((always_inline)) inline bool VM_FastCompare(uint32_t kind, EVMFast left, double a, int32_t x, EVMFast right, double b, int32_t y,
                           double epsilon)
{
    const bool whole = left == VM_FAST_INT32 && right == VM_FAST_INT32;
    return VM_TestDifference(kind, whole ? double(int32_t(uint32_t(x) - uint32_t(y))) : a - b, epsilon);
}

// The longest text a string operation may make.
constexpr int64_t kVMMaxStringBytes = INT32_MAX;

// A new string record (count 1) of a followed by b; null when the text
// would pass kVMMaxStringBytes.
RefCountedString* VM_JoinTexts(const char* a, const char* b);

// The object-runtime forms of the arithmetic, logical and shift
// instructions (VM_ObjectOperators.cpp). Shr's bit 15 chooses the logical
// shift.
enum EVMObjectForm {
    VM_OBJECT_ADD,
    VM_OBJECT_ADD_NUMBERS,
    VM_OBJECT_SUB,
    VM_OBJECT_MUL,
    VM_OBJECT_DIV,
    VM_OBJECT_MOD,
    VM_OBJECT_AND,
    VM_OBJECT_OR,
    VM_OBJECT_XOR,
    VM_OBJECT_SHL,
    VM_OBJECT_SHR,
    VM_OBJECT_NEGATE,       // Neg mode 1
    VM_OBJECT_PLUS,         // Neg mode 2
    VM_OBJECT_LOGICAL_NOT,  // Not mode 1: a bool element
    VM_OBJECT_COMPLEMENT,   // Not mode 2
};
uint8_t* VM_ObjectOperator(EVMObjectForm form, uint32_t word, uint8_t* stack, SVMFrame* frame);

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
