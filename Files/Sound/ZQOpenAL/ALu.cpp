#include "Sound/ZQOpenAL/ALu.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Sound/ZQOpenAL/ALc_Internal.h"

std::atomic<int64_t> LastMixTime{0};

namespace {

constexpr float kPi = 3.14159265358979f;
// The largest resampling step: n x step + fraction must stay inside 32 bits
// for one frame, so the step leaves room for a whole fraction.
constexpr int64_t kMaxStep = 0x7FFFFFFF - kFractionMask;
constexpr float kRampEpsilon = 1.1920929e-7f;
// A channel gain at or below this adds nothing.
constexpr float kSilentGain = 0.001f;

// A float block whose first float starts a cache line: the wide mix loops
// read and write 32 bytes at a time from its start, and a start 16 bytes
// into a line splits every other access across two lines, so the same mix
// ran slower or faster by where the heap happened to put its blocks.
// `block` is the manager's, `data` the aligned start inside it.
constexpr uintptr_t kMixAlignment = 64;

struct SMixFloats {
    void* block = nullptr;
    float* data = nullptr;
    int64_t capacity = 0;
};

// Grown to the largest block (and source channel count) asked for, never
// shrunk; only the mixer touches them, under the context lock.
SMixFloats ALu_MixFloats;
SMixFloats ALu_ScratchFloats;

// ------------------------------------------------------ configuration ---
// The configuration store of this system has no entries: every question is
// answered with its default.
const char* AL_ConfigString(const char* /*block*/, const char* /*key*/, const char* fallback)
{
    return fallback;
}

// ----------------------------------------------------- speaker set-up ---
float ALu_RowAngle(int32_t pos)
{
    const int32_t quadrant = pos >> 7;
    const float base[4] = {0.0f, kPi / 2, -kPi, -kPi / 2};
    const float inQuadrant = float(pos & 127);
    return base[quadrant] + std::atan(inQuadrant / (128.0f - inQuadrant));
}

void ALu_FillPanningRow(ALCdevice* device, const float* angles, float* row, float theta)
{
    const int32_t last = device->speakerCount - 1;
    for (int32_t s = 0; s < last; ++s) {
        if (angles[s] <= theta && theta < angles[s + 1]) {
            const float alpha = (kPi / 2) * (theta - angles[s]) / (angles[s + 1] - angles[s]);
            row[device->speakerToChannel[s]] = std::cos(alpha);
            row[device->speakerToChannel[s + 1]] = std::sin(alpha);
            return;
        }
    }
    // Between the last speaker and the first, across the back.
    if (theta < angles[0]) theta += 2 * kPi;
    const float alpha = (kPi / 2) * (theta - angles[last]) / (2 * kPi + angles[0] - angles[last]);
    row[device->speakerToChannel[last]] = std::cos(alpha);
    row[device->speakerToChannel[0]] = std::sin(alpha);
}

// ------------------------------------------------------------ sources ---
float ALu_Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void ALu_Normalise(float* v)
{
    const float length = std::sqrt(ALu_Dot(v, v));
    if (length > 0.0f)
        for (int32_t i = 0; i < 3; ++i) v[i] /= length;
}

// v expressed in the listener's axes (right, up, -at).
void ALu_ToListener(const float* right, const float* up, const float* at, float* v)
{
    const float x = ALu_Dot(v, right), y = ALu_Dot(v, up), z = -ALu_Dot(v, at);
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// The listener's axes (right, up, at; normalised), its velocity in them and
// the share of each speaker in undirected sound (1 / sqrt(speakers)): the
// same for every source of a block, so worked out once a block.
struct SListenerFrame {
    float right[3], up[3], at[3];
    float velocity[3];
    float ambientScale;
    // The listener does not move and its axes are numbers: a still source
    // then needs no velocities in the listener's axes.
    bool still;
};

// A source's vector as the listener hears it: a world vector in the
// listener's axes, a listener-relative one as it is.
void ALu_SourceVector(const ALsource* source, const SListenerFrame& listener, const float* v, float* out)
{
    std::copy(v, v + 3, out);
    if (!source->relative) ALu_ToListener(listener.right, listener.up, listener.at, out);
}

[[gnu::always_inline]] inline float ALu_Attenuation(const ALsource* source, float distance)
{
    const float ref = source->referenceDistance, max = source->maxDistance, r = source->rolloffFactor;
    const float clamped = std::min(std::max(distance, ref), max);
    auto inverse = [&](float d) {
        if (ref <= 0.0f) return 1.0f;
        const float den = ref + r * (d - ref);
        return den > 0.0f ? ref / den : 1.0f;
    };
    auto linear = [&](float d) { return ref != max ? 1.0f - r * (std::min(d, max) - ref) / (max - ref) : 1.0f; };
    auto exponent = [&](float d) { return ref > 0.0f && d > 0.0f ? std::pow(d / ref, -r) : 1.0f; };
    switch (source->distanceModel) {
    case AL_INVERSE_DISTANCE: return inverse(distance);
    case AL_INVERSE_DISTANCE_CLAMPED: return ref > 0.0f && ref <= max ? inverse(clamped) : 1.0f;
    case AL_LINEAR_DISTANCE: return linear(distance);
    case AL_LINEAR_DISTANCE_CLAMPED: return ref <= max ? linear(clamped) : 1.0f;
    case AL_EXPONENT_DISTANCE: return exponent(distance);
    case AL_EXPONENT_DISTANCE_CLAMPED: return ref <= max ? exponent(clamped) : 1.0f;
    default: return 1.0f;
    }
}

// A cone whose inner and outer angles meet has no fade between them: the
// boundary counts as inside, where the old division gave no number. A cone
// with both angles past the widest angle two directions can make (the
// creation values, 360) is the whole sphere and needs neither the source's
// direction nor an arc cosine.
[[gnu::always_inline]] inline float ALu_ConeGain(const ALsource* source, const SListenerFrame& listener,
                                                 const float* toListener)
{
    static const float widest = std::acos(-1.0f) * 57.295776f;
    if (source->coneInnerAngle > widest && source->coneOuterAngle > widest) return 1.0f;
    float direction[3];
    ALu_SourceVector(source, listener, source->direction, direction);
    ALu_Normalise(direction);
    const float cosine = std::clamp(ALu_Dot(direction, toListener), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * 57.295776f;
    const float inner = source->coneInnerAngle, outer = source->coneOuterAngle;
    if (angle >= inner && angle <= outer)
        return outer > inner ? 1.0f + (source->coneOuterGain - 1.0f) * (angle - inner) / (outer - inner) : 1.0f;
    return angle > outer ? source->coneOuterGain : 1.0f;
}

// Without a Doppler factor the velocities are not needed.
[[gnu::always_inline]] inline float ALu_DopplerPitch(const ALsource* source, const SListenerFrame& listener,
                                                     const ALCcontext* context, const float* toListener)
{
    const float factor = source->dopplerFactor * context->dopplerFactor;
    if (factor == 0.0f) return source->pitch;
    const float sound = context->speedOfSound * context->dopplerVelocity;
    const float limit = sound / factor;
    // Neither side moving: both speeds along the line between them are
    // zeros (of either sign), which leave the sound's speed as it is on
    // both sides of the ratio, so the velocities need not be turned into
    // the listener's axes. Only with numbers everywhere: a speed that is
    // not a number, or a limit at or below zero, goes the long way.
    const float* v = source->velocity;
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && (source->relative || listener.still) && limit > 0.0f &&
        std::isfinite(factor) && std::isfinite(toListener[0] + toListener[1] + toListener[2]))
        return source->pitch * sound / sound;
    float velocity[3], listenerVelocity[3] = {};
    ALu_SourceVector(source, listener, source->velocity, velocity);
    if (!source->relative) std::copy(listener.velocity, listener.velocity + 3, listenerVelocity);
    auto clampSpeed = [limit](float speed) {
        return speed >= limit ? limit - 1.0f : (speed <= -limit ? 1.0f - limit : speed);
    };
    const float vss = clampSpeed(ALu_Dot(velocity, toListener));
    const float vls = clampSpeed(ALu_Dot(listenerVelocity, toListener));
    return source->pitch * (sound - factor * vls) / (sound - factor * vss);
}

int32_t ALu_PanningRow(float x, float z)
{
    const float ax = std::fabs(x), az = std::fabs(z);
    int32_t q = ax + az > 0.0f ? int32_t(ax * 128.0f / (ax + az) + 0.5f) : 0;
    if (z > 0.0f) q = 256 - q;
    if (x < 0.0f) q = 512 - q;
    return q & (kPanningRows - 1);
}

// ---------------------------------------------------------- resampling ---
// The resampling step of a source over its current buffer, from the
// effective pitch of its mixing parameters.
int32_t ALu_Step(const ALbuffer* buffer, const ALsource* source, const ALCdevice* device)
{
    const double step =
        double(buffer->frequency) * double(source->params.pitch) / double(device->frequency) * kFractionOne;
    if (!(step > 0.0)) return 0;
    return int32_t(std::min(step, double(kMaxStep)));
}

// Moves a position that has run past its buffer's end on: round the loop
// of a looping source, else into the following buffers of the queue.
// False when the queue runs out; `passed` counts the buffers left behind.
bool ALu_Locate(const ALsource* source, const ALbuffer*& buffer, int64_t& position, int32_t* passed)
{
    while (position >= buffer->frameCount) {
        const int64_t loopLength = int64_t(buffer->frameCount) - buffer->loopStart;
        if (source->looping && loopLength > 0) {
            position = buffer->loopStart + (position - buffer->frameCount) % loopLength;
            return true;
        }
        if (buffer->queueNext == nullptr) return false;
        position = buffer->queueNext->loopStart + (position - buffer->frameCount);
        buffer = buffer->queueNext;
        if (passed != nullptr) ++*passed;
    }
    return true;
}

template <typename T>
inline float ALu_ToFloat(T v)
{
    if constexpr (sizeof(T) == 1)
        return (float(v) - 128.0f) * (1.0f / 128.0f);
    else if constexpr (sizeof(T) == 2)
        return float(v) * (1.0f / 32768.0f);
    else
        return v;
}

// How many frames from (position, fraction) keep the position at or below
// `lastFrame`, at most `want`.
int32_t ALu_RunLength(int64_t position, int32_t fraction, int32_t step, int64_t lastFrame, int32_t want)
{
    if (position > lastFrame) return 0;
    if (step == 0) return want;
    const int64_t room = ((lastFrame - position) << kFractionBits) + kFractionMask - fraction;
    return int32_t(std::min<int64_t>(room / step + 1, want));
}

#if defined(__x86_64__)
// 16-bit samples widened eight at a time where the processor has AVX2;
// the baseline unpacks them four at a time. Every 16-bit value and its
// scaled float are exact, so both give the same bits.
[[gnu::target("avx2")]] void ALu_ConvertRunWide(float* out, const int16_t* in, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) out[i] = ALu_ToFloat(in[i]);
}
#endif

// Samples read as they are, converted to floats.
template <typename T>
void ALu_ConvertRun(float* out, const T* in, int32_t count)
{
#if defined(__x86_64__)
    if constexpr (sizeof(T) == 2) {
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide) return ALu_ConvertRunWide(out, in, count);
    }
#endif
    for (int32_t i = 0; i < count; ++i) out[i] = ALu_ToFloat(in[i]);
}

