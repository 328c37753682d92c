// The Ogg audio manager's sync groups, their engine-level wrappers and the
// debug views.
#include <algorithm>
#include <vector>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Option/Options.h"
#include "Platform/Timing.h"
#include "Support/RunSwitches.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggSync.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"

namespace {

constexpr int32_t kSyncGroupGrowth = 8;
constexpr int32_t kDefaultRate = 44100;

bool SystemUsable()
{
    return !AudioDisabled && NewAudioFlag;
}

}  // namespace

// ------------------------------------------------------------ groups ---

// The first free slot below the high-water mark is reused; past it the
// mark rises, and the slot array grows by 8 when it is full.
int32_t COggAudio::CreateSyncGroup(bool loop)
{
    if (m_threadCount <= 0) return -1;
    int32_t id = 0;
    while (id < m_syncHighWater && m_syncGroups[size_t(id)] != nullptr) ++id;
    if (size_t(id) >= m_syncGroups.size()) m_syncGroups.resize(m_syncGroups.size() + kSyncGroupGrowth, nullptr);
    auto* group = new OggSyncThread;
    group->isSyncGroup = true;
    group->loop = loop;
    if (!group->Init(id, m_threadCount, m_channelTotal / m_threadCount, true)) {
        delete group;
        return -1;
    }
    m_syncGroups[size_t(id)] = group;
    if (id >= m_syncHighWater) m_syncHighWater = id + 1;
    return id;
}

void COggAudio::DestroySyncGroup(int32_t id)
{
    OggSyncThread* group = SyncGroup(id);
    if (group == nullptr) return;
    group->Quit();
    delete group;
    m_syncGroups[size_t(id)] = nullptr;
}

void COggAudio::StartSyncGroup(int32_t id)
{
    if (OggSyncThread* group = SyncGroup(id)) group->Play();
}

void COggAudio::StopSyncGroup(int32_t id)
{
    if (OggSyncThread* group = SyncGroup(id)) group->Stop();
}

void COggAudio::PauseSyncGroup(int32_t id)
{
    if (OggSyncThread* group = SyncGroup(id)) group->Pause();
}

void COggAudio::ResumeSyncGroup(int32_t id)
{
    if (OggSyncThread* group = SyncGroup(id)) group->Resume();
}

bool COggAudio::IsSyncGroupPlaying(int32_t id) const
{
    OggSyncThread* group = SyncGroup(id);
    if (group == nullptr) return false;
    MutexScope scope(group->lock);
    return group->playingFlag;
}

// The rate is that of the sound added first; its facts are read when they
// are not known yet.
double COggAudio::GetSyncGroupTrackPos(int32_t id)
{
    OggSyncThread* group = SyncGroup(id);
    if (group == nullptr) return -1.0;
    CSoundAsset* sound = nullptr;
    if (group->channelCount > 0) {
        MutexScope scope(group->lock);
        sound = group->channels[0].pendingSound;
    }
    if (sound != nullptr && sound->sampleRate <= 0) ReadSoundInfo(sound);
    const int32_t rate = sound != nullptr && sound->sampleRate > 0 ? sound->sampleRate : kDefaultRate;
    return double(group->FramesPlayed()) / double(rate);
}

OggSyncThread* COggAudio::SyncGroup(int32_t id) const
{
    return id >= 0 && size_t(id) < m_syncGroups.size() ? m_syncGroups[size_t(id)] : nullptr;
}

bool COggAudio::SyncGroupsUse(const CSoundAsset* sound) const
{
    if (sound == nullptr) return false;
    for (OggSyncThread* group : m_syncGroups) {
        if (group == nullptr) continue;
        MutexScope scope(group->lock);
        for (int32_t i = 0; i < group->channelCount; ++i) {
            const SOggChannel& channel = group->channels[i];
            if (channel.pendingSound == sound || (channel.busy != 0 && channel.sound == sound)) return true;
        }
    }
    return false;
}

// A group whose thread asked to leave (a stream it could not open, or every
// sound of a group that does not loop played out) goes.
void COggAudio::TickSyncGroups()
{
    for (size_t id = 0; id < m_syncGroups.size(); ++id) {
        if (m_syncGroups[id] != nullptr && m_syncGroups[id]->FlushLog()) DestroySyncGroup(int32_t(id));
    }
}

