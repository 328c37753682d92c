#include "Sprite/Sprite_Class.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/TexturePages.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Skeleton.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Mask.h"
#include "Sprite/Sprite_Vector.h"
#include "Support/RunSwitches.h"

namespace {

// Words of the SPRT record, in bytes from its start.
constexpr uint32_t kRecordWidth = 4;
constexpr uint32_t kRecordFrames = 56;
constexpr uint32_t kRecordHeader = 60;
constexpr uint32_t kPageEntryBytes = sizeof(ZQTPageEntry);

// The frame a possibly negative or too large index names: modulo the
// count, made non-negative. The count is positive.
int32_t WrapFrame(int32_t frame, int32_t count)
{
    // Frames in range, the drawing case, skip the division.
    if (uint32_t(frame) < uint32_t(count)) return frame;
    int32_t wrapped = frame % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

template <typename T>
T* AllocArray(int64_t count)
{
    if (count <= 0) return nullptr;
    return static_cast<T*>(MemoryManager_Alloc(uint64_t(count) * sizeof(T), __FILE__, __LINE__, true));
}

// ------------------------------------------------------------ record reads

// A word of the record; a word outside the image (also past 32-bit
// offsets) fails the image and reads 0.
int32_t WordAt(CDataImage& image, uint64_t at)
{
    if (at > UINT32_MAX) {
        image.Fail(DATA_IMAGE_OUTSIDE, at, 4);
        return 0;
    }
    return image.I32(uint32_t(at));
}

bool Refuse(CDataImage& image, EDataImageFailure kind, uint64_t at, uint64_t length)
{
    image.Fail(kind, at, length);
    return false;
}

// Bytes of [at, at + length) inside the image, or null after failing it.
const uint8_t* RangeAt(CDataImage& image, uint64_t at, uint64_t length)
{
    if (!image.Has(at, length)) {
        image.Fail(DATA_IMAGE_OUTSIDE, at, length);
        return nullptr;
    }
    return image.Bytes(uint32_t(at), length);
}

}  // namespace

// ------------------------------------------------------------ life cycle

// Not cleared: the constructor gives every field its value.
void* CSprite::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
}

void CSprite::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CSprite::CSprite()
    : bboxMode(0), bbox{0, 0, 0, 0}, frameCount(0), width(1), height(1), xorigin(0), yorigin(0), cullRadius(0),
      precise(true), rotatedRectangle(false), masksPresent(false), transparent(true), smooth(false), preload(true),
      oneMaskPerFrame(true), ownsPageEntries(false), ownPageEntryCount(0), masks{0, nullptr}, bitmaps{0, nullptr},
      textureIds{0, nullptr}, pageEntries(nullptr), skeleton(nullptr), name(nullptr), index(0), packedMaskCount(0),
      packedMasks(nullptr), packedMaskBytes(0), playbackSpeed(30.0f), playbackSpeedType(0), kind(kSpriteKindBitmap),
      vectorFlag(false), vectorDictionary(nullptr), vectorDictionaryCount(0), vectorTimeline(nullptr),
      vectorPageEntryCount(0)
{
}

