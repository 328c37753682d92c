// The Math object's functions: thin layers over the C library's
// mathematics and the engine's random generator, with the object runtime's
// own rules for missing arguments, NaN and the power function's special
// cases. Built-in signature; every result is a number. An argument that
// cannot be converted raises TypeError "NoMessage".
//
// Main thread only ("random" advances the engine's one generator).
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"

// The function behind Math's member of that name ("abs" ... "tan"); null
// for any other name.
TBuiltinFunction JS_MathFunction(const char* name);

// Math.pow's ladder over converted numbers: NaN exponents, zero exponents,
// NaN bases, infinite exponents and bases, negative bases, then the zeros.
// An exponent counts as an integer only when it equals its truncation to
// a signed 32-bit integer, so larger ones are never odd nor integers.
double JS_MathPow(double x, double y);

// Math.round: lrint's nearest integer, ties to even, as a 64-bit integer;
// NaN, the infinities and values outside that range give -2^63.
double JS_MathRound(double x);
