#include "Javascript/Number_Format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr uint64_t kHiddenBit = uint64_t(1) << 52;
constexpr int32_t kMinExponent = -1074;
// Digits are divided out eighteen at a time (10^18 < 2^60): one long
// division gives every digit a shortest text can need.
constexpr int32_t kChunkDigits = 18;

constexpr uint64_t Pow10(int32_t n)
{
    return n == 0 ? 1 : 10 * Pow10(n - 1);
}

constexpr uint64_t kPow10[kChunkDigits + 1] = {
    Pow10(0),  Pow10(1),  Pow10(2),  Pow10(3),  Pow10(4),  Pow10(5),  Pow10(6),  Pow10(7),  Pow10(8),  Pow10(9),
    Pow10(10), Pow10(11), Pow10(12), Pow10(13), Pow10(14), Pow10(15), Pow10(16), Pow10(17), Pow10(18)};

// ------------------------------------------------------------ big integers

// The largest integer the generator holds is the value times 10^18 over
// the smallest normal's scale, about 810 bits, so 16 words of 64 bits
// leave room to spare.
constexpr int32_t kBigWords = 16;

// An unsigned integer, least significant word first; count words are in
// use and the top one is not 0, so zero has count 0.
struct SBig {
    int32_t count;
    uint64_t word[kBigWords];
};

constexpr void Big_Trim(SBig* b)
{
    while (b->count > 0 && b->word[b->count - 1] == 0) --b->count;
}

// to = from × factor; to may be from.
constexpr void Big_Mul(SBig* to, const SBig& from, uint64_t factor)
{
    u128 carry = 0;
    for (int32_t i = 0; i < from.count; ++i) {
        carry += u128(from.word[i]) * factor;
        to->word[i] = uint64_t(carry);
        carry >>= 64;
    }
    to->count = from.count;
    if (carry != 0) to->word[to->count++] = uint64_t(carry);
}

// a = a - factor × s, for a result that is not negative (so s is not
// longer than a unless factor is 0). The borrow runs on through a's words
// above s.
constexpr void Big_SubMul(SBig* a, const SBig& s, uint64_t factor)
{
    if (factor == 0) return;
    uint64_t carry = 0;
    int32_t i = 0;
    for (; i < s.count; ++i) {
        const u128 product = u128(s.word[i]) * factor + carry;
        const uint64_t low = uint64_t(product);
        carry = uint64_t(product >> 64) + (a->word[i] < low);
        a->word[i] -= low;
    }
    for (; carry != 0 && i < a->count; ++i) {
        const uint64_t word = a->word[i];
        a->word[i] = word - carry;
        carry = word < carry;
    }
    Big_Trim(a);
}

void Big_Add(SBig* sum, const SBig& a, const SBig& b)
{
    const SBig& longer = a.count >= b.count ? a : b;
    const SBig& shorter = a.count >= b.count ? b : a;
    u128 carry = 0;
    int32_t i = 0;
    for (; i < shorter.count; ++i) {
        carry += u128(longer.word[i]) + shorter.word[i];
        sum->word[i] = uint64_t(carry);
        carry >>= 64;
    }
    for (; i < longer.count; ++i) {
        carry += longer.word[i];
        sum->word[i] = uint64_t(carry);
        carry >>= 64;
    }
    sum->count = longer.count;
    if (carry != 0) sum->word[sum->count++] = uint64_t(carry);
}

constexpr void Big_ShiftLeft(SBig* b, int32_t bits)
{
    if (b->count == 0 || bits == 0) return;
    const int32_t words = bits / 64, shift = bits % 64;
    int32_t top = b->count + words;
    if (shift == 0) {
        for (int32_t i = b->count - 1; i >= 0; --i) b->word[i + words] = b->word[i];
    } else {
        const uint64_t spill = b->word[b->count - 1] >> (64 - shift);
        if (spill != 0) b->word[top++] = spill;
        for (int32_t i = b->count - 1; i > 0; --i)
            b->word[i + words] = b->word[i] << shift | b->word[i - 1] >> (64 - shift);
        b->word[words] = b->word[0] << shift;
    }
    std::fill(b->word, b->word + words, 0);
    b->count = top;
}

constexpr int32_t Big_Compare(const SBig& a, const SBig& b)
{
    if (a.count != b.count) return a.count < b.count ? -1 : 1;
    for (int32_t i = a.count - 1; i >= 0; --i)
        if (a.word[i] != b.word[i]) return a.word[i] < b.word[i] ? -1 : 1;
    return 0;
}

constexpr int32_t Big_BitLength(const SBig& b)
{
    return b.count == 0 ? 0 : 64 * b.count - std::countl_zero(b.word[b.count - 1]);
}

// b >> shift, for a result below 2^128.
constexpr u128 Big_Window(const SBig& b, int32_t shift)
{
    const int32_t first = shift / 64, bit = shift % 64;
    auto at = [&b](int32_t i) -> u128 { return i < b.count ? b.word[i] : 0; };
    const u128 low = at(first) | at(first + 1) << 64;
    return bit == 0 ? low : low >> bit | at(first + 2) << (128 - bit);
}