namespace {

// The sprites without the skeletal animation: no skeleton is made, so none
// is drawn or freed.
CSkeletonSprite* NoSkeletonFromMemory(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
CSkeletonSprite* NoSkeletonFromFile(const char*) { return nullptr; }
void NoSkeletonToDraw(CSkeletonSprite*, int32_t, uint32_t, float, float, float, float, float, float) {}
void NoSkeletonToFree(CSkeletonSprite*) {}

constexpr SSpriteSkeletonHooks kNoSkeletons{NoSkeletonFromMemory, NoSkeletonFromFile, NoSkeletonToDraw,
                                            NoSkeletonToFree};

}  // namespace

SSpriteSkeletonHooks Sprite_SkeletonHooks = kNoSkeletons;

void Sprite_SetSkeletonHooks(const SSpriteSkeletonHooks& hooks)
{
    Sprite_SkeletonHooks.loadMemory = hooks.loadMemory != nullptr ? hooks.loadMemory : kNoSkeletons.loadMemory;
    Sprite_SkeletonHooks.loadFile = hooks.loadFile != nullptr ? hooks.loadFile : kNoSkeletons.loadFile;
    Sprite_SkeletonHooks.draw = hooks.draw != nullptr ? hooks.draw : kNoSkeletons.draw;
    Sprite_SkeletonHooks.destroy = hooks.destroy != nullptr ? hooks.destroy : kNoSkeletons.destroy;
}

CSprite::~CSprite()
{
    Clear();
}

void CSprite::Clear()
{
    if (kind == kSpriteKindVector) FreeVectorData();
    if (skeleton != nullptr) Sprite_SkeletonHooks.destroy(skeleton);
    skeleton = nullptr;
    if (ownsPageEntries)
        for (int32_t i = 0; i < ownPageEntryCount; ++i) MemoryManager_Free(pageEntries[i]);
    MemoryManager_Free(pageEntries);
    pageEntries = nullptr;
    ownsPageEntries = false;
    ownPageEntryCount = 0;
    for (int32_t i = 0; i < bitmaps.count; ++i) delete bitmaps.bitmaps[i];
    MemoryManager_Free(bitmaps.bitmaps);
    bitmaps = {0, nullptr};
    FreeTextures();
    MemoryManager_Free(textureIds.values);
    textureIds = {0, nullptr};
    FreeMasks();
    packedMaskCount = 0;
    packedMasks = nullptr;
    packedMaskBytes = 0;
    oneMaskPerFrame = true;
    frameCount = 0;
    bbox = {0, 0, 0, 0};
    transparent = true;
    smooth = false;
    preload = true;
    bboxMode = kSpriteBoxAutomatic;
    precise = true;
    rotatedRectangle = false;
    xorigin = 0;
    yorigin = 0;
    width = 1;
    height = 1;
    cullRadius = 0;
    name = nullptr;
    index = 0;
    kind = kSpriteKindBitmap;
    vectorFlag = false;
    vectorPageEntryCount = 0;
}

// ------------------------------------------------------------ data file

// The n page-entry offsets at `at` become pointers into the image (0
// stays null). A table or an entry outside the image fails it.
static bool ReadPageEntries(CSprite* sprite, CDataImage& image, uint64_t at, int32_t count)
{
    if (count < 0) return Refuse(image, DATA_IMAGE_BAD_VALUE, at - 4, 4);
    if (count == 0) return true;
    const uint8_t* table = RangeAt(image, at, uint64_t(count) * 4);
    if (table == nullptr) return false;
    // Not cleared: every entry is written below, in order, and one that
    // cannot be stops the load with the entries after it never read.
    sprite->pageEntries = static_cast<ZQTPageEntry**>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(ZQTPageEntry*), __FILE__, __LINE__, false));
    if (sprite->pageEntries == nullptr) return Refuse(image, DATA_IMAGE_BAD_VALUE, at - 4, 4);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = DataImage_Word(table + 4 * size_t(i));
        const uint8_t* bytes = entry != 0 ? RangeAt(image, entry, kPageEntryBytes) : nullptr;
        if (entry != 0 && bytes == nullptr) return false;
        sprite->pageEntries[i] = reinterpret_cast<ZQTPageEntry*>(const_cast<uint8_t*>(bytes));
    }
    return true;
}

// The packed-mask count at `at` and the masks after it, which must lie
// inside the image whole; they stay packed there until first needed.
static bool ReadPackedMasks(CSprite* sprite, CDataImage& image, uint64_t at)
{
    const int32_t count = WordAt(image, at);
    if (image.Failed()) return false;
    if (count < 0) return Refuse(image, DATA_IMAGE_BAD_VALUE, at, 4);
    if (count == 0) return true;
    const uint64_t maskBytes = uint64_t(sprite->height) * ((uint64_t(sprite->width) + 7) / 8);
    const uint64_t total = uint64_t(count) * maskBytes;
    const uint8_t* bytes = RangeAt(image, at + 4, total);
    if (bytes == nullptr) return false;
    sprite->packedMaskCount = count;
    sprite->packedMasks = bytes;
    sprite->packedMaskBytes = size_t(total);
    sprite->oneMaskPerFrame = count == sprite->frameCount;
    return true;
}

