// The maths module: type tests and arrays, random numbers, arithmetic,
// trigonometry, aggregates, geometry and the comparison tolerance, with the
// direct-call entries that compiled game code uses in place of some of them.
// The value conversions and string built-ins it also registers live in
// Function_String.
//
// Precision is part of the behaviour: trigonometry, distances, directions
// and angle differences compute in single precision, everything else in
// double precision.
//
// Every random built-in draws from the engine's one generator (RandomState),
// shared with the particle system and the data-structure shuffles. The
// whole-number draws take 63 bits from two outputs: the first as the low 32
// bits, the second, cut to 31 bits, as the high ones.
//
// Main thread only.
#pragma once

#include <cstdint>

struct ScriptValue;
class CInstance;

// Math_Epsilon at start; math_set_epsilon(0) stores the zero tolerance
// instead of 0, so reals never need to be bit-equal to compare equal.
constexpr double kMathEpsilonStart = 1e-10;
constexpr double kMathEpsilonZero = 1e-11;

// Results of the trigonometric built-ins below this magnitude (1e-5 in
// single precision) become 0, so that sin(pi) and dcos(90) read 0.
constexpr float kMathTrigSnap = 1e-5f;
// The lengthdir built-ins drop a fraction below this (1e-4 in single
// precision) when it lies beyond a whole number in magnitude.
constexpr float kMathLengthdirSnap = 1e-4f;
// Degrees to radians and back in single precision: the single nearest to
// 0.017453292 and the one nearest to 57.295776 (one unit of the last place
// below the single nearest to 180 / pi).
constexpr float kMathDegToRadF = 0.017453292f;
constexpr float kMathRadToDegF = 57.295776f;

// Adds the module's 117 built-ins to the built-in table, in the order game
// code's call ids expect.
void Math_InitFunctions();

// Math_Epsilon back to its start and the generator back to its start-up
// state (seed 0, current version).
void Math_Reset();

// ------------------------------------------------- direct-call entries ---
// Each computes exactly what the built-in of the same name computes, from
// plain arguments, and draws the same outputs from the generator.

double Fast_Random(double n);
double Fast_RandomRange(double a, double b);
int32_t Fast_IRandom(int32_t n);
int32_t Fast_IRandomRange(int32_t a, int32_t b);
// sign(n) times (63-bit draw modulo |n|), so n itself is never reached; a
// draw is still taken for 0, which answers 0.
int64_t Fast_IRandomBelow(int64_t n);
double Fast_Abs(double x);
double Fast_Sign(double x);
// In double precision, with magnitudes below kMathTrigSnap set to 0.
double Fast_Sin(double radians);
double Fast_Cos(double radians);
double Fast_DegToRad(double x);
// The result is storage that holds no value yet; it receives a copy of the
// argument min or max picks (the number 0 for a count of 0).
void Fast_Min(ScriptValue* result, int32_t count, ScriptValue** values);
void Fast_Max(ScriptValue* result, int32_t count, ScriptValue** values);
// The result's old string or array is released before the pick is copied
// in; a count below 1 gives the number 0.
void Fast_Choose(ScriptValue* result, int32_t count, ScriptValue** values);
float Fast_PointDirection(float x1, float y1, float x2, float y2);
float Fast_LengthdirX(float length, float direction);
float Fast_LengthdirY(float length, float direction);

// ------------------------------------------------------------ built-ins ---
// Standard built-in signature. Arguments are read with the argument
// getters, which report a wrong kind themselves.

// Type tests: 1 when the argument's whole kind word is the kind named, else
// 0; a data-structure mark in the upper bits makes it no kind at all.
void F_IsBool(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsReal(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsArray(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsUndefined(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsInt32(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsInt64(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsPtr(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsVec3(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsVec4(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IsMatrix(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// The kind's name from the low 24 bits of the kind word.
void F_Typeof(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// Arrays. The writing built-ins store into the record the caller's
// variable holds, without copy on write; their misuse is fatal.
void F_ArrayLength1d(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArrayLength2d(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArrayHeight2d(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// An index outside the array is fatal; any other read outside an array
// gives the number 0 silently.
void F_ArrayGet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArraySet(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArraySetPre(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArraySetPost(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArrayGet2D(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArraySet2D(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArraySet2DPre(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArraySet2DPost(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// Numbers compare within Math_Epsilon, strings by text, nested arrays by
// identity.
void F_ArrayEquals(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_ArrayCreate(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// Overlapping ranges of one array copy as if the source range were read
// whole before the first store.
void F_ArrayCopy(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// Random numbers.
void F_Random(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RandomRange(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Irandom(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_IrandomRange(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RandomUseOldVersion(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RandomSetSeed(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_RandomGetSeed(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// Seeds from the time of day as the engine clock counts it; the result is
// the new seed.
void F_Randomize(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// Rounding, powers and logarithms, in double precision.
void F_Abs(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// Nearest whole number, ties to even; not-a-number and values beyond the
// 64-bit integer range come back as they are.
void F_Round(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Floor(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Ceil(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Sign(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Frac(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Sqrt(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Sqr(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Exp(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Ln(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Log2(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Log10(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Power(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Logn(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Degtorad(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Radtodeg(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// Trigonometry in single precision, radians or (the d forms) degrees.
void F_Sin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Cos(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Tan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Arcsin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Arccos(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Arctan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Arctan2(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Dsin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Dcos(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Dtan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Darcsin(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Darccos(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Darctan(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Darctan2(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// Aggregates and blends. min and max copy the picked argument whatever its
// kind; min3 and max3 are the same functions registered for three.
void F_Min(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Max(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Mean(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Median(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Choose(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Clamp(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_Lerp(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// Geometry: single precision except the plain dot products.
void F_PointDistance(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_PointDirection(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_LengthdirX(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_LengthdirY(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_PointDistance3d(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DotProduct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DotProductNormalised(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DotProduct3d(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_DotProduct3dNormalised(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                              ScriptValue* args);
// a - b folded into [-180, 180).
void F_AngleDifference(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

// The comparison tolerance. A new one below 0, not a number, or 1 or more is
// ignored.
void F_MathSetEpsilon(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_MathGetEpsilon(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
