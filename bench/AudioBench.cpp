// audio_tick_128_voices: one Audio_Tick with all 128 voices live on a
// looping effect, half of them in a running gain fade, on the test output
// device (no mixing thread). The peer makes the 128 alSourcef(AL_GAIN)
// calls the tick itself makes, on sources of its own: the ratio is the
// tick's own bookkeeping over the OpenAL calls it cannot avoid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "AudioBenchSupport.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_file_support.h"

namespace {

constexpr int32_t kVoices = 128;

// A mono 16-bit RIFF/WAVE image of a quiet ramp.
std::vector<uint8_t> RampWav(int32_t frames)
{
    std::vector<int16_t> samples(size_t(frames), 0);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 13);
    return WaveImage_Mono16(22050, samples);
}

void BM_TickOurs(benchmark::State& state)
{
    CBenchWorld world;
    CAudioBenchWorld audio({});
    audio.LoadSound(RampWav(2205));
    int32_t live = 0;
    for (int32_t i = 0; i < kVoices; ++i) {
        CAudioVoice* voice = Audio_FindVoice(Audio_PlaySound(0, 1, 1.0f));
        if (voice == nullptr) continue;
        ++live;
        // A fade that never ends within the run.
        if (i % 2 == 0) {
            voice->gainStep = -1e-9f;
            voice->gainStepsLeft = 1 << 30;
        }
    }
    if (live != kVoices) state.SkipWithError("not every voice started");
    for (auto _ : state) Audio_Tick();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_TickPeer(benchmark::State& state)
{
    CBenchWorld world;
    CAudioBenchWorld audio({.audioSystem = false});
    std::vector<ALuint> sources(kVoices);
    alGenSources(kVoices, sources.data());
    float gain = 1.0f;
    for (auto _ : state) {
        for (ALuint source : sources) alSourcef(source, AL_GAIN, gain);
        gain = gain > 0.5f ? gain - 1e-9f : 1.0f;
        benchmark::DoNotOptimize(gain);
    }
    alDeleteSources(kVoices, sources.data());
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

// Goal: ratio at most 2, and under 50 us a tick.
BENCH_GOAL_RATIO("audio_tick_128_voices", 2);
BENCHMARK(BM_TickOurs)->Name("audio_tick_128_voices/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickPeer)->Name("audio_tick_128_voices/peer")->Unit(benchmark::kMicrosecond);
