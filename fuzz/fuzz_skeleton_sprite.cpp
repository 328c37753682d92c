// The skeleton sprite reader over the input as the body of a data file's
// sprite record of kind 2: five words (JSON, atlas and image lengths, page
// width and height) and the block of the scrambled texts and the page PNG,
// behind a fixed extended record header, in an image of exactly the
// record's bytes, so a read past its end is caught. Lengths that do not fit
// the record are refused with the image's failure; a record that loads is
// a skeleton sprite, valid or drawing nothing, and the image is left as it
// was. A valid sprite's skeleton is posed, its bounds asked, tested
// against a point and a segment and copied.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonBounds.h"
#include "Animation/SkeletonAnimation_Class.h"
#include "Graphics/TexturePages.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "FuzzSupport.h"

namespace {

// Record words: name offset 0, a 16 x 16 box, frame count -1 at 56, then
// version 1 and kind 2 at 60 and 64; the body from 68.
constexpr size_t kHeaderBytes = 68;

std::vector<uint8_t> Record(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> record(kHeaderBytes + size, 0);
    const int32_t words[] = {16, 16, 0, 15, 15, 0, 0, 0, 1, 0, 1, 0, 0, -1, 1, 2};
    memcpy(record.data() + 4, words, sizeof words);
    if (size > 0) memcpy(record.data() + kHeaderBytes, data, size);
    return record;
}

void Exercise(CSkeletonSprite* sprite)
{
    CSkeletonInstance si(sprite);
    const Skeleton* skeleton = si.GetSkeleton();
    if (skeleton == nullptr) Fuzz_Fail("a valid sprite made no skeleton");
    si.UpdateForFrame(3, nullptr, 10, 20, 1.5f, -1, 30);
    if (si.GetNumBounds() > skeleton->slotsCount) Fuzz_Fail("more bounding boxes than slots");
    int32_t left, top, right, bottom;
    si.GetBoundingBox(&left, &top, &right, &bottom, 4, 11, 21, 1, 1, 0);
    si.CollidePoint(5, 12, 22, 1, 1, 0, 12, 22);
    si.CollideLine(5, 12, 22, 1, 1, 0, -100, -100, 100, 100);
    CSkeletonInstance copy(nullptr);
    copy.Assign(&si);
    if (copy.GetSkeleton() == nullptr) Fuzz_Fail("the copy of a skeleton has none");
}

}  // namespace

// Texture id 0 stands for "no texture" on an atlas page, so a page given
// id 0 would keep it for good: in a game the texture pages hold the first
// ids, and here one placeholder does.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    SkeletonAnimation_Init();
    static const uint8_t pixel[4] = {0, 0, 0, 0};
    Texture_CreateFromData(1, 1, pixel, 4);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= UINT32_MAX - kHeaderBytes) return -1;
    std::vector<uint8_t> bytes = Record(data, size);
    const std::vector<uint8_t> before = bytes;
    CDataImage image(bytes.data(), uint32_t(bytes.size()));
    auto* sprite = new CSprite();
    if (sprite->LoadFromChunk(image, 0)) {
        if (image.Failed()) Fuzz_Fail("a load succeeded over a failed image");
        if (sprite->kind != kSpriteKindSkeleton || sprite->skeleton == nullptr)
            Fuzz_Fail("a kind-2 record loaded as no skeleton sprite");
        if (sprite->skeleton->IsValid()) Exercise(sprite->skeleton);
    } else if (!image.Failed()) {
        Fuzz_Fail("a refused record recorded no failure");
    } else if (sprite->skeleton != nullptr) {
        Fuzz_Fail("a refused record left a skeleton behind");
    }
    if (bytes != before) Fuzz_Fail("the load changed the record's bytes");
    delete sprite;
    Fuzz_QuietConsoles();
    return 0;
}
