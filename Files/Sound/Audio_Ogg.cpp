/*
 * Requests enter here by source index and are routed to a channel of a stream thread, or, in
 * PlaySound, to a sync group when one is named. ThreadFor does the routing and starts a thread on
 * first need, so Init has to set the counts before a source can be served. Results come back
 * through Tick, which reads each channel's busy flag to finish voices and then frees destroyed
 * streams that nothing uses. The channel records are shared with the stream threads, so their
 * changing fields are accessed under the thread's lock.
 */
#include "Sound/Audio_Ogg.h"

#include "Platform/Console.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_OggSync.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"

COggAudio g_OggAudio;

namespace {

ALint SourceState(int32_t sourceIndex)
{
    return Audio_SourceInt(Audio_SourceAt(sourceIndex), AL_SOURCE_STATE, AL_INITIAL);
}

// A stream that cannot be decoded is refused with the reason: its voice
// would hold a source without ever sounding. Known stream facts mean it
// opened before; the probe writes none of them. (A sync group finds out
// when it plays, and ends itself.)
bool CanStream(CSoundAsset* sound)
{
    if (sound->sampleRate > 0) return true;
    // The probe is a throwaway channel on the stack, so the try-out touches no channel of a
    // running thread.
    SOggChannel probe;
    char error[256];
    if (probe.Open(sound, error, sizeof error)) return true;
    DebugConsole->Output("%s", error);
    return false;
}

// Whether a channel of the thread plays the sound or is about to.
bool ThreadUses(OggThread& thread, const CSoundAsset* sound)
{
    MutexScope scope(thread.lock);
    for (int32_t c = 0; c < thread.channelCount; ++c) {
        const SOggChannel& channel = thread.channels[c];
        // Busy is tested too, so a pointer left in an idle channel does not keep a destroyed
        // stream's record alive.
        if (channel.busy != 0 && (channel.sound == sound || channel.pendingSound == sound)) return true;
    }
    return false;
}

// A streamed voice whose channel is no longer busy has ended.
void FinishEndedVoices(OggThread& thread)
{
    for (int32_t c = 0; c < thread.channelCount; ++c) {
        SOggChannel& channel = thread.channels[c];
        // By the mapping in ThreadFor, source indices rise with the channel index, so the first
        // one past the voice pool ends the scan.
        if (channel.sourceIndex >= Audio_VoiceCount()) return;
        CAudioVoice* voice = Audio_VoiceAt(channel.sourceIndex);
        if (!voice->active || !voice->streamed) continue;
        // The lock covers just the read of busy; Audio_FinishVoice runs after it is released.
        thread.Lock();
        const bool busy = channel.busy != 0;
        thread.Unlock();
        if (!busy) Audio_FinishVoice(voice);
    }
}

// A destroyed stream's record stays while a channel still
// decodes it (or is about to), sync-group channels included.
void ReleaseDestroyedStreams(const COggAudio& manager)
{
    std::vector<CSoundAsset*>& streams = Audio_SoundTable(SOUND_TABLE_STREAMS);
    for (size_t slot = streams.size(); slot-- > 0;) {
        CSoundAsset* sound = streams[slot];
        if (sound == nullptr || !sound->destroyed) continue;
        bool used = manager.SyncGroupsUse(sound);
        for (int32_t t = 0; t < manager.ThreadCount() && !used; ++t) {
            OggThread* thread = manager.Thread(t);
            used = thread != nullptr && thread->created && ThreadUses(*thread, sound);
        }
        if (used) continue;
        Audio_ReleaseSound(sound);
        // The slot is emptied, not erased, because a stream's id is 300000 plus its slot: erasing
        // slot 2 would make id 300003 name a different stream.
        streams[slot] = nullptr;
    }
}

}  // namespace

// Defined here because the header only forward-declares OggThread, and destroying the unique_ptr
// vector needs the complete type.
COggAudio::COggAudio() = default;

COggAudio::~COggAudio() = default;

void COggAudio::Init(int32_t threads, int32_t sources)
{
    m_threads.clear();
    m_threadCount = threads > 0 ? threads : 0;
    // Rounded down so that each thread gets the same number of channels: 30 sources on 4 threads
    // give 28, 7 per thread, and sources 28 and 29 cannot stream.
    m_channelTotal = m_threadCount > 0 ? sources - sources % m_threadCount : 0;
    for (int32_t t = 0; t < m_threadCount; ++t) m_threads.push_back(std::make_unique<OggThread>());
}

OggThread* COggAudio::Thread(int32_t t) const
{
    return t >= 0 && size_t(t) < m_threads.size() ? m_threads[size_t(t)].get() : nullptr;
}

OggThread* COggAudio::ThreadFor(int32_t sourceIndex, int32_t* channel)
{
    // With no threads the channel total is 0, so this test also keeps the modulo below from
    // dividing by zero. With 4 threads, source 9 becomes thread 1, channel 2.
    if (sourceIndex < 0 || sourceIndex >= m_channelTotal) return nullptr;
    OggThread* thread = Thread(sourceIndex % m_threadCount);
    *channel = sourceIndex / m_threadCount;
    if (thread == nullptr) return nullptr;
    if (!thread->created && !thread->Init(sourceIndex % m_threadCount, m_threadCount, m_channelTotal / m_threadCount)) {
        return nullptr;
    }
    return thread;
}

