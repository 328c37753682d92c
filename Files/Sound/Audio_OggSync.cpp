/*
 * Mixes several Ogg streams in step into one OpenAL source. The game-thread calls only set request
 * flags and hand over sounds under the lock; Pass takes the flags and does the decoding, mixing
 * and queueing, on the group's thread or, with manual passes, on its caller's. StartPlaying fills
 * and queues two halves, then Refill remixes each half the source has used up, and `position`
 * counts the frames mixed so far, so members are placed by it rather than by their own progress.
 * When the members have ended or one fails to open, exitRequested is set, FlushLog reports it, and
 * the owner is expected to call Quit.
 */
#include "Sound/Audio_OggSync.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/Console.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"

namespace {

// The target period of the thread's loop, in milliseconds. It is short beside a half: 4,096 stereo
// frames at 44,100 Hz last about 93 ms, so several passes look at the queue while one buffer
// plays.
constexpr int64_t kPassMs = 16;
// The mix block is over-allocated so that its halves can start on a
// 128-byte boundary.
constexpr size_t kMixBlockBytes = 32895;
constexpr uintptr_t kMixAlign = 128;
// Below this gain a member is not worth decoding; it stays open and is moved to the group's
// position once it is audible again.
constexpr float kSilentGain = 0.01f;
constexpr int32_t kSampleLimit = 32767;

// Runs `work` under the current context's lock: the mixer moves the queue
// under that lock, so the queue and the frames counted off it change
// together for the track position's reader.
template <class F>
void UnderContextLock(F&& work)
{
    ALCcontext* context = alcGetCurrentContext();
    // With no context there is no lock to take, so the work runs bare.
    if (context == nullptr) return work();
    MutexScope hold(context->lock);
    work();
}

}  // namespace

OggSyncThread::OggSyncThread() = default;

OggSyncThread::~OggSyncThread()
{
    // Harmless after an explicit Quit: `created` is false by then and the pointers and names are
    // cleared, so nothing is freed twice.
    Quit();
}

// ------------------------------------------------------- game thread ---

// Sync-group channels have no source of their own and every channel plays
// into the group's mix, so the stride and the mixed flag change nothing.
bool OggSyncThread::Init(int32_t index, int32_t, int32_t capacity, bool)
{
    groupIndex = index;
    channelCount = std::max(capacity, 0);
    channels = new SOggChannel[size_t(channelCount)];
    bool made = true;
    // Init stands left of && so that every channel is initialised even after one has failed.
    for (int32_t i = 0; i < channelCount; ++i) made = channels[i].Init(-1) && made;
    mixBlock = static_cast<uint8_t*>(malloc(kMixBlockBytes));
    if (!made || mixBlock == nullptr) {
        Destroy();
        return false;
    }
    // Rounds up to the next multiple of 128: 0x1010 + 0x7F = 0x108F, masked to 0x1080. At most 127
    // bytes are skipped, which leaves 32,768 of the 32,895 for the two halves. mixBlock keeps the
    // address that free needs.
    mixHalves = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(mixBlock) + kMixAlign - 1) & ~(kMixAlign - 1));
    alGenSources(1, &source);
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    alSourcei(source, AL_SOURCE_FLAT, 1);
    alGenBuffers(2, mixBuffers);
    mixHalf = 0;
    if (!Ogg_ManualPasses()) {
        // Started last, because the first pass may run at once and uses the channels, mix block,
        // source and buffers made above.
        if (!thread.Start(Run, this)) {
            DebugConsole->Output("Error %d creating ogg thread\n", thread.ErrorCode());
            Destroy();
            return false;
        }
        m_threaded = true;
    }
    created = true;
    return true;
}

