// The inline half of the textured-quad writers (Graphics/Graphics_Texture.h):
// the sine and cosine every turned quad takes, and the one page-entry quad
// that nearly every sprite frame becomes, written straight into the batch
// by a caller that has already found the entry's page.
//
// Main thread only, as the writers.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "Graphics/Graphics_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Support/RunSwitches.h"

// shader_enable_corner_id's switch (Texture_SetCornerIds).
extern bool Texture_CornerIdsOn;

// Quads turned by less than this (radians, absolute) take their offsets
// as they are, without sine and cosine.
constexpr float kTextureRotationThreshold = 0.001f;

// ------------------------------------------------------- sine and cosine ---

// Beyond this many radians (and for infinities and NaN) the sine and
// cosine come from the C library.
constexpr float kTextureSinCosReach = 10000.0f;

// Out of line: |radians| beyond kTextureSinCosReach.
void Texture_SinCosFar(float radians, float* sine, float* cosine);

namespace TextureQuadDetail {

using F2 = float __attribute__((vector_size(8)));
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));
using I2 = int64_t __attribute__((vector_size(16)));
using S8 = int16_t __attribute__((vector_size(16)));

// The polynomials of the remaining quarter turn y (|y| <= pi/4 + a
// little), z = y^2: sin y = y + y z P(z) and cos y = (1 - z/2) + z^2 R(z),
// P and R of degree 5, their terms fitted to the quarter turn (least
// greatest error) rather than Taylor's. Each row holds one pair of terms
// for the two lanes of the result; the even set computes {P, R}, the odd
// set {R, P}.
struct SQuarterPolynomials {
    D2 low[3], high[3];  // a[i] = low[i] + high[i] z: terms 2i and 2i + 1
};
inline constexpr double kSinTerms[6] = {-1.66666666666666324348e-01, 8.33333333332248946124e-03,
                                        -1.98412698298579493134e-04, 2.75573137070700676789e-06,
                                        -2.50507602534068634195e-08, 1.58969099521155010221e-10};
inline constexpr double kCosTerms[6] = {4.16666666666666019037e-02,  -1.38888888888741095749e-03,
                                        2.48015872894767294178e-05,  -2.75573143513906633035e-07,
                                        2.08757232129817482790e-09,  -1.13596475577881948265e-11};
constexpr SQuarterPolynomials QuarterPolynomials(bool odd)
{
    const double* first = odd ? kCosTerms : kSinTerms;
    const double* second = odd ? kSinTerms : kCosTerms;
    SQuarterPolynomials out{};
    for (int32_t i = 0; i < 3; ++i) {
        out.low[i] = D2{first[2 * i], second[2 * i]};
        out.high[i] = D2{first[2 * i + 1], second[2 * i + 1]};
    }
    return out;
}
alignas(16) inline constexpr SQuarterPolynomials kQuarterPolynomials[2] = {QuarterPolynomials(false),
                                                                           QuarterPolynomials(true)};

// sin and cos of y + q pi/2 are {S, C}, {C, -S}, {-S, -C}, {-C, S} for
// q = 0..3, where S and C are sin y and cos y. The sine term's factor
// (y or y z) goes to each lane times sine[q], the cosine term's (1 - z/2
// or z^2) times cosine[q]: 0 or +-1 each, so the products and sums are
// exact.
struct SQuarterLanes {
    D2 sine, cosine;
};
alignas(16) inline constexpr SQuarterLanes kQuarterLanes[4] = {
    {{1.0, 0.0}, {0.0, 1.0}}, {{0.0, -1.0}, {1.0, 0.0}}, {{-1.0, 0.0}, {0.0, -1.0}}, {{0.0, 1.0}, {-1.0, 0.0}}};

#if defined(__x86_64__) || defined(__i386__)
// a x b + c lane by lane, rounded once. Not always_inline: built for fused
// multiply-add, it is taken into the copies built for it (one instruction,
// so always inlined there) and never into others.
[[gnu::target("fma")]] inline D2 FusedMulAdd(D2 a, D2 b, D2 c)
{
    return D2(_mm_fmadd_pd(__m128d(a), __m128d(b), __m128d(c)));
}
#else
inline D2 FusedMulAdd(D2 a, D2 b, D2 c)
{
    return D2{__builtin_fma(a[0], b[0], c[0]), __builtin_fma(a[1], b[1], c[1])};
}
#endif

