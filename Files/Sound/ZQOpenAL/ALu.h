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

// Frees the mix and scratch buffers and clears LastMixTime (tests).
void ALu_Reset();
