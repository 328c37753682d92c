// Whole-sound Ogg decoding and the stream-fact reader over the input as a
// sound's in-memory Ogg data, in a block of exactly its size. A decoded
// buffer must hold whole 16-bit mono or stereo frames at a real rate, no
// more than the stream's stated length, with the layout the fact reader
// found in the same bytes; a refused input must leave no buffer behind.
// The decoded block belongs to its buffer (freed with it, which the replay
// under LeakSanitizer checks).
#include <cmath>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/ZQOpenAL/ALCdevice.h"

namespace {

int32_t CountBuffers()
{
    int32_t count = 0;
    for (const ALbuffer* b = CurrentALContext.load()->bufferHead; b != nullptr; b = b->next) ++count;
    return count;
}

ALint BufferValue(ALuint id, ALenum param)
{
    ALint value = 0;
    alGetBufferi(id, param, &value);
    return value;
}

// The facts the reader wrote must describe a stream; nothing written
// leaves the sound as it was made.
void CheckFacts(const CSoundAsset& sound)
{
    if (sound.sampleRate == 0) return;
    if (sound.sampleRate < 1) Fuzz_Fail("stream facts with the rate %d", sound.sampleRate);
    if (!std::isfinite(sound.length) || sound.length < 0.0f) Fuzz_Fail("stream facts with the length %f", sound.length);
}

void CheckBuffer(ALuint id, const CSoundAsset& sound)
{
    const ALint channels = BufferValue(id, AL_CHANNELS);
    const ALint bits = BufferValue(id, AL_BITS);
    const ALint size = BufferValue(id, AL_SIZE);
    const ALint rate = BufferValue(id, AL_FREQUENCY);
    if (alGetError() != AL_NO_ERROR) Fuzz_Fail("the answered buffer does not exist");
    if ((channels != 1 && channels != 2) || bits != 16) Fuzz_Fail("a buffer of %d channels of %d bits", channels, bits);
    if (size < 1 || size % (channels * 2) != 0) Fuzz_Fail("a buffer of %d bytes for %d channels", size, channels);
    if (rate < 1) Fuzz_Fail("a buffer with the rate %d", rate);
    if (sound.sampleRate == 0) return;
    if (sound.channels != channels || sound.sampleRate != rate)
        Fuzz_Fail("decoded as %d channels at %d, read as %d at %d", channels, rate, sound.channels, sound.sampleRate);
    if (size / (channels * 2) > sound.totalFrames)
        Fuzz_Fail("%d frames decoded from a stream of %lld", size / (channels * 2), (long long)sound.totalFrames);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    alcMakeContextCurrent(alcCreateContext(new ALCdevice_test(AL_FORMAT_STEREO16, 44100)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    const std::vector<uint8_t> bytes(data, data + size);
    CSoundAsset sound;
    sound.compressed = true;
    sound.compressedData = bytes.data();
    sound.compressedSize = int32_t(bytes.size());
    Ogg_ReadStreamInfo(&sound);
    CheckFacts(sound);

    const int32_t before = CountBuffers();
    const ALuint id = DecompressOgg(&sound);
    if (id == 0) {
        if (CountBuffers() != before) Fuzz_Fail("a refused stream left a buffer behind");
        return 0;
    }
    alBufferMarkOwned(id);
    CheckBuffer(id, sound);
    alDeleteBuffers(1, &id);
    return 0;
}