int32_t OggSyncThread::AddSound(CSoundAsset* sound, bool looping, int32_t playMask, float startSeconds)
{
    MutexScope scope(lock);
    if (addedCount >= channelCount) {
        DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        ++failedAdds;
        return -1;
    }
    // Slots are handed out in order and not given back before Destroy. The sound waits in
    // pendingSound until StartPlaying takes it, so one added during a play is first heard in the
    // next play.
    const int32_t index = addedCount++;
    SOggChannel& channel = channels[index];
    channel.command = uint8_t(kOggCommandPlay | (looping ? kOggCommandLoop : 0));
    if (startSeconds > 0.0f) channel.command |= kOggCommandSeek;
    channel.startSeconds = startSeconds > 0.0f ? startSeconds : 0.0f;
    channel.playMask = playMask;
    channel.pendingSound = sound;
    channel.busy = 1;
    channel.refills = 0;
    return index;
}

void OggSyncThread::Play()
{
    MutexScope scope(lock);
    if (addedCount <= 0) return;
    playRequest = true;
    // Set here and not by the pass, so a query right after the call already sees the group as
    // playing.
    playingFlag = true;
}

void OggSyncThread::Stop()
{
    MutexScope scope(lock);
    stopRequest = true;
    playingFlag = false;
}

void OggSyncThread::Pause()
{
    MutexScope scope(lock);
    // playingFlag is left alone: a paused group still counts as playing.
    pauseRequest = true;
}

void OggSyncThread::Resume()
{
    MutexScope scope(lock);
    resumeRequest = true;
}

void OggSyncThread::Quit()
{
    if (created) {
        {
            // The lock must be released before Join, since the thread needs it in TakeRequests to
            // see the request; holding it across the join would deadlock.
            MutexScope scope(lock);
            quitRequested = true;
        }
        // Without a thread the leaving pass runs here.
        if (m_threaded)
            thread.Join();
        else
            Pass();
        FlushLog();
    }
    Destroy();
}

bool OggSyncThread::FlushLog()
{
    OggWorker::FlushLog(groupIndex);
    MutexScope scope(lock);
    return exitRequested;
}

int64_t OggSyncThread::FramesPlayed()
{
    int64_t frames = 0;
    UnderContextLock([&] {
        if (source == 0) return;
        // For example, with stereo halves of 4,096 frames, three buffers unqueued, one processed
        // and an offset of 100, the result is 12,288 + 4,096 + 100 = 16,484.
        frames = m_unqueuedFrames + int64_t(Audio_SourceInt(source, AL_BUFFERS_PROCESSED, 0)) * m_halfFrames +
                 Audio_SourceInt(source, AL_SAMPLE_OFFSET, 0);
    });
    return frames;
}

int32_t OggSyncThread::TakeRecentTimings(int64_t now, int64_t age, SSyncTiming* out)
{
    MutexScope scope(lock);
    // Mixes are noted in order, so the old ones lead the ring.
    while (m_timingCount > 0 && now - m_timings[m_timingFirst].end > age) {
        m_timingFirst = (m_timingFirst + 1) % kTimingCapacity;
        --m_timingCount;
    }
    // The index wraps: with the first entry at 126 and four entries, slots 126, 127, 0 and 1 are
    // copied.
    for (int32_t i = 0; i < m_timingCount; ++i) out[i] = m_timings[(m_timingFirst + i) % kTimingCapacity];
    return m_timingCount;
}

void OggSyncThread::NoteTiming(int64_t start, int64_t end)
{
    MutexScope scope(lock);
    // A full ring drops its oldest entry and the new one lands in that slot: first 5 becomes 6,
    // count 128 becomes 127, and (6 + 127) % 128 is 5.
    if (m_timingCount == kTimingCapacity) {
        m_timingFirst = (m_timingFirst + 1) % kTimingCapacity;
        --m_timingCount;
    }
    m_timings[(m_timingFirst + m_timingCount) % kTimingCapacity] = {start, end};
    ++m_timingCount;
}

// ------------------------------------------------------- group thread ---

int OggSyncThread::Run(CThread* worker)
{
    auto* group = static_cast<OggSyncThread*>(worker->UserData());
    for (;;) {
        const int64_t start = Timing_Time();
        if (!group->Pass()) return 0;
        // The clock is in microseconds. A pass of 5,300 counts as 5 ms and is followed by a sleep
        // of 11; one of 16 ms or more goes straight on to the next.
        const int64_t elapsed = (Timing_Time() - start) / 1000;
        if (elapsed < kPassMs) Thread_SleepMs(kPassMs - elapsed);
    }
}

