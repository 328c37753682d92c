// A sync group: several Ogg Vorbis streams decoded in lockstep, each on a
// stream channel of its own, kept at the group's sample position, mixed in
// software with their gains into one pair of 16 KB buffers and played on
// one OpenAL source of the group's own.
#pragma once

#include <cstdint>

#include "Sound/Audio_OggThread.h"

// One mix of the group's thread: when it began and when it ended, on the
// engine clock (microseconds).
struct SSyncTiming {
    int64_t start;
    int64_t end;
};

class OggSyncThread : public OggWorker {
public:
    // Mixes kept for the debug view; the oldest gives way when full.
    static constexpr int32_t kTimingCapacity = 128;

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
    // The frames the group's source has played since the play began, the
    // current buffer's offset included (main thread; read under the
    // context lock, so the queue and the count agree).
    int64_t FramesPlayed();

    // Drops the mixes that ended more than `age` before `now` and copies
    // the rest into `out` (kTimingCapacity entries), oldest first; the
    // number copied. Main thread.
    int32_t TakeRecentTimings(int64_t now, int64_t age, SSyncTiming* out);
    // Notes one mix (the group's thread; a test may note its own).
    void NoteTiming(int64_t start, int64_t end);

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
    // The requests one pass takes.
    struct SRequests {
        bool leave, play, stop, pause, resume;
    };

    static int Run(CThread* thread);
    SRequests TakeRequests();
    // Step 5: opens every member, mixes and queues the first two halves
    // and starts the source; false when a member could not be opened.
    bool StartPlaying();
    // Opens member i and mixes its first half into half 0.
    bool OpenMember(int32_t index);
    // Step 7: remixes and requeues every processed buffer.
    void Refill(bool restart);
    // Stops the source and takes every buffer off its queue.
    void StopSource();
    void PlaySource();
    // Closes a member: decoder cleared, state idle, refills 0, busy 0.
    void CloseChannel(SOggChannel& channel);
    void CloseOpenChannels();
    bool MembersLeft();
    // Every member has ended and the source has played out: the thread
    // ends and the manager's next tick destroys the group.
    void Finish();
    // Moves a member to the group's position; false when the member has
    // nothing to play there.
    bool Reposition(SOggChannel& channel, bool looping);
    int16_t* MixHalf() { return mixHalves + mixHalf * (kOggHalfBytes / 2); }
    // Mixes every active channel's next 16 KB into the current mix half,
    // noting the time it took for the debug view.
    void MixChannels(int32_t activeCount, bool looping);
    void MixMembers(int32_t activeCount, bool looping);
    // Reads one channel's next half and adds it, gain-ramped, into the
    // current mix half; the bytes read.
    int32_t FillAndMix(SOggChannel& channel, bool looping);
    void Leave();
    void Destroy();

    // The format, rate and frames per half of the current play, taken from
    // its first member.
    ALenum m_format = AL_FORMAT_STEREO16;
    int32_t m_rate = 44100;
    int32_t m_halfFrames = kOggHalfBytes / 4;
    int32_t m_playMask = 1;
    // Frames of the buffers taken off the queue since the play began;
    // written and read under the context lock.
    int64_t m_unqueuedFrames = 0;
    bool m_threaded = false;
    bool m_left = false;
    // A ring of the latest mixes, under the lock.
    SSyncTiming m_timings[kTimingCapacity] = {};
    int32_t m_timingFirst = 0;
    int32_t m_timingCount = 0;
};