void COggAudio::DestroyAllSyncGroups()
{
    for (size_t id = 0; id < m_syncGroups.size(); ++id) DestroySyncGroup(int32_t(id));
    m_syncGroups.clear();
    m_syncHighWater = 0;
}

void COggAudio::RunSyncPasses()
{
    for (OggSyncThread* group : m_syncGroups) {
        if (group != nullptr) group->Pass();
    }
}

// ------------------------------------------------------- debug view ---

namespace {

constexpr uint32_t kOutline = 0xff000000;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kRed = 0xff0000ff;
constexpr float kLeft = 10.0f;
constexpr float kTop = 100.0f;
constexpr float kBoxWidth = 100.0f;
constexpr float kBoxStep = 105.0f;
// Marker pixels per sample of a 16,384-byte half: 100 / 8,192.
constexpr float kMarkerScale = 0.012207031f;
// The timing bars: the group thread's mixes of the last two seconds on a
// strip 400 pixels wide, the oldest moment at its left, now at its right;
// a mix begun before the strip is cut at its left end, and a mix shorter
// than a pixel still shows as one.
constexpr int64_t kTimingWindow = 2000000;
constexpr float kTimingStripWidth = 400.0f;
constexpr float kTimingScale = kTimingStripWidth / float(kTimingWindow);
constexpr uint32_t kTimingColour = 0xff00a0ff;

// One channel's line, copied under the group's lock.
struct SChannelRow {
    CSoundAsset* sound;
    int64_t syncLength;
};

// The colour of the channel lines in a source state, and whether the size
// shown is the stream's length (else 0).
struct SStateLook {
    ALint state;
    uint32_t colour;
    bool sized;
};
constexpr SStateLook kStateLooks[] = {
    {AL_INITIAL, 0xff00ffff, false},
    {AL_PLAYING, 0xff00ff00, true},
    {AL_PAUSED, 0xffff0000, true},
    {AL_STOPPED, 0xffff00ff, true},
};

SStateLook LookOf(ALint state)
{
    for (const SStateLook& look : kStateLooks) {
        if (look.state == state) return look;
    }
    return {state, kWhite, false};
}

std::vector<SChannelRow> ChannelRows(OggSyncThread* group)
{
    std::vector<SChannelRow> rows;
    MutexScope scope(group->lock);
    for (int32_t i = 0; i < group->channelCount; ++i)
        rows.push_back({group->channels[i].sound, group->channels[i].lengthSamples});
    return rows;
}

// The boxes of the buffers queued on the group's source, with the play
// position's marker over the first.
void DrawQueue(OggSyncThread* group, int32_t channels, float y, float h)
{
    ALint queued = 0;
    ALint offset = 0;
    alGetSourcei(group->source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
    for (ALint i = 0; i < queued; ++i) Graphics_DebugFillRect(kWhite, kLeft + kBoxStep * float(i), y, kBoxWidth, h);
    if (queued > 0) Graphics_DebugFillRect(kRed, kLeft + float(channels) * kMarkerScale * float(offset), y, 1.0f, h);
    Graphics_DebugPrintf(kOutline, kWhite, kLeft, y, "%d buffers queued", int32_t(queued));
}

// A channel's line: its sound, the stream's length (in the states that
// show it), the sync length and the group's position within it.
void DrawChannelRow(int32_t index, const SChannelRow& row, ALint state, int64_t played, float y)
{
    const SStateLook look = LookOf(state);
    const CSoundAsset* sound = row.sound;
    const bool audible = sound != nullptr && sound->gain > 0.01f;
    const uint32_t colour = state == AL_PLAYING && !audible ? kRed : look.colour;
    const long long length = row.syncLength;
    Graphics_DebugPrintf(kOutline, colour, kLeft, y,
                         "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", index,
                         sound != nullptr && sound->fileName != nullptr ? sound->fileName : "NULL",
                         look.sized ? length : 0LL, sound != nullptr ? sound->channels : 1,
                         sound != nullptr ? sound->sampleRate : kDefaultRate, length,
                         static_cast<long long>(length > 0 ? played % length : played));
}

// The mixes of the last two seconds as bars at y, h high; older ones are
// dropped from the group's record.
void DrawTimings(OggSyncThread* group, float y, float h)
{
    const int64_t now = Timing_Time();
    SSyncTiming recent[OggSyncThread::kTimingCapacity];
    const int32_t count = group->TakeRecentTimings(now, kTimingWindow, recent);
    if (count == 0) return;
    auto* v = reinterpret_cast<SBatchVertex*>(
        Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, nullptr, kBatchTexturedLayout, count * 6));
    if (v == nullptr) return;
    const int64_t origin = now - kTimingWindow;
    for (int32_t i = 0; i < count; ++i, v += 6) {
        const float left = kLeft + float(std::max<int64_t>(recent[i].start - origin, 0)) * kTimingScale;
        const float right = std::max(left + 1.0f, kLeft + float(recent[i].end - origin) * kTimingScale);
        const float xs[6] = {left, right, right, right, left, left};
        const float ys[6] = {y, y, y + h, y + h, y + h, y};
        for (int32_t k = 0; k < 6; ++k) v[k] = SBatchVertex{xs[k], ys[k], 0, kTimingColour, 0, 0};
    }
}

}  // namespace

