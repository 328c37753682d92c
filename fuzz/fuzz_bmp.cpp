// The BMP reader of device-independent bitmaps (TBitmap::LoadFromStream)
// over any bytes, read from the start of the stream and from its second
// byte. A bitmap that reads holds its rows inside its block: Lock answers
// them at the stride its format and width give, every byte of them is
// read, so the sanitizers see them all, and an assigned copy holds the
// same bytes. One that does not read holds nothing.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "Platform/Bitmap.h"

namespace {

// Where the bytes read go, so that reading them is not left out.
volatile uint64_t s_sum;

// Bits per pixel of the formats a file can leave (8-bit images are
// expanded to 32 bits).
int64_t BitsOf(int32_t format)
{
    switch (format) {
    case kPixelFormat1Bit: return 1;
    case kPixelFormat4Bit: return 4;
    case kPixelFormat15Bit:
    case kPixelFormat16Bit: return 16;
    case kPixelFormat24Bit: return 24;
    case kPixelFormat32Bit: return 32;
    default: Fuzz_Fail("a file left the format %d", format);
    }
}

void CheckRead(TBitmap& bitmap)
{
    const int64_t stride = (int64_t(bitmap.GetWidth()) * BitsOf(bitmap.GetPixelFormat()) + 7) / 8;
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 || bitmap.GetStride() != stride)
        Fuzz_Fail("a %d x %d bitmap of stride %d", bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetStride());
    uint8_t* row = nullptr;
    const uint8_t* base = bitmap.Lock(bitmap.GetHeight() - 1, &row, nullptr);
    if (base == nullptr || row != base + stride * (bitmap.GetHeight() - 1)) Fuzz_Fail("Lock refused a read image");
    uint64_t sum = 0;
    for (int64_t i = 0, bytes = stride * bitmap.GetHeight(); i < bytes; ++i) sum += base[i];
    s_sum = sum;
    TBitmap copy;
    copy.Assign(&bitmap);
    if (copy.GetImageLength() != bitmap.GetImageLength() ||
        memcmp(copy.GetImage(), bitmap.GetImage(), size_t(bitmap.GetImageLength())) != 0)
        Fuzz_Fail("an assigned copy differs");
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
    for (int32_t position : {0, 1}) {
        TBitmap bitmap;
        if (bitmap.LoadFromStream(data, int32_t(size), position)) CheckRead(bitmap);
        else if (bitmap.HasImage()) Fuzz_Fail("a refused file left an image");
    }
    return 0;
}
