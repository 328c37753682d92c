/*
 * Applies +, -, * and / to script values whose kinds are found at run time. The in-place members
 * pass through Arith, which picks a path by the left kind and hands the numbers to ApplyReal,
 * ApplyInt32 or ApplyInt64. The binary functions run the same code on a copy of the left operand,
 * then construct `out` from it. A refused operation reports and returns before anything is stored,
 * so the left value, or its copy, comes through unchanged.
 */
#include "Base/ValueOperators.h"

#include <cmath>

#include "Base/Errors.h"
#include "Platform/MemoryManager.h"

double Math_Epsilon = 1e-10;

namespace {

enum EArith { ARITH_ADD, ARITH_SUB, ARITH_MUL, ARITH_DIV };

// Indexed by EArith, so both lists must keep the same order.
const char* const kArithText[] = {"+=", "-=", "*=", "/="};

bool IsNumberKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

// real(v): the double of a number or bool, any other kind converted; false
// after a reported conversion error.
bool RealOf(ScriptValue* value, double* out)
{
    if (value->kind == KIND_NUMBER || value->kind == KIND_BOOL) {
        *out = value->real;
        return true;
    }
    return ScriptValue_ConvertReal(value, out);
}

double ApplyReal(EArith op, double a, double b)
{
    switch (op) {
    case ARITH_ADD:
        return a + b;
    case ARITH_SUB:
        return a - b;
    case ARITH_MUL:
        return a * b;
    case ARITH_DIV:
        // No zero check here: a real division by zero follows IEEE rules and gives an infinity or
        // NaN without a report.
        return a / b;
    }
    return a;
}

// Integer arithmetic on the unsigned forms, so that it wraps at the width
// without overflowing. The caller has refused a zero divisor.
template <typename TSigned, typename TUnsigned>
TSigned ApplyInteger(EArith op, TSigned a, TSigned b)
{
    TUnsigned ua = TUnsigned(a);
    TUnsigned ub = TUnsigned(b);
    switch (op) {
    case ARITH_ADD:
        return TSigned(ua + ub);
    case ARITH_SUB:
        return TSigned(ua - ub);
    case ARITH_MUL:
        return TSigned(ua * ub);
    case ARITH_DIV:
        // The smallest value divided by -1 would overflow a signed division, so -1 negates the
        // unsigned form instead: for int32, 0 - 0x80000000 is 0x80000000 again, which is
        // -2147483648.
        return b == -1 ? TSigned(TUnsigned(0) - ua) : TSigned(a / b);
    }
    return a;
}

int32_t ApplyInt32(EArith op, int32_t a, int32_t b)
{
    return ApplyInteger<int32_t, uint32_t>(op, a, b);
}

int64_t ApplyInt64(EArith op, int64_t a, int64_t b)
{
    return ApplyInteger<int64_t, uint64_t>(op, a, b);
}

// False, with the report made, for an integer division by zero.
bool DivisorAccepted(EArith op, int64_t divisor)
{
    if (op != ARITH_DIV || divisor != 0) return true;
    Error_Fatal("Divide by zero");
    return false;
}

void ReportInvalidType(const char* operatorText, const ScriptValue* left, const ScriptValue* right)
{
    // The buffers own their text until the frees below, so the report must come first. One left
    // without characters is printed as an empty string.
    TextBuffer lhs{nullptr, 0, 0};
    TextBuffer rhs{nullptr, 0, 0};
    TextBuffer_AppendValue(&lhs, left);
    TextBuffer_AppendValue(&rhs, right);
    Error_Fatal("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", operatorText,
                lhs.chars != nullptr ? lhs.chars : "", int(left->kind), rhs.chars != nullptr ? rhs.chars : "",
                int(right->kind));
    TextBuffer_Free(&lhs);
    TextBuffer_Free(&rhs);
}

// The left value becomes a number: left (as a double) op real(right).
void ArithAsReal(ScriptValue* left, double leftReal, ScriptValue* right, EArith op)
{
    double r;
    if (!RealOf(right, &r)) return;
    left->real = ApplyReal(op, leftReal, r);
    left->kind = KIND_NUMBER;
}

// Only * and / let the right kind change the left one: int32 7 /= int32 2 gives int32 3, while 7
// /= number 2.0 gives number 3.5. For + and - the right is converted to int32 whatever its kind,
// so an int64 right does not widen the sum.
void ArithInt32(ScriptValue* left, ScriptValue* right, EArith op)
{
    bool scaling = op == ARITH_MUL || op == ARITH_DIV;
    if (scaling && right->kind == KIND_INT64) {
        if (!DivisorAccepted(op, right->i64)) return;
        left->i64 = ApplyInt64(op, left->i32, right->i64);
        left->kind = KIND_INT64;
        return;
    }
    if (scaling && right->kind != KIND_INT32) {
        ArithAsReal(left, double(left->i32), right, op);
        return;
    }
    int32_t n;
    // The divisor is tested after the conversion, since n is what the division uses.
    if (!ScriptValue_ConvertInt32(right, &n) || !DivisorAccepted(op, n)) return;
    left->i32 = ApplyInt32(op, left->i32, n);
}

void ArithInt64(ScriptValue* left, ScriptValue* right, EArith op)
{
    bool scaling = op == ARITH_MUL || op == ARITH_DIV;
    if (scaling && right->kind != KIND_INT32 && right->kind != KIND_INT64) {
        // A double holds integers exactly only up to 2^53, so a larger int64 may be rounded here:
        // 9007199254740993 becomes 9007199254740992.
        ArithAsReal(left, double(left->i64), right, op);
        return;
    }
    int64_t n;
    if (!ScriptValue_ConvertInt64(right, &n) || !DivisorAccepted(op, n)) return;
    left->i64 = ApplyInt64(op, left->i64, n);
}

// The left string becomes a new string of its text followed by `text`; a
// missing text counts as empty.
void AppendToString(ScriptValue* left, const char* text)
{
    const char* own = ScriptValue_GetText(left);
    // Both texts are joined before the left is replaced. With `s += s`, `text` points into the
    // left's own string, and "ab" still becomes "abab".
    char* joined = String_Concat(own != nullptr ? own : "", text != nullptr ? text : "");
    ScriptValue_SetString(left, joined);
    MemoryManager_Free(joined);
}

void AddToString(ScriptValue* left, ScriptValue* right)
{
    if (right->kind == KIND_STRING) {
        AppendToString(left, ScriptValue_GetText(right));
    } else if (IsNumberKind(right->kind)) {
        Error_Fatal("unable to add a number to string");
    } else {
        ReportInvalidType(kArithText[ARITH_ADD], left, right);
    }
}

void Arith(ScriptValue* left, ScriptValue* right, EArith op)
{
    switch (left->kind) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double r;
        // Only the payload is stored, so true += true leaves a KIND_BOOL holding 2.0.
        if (RealOf(right, &r)) left->real = ApplyReal(op, left->real, r);
        return;
    }
    case KIND_INT32:
        ArithInt32(left, right, op);
        return;
    case KIND_INT64:
        ArithInt64(left, right, op);
        return;
    case KIND_STRING:
        // Strings take no other operator; the rest go to the report below.
        if (op != ARITH_ADD) break;
        AddToString(left, right);
        return;
    default:
        break;
    }
    ReportInvalidType(kArithText[op], left, right);
}

