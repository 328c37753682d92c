// The JPEG reader of the start-up picture over any bytes: a decoded
// picture's size stays within the maximum texture size, its rows fill the
// block exactly, and every byte is read, so the sanitizers see it all.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Graphics_API/Image_Decode.h"
#include "Mac_Runner/ZQOpenGLUtility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0, components = 0;
    if (!ZQOpenGLUtility::decodeJpeg(data, int32_t(size), &pixels, &width, &height, &components)) return 0;
    if (width < 1 || height < 1 || width > kImageMaxTextureSize || height > kImageMaxTextureSize)
        Fuzz_Fail("decodeJpeg answered a %d x %d picture", width, height);
    if (components != 1 && components != 3) Fuzz_Fail("decodeJpeg answered %d components", components);
    if (pixels.size() != size_t(width) * size_t(height) * size_t(components))
        Fuzz_Fail("%zu bytes for %d x %d x %d", pixels.size(), width, height, components);
    uint64_t sum = 0;
    for (uint8_t byte : pixels) sum += byte;
    if (sum > uint64_t(pixels.size()) * 255) Fuzz_Fail("the rows sum past their size");
    return 0;
}