// Divides a by s, leaving the remainder in a, and answers the quotient;
// callers keep a below 2^64 × s. The estimate from the 64 leading bits of s
// (plus one, so it never overshoots) is short by at most four. Kept out of
// line: copies inlined into each caller only swell the code.
[[gnu::noinline]] constexpr uint64_t Big_DivRem(SBig* a, const SBig& s)
{
    if (Big_Compare(*a, s) < 0) return 0;
    const int32_t shift = std::max(Big_BitLength(s) - 64, 0);
    const u128 leading = Big_Window(s, shift);
    uint64_t quotient = uint64_t(Big_Window(*a, shift) / (shift == 0 ? leading : leading + 1));
    Big_SubMul(a, s, quotient);
    while (Big_Compare(*a, s) >= 0) {
        Big_SubMul(a, s, 1);
        ++quotient;
    }
    return quotient;
}

// ---------------------------------------------------------- powers of five

// 5^27 is the largest power of five in one word; 5^(27 i) for i up to 12
// reaches 5^350, past the 5^342 that scaling the smallest subnormal by
// 10^18 can ask for.
constexpr int32_t kPow5Step = 27;
constexpr int32_t kPow5Rows = 13;

struct SPow5Table {
    uint64_t small[kPow5Step + 1];
    SBig large[kPow5Rows];
};

constexpr SPow5Table MakePow5Table()
{
    SPow5Table table{};
    table.small[0] = 1;
    for (int32_t i = 1; i <= kPow5Step; ++i) table.small[i] = table.small[i - 1] * 5;
    table.large[0].count = 1;
    table.large[0].word[0] = 1;
    for (int32_t i = 1; i < kPow5Rows; ++i) Big_Mul(&table.large[i], table.large[i - 1], table.small[kPow5Step]);
    return table;
}

// Built by the compiler: read-only, shared by every thread.
constexpr SPow5Table kPow5 = MakePow5Table();

// b = 5^fives × 2^twos.
constexpr void Big_SetPow5Pow2(SBig* b, int32_t fives, int32_t twos)
{
    if (fives == 0) {
        const int32_t top = twos / 64;
        std::fill(b->word, b->word + top, 0);
        b->word[top] = uint64_t(1) << (twos % 64);
        b->count = top + 1;
        return;
    }
    Big_Mul(b, kPow5.large[fives / kPow5Step], kPow5.small[fives % kPow5Step]);
    Big_ShiftLeft(b, twos);
}

