// The JPEG readers over any bytes: the start-up picture's decoder and the
// run-time image decoder (JPEG_Decode). A decoded picture's size stays
// within the maximum texture size, its rows fill the block exactly, and
// every byte is read, so the sanitizers see it all. JPEG_Decode answers the
// size its header names, and grey and colour images come out opaque.
//
// Pictures whose header names more than kMaxFuzzPixels are left to the
// unit tests: decoding the rows libjpeg makes up past a cut would take the
// whole time of a fuzzing run for a handful of bytes.
#include <cstdint>
#include <cstdio>
#include <csetjmp>
#include <vector>

#include <jpeglib.h>

#include "FuzzSupport.h"
#include "Graphics_API/Image_Decode.h"
#include "Graphics_API/Image_Jpeg.h"
#include "Mac_Runner/ZQOpenGLUtility.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 20;

// What the header says, read as JPEG_Decode reads it.
struct SHeader {
    bool read;
    uint64_t width, height;
    bool opaque;  // grey or colour: every alpha byte 255
};

struct SQuietError {
    jpeg_error_mgr manager;
    jmp_buf escape;
};

[[noreturn]] void Escape(j_common_ptr info)
{
    longjmp(reinterpret_cast<SQuietError*>(info->err)->escape, 1);
}

void Quiet(j_common_ptr) {}

// Only plain data is written between the jump and its landing.
void ReadHeader(jpeg_decompress_struct* info, const uint8_t* data, size_t size, SHeader* header)
{
    if (setjmp(reinterpret_cast<SQuietError*>(info->err)->escape) != 0) return;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    int status;
    do status = jpeg_read_header(info, FALSE);
    while (status == JPEG_HEADER_TABLES_ONLY);
    *header = {true, info->image_width, info->image_height,
               info->out_color_space == JCS_RGB || info->out_color_space == JCS_GRAYSCALE};
}

SHeader PeekHeader(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct info;
    SQuietError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = Escape;
    error.manager.output_message = Quiet;
    SHeader header{false, 0, 0, false};
    ReadHeader(&info, data, size, &header);
    jpeg_destroy_decompress(&info);
    return header;
}

uint64_t Touch(const uint8_t* bytes, size_t count)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
}

void CheckSplashDecoder(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0, components = 0;
    if (!ZQOpenGLUtility::decodeJpeg(data, int32_t(size), &pixels, &width, &height, &components)) return;
    if (width < 1 || height < 1 || width > kImageMaxTextureSize || height > kImageMaxTextureSize)
        Fuzz_Fail("decodeJpeg answered a %d x %d picture", width, height);
    if (components != 1 && components != 3) Fuzz_Fail("decodeJpeg answered %d components", components);
    if (pixels.size() != size_t(width) * size_t(height) * size_t(components))
        Fuzz_Fail("%zu bytes for %d x %d x %d", pixels.size(), width, height, components);
    if (Touch(pixels.data(), pixels.size()) > uint64_t(pixels.size()) * 255) Fuzz_Fail("the rows sum past their size");
}

void CheckImageDecoder(const uint8_t* data, size_t size, const SHeader& header)
{
    int32_t width = -1, height = -1;
    uint8_t* pixels = JPEG_Decode(data, int32_t(size), &width, &height);
    if (pixels == nullptr) {
        if (width != -1 || height != -1) Fuzz_Fail("a refused JPEG answered %d x %d", width, height);
        return;
    }
    if (!header.read || uint64_t(width) != header.width || uint64_t(height) != header.height)
        Fuzz_Fail("JPEG_Decode answered %d x %d for a header of %llu x %llu", width, height,
                  (unsigned long long)header.width, (unsigned long long)header.height);
    if (width < 1 || height < 1 || width > kImageMaxTextureSize || height > kImageMaxTextureSize)
        Fuzz_Fail("JPEG_Decode answered a %d x %d picture", width, height);
    const size_t bytes = size_t(width) * size_t(height) * 4;
    Touch(pixels, bytes);
    for (size_t i = 3; header.opaque && i < bytes; i += 4)
        if (pixels[i] != 0xFF) Fuzz_Fail("pixel %zu of a grey or colour image has alpha %d", i / 4, pixels[i]);
    MemoryManager_Free(pixels);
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
    const SHeader header = PeekHeader(data, size);
    if (header.read && header.width * header.height > kMaxFuzzPixels) return -1;
    CheckSplashDecoder(data, size);
    CheckImageDecoder(data, size, header);
    return 0;
}
