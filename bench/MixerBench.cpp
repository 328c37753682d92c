// mixer_32_voices: 32 looping mono 16-bit voices at distinct pans mixed
// offline into 60 s of 48 kHz float stereo, in blocks of 1,600 frames,
// through ALu_MixData and ALu_AdvanceSources; the peer is a plain scalar
// loop over the same voices (int16 to float, gain x pan, clip), at pitch
// 1.3 in its linearly interpolating form. Goal: 60 s mixed in at most
// 0.1 s of CPU, and at most 1.5 times the peer. The counter ns_per_voice_frame
// gives the time of one voice's frame (printed in seconds with a prefix).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Sound/ZQOpenAL/ALu.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"

namespace {

constexpr int32_t kVoices = 32;
constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 1600;
constexpr int32_t kBlocks = 60 * kRate / kBlock;
constexpr int32_t kVoiceFrames = kRate;  // one second, looped

std::vector<int16_t> VoiceSamples(int32_t voice)
{
    std::vector<int16_t> samples(kVoiceFrames);
    for (int32_t i = 0; i < kVoiceFrames; ++i)
        samples[i] = int16_t(12000.0 * std::sin(2.0 * M_PI * (110.0 + 20.0 * voice) * i / kRate));
    return samples;
}

float VoicePan(int32_t voice)
{
    return float(2.0 * M_PI * voice / kVoices);
}

void Count(benchmark::State& state)
{
    const double voiceFrames = double(kVoices) * kBlocks * kBlock;
    state.counters["ns_per_voice_frame"] =
        benchmark::Counter(voiceFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Ours(benchmark::State& state, float pitch)
{
    CBenchWorld world;
    ALCdevice_struct device;
    device.format = AL_FORMAT_STEREO_FLOAT32;
    device.frequency = kRate;
    ALu_SetupSpeakers(&device);
    ALCcontext* context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    std::vector<std::vector<int16_t>> samples;
    ALuint buffers[kVoices], sources[kVoices];
    alGenBuffers(kVoices, buffers);
    alGenSources(kVoices, sources);
    for (int32_t v = 0; v < kVoices; ++v) {
        samples.push_back(VoiceSamples(v));
        alBufferData(buffers[v], AL_FORMAT_MONO16, samples.back().data(), kVoiceFrames * 2, kRate);
        alSourcei(sources[v], AL_BUFFER, ALint(buffers[v]));
        alSourcei(sources[v], AL_SOURCE_RELATIVE, 1);
        alSourcei(sources[v], AL_LOOPING, 1);
        alSource3f(sources[v], AL_POSITION, std::sin(VoicePan(v)), 0.0f, -std::cos(VoicePan(v)));
        alSourcef(sources[v], AL_PITCH, pitch);
        alSourcef(sources[v], AL_GAIN, 0.1f);
    }
    alSourcePlayv(kVoices, sources);
    std::vector<float> out(2 * kBlock);
    for (auto _ : state) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            ALu_MixData(&device, out.data(), kBlock);
            ALu_AdvanceSources(&device, kBlock);
        }
        benchmark::DoNotOptimize(out.data());
    }
    Count(state);
    alDeleteSources(kVoices, sources);
    alDeleteBuffers(kVoices, buffers);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    ALu_Reset();
}

// The plain loop: per voice a fixed-point position, a left and right gain
// from its pan, summed into a float block that is clipped on the way out.
void Peer(benchmark::State& state, float pitch)
{
    std::vector<std::vector<int16_t>> samples;
    float left[kVoices], right[kVoices];
    for (int32_t v = 0; v < kVoices; ++v) {
        samples.push_back(VoiceSamples(v));
        const float angle = (VoicePan(v) + float(M_PI) / 2) / 2;
        left[v] = 0.1f * std::cos(angle);
        right[v] = 0.1f * std::sin(angle);
    }
    const int32_t step = int32_t(pitch * 16384.0f);
    std::vector<float> mix(2 * kBlock), out(2 * kBlock);
    for (auto _ : state) {
        int64_t position[kVoices] = {};
        int32_t fraction[kVoices] = {};
        for (int32_t b = 0; b < kBlocks; ++b) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (int32_t v = 0; v < kVoices; ++v) {
                const int16_t* data = samples[v].data();
                int64_t pos = position[v];
                int32_t frac = fraction[v];
                for (int32_t f = 0; f < kBlock; ++f) {
                    float s = float(data[pos]) * (1.0f / 32768.0f);
                    if (step != 16384) {
                        const int64_t next = pos + 1 < kVoiceFrames ? pos + 1 : 0;
                        const float w = float(frac) * (1.0f / 16384.0f);
                        s = float(data[next]) * (1.0f / 32768.0f) * w + s * (1.0f - w);
                    }
                    mix[2 * f] += s * left[v];
                    mix[2 * f + 1] += s * right[v];
                    frac += step;
                    pos += frac >> 14;
                    frac &= 0x3FFF;
                    if (pos >= kVoiceFrames) pos -= kVoiceFrames;
                }
                position[v] = pos;
                fraction[v] = frac;
            }
            for (int32_t i = 0; i < 2 * kBlock; ++i) out[i] = std::clamp(mix[i], -1.0f, 1.0f);
            benchmark::DoNotOptimize(out.data());
        }
    }
    Count(state);
}

void BM_Pitch1Ours(benchmark::State& state)
{
    Ours(state, 1.0f);
}
void BM_Pitch1Peer(benchmark::State& state)
{
    Peer(state, 1.0f);
}
void BM_Pitch13Ours(benchmark::State& state)
{
    Ours(state, 1.3f);
}
void BM_Pitch13Peer(benchmark::State& state)
{
    Peer(state, 1.3f);
}

}  // namespace

BENCH_GOAL_RATIO("mixer_32_voices_pitch1", 1.5);
BENCHMARK(BM_Pitch1Ours)->Name("mixer_32_voices_pitch1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pitch1Peer)->Name("mixer_32_voices_pitch1/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("mixer_32_voices_pitch1_3", 1.5);
BENCHMARK(BM_Pitch13Ours)->Name("mixer_32_voices_pitch1_3/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pitch13Peer)->Name("mixer_32_voices_pitch1_3/peer")->Unit(benchmark::kMillisecond);