// a x b + c lane by lane: rounded once when kFused (only inside code built
// for fused multiply-add, see Texture_FusedMultiplyAdd), else twice.
template <bool kFused>
[[gnu::always_inline]] inline D2 MulAdd(D2 a, D2 b, D2 c)
{
    if constexpr (kFused)
        return FusedMulAdd(a, b, c);
    else
        return a * b + c;
}

// The rest y = t - n pi/2 of an angle t after its nearest whole number n
// of quarter turns, and that number's quarter, n mod 4.
struct SQuarterRest {
    double y;
    uint32_t quarter;
};

// n from t x 2/pi rounded, then y against pi/2 in two parts. Plain: a
// 33-bit head, so that n x head is exact, and the rest. kFused: both parts
// full doubles, t - n x head exact in one rounding (|t - n x head| < 1 is
// a multiple of 2^-52), the rest taken in the same step as its product.
template <bool kFused>
[[gnu::always_inline]] inline SQuarterRest QuarterRest(float radians)
{
    const double t = radians;
    // Adding 1.5 x 2^52 rounds to an integer held in the low mantissa bits.
    constexpr double kShifter = 0x1.8p52;
    constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
    const double shifted = kFused ? __builtin_fma(t, kTwoOverPi, kShifter) : t * kTwoOverPi + kShifter;
    uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const double n = shifted - kShifter;
    if constexpr (kFused)
        return {__builtin_fma(-n, 0x1.1a62633145c07p-54, __builtin_fma(-n, 0x1.921fb54442d18p+0, t)),
                uint32_t(bits) & 3u};
    else
        return {(t - n * 1.57079632673412561417e+00) - n * 6.07710050650619224932e-11, uint32_t(bits) & 3u};
}

// {a, b, 0, 0} of doubles {a, b}, each rounded once.
[[gnu::always_inline]] inline F4 RoundToFloats(D2 v)
{
#if defined(__SSE2__)
    return F4(_mm_cvtpd_ps(__m128d(v)));
#else
    const F2 pair = __builtin_convertvector(v, F2);
    return F4{pair[0], pair[1], 0.0f, 0.0f};
#endif
}

constexpr uint32_t kSignBit = 0x80000000u;

// The rows of a turn by r: {cos r, -sin r, cos r, -sin r} and
// {sin r, cos r, sin r, cos r}, so that corner (dx, dy) goes to
// (x, y) + first x dx + second x dy lane by lane.
struct STurnRows {
    F4 first, second;
};

// {sin r, cos r, 0, 0} rounded to float for 2^-12 <= |r| <=
// kTextureSinCosReach: polynomials of the rest y after the quarter turns,
// their terms in pairs (Estrin's order), so that the chain of dependent
// operations is three steps long rather than six. Each lane takes its
// function of the quarter straight from the polynomials (swapped lanes and
// negated terms, both exact), so that nothing waits on the quarter after
// them.
[[gnu::always_inline]] inline F4 ReducedSinCos(float radians)
{
    const auto [y, quarter] = QuarterRest<false>(radians);
    const double z = y * y;
    const SQuarterPolynomials& c = kQuarterPolynomials[quarter & 1u];
    const D2 z1 = {z, z};
    const D2 z2 = z1 * z1;
    const D2 z4 = z2 * z2;
    const D2 a0 = MulAdd<false>(c.high[0], z1, c.low[0]);
    const D2 a1 = MulAdd<false>(c.high[1], z1, c.low[1]);
    const D2 a2 = MulAdd<false>(c.high[2], z1, c.low[2]);
    const D2 p = MulAdd<false>(a2, z4, MulAdd<false>(a1, z2, a0));
    // sin lane y + (y z) p, cos lane (1 - z/2) + z^2 p.
    const double yz = y * z;
    const double head = 1.0 - 0.5 * z;  // z/2 is exact
    const SQuarterLanes& lanes = kQuarterLanes[quarter];
    const D2 scale = D2{yz, yz} * lanes.sine + z2 * lanes.cosine;
    const D2 base = D2{y, y} * lanes.sine + D2{head, head} * lanes.cosine;
    return RoundToFloats(MulAdd<false>(scale, p, base));
}