// A bitmap sprite's frames at `at`: the page-entry table, then the masks.
static bool ReadBitmapBody(CSprite* sprite, CDataImage& image, uint64_t at, int32_t frames)
{
    if (frames < 0) return Refuse(image, DATA_IMAGE_BAD_VALUE, at - 4, 4);
    if (!ReadPageEntries(sprite, image, at, frames)) return false;
    sprite->frameCount = frames;
    if (!ReadPackedMasks(sprite, image, at + 4 * uint64_t(frames))) return false;
    sprite->ComputeCullRadius();
    return true;
}

// Width and height: the masks and boxes of a bitmap sprite need both
// positive and their product inside a 32-bit count.
static bool CheckFrameSize(const CSprite* sprite, CDataImage& image, uint32_t record)
{
    if (sprite->width > 0 && sprite->height > 0 && int64_t(sprite->width) * sprite->height <= INT32_MAX) return true;
    return Refuse(image, DATA_IMAGE_BAD_VALUE, uint64_t(record) + kRecordWidth, 8);
}

static bool ReadVectorBody(CSprite* sprite, CDataImage& image, uint64_t at)
{
    const int32_t version = WordAt(image, at);
    at += 4;
    if (version > 7) {
        const int32_t count = WordAt(image, at);
        if (image.Failed() || !ReadPageEntries(sprite, image, at + 4, count)) return false;
        sprite->vectorPageEntryCount = count;
        at += 4 + 4 * uint64_t(count);
    }
    if (image.Failed()) return false;
    if (at > image.Size()) return Refuse(image, DATA_IMAGE_OUTSIDE, at, 0);
    sprite->kind = kSpriteKindVector;
    sprite->vectorFlag = true;
    return sprite->LoadVectorData(image, uint32_t(at), sprite->xorigin, sprite->yorigin);
}

// Body word 0 is not used; words 1 to 5 give the JSON, atlas and image
// lengths and the page size; the three blobs follow at body offset 24.
static bool ReadSkeletonBody(CSprite* sprite, CDataImage& image, uint64_t at)
{
    int32_t words[5];
    for (int32_t i = 0; i < 5; ++i) words[i] = WordAt(image, at + 4 + 4 * uint64_t(i));
    if (image.Failed()) return false;
    for (int32_t i = 0; i < 3; ++i)
        if (words[i] < 0) return Refuse(image, DATA_IMAGE_BAD_VALUE, at + 4 + 4 * uint64_t(i), 4);
    const uint64_t blobBytes = uint64_t(words[0]) + uint64_t(words[1]) + uint64_t(words[2]);
    const uint8_t* blob = RangeAt(image, at + 24, blobBytes);
    if (blob == nullptr) return false;
    sprite->skeleton = Sprite_SkeletonHooks.loadMemory(blob, words[0], words[1], words[2], words[3], words[4]);
    if (sprite->skeleton == nullptr) return Refuse(image, DATA_IMAGE_BAD_VALUE, at + 4, 12);
    sprite->kind = kSpriteKindSkeleton;
    sprite->frameCount = kSpriteSkeletonFrames;
    return true;
}

