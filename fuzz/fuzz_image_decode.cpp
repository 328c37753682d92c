// The image decoders for upload over any bytes: the PNG decoder (under a
// global texture scale of 1, 2, 4 or 8, chosen by the input's length), its
// band-by-band form, its header probe, and the PVR container with its
// block decompressor. The bands of a decode come in order, cover the image
// once and put together are the whole decode. A
// decoded image's size stays within the maximum texture size and agrees
// with the probe; every pixel is read, so the sanitizers see the whole
// block; the holder answers its image until freed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Graphics_API/Image_Decode.h"
#include "Platform/MemoryManager.h"
#include "FuzzSupport.h"

namespace {

// Sums every byte, so that an unwritten or out-of-bounds pixel is touched.
uint32_t Touch(const uint8_t* pixels, int32_t width, int32_t height)
{
    uint32_t sum = 0;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    for (uint64_t i = 0; i < bytes; ++i) sum += pixels[i];
    return sum;
}

void CheckSize(const char* what, int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > kImageMaxTextureSize || height > kImageMaxTextureSize)
        Fuzz_Fail("%s answered a %d x %d image", what, width, height);
}

void CheckPng(const uint8_t* data, int32_t length)
{
    TextureGlobalScale = 1 << (length % 4);
    int32_t width = 0, height = 0;
    const uint8_t* pixels = Image_DecodePNG(data, length, &width, &height, true);
    if (pixels == nullptr) {
        if (width != -1 || height != -1) Fuzz_Fail("a failed decode answered %d x %d", width, height);
        return;
    }
    CheckSize("Image_DecodePNG", width, height);
    Touch(pixels, width, height);
    int32_t againWidth = 0, againHeight = 0;
    if (Image_DecodePNG(nullptr, 0, &againWidth, &againHeight, false) != pixels || againWidth != width ||
        againHeight != height)
        Fuzz_Fail("the held image was not answered again");
    Image_FreeDecoded();
    int32_t fullWidth = 0, fullHeight = 0;
    if (!Image_ReadPNGInfo(data, length, &fullWidth, &fullHeight))
        Fuzz_Fail("the probe refused a header that decoded");
    if (fullWidth < width || fullHeight < height) Fuzz_Fail("the probe's size is smaller than the decode's");
}

struct SBands {
    int32_t width = 0;
    int32_t height = 0;
    int32_t nextRow = 0;
    bool began = false;
    std::vector<uint8_t> pixels;
};

bool BandsBegin(int32_t width, int32_t height, void* context)
{
    SBands& bands = *static_cast<SBands*>(context);
    if (bands.began) Fuzz_Fail("the band decode began twice");
    CheckSize("Image_DecodePNGInBands", width, height);
    bands.began = true;
    bands.width = width;
    bands.height = height;
    bands.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    return true;
}

void BandsTake(const uint8_t* pixels, int32_t firstRow, int32_t rows, void* context)
{
    SBands& bands = *static_cast<SBands*>(context);
    if (!bands.began) Fuzz_Fail("a band came before the size");
    if (firstRow != bands.nextRow || rows < 1 || rows > bands.height - firstRow)
        Fuzz_Fail("a band of rows %d + %d after row %d of %d", firstRow, rows, bands.nextRow, bands.height);
    const size_t rowBytes = size_t(bands.width) * 4;
    memcpy(bands.pixels.data() + size_t(firstRow) * rowBytes, pixels, size_t(rows) * rowBytes);
    bands.nextRow += rows;
}

// Bands of the smallest size the decoder allows (one row), so that a short
// image still comes in several.
void CheckPngBands(const uint8_t* data, int32_t length)
{
    SBands bands;
    const SImageBandSink sink = {BandsBegin, BandsTake, &bands};
    const bool banded = Image_DecodePNGInBands(data, length, true, sink, 1);
    int32_t width = 0, height = 0;
    const uint8_t* whole = Image_DecodePNG(data, length, &width, &height, true);
    if (banded != (whole != nullptr)) Fuzz_Fail("the band decode and the whole decode disagree on success");
    if (banded) {
        if (bands.nextRow != bands.height) Fuzz_Fail("the bands stopped at row %d of %d", bands.nextRow, bands.height);
        if (bands.width != width || bands.height != height ||
            memcmp(bands.pixels.data(), whole, bands.pixels.size()) != 0)
            Fuzz_Fail("the bands put together are not the whole decode");
    }
    Image_FreeDecoded();
}

void CheckPvr(const uint8_t* data, size_t size)
{
    int32_t width = 0, height = 0;
    uint8_t* pixels = Image_DecodePVR(data, size, &width, &height);
    if (pixels == nullptr) return;
    CheckSize("Image_DecodePVR", width, height);
    Touch(pixels, width, height);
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
    CheckPng(data, int32_t(size));
    CheckPngBands(data, int32_t(size));
    CheckPvr(data, size);
    TextureGlobalScale = 1;
    return 0;
}