// ------------------------------------------------------------ digit output

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The low `width` decimal digits of value (below 10^8), leading zeros
// kept, two at a time in 32-bit arithmetic.
void WriteSmallDigits(char* out, uint32_t value, int32_t width)
{
    int32_t i = width;
    for (; i >= 2; i -= 2) {
        memcpy(out + i - 2, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (i == 1) out[0] = char('0' + value % 10);
}

// The low `width` decimal digits of value, leading zeros kept. Eight-digit
// groups come off the bottom first, so the slow 64-bit divisions are one
// per group and the pairs within a group do not wait on each other.
[[gnu::always_inline]] inline void WriteDigits(char* out, uint64_t value, int32_t width)
{
    constexpr uint64_t kGroup = 100000000;
    for (; width > 8; width -= 8) {
        const uint64_t high = value / kGroup;
        const auto group = uint32_t(value - high * kGroup);
        const uint32_t top = group / 10000, bottom = group % 10000;
        char* at = out + width - 8;
        memcpy(at, kDigitPairs + 2 * (top / 100), 2);
        memcpy(at + 2, kDigitPairs + 2 * (top % 100), 2);
        memcpy(at + 4, kDigitPairs + 2 * (bottom / 100), 2);
        memcpy(at + 6, kDigitPairs + 2 * (bottom % 100), 2);
        value = high;
    }
    WriteSmallDigits(out, uint32_t(value), width);
}

// The precisions the printf forms take, 0 to 20, and the texts they make
// here: a sign, at most 20 digits either side of the point, or 17 digits
// and an exponent.
constexpr int32_t kPrintfMaxPrecision = 20;
constexpr size_t kPrintfFastSize = 48;
// Significant digits past these leave the 64-bit whole part's margin.
constexpr int32_t kPrintfMaxDigits = 17;

constexpr std::array<u128, kPrintfMaxPrecision + 1> kPow10Wide = [] {
    std::array<u128, kPrintfMaxPrecision + 1> table{};
    table[0] = 1;
    for (size_t i = 1; i < table.size(); ++i) table[i] = table[i - 1] * 10;
    return table;
}();

// The number of decimal digits of n, 0 for 0.
int32_t DigitCount(uint64_t n)
{
    // floor(bits × log10 2) is the count or one short of it.
    const int32_t guess = (64 - std::countl_zero(n)) * 1233 >> 12;
    return guess + (n >= kPow10Wide[size_t(guess)]);
}

void DropTrailingZeros(SNumberDigits* out)
{
    while (out->count > 1 && out->digits[out->count - 1] == '0') --out->count;
}

// Adds one unit in the last place; all nines become "1" one place higher.
void RoundUp(SNumberDigits* out)
{
    int32_t i = out->count - 1;
    while (i >= 0 && out->digits[i] == '9') out->digits[i--] = '0';
    if (i >= 0) {
        ++out->digits[i];
        return;
    }
    out->digits[0] = '1';
    out->count = 1;
    ++out->decpt;
}

// ----------------------------------------------------- fixed-width shortcut

// The shortest digits come from the value and its rounding interval over
// 10^k, with k chosen so that the interval is at least one unit wide (a
// whole number lies in it) and under ten (at most one multiple of ten
// does). The three points are m × 2^(e-2) × 10^-k for the quarter-unit
// mantissas m = 4c - 2 (4c - 1 just above a power of two), 4c and 4c + 2;
// with 10^-k held to 127 bits, each point is known to within 2^-70 of a
// unit, never above its true place. Every decision compares a point with
// a whole number or, to pick the nearer of two candidates, with a half;
// where the error could hide the answer the shortcut gives up and the
// exact arithmetic decides.

// floor(e log10 2), floor(log10(3/4 × 2^e)) and floor(e log2 10); the
// compiler checks them against exact powers over the range in use.
constexpr int32_t FloorLog10Pow2(int32_t e)
{
    return (e * 78913) >> 18;
}

constexpr int32_t FloorLog10ThreeQuartersPow2(int32_t e)
{
    return (e * 1262611 - 524031) >> 22;
}

constexpr int32_t FloorLog2Pow10(int32_t e)
{
    return (e * 1741647) >> 19;
}

// The powers 10^p that finite doubles ask for, p = -k.
constexpr int32_t kMaxExponent = 1023 - 52;
constexpr int32_t kFixedMinPower = -FloorLog10Pow2(kMaxExponent);
constexpr int32_t kFixedMaxPower = -FloorLog10Pow2(kMinExponent);

constexpr int32_t Pow5BitLength(int32_t p)
{
    SBig five{};
    Big_SetPow5Pow2(&five, p, 0);
    return Big_BitLength(five);
}

// floor(10^p × 2^(126 - floor(log2 10^p))): the leading 127 bits, from
// 2^126 up to 2^127, rounded down.
constexpr u128 MakeFixedPow10(int32_t p)
{
    SBig five{};
    Big_SetPow5Pow2(&five, p < 0 ? -p : p, 0);
    const int32_t length = Big_BitLength(five);
    if (p >= 0) return length <= 127 ? Big_Window(five, 0) << (127 - length) : Big_Window(five, length - 127);
    // 2^(126 + length) / 5^-p, divided out 63 bits at a time.
    SBig rest{};
    Big_SetPow5Pow2(&rest, 0, 63 + length);
    const uint64_t high = Big_DivRem(&rest, five);
    Big_ShiftLeft(&rest, 63);
    return u128(high) << 63 | Big_DivRem(&rest, five);
}

struct SFixedPow10Table {
    u128 value[kFixedMaxPower - kFixedMinPower + 1];
};

constexpr SFixedPow10Table MakeFixedPow10Table()
{
    SFixedPow10Table table{};
    for (int32_t p = kFixedMinPower; p <= kFixedMaxPower; ++p) table.value[p - kFixedMinPower] = MakeFixedPow10(p);
    return table;
}

constexpr SFixedPow10Table kFixedPow10 = MakeFixedPow10Table();

// 10^0 up to 10^kFixedExactMax fit in 127 bits, so they and the points
// computed with them are exact.
constexpr int32_t kFixedExactMax = 54;
static_assert(Pow5BitLength(kFixedExactMax) <= 127 && Pow5BitLength(kFixedExactMax + 1) > 127);

// The sign of factor × 2^twos - 10^p, from exact integers.
constexpr int32_t CompareWithPow10(uint64_t factor, int32_t twos, int32_t p)
{
    const int32_t twosOver = twos - p;
    SBig left{}, right{};
    Big_SetPow5Pow2(&left, std::max(-p, 0), std::max(twosOver, 0));
    Big_Mul(&left, left, factor);
    Big_SetPow5Pow2(&right, std::max(p, 0), std::max(-twosOver, 0));
    return Big_Compare(left, right);
}

// Whether k is floor(log10(factor × 2^twos)), and for the power 10^-k
// taken from the table, whether the mantissa's shift lands the points'
// whole parts in the top word: 0 to 3 places, so 4c + 2 stays below 2^58.
constexpr bool IsFixedScale(int32_t k, uint64_t factor, int32_t twos, int32_t exponent)
{
    const int32_t binary = FloorLog2Pow10(-k), shift = exponent + binary;
    return CompareWithPow10(factor, twos, k) >= 0 && CompareWithPow10(factor, twos, k + 1) < 0 &&
           CompareWithPow10(1, binary, -k) <= 0 && CompareWithPow10(1, binary + 1, -k) > 0 && -k >= kFixedMinPower &&
           -k <= kFixedMaxPower && shift >= 0 && shift <= 3;
}

constexpr bool CheckFixedScales()
{
    for (int32_t e = kMinExponent; e <= kMaxExponent; ++e) {
        if (!IsFixedScale(FloorLog10Pow2(e), 1, e, e)) return false;
        if (e > kMinExponent && !IsFixedScale(FloorLog10ThreeQuartersPow2(e), 3, e - 2, e)) return false;
    }
    return true;
}
static_assert(CheckFixedScales());

// A point over 10^k: whole + fraction / 2^128.
struct SFixed {
    uint64_t whole;
    u128 fraction;
};

// factor × power / 2^128, to the last bit.
SFixed FixedProduct(uint64_t factor, u128 power)
{
    const u128 low = u128(factor) * uint64_t(power);
    const u128 high = u128(factor) * uint64_t(power >> 64) + (low >> 64);
    return {uint64_t(high >> 64), high << 64 | uint64_t(low)};
}

// Whether the point's true place, up to 2^-70 above it, could lie on the
// other side of (or on) the mark: a whole number for 0, a half for 2^63.
bool FixedIsClose(const SFixed& point, uint64_t mark)
{
    return uint64_t(point.fraction >> 64) - (mark - 1) <= 1;
}

// Whether the whole number n lies above the interval's bottom point, or on
// it when the ends belong to the interval.
bool FixedIsAbove(uint64_t n, const SFixed& bottom, bool inclusive)
{
    return n > bottom.whole || (n == bottom.whole && bottom.fraction == 0 && inclusive);
}

bool FixedIsBelow(uint64_t n, const SFixed& top, bool inclusive)
{
    return n < top.whole || (n == top.whole && (top.fraction != 0 || inclusive));
}

// ------------------------------------------------------- digit generation

// floor(log10(value)) + 1, the power of ten the digits start under, to
// within one either way: the callers check it against the long division
// and try again with the neighbour. log2 of the leading bits 1 + t comes
// from a quadratic good to 0.003 in the result, so a retry is rare.
int32_t EstimateDecimalPoint(uint64_t mantissa, int32_t exponent)
{
    const int32_t bits = 64 - std::countl_zero(mantissa);
    const double t = double(mantissa) * std::bit_cast<double>(uint64_t(1024 - bits) << 52) - 1;
    const double log10Value = (exponent + bits - 1 + t * (1.3572549217 - t * 0.3669772157)) * 0.30102999566398120;
    const int32_t whole = int32_t(log10Value);
    return whole - (log10Value < whole) + 1;
}

// Sets the digits of whole × 10^power, whole not 0 and below 10^18.
void SetDigits(uint64_t whole, int32_t power, SNumberDigits* out)
{
    out->count = DigitCount(whole);
    out->decpt = out->count + power;
    WriteDigits(out->digits, whole, out->count);
    // Trailing zeros go as characters: cheaper than dividing them off.
    DropTrailingZeros(out);
}

// Whole values below 2^53: every shorter digit string is another integer,
// so the exact digits are the shortest, found with machine integers.
bool IntegerWhole(uint64_t mantissa, int32_t exponent, uint64_t* whole)
{
    if (exponent > 0 || exponent < -52 || (mantissa & ((uint64_t(1) << -exponent) - 1)) != 0) return false;
    *whole = mantissa >> -exponent;
    return true;
}

// The value times 10^power over one denominator: r / s, where
// r = scaled × unit and unit = 2^unitExponent × 10^power over s. Powers of
// two common to both sides are cancelled to keep them short.
void Scale(uint64_t scaled, int32_t unitExponent, int32_t power, SBig* r, SBig* unit, SBig* s)
{
    const int32_t fivesAbove = std::max(power, 0), fivesBelow = std::max(-power, 0);
    const int32_t twosAbove = std::max(unitExponent, 0) + fivesAbove;
    const int32_t twosBelow = std::max(-unitExponent, 0) + fivesBelow;
    const int32_t common = std::min(twosAbove, twosBelow);
    Big_SetPow5Pow2(unit, fivesAbove, twosAbove - common);
    Big_Mul(r, *unit, scaled);
    Big_SetPow5Pow2(s, fivesBelow, twosBelow - common);
}

// Whether the digit string should end one unit higher when both ends of
// the interval are in reach: the nearer one wins, an exact tie takes the
// even digit. The remainder after the chunk's first j digits is
// (rest × s + r) / p, so 2 × that against s is 2r against (p - 2 rest) × s.
bool NearerIsAbove(uint64_t rest, uint64_t p, const SBig& r, const SBig& s, char digit)
{
    const int64_t factor = int64_t(p) - 2 * int64_t(rest);
    int32_t order = factor < 0 ? 1 : factor >= 2 ? -1 : r.count != 0;
    if (factor == 1) {
        SBig twice = r;
        Big_ShiftLeft(&twice, 1);
        order = Big_Compare(twice, s);
    }
    return order > 0 || (order == 0 && (digit - '0') % 2 == 1);
}

// How far the top of the rounding interval lies above the chunk's
// remainder r, in units of s: whole units and whether a part is left over.
struct SReach {
    uint64_t whole;
    bool leftover;
    bool inclusive;

    // Whether, from a point `rest` units above a multiple of p, the top
    // gets to the next multiple: past it, or onto it when a part is left
    // over or the top itself belongs to the interval.
    bool Reaches(uint64_t rest, uint64_t p) const
    {
        const uint64_t top = rest + whole;
        return top > p || (top == p && (leftover || inclusive));
    }
};

// How many of the chunk's last digits may go, at most: the tests below can
// only pass after the first j digits when a multiple of 10^(18-j) lies
// between chunk - lowWhole and chunk + topWhole, and such multiples get
// rarer as the power grows. At least one digit always stays.
int32_t SpareDigits(uint64_t chunk, uint64_t lowWhole, uint64_t topWhole)
{
    if (chunk <= lowWhole) return kChunkDigits - 1;
    uint64_t below = chunk - lowWhole - 1, above = chunk + topWhole;
    int32_t spare = 0;
    for (; spare < kChunkDigits - 1 && above / 10 > below / 10; ++spare) {
        above /= 10;
        below /= 10;
    }
    return spare;
}

// Shortest digits of r / s (the value times 10^18 over 10^decpt) whose
// value lies within low below it and low (or twice low when unequal) above
// it, ends included when inclusive; r is low × scaled. One long division
// gives 18 digits Q and the remainder r, and the boundaries become whole
// parts of s plus remainders. The remainder after the first j digits is
// (rest × s + r) / 10^(18-j) with rest = Q mod 10^(18-j), so the tests
// after each digit are arithmetic on rest and those whole parts; no double
// needs more than 17 digits, so they end the text within the chunk.
// Answers 1 when the interval reaches 10^decpt and -1 when it stays below
// 10^(decpt-1): the caller's decpt is then one off and nothing is written.
int32_t GenerateShortest(SBig* r, const SBig& s, SBig* low, uint64_t scaled, bool unequal, bool inclusive,
                         SNumberDigits* out)
{
    const uint64_t chunk = Big_DivRem(r, s);
    // low / s is (Q + r / s) / scaled, and r / s below 1 never carries Q
    // past a multiple of scaled: the whole part is Q / scaled.
    const uint64_t lowWhole = chunk / scaled;
    Big_SubMul(low, s, lowWhole);
    SBig doubled;
    const SBig* high = low;
    uint64_t highWhole = lowWhole;
    if (unequal) {
        doubled = *low;
        Big_ShiftLeft(&doubled, 1);
        highWhole = 2 * lowWhole + Big_DivRem(&doubled, s);
        high = &doubled;
    }
    SBig top;
    Big_Add(&top, *r, *high);
    const int32_t topVsS = Big_Compare(top, s);
    const SReach reach = {highWhole + (topVsS >= 0), topVsS >= 0 ? topVsS > 0 : top.count != 0, inclusive};
    if (reach.Reaches(chunk, kPow10[kChunkDigits])) return 1;
    if (!reach.Reaches(chunk, kPow10[kChunkDigits - 1])) return -1;

    const int32_t rVsLow = Big_Compare(*r, *low);
    WriteDigits(out->digits, chunk, kChunkDigits);
    out->count = kChunkDigits;
    const int32_t first = kChunkDigits - SpareDigits(chunk, lowWhole, reach.whole);
    uint64_t rest = chunk % kPow10[kChunkDigits - first + 1];
    for (int32_t j = first; j <= kChunkDigits; ++j) {
        const uint64_t p = kPow10[kChunkDigits - j];
        rest -= uint64_t(out->digits[j - 1] - '0') * p;
        const bool inLow = rest < lowWhole || (rest == lowWhole && (rVsLow < 0 || (inclusive && rVsLow == 0)));
        const bool inHigh = reach.Reaches(rest, p);
        if (!inLow && !inHigh) continue;
        out->count = j;
        char* last = &out->digits[j - 1];
        if (inHigh && (!inLow || NearerIsAbove(rest, p, *r, s, *last))) ++*last;
        break;
    }
    return 0;
}

// The first n digits of the value, rounded to nearest with ties to even;
// r / s is the value times 10^width over 10^decpt, width being n up to 18.
// Answers 1 or -1, writing nothing, when the quotient does not have width
// digits: the caller's decpt is then one off.
int32_t GenerateRounded(SBig* r, const SBig& s, int32_t width, int32_t n, SNumberDigits* out)
{
    const uint64_t chunk = Big_DivRem(r, s);
    if (chunk >= kPow10[width]) return 1;
    if (chunk < kPow10[width - 1]) return -1;
    WriteDigits(out->digits, chunk, width);
    out->count = width;
    while (out->count < n && r->count != 0) {
        const int32_t more = std::min(kChunkDigits, n - out->count);
        Big_Mul(r, *r, kPow10[more]);
        WriteDigits(out->digits + out->count, Big_DivRem(r, s), more);
        out->count += more;
    }
    if (r->count != 0) {
        Big_ShiftLeft(r, 1);
        const int32_t order = Big_Compare(*r, s);
        if (order > 0 || (order == 0 && (out->digits[out->count - 1] - '0') % 2 == 1)) RoundUp(out);
    }
    DropTrailingZeros(out);
    return 0;
}

// "+21", "-7" or "-07": the sign and at least minWidth digits of a decimal
// exponent. Answers the length.
int32_t WriteExponent(char* out, int32_t power, int32_t minWidth)
{
    const int32_t magnitude = power < 0 ? -power : power;
    out[0] = power < 0 ? '-' : '+';
    const int32_t width = std::max(minWidth, magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1);
    WriteSmallDigits(out + 1, uint32_t(magnitude), width);
    return 1 + width;
}

// The digits text[0..count) without an exponent, the first standing for
// 10^(decpt-1): "0.", -decpt zeros and the digits for decpt <= 0; else the
// digits with "." after the first decpt when more follow, and zeros
// appended up to the point when decpt passes them. Answers the end.
char* WritePlain(char* out, const char* text, int32_t count, int32_t decpt)
{
    if (decpt <= 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -decpt, '0');
        return std::copy(text, text + count, out);
    }
    const int32_t whole = std::min(count, decpt);
    out = std::copy(text, text + whole, out);
    out = std::fill_n(out, decpt - whole, '0');
    if (count > decpt) {
        *out++ = '.';
        out = std::copy(text + decpt, text + count, out);
    }
    return out;
}

// d1, "." and the other digits when there are more, "e" and the exponent.
char* WriteExponentForm(char* out, const char* text, int32_t count, int32_t power, int32_t minWidth)
{
    *out++ = text[0];
    if (count > 1) {
        *out++ = '.';
        out = std::copy(text + 1, text + count, out);
    }
    *out++ = 'e';
    return out + WriteExponent(out, power, minWidth);
}

// ------------------------------------------------------------ printf forms

// A finite value that is not zero, in its stored form.
struct SStored {
    bool negative;
    uint64_t mantissa;
    int32_t exponent;
};

// False for zero, the infinities and NaN.
bool DecodeFinite(double value, SStored* out)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const int32_t biased = int32_t(bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & (kHiddenBit - 1);
    out->negative = (bits >> 63) != 0;
    out->mantissa = biased == 0 ? fraction : fraction | kHiddenBit;
    out->exponent = biased == 0 ? kMinExponent : biased - 1075;
    return biased != 0x7FF && out->mantissa != 0;
}

// The value times 10^decimals rounded to a whole number, ties to even, by
// exact integer arithmetic; false when that is 2^64 or more.
bool ScaleToDecimals(const SStored& v, int32_t decimals, uint64_t* units)
{
    // Below 2^53 × 10^20 < 2^120.
    const u128 scaled = u128(v.mantissa) * kPow10Wide[size_t(decimals)];
    if (v.exponent >= 0) {
        if (v.exponent >= 64 || (scaled >> (64 - v.exponent)) != 0) return false;
        *units = uint64_t(scaled << v.exponent);
        return true;
    }
    const int32_t shift = -v.exponent;
    if (shift >= 128) {
        // Under 2^120 over 2^128: below a half.
        *units = 0;
        return true;
    }
    const u128 whole = scaled >> shift, rest = scaled - (whole << shift), half = u128(1) << (shift - 1);
    const u128 rounded = whole + (rest > half || (rest == half && (whole & 1) != 0));
    *units = uint64_t(rounded);
    return (rounded >> 64) == 0;
}

// "%.*f": the units with the point `decimals` places from the right, at
// least one digit before it.
char* WriteFixed(char* out, bool negative, uint64_t units, int32_t decimals)
{
    if (negative) *out++ = '-';
    // 10^20 is past 2^64: every unit is then a decimal.
    const uint64_t unit = decimals < kPrintfMaxPrecision ? uint64_t(kPow10Wide[size_t(decimals)]) : 0;
    const uint64_t whole = unit != 0 ? units / unit : 0;
    const int32_t wholeDigits = std::max(DigitCount(whole), 1);
    WriteDigits(out, whole, wholeDigits);
    out += wholeDigits;
    if (decimals == 0) return out;
    *out++ = '.';
    WriteDigits(out, units - whole * unit, decimals);
    return out + decimals;
}

// Bits r to r + 63 of the 192-bit number words (least significant first).
uint64_t BitsAt(const uint64_t words[3], int32_t r)
{
    const int32_t index = r / 64, bit = r % 64;
    const uint64_t low = words[index], high = index < 2 ? words[index + 1] : 0;
    return bit == 0 ? low : low >> bit | high << (64 - bit);
}

// Whether any of the 192-bit number's bits below r is set.
bool AnyBitBelow(const uint64_t words[3], int32_t r)
{
    for (int32_t i = 0; i < r / 64; ++i)
        if (words[i] != 0) return true;
    return r % 64 != 0 && (words[r / 64] & ((uint64_t(1) << (r % 64)) - 1)) != 0;
}

// The value rounded to `digits` significant digits (1 to 17), ties to even:
// *units has exactly that many digits, the first standing for 10^*power.
// The value times 10^p comes from the 127-bit power, exact for p from 0 to
// kFixedExactMax and otherwise below the truth by under 2^-69; false when
// that could move the rounding (the part past the digits within it of a
// half), or p leaves the table.
bool RoundToDigits(const SStored& v, int32_t digits, uint64_t* units, int32_t* power)
{
    constexpr uint64_t kHalf = uint64_t(1) << 63;
    int32_t first = EstimateDecimalPoint(v.mantissa, v.exponent) - 1;
    // The estimate is off by one at most; a third try means the power's
    // error put the value on the wrong side of a power of ten.
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        const int32_t p = digits - 1 - first;
        if (p < kFixedMinPower || p > kFixedMaxPower) return false;
        const u128 table = kFixedPow10.value[p - kFixedMinPower];
        const u128 low = u128(v.mantissa) * uint64_t(table);
        const u128 high = u128(v.mantissa) * uint64_t(table >> 64) + (low >> 64);
        const uint64_t words[3] = {uint64_t(low), uint64_t(high), uint64_t(high >> 64)};
        // value × 10^p = words × 2^(exponent + floor(log2 10^p) - 126).
        const int32_t shift = 126 - FloorLog2Pow10(p) - v.exponent;
        if (shift < 64 || shift > 191) return false;
        const uint64_t whole = BitsAt(words, shift), fraction = BitsAt(words, shift - 64);
        if (whole >= kPow10[digits] || whole < kPow10[digits - 1]) {
            first += whole >= kPow10[digits] ? 1 : -1;
            continue;
        }
        const bool exact = p >= 0 && p <= kFixedExactMax;
        if (!exact && fraction - (kHalf - 1) <= 1) return false;
        const bool up = fraction > kHalf || (fraction == kHalf && (AnyBitBelow(words, shift - 64) || (whole & 1) != 0));
        *units = whole + up;
        *power = first;
        if (*units == kPow10[digits]) {
            *units = kPow10[digits - 1];
            ++*power;
        }
        return true;
    }
    return false;
}