// The rows of each quarter turn q from the floats {S, C, 0, 0} of the rest
// y: the lanes picked (vpermilps controls), then their sign bits flipped.
// sin and cos of y + q pi/2 are {S, C}, {C, -S}, {-S, -C}, {-C, S}.
struct SQuarterRows {
    I4 firstPick, firstSign, secondPick, secondSign;
};
constexpr int32_t kLaneSign = INT32_MIN;
alignas(64) inline constexpr SQuarterRows kQuarterRows[4] = {
    {{1, 0, 1, 0}, {0, kLaneSign, 0, kLaneSign}, {0, 1, 0, 1}, {0, 0, 0, 0}},
    {{0, 1, 0, 1}, {kLaneSign, kLaneSign, kLaneSign, kLaneSign}, {1, 0, 1, 0}, {0, kLaneSign, 0, kLaneSign}},
    {{1, 0, 1, 0}, {kLaneSign, 0, kLaneSign, 0}, {0, 1, 0, 1}, {kLaneSign, kLaneSign, kLaneSign, kLaneSign}},
    {{0, 1, 0, 1}, {0, 0, 0, 0}, {1, 0, 1, 0}, {kLaneSign, 0, kLaneSign, 0}}};

#if defined(__x86_64__) || defined(__i386__)
// Lane picks[i] & 3 of v in lane i. Not always_inline, as FusedMulAdd:
// taken only into the copies built for fused multiply-add, whose
// instruction set includes this one.
[[gnu::target("avx")]] inline F4 PickLanes(F4 v, I4 picks)
{
    return F4(_mm_permutevar_ps(__m128(v), __m128i(picks)));
}
#else
inline F4 PickLanes(F4 v, I4 picks)
{
    return F4{v[picks[0] & 3], v[picks[1] & 3], v[picks[2] & 3], v[picks[3] & 3]};
}
#endif

// The rows by fused multiply-add (only inside code built for it): {S, C}
// as above, every a x b + c in one rounding, with z and its powers in
// both lanes from the start; then rounded to float, and only then turned
// by the quarter through kQuarterRows, whose swaps and sign flips commute
// with rounding to nearest. The chain from the angle to the rows is the
// reduction, five multiply-adds deep, the conversion and one pick.
[[gnu::always_inline]] inline STurnRows FusedTurnRows(float radians)
{
    const auto [y, quarter] = QuarterRest<true>(radians);
    const SQuarterPolynomials& c = kQuarterPolynomials[0];
    const D2 yy = {y, y};
    const D2 z1 = yy * yy;
    const D2 z2 = z1 * z1;
    const D2 z4 = z2 * z2;
    const D2 a0 = FusedMulAdd(c.high[0], z1, c.low[0]);
    const D2 a1 = FusedMulAdd(c.high[1], z1, c.low[1]);
    const D2 a2 = FusedMulAdd(c.high[2], z1, c.low[2]);
    const D2 p = FusedMulAdd(a2, z4, FusedMulAdd(a1, z2, a0));
    // {S, C} = {y, 1 - z/2} + {y z, z^2} p; -0 x z + y is y for every y,
    // and z/2 is exact.
    const D2 factor = __builtin_shufflevector(yy, z1, 0, 3) * z1;
    const D2 base = FusedMulAdd(D2{-0.0, -0.5}, z1, __builtin_shufflevector(yy, D2{1.0, 1.0}, 0, 3));
    const F4 sinCos = RoundToFloats(FusedMulAdd(factor, p, base));
    const SQuarterRows& rows = kQuarterRows[quarter];
    return {F4(I4(PickLanes(sinCos, rows.firstPick)) ^ rows.firstSign),
            F4(I4(PickLanes(sinCos, rows.secondPick)) ^ rows.secondSign)};
}

