// The Ogg audio manager's sync groups, their engine-level wrappers and the
// debug views.
#include "Sound/Audio_Ogg.h"

#include "Sound/Audio_OggSync.h"

int32_t COggAudio::CreateSyncGroup(bool)
{
    return -1;
}
void COggAudio::DestroySyncGroup(int32_t) {}
void COggAudio::StartSyncGroup(int32_t) {}
void COggAudio::StopSyncGroup(int32_t) {}
void COggAudio::PauseSyncGroup(int32_t) {}
void COggAudio::ResumeSyncGroup(int32_t) {}
bool COggAudio::IsSyncGroupPlaying(int32_t) const
{
    return false;
}
double COggAudio::GetSyncGroupTrackPos(int32_t)
{
    return -1.0;
}
void COggAudio::DrawDebug() {}
OggSyncThread* COggAudio::SyncGroup(int32_t id) const
{
    return id >= 0 && size_t(id) < m_syncGroups.size() ? m_syncGroups[size_t(id)] : nullptr;
}
void COggAudio::TickSyncGroups() {}
void COggAudio::DestroyAllSyncGroups()
{
    for (OggSyncThread*& group : m_syncGroups) {
        delete group;
        group = nullptr;
    }
    m_syncGroups.clear();
    m_syncHighWater = 0;
}
void COggAudio::RunSyncPasses() {}

int32_t Audio_CreateSyncGroup(bool)
{
    return -1;
}
void Audio_DestroySyncGroup(int32_t) {}
void Audio_StartSyncGroup(int32_t) {}
void Audio_StopSyncGroup(int32_t) {}
void Audio_PauseSyncGroup(int32_t) {}
void Audio_ResumeSyncGroup(int32_t) {}
double Audio_GetSyncGroupTrackPos(int32_t)
{
    return -1.0;
}
bool Audio_IsSyncGroupPlaying(int32_t)
{
    return false;
}
void Audio_DebugDrawSyncGroups() {}
void Audio_SetSyncGroupDebug(int32_t) {}
void Audio_SetDebug(bool) {}
