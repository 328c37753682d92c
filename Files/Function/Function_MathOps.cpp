// The maths and random built-ins and their direct-call entries. Each
// built-in reads its arguments and hands them to the same computation its
// direct-call entry makes, so both give the same result and draw the same
// generator outputs.
#include "Function/Function_Math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Platform/Timing.h"
#include "Support/Random.h"

static_assert(double(kMathDegToRadF) == 0.01745329238474369, "single nearest to 0.017453292");
static_assert(double(kMathRadToDegF) == 57.2957763671875, "single nearest to 57.295776");
static_assert(double(kMathTrigSnap) == 9.999999747378752e-06, "1e-5 in single precision");
static_assert(double(kMathLengthdirSnap) == 9.999999747378752e-05, "1e-4 in single precision");

namespace {

// Degrees to radians and back in double precision, from pi in single
// precision (3.1415927410125732): the double built-ins agree with the
// single-precision ones on whole angles.
constexpr double kDegToRad = 0.017453293005625408;
constexpr double kRadToDeg = 57.29577791868205;
constexpr double kLog2OfE = 1.4426950408889634;

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// ============================================================== random

// 0 to 2^63 - 1: the first output is the low word, the second, cut to 31
// bits, the high one.
uint64_t Draw63()
{
    const uint64_t low = Random_NextUInt32();
    const uint64_t high = Random_NextUInt32() & 0x7FFFFFFFu;
    return low | (high << 32);
}

// A draw modulo a span counted in unsigned 64 bits, so that the spans of
// the int64 extremes (up to 2^64) neither overflow nor divide by 0. A span
// of 0 stands for 2^64, which every draw lies below.
uint64_t DrawBelow(uint64_t span)
{
    const uint64_t draw = Draw63();
    return span == 0 ? draw : draw % span;
}

uint64_t Magnitude(int64_t n)
{
    return n < 0 ? 0 - uint64_t(n) : uint64_t(n);
}

// Magnitudes up to 2^63 come back negated without overflow.
int64_t WithSign(bool negative, uint64_t magnitude)
{
    return int64_t(negative ? 0 - magnitude : magnitude);
}

// irandom: 0 to n inclusive, on n's side of 0.
int64_t RandomTo(int64_t n)
{
    return WithSign(n < 0, DrawBelow(Magnitude(n) + 1));
}

// irandom_range: min to max inclusive.
int64_t RandomBetween(int64_t a, int64_t b)
{
    const uint64_t low = uint64_t(std::min(a, b));
    const uint64_t span = uint64_t(std::max(a, b)) - low + 1;
    return int64_t(low + DrawBelow(span));
}

// The seed randomize makes from the time of day in microseconds: the low
// word rotated by 16 bits, XOR the sum of both words.
uint32_t ClockSeed()
{
    const uint64_t now = uint64_t(Timing_StartTimeOfDay() + Timing_Time());
    const uint32_t low = uint32_t(now);
    const uint32_t high = uint32_t(now >> 32);
    return std::rotl(low, 16) ^ (high + low);
}

// choose's pick. It passes through single precision, which rounds picks
// above 2^24 and may reach the count itself, hence the limit.
int32_t PickIndex(int32_t count)
{
    const float drawn = float(Random_NextIntBelow(count));
    return int32_t(std::min(int64_t(drawn), int64_t(count) - 1));
}

// ========================================================== aggregates

// The argument min (largest false) or max picks from `count` reals read by
// realAt. min replaces unless best <= v, so not-a-number on either side
// replaces; max replaces only when v > best, so it never does. Equal values
// keep the earlier argument.
template <class RealAt>
int32_t PickExtreme(int32_t count, RealAt realAt, bool largest)
{
    int32_t picked = 0;
    double best = realAt(0);
    for (int32_t i = 1; i < count; ++i) {
        const double v = realAt(i);
        if (largest ? v > best : !(best <= v)) {
            picked = i;
            best = v;
        }
    }
    return picked;
}

void PickExtremeArgument(ScriptValue* result, int32_t argc, ScriptValue* args, bool largest)
{
    if (argc < 1) {
        SetReal(result, 0.0);
        return;
    }
    result->Assign(args[PickExtreme(argc, [args](int32_t i) { return ZQGetReal(args, i); }, largest)]);
}

void PickExtremeValue(ScriptValue* storage, int32_t count, ScriptValue** values, bool largest)
{
    if (count < 1) {
        new (storage) ScriptValue(ScriptValue::FromReal(0.0));
        return;
    }
    const int32_t picked = PickExtreme(count, [values](int32_t i) { return ZQGetReal(values[i], 0); }, largest);
    new (storage) ScriptValue(*values[picked]);
}

// Ascending with not-a-number after every number. An order that calls
// not-a-number equal to everything is no ordering, and a sort given one may
// read outside the values; equal values keep their argument order.
bool NumberBefore(double a, double b)
{
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// ========================================================= trigonometry

float SnapTiny(float value)
{
    return std::fabs(value) < kMathTrigSnap ? 0.0f : value;
}

void SetTrig(ScriptValue* result, float value)
{
    SetReal(result, SnapTiny(value));
}

// arcsin and arccos and their degree forms; an argument outside [-1, 1]
// or not a number is reported and gives the number 0.
void SetInverseTrig(ScriptValue* result, const ScriptValue* args, float (*inverse)(float), float scale,
                    const char* message)
{
    const float x = ZQGetFloat(args, 0);
    if (!(x >= -1.0f && x <= 1.0f)) {
        Error_ShowRuntime(message, false);
        SetReal(result, 0.0);
        return;
    }
    SetTrig(result, inverse(x) * scale);
}

// ============================================================ geometry

// The part after the point is dropped only when it is tiny and beyond a
// whole number: 10.00004 becomes 10, 9.99996 stays.
float SnapNearWhole(float value)
{
    float whole;
    const float fraction = std::modf(value, &whole);
    return std::fabs(fraction) < kMathLengthdirSnap ? whole : value;
}

// A zero-length vector makes the result not a number.
float NormalisedDot(float dot, float squaredLengthA, float squaredLengthB)
{
    return dot * (1.0f / std::sqrt(squaredLengthA)) * (1.0f / std::sqrt(squaredLengthB));
}

}  // namespace

// ========================================================== entries

void Math_Reset()
{
    Math_Epsilon = kMathEpsilonStart;
    Random_SetSeed(0);
    Random_UseOldVersion(false);
}

double Fast_Random(double n)
{
    return Random_NextReal(1.0) * n;
}

double Fast_RandomRange(double a, double b)
{
    return Random_NextReal(1.0) * std::fabs(b - a) + std::min(a, b);
}

int32_t Fast_IRandom(int32_t n)
{
    return int32_t(RandomTo(n));
}

int32_t Fast_IRandomRange(int32_t a, int32_t b)
{
    return int32_t(RandomBetween(a, b));
}

int64_t Fast_IRandomBelow(int64_t n)
{
    const uint64_t drawn = DrawBelow(Magnitude(n));
    return n == 0 ? 0 : WithSign(n < 0, drawn);
}

double Fast_Abs(double x)
{
    return std::fabs(x);
}

double Fast_Sign(double x)
{
    return x < 0.0 ? -1.0 : (x == 0.0 ? 0.0 : 1.0);
}

double Fast_Sin(double radians)
{
    const double value = std::sin(radians);
    return std::fabs(value) < double(kMathTrigSnap) ? 0.0 : value;
}

double Fast_Cos(double radians)
{
    const double value = std::cos(radians);
    return std::fabs(value) < double(kMathTrigSnap) ? 0.0 : value;
}

double Fast_DegToRad(double x)
{
    return x * kDegToRad;
}

void Fast_Min(ScriptValue* result, int32_t count, ScriptValue** values)
{
    PickExtremeValue(result, count, values, false);
}

void Fast_Max(ScriptValue* result, int32_t count, ScriptValue** values)
{
    PickExtremeValue(result, count, values, true);
}

void Fast_Choose(ScriptValue* result, int32_t count, ScriptValue** values)
{
    if (count < 1) {
        SetReal(result, 0.0);
        return;
    }
    result->Assign(*values[PickIndex(count)]);
}

// The direction is measured counter-clockwise on a screen whose y axis
// points down; straight right comes out as negative zero.
float Fast_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    if (dx == 0.0f || std::isnan(dx)) return dy > 0.0f ? 270.0f : (dy < 0.0f ? 90.0f : 0.0f);
    const float angle = std::atan2(dy, dx) * kMathRadToDegF;
    return angle > 0.0f ? 360.0f - angle : -0.0f - angle;
}