// One run of frames that need nothing past the buffer's end: the tight
// loops. A whole step with no fraction reads the frames as they are.
template <typename T, int32_t C, bool Interpolate>
void ALu_ResampleRun(float* out, const T* data, int64_t& position, int32_t& fraction, int32_t step, int32_t run)
{
    const T* p = data + position * C;
    if (step == kFractionOne && fraction == 0) {
        ALu_ConvertRun(out, p, run * C);
        position += run;
        return;
    }
    int64_t at = 0;
    int32_t f = fraction;
    for (int32_t k = 0; k < run; ++k) {
        const T* frame = p + at * C;
        const float w = float(f) * (1.0f / kFractionOne);
        for (int32_t c = 0; c < C; ++c) {
            if constexpr (Interpolate)
                out[k * C + c] = ALu_ToFloat(frame[C + c]) * w + ALu_ToFloat(frame[c]) * (1.0f - w);
            else
                out[k * C + c] = ALu_ToFloat(frame[c]);
        }
        f += step;
        at += f >> kFractionBits;
        f &= kFractionMask;
    }
    position += at;
    fraction = f;
}

// The last frame of a buffer, interpolated towards the loop's start for a
// looping source and towards itself otherwise.
template <typename T, int32_t C>
void ALu_ResampleEdge(float* out, const ALbuffer* buffer, const ALsource* source, int64_t position, int32_t fraction)
{
    const T* data = static_cast<const T*>(buffer->data);
    const T* frame = data + position * C;
    const T* next = source->looping && buffer->loopStart < buffer->frameCount ? data + int64_t(buffer->loopStart) * C
                                                                              : frame;
    const float w = float(fraction) * (1.0f / kFractionOne);
    for (int32_t c = 0; c < C; ++c) out[c] = ALu_ToFloat(next[c]) * w + ALu_ToFloat(frame[c]) * (1.0f - w);
}

