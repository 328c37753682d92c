// The newer audio system's sound assets, audio groups and wave images, read
// from the data file when the options chunk selects that system
// (NewAudioFlag).
//
// So far only what the chunk walk, the game's preparation and the game's
// end call: the loaders accept their chunks and keep nothing, there is
// nothing to reset, prepare or stop. Playback comes with the audio
// subsystem.
#pragma once

#include <atomic>
#include <cstdint>

// The microsecond time of the latest audio tick (Timing_Time): written by
// the frame tick, stamped on a source by alSourcePlay and used by the mixer
// to start the source at the matching frame.
extern std::atomic<int64_t> AudioTickTime;

// "SOND", "AGRP" and "AUDO" (chunk data, size, start of file; the wave
// loader also takes the audio group, 0 for the data file itself). True.
bool Audio_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool AudioGroup_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool Audio_WAVs(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart, int32_t group);

// Frees every sound asset before a chunk walk.
void Audio_ResetAssets();

// Prepares the audio groups after the sound assets (newer system only).
void Audio_Prepare();

// Stops every voice; hard (game end) also stops the music. Nothing yet.
void Audio_StopAll(bool hard);
