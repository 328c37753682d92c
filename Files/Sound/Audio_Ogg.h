// The Ogg audio manager: the single front of the audio system to the stream
// threads and the sync groups. It maps each source of the pool to one
// channel of one stream thread (source s: thread s mod 4, channel s div 4),
// starts a thread the first time one of its channels is needed, forwards
// play, stop, pause, resume and seek requests, finishes streamed voices
// whose channel has ended, frees destroyed streams no channel plays any
// more, and owns the sync groups. DecompressOgg decodes a whole compressed
// sound into one OpenAL buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Sound/ZQOpenAL/ZQOpenAL.h"

struct CSoundAsset;
struct SOggChannel;
class OggThread;
class OggSyncThread;

class COggAudio {
public:
    COggAudio();
    ~COggAudio();

    // Records the counts (channel total = sources - sources mod threads) and
    // makes `threads` thread records, none started.
    void Init(int32_t threads, int32_t sources);
    // The channel index within the thread or group; -1 when a file to
    // stream cannot be found, the sync group does not exist, or (outside a
    // group) the stream cannot be decoded or no thread can serve the source.
    int32_t PlaySound(int32_t sourceIndex, CSoundAsset* sound, bool loop, int32_t listenerMask, int32_t syncGroup,
                      float startSeconds);
    void StopChannel(int32_t sourceIndex);
    void PauseChannel(int32_t sourceIndex);
    void ResumeChannel(int32_t sourceIndex);
    void SetChannelPosition(int32_t sourceIndex, float seconds);
    // The channel serving the source (group -1: the stream threads'),
    // or null.
    SOggChannel* FindChannel(int32_t sourceIndex, int32_t syncGroup);
    // Makes sure the sound's rate, channels, length and total frames are
    // known.
    void ReadSoundInfo(CSoundAsset* sound);
    // Once per frame from Audio_Tick.
    void Tick();
    // Stops and frees every thread and every sync group.
    void Shutdown();
    void Suspend();
    void Resume();

    int32_t CreateSyncGroup(bool loop);
    void DestroySyncGroup(int32_t id);
    void StartSyncGroup(int32_t id);
    void StopSyncGroup(int32_t id);
    void PauseSyncGroup(int32_t id);
    void ResumeSyncGroup(int32_t id);
    bool IsSyncGroupPlaying(int32_t id) const;
    // Seconds played, or -1.0 for an empty or unknown slot.
    double GetSyncGroupTrackPos(int32_t id);
    void SetDebugGroup(int32_t id) { m_debugGroup = id; }
    int32_t DebugGroup() const { return m_debugGroup; }
    void DrawDebug();
    // Some sync-group channel decodes the sound, or holds it for its
    // group's next play: its data must stay (audio-group unload, stream
    // release).
    bool SyncGroupsUse(const CSoundAsset* sound) const;

    // One pass of every started stream thread and sync group (manual
    // passes only; tests).
    void RunPasses();

    int32_t ThreadCount() const { return m_threadCount; }
    int32_t ChannelTotal() const { return m_channelTotal; }
    // The thread record t (null before Init or out of range).
    OggThread* Thread(int32_t t) const;
    // The sync group of a slot, or null.
    OggSyncThread* SyncGroup(int32_t id) const;
    int32_t SyncGroupHighWater() const { return m_syncHighWater; }

private:
    // The thread serving the source, started when it has not been; the
    // channel index goes to `channel`. Null when the thread cannot start.
    OggThread* ThreadFor(int32_t sourceIndex, int32_t* channel);
    // Sync-group halves of Tick, Shutdown and RunPasses.
    void TickSyncGroups();
    void DestroyAllSyncGroups();
    void RunSyncPasses();

    std::vector<std::unique_ptr<OggThread>> m_threads;
    int32_t m_threadCount = 0;
    int32_t m_channelTotal = 0;
    // Slot n is sync group n; grows by 8; a destroyed group leaves its slot
    // empty for reuse.
    std::vector<OggSyncThread*> m_syncGroups;
    int32_t m_syncHighWater = 0;
    int32_t m_debugGroup = -1;
};

extern COggAudio g_OggAudio;

// A new OpenAL buffer holding the whole decoded sound, or 0 (with a line)
// when the sound has no compressed data or it cannot be decoded. The
// buffer reads a memory-manager block the caller marks as owned
// (alBufferMarkOwned).
ALuint DecompressOgg(CSoundAsset* sound);

// The engine-level wrappers of the sync-group built-ins.
int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t id);
void Audio_StartSyncGroup(int32_t id);
void Audio_StopSyncGroup(int32_t id);
void Audio_PauseSyncGroup(int32_t id);
void Audio_ResumeSyncGroup(int32_t id);
double Audio_GetSyncGroupTrackPos(int32_t id);
bool Audio_IsSyncGroupPlaying(int32_t id);
// Drawn at the end of a frame while overlay bit 32 is set.
void Audio_DebugDrawSyncGroups();
// Adds the source table (overlay bit 16) and the sync groups (bit 32) to
// the frame-end overlays, in that order (start-up).
void Audio_InstallOverlayPainters();
// The debug overlay word becomes 32 (0 for id -1) and the group is shown.
void Audio_SetSyncGroupDebug(int32_t id);
// The debug overlay word becomes 16 (the source table) or 0.
void Audio_SetDebug(bool on);
// Shuts the manager down and puts it back as the program starts it,
// manual passes off (tests).
void Audio_ResetOgg();