// The rows of a turn by r for 2^-12 <= |r| <= kTextureSinCosReach, in
// either form; both give the same floats (checked for every float in
// reach).
template <bool kFused>
[[gnu::always_inline]] inline STurnRows TurnRows(float radians)
{
    if constexpr (kFused) {
        return FusedTurnRows(radians);
    } else {
        const F4 sinCos = ReducedSinCos(radians);
        const I4 flip = {0, int32_t(kSignBit), 0, int32_t(kSignBit)};
        return {F4(I4(__builtin_shufflevector(sinCos, sinCos, 1, 0, 1, 0)) ^ flip),
                __builtin_shufflevector(sinCos, sinCos, 0, 1, 0, 1)};
    }
}

// Texture_SinCos below, in either form.
template <bool kFused>
[[gnu::always_inline]] inline void SinCos(float radians, float* sine, float* cosine)
{
    const float magnitude = std::fabs(radians);
    if (!(magnitude <= kTextureSinCosReach)) [[unlikely]] {
        Texture_SinCosFar(radians, sine, cosine);
        return;
    }
    // Below 2^-12, sin r and cos r round to r and 1 (and the sign of a
    // zero is kept).
    if (magnitude < 0x1p-12f) [[unlikely]] {
        *sine = radians;
        *cosine = 1.0f;
        return;
    }
    F4 sinCos;
    if constexpr (kFused)
        sinCos = FusedTurnRows(radians).second;
    else
        sinCos = ReducedSinCos(radians);
    *sine = sinCos[0];
    *cosine = sinCos[1];
}

} // namespace TextureQuadDetail

// Whether this processor (and its system) runs fused multiply-add: found
// once when the program starts. Where it does, the sprite drawing path is
// taken in a copy built for it (Sprite/Sprite_Draw.cpp), whose sine and
// cosine are shorter chains with the same results.
extern const bool Texture_FusedMultiplyAdd;
// Whether that copy is taken: Texture_FusedMultiplyAdd unless turned off
// (Texture_SetFusedPath).
extern bool Texture_FusedPathOn;

// sin and cos of a float angle in radians, each the double-precision value
// rounded once to float, as float(std::sin(double(radians))) gives it:
// the quarter turns are taken out in double precision against pi/2 in two
// parts, then polynomials to the 13th and 14th power serve the rest. For
// every float up to kTextureSinCosReach (all of them, checked one by one)
// the results equal the C library's double sine and cosine rounded to
// float.
[[gnu::always_inline]] inline void Texture_SinCos(float radians, float* sine, float* cosine)
{
    TextureQuadDetail::SinCos<false>(radians, sine, cosine);
}
// The same values by fused multiply-add. Only where
// Texture_FusedMultiplyAdd.
void Texture_SinCosFused(float radians, float* sine, float* cosine);

// ------------------------------------------------ one page-entry quad ---

// Whether (x, y) lies within `reach` of the world view bounds, given in
// their cull form (SWorldViewBounds::cull, {left, top, -right, -bottom}):
// left - x, top - y, x - right and y - bottom all at most reach (a NaN
// anywhere reaches nothing). One four-lane comparison.
[[gnu::always_inline]] inline bool Texture_WithinCull(const float (&cull)[4], float x, float y, float reach)
{
    using namespace TextureQuadDetail;
    F4 edges;
    std::memcpy(&edges, cull, sizeof edges);
    const I4 flip = {0, 0, int32_t(kSignBit), int32_t(kSignBit)};
    const F4 at = F4(I4(F4{x, y, x, y}) ^ flip);  // {x, y, -x, -y}
    const I4 within = edges - at <= F4{reach, reach, reach, reach};
#if defined(__SSE2__)
    return _mm_movemask_ps(__m128(within)) == 0xF;
#else
    uint64_t lanes;
    std::memcpy(&lanes, &within, sizeof lanes);
    uint64_t high;
    std::memcpy(&high, reinterpret_cast<const uint8_t*>(&within) + 8, sizeof high);
    return (lanes & high) == ~uint64_t(0);
#endif
}

// A camera that is not 2D (newer format) shows more than the view
// rectangle says, so nothing may be culled against it.
[[gnu::always_inline]] inline bool Texture_SeenThroughCamera()
{
    if (!Run_NewFormat) return false;
    const bool* is2D = Texture_ActiveCameraIs2D;
    return is2D != nullptr && !*is2D;
}

