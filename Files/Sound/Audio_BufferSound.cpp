#include "Sound/Audio_BufferSound.h"

int32_t audio_create_buffer_sound(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return -1;
}
int32_t Audio_FreeBufferSound(int32_t)
{
    return 0;
}
int32_t audio_create_play_queue(int32_t, int32_t, int32_t)
{
    return -1;
}
int32_t Audio_FreePlayQueue(int32_t)
{
    return 0;
}
int32_t Audio_QueueSound(int32_t, int32_t, int32_t, int32_t)
{
    return -1;
}
void Audio_RecyclePlayQueue(CAudioVoice*, int32_t, bool) {}
void Audio_TickPlayQueues() {}
int32_t Audio_CreateStream(const char*)
{
    return -1;
}
int32_t Audio_DestroyStream(int32_t)
{
    return -1;
}
int32_t Audio_PlayInSyncGroup(int32_t, int32_t)
{
    return -1;
}
