#include "Sound/Audio_Ogg.h"

#include "Sound/Audio_Main.h"
#include "Sound/Audio_OggSync.h"
#include "Sound/Audio_OggThread.h"

COggAudio g_OggAudio;

COggAudio::COggAudio() = default;

COggAudio::~COggAudio() = default;

void COggAudio::Init(int32_t threads, int32_t sources)
{
    m_threadCount = threads;
    m_channelTotal = threads > 0 ? sources - sources % threads : 0;
}

int32_t COggAudio::PlaySound(int32_t, CSoundAsset*, bool, int32_t, int32_t, float)
{
    return -1;
}
void COggAudio::StopChannel(int32_t) {}
void COggAudio::PauseChannel(int32_t) {}
void COggAudio::ResumeChannel(int32_t) {}
void COggAudio::SetChannelPosition(int32_t, float) {}
SOggChannel* COggAudio::FindChannel(int32_t, int32_t)
{
    return nullptr;
}
void COggAudio::ReadSoundInfo(CSoundAsset* sound)
{
    Ogg_ReadStreamInfo(sound);
}
void COggAudio::Tick()
{
    TickSyncGroups();
}
void COggAudio::Shutdown()
{
    m_threads.clear();
    DestroyAllSyncGroups();
}
void COggAudio::Suspend() {}
void COggAudio::Resume() {}
void COggAudio::RunPasses()
{
    RunSyncPasses();
}
OggThread* COggAudio::Thread(int32_t t) const
{
    return t >= 0 && size_t(t) < m_threads.size() ? m_threads[size_t(t)].get() : nullptr;
}
OggThread* COggAudio::ThreadFor(int32_t, int32_t*)
{
    return nullptr;
}

void Audio_ResetOgg()
{
    g_OggAudio.Shutdown();
    g_OggAudio.SetDebugGroup(-1);
    Ogg_SetManualPasses(false);
    OggThreadsSuspended = false;
}
