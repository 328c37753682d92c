/*
 * Checks the arithmetic of script values with tables: a row gives the operands, and the loop below
 * compares the error text, the resulting kind and the printed form. Compound operators change
 * their left operand in place, with Apply choosing the operator. Integer wrapping is compared with
 * results worked out in wider integers, over edge values and seeded random ones. The last error is
 * global state, so it has to be cleared before an operation whose message is checked.
 */
#include "Base/ValueOperators.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Code/Code_Error.h"
#include "ValueTestSupport.h"

namespace {

ScriptValue Num(double d)
{
    return ScriptValue::FromReal(d);
}

ScriptValue I32(int32_t n)
{
    return ScriptValue::FromInt32(n);
}

ScriptValue I64(int64_t n)
{
    return ScriptValue::FromInt64(n);
}

ScriptValue Str(const char* text)
{
    return MakeString(text);
}

// The values double as indexes into opText in the first test, so the two orders must agree.
enum EOp { OP_ADD, OP_SUB, OP_MUL, OP_DIV };

// Changes left in place and returns nothing; a failure shows only in the last error, which the
// tests read afterwards.
void Apply(ScriptValue* left, EOp op, ScriptValue* right)
{
    switch (op) {
    case OP_ADD:
        left->AddAssign(right);
        break;
    case OP_SUB:
        left->SubAssign(right);
        break;
    case OP_MUL:
        left->MulAssign(right);
        break;
    case OP_DIV:
        left->DivAssign(right);
        break;
    }
}

// One row of the table: kind and text describe left after the operation. An empty error means that
// no message may appear; in rows with a message, left keeps its old kind and text.
struct SOperatorCase {
    ScriptValue left;
    EOp op;
    ScriptValue right;
    uint32_t kind;
    const char* text;
    const char* error;
};

TEST(ValueOperatorsTest, CompoundAssignmentOverKindPairs)
{
    // A string value created from null. The table expects it to act as an empty string on both
    // sides of +=: adding "x" to it gives "x", and adding it to "ab" leaves "ab".
    ScriptValue noText;
    ScriptValue_CreateString(&noText, nullptr);
    ScriptValue nullObject;
    nullObject.kind = KIND_OBJECT;
    // Prints as 0x10. On the right it gives a wrong-type error for the argument, on the left an
    // invalid operator message.
    ScriptValue ptr;
    ptr.kind = KIND_PTR;
    ptr.i64 = 16;
    // Adding or subtracting keeps the kind of a numeric left side: subtracting 0x100000001 from
    // int32 7 uses only the low 32 bits, 1, and gives 6. Multiplying and dividing may change it:
    // int32 times int64 gives int64, and int32 7 divided by real 2 becomes real 3.50. Integer
    // division cuts toward zero, so -7 / 2 is -3. An integer zero divisor is an error that keeps
    // the left value, whereas a real one gives inf.
    SOperatorCase cases[] = {
        {Num(2.5), OP_ADD, Str("1.5"), KIND_NUMBER, "4", ""},
        {Num(2.5), OP_ADD, I32(2), KIND_NUMBER, "4.50", ""},
        {Num(1), OP_ADD, I64(2), KIND_NUMBER, "3", ""},
        {Num(1), OP_ADD, ScriptValue::FromBool(true), KIND_NUMBER, "2", ""},
        {Num(1), OP_ADD, ScriptValue(), KIND_NUMBER, "1", ""},
        {Num(1), OP_ADD, MakeArray({{Num(4)}}), KIND_NUMBER, "5", ""},
        {Num(1), OP_ADD, ScriptValue::Unset(), KIND_NUMBER, "1", "REAL argument is unset"},
        {Num(1), OP_MUL, ptr, KIND_NUMBER, "1", "REAL argument incorrect type 3"},
        {Num(5), OP_SUB, Str("3"), KIND_NUMBER, "2", ""},
        {Num(6), OP_MUL, I32(7), KIND_NUMBER, "42", ""},
        {Num(1), OP_DIV, Num(0), KIND_NUMBER, "inf", ""},
        {Num(7), OP_DIV, I64(2), KIND_NUMBER, "3.50", ""},
        {ScriptValue::FromBool(true), OP_SUB, Num(0.25), KIND_BOOL, "1", ""},
        {I32(7), OP_ADD, Num(2.9), KIND_INT32, "9", ""},
        {I32(INT32_MAX), OP_ADD, I32(1), KIND_INT32, "-2147483648", ""},
        {I32(7), OP_ADD, Str("5"), KIND_INT32, "12", ""},
        {I32(7), OP_SUB, I64(0x100000001), KIND_INT32, "6", ""},
        {I32(7), OP_DIV, I32(2), KIND_INT32, "3", ""},
        {I32(-7), OP_DIV, I32(2), KIND_INT32, "-3", ""},
        {I32(7), OP_DIV, Num(2), KIND_NUMBER, "3.50", ""},
        {I32(-3), OP_MUL, I64(2), KIND_INT64, "-6", ""},
        {I32(INT32_MIN), OP_MUL, I64(2), KIND_INT64, "-4294967296", ""},
        {I32(7), OP_MUL, ScriptValue::FromBool(true), KIND_NUMBER, "7", ""},
        {I32(7), OP_MUL, Str("2"), KIND_NUMBER, "14", ""},
        {I32(7), OP_DIV, I32(0), KIND_INT32, "7", "Divide by zero"},
        {I32(7), OP_DIV, I64(0), KIND_INT32, "7", "Divide by zero"},
        {I32(INT32_MIN), OP_DIV, I32(-1), KIND_INT32, "-2147483648", ""},
        {I32(7), OP_ADD, ScriptValue::Unset(), KIND_INT32, "7", "I32 argument is unset"},
        {I32(7), OP_MUL, ScriptValue::Unset(), KIND_INT32, "7", "REAL argument is unset"},
        {I64(INT64_MAX), OP_ADD, I32(1), KIND_INT64, "-9223372036854775808", ""},
        {I64(10), OP_MUL, I32(-3), KIND_INT64, "-30", ""},
        {I64(10), OP_DIV, Num(4), KIND_NUMBER, "2.50", ""},
        {I64(INT64_MIN), OP_DIV, I64(-1), KIND_INT64, "-9223372036854775808", ""},
        {I64(7), OP_DIV, I32(0), KIND_INT64, "7", "Divide by zero"},
        {I64(5), OP_SUB, Num(7.9), KIND_INT64, "-2", ""},
        {I64(5), OP_SUB, nullObject, KIND_INT64, "5", "I64 argument incorrect type 6"},
        {Str("ab"), OP_ADD, Str("cd"), KIND_STRING, "abcd", ""},
        {noText, OP_ADD, Str("x"), KIND_STRING, "x", ""},
        {Str("ab"), OP_ADD, noText, KIND_STRING, "ab", ""},
        {Str("ab"), OP_ADD, Num(1), KIND_STRING, "ab", "unable to add a number to string"},
        {Str("ab"), OP_ADD, I32(1), KIND_STRING, "ab", "unable to add a number to string"},
        {Str("ab"), OP_ADD, I64(1), KIND_STRING, "ab", "unable to add a number to string"},
        {Str("ab"), OP_ADD, ScriptValue::FromBool(false), KIND_STRING, "ab", "unable to add a number to string"},
        {Str("ab"), OP_ADD, ScriptValue(), KIND_STRING, "ab",
         "invalid type for += lhs=ab (type=1), rhs=undefined (type=5)"},
        {Str("ab"), OP_ADD, MakeArray({{Num(1)}}), KIND_STRING, "ab",
         "invalid type for += lhs=ab (type=1), rhs={ { 1 },  } (type=2)"},
        {Str("3"), OP_SUB, Num(5), KIND_STRING, "3", "invalid type for -= lhs=3 (type=1), rhs=5 (type=0)"},
        {Str("ab"), OP_MUL, Num(2), KIND_STRING, "ab", "invalid type for *= lhs=ab (type=1), rhs=2 (type=0)"},
        {Str("ab"), OP_DIV, Str("cd"), KIND_STRING, "ab", "invalid type for /= lhs=ab (type=1), rhs=cd (type=1)"},
        {ScriptValue(), OP_ADD, Num(1), KIND_UNDEFINED, "undefined",
         "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
        {MakeArray({{Num(1)}}), OP_ADD, Num(1), KIND_ARRAY, "{ { 1 },  }",
         "invalid type for += lhs={ { 1 },  } (type=2), rhs=1 (type=0)"},
        {ScriptValue::Unset(), OP_SUB, Num(1.5), KIND_UNSET, "",
         "invalid type for -= lhs= (type=16777215), rhs=1.50 (type=0)"},
        {nullObject, OP_MUL, I32(2), KIND_OBJECT, "null", "invalid type for *= lhs=null (type=6), rhs=2 (type=7)"},
        {ptr, OP_DIV, Num(2), KIND_PTR, "0x10", "invalid type for /= lhs=0x10 (type=3), rhs=2 (type=0)"},
    };
    const char* opText[] = {"+=", "-=", "*=", "/="};
    for (SOperatorCase& c : cases) {
        // Built before Apply, because Apply overwrites c.left and the failure message should show
        // the original operands.
        std::string name = TextOf(c.left) + " " + opText[c.op] + " " + TextOf(c.right);
        Error_ClearLastError();
        Apply(&c.left, c.op, &c.right);
        EXPECT_STREQ(Error_GetLastError(), c.error) << name;
        EXPECT_EQ(c.left.kind, c.kind) << name;
        EXPECT_EQ(TextOf(c.left), c.text) << name;
    }
}

// A bool keeps its amount in the real field, and arithmetic does not clamp it to 0 or 1: true plus
// 1 holds 2.0, so it takes two decrements to get back to 0.
TEST(ValueOperatorsTest, BoolStaysBoolWhateverItHolds)
{
    ScriptValue flag = ScriptValue::FromBool(true);
    ScriptValue one = Num(1);
    flag.AddAssign(&one);
    EXPECT_EQ(flag.kind, uint32_t(KIND_BOOL));
    EXPECT_EQ(flag.real, 2.0);
    flag.Decrement();
    flag.Decrement();
    EXPECT_EQ(flag.kind, uint32_t(KIND_BOOL));
    EXPECT_EQ(flag.real, 0.0);
    EXPECT_EQ(TextOf(flag), "0");
}

// Integer arithmetic wraps like C's unsigned arithmetic at the width; the
// expected results come from wider integers.
int32_t Expected32(EOp op, int32_t a, int32_t b)
{
    // 64 bits hold even the largest product, INT32_MIN squared, which is 2 to the power of 62.
    // Widening also makes INT32_MIN / -1 well defined: it is 2147483648 here and wraps to
    // INT32_MIN in the return. The caller must not pass b = 0 with OP_DIV.
    int64_t wide = op == OP_ADD ? int64_t(a) + b : op == OP_SUB ? int64_t(a) - b : op == OP_MUL ? int64_t(a) * b
                                                                                               : int64_t(a) / b;
    return int32_t(uint32_t(uint64_t(wide)));
}

int64_t Expected64(EOp op, int64_t a, int64_t b)
{
    // Widening a is enough, since b is then converted in each expression. INT64_MIN squared is 2
    // to the power of 126 and still fits.
    __int128 x = a;
    __int128 wide = op == OP_ADD ? x + b : op == OP_SUB ? x - b : op == OP_MUL ? x * b : x / b;
    return int64_t(uint64_t(static_cast<unsigned __int128>(wide)));
}

TEST(ValueOperatorsTest, IntegerArithmeticWrapsAtItsWidth)
{
    std::mt19937_64 random(20240611);
    const int64_t edges64[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, INT64_MAX, INT32_MIN, INT32_MAX};
    const int32_t edges32[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 2, INT32_MAX};
    // The first 64 rounds cover every pair of 64-bit edges: the remainder picks a and the quotient
    // picks b, so round 10 takes edges64[2] and edges64[1]. The seven 32-bit edges need 49 rounds.
    // A changed edge list needs new limits and divisors.
    for (int round = 0; round < 2000; ++round) {
        int64_t a64 = round < 64 ? edges64[round % 8] : int64_t(random());
        // The random shift spreads b over many magnitudes; without it, large divisors would make
        // most quotients tiny.
        int64_t b64 = round < 64 ? edges64[round / 8] : int64_t(random()) >> (random() % 64);
        int32_t a32 = round < 49 ? edges32[round % 7] : int32_t(random());
        // Shifting by 32 to 63 leaves a value that fits 32 bits, so the narrowing cast loses
        // nothing.
        int32_t b32 = round < 49 ? edges32[round / 7] : int32_t(int64_t(random()) >> (32 + random() % 32));
        for (EOp op : {OP_ADD, OP_SUB, OP_MUL, OP_DIV}) {
            ScriptValue left32 = I32(a32);
            ScriptValue right32 = I32(b32);
            Error_ClearLastError();
            Apply(&left32, op, &right32);
            // Decided first so that the conditional below does not call Expected32 with a zero
            // divisor. The left operand must then keep its value.
            bool divByZero32 = op == OP_DIV && b32 == 0;
            EXPECT_EQ(left32.i32, divByZero32 ? a32 : Expected32(op, a32, b32)) << a32 << " " << op << " " << b32;
            EXPECT_STREQ(Error_GetLastError(), divByZero32 ? "Divide by zero" : "");

            ScriptValue left64 = I64(a64);
            ScriptValue right64 = I64(b64);
            Apply(&left64, op, &right64);
            bool divByZero64 = op == OP_DIV && b64 == 0;
            EXPECT_EQ(left64.i64, divByZero64 ? a64 : Expected64(op, a64, b64)) << a64 << " " << op << " " << b64;
        }
    }
}

TEST(ValueOperatorsTest, IncrementAndDecrement)
{
    // ++ and -- have no right operand, so their error messages name the value itself as both lhs
    // and rhs. Integers wrap at their width: INT32_MIN minus one is 2147483647.
    struct {
        ScriptValue value;
        bool increment;
        uint32_t kind;
        const char* text;
        const char* error;
    } cases[] = {
        {Num(1.5), true, KIND_NUMBER, "2.50", ""},
        {Num(1.5), false, KIND_NUMBER, "0.50", ""},
        {ScriptValue::FromBool(false), true, KIND_BOOL, "1", ""},
        {I32(INT32_MAX), true, KIND_INT32, "-2147483648", ""},
        {I32(INT32_MIN), false, KIND_INT32, "2147483647", ""},
        {I64(INT64_MIN), false, KIND_INT64, "9223372036854775807", ""},
        {I64(41), true, KIND_INT64, "42", ""},
        {Str("ab"), true, KIND_STRING, "ab", "invalid type for ++ lhs=ab (type=1), rhs=ab (type=1)"},
        {ScriptValue(), false, KIND_UNDEFINED, "undefined",
         "invalid type for -- lhs=undefined (type=5), rhs=undefined (type=5)"},
    };
    for (auto& c : cases) {
        Error_ClearLastError();
        if (c.increment) {
            c.value.Increment();
        } else {
            c.value.Decrement();
        }
        EXPECT_STREQ(Error_GetLastError(), c.error) << c.text;
        EXPECT_EQ(c.value.kind, c.kind) << c.text;
        EXPECT_EQ(TextOf(c.value), c.text);
    }

    // The post forms store the old value in the first argument and step the second: 5 goes to
    // before while v becomes 6.
    ScriptValue v = I32(5);
    ScriptValue before;
    ScriptValue::PostIncrement(&before, &v);
    EXPECT_EQ(TextOf(before), "5");
    EXPECT_EQ(TextOf(v), "6");
    ScriptValue real = Num(1.5);
    ScriptValue earlier;
    ScriptValue::PostDecrement(&earlier, &real);
    EXPECT_EQ(TextOf(earlier), "1.50");
    EXPECT_EQ(TextOf(real), "0.50");
}

TEST(ValueOperatorsTest, AddAssignOfRawOperands)
{
    // A real added to an integer is cut to an integer before the sum: 7 plus -2.9 gives 7 - 2 = 5,
    // where cutting 4.1 would give 4. In these rows undefined and unset values stay as they are
    // without a message, although AddAssign reports an undefined left side.
    struct {
        ScriptValue value;
        int form;  // 0 real, 1 int, 2 text
        double real;
        int32_t n;
        const char* text;
        uint32_t kind;
        const char* result;
        const char* error;
    } cases[] = {
        {Num(1), 0, 0.5, 0, nullptr, KIND_NUMBER, "1.50", ""},
        {I32(7), 0, 2.9, 0, nullptr, KIND_INT32, "9", ""},
        {I32(7), 0, -2.9, 0, nullptr, KIND_INT32, "5", ""},
        {I64(7), 0, 1e10, 0, nullptr, KIND_INT64, "10000000007", ""},
        {Str("a"), 0, 1, 0, nullptr, KIND_STRING, "a", "unable to add a number to string"},
        {ScriptValue(), 0, 1, 0, nullptr, KIND_UNDEFINED, "undefined", ""},
        {Num(1), 1, 0, 2, nullptr, KIND_NUMBER, "3", ""},
        {I32(INT32_MAX), 1, 0, 1, nullptr, KIND_INT32, "-2147483648", ""},
        {I64(-1), 1, 0, 1, nullptr, KIND_INT64, "0", ""},
        {ScriptValue::FromBool(true), 1, 0, 1, nullptr, KIND_BOOL, "1", ""},
        {Str("a"), 1, 0, 1, nullptr, KIND_STRING, "a", "unable to add a number to string"},
        {ScriptValue::Unset(), 1, 0, 1, nullptr, KIND_UNSET, "", ""},
        {Str("ab"), 2, 0, 0, "cd", KIND_STRING, "abcd", ""},
        {Str("ab"), 2, 0, 0, nullptr, KIND_STRING, "ab", ""},
        {Num(1), 2, 0, 0, "cd", KIND_NUMBER, "1", "unable to add a string to a number"},
        {I64(1), 2, 0, 0, "cd", KIND_INT64, "1", "unable to add a string to a number"},
        {ScriptValue(), 2, 0, 0, "cd", KIND_UNDEFINED, "undefined", ""},
    };
    for (auto& c : cases) {
        Error_ClearLastError();
        if (c.form == 0) c.value.AddAssignReal(c.real);
        if (c.form == 1) c.value.AddAssignInt(c.n);
        if (c.form == 2) c.value.AddAssignCString(c.text);
        EXPECT_STREQ(Error_GetLastError(), c.error) << c.result;
        EXPECT_EQ(c.value.kind, c.kind) << c.result;
        if (c.kind != KIND_UNSET) {
            EXPECT_EQ(TextOf(c.value), c.result);
        }
    }
}

// In the rows with two script values the result has the left kind, even on failure: "3" - 5 gives
// the string "3". Raw operands differ: adding or subtracting an int on the right keeps the kind,
// but a raw number on the left, or any raw factor or divisor, gives a real, so int32 7 times raw 6
// is a real 42.
TEST(ValueOperatorsTest, BinaryFormsTakeTheLeftKind)
{
    ScriptValue five = Num(5);
    ScriptValue three = Str("3");
    ScriptValue seven = I32(7);
    ScriptValue two = I32(2);
    ScriptValue big = I64(7);
    ScriptValue half = Num(1.5);
    ScriptValue truth = ScriptValue::FromBool(true);
    ScriptValue text = Str("a");
    struct {
        const char* name;
        // The lambdas capture nothing, which is what lets them convert to this pointer type. They
        // ignore the operand that is null in their row.
        void (*run)(ScriptValue* out, ScriptValue* a, ScriptValue* b);
        ScriptValue* a;
        ScriptValue* b;
        uint32_t kind;
        const char* text;
        const char* error;
    } cases[] = {
        {"5 - \"3\"", ScriptValue_Subtract, &five, &three, KIND_NUMBER, "2", ""},
        {"\"3\" - 5", ScriptValue_Subtract, &three, &five, KIND_STRING, "3",
         "invalid type for -= lhs=3 (type=1), rhs=5 (type=0)"},
        {"1.5 + 5", ScriptValue_Add, &half, &five, KIND_NUMBER, "6.50", ""},
        {"\"a\" + \"3\"", ScriptValue_Add, &text, &three, KIND_STRING, "a3", ""},
        {"7 * 2", ScriptValue_Multiply, &seven, &two, KIND_INT32, "14", ""},
        {"7 / 2", ScriptValue_Divide, &seven, &two, KIND_INT32, "3", ""},
        {"int64 7 / 2", ScriptValue_Divide, &big, &two, KIND_INT64, "3", ""},
        {"a + n", [](ScriptValue* o, ScriptValue* a, ScriptValue*) { ScriptValue_AddInt(o, a, INT32_MAX); }, &two,
         nullptr, KIND_INT32, "-2147483647", ""},
        {"string + n", [](ScriptValue* o, ScriptValue* a, ScriptValue*) { ScriptValue_AddInt(o, a, 1); }, &text,
         nullptr, KIND_STRING, "a", "unable to add a number to string"},
        {"n + b", [](ScriptValue* o, ScriptValue*, ScriptValue* b) { ScriptValue_IntAdd(o, 2, b); }, nullptr,
         &three, KIND_NUMBER, "5", ""},
        {"a - n", [](ScriptValue* o, ScriptValue* a, ScriptValue*) { ScriptValue_SubtractInt(o, a, 9); }, &big,
         nullptr, KIND_INT64, "-2", ""},
        {"n - b", [](ScriptValue* o, ScriptValue*, ScriptValue* b) { ScriptValue_IntSubtract(o, 10, b); }, nullptr,
         &seven, KIND_NUMBER, "3", ""},
        {"x - b", [](ScriptValue* o, ScriptValue*, ScriptValue* b) { ScriptValue_RealSubtract(o, 0.5, b); },
         nullptr, &truth, KIND_NUMBER, "-0.50", ""},
        {"a * n", [](ScriptValue* o, ScriptValue* a, ScriptValue*) { ScriptValue_MultiplyInt(o, a, 6); }, &seven,
         nullptr, KIND_NUMBER, "42", ""},
        {"a * x", [](ScriptValue* o, ScriptValue* a, ScriptValue*) { ScriptValue_MultiplyReal(o, a, 0.5); }, &big,
         nullptr, KIND_NUMBER, "3.50", ""},
        {"a / x", [](ScriptValue* o, ScriptValue* a, ScriptValue*) { ScriptValue_DivideReal(o, a, 2); }, &seven,
         nullptr, KIND_NUMBER, "3.50", ""},
        {"x / b", [](ScriptValue* o, ScriptValue*, ScriptValue* b) { ScriptValue_RealDivide(o, 1, b); }, nullptr,
         &two, KIND_NUMBER, "0.50", ""},
    };
    for (const auto& c : cases) {
        Error_ClearLastError();
        ScriptValue out;
        c.run(&out, c.a, c.b);
        EXPECT_STREQ(Error_GetLastError(), c.error) << c.name;
        EXPECT_EQ(out.kind, c.kind) << c.name;
        EXPECT_EQ(TextOf(out), c.text) << c.name;
    }
    // The operands are read only.
    EXPECT_EQ(TextOf(five), "5");
    EXPECT_EQ(TextOf(seven), "7");
    EXPECT_EQ(TextOf(text), "a");
    // The results are gone by now, so one reference means that no operator kept a share of the
    // string.
    EXPECT_EQ(text.str->refCount, 1);
}

TEST(ValueOperatorsTest, EqualsIntWithinTheEpsilon)
{
    ScriptValue unset = ScriptValue::Unset();
    // With the default epsilon a real 1e-11 away from 3 is equal and one 0.001 away is not.
    // Undefined, unset and string values are not converted, so the string "1" is not 1. An int64
    // is compared in full: 0x100000003 cut to 32 bits would match 3.
    struct {
        ScriptValue value;
        int32_t n;
        bool equal;
    } cases[] = {
        {Num(3.00000000001), 3, true},
        {Num(3.001), 3, false},
        {Num(2.99999999999), 3, true},
        {ScriptValue(), 0, false},
        {Num(std::numeric_limits<double>::quiet_NaN()), 0, false},
        {Str("1"), 1, false},
        {I32(-4), -4, true},
        {I64(3), 3, true},
        {I64(0x100000003), 3, false},
        {ScriptValue::FromBool(true), 1, true},
        {unset, 0, false},
    };
    for (auto& c : cases) EXPECT_EQ(c.value.EqualsInt(c.n), c.equal) << TextOf(c.value) << " == " << c.n;

    // Math_Epsilon is global, so it must be put back for other tests. EXPECT_TRUE does not leave
    // the function on failure, so the line that restores it is reached either way.
    double saved = Math_Epsilon;
    Math_Epsilon = 0.01;
    ScriptValue near = Num(3.001);
    EXPECT_TRUE(near.EqualsInt(3));
    Math_Epsilon = saved;
}

}  // namespace
