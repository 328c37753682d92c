// Recording: capture devices, recorders and the delivery of what they
// captured.
#include "Sound/Audio_BufferSound.h"

int32_t Audio_GetRecorderCount()
{
    return 0;
}
int32_t audio_get_recorder_info(int32_t)
{
    return -1;
}
int32_t audio_start_recording(int32_t)
{
    return -1;
}
int32_t Audio_StopRecording(int32_t)
{
    return -1;
}
void Audio_TickRecorders() {}
void Audio_StopAllRecorders() {}
void Audio_ResetRecorders() {}
