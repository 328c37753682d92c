// A sync group: several Ogg Vorbis streams decoded in lockstep, each on a
// stream channel of its own, kept at the group's sample position, mixed in
// software with their gains into one pair of 16 KB buffers and played on
// one OpenAL source of the group's own.
#pragma once

#include <cstdint>

#include "Sound/Audio_OggThread.h"

class OggSyncThread : public OggWorker {
public:
    OggSyncThread();
    ~OggSyncThread() override;

    // `capacity` channels without sources, the mix block, the group's own
    // source (gain 0, no distance model, flat) and two buffers, then the
    // thread (none with manual passes). False when something cannot be
    // made or the thread does not start ("Error %d creating ogg thread\n").
    bool Init(int32_t groupIndex, int32_t stride, int32_t capacity, bool mixed);
    // The channel index the sound was given, or -1 (with "Too many sounds
    // added to sync group, not adding this one.\n") when the group is full.
    int32_t AddSound(CSoundAsset* sound, bool loop, int32_t playMask, float startSeconds);
    void Play();
    void Stop();
    void Pause();
    void Resume();
    // Sets the quit request, joins the thread (with manual passes, leaves
    // as it would), prints any pending log and frees everything, the
    // group's source and buffers too.
    void Quit();
    // Prints the pending log with the group index; answers whether the
    // group's thread asked to exit (it could not open a stream).
    bool FlushLog();

    // One pass of the thread body; false once the thread should leave.
    bool Pass();

    // The group's frames played before the buffer now playing (for the
    // track position) and the group source.
    int64_t PlayedFrames() const { return position; }

    SOggChannel* channels = nullptr;
    int32_t channelCount = 0;
    int32_t addedCount = 0;
    // Additions refused because the group was full.
    int32_t failedAdds = 0;
    int32_t groupIndex = -1;
    int64_t nextPosition = 0;
    int64_t position = 0;
    int32_t restarts = 0;
    uint8_t* commands = nullptr;
    bool quitRequested = false;
    bool isSyncGroup = false;
    bool stopRequest = false;
    bool playRequest = false;
    bool pauseRequest = false;
    bool resumeRequest = false;
    bool loop = false;
    bool playingFlag = false;
    uint8_t* mixBlock = nullptr;  // as allocated
    int16_t* mixHalves = nullptr;  // two halves of 8,192 samples, 128-byte aligned
    int32_t mixHalf = 0;
    ALuint mixBuffers[2] = {0, 0};
    ALuint source = 0;
    int32_t active = 0;

private:
    static int Run(CThread* thread);
    // Mixes every active channel's next 16 KB into the current mix half.
    void MixChannels(int32_t activeCount, bool looping);
    // Reads one channel's next half and adds it, gain-ramped, into the
    // current mix half; the bytes read.
    int32_t FillAndMix(SOggChannel& channel, bool looping);
    void Leave();
    void Destroy();
};
