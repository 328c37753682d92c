// The GIF decoder (GIF_Decode) over any bytes: a decoded image is the
// logical screen's size, within the maximum texture size, and every pixel
// is opaque or wholly transparent; every byte is read, so the sanitizers
// see the whole block.
//
// Screens of more than kMaxFuzzPixels are left to the unit tests: reading
// a gigabyte back per input would take the whole time of a fuzzing run.
#include <cstdint>

#include "FuzzSupport.h"
#include "Graphics_API/Image_Decode.h"
#include "Graphics_API/Image_Gif.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 20;
// The logical screen's width and height: little-endian 16-bit words after
// the six signature bytes.
constexpr size_t kScreenOffset = 6;

uint32_t Word(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    if (size >= kScreenOffset + 4 &&
        uint64_t(Word(data + kScreenOffset)) * Word(data + kScreenOffset + 2) > kMaxFuzzPixels)
        return -1;
    int32_t width = -1, height = -1;
    uint8_t* pixels = GIF_Decode(data, int32_t(size), &width, &height);
    if (pixels == nullptr) {
        if (width != -1 || height != -1) Fuzz_Fail("a refused GIF answered %d x %d", width, height);
        return 0;
    }
    if (size < kScreenOffset + 4 || uint32_t(width) != Word(data + kScreenOffset) ||
        uint32_t(height) != Word(data + kScreenOffset + 2))
        Fuzz_Fail("GIF_Decode answered %d x %d, not the screen's size", width, height);
    if (width < 1 || height < 1 || width > kImageMaxTextureSize || height > kImageMaxTextureSize)
        Fuzz_Fail("GIF_Decode answered a %d x %d image", width, height);
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    for (uint64_t i = 3; i < bytes; i += 4)
        if (pixels[i] != 0 && pixels[i] != 0xFF)
            Fuzz_Fail("pixel %llu has alpha %d", static_cast<unsigned long long>(i / 4), pixels[i]);
    MemoryManager_Free(pixels);
    return 0;
}
