#include "Sound/Audio_OggSync.h"

OggSyncThread::OggSyncThread() = default;

OggSyncThread::~OggSyncThread()
{
    Destroy();
}

bool OggSyncThread::Init(int32_t, int32_t, int32_t, bool)
{
    return false;
}
int32_t OggSyncThread::AddSound(CSoundAsset*, bool, int32_t, float)
{
    return -1;
}
void OggSyncThread::Play() {}
void OggSyncThread::Stop() {}
void OggSyncThread::Pause() {}
void OggSyncThread::Resume() {}
void OggSyncThread::Quit()
{
    Destroy();
}
bool OggSyncThread::FlushLog()
{
    return exitRequested;
}
bool OggSyncThread::Pass()
{
    return false;
}
int OggSyncThread::Run(CThread*)
{
    return 0;
}
void OggSyncThread::MixChannels(int32_t, bool) {}
int32_t OggSyncThread::FillAndMix(SOggChannel&, bool)
{
    return 0;
}
void OggSyncThread::Leave() {}
void OggSyncThread::Destroy()
{
    delete[] channels;
    channels = nullptr;
    delete[] commands;
    commands = nullptr;
    channelCount = 0;
    created = false;
}