// A crop size of 0 would make a page entry draw nothing; it draws one pixel.
[[gnu::always_inline]] inline void Texture_MendEmptyCrop(ZQTPageEntry* entry)
{
    if (entry->cropWidth == 0) [[unlikely]] entry->cropWidth = 1;
    if (entry->cropHeight == 0) [[unlikely]] entry->cropHeight = 1;
}

// The page of a page entry; null for a null entry or one naming no texture
// (the check of Texture_GetEntry).
[[gnu::always_inline]] inline TextureEntry* Texture_PageOfEntry(const ZQTPageEntry* entry)
{
    if (entry == nullptr) return nullptr;
    // A negative id is past any count as unsigned (counts are never negative).
    const uint32_t id = uint32_t(int32_t(entry->textureId));
    if (id >= uint32_t(Texture_Table.count)) return nullptr;
    TextureEntry* page = Texture_Table.entries[id];
    return page->used ? page : nullptr;
}

// trunc(alpha x 255) into 0..255; NaN is 0. Alpha 1, nearly every draw,
// by its bits; others clamped before the conversion, without a branch.
[[gnu::always_inline]] inline uint32_t Texture_AlphaTruncated(float alpha)
{
    if (std::bit_cast<uint32_t>(alpha) == std::bit_cast<uint32_t>(1.0f)) [[likely]]
        return 255;
    const float scaled = alpha * 255.0f;
    const float low = scaled > 0.0f ? scaled : 0.0f;
    return uint32_t(int32_t(low < 255.0f ? low : 255.0f));
}

