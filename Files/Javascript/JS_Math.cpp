#include "Javascript/JS_Math.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Support/Random.h"

namespace {

// The runtime's one NaN: all bits set but the sign.
const double kNaN = std::bit_cast<double>(uint64_t(0x7FFFFFFFFFFFFFFF));
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Math.random's bound: a 31-bit range, not [0, 1).
constexpr double kRandomBound = 2147483647.0;

void SetNumber(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The argument converted into the result, as every Math function reads
// its numbers; false when it gave none (TypeError raised, or an exception
// pending), the result then holding what the conversion left.
bool Argument(ScriptValue* result, const ScriptValue* argument, double* x)
{
    const int32_t status = JS_ToNumber(result, argument);
    if (status == kJSStatusFailed) JS_ThrowTypeError("NoMessage");
    *x = result->real;
    return status == kJSStatusDone;
}

template <double (*F)(double)>
void Unary(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    double x = 0;
    if (argumentCount < 1) return SetNumber(result, kNaN);
    if (Argument(result, &arguments[0], &x)) SetNumber(result, F(x));
}

// Named wrappers, so that each C function has one address to instantiate.
double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return ::acos(x); }
double Asin(double x) { return ::asin(x); }
double Atan(double x) { return ::atan(x); }
double Ceil(double x) { return ::ceil(x); }
double Cos(double x) { return ::cos(x); }
double Exp(double x) { return ::exp(x); }
double Floor(double x) { return ::floor(x); }
double Log(double x) { return ::log(x); }
double Sin(double x) { return ::sin(x); }
double Sqrt(double x) { return ::sqrt(x); }
double Tan(double x) { return ::tan(x); }

void Atan2(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    double y = 0;
    double x = 0;
    if (argumentCount < 2) return SetNumber(result, kNaN);
    if (Argument(result, &arguments[0], &y) && Argument(result, &arguments[1], &x)) SetNumber(result, ::atan2(y, x));
}

void Pow(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    double y = 0;
    double x = 0;
    if (argumentCount < 2) return SetNumber(result, kNaN);
    if (Argument(result, &arguments[1], &y) && Argument(result, &arguments[0], &x)) SetNumber(result, JS_MathPow(x, y));
}

// The running value starts at the identity; NaN, once met, stays.
template <bool Max>
void Extreme(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    double running = Max ? -kInfinity : kInfinity;
    for (int32_t i = 0; i < argumentCount; ++i) {
        double x = 0;
        if (!Argument(result, &arguments[i], &x)) return;
        if (std::isnan(running)) continue;
        if (std::isnan(x) || (Max ? x > running : x < running)) running = x;
    }
    SetNumber(result, running);
}

void Random(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetNumber(result, Random_NextReal(kRandomBound));
}

// Whether y equals its truncation to a signed 32-bit integer, and whether
// that integer is odd.
bool Int32Integer(double y, bool* odd)
{
    *odd = false;
    if (!(y >= -2147483648.0 && y <= 2147483647.0)) return false;
    const int32_t whole = int32_t(y);
    const bool integer = double(whole) == y;
    *odd = integer && (whole & 1) != 0;
    return integer;
}

// Powers of an infinite or zero base: `big` is the base's magnitude
// infinite. The sign follows an odd integer exponent of a negative base.
double PowOfInfinityOrZero(double x, double y)
{
    bool odd = false;
    Int32Integer(y, &odd);
    const bool big = std::isinf(x);
    const bool negativeOdd = std::signbit(x) && odd;
    const double magnitude = (y > 0) == big ? kInfinity : 0.0;
    return negativeOdd ? -magnitude : magnitude;
}

struct SMathEntry {
    const char* name;
    TBuiltinFunction function;
};

// In the order the Math object's functions are created.
constexpr SMathEntry kMathFunctions[] = {
    {"abs", Unary<Abs>},     {"acos", Unary<Acos>},   {"asin", Unary<Asin>},   {"atan", Unary<Atan>},
    {"atan2", Atan2},        {"ceil", Unary<Ceil>},   {"cos", Unary<Cos>},     {"exp", Unary<Exp>},
    {"floor", Unary<Floor>}, {"log", Unary<Log>},     {"max", Extreme<true>},  {"min", Extreme<false>},
    {"pow", Pow},            {"random", Random},      {"round", Unary<JS_MathRound>},
    {"sin", Unary<Sin>},     {"sqrt", Unary<Sqrt>},   {"tan", Unary<Tan>},
};

}  // namespace

TBuiltinFunction JS_MathFunction(const char* name)
{
    for (const SMathEntry& entry : kMathFunctions)
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    return nullptr;
}

double JS_MathPow(double x, double y)
{
    if (std::isnan(y)) return kNaN;
    if (y == 0) return 1;
    if (std::isnan(x)) return kNaN;
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a == 1) return kNaN;
        return (a > 1) == (y > 0) ? kInfinity : 0.0;
    }
    if (std::isinf(x) || x == 0) return PowOfInfinityOrZero(x, y);
    bool odd = false;
    if (x < 0 && !Int32Integer(y, &odd)) return kNaN;
    return ::pow(x, y);
}

double JS_MathRound(double x)
{
    // Past 2^63 in magnitude lrint has no answer; its out-of-range value
    // is the C library's, so the range is decided here.
    if (!(std::fabs(x) < 9223372036854775808.0)) return double(std::numeric_limits<int64_t>::min());
    return double(std::llrint(x));
}