void COggAudio::DrawDebug()
{
    if (m_debugGroup == -1) return;
    OggSyncThread* group = SyncGroup(m_debugGroup);
    if (group == nullptr) {
        Graphics_DebugPrintf(kOutline, kWhite, kLeft, kTop, "Audio Sync Count %d", m_syncHighWater);
        return;
    }
    Graphics_DebugPrintf(kOutline, kWhite, kLeft, kTop, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                         m_syncHighWater, m_debugGroup, group->channelCount, group->failedAdds);
    const float h = float(DebugFontLineHeight);
    const std::vector<SChannelRow> rows = ChannelRows(group);
    const CSoundAsset* first = rows.empty() ? nullptr : rows[0].sound;
    DrawQueue(group, first != nullptr ? first->channels : 1, kTop + 2 * h, h);
    const ALint state = Audio_SourceInt(group->source, AL_SOURCE_STATE, AL_INITIAL);
    const int64_t played = group->FramesPlayed();
    float y = kTop + 4 * h;
    for (size_t i = 0; i < rows.size(); ++i, y += h) {
        if (rows[i].sound != nullptr && rows[i].sound->sampleRate <= 0) ReadSoundInfo(rows[i].sound);
        DrawChannelRow(int32_t(i), rows[i], state, played, y);
    }
    DrawTimings(group, y + h, h);
}

// ----------------------------------------------------------- wrappers ---

int32_t Audio_CreateSyncGroup(bool loop)
{
    if (!SystemUsable()) return -1;
    const int32_t id = g_OggAudio.CreateSyncGroup(loop);
    Audio_CheckALError("Audio_CreateSyncGroup");
    return id;
}

void Audio_DestroySyncGroup(int32_t id)
{
    g_OggAudio.DestroySyncGroup(id);
}

void Audio_StartSyncGroup(int32_t id)
{
    g_OggAudio.StartSyncGroup(id);
}

void Audio_StopSyncGroup(int32_t id)
{
    g_OggAudio.StopSyncGroup(id);
}

void Audio_PauseSyncGroup(int32_t id)
{
    g_OggAudio.PauseSyncGroup(id);
}

void Audio_ResumeSyncGroup(int32_t id)
{
    g_OggAudio.ResumeSyncGroup(id);
}

double Audio_GetSyncGroupTrackPos(int32_t id)
{
    return g_OggAudio.GetSyncGroupTrackPos(id);
}

bool Audio_IsSyncGroupPlaying(int32_t id)
{
    return SystemUsable() && g_OggAudio.IsSyncGroupPlaying(id);
}

void Audio_DebugDrawSyncGroups()
{
    g_OggAudio.DrawDebug();
}

void Audio_InstallOverlayPainters()
{
    Graphics_AddOverlayPainter(kDebugOverlayAudioSources, Audio_DebugDrawSources);
    Graphics_AddOverlayPainter(kDebugOverlayAudioGroups, Audio_DebugDrawSyncGroups);
}

// Each debug setter writes the whole overlay word, so each clears the
// other's view.
void Audio_SetSyncGroupDebug(int32_t id)
{
    DebugOverlayFlags = id == -1 ? 0 : kDebugOverlayAudioGroups;
    g_OggAudio.SetDebugGroup(id);
}

void Audio_SetDebug(bool on)
{
    DebugOverlayFlags = on ? kDebugOverlayAudioSources : 0;
}