// Produces up to `frames` float frames from the source's position, across
// loop ends and queued buffers, without moving the source. It stops early
// at the end of the queue, and at a queued buffer with no samples or of
// another format than the first (its frames are not of this width: the
// next block reads it with its own resampler).
template <typename T, int32_t C, bool Interpolate>
int32_t ALu_Resample(float* scratch, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                     const ALCdevice* device)
{
    const int32_t step = ALu_Step(buffer, source, device);
    const ALbuffer* current = buffer;
    int64_t position = source->sampleOffset;
    int32_t fraction = source->fraction;
    int32_t produced = 0;
    while (produced < frames) {
        if (!ALu_Locate(source, current, position, nullptr) || current->format != buffer->format ||
            current->data == nullptr)
            break;
        float* out = scratch + int64_t(produced) * C;
        const bool whole = step == kFractionOne && fraction == 0;
        const int64_t lastFrame = current->frameCount - 1 - (Interpolate && !whole ? 1 : 0);
        const int32_t run = ALu_RunLength(position, fraction, step, lastFrame, frames - produced);
        if (run > 0) {
            ALu_ResampleRun<T, C, Interpolate>(out, static_cast<const T*>(current->data), position, fraction, step, run);
            produced += run;
            continue;
        }
        ALu_ResampleEdge<T, C>(out, current, source, position, Interpolate ? fraction : 0);
        ++produced;
        fraction += step;
        position += fraction >> kFractionBits;
        fraction &= kFractionMask;
    }
    return produced;
}

}  // namespace

// The resamplers by source format (mono 8-bit reads the frame at the
// integer position; the others interpolate linearly).
int32_t ALu_ResampleMono8(float* s, int32_t n, const ALbuffer* b, const ALsource* src, const ALCdevice* d)
{
    return ALu_Resample<uint8_t, 1, false>(s, n, b, src, d);
}
int32_t ALu_ResampleMono16(float* s, int32_t n, const ALbuffer* b, const ALsource* src, const ALCdevice* d)
{
    return ALu_Resample<int16_t, 1, true>(s, n, b, src, d);
}
int32_t ALu_ResampleMonoFloat(float* s, int32_t n, const ALbuffer* b, const ALsource* src, const ALCdevice* d)
{
    return ALu_Resample<float, 1, true>(s, n, b, src, d);
}
int32_t ALu_ResampleStereo8(float* s, int32_t n, const ALbuffer* b, const ALsource* src, const ALCdevice* d)
{
    return ALu_Resample<uint8_t, 2, true>(s, n, b, src, d);
}
int32_t ALu_ResampleStereo16(float* s, int32_t n, const ALbuffer* b, const ALsource* src, const ALCdevice* d)
{
    return ALu_Resample<int16_t, 2, true>(s, n, b, src, d);
}
int32_t ALu_ResampleStereoFloat(float* s, int32_t n, const ALbuffer* b, const ALsource* src, const ALCdevice* d)
{
    return ALu_Resample<float, 2, true>(s, n, b, src, d);
}

