// audio_tick_128_voices: one Audio_Tick with all 128 voices live on a
// looping effect, half of them in a running gain fade, on the test output
// device (no mixing thread). The peer makes the 128 alSourcef(AL_GAIN)
// calls the tick itself makes, on sources of its own: the ratio is the
// tick's own bookkeeping over the OpenAL calls it cannot avoid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "BenchWorld.h"
#include "Option/Options.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "support/SoundChunkWriter.h"

namespace {

constexpr int32_t kVoices = 128;

// A mono 16-bit RIFF/WAVE image of a quiet ramp.
std::vector<uint8_t> RampWav(int32_t frames)
{
    CChunkBytes image;
    image.Text("RIFF");
    image.U32(uint32_t(36 + frames * 2));
    image.Text("WAVEfmt ");
    image.U32(16);
    image.U16(1);
    image.U16(1);
    image.U32(22050);
    image.U32(44100);
    image.U16(2);
    image.U16(16);
    image.Text("data");
    image.U32(uint32_t(frames * 2));
    for (int32_t i = 0; i < frames; ++i) image.U16(uint16_t(i * 13));
    return image.Data();
}

// The OpenAL layer on the test device; with the audio system, its pool of
// sources and one looping sound loaded.
class CAudioWorld {
public:
    explicit CAudioWorld(bool audioSystem)
    {
        NewAudioFlag = true;
        AudioDisabled = false;
        ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
        alutInit(nullptr, nullptr);
        if (!audioSystem) return;
        Audio_Init(nullptr);
        CDataFileWriter writer;
        writer.AddChunk("SOND", SoundChunk_Write({SWrittenSound{}}));
        writer.AddChunk("AUDO", AudioDataChunk_Write({RampWav(2205)}));
        m_file = writer.Build();
        GameDataImage = m_file.data();
        GameDataImageSize = uint32_t(m_file.size());
        for (size_t at = 8; at + 8 <= m_file.size();) {
            uint32_t size = 0;
            memcpy(&size, &m_file[at + 4], 4);
            if (memcmp(&m_file[at], "SOND", 4) == 0) Audio_Load(&m_file[at + 8], size, m_file.data());
            if (memcmp(&m_file[at], "AUDO", 4) == 0) Audio_WAVs(&m_file[at + 8], size, m_file.data(), 0);
            at += 8 + size;
        }
        Audio_Prepare();
    }
    ~CAudioWorld()
    {
        Audio_ResetVoices();
        Audio_ResetAssets();
        alutExit();
        ZQOpenAL_Reset();
        GameDataImage = nullptr;
        GameDataImageSize = 0;
        NewAudioFlag = false;
    }
    CAudioWorld(const CAudioWorld&) = delete;
    CAudioWorld& operator=(const CAudioWorld&) = delete;

private:
    std::vector<uint8_t> m_file;
};

void BM_TickOurs(benchmark::State& state)
{
    CBenchWorld world;
    CAudioWorld audio(true);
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
    CAudioWorld audio(false);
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

BENCHMARK(BM_TickOurs)->Name("audio_tick_128_voices/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickPeer)->Name("audio_tick_128_voices/peer")->Unit(benchmark::kMicrosecond);
