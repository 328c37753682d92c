#include "AudioSynth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kAttackSeconds = 0.003f;
// Every sound fades to zero over its last few milliseconds, so a sound cut
// off at its end does not click.
constexpr float kFadeOutSeconds = 0.005f;
constexpr float kEffectPeak = 0.7f;
constexpr float kVibratoDepth = 0.04f;
constexpr float kMelodyLevel = 0.35f;
constexpr float kBassLevel = 0.25f;
constexpr float kNoteAttackSeconds = 0.005f;
constexpr float kNoteReleaseSeconds = 0.02f;
constexpr float kNoteDecay = 3.0f;

// White noise from a fixed-seed xorshift generator: the same sequence in
// every build and on every standard library.
class CNoise {
public:
    float Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return float(m_state) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t m_state = 0x2545F491u;
};

// The wave's value at `phase` (in cycles, any value).
float Oscillator(EAudioWave wave, float phase)
{
    const float p = phase - std::floor(phase);
    switch (wave) {
    case EAudioWave::Sine: return std::sin(kTwoPi * p);
    case EAudioWave::Square: return p < 0.5f ? 1.0f : -1.0f;
    case EAudioWave::Triangle: return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
    case EAudioWave::Saw: return 2.0f * p - 1.0f;
    case EAudioWave::Noise: break;
    }
    return 0.0f;
}

float NoteHz(int32_t note) { return 440.0f * std::pow(2.0f, float(note - 69) / 12.0f); }

// Linear rise over `attack`, linear fall over `release` before `length`.
float Edges(float t, float length, float attack, float release)
{
    return std::min({1.0f, t / attack, std::max(0.0f, (length - t) / release)});
}

// Adds one held note of `seconds` at `start` into `out`.
void AddNote(TAudioSamples* out, size_t start, float seconds, float hz, EAudioWave wave, float level)
{
    const size_t count = size_t(seconds * float(kAudioSampleRate));
    float phase = 0.0f;
    for (size_t i = 0; i < count && start + i < out->size(); ++i) {
        const float t = float(i) / float(kAudioSampleRate);
        const float envelope = Edges(t, seconds, kNoteAttackSeconds, kNoteReleaseSeconds) * std::exp(-kNoteDecay * t);
        (*out)[start + i] += level * envelope * Oscillator(wave, phase);
        phase += hz / float(kAudioSampleRate);
    }
}

}  // namespace

TAudioSamples AudioSynth_Effect(const SAudioEffect& effect)
{
    const size_t count = size_t(effect.seconds * float(kAudioSampleRate));
    TAudioSamples samples(count);
    CNoise noise;
    float phase = 0.0f;
    float lowPass = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const float t = float(i) / float(kAudioSampleRate);
        float hz = effect.startHz * std::pow(effect.endHz / effect.startHz, t / effect.seconds);
        if (effect.vibratoHz > 0.0f) hz *= 1.0f + kVibratoDepth * std::sin(kTwoPi * effect.vibratoHz * t);
        float value;
        if (effect.wave == EAudioWave::Noise) {
            // A one-pole low-pass whose cut-off follows the sweep.
            lowPass += (1.0f - std::exp(-kTwoPi * hz / float(kAudioSampleRate))) * (noise.Next() - lowPass);
            value = std::clamp(2.0f * lowPass, -1.0f, 1.0f);
        } else {
            value = (1.0f - effect.noise) * Oscillator(effect.wave, phase) + effect.noise * noise.Next();
        }
        phase += hz / float(kAudioSampleRate);
        const float envelope =
            Edges(t, effect.seconds, kAttackSeconds, kFadeOutSeconds) * std::exp(-effect.decay * t);
        samples[i] = kEffectPeak * envelope * value;
    }
    return samples;
}

TAudioSamples AudioSynth_Melody(const SAudioMelody& melody)
{
    const float noteSeconds = 30.0f / melody.beatsPerMinute;
    const size_t noteSamples = size_t(noteSeconds * float(kAudioSampleRate));
    TAudioSamples samples(noteSamples * melody.notes.size());
    for (size_t i = 0; i < melody.notes.size(); ++i)
        if (melody.notes[i] >= 0)
            AddNote(&samples, i * noteSamples, noteSeconds, NoteHz(melody.notes[i]), melody.wave, kMelodyLevel);
    for (size_t i = 0; i < melody.bass.size(); ++i)
        AddNote(&samples, 4 * i * noteSamples, 4 * noteSeconds, NoteHz(melody.bass[i]), EAudioWave::Sine, kBassLevel);
    return samples;
}

std::vector<uint8_t> AudioSynth_WaveImage(const TAudioSamples& samples, int32_t rate)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> image;
    image.reserve(44 + dataBytes);
    auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) image.push_back(uint8_t(four[i]));
    };
    auto u16 = [&](uint32_t v) {
        image.push_back(uint8_t(v));
        image.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFFu);
        u16(v >> 16);
    };
    // RIFF header, a 16-byte PCM format block (format 1, one channel, the
    // rate, bytes a second, two-byte frames, 16 bits), then the samples.
    text("RIFF");
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 2);
    u16(2);
    u16(16);
    text("data");
    u32(dataBytes);
    for (float sample : samples) u16(uint16_t(int16_t(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f))));
    return image;
}
