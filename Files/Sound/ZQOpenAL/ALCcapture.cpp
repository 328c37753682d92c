#include "Sound/ZQOpenAL/ZQOpenAL.h"

ALCdevice* alcCaptureOpenDevice(const ALCchar*, ALCuint, ALCenum, ALCsizei) { return nullptr; }
ALCboolean alcCaptureCloseDevice(ALCdevice*) { return AL_TRUE; }
void alcCaptureStart(ALCdevice*) {}
void alcCaptureStop(ALCdevice*) {}
void alcCaptureSamples(ALCdevice*, ALCvoid*, ALCsizei) {}
void alcGetIntegerv(ALCdevice*, ALCenum, ALCsizei, ALCint*) {}
const ALCchar* ALC_CaptureDeviceString(ALCdevice*) { return nullptr; }