// "%.*e" with digits - 1 decimals, or for general "%.*g" with digits
// significant digits: the plain form for powers from -4 below the digit
// count, trailing zeros dropped.
char* WriteSignificant(char* out, bool negative, uint64_t units, int32_t power, int32_t digits, bool general)
{
    char text[kPrintfMaxDigits];
    WriteDigits(text, units, digits);
    int32_t count = digits;
    if (negative) *out++ = '-';
    if (!general) return WriteExponentForm(out, text, count, power, 2);
    while (count > 1 && text[count - 1] == '0') --count;
    return power >= -4 && power < digits ? WritePlain(out, text, count, power + 1)
                                         : WriteExponentForm(out, text, count, power, 2);
}

// The printf forms from machine integers, or null for what they leave to
// std::to_chars.
char* FormatPrintfFast(char* out, const SStored& v, std::chars_format format, int32_t precision)
{
    uint64_t units = 0;
    if (format == std::chars_format::fixed)
        return ScaleToDecimals(v, precision, &units) ? WriteFixed(out, v.negative, units, precision) : nullptr;
    const bool general = format == std::chars_format::general;
    if (!general && format != std::chars_format::scientific) return nullptr;
    const int32_t digits = general ? std::max(precision, 1) : precision + 1;
    int32_t power = 0;
    if (digits > kPrintfMaxDigits || !RoundToDigits(v, digits, &units, &power)) return nullptr;
    return WriteSignificant(out, v.negative, units, power, digits, general);
}

