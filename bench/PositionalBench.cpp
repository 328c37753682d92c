// positional_mix: 32 looping voices on 8 emitters that circle the listener,
// falloff model 2 (inverse distance, clamped), 60 s of 48 kHz float stereo
// mixed offline on the test output device, one game frame at a time: a
// block of 1/60 s rendered, the emitters moved, then Audio_Tick. The peer
// plays the same 32 voices unpositioned (Audio_PlaySound, no emitters)
// through the same frame loop. Goal: at most 1.1 times the peer, as
// positions cost once per block and source, not per sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "AudioBenchSupport.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/audio_file_support.h"

namespace {

constexpr int32_t kVoices = 32;
constexpr int32_t kEmitters = 8;
constexpr int32_t kRate = 48000;
constexpr int32_t kGameFrames = 60 * 60;
constexpr int32_t kBlock = kRate / 60;
constexpr float kRadius = 300.0f;

// A mono 16-bit RIFF/WAVE image: one second of a quiet sine at the
// device's rate.
std::vector<uint8_t> SineWav()
{
    std::vector<int16_t> samples(size_t(kRate), 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = int16_t(3000.0 * std::sin(2.0 * M_PI * 220.0 * double(i) / kRate));
    }
    return WaveImage_Mono16(kRate, samples);
}

// The audio system on the test device at 48 kHz with one looping sound.
class CPositionalWorld {
public:
    CPositionalWorld() : m_audio({.rate = kRate})
    {
        m_audio.LoadSound(SineWav());
        m_device = CAudioBenchWorld::Device();
    }

    bool Ready() const { return m_device != nullptr; }
    // One game frame's block; the samples are dropped, the store kept.
    void Render()
    {
        m_device->output.clear();
        m_device->Render(kBlock);
        benchmark::DoNotOptimize(m_device->output.data());
    }

private:
    CAudioBenchWorld m_audio;
    ALCdevice_test* m_device = nullptr;
};

// Emitter e at game frame f: on a circle around the listener, a quarter
// turn a second, each a step of its own further round.
void PlaceEmitter(int32_t e, int32_t frame)
{
    const float angle = float(2.0 * M_PI) * (float(e) / kEmitters + float(frame) / (4 * 60));
    Audio_SetEmitterPosition(e, kRadius * std::cos(angle), 0.0f, kRadius * std::sin(angle));
}

void BM_PositionalOurs(benchmark::State& state)
{
    CBenchWorld world;
    CPositionalWorld audio;
    Audio_SetFalloffModel(2);
    int32_t live = 0;
    for (int32_t e = 0; e < kEmitters; ++e) {
        if (Audio_CreateEmitter() != e) continue;
        PlaceEmitter(e, 0);
        for (int32_t v = 0; v < kVoices / kEmitters; ++v) live += Audio_PlaySoundOn(e, 0, 1, 1.0f) > kVoiceIdBase;
    }
    if (!audio.Ready() || live != kVoices) state.SkipWithError("not every voice started");
    for (auto _ : state) {
        for (int32_t f = 0; f < kGameFrames; ++f) {
            audio.Render();
            for (int32_t e = 0; e < kEmitters; ++e) PlaceEmitter(e, f + 1);
            Audio_Tick();
        }
    }
}

void BM_PositionalPeer(benchmark::State& state)
{
    CBenchWorld world;
    CPositionalWorld audio;
    int32_t live = 0;
    for (int32_t v = 0; v < kVoices; ++v) live += Audio_PlaySound(0, 1, 1.0f) > kVoiceIdBase;
    if (!audio.Ready() || live != kVoices) state.SkipWithError("not every voice started");
    for (auto _ : state) {
        for (int32_t f = 0; f < kGameFrames; ++f) {
            audio.Render();
            Audio_Tick();
        }
    }
}

}  // namespace

BENCH_GOAL_RATIO("positional_mix", 1.1);
BENCHMARK(BM_PositionalOurs)->Name("positional_mix/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionalPeer)->Name("positional_mix/peer")->Unit(benchmark::kMillisecond);