bool OggSyncThread::Pass()
{
    if (m_left) return false;
    suspendedAck = OggThreadsSuspended.load();
    // Requests are not taken while suspended, so they stay set for the first pass afterwards.
    if (suspendedAck) return true;
    const SRequests requests = TakeRequests();
    if (requests.leave) {
        Leave();
        return false;
    }
    ALint state = Audio_SourceInt(source, AL_SOURCE_STATE, 0);
    if (requests.play) {
        // Only a running source refuses a play; a paused one starts again from the beginning.
        if (state == AL_PLAYING) {
            Log("OggSyncThread already playing, ignoring new play request\n");
            return true;
        }
        // A failed start has set exitRequested, so the next pass leaves through the branch above.
        if (!StartPlaying()) return true;
        state = AL_PLAYING;
    }
    if (requests.stop) {
        StopSource();
        CloseOpenChannels();
        active = 0;
        state = AL_STOPPED;
    }
    // A stopped source with active members has run out of queued buffers, so it must be refilled
    // and started again, or finished if no member is left.
    if (state == AL_PLAYING || (state == AL_STOPPED && active > 0)) Refill(state == AL_STOPPED);
    if (requests.pause && state == AL_PLAYING) alSourcePause(source);
    if (requests.resume && state == AL_PAUSED) PlaySource();
    return true;
}

OggSyncThread::SRequests OggSyncThread::TakeRequests()
{
    MutexScope scope(lock);
    const SRequests taken = {exitRequested || quitRequested, playRequest, stopRequest, pauseRequest, resumeRequest};
    // Read and cleared under one lock, so a request made later waits for the next pass. The leave
    // flags are not cleared.
    playRequest = stopRequest = pauseRequest = resumeRequest = false;
    return taken;
}

bool OggSyncThread::StartPlaying()
{
    // The buffers must be off the queue before they are given new data. The halves are then zeroed
    // because mixing adds to what is there.
    StopSource();
    memset(mixHalves, 0, kOggBlockBytes);
    position = nextPosition = 0;
    mixHalf = 0;
    active = 0;
    {
        // Members that ended or were stopped play again.
        MutexScope scope(lock);
        for (int32_t i = 0; i < channelCount; ++i) {
            if (channels[i].pendingSound == nullptr) continue;
            channels[i].sound = channels[i].pendingSound;
            channels[i].busy = 1;
            active = i + 1;
        }
    }
    for (int32_t i = 0; i < active; ++i) {
        if (OpenMember(i)) continue;
        Log("failed to open stream file!\n");
        MutexScope scope(lock);
        exitRequested = true;
        return false;
    }
    alBufferData(mixBuffers[0], m_format, mixHalves, kOggHalfBytes, m_rate);
    position += m_halfFrames;
    // OpenMember mixed each member's start into half 0; the second half is mixed at position
    // m_halfFrames. Afterwards mixHalf returns to 0, and position stands at two halves, 8,192
    // frames in stereo.
    mixHalf = 1;
    MixChannels(active, loop);
    alBufferData(mixBuffers[1], m_format, MixHalf(), kOggHalfBytes, m_rate);
    position += m_halfFrames;
    alSourceQueueBuffers(source, 2, mixBuffers);
    PlaySource();
    alSourcef(source, AL_GAIN, 1.0f);
    mixHalf = 0;
    return true;
}