char* WriteWord(char* buffer, const char* word)
{
    const size_t length = strlen(word);
    memcpy(buffer, word, length + 1);
    return buffer + length;
}

// Number_GenerateShortestFixed's digits as whole × 10^power, whole below
// 10^18 and possibly ending in zeros.
bool ShortestFixedWhole(uint64_t mantissa, int32_t binaryExponent, uint64_t* whole, int32_t* power)
{
    const bool unequal = mantissa == kHiddenBit && binaryExponent > kMinExponent;
    const int32_t k = unequal ? FloorLog10ThreeQuartersPow2(binaryExponent) : FloorLog10Pow2(binaryExponent);
    const u128 scale = kFixedPow10.value[-k - kFixedMinPower];
    const int32_t shift = binaryExponent + FloorLog2Pow10(-k);
    const uint64_t quarters = mantissa << 2;
    const SFixed bottom = FixedProduct((quarters - 2 + unequal) << shift, scale);
    const SFixed value = FixedProduct(quarters << shift, scale);
    const SFixed top = FixedProduct((quarters + 2) << shift, scale);
    const bool exact = -k >= 0 && -k <= kFixedExactMax;
    if (!exact && (FixedIsClose(bottom, 0) || FixedIsClose(value, 0) || FixedIsClose(top, 0) ||
                   FixedIsClose(value, uint64_t(1) << 63)))
        return false;

    const bool inclusive = (mantissa & 1) == 0;
    const uint64_t below = value.whole, tens = below - below % 10;
    // A multiple of ten in the interval is the only one and the shortest.
    const bool tensIn = FixedIsAbove(tens, bottom, inclusive);
    if (tensIn || FixedIsBelow(tens + 10, top, inclusive)) {
        *whole = tensIn ? tens : tens + 10;
        *power = k;
        return true;
    }
    // Otherwise the whole numbers either side of the value, the nearer
    // when both are in, an exact tie taking the even one.
    const bool belowIn = FixedIsAbove(below, bottom, inclusive);
    const bool aboveIn = FixedIsBelow(below + 1, top, inclusive);
    const u128 half = u128(1) << 127;
    const bool up = !belowIn || (aboveIn && (value.fraction > half || (value.fraction == half && below % 2 == 1)));
    *whole = below + up;
    *power = k;
    return true;
}