namespace TextureQuadDetail {

// Lanes 2 half .. 2 half + 1 of v stored as 8 bytes at `to`.
[[gnu::always_inline]] inline void StorePair(uint8_t* to, F4 v, int32_t half)
{
#if defined(__SSE2__)
    if (half == 0)
        _mm_storel_pi(reinterpret_cast<__m64*>(to), __m128(v));
    else
        _mm_storeh_pi(reinterpret_cast<__m64*>(to), __m128(v));
#else
    std::memcpy(to, reinterpret_cast<const float*>(&v) + 2 * half, 2 * sizeof(float));
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// Four int16 from `from` sign-extended in one step. Not always_inline, as
// FusedMulAdd: taken only into the copies built for fused multiply-add,
// whose instruction set includes this one.
[[gnu::target("sse4.1")]] inline I4 WidenFour(const void* from)
{
    return I4(_mm_cvtepi16_epi32(_mm_loadl_epi64(static_cast<const __m128i*>(from))));
}
#endif

// Page-entry fields 4 half .. 4 half + 3 as 32-bit lanes. kFused: only
// inside code built for fused multiply-add.
template <bool kFused>
[[gnu::always_inline]] inline I4 WidenFields(const ZQTPageEntry* entry, int32_t half)
{
    static_assert(offsetof(ZQTPageEntry, xOffset) == 4 * sizeof(int16_t), "the rectangle, then the crop");
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (kFused) return WidenFour(half == 0 ? &entry->x : &entry->xOffset);
#endif
    // Each field twice in a 32-bit lane, shifted down: sign-extended.
    S8 fields;
    std::memcpy(&fields, entry, sizeof fields);
    if (half == 0) return I4(__builtin_shufflevector(fields, fields, 0, 0, 1, 1, 2, 2, 3, 3)) >> 16;
    return I4(__builtin_shufflevector(fields, fields, 4, 4, 5, 5, 6, 6, 7, 7)) >> 16;
}

// How WriteEntryExt turns its quad: by its angle, not at all (the caller
// found |angle| below kTextureRotationThreshold), or by the rows the
// caller took from TurnRows for it (|angle| from the threshold up to
// kTextureSinCosReach), so that the sine and cosine, the longest chain of
// the quad, can start before anything else is known. The quad is the
// same in all three.
enum class ETextureTurn { kByAngle, kNone, kGiven };

// The quad of Texture_WriteEntryExt below. kInPlace: written only where
// the batch takes it in place (Batch_TryTexturedQuad) and the angle needs
// no library sine; false, with nothing written, otherwise. Else reserved
// in any case (true). The quad is reserved before it is placed, so only
// the arguments live across the batch's slow path. kFused: the sine and
// cosine by fused multiply-add (ReducedSinCos).
template <bool kInPlace, bool kFused, ETextureTurn kTurn = ETextureTurn::kByAngle>
[[gnu::always_inline]] inline bool WriteEntryExt(ZQTPageEntry* entry, const TextureEntry* page, uint32_t colour,
                                                 F4 origin, float x, float y, float xscale, float yscale,
                                                 float angle, float alpha, const STurnRows* rows = nullptr)
{
    // Non-negative floats order as their bits do, and a NaN's bits lie
    // above infinity's: near below the threshold, far beyond reach or NaN.
    const uint32_t magnitude = std::bit_cast<uint32_t>(angle) & ~kSignBit;
    const bool near = kTurn == ETextureTurn::kNone ||
                      (kTurn == ETextureTurn::kByAngle &&
                       magnitude < std::bit_cast<uint32_t>(kTextureRotationThreshold));
    const bool far =
        kTurn == ETextureTurn::kByAngle && magnitude > std::bit_cast<uint32_t>(kTextureSinCosReach);
    SBatchVertex* out;
    if constexpr (kInPlace) {
        if (far) [[unlikely]] return false;
        out = Batch_TryTexturedQuad(page->texture);
        if (out == nullptr) [[unlikely]] return false;
    } else {
        out = Batch_AllocTexturedQuad(page->texture);
        if (out == nullptr) [[unlikely]] return true;
    }
    Texture_MendEmptyCrop(entry);
    // {x, y, width, height} and {x offset, y offset, crop width, crop
    // height}.
    const I4 rect = WidenFields<kFused>(entry, 0);
    const F4 crop = __builtin_convertvector(WidenFields<kFused>(entry, 1), F4);
    // {left, top, right, bottom}: -(origin - offset) x scale and
    // (crop size - (origin - offset)) x scale; -0 + v is v for every v.
    const F4 scale = {xscale, yscale, xscale, yscale};
    const F4 shift = origin - __builtin_shufflevector(crop, crop, 0, 1, 0, 1);
    const F4 size = {-0.0f, -0.0f, crop[2], crop[3]};
    const F4 edges = (size + -shift) * scale;
    const F4 at = {x, y, x, y};
    F4 p, q;  // {x0, y0, x1, y1} (TL, TR) and {x2, y2, x3, y3} (BR, BL)
    if (near) {
        p = at + __builtin_shufflevector(edges, edges, 0, 1, 2, 1);
        q = at + __builtin_shufflevector(edges, edges, 2, 3, 0, 3);
    } else {
        STurnRows turn;
        if constexpr (kTurn == ETextureTurn::kGiven) {
            turn = *rows;
        } else if (!kInPlace && far) [[unlikely]] {
            float s, c;
            Texture_SinCosFar(angle, &s, &c);
            turn = {F4{c, -s, c, -s}, F4{s, c, s, c}};
        } else {
            turn = TurnRows<kFused>(angle);
        }
        // p = at + first x {l, l, r, r} + second x {t, t, t, t} and q =
        // at + first x {r, r, l, l} + second x {b, b, b, b}: two products
        // give all four, their halves swapped or repeated.
        const F4 across = turn.first * __builtin_shufflevector(edges, edges, 0, 0, 2, 2);
        const F4 down = turn.second * __builtin_shufflevector(edges, edges, 1, 1, 3, 3);
        p = (at + across) + __builtin_shufflevector(down, down, 0, 1, 0, 1);
        q = (at + __builtin_shufflevector(across, across, 2, 3, 0, 1)) + __builtin_shufflevector(down, down, 2, 3, 2, 3);
    }
    // {left u, top v, right u, bottom v}.
    const I4 corners = rect + __builtin_shufflevector(I4{}, rect, 0, 1, 4, 5);  // {x, y, x + w, y + h}
    F2 scales;  // {u scale, v scale}
    static_assert(offsetof(TextureEntry, vScale) == offsetof(TextureEntry, uScale) + sizeof(float));
    std::memcpy(&scales, &page->uScale, sizeof scales);
    const F4 uv = __builtin_convertvector(corners, F4) * __builtin_shufflevector(scales, scales, 0, 1, 0, 1);
    const uint32_t word = (colour & 0xFFFFFFu) | Texture_AlphaTruncated(alpha) << 24;
    float wordBits;
    std::memcpy(&wordBits, &word, sizeof wordBits);
    const float z = CurrentDrawDepth;
    const F4 zc = {z, wordBits, z, wordBits};
    // Each vertex as three pairs {x, y}, {z, colour}, {u, v}: eighteen
    // 8-byte stores straight from the halves of p, q, zc, uv and uv turned
    // round, so that no pair is shuffled into place.
    const F4 uvOther = __builtin_shufflevector(uv, uv, 2, 1, 0, 3);  // {uR, vT, uL, vB}
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
    const auto vertex = [bytes, zc](int32_t slot, F4 xy, int32_t xyHalf, F4 texel, int32_t texelHalf) {
        StorePair(bytes + 24 * slot, xy, xyHalf);
        StorePair(bytes + 24 * slot + 8, zc, 0);
        StorePair(bytes + 24 * slot + 16, texel, texelHalf);
    };
    vertex(0, p, 0, uv, 0);       // TL
    vertex(1, p, 1, uvOther, 0);  // TR
    vertex(2, q, 0, uv, 1);       // BR
    vertex(3, q, 0, uv, 1);       // BR
    vertex(4, q, 1, uvOther, 1);  // BL
    vertex(5, p, 0, uv, 0);       // TL
    static_assert(sizeof(SBatchVertex) == 24 && offsetof(SBatchVertex, z) == 8 && offsetof(SBatchVertex, u) == 16,
                  "a vertex is three pairs");
    if (Texture_CornerIdsOn) [[unlikely]] {
        const uint32_t w = word & 0xFFFEFFFEu;
        constexpr uint32_t kSlotIds[6] = {0, 0x1, 0x10000, 0x10000, 0x10001, 0};
        for (int32_t slot = 0; slot < 6; ++slot) out[slot].colour = w | kSlotIds[slot];
    }
    return true;
}

} // namespace TextureQuadDetail

// Texture_DrawEntryExt's quad for an entry whose page is known (from
// Texture_PageOfEntry): the crop rectangle placed by the origin (xorigin,
// yorigin) at (x, y), scaled, and turned by `angle` radians about (x, y),
// as six vertices TL, TR, BR, BR, BL, TL of one colour word (with corner
// ids on, each slot's id in the low bits of red and blue). Corners and
// vertices are built four lanes at a time.
[[gnu::always_inline]] inline void Texture_WriteEntryExt(ZQTPageEntry* entry, const TextureEntry* page,
                                                         uint32_t colour, float xorigin, float yorigin, float x,
                                                         float y, float xscale, float yscale, float angle,
                                                         float alpha)
{
    TextureQuadDetail::WriteEntryExt<false, false>(entry, page, colour,
                                                   TextureQuadDetail::F4{xorigin, yorigin, xorigin, yorigin}, x, y,
                                                   xscale, yscale, angle, alpha);
}

// An origin as the lanes {xorigin, yorigin, xorigin, yorigin}.
using TextureOriginLanes = TextureQuadDetail::F4;

// The same quad, written only where that takes no call: the batch takes it
// in place and |angle| is within kTextureSinCosReach. False, with nothing
// written and nothing changed, where Texture_WriteEntryExt is needed.
// kFused only inside code built for fused multiply-add; the quad is the
// same either way. kTurn kNone: the caller found |angle| below
// kTextureRotationThreshold; kGiven: rows holds TurnRows<kFused>(angle)
// for an angle from the threshold up to kTextureSinCosReach.
template <bool kFused = false, TextureQuadDetail::ETextureTurn kTurn = TextureQuadDetail::ETextureTurn::kByAngle>
[[gnu::always_inline]] inline bool Texture_TryWriteEntryExt(ZQTPageEntry* entry, const TextureEntry* page,
                                                            uint32_t colour, TextureOriginLanes origin, float x,
                                                            float y, float xscale, float yscale, float angle,
                                                            float alpha,
                                                            const TextureQuadDetail::STurnRows* rows = nullptr)
{
    return TextureQuadDetail::WriteEntryExt<true, kFused, kTurn>(entry, page, colour, origin, x, y, xscale, yscale,
                                                                 angle, alpha, rows);
}