// The first member sets the play's format; a member of another channel
// count or rate cannot be mixed sample for sample into it and is left out.
bool OggSyncThread::OpenMember(int32_t index)
{
    SOggChannel& channel = channels[index];
    char error[256];
    // Starting from the current gain gives the first half a flat gain instead of a ramp.
    channel.mixGain = channel.sound->gain;
    if (!channel.Open(channel.sound, error, sizeof error)) {
        Log("%s", error);
        return false;
    }
    if (index == 0) {
        // FramesPlayed reads these from the game thread under the same lock. A half of 16,384
        // bytes holds 4,096 stereo frames or 8,192 mono ones.
        UnderContextLock([&] {
            m_format = channel.Channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
            m_rate = channel.Rate();
            m_halfFrames = kOggHalfBytes / (2 * channel.Channels());
            m_unqueuedFrames = 0;
        });
        m_playMask = channel.playMask;
    }
    {
        MutexScope scope(lock);
        channel.state = kOggLooping;
        channel.lengthSamples = ov_pcm_total(&channel.decoder, -1);
    }
    channel.refills = 0;
    channel.halfIndex = 0;
    if (channel.Channels() != AL_ChannelsFromFormat(m_format) || channel.Rate() != m_rate) {
        Log("Ogg stream %s has %d channels at %d Hz: the sync group plays %d at %d Hz\n",
            channel.sound->fileName != nullptr ? channel.sound->fileName : "", channel.Channels(), channel.Rate(),
            AL_ChannelsFromFormat(m_format), m_rate);
        CloseChannel(channel);
        return true;
    }
    if (channel.sound->gain >= kSilentGain && FillAndMix(channel, loop) == 0) CloseChannel(channel);
    return true;
}

void OggSyncThread::Refill(bool restart)
{
    // With no member left nothing more is queued, but the halves already queued play out; the
    // group finishes only once the source has stopped.
    if (!MembersLeft()) {
        if (restart) Finish();
        return;
    }
    for (ALint processed = Audio_SourceInt(source, AL_BUFFERS_PROCESSED, 0); processed > 0; --processed) {
        ALuint buffer = 0;
        UnderContextLock([&] {
            alSourceUnqueueBuffers(source, 1, &buffer);
            m_unqueuedFrames += m_halfFrames;
        });
        nextPosition = position + m_halfFrames;
        memset(MixHalf(), 0, kOggHalfBytes);
        MixChannels(active, loop);
        alBufferData(buffer, m_format, MixHalf(), kOggHalfBytes, m_rate);
        mixHalf ^= 1;
        position = nextPosition;
        alSourceQueueBuffers(source, 1, &buffer);
    }
    if (!restart) return;
    PlaySource();
    ++restarts;
}

void OggSyncThread::StopSource()
{
    alSourceStop(source);
    // Room for the group's two buffers, the most its queue holds. The source is stopped first
    // because OpenAL only gives back processed buffers, and stopping makes them all processed.
    ALuint taken[2];
    UnderContextLock([&] { alSourceUnqueueBuffers(source, Audio_SourceInt(source, AL_BUFFERS_QUEUED, 0), taken); });
}

// The source takes the context's play mask when it plays; the group plays
// for the listeners of its first member whatever another thread last set.
void OggSyncThread::PlaySource()
{
    alSourcePlay(source);
    alSourceSetMask(source, m_playMask);
}

void OggSyncThread::CloseChannel(SOggChannel& channel)
{
    // The decoder is closed before busy drops to 0, so a reader holding the lock does not see the
    // channel as free while its stream is still open.
    channel.Close();
    channel.refills = 0;
    MutexScope scope(lock);
    channel.state = kOggIdle;
    channel.busy = 0;
}

void OggSyncThread::CloseOpenChannels()
{
    for (int32_t i = 0; i < channelCount; ++i) {
        if (channels[i].state != kOggIdle) CloseChannel(channels[i]);
    }
}

bool OggSyncThread::MembersLeft()
{
    MutexScope scope(lock);
    for (int32_t i = 0; i < active; ++i) {
        if (channels[i].busy != 0) return true;
    }
    return false;
}

void OggSyncThread::Finish()
{
    active = 0;
    MutexScope scope(lock);
    playingFlag = false;
    exitRequested = true;
}