// The shortest digits by machine integers alone, as whole × 10^power:
// whole values, then the fixed-point shortcut.
bool ShortestWhole(uint64_t mantissa, int32_t exponent, uint64_t* whole, int32_t* power)
{
    *power = 0;
    return IntegerWhole(mantissa, exponent, whole) || ShortestFixedWhole(mantissa, exponent, whole, power);
}

// Whether the object style writes digits with an exponent.
bool IsExponentForm(int32_t count, int32_t decpt)
{
    return decpt < -5 || decpt > count + 20;
}

// The object-style text's length, terminator excluded; null (0) when size
// is below count + 6 or the text and its terminator do not fit.
size_t LayoutLength(int32_t count, int32_t decpt, bool negative, size_t size)
{
    const int32_t magnitude = decpt > 0 ? decpt - 1 : 1 - decpt;
    size_t length = negative;
    if (IsExponentForm(count, decpt))
        length += size_t(count) + (count > 1) + 2 + (magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1);
    else if (decpt <= 0)
        length += 2 + size_t(-decpt) + size_t(count);
    else
        length += size_t(std::max(count, decpt)) + (count > decpt);
    return size < size_t(count) + 6 || length + 1 > size ? 0 : length;
}

// The object-style text of whole × 10^power (whole not 0), its digits
// written straight into place rather than through a digit string.
char* LayoutWhole(char* buffer, uint64_t whole, int32_t power, bool negative, size_t size)
{
    for (; whole % 10 == 0; whole /= 10) ++power;
    const int32_t count = DigitCount(whole), decpt = count + power;
    if (LayoutLength(count, decpt, negative, size) == 0) return nullptr;
    char* out = buffer;
    if (negative) *out++ = '-';
    if (IsExponentForm(count, decpt)) {
        // The first digit moves in front of the point.
        WriteDigits(out + 1, whole, count);
        out[0] = out[1];
        if (count > 1) out[1] = '.';
        out += count + (count > 1);
        *out++ = 'e';
        out += WriteExponent(out, decpt - 1, 1);
    } else if (decpt <= 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -decpt, '0');
        WriteDigits(out, whole, count);
        out += count;
    } else if (decpt >= count) {
        WriteDigits(out, whole, count);
        out = std::fill_n(out + count, decpt - count, '0');
    } else {
        const uint64_t unit = kPow10[count - decpt], high = whole / unit;
        WriteDigits(out, high, decpt);
        out[decpt] = '.';
        WriteDigits(out + decpt + 1, whole - high * unit, count - decpt);
        out += count + 1;
    }
    *out = 0;
    return out;
}

}  // namespace

