// The test device: mixes on the caller's thread, so a test decides exactly
// which blocks are mixed and reads every sample back.
#include <cstring>

#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ALu.h"

// Mixes on request: each Render call lengthens `output` by one block, has the mixer fill it and
// then advances the sources, while Sample and SampleCount read the bytes back by the format's
// sample size.
ALCdevice_test::ALCdevice_test(ALenum outputFormat, ALint outputFrequency)
{
    format = outputFormat;
    frequency = outputFrequency;
}

void ALCdevice_test::stopPlayback()
{
    if (onStop != nullptr) onStop(onStopContext);
}

int32_t ALCdevice_test::FrameBytes() const { return AL_BytesFromFormat(format) * AL_ChannelsFromFormat(format); }

void ALCdevice_test::Render(int32_t frames)
{
    const size_t at = output.size();
    // Growing can move the storage, so the block's address is worked out from the offset
    // afterwards.
    output.resize(at + size_t(frames) * size_t(FrameBytes()));
    ALu_MixData(this, output.data() + at, frames);
    ALu_AdvanceSources(this, frames);
}

size_t ALCdevice_test::SampleCount() const
{
    const int32_t bytes = AL_BytesFromFormat(format);
    return bytes > 0 ? output.size() / size_t(bytes) : 0;
}

float ALCdevice_test::Sample(size_t index) const
{
    // Any size but 2 is read as a 4-byte float, and the index must be below SampleCount. A stored
    // -16384 gives -0.5.
    if (AL_BytesFromFormat(format) == 2) {
        int16_t value = 0;
        memcpy(&value, output.data() + index * 2, 2);
        return float(value) / 32768.0f;
    }
    float value = 0.0f;
    memcpy(&value, output.data() + index * 4, 4);
    return value;
}
