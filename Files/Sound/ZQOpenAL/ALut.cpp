// The ALUT-style layer: one device with one current context from alutInit
// to alutExit, and RIFF/WAVE images in memory made into buffers that read
// the image in place.
#include <cstring>

#include "Sound/ZQOpenAL/ALCdevice.h"

namespace {

bool s_initialised = false;
ALCcontext* s_context = nullptr;

}  // namespace

ALboolean alutInit(int* argcp, char** argv)
{
    if (s_initialised || ((argcp == nullptr) != (argv == nullptr))) return AL_FALSE;
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = alcCreateContext(device);
    if (context == nullptr || !alcMakeContextCurrent(context)) {
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        return AL_FALSE;
    }
    s_context = context;
    s_initialised = true;
    return AL_TRUE;
}

// Playback stops before the context goes: the device's thread mixes the
// current context and must be done with it before it is destroyed.
ALboolean alutExit()
{
    if (!s_initialised) return AL_FALSE;
    ALCdevice* device = alcGetContextsDevice(s_context);
    device->stopPlayback();
    if (!alcMakeContextCurrent(nullptr)) return AL_FALSE;
    alcDestroyContext(s_context);
    s_context = nullptr;
    if (alcGetError(device) != 0 || !alcCloseDevice(device)) return AL_FALSE;
    s_initialised = false;
    return AL_TRUE;
}

void ZQOpenAL_Reset()
{
    if (s_initialised) alutExit();
    s_initialised = false;
    s_context = nullptr;
    CurrentALContext = nullptr;
    ZQOpenAL_ResetOutputChoice();
}

// ----------------------------------------------------------- WAV images ---

namespace {

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct SWavFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};

// The buffer format of a PCM layout; 0 for any other.
ALenum WavBufferFormat(const SWavFormat& fmt)
{
    static constexpr struct {
        uint16_t bits, channels;
        ALenum format;
    } kFormats[] = {
        {8, 1, AL_FORMAT_MONO8}, {16, 1, AL_FORMAT_MONO16}, {8, 2, AL_FORMAT_STEREO8}, {16, 2, AL_FORMAT_STEREO16}};
    for (const auto& entry : kFormats)
        if (entry.bits == fmt.bits && entry.channels == fmt.channels) return entry.format;
    return 0;
}

// A buffer over the data chunk, or 0. Everything that can refuse the
// image does so before a buffer exists; a buffer the data is refused by
// is deleted again. A rate of 0 is refused here too: the buffer's time
// offsets divide by it.
ALuint WavMakeBuffer(const SWavFormat& fmt, const uint8_t* data, uint32_t size)
{
    const ALenum format = WavBufferFormat(fmt);
    if (fmt.tag != 1 || format == 0 || fmt.rate == 0 || fmt.rate > uint32_t(INT32_MAX)) return 0;
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(id, format, data, ALsizei(size), ALsizei(fmt.rate));
    if (alGetError() == AL_NO_ERROR) return id;
    alDeleteBuffers(1, &id);
    return 0;
}

}  // namespace

// Chunks are walked from offset 12; every header and body is checked
// against the image's end before it is read, in 64-bit arithmetic, so no
// size can reach past the image.
ALuint alutCreateBufferFromFileImage(const ALvoid* image, ALsizei length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    if (bytes == nullptr || length < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
    const uint64_t end = uint64_t(length);
    SWavFormat fmt;
    bool haveFormat = false;
    for (uint64_t at = 12; at + 8 <= end;) {
        const uint8_t* chunk = bytes + at;
        const uint64_t size = ReadU32(chunk + 4);
        if (at + 8 + size > end) return 0;
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return 0;
            fmt = {ReadU16(chunk + 8), ReadU16(chunk + 10), ReadU32(chunk + 12), ReadU16(chunk + 22)};
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            return haveFormat ? WavMakeBuffer(fmt, chunk + 8, uint32_t(size)) : 0;
        }
        at += 8 + size + (size & 1);
    }
    return 0;
}
