// The older audio system's sound list, read from the data file when the
// options chunk does not select the newer system.
//
// SoundHardware is the back end that plays the list, owns the start-up and
// shutdown of the OpenAL layer and drives the newer system's tick.
#pragma once

#include <cstdint>

// "SOND" and "AUDO" for the older system (chunk data, size, start of
// file). True.
bool Sound_Init(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool Wave_Init(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Sets up the sound hardware and prepares every sound asset; true.
bool Sound_Prepare();

// The sound system's per-frame update, run by the main loop even while
// paused.
void SoundTick();

class SoundHardware {
public:
    SoundHardware();
    ~SoundHardware();
    SoundHardware(const SoundHardware&) = delete;
    SoundHardware& operator=(const SoundHardware&) = delete;
    // The music player's pause and resume (the audio system's pause and
    // resume of everything).
    void PauseMusic();
    void ResumeMusic();
};
