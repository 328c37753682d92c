// The game's placeholder sounds, made by a small synthesizer of our own:
// short effects (a swept oscillator or filtered noise under a decaying
// envelope) and songs (a melody over a bass line), all mono. Everything is
// computed from the tables alone, so every build gives the same samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kAudioSampleRate = 22050;

// Mono samples in [-1, 1].
typedef std::vector<float> TAudioSamples;

enum class EAudioWave { Sine, Square, Triangle, Saw, Noise };

// One effect: the oscillator sweeps exponentially from startHz to endHz
// over the effect's length (for noise, the sweep moves a low-pass
// cut-off); the envelope rises in a few milliseconds, then falls as
// e^(-decay t). `noise` mixes that share of white noise into a tone;
// `vibratoHz` above 0 wobbles the pitch by a few percent at that rate.
struct SAudioEffect {
    EAudioWave wave;
    float startHz, endHz;
    float seconds;
    float decay;
    float noise;
    float vibratoHz;
};

// One song: a melody of eighth notes (MIDI note numbers, -1 a rest) at
// `beatsPerMinute` quarter notes a minute, over a sine bass line holding
// one note for every four melody notes.
struct SAudioMelody {
    EAudioWave wave;
    float beatsPerMinute;
    std::vector<int32_t> notes;
    std::vector<int32_t> bass;
};

TAudioSamples AudioSynth_Effect(const SAudioEffect& effect);
TAudioSamples AudioSynth_Melody(const SAudioMelody& melody);

// A RIFF/WAVE image of the samples as 16-bit mono PCM at `rate`.
std::vector<uint8_t> AudioSynth_WaveImage(const TAudioSamples& samples, int32_t rate);

// An Ogg Vorbis stream of the samples (mono, `rate`, variable bit rate),
// its pages carrying `serial` and a title comment. The encoder is given
// nothing time-dependent, so equal input gives equal bytes. False, with
// the cause in `error`, when the encoder refuses the input.
bool AudioVorbis_Encode(const TAudioSamples& samples, int32_t rate, int32_t serial, const std::string& title,
                        std::vector<uint8_t>* out, std::string* error);