// The extended header (frame count -1): version at 60, kind at 64, with
// the newer format the playback speed and its type at 68 and 72.
static bool ReadExtended(CSprite* sprite, CDataImage& image, uint32_t record)
{
    uint64_t at = uint64_t(record) + kRecordHeader;
    const int32_t kind = WordAt(image, at + 4);
    at += 8;
    if (Run_NewFormat) {
        sprite->playbackSpeed = image.Has(at, 8) ? image.F32(uint32_t(at)) : 0.0f;
        sprite->playbackSpeedType = WordAt(image, at + 4);
        at += 8;
    }
    if (image.Failed()) return false;
    switch (kind) {
    case kSpriteKindBitmap:
        if (!CheckFrameSize(sprite, image, record)) return false;
        if (!Run_NewFormat) return ReadBitmapBody(sprite, image, at, 0);
        return ReadBitmapBody(sprite, image, at + 4, WordAt(image, at)) && !image.Failed();
    case kSpriteKindVector:
        return ReadVectorBody(sprite, image, at);
    case kSpriteKindSkeleton:
        return ReadSkeletonBody(sprite, image, at);
    default:
        return true;
    }
}

bool CSprite::LoadFromChunk(CDataImage& image, uint32_t record)
{
    Clear();
    return LoadNewFromChunk(image, record);
}

bool CSprite::LoadNewFromChunk(CDataImage& image, uint32_t record)
{
    if (!image.Has(record, kRecordHeader)) return Refuse(image, DATA_IMAGE_OUTSIDE, record, kRecordHeader);
    image.String(image.U32(record));
    // The header lies inside the image: its words are copied out at once.
    int32_t words[14];
    static_assert(sizeof words == kRecordHeader - 4 && std::endian::native == std::endian::little,
                  "the header's words follow its name word, little-endian as the host's");
    memcpy(words, image.Base() + record + 4, sizeof words);
    width = words[0];
    height = words[1];
    bbox = {words[2], words[5], words[3], words[4]};
    transparent = words[6] != 0;
    smooth = words[7] != 0;
    preload = words[8] != 0;
    bboxMode = words[9];
    precise = words[10] == 1;
    rotatedRectangle = words[10] == 2;
    xorigin = words[11];
    yorigin = words[12];
    int32_t frames = words[13];

    bool loaded;
    if (image.Failed()) {
        loaded = false;
    } else if (frames == -1) {
        loaded = ReadExtended(this, image, record);
    } else if (!CheckFrameSize(this, image, record)) {
        loaded = false;
    } else {
        uint64_t at = uint64_t(record) + kRecordHeader;
        if (Run_NewFormat && frames == 0) {
            frames = image.I32(uint32_t(at));
            at += 4;
        }
        loaded = !image.Failed() && ReadBitmapBody(this, image, at, frames);
    }
    if (loaded && !image.Failed()) return true;
    if (!image.Failed()) image.Fail(DATA_IMAGE_BAD_VALUE, uint64_t(record) + kRecordFrames, 4);
    Clear();
    return false;
}

// ------------------------------------------------------------ box and radius

// The radius is the farthest corner's distance from the origin, rounded up.
// The corner with the larger offset on each axis is the farthest. Within
// kExactCornerOffset the squared distances are exact integers and two
// different ones lie further apart than hypot's error, so no nearer corner
// rounds up past it and it alone is measured; larger offsets measure all
// four corners. There the square root of the exact sum is hypot's answer
// too: both are within an ulp of the distance, which is either an integer
// (then both are exactly it) or lies further from every integer than an ulp,
// so both round up alike.
constexpr double kExactCornerOffset = double(1 << 20);

void CSprite::ComputeCullRadius()
{
    const double x0 = std::fabs(double(xorigin)), x1 = std::fabs(double(width) - xorigin);
    const double y0 = std::fabs(double(yorigin)), y1 = std::fabs(double(height) - yorigin);
    const double x = std::max(x0, x1), y = std::max(y0, y1);
    double radius = 0.0;
    if (x <= kExactCornerOffset && y <= kExactCornerOffset) {
        radius = std::ceil(std::sqrt(x * x + y * y));
    } else {
        for (double corner : {std::hypot(x0, y0), std::hypot(x1, y0), std::hypot(x0, y1), std::hypot(x1, y1)})
            radius = std::max(radius, std::ceil(corner));
    }
    cullRadius = int32_t(std::min(radius, double(INT32_MAX)));
}

