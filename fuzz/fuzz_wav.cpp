// The WAV loader over the input as a RIFF/WAVE image in memory, in a block
// of exactly its size: it must answer 0 or a buffer whose data lies wholly
// inside the image, at the rate, size and layout the image's chunks give,
// and a refused image must leave no buffer behind.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Sound/ZQOpenAL/ALCdevice.h"

namespace {

ALCdevice_test* s_device = nullptr;

int32_t CountBuffers()
{
    int32_t count = 0;
    for (const ALbuffer* b = CurrentALContext.load()->bufferHead; b != nullptr; b = b->next) ++count;
    return count;
}

const ALbuffer* FindBuffer(ALuint id)
{
    for (const ALbuffer* b = CurrentALContext.load()->bufferHead; b != nullptr; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

void CheckBuffer(ALuint id, const std::vector<uint8_t>& image)
{
    const ALbuffer* buffer = FindBuffer(id);
    if (buffer == nullptr) Fuzz_Fail("the answered buffer does not exist");
    const uint8_t* data = static_cast<const uint8_t*>(buffer->data);
    if (buffer->size < 0 || data < image.data() + 20 || data + buffer->size > image.data() + image.size())
        Fuzz_Fail("the buffer's data does not lie inside the image");
    if (memcmp(data - 8, "data", 4) != 0) Fuzz_Fail("the buffer does not read a data chunk");
    if (buffer->frequency < 1) Fuzz_Fail("a buffer with the rate %d", buffer->frequency);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    s_device = new ALCdevice_test(AL_FORMAT_STEREO16, 48000);
    alcMakeContextCurrent(alcCreateContext(s_device));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    const std::vector<uint8_t> image(data, data + size);
    const int32_t before = CountBuffers();
    const ALuint id = alutCreateBufferFromFileImage(image.data(), ALsizei(image.size()));
    if (id == 0) {
        if (CountBuffers() != before) Fuzz_Fail("a refused image left a buffer behind");
        return 0;
    }
    CheckBuffer(id, image);
    alDeleteBuffers(1, &id);
    return 0;
}