// ++ and --: by 1.0 or 1 at the value's width.
void Step(ScriptValue* value, EArith op, const char* operatorText)
{
    switch (value->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        value->real = ApplyReal(op, value->real, 1.0);
        return;
    case KIND_INT32:
        // Wraps at the width: 2147483647 stepped up becomes -2147483648.
        value->i32 = ApplyInt32(op, value->i32, 1);
        return;
    case KIND_INT64:
        value->i64 = ApplyInt64(op, value->i64, 1);
        return;
    default:
        ReportInvalidType(operatorText, value, value);
        return;
    }
}

// out = (left op right) through a temporary, which takes the left operand.
void Binary(ScriptValue* out, ScriptValue left, ScriptValue* right, EArith op)
{
    Arith(&left, right, op);
    out->CopyConstruct(left);
}

}  // namespace

// ============================================================ in place ===

void ScriptValue::AddAssign(ScriptValue* right)
{
    Arith(this, right, ARITH_ADD);
}

void ScriptValue::SubAssign(ScriptValue* right)
{
    Arith(this, right, ARITH_SUB);
}

void ScriptValue::MulAssign(ScriptValue* right)
{
    Arith(this, right, ARITH_MUL);
}

void ScriptValue::DivAssign(ScriptValue* right)
{
    Arith(this, right, ARITH_DIV);
}

// An integer left keeps its kind, because the right is made an integer of that width before the
// sum. Kinds that are neither numbers nor strings are ignored without a report, unlike in
// AddAssign.
void ScriptValue::AddAssignReal(double right)
{
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        real += right;
        break;
    case KIND_INT32:
        i32 = ApplyInt32(ARITH_ADD, i32, Real_TruncateToInt32(right));
        break;
    case KIND_INT64:
        i64 = ApplyInt64(ARITH_ADD, i64, Real_TruncateToInt64(right));
        break;
    case KIND_STRING:
        Error_Fatal("unable to add a number to string");
        break;
    default:
        break;
    }
}