void CSprite::ComputeBoundingBox()
{
    ComputeCullRadius();
    if (bboxMode == kSpriteBoxManual) return;
    const bool wholeFrame = bboxMode == kSpriteBoxFullImage || !transparent;
    if (wholeFrame) bbox = {0, 0, width - 1, height - 1};
    if (frameCount == 0) bbox = {0, 0, 0, 0};
    if (wholeFrame || kind != kSpriteKindBitmap) return;
    // Frames on texture pages have no pixels to measure: the record's box
    // stands.
    if (bitmaps.count < frameCount) return;
    tagZQRECT measured = {width - 1, height - 1, 0, 0};
    for (int32_t f = 0; f < frameCount; ++f) {
        tagZQRECT* opaque = bitmaps.bitmaps[f] != nullptr ? bitmaps.bitmaps[f]->GetOpaqueBounds() : nullptr;
        if (opaque == nullptr) continue;
        measured = {std::min(measured.left, opaque->left), std::min(measured.top, opaque->top),
                    std::max(measured.right, opaque->right), std::max(measured.bottom, opaque->bottom)};
        MemoryManager_Free(opaque);
    }
    bbox = measured;
}

void CSprite::SetBoundingBoxMode(int32_t mode)
{
    if (mode < kSpriteBoxAutomatic || mode > kSpriteBoxManual || mode == bboxMode) return;
    bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (bboxMode == kSpriteBoxManual) bbox = {left, top, right, bottom};
}

// ------------------------------------------------------------ textures

void CSprite::FreeTextures()
{
    for (int32_t i = 0; i < textureIds.count; ++i) {
        Texture_Free(textureIds.values[i]);
        textureIds.values[i] = -1;
    }
}

void CSprite::CreateTextures()
{
    FreeTextures();
    MemoryManager_Free(textureIds.values);
    textureIds = {0, nullptr};
    if (pageEntries != nullptr && !ownsPageEntries) return;
    textureIds.values = AllocArray<int32_t>(bitmaps.count);
    if (textureIds.values == nullptr) return;
    textureIds.count = bitmaps.count;
    for (int32_t i = 0; i < bitmaps.count; ++i) {
        textureIds.values[i] = Texture_CreateFromBitmap(bitmaps.bitmaps[i]);
        if (preload) Texture_Preload(textureIds.values[i]);
    }
}

void CSprite::CreateOwnPageEntries()
{
    if (pageEntries != nullptr && !ownsPageEntries) return;
    for (int32_t i = 0; i < ownPageEntryCount; ++i) MemoryManager_Free(pageEntries[i]);
    MemoryManager_Free(pageEntries);
    pageEntries = AllocArray<ZQTPageEntry*>(bitmaps.count);
    ownsPageEntries = true;
    ownPageEntryCount = 0;
    if (pageEntries == nullptr) return;
    for (int32_t i = 0; i < bitmaps.count; ++i) {
        auto* entry = AllocArray<ZQTPageEntry>(1);
        if (entry == nullptr) break;
        const CBitmap32* bitmap = bitmaps.bitmaps[i];
        const int16_t w = int16_t(bitmap != nullptr ? bitmap->GetWidth() : 0);
        const int16_t h = int16_t(bitmap != nullptr ? bitmap->GetHeight() : 0);
        *entry = {0, 0, w, h, 0, 0, w, h, w, h, int16_t(i < textureIds.count ? textureIds.values[i] : -1)};
        pageEntries[i] = entry;
        ownPageEntryCount = i + 1;
    }
}

ZQTPageEntry* CSprite::GetPageEntry(int32_t frame)
{
    if (kind != kSpriteKindBitmap || frameCount <= 0 || pageEntries == nullptr) return nullptr;
    const int32_t f = WrapFrame(frame, frameCount);
    if (ownsPageEntries && f >= ownPageEntryCount) return nullptr;
    return pageEntries[f];
}

