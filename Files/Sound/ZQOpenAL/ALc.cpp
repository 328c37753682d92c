#include "Sound/ZQOpenAL/ZQOpenAL.h"

std::atomic<ALCcontext_struct*> CurrentALContext{nullptr};

ALCcontext_struct::ALCcontext_struct(ALCdevice_struct* owner) : lock("ALC"), device(owner) {}

ALint AL_ChannelsFromFormat(ALenum) { return 0; }
ALint AL_BytesFromFormat(ALenum) { return 0; }
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint*) { return new ALCcontext_struct(device); }
ALCboolean alcMakeContextCurrent(ALCcontext* context)
{
    CurrentALContext = context;
    return AL_TRUE;
}
ALCcontext* alcGetCurrentContext() { return CurrentALContext; }
ALCdevice* alcGetContextsDevice(ALCcontext* context) { return context != nullptr ? context->device : nullptr; }
void alcDestroyContext(ALCcontext* context) { delete context; }
ALenum alGetError() { return AL_NO_ERROR; }
void alGenBuffers(ALsizei, ALuint*) {}
void alDeleteBuffers(ALsizei, const ALuint*) {}
ALboolean alIsBuffer(ALuint) { return AL_FALSE; }
void alBufferData(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei) {}
void alGetBufferi(ALuint, ALenum, ALint*) {}
void alBufferMarkOwned(ALuint) {}
void alBufferSetName(ALuint, const char*) {}
void alGenSources(ALsizei, ALuint*) {}
void alDeleteSources(ALsizei, const ALuint*) {}
void alSourcef(ALuint, ALenum, ALfloat) {}
void alSource3f(ALuint, ALenum, ALfloat, ALfloat, ALfloat) {}
void alSourcei(ALuint, ALenum, ALint) {}
void alGetSourcei(ALuint, ALenum, ALint*) {}
void alGetSourcef(ALuint, ALenum, ALfloat*) {}
void alSourcePlay(ALuint) {}
void alSourcePlayv(ALsizei, const ALuint*) {}
void alSourcePause(ALuint) {}
void alSourceStop(ALuint) {}
void alSourceQueueBuffers(ALuint, ALsizei, const ALuint*) {}
void alSourceUnqueueBuffers(ALuint, ALsizei, ALuint*) {}
void alSourceSetMask(ALuint, ALint) {}
void alSetPlayMask(ALint) {}
void alListenerf(ALenum, ALfloat) {}
void alListener3f(ALenum, ALfloat, ALfloat, ALfloat) {}
void alListenerfv(ALenum, const ALfloat*) {}
void alDistanceModel(ALenum) {}
void Audio_DebugDrawSources() {}