void ScriptValue::AddAssignInt(int32_t right)
{
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        real += right;
        break;
    case KIND_INT32:
        i32 = ApplyInt32(ARITH_ADD, i32, right);
        break;
    case KIND_INT64:
        i64 = ApplyInt64(ARITH_ADD, i64, right);
        break;
    case KIND_STRING:
        Error_Fatal("unable to add a number to string");
        break;
    default:
        break;
    }
}

// Appends to a string only. Numbers report an error, and other kinds are left alone silently.
void ScriptValue::AddAssignCString(const char* text)
{
    if (IsNumberKind(kind)) {
        Error_Fatal("unable to add a string to a number");
    } else if (kind == KIND_STRING) {
        AppendToString(this, text);
    }
}

void ScriptValue::Increment()
{
    Step(this, ARITH_ADD, "++");
}

void ScriptValue::Decrement()
{
    Step(this, ARITH_SUB, "--");
}

void ScriptValue::PostIncrement(ScriptValue* out, ScriptValue* value)
{
    // The old value must be copied before the step, as it is the expression's result.
    out->CopyConstruct(*value);
    value->Increment();
}

void ScriptValue::PostDecrement(ScriptValue* out, ScriptValue* value)
{
    out->CopyConstruct(*value);
    value->Decrement();
}

bool ScriptValue::EqualsInt(int32_t n)
{
    if (!IsNumberKind(kind)) return false;
    double r = kind == KIND_INT32 ? double(i32) : kind == KIND_INT64 ? double(i64) : real;
    // The bound is inclusive: with an epsilon of 1e-10, 3.00000000001 equals 3. NaN equals
    // nothing, since its comparison is false.
    return std::fabs(r - n) <= Math_Epsilon;
}

// ============================================================== binary ===

void ScriptValue_Add(ScriptValue* out, ScriptValue* a, ScriptValue* b)
{
    Binary(out, *a, b, ARITH_ADD);
}

void ScriptValue_AddInt(ScriptValue* out, ScriptValue* a, int32_t n)
{
    ScriptValue sum(*a);
    // Goes through AddAssignInt rather than Arith, so a kind it ignores is copied to `out` without
    // a report.
    sum.AddAssignInt(n);
    out->CopyConstruct(sum);
}

void ScriptValue_IntAdd(ScriptValue* out, int32_t n, ScriptValue* b)
{
    // The constant is the left operand and a real, so the sum is a number even when b is an int32.
    Binary(out, ScriptValue::FromReal(n), b, ARITH_ADD);
}

void ScriptValue_Subtract(ScriptValue* out, ScriptValue* a, ScriptValue* b)
{
    Binary(out, *a, b, ARITH_SUB);
}

void ScriptValue_SubtractInt(ScriptValue* out, ScriptValue* a, int32_t n)
{
    // An int32 or int64 left converts this real back to its own width for the subtraction, so the
    // result stays an integer.
    ScriptValue right = ScriptValue::FromReal(n);
    Binary(out, *a, &right, ARITH_SUB);
}

void ScriptValue_IntSubtract(ScriptValue* out, int32_t n, ScriptValue* b)
{
    Binary(out, ScriptValue::FromReal(n), b, ARITH_SUB);
}

void ScriptValue_RealSubtract(ScriptValue* out, double x, ScriptValue* b)
{
    Binary(out, ScriptValue::FromReal(x), b, ARITH_SUB);
}

void ScriptValue_Multiply(ScriptValue* out, ScriptValue* a, ScriptValue* b)
{
    Binary(out, *a, b, ARITH_MUL);
}

void ScriptValue_MultiplyInt(ScriptValue* out, ScriptValue* a, int32_t n)
{
    // As a real right operand, n turns an integer product into a number: int32 6 times 2 gives
    // number 12.0, and does not wrap.
    ScriptValue right = ScriptValue::FromReal(n);
    Binary(out, *a, &right, ARITH_MUL);
}

void ScriptValue_MultiplyReal(ScriptValue* out, ScriptValue* a, double x)
{
    ScriptValue right = ScriptValue::FromReal(x);
    Binary(out, *a, &right, ARITH_MUL);
}

void ScriptValue_Divide(ScriptValue* out, ScriptValue* a, ScriptValue* b)
{
    Binary(out, *a, b, ARITH_DIV);
}

void ScriptValue_DivideReal(ScriptValue* out, ScriptValue* a, double x)
{
    // A real divisor sends an integer left through ArithAsReal, so x = 0 is not reported as
    // "Divide by zero".
    ScriptValue right = ScriptValue::FromReal(x);
    Binary(out, *a, &right, ARITH_DIV);
}

void ScriptValue_RealDivide(ScriptValue* out, double x, ScriptValue* b)
{
    // The left is real, so an integer b is converted too: 1.0 over int32 4 gives 0.25, and an
    // integer zero gives infinity, not a report.
    Binary(out, ScriptValue::FromReal(x), b, ARITH_DIV);
}