float Fast_LengthdirX(float length, float direction)
{
    return SnapNearWhole(length * std::cos(direction * kMathDegToRadF));
}

float Fast_LengthdirY(float length, float direction)
{
    return SnapNearWhole(length * std::sin(direction * -kMathDegToRadF));
}

// ============================================================== random

void F_Random(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The draw comes before the argument is read.
    const double unit = Random_NextReal(1.0);
    SetReal(result, unit * ZQGetReal(args, 0));
}

void F_RandomRange(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double a = ZQGetReal(args, 0);
    const double b = ZQGetReal(args, 1);
    SetReal(result, Fast_RandomRange(a, b));
}

void F_Irandom(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, double(RandomTo(ZQGetInt64(args, 0))));
}

void F_IrandomRange(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int64_t a = ZQGetInt64(args, 0);
    const int64_t b = ZQGetInt64(args, 1);
    SetReal(result, double(RandomBetween(a, b)));
}

void F_RandomUseOldVersion(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Random_UseOldVersion(ZQGetInt32(args, 0) > 0);
    SetReal(result, 0.0);
}

void F_RandomSetSeed(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Random_SetSeed(int32_t(ZQGetUint32(args, 0)));
    SetReal(result, 0.0);
}

void F_RandomGetSeed(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, double(uint32_t(RandomState.seed)));
}

