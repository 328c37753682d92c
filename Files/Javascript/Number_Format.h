// The object runtime's number-to-text conversion: the shortest decimal text
// that reads back to the same double, or a value rounded to n significant
// digits, laid out in the object style (plain digits from 1e-6 up to 20
// places past the last digit, exponent form beyond).
//
// Digits come from exact big-integer arithmetic: the value and the points
// half-way to its neighbours are put over one common denominator and
// divided out decimal by decimal, so every digit is proven, never guessed
// from floating point. The shortest digits of nearly every value come
// first from a 128-bit fixed-point form of the same comparisons, which
// knows its error and hands the values it cannot decide to the exact
// arithmetic. The working integers live on the caller's stack and the
// powers of five and ten are tables built at compile time, so the
// conversion allocates nothing and may run on any thread.
//
// The script built-in string() prints reals by another rule
// (Code_ValueToString); this file serves only the object runtime.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>

// The exact decimal expansion of a double has at most 767 significant
// digits, so no rounding precision beyond this changes the text.
constexpr int32_t kNumberMaxDigits = 800;

// Digit generation modes, numbered as the published method numbers them.
constexpr int32_t NUMBER_MODE_SHORTEST = 0;
constexpr int32_t NUMBER_MODE_PRECISION = 2;

// A positive value as 0.d1d2...dk × 10^decpt: digits[0..count) are ASCII
// digits, the first not 0 and the last not 0; count is at least 1.
// 123.45 is "12345" with decpt 3, 0.001 is "1" with decpt -2.
struct SNumberDigits {
    int32_t count;
    int32_t decpt;
    char digits[kNumberMaxDigits];
};

// Writes the text of *value into buffer: NaN, Infinity, -Infinity, 0 and -0
// as those words; for n <= 0 the shortest round-trip text, for n > 0 the
// value rounded to n significant digits (ties to even) with trailing zeros
// dropped. size is the buffer's size in bytes and must be at least
// max(n, 0) + 10. Answers the address of the terminating zero, or null when
// the text does not fit (the buffer's contents are then unspecified).
char* Number_FormatShortest(char* buffer, const double* value, int32_t n, size_t size);

// Digits of mantissa × 2^binaryExponent for a finite positive double in its
// stored form: a mantissa below 2^53 with the hidden bit 2^52 set, or a
// subnormal's fraction with binaryExponent -1074.
// NUMBER_MODE_SHORTEST: the shortest digits that read back (rounding to
//   nearest, ties to even) to exactly this double; among equally short
//   ones the nearest to the value, an exact tie taking the even last digit.
//   n is not used.
// NUMBER_MODE_PRECISION: the first n (1 or more) significant digits of the
//   exact value rounded to nearest, ties to even; trailing zeros dropped.
void Number_GenerateDigits(uint64_t mantissa, int32_t binaryExponent, int32_t mode, int32_t n, SNumberDigits* out);

// Number_GenerateDigits by the exact arithmetic alone, with no shortcut:
// the reference the shortcuts are held to.
void Number_GenerateDigitsExact(uint64_t mantissa, int32_t binaryExponent, int32_t mode, int32_t n, SNumberDigits* out);

// The shortest digits (NUMBER_MODE_SHORTEST) by 128-bit fixed-point
// arithmetic, for the same stored form. Answers false, leaving out
// unspecified, when the rounding of its power of ten could change a
// decision: the value or a half-way point, over that power, lies within
// 2^-64 of a whole number (the value also of a half). 1e22, whose value
// over 10^6 is 10^16, is one; they are about 0.6% of the number tests' mix.
bool Number_GenerateShortestFixed(uint64_t mantissa, int32_t binaryExponent, SNumberDigits* out);

// Lays the digits out as text, "-" first when negative:
// - exponent form when decpt < -5 or decpt > count + 20: d1, "." and the
//   other digits when there are more, "e", then "+" and decpt - 1 or "-"
//   and 1 - decpt, without leading zeros (1e+21, 1.5e-7);
// - decpt <= 0: "0.", -decpt zeros, the digits (0.000001);
// - otherwise the digits with "." after the first decpt when more follow,
//   and decpt - count zeros appended when decpt passes them (1e20 is 1
//   and 20 zeros).
// Answers the terminating zero's address, or null when size is below
// count + 6 or the text and its terminator do not fit in size bytes.
char* Number_LayoutDigits(char* buffer, const SNumberDigits& digits, bool negative, size_t size);

// printf's "%.*f", "%.*e" or "%.*g" text of value (format fixed, scientific
// or general), exactly as std::to_chars writes it with that format and
// precision, never a locale. The common cases come from machine integers:
// fixed from exact scaling while the value has fewer than 2^64 units of
// the last decimal, and up to 17 significant digits from the 127-bit
// powers of ten, whose error is known; zero, the infinities, NaN and
// whatever those leave in doubt go to std::to_chars. Answers the end of
// the text, which is not terminated, or null when it does not fit in size
// bytes.
char* Number_FormatPrintf(char* buffer, size_t size, double value, std::chars_format format, int32_t precision);

// Writes a not-a-number's payload at buffer as lower-case hexadecimal
// digits in parentheses, "(7ffff)": the words are 32-bit, least
// significant first, and leading zeros are dropped (a zero payload gives
// "(0)"). size counts the bytes left from buffer, terminator included.
// Answers the terminator's address, or null when the text does not fit.
// The object runtime writes every not-a-number as plain NaN, so nothing
// calls this; it serves a form that shows payloads.
char* Number_AppendNanPayload(char* buffer, size_t size, const uint32_t* words, int32_t wordCount);
