// The software mixer: renders every playing source of the current context
// into a device's output format (resampling with a 14-bit fixed-point
// position, distance, cone, Doppler, panning through the device's table,
// gains ramped across the block), then advances the sources by the frames
// played. Runs on the device's thread under the context lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "Sound/ZQOpenAL/ZQOpenAL.h"

// Timing_Time when the last block was finished; 0 until the first block
// ends or the audio system's frame update sets it.
extern std::atomic<int64_t> LastMixTime;

// The device's speaker count, channel map and panning table, from its
// current format.
void ALu_SetupSpeakers(ALCdevice* device);
// Renders `frames` frames in the device's format into `output`.
void ALu_MixData(ALCdevice* device, void* output, int32_t frames);
// Moves every playing source on by the frames just rendered.
void ALu_AdvanceSources(ALCdevice* device, int32_t frames);
// A source's 9 channel gains and effective pitch for a source gain.
void ALu_CalcSourceGains(const ALsource* source, const ALCcontext* context, const ALCdevice* device,
                         ALsourceParams* params, float gain);

// Adds one source's resampled frames (interleaved, `sourceChannels` per
// frame) into the mix at frame `offset`, each output channel's gain ramped
// linearly from `currentGains` to `targetGains` over `rampFrames` frames
// (no ramp for 0). A stereo source reaches the output channels through a
// fixed map by output channel count.
void ALu_AccumulateRamped(int32_t sourceChannels, const float* scratch, int32_t outputChannels, float* mixPosition,
                          const float* currentGains, const float* targetGains, int32_t rampFrames, int32_t offset,
                          int32_t frames);

// The widest mono-into-stereo kernel the mixer may take where the
// processor has it: 2 the eight-lane one (AVX2 and FMA), 1 the four-lane
// fused one (FMA), 0 the plain four-lane one. All give the same mix; tests
// lower it to check each kernel on a machine that would take a wider one.
void ALu_SetWidestMonoStereo(int32_t level);

// Frees the mix and scratch buffers, clears LastMixTime and lets the mixer
// take its widest kernel again (tests).
void ALu_Reset();