int32_t CSprite::GetTextureId(int32_t frame)
{
    if (kind != kSpriteKindBitmap || frameCount <= 0) return -1;
    const int32_t f = WrapFrame(frame, frameCount);
    return f < textureIds.count ? textureIds.values[f] : -1;
}

int64_t CSprite::GetTexture(int32_t frame)
{
    if (kind != kSpriteKindBitmap || frameCount <= 0) return kTextureHandleNone;
    if (pageEntries == nullptr || ownsPageEntries) return GetTextureId(frame);
    return Texture_HandleOfEntry(pageEntries[WrapFrame(frame, frameCount)]);
}

// ------------------------------------------------------------ copies

void CSprite::Assign(const CSprite* source)
{
    // Vector data is not copied; a skeleton is not either, and without it
    // a skeleton's frame count would describe frames that do not exist.
    if (source == nullptr || source == this || source->kind != kSpriteKindBitmap) return;
    Clear();
    width = source->width;
    height = source->height;
    bbox = source->bbox;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    bboxMode = source->bboxMode;
    precise = source->precise;
    rotatedRectangle = source->rotatedRectangle;
    xorigin = source->xorigin;
    yorigin = source->yorigin;
    frameCount = source->frameCount;
    cullRadius = source->cullRadius;
    const bool sharesEntries = source->pageEntries != nullptr && !source->ownsPageEntries;
    if (sharesEntries) {
        pageEntries = AllocArray<ZQTPageEntry*>(frameCount);
        if (pageEntries != nullptr) std::memcpy(pageEntries, source->pageEntries, sizeof(ZQTPageEntry*) * frameCount);
        // The packed masks live in the data image as the entries do.
        packedMaskCount = source->packedMaskCount;
        packedMasks = source->packedMasks;
        packedMaskBytes = source->packedMaskBytes;
        oneMaskPerFrame = source->oneMaskPerFrame;
    }
    bitmaps.bitmaps = AllocArray<CBitmap32*>(source->bitmaps.count);
    if (bitmaps.bitmaps != nullptr) {
        bitmaps.count = source->bitmaps.count;
        for (int32_t i = 0; i < bitmaps.count; ++i)
            if (source->bitmaps.bitmaps[i] != nullptr) bitmaps.bitmaps[i] = new CBitmap32(*source->bitmaps.bitmaps[i]);
    }
    CreateTextures();
    if (!sharesEntries) CreateOwnPageEntries();
    CreateMasksFromBitmaps();
}

float Sprite_WrapFloat(float value, float period)
{
    if (!(period > 0.0f)) return value;
    return value - std::floor(value / period) * period;
}

tagZQRECT* CSprite::GetFrameBoundingBox(int32_t frame) const
{
    auto* box = static_cast<tagZQRECT*>(MemoryManager_Alloc(sizeof(tagZQRECT), __FILE__, __LINE__, true));
    if (box == nullptr) return nullptr;
    *box = {0, 0, 0, 0};
    if (kind == kSpriteKindSkeleton || frame < 0 || frame >= frameCount) return box;
    if (kind == kSpriteKindVector) {
        if (vectorTimeline != nullptr && frame < vectorTimeline->frameCount) {
            const float* b = vectorTimeline->frames[frame].bounds;  // x min, x max, y min, y max
            *box = {int32_t(b[0]), int32_t(b[2]), int32_t(b[1]), int32_t(b[3])};
        }
        return box;
    }
    if (pageEntries != nullptr) {
        const ZQTPageEntry* entry = pageEntries[frame];
        if (entry != nullptr)
            *box = {entry->xOffset, entry->yOffset, entry->xOffset + entry->width, entry->yOffset + entry->height};
        return box;
    }
    if (frame < bitmaps.count && bitmaps.bitmaps[frame] != nullptr) {
        tagZQRECT* opaque = bitmaps.bitmaps[frame]->GetOpaqueBounds();
        if (opaque != nullptr) {
            *box = *opaque;
            MemoryManager_Free(opaque);
        }
    }
    return box;
}