bool Number_GenerateShortestFixed(uint64_t mantissa, int32_t binaryExponent, SNumberDigits* out)
{
    uint64_t whole = 0;
    int32_t power = 0;
    if (!ShortestFixedWhole(mantissa, binaryExponent, &whole, &power)) return false;
    SetDigits(whole, power, out);
    return true;
}

void Number_GenerateDigitsExact(uint64_t mantissa, int32_t binaryExponent, int32_t mode, int32_t n, SNumberDigits* out)
{
    const bool shortest = mode == NUMBER_MODE_SHORTEST;
    n = std::clamp(n, 1, kNumberMaxDigits);
    // Just above a power of two the lower neighbour is half as far away as
    // the upper one; counting in quarter units keeps both half-way points
    // whole.
    const bool unequal = mantissa == kHiddenBit && binaryExponent > kMinExponent;
    const int32_t shift = unequal ? 2 : 1;
    const uint64_t scaled = mantissa << shift;
    const int32_t width = shortest ? kChunkDigits : std::min(n, kChunkDigits);
    int32_t miss = 0;
    out->decpt = EstimateDecimalPoint(mantissa, binaryExponent);
    do {
        out->decpt += miss;
        SBig r, s, low;
        Scale(scaled, binaryExponent - shift, width - out->decpt, &r, &low, &s);
        miss = shortest ? GenerateShortest(&r, s, &low, scaled, unequal, (mantissa & 1) == 0, out)
                        : GenerateRounded(&r, s, width, n, out);
    } while (miss != 0);
}

