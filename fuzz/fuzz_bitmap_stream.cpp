// The 32-bit image's stream readers (records of version 540, compressed,
// and 800, raw) over a stream borrowing exactly the input's bytes, record
// after record until the input ends. Every image read must be valid with
// positive sizes and width x height x 4 pixel bytes, or invalid at 0 x 0
// with no pixels; a record must always move the stream on; and a valid
// image written as a 540 record must read back to the same pixels, ending
// exactly where the writing ended. Reading stops when no version word is
// left.
#include <cstdint>
#include <cstring>

#include "Graphics/Graphics_Bitmap32.h"
#include "Support/Support_Stream.h"
#include "FuzzSupport.h"

namespace {

// Enough records for an input to chain a few of each kind.
constexpr int32_t kRecordsPerInput = 64;

void CheckShape(const CBitmap32& image)
{
    const SBitmap32Pixels& data = image.GetData();
    if (!image.IsValid()) {
        if (image.GetWidth() != 0 || image.GetHeight() != 0 || data.pixels != nullptr || data.byteLength != 0)
            Fuzz_Fail("an invalid image keeps a size or pixels");
        return;
    }
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0 || data.pixels == nullptr ||
        int64_t(data.byteLength) != int64_t(image.GetWidth()) * image.GetHeight() * 4)
        Fuzz_Fail("a valid image of %d x %d holds %d pixel bytes", image.GetWidth(), image.GetHeight(),
                  data.byteLength);
}

void CheckWrittenBack(const CBitmap32& image)
{
    CStream written(0);
    if (!image.SaveToStream(&written)) Fuzz_Fail("a valid image is not written");
    const int32_t end = written.GetPosition();
    written.SetPosition(0);
    const CBitmap32 again(&written);
    if (!again.IsValid() || again.GetWidth() != image.GetWidth() || again.GetHeight() != image.GetHeight() ||
        memcmp(again.GetData().pixels, image.GetData().pixels, size_t(image.GetData().byteLength)) != 0)
        Fuzz_Fail("a written image reads back differently");
    if (written.GetPosition() != end) Fuzz_Fail("a written record reads back to another length");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    CStream stream(0);
    stream.SetMemory(const_cast<uint8_t*>(data), int64_t(size));
    stream.SetBorrowed(true);
    for (int32_t n = 0; n < kRecordsPerInput && stream.GetSize() - stream.GetPosition() >= 4; ++n) {
        const int32_t before = stream.GetPosition();
        const CBitmap32 image(&stream);
        if (stream.GetPosition() <= before) Fuzz_Fail("a record leaves the stream where it was");
        CheckShape(image);
        if (image.IsValid()) CheckWrittenBack(image);
    }
    return 0;
}
