// The media library's output: the device's rate and channel count are what
// the library gave, and its audio thread pulls each block through the
// mixer.
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ALu.h"

bool ALCdevice_sdl::openPlayback(const char*) { return Reopen(true); }

void ALCdevice_sdl::closePlayback() { output.Close(); }

bool ALCdevice_sdl::Reopen(bool allowChannelChange)
{
    SHostAudioRequest request;
    request.frequency = 48000;
    request.channels = 2;
    request.allowChannelChange = allowChannelChange;
    request.render = Render;
    request.context = this;
    return output.Open(request);
}

// A channel count without a format of its own is mixed as stereo, so the
// device is opened again with the library converting stereo to the
// hardware. The speakers are set up again for the adopted format: the
// set-up before the reset saw the construction format.
bool ALCdevice_sdl::resetPlayback()
{
    if (!output.IsOpen()) return false;
    int32_t used = 0;
    const ALenum adopted = ZQOpenAL_FormatForChannels(output.Channels(), &used);
    if (used != output.Channels() && !Reopen(false)) return false;
    format = adopted;
    frequency = output.Frequency();
    ALu_SetupSpeakers(this);
    return true;
}

bool ALCdevice_sdl::startPlayback() { return output.Start(); }

void ALCdevice_sdl::stopPlayback() { output.Stop(); }

void ALCdevice_sdl::Render(void* self, float* samples, int32_t frames)
{
    ALCdevice_sdl* device = static_cast<ALCdevice_sdl*>(self);
    ALu_MixData(device, samples, frames);
    ALu_AdvanceSources(device, frames);
}