namespace {

typedef int32_t (*ALuResampler)(float*, int32_t, const ALbuffer*, const ALsource*, const ALCdevice*);

// Indexed by source channels x 5 + bytes per sample.
constexpr ALuResampler kResamplers[15] = {
    nullptr, nullptr,           nullptr,           nullptr, nullptr,
    nullptr, ALu_ResampleMono8, ALu_ResampleMono16, nullptr, ALu_ResampleMonoFloat,
    nullptr, ALu_ResampleStereo8, ALu_ResampleStereo16, nullptr, ALu_ResampleStereoFloat,
};

ALuResampler ALu_FindResampler(int32_t channels, int32_t bytes)
{
    const int32_t index = channels * 5 + bytes;
    return channels >= 1 && channels <= 2 && bytes >= 1 && bytes <= 4 ? kResamplers[index] : nullptr;
}

// --------------------------------------------------------- accumulation ---
// How much of each side of a stereo source reaches an output channel, by
// the output's channel count (counts not listed hear nothing).
struct SStereoMap {
    int32_t outputChannels;
    float factor[2][8];
};
constexpr SStereoMap kStereoMaps[] = {
    {1, {{0.5f}, {0.5f}}},
    {2, {{1, 0}, {0, 1}}},
    {4, {{1, 0, 1, 0}, {0, 1, 0, 1}}},
    {6, {{1, 0, 0.5f, 0.5f, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1}}},
    {8, {{1, 0, 0.5f, 0.5f, 1, 0, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1, 0, 1}}},
};

float ALu_MapFactor(int32_t sourceChannels, int32_t outputChannels, int32_t i, int32_t j)
{
    if (sourceChannels == 1) return 1.0f;
    if (sourceChannels != 2 || j >= 8) return 0.0f;
    for (const SStereoMap& map : kStereoMaps)
        if (map.outputChannels == outputChannels) return map.factor[i][j];
    return 0.0f;
}

// One source channel into one output channel: the ramp, then the steady
// part, as separate loops.
void ALu_AccumulateChannel(const float* in, int32_t inStride, float* out, int32_t outStride, float gain, float target,
                           int32_t rampFrames, int32_t frames)
{
    const float step = rampFrames > 0 ? (target - gain) / float(rampFrames) : 0.0f;
    int32_t start = 0;
    if (std::fabs(step) > kRampEpsilon) {
        start = std::min(rampFrames, frames);
        for (int32_t k = 0; k < start; ++k) out[k * outStride] += in[k * inStride] * (gain + step * float(k));
        gain = start == rampFrames ? target : gain + step * float(start);
    }
    if (std::fabs(gain) <= kSilentGain) return;
    for (int32_t k = start; k < frames; ++k) out[k * outStride] += in[k * inStride] * gain;
}

// One output channel of a mono source over a block: its gain at the start
// and its change per frame during the ramp, and its gain after the ramp; a
// gain that adds nothing is 0 and a channel that does not ramp has step 0.
struct SChannelRamp {
    float gain, step, rest;
    bool ramps;
};

SChannelRamp ALu_PlanChannel(float gain, float target, int32_t rampFrames, int32_t frames)
{
    const float step = rampFrames > 0 ? (target - gain) / float(rampFrames) : 0.0f;
    if (std::fabs(step) > kRampEpsilon) {
        const int32_t start = std::min(rampFrames, frames);
        const float end = start == rampFrames ? target : gain + step * float(start);
        return {gain, step, std::fabs(end) > kSilentGain ? end : 0.0f, true};
    }
    const float steady = std::fabs(gain) > kSilentGain ? gain : 0.0f;
    return {steady, 0.0f, steady, false};
}

// Four floats as one vector: GCC and Clang turn arithmetic on it into the
// target's vector instructions (SSE on x86-64) with no intrinsics headers.
typedef float ALuFloat4 __attribute__((vector_size(16)));

// Unaligned: the mix runs from any frame offset.
inline ALuFloat4 ALu_Load4(const float* p)
{
    ALuFloat4 v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline void ALu_Store4(float* p, ALuFloat4 v) { memcpy(p, &v, sizeof v); }

// Mono frames [from, to) into interleaved stereo, eight frames a turn.
// `gains` holds (left, right) of the first frame and of the one after it,
// `step` the change of each per frame. Without a ramp the compiler drops
// the gain updates and the loop is the plain steady mix. A ramp adds its
// step to each gain pair once a turn, an eighth of the rounding of adding
// it per frame (the exact end gain is the caller's); four pairs stepping
// apart keep the additions off one chain. The ramp runs two turns at a
// time: the second turn's gains are the first's plus one stride, and the
// pairs carried on take two strides, so the chain of additions that each
// turn waits on is half as long (the mix is then bound by its loads and
// stores, not by the adder's latency).
[[gnu::always_inline]] inline void ALu_MonoStereoTurn(const float* in, float* out, int32_t k, const ALuFloat4* pairs)
{
    float* o = out + 2 * k;
    for (int32_t h = 0; h < 2; ++h, o += 8) {
        const ALuFloat4 x = ALu_Load4(in + k + 4 * h);
        ALu_Store4(o, ALu_Load4(o) + __builtin_shufflevector(x, x, 0, 0, 1, 1) * pairs[2 * h]);
        ALu_Store4(o + 4, ALu_Load4(o + 4) + __builtin_shufflevector(x, x, 2, 2, 3, 3) * pairs[2 * h + 1]);
    }
}

template <bool Ramps>
[[gnu::always_inline]] inline void ALu_MonoStereoRun(const float* in, float* out, int32_t from, int32_t to,
                                                     ALuFloat4 gains, ALuFloat4 step)
{
    ALuFloat4 pairs[4];
    for (int32_t i = 0; i < 4; ++i) pairs[i] = gains + float(2 * i) * step;
    const ALuFloat4 stride = 8.0f * step;
    int32_t k = from;
    if constexpr (Ramps) {
        const ALuFloat4 twoStrides = 16.0f * step;
        for (; k + 16 <= to; k += 16) {
            ALu_MonoStereoTurn(in, out, k, pairs);
            const ALuFloat4 next[4] = {pairs[0] + stride, pairs[1] + stride, pairs[2] + stride, pairs[3] + stride};
            ALu_MonoStereoTurn(in, out, k + 8, next);
            for (ALuFloat4& pair : pairs) pair += twoStrides;
        }
    }
    for (; k + 8 <= to; k += 8) {
        ALu_MonoStereoTurn(in, out, k, pairs);
        if constexpr (Ramps)
            for (ALuFloat4& pair : pairs) pair += stride;
    }
    float left = pairs[0][0], right = pairs[0][1];
    for (; k < to; ++k) {
        out[2 * k] += in[k] * left;
        out[2 * k + 1] += in[k] * right;
        left += step[0];
        right += step[1];
    }
}

// Where the processor fuses multiply and add, the mix's products go to the
// multiply-add units and leave the adders to the ramp's gain steps: a ramp
// then costs what a steady run costs. The rounding is finer, not coarser.
#if defined(__x86_64__)
template <bool Ramps>
[[gnu::target("fma")]] void ALu_MonoStereoFused(const float* in, float* out, int32_t from, int32_t to,
                                                ALuFloat4 gains, ALuFloat4 step)
{
    ALu_MonoStereoRun<Ramps>(in, out, from, to, gains, step);
}
#endif

#if defined(__x86_64__)
typedef float ALuFloat8 __attribute__((vector_size(32)));

// One turn of the wide run: eight frames, the gains of pairs 0 and 1 in
// `low8` and of pairs 2 and 3 in `high8`.
[[gnu::target("avx2,fma")]] [[gnu::always_inline]] inline void ALu_MonoStereoWideTurn(const float* in, float* out,
                                                                                      int32_t k, ALuFloat8 low8,
                                                                                      ALuFloat8 high8)
{
    float* o = out + 2 * k;
    ALuFloat8 x;
    memcpy(&x, in + k, sizeof x);
    ALuFloat8 low, high;
    memcpy(&low, o, sizeof low);
    memcpy(&high, o + 8, sizeof high);
    low += __builtin_shufflevector(x, x, 0, 0, 1, 1, 2, 2, 3, 3) * low8;
    high += __builtin_shufflevector(x, x, 4, 4, 5, 5, 6, 6, 7, 7) * high8;
    memcpy(o, &low, sizeof low);
    memcpy(o + 8, &high, sizeof high);
}

// The fused run eight lanes wide: each turn's eight frames are two vectors
// of four stereo frames, each lane computing exactly what its lane of the
// four-wide run computes (the same start gains, the same strides added in
// the same order, the same fused products), so the output is the same to
// the bit in half the loads, stores and gain steps.
template <bool Ramps>
[[gnu::target("avx2,fma")]] void ALu_MonoStereoWide(const float* in, float* out, int32_t from, int32_t to,
                                                    ALuFloat4 gains, ALuFloat4 step)
{
    const ALuFloat8 gains8 = __builtin_shufflevector(gains, gains, 0, 1, 2, 3, 0, 1, 2, 3);
    const ALuFloat8 step8 = __builtin_shufflevector(step, step, 0, 1, 2, 3, 0, 1, 2, 3);
    // Lanes of pairs 0 and 1, then of pairs 2 and 3 of the four-wide run.
    ALuFloat8 quads[2];
    for (int32_t h = 0; h < 2; ++h) {
        const float first = float(4 * h), second = float(4 * h + 2);
        const ALuFloat8 times = {first, first, first, first, second, second, second, second};
        quads[h] = gains8 + times * step8;
    }
    const ALuFloat8 stride = 8.0f * step8;
    int32_t k = from;
    if constexpr (Ramps) {
        const ALuFloat8 twoStrides = 16.0f * step8;
        for (; k + 16 <= to; k += 16) {
            ALu_MonoStereoWideTurn(in, out, k, quads[0], quads[1]);
            ALu_MonoStereoWideTurn(in, out, k + 8, quads[0] + stride, quads[1] + stride);
            quads[0] += twoStrides;
            quads[1] += twoStrides;
        }
    }
    for (; k + 8 <= to; k += 8) {
        ALu_MonoStereoWideTurn(in, out, k, quads[0], quads[1]);
        if constexpr (Ramps) {
            quads[0] += stride;
            quads[1] += stride;
        }
    }
    float left = quads[0][0], right = quads[0][1];
    for (; k < to; ++k) {
        out[2 * k] += in[k] * left;
        out[2 * k + 1] += in[k] * right;
        left += step[0];
        right += step[1];
    }
}
#endif

// See ALu_SetWidestMonoStereo.
int32_t ALu_WidestMonoStereo = 2;

template <bool Ramps>
void ALu_MonoStereo(const float* in, float* out, int32_t from, int32_t to, ALuFloat4 gains, ALuFloat4 step)
{
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (wide && ALu_WidestMonoStereo >= 2) return ALu_MonoStereoWide<Ramps>(in, out, from, to, gains, step);
    static const bool fused = __builtin_cpu_supports("fma");
    if (fused && ALu_WidestMonoStereo >= 1) return ALu_MonoStereoFused<Ramps>(in, out, from, to, gains, step);
#endif
    ALu_MonoStereoRun<Ramps>(in, out, from, to, gains, step);
}

// A mono source into stereo, both channels in one pass over whole output
// frames. A source that moves ramps its gains in every block, so this path
// carries positional sound.
void ALu_AccumulateMonoStereo(const float* in, float* out, const float* currentGains, const float* targetGains,
                              int32_t rampFrames, int32_t frames)
{
    const SChannelRamp left = ALu_PlanChannel(currentGains[0], targetGains[0], rampFrames, frames);
    const SChannelRamp right = ALu_PlanChannel(currentGains[1], targetGains[1], rampFrames, frames);
    const int32_t ramp = left.ramps || right.ramps ? std::min(rampFrames, frames) : 0;
    if (ramp > 0) {
        const ALuFloat4 step = {left.step, right.step, left.step, right.step};
        const ALuFloat4 gains = {left.gain, right.gain, left.gain + left.step, right.gain + right.step};
        ALu_MonoStereo<true>(in, out, 0, ramp, gains, step);
    }
    if (ramp == frames || (left.rest == 0.0f && right.rest == 0.0f)) return;
    const ALuFloat4 steady = {left.rest, right.rest, left.rest, right.rest};
    ALu_MonoStereo<false>(in, out, ramp, frames, steady, ALuFloat4{});
}

}  // namespace

void ALu_AccumulateRamped(int32_t sourceChannels, const float* scratch, int32_t outputChannels, float* mixPosition,
                          const float* currentGains, const float* targetGains, int32_t rampFrames, int32_t offset,
                          int32_t frames)
{
    float* out = mixPosition + int64_t(offset) * outputChannels;
    if (sourceChannels == 1 && outputChannels == 2)
        return ALu_AccumulateMonoStereo(scratch, out, currentGains, targetGains, rampFrames, frames);
    const int32_t channels = std::min<int32_t>(outputChannels, kSpeakerChannels);
    for (int32_t i = 0; i < sourceChannels; ++i) {
        for (int32_t j = 0; j < channels; ++j) {
            const float m = ALu_MapFactor(sourceChannels, outputChannels, i, j);
            if (m == 0.0f) continue;
            ALu_AccumulateChannel(scratch + i, sourceChannels, out + j, outputChannels, currentGains[j] * m,
                                  targetGains[j] * m, rampFrames, frames);
        }
    }
}

// -------------------------------------------------------- speaker set-up ---
// The stereo layout (a one-channel device has one speaker). Speakers of
// other layouts would come from the configuration's "layout" text; the
// store has none, so the built-in angles stand.
void ALu_SetupSpeakers(ALCdevice* device)
{
    float angles[kSpeakerChannels] = {-kPi / 2, kPi / 2};
    device->speakerCount = AL_ChannelsFromFormat(device->format) == 1 ? 1 : 2;
    device->speakerToChannel[0] = FRONT_LEFT;
    device->speakerToChannel[1] = FRONT_RIGHT;
    (void)AL_ConfigString("speakers", "layout", "");
    for (int32_t pos = 0; pos < kPanningRows; ++pos) {
        float* row = device->panningTable[pos];
        std::fill(row, row + kSpeakerChannels, 0.0f);
        if (device->speakerCount == 1)
            row[device->speakerToChannel[0]] = 1.0f;
        else
            ALu_FillPanningRow(device, angles, row, ALu_RowAngle(pos));
    }
}

// ---------------------------------------------------------- source gains ---
namespace {

SListenerFrame ALu_ListenerFrame(const ALCcontext* context, const ALCdevice* device)
{
    SListenerFrame f;
    f.ambientScale = 1.0f / std::sqrt(float(device->speakerCount));
    std::copy(context->listenerAt, context->listenerAt + 3, f.at);
    std::copy(context->listenerUp, context->listenerUp + 3, f.up);
    std::copy(context->listenerVelocity, context->listenerVelocity + 3, f.velocity);
    ALu_Normalise(f.at);
    ALu_Normalise(f.up);
    f.right[0] = f.at[1] * f.up[2] - f.at[2] * f.up[1];
    f.right[1] = f.at[2] * f.up[0] - f.at[0] * f.up[2];
    f.right[2] = f.at[0] * f.up[1] - f.at[1] * f.up[0];
    ALu_Normalise(f.right);
    ALu_ToListener(f.right, f.up, f.at, f.velocity);
    bool finite = true;
    for (int32_t i = 0; i < 3; ++i) finite = finite && std::isfinite(f.right[i] + f.up[i] + f.at[i]);
    f.still = finite && f.velocity[0] == 0.0f && f.velocity[1] == 0.0f && f.velocity[2] == 0.0f;
    return f;
}

// What a source's channel gains are made of besides its own gain: the
// distance and cone scale, the pitch and the panning. Sources that share a
// shape work it out once (ALu_SourceShape) and scale it each by its own
// gain (ALu_ShapeGains); ALu_SourceGains does both steps in one, to the
// same bits.
struct SGainShape {
    float scale;
    float pitch;
    // The panning row, the directed share and the undirected one of each
    // speaker (not set for a flat source).
    const float* row;
    float dirGain, ambient;
};

[[gnu::always_inline]] inline void ALu_SourceShape(const ALsource* source, const SListenerFrame& listener,
                                                   const ALCcontext* context, const ALCdevice* device,
                                                   SGainShape* shape)
{
    float position[3];
    for (int32_t i = 0; i < 3; ++i)
        position[i] = source->position[i] - (source->relative ? 0.0f : context->listenerPosition[i]);
    if (!source->relative) ALu_ToListener(listener.right, listener.up, listener.at, position);
    const float distance = std::sqrt(ALu_Dot(position, position));
    const float inverse = distance > 0.0f ? 1.0f / distance : 1.0f;
    float toListener[3];
    for (int32_t i = 0; i < 3; ++i) toListener[i] = -position[i] * inverse;

    shape->scale = ALu_Attenuation(source, distance) * ALu_ConeGain(source, listener, toListener);
    if (source->flat) {
        *shape = {shape->scale, 1.0f, nullptr, 0.0f, 0.0f};
        return;
    }
    shape->pitch = ALu_DopplerPitch(source, listener, context, toListener);

    // Past the reference distance the scale is the distance, whose inverse
    // is at hand.
    const float ref = source->referenceDistance;
    const float toUnit = distance >= ref ? inverse : (ref > 0.0f ? 1.0f / ref : 1.0f);
    const float x = position[0] * toUnit, z = position[2] * toUnit;
    shape->row = device->panningTable[ALu_PanningRow(x, z)];
    shape->dirGain = std::sqrt(x * x + z * z);
    shape->ambient = (1.0f - shape->dirGain) * listener.ambientScale;
}

// The shape scaled by the source's gain, kept between its minimum and
// maximum, and by the listener's gain.
[[gnu::always_inline]] inline void ALu_ShapeGains(const ALsource* source, const SGainShape& shape,
                                                  const ALCcontext* context, const ALCdevice* device,
                                                  ALsourceParams* params, float gain)
{
    gain *= shape.scale;
    gain = std::max(std::min(gain, source->maxGain), source->minGain) * context->listenerGain;
    std::fill(params->gains, params->gains + kSpeakerChannels, 0.0f);
    params->pitch = shape.pitch;
    if (source->flat) {
        for (int32_t s = 0; s < device->speakerCount; ++s) params->gains[s] = gain;
        return;
    }
    for (int32_t s = 0; s < device->speakerCount; ++s) {
        const int32_t c = device->speakerToChannel[s];
        params->gains[c] = (shape.row[c] * shape.dirGain + shape.ambient) * gain;
    }
}

// The gains in one go, for a source whose shape is not shared: the same
// steps as the shape and its scaling, in one function, which the compiler
// keeps in registers throughout.
void ALu_SourceGains(const ALsource* source, const SListenerFrame& listener, const ALCcontext* context,
                     const ALCdevice* device, ALsourceParams* params, float gain)
{
    float position[3];
    for (int32_t i = 0; i < 3; ++i)
        position[i] = source->position[i] - (source->relative ? 0.0f : context->listenerPosition[i]);
    if (!source->relative) ALu_ToListener(listener.right, listener.up, listener.at, position);
    const float distance = std::sqrt(ALu_Dot(position, position));
    const float inverse = distance > 0.0f ? 1.0f / distance : 1.0f;
    float toListener[3];
    for (int32_t i = 0; i < 3; ++i) toListener[i] = -position[i] * inverse;

    gain *= ALu_Attenuation(source, distance) * ALu_ConeGain(source, listener, toListener);
    gain = std::max(std::min(gain, source->maxGain), source->minGain) * context->listenerGain;

    std::fill(params->gains, params->gains + kSpeakerChannels, 0.0f);
    if (source->flat) {
        params->pitch = 1.0f;
        for (int32_t s = 0; s < device->speakerCount; ++s) params->gains[s] = gain;
        return;
    }
    params->pitch = ALu_DopplerPitch(source, listener, context, toListener);

    const float ref = source->referenceDistance;
    const float toUnit = distance >= ref ? inverse : (ref > 0.0f ? 1.0f / ref : 1.0f);
    const float x = position[0] * toUnit, z = position[2] * toUnit;
    const float* row = device->panningTable[ALu_PanningRow(x, z)];
    const float dirGain = std::sqrt(x * x + z * z);
    const float ambient = (1.0f - dirGain) * listener.ambientScale;
    for (int32_t s = 0; s < device->speakerCount; ++s) {
        const int32_t c = device->speakerToChannel[s];
        params->gains[c] = (row[c] * dirGain + ambient) * gain;
    }
}

}  // namespace

void ALu_CalcSourceGains(const ALsource* source, const ALCcontext* context, const ALCdevice* device,
                         ALsourceParams* params, float gain)
{
    ALu_SourceGains(source, ALu_ListenerFrame(context, device), context, device, params, gain);
}

// ------------------------------------------------------------------ mixing ---
namespace {

bool ALu_Audible(const ALsource* source, const ALCdevice* device)
{
    return source->state == AL_PLAYING && source->buffer != nullptr && (source->listenerMask & device->mask) != 0;
}

// Room for `floats` floats from an aligned start. The contents are not
// kept: every block fills both before reading them. Without memory the old
// block stays.
bool ALu_Grow(SMixFloats& floats, int64_t count)
{
    if (count <= floats.capacity) return true;
    void* grown = MemoryManager_Alloc(uint64_t(count) * sizeof(float) + kMixAlignment, __FILE__, __LINE__, false);
    if (grown == nullptr) return false;
    MemoryManager_Free(floats.block);
    const uintptr_t start = (reinterpret_cast<uintptr_t>(grown) + kMixAlignment - 1) & ~(kMixAlignment - 1);
    floats = {grown, reinterpret_cast<float*>(start), count};
    return true;
}

// The output frame a source started late in this block begins at: its
// playTime against the end of the last block, counted in device frames.
int32_t ALu_LateStart(const ALsource* source, const ALCdevice* device, int32_t frames)
{
    const int64_t last = LastMixTime.load(std::memory_order_relaxed);
    if (source->sampleOffset != 0 || last <= 0) return 0;
    // Beyond a second the start lies past any block; the cap keeps the
    // product inside 64 bits.
    const int64_t delay = std::min<int64_t>(source->playTime - last, 1000000);
    const int64_t product = int64_t(device->frequency) * delay;
    const int64_t k = product >= 1000000 ? product / 1000000 : 0;
    return k >= 1 && k < frames ? int32_t(k) : 0;
}

// The run of a source's fields its shape is made of, from `pitch` to
// `flat`, compared bit for bit. The sources that follow one anchor stand
// where it stands and mostly agree in the rest, so each anchor keeps the
// last shape worked out for it in the block with the run it came from: a
// source whose run is the same takes the shape instead of working out its
// own.
constexpr size_t kShapeRunStart = offsetof(ALsource, pitch);
constexpr size_t kShapeRun = offsetof(ALsource, flat) + sizeof(bool) - kShapeRunStart;
static_assert(offsetof(ALsource, coneOuterGain) > kShapeRunStart &&
                  offsetof(ALsource, coneInnerAngle) > kShapeRunStart &&
                  offsetof(ALsource, coneOuterAngle) > kShapeRunStart &&
                  offsetof(ALsource, referenceDistance) > kShapeRunStart &&
                  offsetof(ALsource, maxDistance) > kShapeRunStart &&
                  offsetof(ALsource, rolloffFactor) > kShapeRunStart &&
                  offsetof(ALsource, dopplerFactor) > kShapeRunStart &&
                  offsetof(ALsource, position) > kShapeRunStart && offsetof(ALsource, velocity) > kShapeRunStart &&
                  offsetof(ALsource, direction) > kShapeRunStart &&
                  offsetof(ALsource, distanceModel) > kShapeRunStart &&
                  offsetof(ALsource, relative) > kShapeRunStart,
              "every field the shape reads lies in the compared run");
static_assert(kShapeRun == 18 * sizeof(float) + 2, "the run holds no padding");
static_assert(kShapeRun > 64 && kShapeRun <= 80, "the run is compared as five overlapping pieces of 16 bytes");

struct SAnchorShape {
    uint64_t block = 0;
    unsigned char run[kShapeRun] = {};
    SGainShape shape;
};

const unsigned char* ALu_ShapeRun(const ALsource* source)
{
    return reinterpret_cast<const unsigned char*>(source) + kShapeRunStart;
}

typedef uint32_t ALuWord4 __attribute__((vector_size(16)));

inline ALuWord4 ALu_LoadWords(const unsigned char* p)
{
    ALuWord4 v;
    memcpy(&v, p, sizeof v);
    return v;
}

bool ALu_SameRun(const unsigned char* a, const unsigned char* b)
{
    ALuWord4 differ = ALu_LoadWords(a + kShapeRun - 16) ^ ALu_LoadWords(b + kShapeRun - 16);
    for (size_t at = 0; at < 64; at += 16) differ |= ALu_LoadWords(a + at) ^ ALu_LoadWords(b + at);
    return (differ[0] | differ[1] | differ[2] | differ[3]) == 0;
}

// Anchors past this many work out their sources' shapes one by one.
constexpr ALint kShapeAnchors = 4096;
// Only the mixer touches these, under the context lock. The block count
// starts each block's shapes afresh: the listener may have moved between
// blocks.
std::vector<SAnchorShape> ALu_AnchorShapes;
uint64_t ALu_BlockCount = 0;

// The shape of a source on an anchor for this block: the anchor's when
// their runs agree, else its own, kept as the anchor's from then on. Null
// for a source on no anchor (or one past those kept).
const SGainShape* ALu_MixShape(const ALsource* source, const SListenerFrame& listener, const ALCcontext* context,
                               const ALCdevice* device)
{
    const ALint anchor = source->anchor;
    if (anchor < 0 || anchor >= kShapeAnchors) return nullptr;
    if (size_t(anchor) >= ALu_AnchorShapes.size()) ALu_AnchorShapes.resize(size_t(anchor) + 1);
    SAnchorShape& entry = ALu_AnchorShapes[size_t(anchor)];
    const unsigned char* run = ALu_ShapeRun(source);
    if (entry.block == ALu_BlockCount && ALu_SameRun(entry.run, run)) return &entry.shape;
    ALu_SourceShape(source, listener, context, device, &entry.shape);
    memcpy(entry.run, run, kShapeRun);
    entry.block = ALu_BlockCount;
    return &entry.shape;
}

void ALu_MixSource(ALsource* source, const SListenerFrame& listener, const ALCcontext* context, ALCdevice* device,
                   int32_t channels, int32_t frames)
{
    const int32_t start = ALu_LateStart(source, device, frames);
    const int32_t count = frames - start;
    source->lateStartFrames = start > 0 ? count : 0;
    int32_t rampFrames = count;
    // A source on an anchor shares its anchor's shape; any other works
    // its gains out in one go.
    const SGainShape* shape = ALu_MixShape(source, listener, context, device);
    auto gainsFor = [&](ALsourceParams* params, float gain) {
        if (shape != nullptr)
            ALu_ShapeGains(source, *shape, context, device, params, gain);
        else
            ALu_SourceGains(source, listener, context, device, params, gain);
    };
    if (source->firstMix) {
        source->currentGain = source->targetGain;
        gainsFor(&source->params, source->currentGain);
        source->firstMix = false;
        rampFrames = 0;
    }
    ALsourceParams target;
    gainsFor(&target, source->targetGain);

    const ALbuffer* buffer = source->buffer;
    source->mixed = true;
    source->mixStep = ALu_Step(buffer, source, device);
    const int32_t sourceChannels = AL_ChannelsFromFormat(buffer->format);
    const int32_t bytes = AL_BytesFromFormat(buffer->format);
    const ALuResampler resample = ALu_FindResampler(sourceChannels, bytes);
    if (resample == nullptr) {
        DebugConsole->Output("no mixing function for %d source channels %d source bytes\n", sourceChannels, bytes);
        return;
    }
    const int32_t produced = resample(ALu_ScratchFloats.data, count, buffer, source, device);
    ALu_AccumulateRamped(sourceChannels, ALu_ScratchFloats.data, channels, ALu_MixFloats.data, source->params.gains,
                         target.gains, rampFrames, start, std::min(count, produced));
    source->params = target;
    source->currentGain = source->targetGain;
}

void ALu_WriteOutput(void* output, int32_t bytes, int64_t samples)
{
    if (bytes == 4) {
        memcpy(output, ALu_MixFloats.data, size_t(samples) * sizeof(float));
        return;
    }
    if (bytes != 2) return;
    int16_t* out = static_cast<int16_t*>(output);
    for (int64_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::clamp(ALu_MixFloats.data[i] * 32768.0f, -32768.0f, 32767.0f));
}

}  // namespace

void ALu_MixData(ALCdevice* device, void* output, int32_t frames)
{
    ALCcontext* context = CurrentALContext.load();
    if (context == nullptr) return;
    MutexScope hold(context->lock);
    const int32_t channels = AL_ChannelsFromFormat(device->format);
    if (frames > 0 && channels > 0) {
        int32_t widest = 1;
        for (const ALsource* s = context->sourceHead; s != nullptr; s = s->next)
            if (ALu_Audible(s, device)) widest = std::max(widest, AL_ChannelsFromFormat(s->buffer->format));
        const int64_t samples = int64_t(channels) * frames;
        if (ALu_Grow(ALu_MixFloats, samples) && ALu_Grow(ALu_ScratchFloats, int64_t(widest) * frames)) {
            std::fill(ALu_MixFloats.data, ALu_MixFloats.data + samples, 0.0f);
            const SListenerFrame listener = ALu_ListenerFrame(context, device);
            ++ALu_BlockCount;
            for (ALsource* s = context->sourceHead; s != nullptr; s = s->next)
                if (ALu_Audible(s, device)) ALu_MixSource(s, listener, context, device, channels, frames);
            ALu_WriteOutput(output, AL_BytesFromFormat(device->format), samples);
        }
    }
    LastMixTime = Timing_Time();
}

// ------------------------------------------------------------- advance ---
namespace {

void ALu_AdvanceSource(ALCcontext* context, ALsource* source, int32_t frames)
{
    const int64_t n = source->lateStartFrames >= 1 ? source->lateStartFrames : frames;
    const int64_t total = n * source->mixStep + source->fraction;
    int64_t position = source->sampleOffset + (total >> kFractionBits);
    source->fraction = int32_t(total & kFractionMask);
    const ALbuffer* buffer = source->buffer;
    int32_t passed = 0;
    const bool more = ALu_Locate(source, buffer, position, &passed);
    source->buffersProcessed += passed;
    if (more) {
        source->buffer = const_cast<ALbuffer*>(buffer);
        source->sampleOffset = position;
        return;
    }
    AL_SetSourceState(context, source, AL_STOPPED);
    source->sampleOffset = 0;
    // A queue that ran dry has played every buffer it holds, the last one
    // too: its owner takes them all back before queueing more.
    if (source->queueHead != nullptr) {
        source->buffer = nullptr;
        source->buffersProcessed = source->buffersQueued;
    }
}

}  // namespace

// Only a source mixed in this block moves: one played (or restarted)
// between the block's mix and this advance starts with the next block.
void ALu_AdvanceSources(ALCdevice*, int32_t frames)
{
    ALCcontext* context = CurrentALContext.load();
    if (context == nullptr) return;
    MutexScope hold(context->lock);
    for (ALsource* s = context->sourceHead; s != nullptr; s = s->next) {
        if (s->mixed && !s->firstMix && s->state == AL_PLAYING && s->buffer != nullptr && frames > 0)
            ALu_AdvanceSource(context, s, frames);
        s->mixed = false;
    }
}

void ALu_SetWidestMonoStereo(int32_t level)
{
    ALu_WidestMonoStereo = level;
}

void ALu_Reset()
{
    ALu_WidestMonoStereo = 2;
    MemoryManager_Free(ALu_MixFloats.block);
    MemoryManager_Free(ALu_ScratchFloats.block);
    ALu_MixFloats = {};
    ALu_ScratchFloats = {};
    std::vector<SAnchorShape>().swap(ALu_AnchorShapes);
    ALu_BlockCount = 0;
    LastMixTime = 0;
}