void Number_GenerateDigits(uint64_t mantissa, int32_t binaryExponent, int32_t mode, int32_t n, SNumberDigits* out)
{
    uint64_t whole = 0;
    int32_t power = 0;
    if (mode == NUMBER_MODE_SHORTEST && ShortestWhole(mantissa, binaryExponent, &whole, &power))
        return SetDigits(whole, power, out);
    Number_GenerateDigitsExact(mantissa, binaryExponent, mode, n, out);
}

char* Number_LayoutDigits(char* buffer, const SNumberDigits& digits, bool negative, size_t size)
{
    const int32_t count = digits.count, decpt = digits.decpt;
    if (LayoutLength(count, decpt, negative, size) == 0) return nullptr;
    char* out = buffer;
    if (negative) *out++ = '-';
    out = IsExponentForm(count, decpt) ? WriteExponentForm(out, digits.digits, count, decpt - 1, 1)
                       : WritePlain(out, digits.digits, count, decpt);
    *out = 0;
    return out;
}

char* Number_FormatShortest(char* buffer, const double* value, int32_t n, size_t size)
{
    n = std::max(n, 0);
    if (size < size_t(n) + 10) return nullptr;
    SStored stored;
    if (!DecodeFinite(*value, &stored)) {
        const char* word = std::isnan(*value) ? "NaN" : *value == 0 ? "0" : "Infinity";
        if (stored.negative && word[0] != 'N') *buffer++ = '-';
        return WriteWord(buffer, word);
    }
    uint64_t whole = 0;
    int32_t power = 0;
    if (n == 0 && ShortestWhole(stored.mantissa, stored.exponent, &whole, &power))
        return LayoutWhole(buffer, whole, power, stored.negative, size);
    SNumberDigits digits;
    Number_GenerateDigits(stored.mantissa, stored.exponent, n == 0 ? NUMBER_MODE_SHORTEST : NUMBER_MODE_PRECISION, n,
                          &digits);
    return Number_LayoutDigits(buffer, digits, stored.negative, size);
}

char* Number_FormatPrintf(char* buffer, size_t size, double value, std::chars_format format, int32_t precision)
{
    SStored stored;
    if (size >= kPrintfFastSize && precision >= 0 && precision <= kPrintfMaxPrecision && DecodeFinite(value, &stored)) {
        char* end = FormatPrintfFast(buffer, stored, format, precision);
        if (end != nullptr) return end;
    }
    const std::to_chars_result written = std::to_chars(buffer, buffer + size, value, format, precision);
    return written.ec == std::errc() ? written.ptr : nullptr;
}

char* Number_AppendNanPayload(char* buffer, size_t size, const uint32_t* words, int32_t wordCount)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // The payload's digits, most significant first, leading zeros dropped
    // (a zero payload keeps one digit).
    char digits[kNumberMaxDigits];
    size_t count = 0;
    for (int32_t w = wordCount - 1; w >= 0; --w)
        for (int32_t shift = 28; shift >= 0; shift -= 4) {
            const uint32_t digit = (words[w] >> shift) & 15;
            if (count != 0 || digit != 0) digits[count++] = kHex[digit];
            if (count == sizeof digits) return nullptr;
        }
    if (count == 0) digits[count++] = '0';
    if (size < count + 3) return nullptr;
    *buffer++ = '(';
    buffer = std::copy(digits, digits + count, buffer);
    *buffer++ = ')';
    *buffer = 0;
    return buffer;
}