// A stream shorter than a looping group repeats; in a group that does not
// loop each stream plays once. An empty stream has nothing to play
// anywhere, and one of no known length (an error code) never wraps.
bool OggSyncThread::Reposition(SOggChannel& channel, bool looping)
{
    // In a looping group each member wraps at its own length: at position 50,000 a stream of
    // 44,100 frames continues from 5,900.
    int64_t at = position;
    if (channel.lengthSamples >= 0 && at >= channel.lengthSamples) {
        if (!looping || channel.lengthSamples == 0) return false;
        at %= channel.lengthSamples;
    }
    // Consecutive halves need no seek; one is needed when the decoder stands elsewhere, as after a
    // silent stretch that was not decoded.
    if (ov_pcm_tell(&channel.decoder) == at) return true;
    const int error = ov_pcm_seek(&channel.decoder, at);
    if (error == 0) return true;
    Log("ov_pcm_seek error %d\n", error);
    return false;
}

void OggSyncThread::MixChannels(int32_t activeCount, bool looping)
{
    const int64_t start = Timing_Time();
    MixMembers(activeCount, looping);
    NoteTiming(start, Timing_Time());
}

void OggSyncThread::MixMembers(int32_t activeCount, bool looping)
{
    for (int32_t i = 0; i < activeCount; ++i) {
        SOggChannel& channel = channels[i];
        {
            MutexScope scope(lock);
            if (channel.busy == 0) continue;
        }
        // Both gains must be low. A member cut from 1 to 0 is mixed once more, to ramp down, and
        // skipped from the next half on.
        if (channel.mixGain < kSilentGain && channel.sound->gain < kSilentGain) continue;
        ++channel.refills;
        // The order matters: the state is tested after the mix, so a half already read is still
        // heard before the member closes.
        if (!Reposition(channel, looping) || FillAndMix(channel, looping) == 0 || channel.state == kOggDraining)
            CloseChannel(channel);
    }
}

// The gain ramps from the one of the last mix to the sound's current gain
// across the half, so a gain change never clicks.
int32_t OggSyncThread::FillAndMix(SOggChannel& channel, bool looping)
{
    const int32_t bytes = ReadHalf(channel, looping);
    const int32_t count = bytes / 2;
    const int16_t* in = reinterpret_cast<const int16_t*>(channel.Half());
    int16_t* out = MixHalf();
    const float from = channel.mixGain;
    const float to = channel.sound->gain;
    for (int32_t i = 0; i < count; ++i) {
        // The count is in samples, both channels together. From 0 to 1 over 8,192 samples, sample
        // 4,096 gets 0.5, and the next half starts at exactly 1. When nothing was read the loop
        // does not run, so there is no division by zero.
        const float scale = from + (to - from) * float(i) / float(count);
        const int32_t sum = int32_t(float(out[i]) + float(in[i]) * scale);
        // Clamped as each member is added, since the sum goes back into 16 bits: 30,000 + 10,000
        // is stored as 32,767 and does not wrap.
        out[i] = int16_t(std::clamp(sum, -kSampleLimit, kSampleLimit));
    }
    channel.mixGain = to;
    channel.halfIndex ^= 1;
    return bytes;
}

void OggSyncThread::Leave()
{
    StopSource();
    CloseOpenChannels();
    active = 0;
    // Makes later calls of Pass return false at once, which matters with manual passes, where the
    // caller may go on calling.
    m_left = true;
}

void OggSyncThread::Destroy()
{
    // Also cleans up after an Init that failed halfway, hence the tests for 0. The source goes
    // before the buffers, because OpenAL refuses to delete a buffer that is still queued. The
    // thread must have ended by now, as the channels it uses are freed below.
    if (alcGetCurrentContext() != nullptr) {
        if (source != 0) {
            StopSource();
            alDeleteSources(1, &source);
        }
        if (mixBuffers[0] != 0) alDeleteBuffers(2, mixBuffers);
    }
    source = 0;
    mixBuffers[0] = mixBuffers[1] = 0;
    delete[] channels;
    channels = nullptr;
    channelCount = 0;
    addedCount = 0;
    delete[] commands;
    commands = nullptr;
    free(mixBlock);
    mixBlock = nullptr;
    mixHalves = nullptr;
    created = false;
    m_threaded = false;
}
