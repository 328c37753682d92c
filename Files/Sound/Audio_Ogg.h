// The Ogg audio manager: the stream channels that play streamed sounds
// (streamed from file or compressed) on the sources their voices own.
// Decoding is not part of this build yet: no channel ever starts, so every
// play answers -1 and no channel is playing.
#pragma once

#include <cstdint>

struct CSoundAsset;

class COggAudio {
public:
    // Channels for `sources` sources served by `threads` stream threads.
    void Init(int32_t threads, int32_t sources);
    void Quit();
    void Tick();
    // The channel index, or -1 when the sound cannot be streamed.
    int32_t PlaySound(int32_t sourceIndex, CSoundAsset* sound, bool loop, int32_t listenerMask, int32_t syncGroup,
                      float startPosition);
    void StopChannel(int32_t sourceIndex);
    void PauseChannel(int32_t sourceIndex);
    void ResumeChannel(int32_t sourceIndex);
    bool IsPlaying(int32_t sourceIndex) const;
    bool IsPaused(int32_t sourceIndex) const;
    void Suspend();
    void Resume();

private:
    int32_t m_sources = 0;
};

extern COggAudio g_OggAudio;