void F_Randomize(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    const uint32_t seed = ClockSeed();
    Random_SetSeed(int32_t(seed));
    SetReal(result, double(seed));
}

// ============================================ rounding, powers, logarithms

void F_Abs(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Fast_Abs(ZQGetReal(args, 0)));
}

void F_Round(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Outside [-2^63, 2^63) llrint has no integer to give.
    constexpr double kInt64Bound = 9223372036854775808.0;
    const double x = ZQGetReal(args, 0);
    SetReal(result, x >= -kInt64Bound && x < kInt64Bound ? double(std::llrint(x)) : x);
}

void F_Floor(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, std::floor(ZQGetReal(args, 0)));
}

void F_Ceil(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, std::ceil(ZQGetReal(args, 0)));
}

void F_Sign(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Fast_Sign(ZQGetReal(args, 0)));
}

void F_Frac(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    double whole;
    SetReal(result, std::modf(ZQGetReal(args, 0), &whole));
}

void F_Sqrt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double x = ZQGetReal(args, 0);
    if (!(x >= 0.0)) {
        Error_ShowRuntime("Cannot apply sqrt to negative number.", false);
        SetReal(result, 0.0);
        return;
    }
    SetReal(result, std::sqrt(x));
}

void F_Sqr(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double x = ZQGetReal(args, 0);
    SetReal(result, x * x);
}

void F_Exp(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, std::exp(ZQGetReal(args, 0)));
}

void F_Ln(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, std::log(ZQGetReal(args, 0)));
}

void F_Log2(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, std::log(ZQGetReal(args, 0)) * kLog2OfE);
}

void F_Log10(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, std::log10(ZQGetReal(args, 0)));
}

void F_Power(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double x = ZQGetReal(args, 0);
    const double y = ZQGetReal(args, 1);
    SetReal(result, std::pow(x, y));
}

void F_Logn(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double n = ZQGetReal(args, 0);
    const double x = ZQGetReal(args, 1);
    SetReal(result, std::log(x) / std::log(n));
}

void F_Degtorad(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Fast_DegToRad(ZQGetReal(args, 0)));
}

void F_Radtodeg(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, ZQGetReal(args, 0) * kRadToDeg);
}

// ======================================================== trigonometry

void F_Sin(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetTrig(result, std::sin(ZQGetFloat(args, 0)));
}

void F_Cos(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetTrig(result, std::cos(ZQGetFloat(args, 0)));
}

void F_Tan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetTrig(result, std::tan(ZQGetFloat(args, 0)));
}

void F_Arcsin(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetInverseTrig(result, args, asinf, 1.0f, "Error in function arcsin().");
}

void F_Arccos(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetInverseTrig(result, args, acosf, 1.0f, "Error in function arccos().");
}

void F_Arctan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetTrig(result, std::atan(ZQGetFloat(args, 0)));
}

void F_Arctan2(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float y = ZQGetFloat(args, 0);
    const float x = ZQGetFloat(args, 1);
    SetTrig(result, std::atan2(y, x));
}

void F_Dsin(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetTrig(result, std::sin(ZQGetFloat(args, 0) * kMathDegToRadF));
}

void F_Dcos(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetTrig(result, std::cos(ZQGetFloat(args, 0) * kMathDegToRadF));
}

void F_Dtan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetTrig(result, std::tan(ZQGetFloat(args, 0) * kMathDegToRadF));
}

void F_Darcsin(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetInverseTrig(result, args, asinf, kMathRadToDegF, "Error in function arcsin().");
}

void F_Darccos(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetInverseTrig(result, args, acosf, kMathRadToDegF, "Error in function arccos().");
}

void F_Darctan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetTrig(result, std::atan(ZQGetFloat(args, 0)) * kMathRadToDegF);
}

