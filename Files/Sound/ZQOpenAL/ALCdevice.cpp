#include "Sound/ZQOpenAL/ZQOpenAL.h"

ALCdevice_struct::ALCdevice_struct() = default;
ALCdevice_struct::~ALCdevice_struct() = default;
bool ALCdevice_struct::openPlayback(const char*) { return true; }
void ALCdevice_struct::closePlayback() {}
bool ALCdevice_struct::resetPlayback() { return true; }
bool ALCdevice_struct::startPlayback() { return true; }
void ALCdevice_struct::stopPlayback() {}
void ALCdevice_struct::suspend() {}
void ALCdevice_struct::resume() {}
bool ALCdevice_struct::openRecording(int32_t, int32_t) { return false; }
void ALCdevice_struct::closeRecording() {}
void ALCdevice_struct::startRecording() {}
void ALCdevice_struct::stopRecording() {}
void ALCdevice_struct::captureSamples(void*, int32_t) {}
int32_t ALCdevice_struct::availableSamples() { return 0; }

ALCdevice* alcOpenDevice(const ALCchar*) { return new ALCdevice_struct(); }
ALCboolean alcCloseDevice(ALCdevice* device)
{
    delete device;
    return AL_TRUE;
}
ALCenum alcGetError(ALCdevice* device) { return device != nullptr ? device->alcError : 0; }
const ALCchar* alcGetString(ALCdevice*, ALCenum) { return nullptr; }
ALboolean alutInit(int*, char**) { return AL_FALSE; }
ALboolean alutExit() { return AL_FALSE; }
ALuint alutCreateBufferFromFileImage(const ALvoid*, ALsizei) { return 0; }
void ZQOpenAL_Reset() {}
