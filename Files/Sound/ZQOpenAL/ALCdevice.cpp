// The device base, the choice of output device and the alc device calls.
#include "Sound/ZQOpenAL/ALCdevice.h"

#include "Platform/Console.h"
#include "Sound/ZQOpenAL/ALu.h"
#include "Support/RunSwitches.h"

// Gives all devices a base whose playback steps succeed and whose recording calls do nothing, so a
// device overrides just what it needs. alcOpenDevice makes the chosen device, takes it through
// open, speaker set-up, reset and start, and swaps in the null device when a step fails. The
// output settings are plain variables read while a device is being made, so they have to be set
// before alcOpenDevice; a device already made keeps what it got.
ALCdevice_struct::ALCdevice_struct() = default;
ALCdevice_struct::~ALCdevice_struct() = default;
bool ALCdevice_struct::openPlayback(const char*) { return true; }
void ALCdevice_struct::closePlayback() {}
bool ALCdevice_struct::resetPlayback() { return true; }
bool ALCdevice_struct::startPlayback() { return true; }
void ALCdevice_struct::stopPlayback() {}
void ALCdevice_struct::suspend() {}
void ALCdevice_struct::resume() {}
// Recording is refused by default, while the playback steps answer true: a false there would send
// alcOpenDevice to the null device. ALCdevice_test relies on this, as it overrides stopPlayback
// alone.
bool ALCdevice_struct::openRecording(int32_t, int32_t) { return false; }
void ALCdevice_struct::closeRecording() {}
void ALCdevice_struct::startRecording() {}
void ALCdevice_struct::stopRecording() {}
void ALCdevice_struct::captureSamples(void*, int32_t) {}
int32_t ALCdevice_struct::availableSamples() { return 0; }

// ------------------------------------------------------- output choice ---

namespace {

EZQOutputKind s_outputKind = EZQOutputKind::SDL;
ALenum s_testFormat = AL_FORMAT_STEREO_FLOAT32;
ALint s_testFrequency = 48000;

ALCdevice* MakeOutputDevice()
{
    // Checked before the kind, so the switch wins even over a chosen test device.
    if (AudioDisabled) return new ALCdevice_null();
    switch (s_outputKind) {
    case EZQOutputKind::Null: return new ALCdevice_null();
    case EZQOutputKind::Test: return new ALCdevice_test(s_testFormat, s_testFrequency);
    case EZQOutputKind::SDL: break;
    }
    return new ALCdevice_sdl();
}

// The speaker set-up runs on the format the device has before the reset;
// a device that adopts another format there sets its speakers up again.
bool RunOpenSteps(ALCdevice* device)
{
    // Opening comes first because a reset may read what the open obtained: ALCdevice_sdl takes its
    // rate and channel count from the opened output.
    if (!device->openPlayback("null")) return false;
    ALu_SetupSpeakers(device);
    return device->resetPlayback() && device->startPlayback();
}

}  // namespace

void ZQOpenAL_SetOutputKind(EZQOutputKind kind) { s_outputKind = kind; }
EZQOutputKind ZQOpenAL_GetOutputKind() { return s_outputKind; }

void ZQOpenAL_SetTestOutputFormat(ALenum format, ALint frequency)
{
    s_testFormat = format;
    s_testFrequency = frequency;
}

void ZQOpenAL_ResetOutputChoice()
{
    s_outputKind = EZQOutputKind::SDL;
    s_testFormat = AL_FORMAT_STEREO_FLOAT32;
    s_testFrequency = 48000;
}

ALenum ZQOpenAL_FormatForChannels(int32_t channels, int32_t* used)
{
    static constexpr struct {
        int32_t channels;
        ALenum format;
    } kFormats[] = {
        {1, AL_FORMAT_MONO_FLOAT32}, {2, AL_FORMAT_STEREO_FLOAT32}, {4, AL_FORMAT_QUAD32},
        {6, AL_FORMAT_51CHN32},      {7, AL_FORMAT_61CHN32},        {8, AL_FORMAT_71CHN32},
    };
    for (const auto& entry : kFormats) {
        // There is no entry for 3 or 5 channels. A count of 5 leaves the loop and gives stereo
        // with *used = 2, and ALCdevice_sdl sees 2 differ from 5 and reopens its output.
        if (entry.channels != channels) continue;
        *used = channels;
        return entry.format;
    }
    DebugConsole->Output("Warning: unhandled channel count %d, using Stereo\n", channels);
    *used = 2;
    return AL_FORMAT_STEREO_FLOAT32;
}

// -------------------------------------------------------- device calls ---

// Every step of the chosen device answers whether it worked; any failure
// gives the null device, so the game plays on in silence.
ALCdevice* alcOpenDevice(const ALCchar*)
{
    ALCdevice* device = MakeOutputDevice();
    if (RunOpenSteps(device)) return device;
    delete device;
    ErrorConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    device = new ALCdevice_null();
    // The result is ignored since nothing is left to fall back to; the caller gets the device
    // either way.
    RunOpenSteps(device);
    return device;
}

ALCboolean alcCloseDevice(ALCdevice* device)
{
    if (device == nullptr) return AL_FALSE;
    // Stopping must precede the delete: the null device's thread mixes through this pointer until
    // stopPlayback has joined it.
    device->stopPlayback();
    device->closePlayback();
    delete device;
    return AL_TRUE;
}

// Reading leaves the code set, unlike alGetError, which clears it.
ALCenum alcGetError(ALCdevice* device) { return device != nullptr ? device->alcError : 0; }

const ALCchar* alcGetString(ALCdevice* device, ALCenum param)
{
    switch (param) {
    case ALC_DEVICE_SPECIFIER: return device != nullptr ? "ZQOpenAL Device" : nullptr;
    case ALC_CAPTURE_DEVICE_SPECIFIER: return ALC_CaptureDeviceString(device);
    default: break;
    }
    DebugConsole->Output("alcGetString: unknown parameter 0x%x\n", unsigned(param));
    return nullptr;
}