void F_Darctan2(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float y = ZQGetFloat(args, 0);
    const float x = ZQGetFloat(args, 1);
    SetTrig(result, std::atan2(y, x) * kMathRadToDegF);
}

// ============================================== aggregates and blends

void F_Min(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    PickExtremeArgument(result, argc, args, false);
}

void F_Max(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    PickExtremeArgument(result, argc, args, true);
}

void F_Mean(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    double sum = 0.0;
    for (int32_t i = 0; i < argc; ++i) sum += ZQGetReal(args, i);
    SetReal(result, argc > 0 ? sum / argc : 0.0);
}

// The upper middle for an even count.
void F_Median(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 1) {
        SetReal(result, 0.0);
        return;
    }
    std::vector<double> values(size_t(argc), 0.0);
    for (int32_t i = 0; i < argc; ++i) values[size_t(i)] = ZQGetReal(args, i);
    std::stable_sort(values.begin(), values.end(), NumberBefore);
    SetReal(result, values[size_t(argc / 2)]);
}

void F_Choose(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 1) {
        SetReal(result, 0.0);
        return;
    }
    result->Assign(args[PickIndex(argc)]);
}

// hi when lo exceeds hi.
void F_Clamp(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double x = ZQGetReal(args, 0);
    const double low = ZQGetReal(args, 1);
    const double high = ZQGetReal(args, 2);
    const double raised = x > low ? x : low;
    SetReal(result, raised < high ? raised : high);
}

void F_Lerp(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double a = ZQGetReal(args, 0);
    const double b = ZQGetReal(args, 1);
    const double t = ZQGetReal(args, 2);
    SetReal(result, a + t * (b - a));
}

// ============================================================ geometry

void F_PointDistance(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float dx = ZQGetFloat(args, 2) - ZQGetFloat(args, 0);
    const float dy = ZQGetFloat(args, 3) - ZQGetFloat(args, 1);
    SetReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_PointDistance3d(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float dx = ZQGetFloat(args, 3) - ZQGetFloat(args, 0);
    const float dy = ZQGetFloat(args, 4) - ZQGetFloat(args, 1);
    const float dz = ZQGetFloat(args, 5) - ZQGetFloat(args, 2);
    SetReal(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Fast_PointDirection(ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetFloat(args, 2),
                                        ZQGetFloat(args, 3)));
}

void F_LengthdirX(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Fast_LengthdirX(ZQGetFloat(args, 0), ZQGetFloat(args, 1)));
}

void F_LengthdirY(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, Fast_LengthdirY(ZQGetFloat(args, 0), ZQGetFloat(args, 1)));
}

void F_DotProduct(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, ZQGetReal(args, 0) * ZQGetReal(args, 2) + ZQGetReal(args, 1) * ZQGetReal(args, 3));
}

void F_DotProduct3d(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, ZQGetReal(args, 0) * ZQGetReal(args, 3) + ZQGetReal(args, 1) * ZQGetReal(args, 4) +
                        ZQGetReal(args, 2) * ZQGetReal(args, 5));
}

void F_DotProductNormalised(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float x1 = ZQGetFloat(args, 0), y1 = ZQGetFloat(args, 1);
    const float x2 = ZQGetFloat(args, 2), y2 = ZQGetFloat(args, 3);
    SetReal(result, NormalisedDot(x1 * x2 + y1 * y2, x1 * x1 + y1 * y1, x2 * x2 + y2 * y2));
}

void F_DotProduct3dNormalised(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float x1 = ZQGetFloat(args, 0), y1 = ZQGetFloat(args, 1), z1 = ZQGetFloat(args, 2);
    const float x2 = ZQGetFloat(args, 3), y2 = ZQGetFloat(args, 4), z2 = ZQGetFloat(args, 5);
    SetReal(result, NormalisedDot(x1 * x2 + y1 * y2 + z1 * z2, x1 * x1 + y1 * y1 + z1 * z1,
                                  x2 * x2 + y2 * y2 + z2 * z2));
}

// The inner fmod keeps the difference's sign and brings it into
// (-360, 360); the 540 makes it positive, so 180 itself comes out as -180.
void F_AngleDifference(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float difference = ZQGetFloat(args, 0) - ZQGetFloat(args, 1);
    SetReal(result, std::fmod(std::fmod(difference, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

// ============================================================ tolerance

void F_MathSetEpsilon(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double epsilon = ZQGetReal(args, 0);
    if (!(epsilon >= 0.0 && epsilon < 1.0)) return;
    Math_Epsilon = epsilon == 0.0 ? kMathEpsilonZero : epsilon;
}

void F_MathGetEpsilon(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Math_Epsilon);
}