// A channel that cannot be served answers -1, so that no voice waits for
// a stream that never starts.
int32_t COggAudio::PlaySound(int32_t sourceIndex, CSoundAsset* sound, bool loop, int32_t listenerMask,
                             int32_t syncGroup, float startSeconds)
{
    if (sound == nullptr) return -1;
    // Audio_PrepareSound clears the resolved path, so Audio_ResolveStreamPath must have succeeded
    // since then for a file-streamed sound to pass.
    if (sound->streamedFromFile && sound->resolvedPath == nullptr) {
        DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                             sound->fileName != nullptr ? sound->fileName : "");
        return -1;
    }
    if (syncGroup != -1) {
        OggSyncThread* group = SyncGroup(syncGroup);
        return group != nullptr ? group->AddSound(sound, loop, listenerMask, startSeconds) : -1;
    }
    // Tested before ThreadFor, so a sound that cannot be decoded does not start a thread.
    if (!CanStream(sound)) return -1;
    int32_t channel = -1;
    OggThread* thread = ThreadFor(sourceIndex, &channel);
    if (thread == nullptr) return -1;
    thread->Play(channel, sound, loop, listenerMask, startSeconds);
    return channel;
}

void COggAudio::StopChannel(int32_t sourceIndex)
{
    int32_t channel = 0;
    if (OggThread* thread = ThreadFor(sourceIndex, &channel)) thread->Stop(channel);
}

void COggAudio::PauseChannel(int32_t sourceIndex)
{
    const ALint state = SourceState(sourceIndex);
    if (state == AL_PAUSED) return;
    if (state == AL_PLAYING) {
        alSourcePause(Audio_SourceAt(sourceIndex));
        return;
    }
    // The source is not sounding, as when its stream has yet to start, and alSourcePause would
    // have no effect; the pause is noted on the channel instead.
    int32_t channel = 0;
    if (OggThread* thread = ThreadFor(sourceIndex, &channel)) thread->MarkPaused(channel, true);
}

// The source plays again for the listeners its stream was started for.
void COggAudio::ResumeChannel(int32_t sourceIndex)
{
    const ALint state = SourceState(sourceIndex);
    if (state == AL_PLAYING) return;
    int32_t channel = 0;
    OggThread* thread = ThreadFor(sourceIndex, &channel);
    if (thread == nullptr) return;
    if (state != AL_PAUSED) {
        thread->MarkPaused(channel, false);
        return;
    }
    // The mask is copied under the lock, which is released before the OpenAL calls. It must be set
    // before alSourcePlay to apply to that play.
    thread->Lock();
    const int32_t mask = thread->channels[channel].playMask;
    thread->Unlock();
    alSetPlayMask(mask);
    alSourcePlay(Audio_SourceAt(sourceIndex));
}

void COggAudio::SetChannelPosition(int32_t sourceIndex, float seconds)
{
    int32_t channel = 0;
    OggThread* thread = ThreadFor(sourceIndex, &channel);
    if (thread == nullptr) return;
    MutexScope scope(thread->lock);
    SOggChannel& record = thread->channels[channel];
    // The seek bit is added to whatever commands are already waiting, and the position is written
    // under the same lock, so the thread cannot see one without the other.
    record.command |= kOggCommandSeek;
    record.startSeconds = seconds;
}

// Unlike ThreadFor, this lookup never starts a thread: an unstarted one gives null. Sync-group
// channels have no fixed mapping to sources, so they are searched by source index.
SOggChannel* COggAudio::FindChannel(int32_t sourceIndex, int32_t syncGroup)
{
    if (syncGroup == -1) {
        if (sourceIndex < 0 || sourceIndex >= m_channelTotal) return nullptr;
        OggThread* thread = Thread(sourceIndex % m_threadCount);
        return thread != nullptr && thread->created ? &thread->channels[sourceIndex / m_threadCount] : nullptr;
    }
    OggSyncThread* group = SyncGroup(syncGroup);
    if (group == nullptr) return nullptr;
    for (int32_t c = 0; c < group->channelCount; ++c) {
        if (group->channels[c].sourceIndex == sourceIndex) return &group->channels[c];
    }
    return nullptr;
}

void COggAudio::ReadSoundInfo(CSoundAsset* sound)
{
    Ogg_ReadStreamInfo(sound);
}

void COggAudio::Tick()
{
    for (auto& thread : m_threads) {
        if (!thread->created) continue;
        thread->FlushLog();
        FinishEndedVoices(*thread);
    }
    ReleaseDestroyedStreams(*this);
    TickSyncGroups();
}

void COggAudio::Shutdown()
{
    for (auto& thread : m_threads) thread->Quit();
    // The counts keep their values until the next Init, so Thread checks the vector's size and
    // answers null after this.
    m_threads.clear();
    DestroyAllSyncGroups();
}

// Acknowledgements of an earlier suspension do not count: each thread
// must see this one.
void COggAudio::Suspend()
{
    if (m_threads.empty()) return;
    // All acknowledgements are cleared before the flag goes up; clearing one afterwards could wipe
    // out a fresh answer that WaitSuspended then waits for.
    for (auto& thread : m_threads) thread->suspendedAck = false;
    OggThreadsSuspended = true;
    for (auto& thread : m_threads) thread->WaitSuspended();
}

void COggAudio::Resume()
{
    OggThreadsSuspended = false;
}

void COggAudio::RunPasses()
{
    if (!Ogg_ManualPasses()) return;
    for (auto& thread : m_threads) {
        if (thread->created) thread->Pass();
    }
    RunSyncPasses();
}

void Audio_ResetOgg()
{
    // Shutdown comes first because Init drops the thread records without calling Quit. Init(0, 0)
    // then leaves no channels, so plays outside a sync group answer -1 until a real Init.
    g_OggAudio.Shutdown();
    g_OggAudio.Init(0, 0);
    g_OggAudio.SetDebugGroup(-1);
    Ogg_SetManualPasses(false);
    OggThreadsSuspended = false;
}
