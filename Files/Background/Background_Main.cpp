#include "Background/Background_Main.h"

#include <algorithm>
#include <cstring>

#include "Async/HttpRequest.h"
#include "Base/NamedTable.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Assets.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Bitmap.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Image.h"
#include "Support/DataImage.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

// Bytes of a record, from its start: the words every record has, the
// tileset words of version 2 and later, where its tile ids begin.
constexpr uint32_t kRecordName = 0;
constexpr uint32_t kRecordTransparent = 4;
constexpr uint32_t kRecordSmooth = 8;
constexpr uint32_t kRecordPreload = 12;
constexpr uint32_t kRecordPageEntry = 16;
constexpr uint32_t kRecordTilesetVersion = 20;
constexpr uint32_t kRecordHeader = 24;
constexpr uint32_t kRecordTileWidth = 24;
constexpr uint32_t kRecordFrameTime = 56;
constexpr uint32_t kRecordTileIds = 64;
constexpr int32_t kFirstTilesetVersion = 2;

constexpr uint32_t kEntryOriginalWidth = 16;
constexpr uint32_t kEntryOriginalHeight = 18;

// Degrees to the radians the textured-quad writers take.
constexpr float kDegreesToRadians = 0.017453292f;

// What stands in for an image larger than the largest texture: engine red.
constexpr uint32_t kOversizeColour = 0x0000FF;
constexpr char kNewSlotPrefix[] = "__newbackground";
// The asynchronous event of an image loaded from the web.
constexpr int32_t kImageLoadedEvent = 60;
// The flags word of a web load.
constexpr uint32_t kWebRemoveBackground = 1;
constexpr uint32_t kWebSmooth = 2;
constexpr uint32_t kWebPreload = 4;

// The table: an empty slot has no name; a present slot may be unnamed
// (its record's name offset was 0).
CNamedTable<CBackground> Backgrounds;

// The tileset words of a newer-format record at `record`, whose bytes in
// the file from its start are `recordSize`. The tile ids stay in the file;
// tile count x frames per tile of them must lie inside the record's bytes,
// which must start on a word boundary.
bool ReadTileset(CBackground* background, CDataImage& image, uint32_t record, uint32_t recordSize)
{
    // The tile ids are read in place as 32-bit words.
    if (record % alignof(uint32_t) != 0) {
        image.Fail(DATA_IMAGE_BAD_VALUE, record, kRecordTileIds);
        return false;
    }
    if (recordSize < kRecordTileIds || !image.Has(record, kRecordTileIds)) {
        image.Fail(DATA_IMAGE_OUTSIDE, record, kRecordTileIds);
        return false;
    }
    int32_t* words[] = {&background->tileWidth,    &background->tileHeight,   &background->outputBorderX,
                        &background->outputBorderY, &background->tileColumns, &background->framesPerTile,
                        &background->tileCount};
    const uint8_t* at = image.Base() + record + kRecordTileWidth;
    for (int32_t* word : words) {
        *word = int32_t(DataImage_Word(at));
        at += 4;
    }
    const uint8_t* frameTime = image.Base() + record + kRecordFrameTime;
    background->frameTime =
        int64_t(uint64_t(DataImage_Word(frameTime)) | uint64_t(DataImage_Word(frameTime + 4)) << 32);
    if (background->tileCount < 0 || background->framesPerTile < 0) {
        image.Fail(DATA_IMAGE_BAD_VALUE, record + kRecordTileWidth + 20, 8);
        return false;
    }
    const uint64_t idBytes = uint64_t(background->tileCount) * uint64_t(background->framesPerTile) * 4;
    if (idBytes > recordSize - kRecordTileIds) {
        image.Fail(DATA_IMAGE_OUTSIDE, uint64_t(record) + kRecordTileIds, idBytes);
        return false;
    }
    const uint8_t* ids = image.Bytes(record + kRecordTileIds, idBytes);
    if (ids == nullptr) return false;
    background->tileIds = reinterpret_cast<const uint32_t*>(ids);
    return true;
}

// Fills a cleared background from the record at file offset `record`,
// every read checked against the image; false (the image failed) when
// anything it names lies outside the file.
bool ReadRecord(CBackground* background, CDataImage& image, uint32_t record, uint32_t recordSize)
{
    if (recordSize < kRecordHeader || !image.Has(record, kRecordHeader)) {
        image.Fail(DATA_IMAGE_OUTSIDE, record, kRecordHeader);
        return false;
    }
    // The header is inside the image: its words are read in place.
    const uint8_t* header = image.Base() + record;
    const uint32_t entry = DataImage_Word(header + kRecordPageEntry);
    // The entry is read in place as int16 fields, by the draws too.
    if (entry % alignof(ZQTPageEntry) != 0) {
        image.Fail(DATA_IMAGE_BAD_VALUE, record + kRecordPageEntry, 4);
        return false;
    }
    if (entry != 0) {
        uint8_t* bytes = image.Bytes(entry, sizeof(ZQTPageEntry));
        if (bytes == nullptr) return false;
        background->pageEntry = reinterpret_cast<ZQTPageEntry*>(bytes);
        background->width = int16_t(bytes[kEntryOriginalWidth] | bytes[kEntryOriginalWidth + 1] << 8);
        background->height = int16_t(bytes[kEntryOriginalHeight] | bytes[kEntryOriginalHeight + 1] << 8);
    }
    background->transparent = DataImage_Word(header + kRecordTransparent) != 0;
    background->smooth = DataImage_Word(header + kRecordSmooth) != 0;
    background->preload = DataImage_Word(header + kRecordPreload) != 0;
    const int32_t version = int32_t(DataImage_Word(header + kRecordTilesetVersion));
    if (Run_NewFormat && version >= kFirstTilesetVersion && !ReadTileset(background, image, record, recordSize))
        return false;
    return !image.Failed();
}

// One record of the chunk into its background, and the name to copy.
bool LoadRecord(CDataChunk& body, CBackground& background, uint32_t record, const char*& name)
{
    CDataImage& image = body.Image();
    const uint32_t recordSize = record <= image.Size() ? image.Size() - record : 0;
    if (!ReadRecord(&background, image, record, recordSize)) return false;
    name = image.String(image.U32(record + kRecordName));
    return !image.Failed();
}

// The background of a slot inside the table, an empty slot first given a
// new one (unnamed); null outside the table or without memory.
CBackground* FilledSlot(int32_t index)
{
    if (index < 0 || index >= Backgrounds.Count()) return nullptr;
    if (!Backgrounds.IsValid(index)) Backgrounds.Put(index, new CBackground());
    return Backgrounds.Get(index);
}

// ------------------------------------------------------------ web loads

// What a web load needs when its download ends: the request owns it.
struct SBackgroundWebLoad {
    int32_t index;
    uint32_t flags;
    char* address;
};

// The event map of the load; a 200 answer with a body is decoded into the
// slot when it still holds a background.
int32_t Background_HttpCallback(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map)
{
    const SBackgroundWebLoad& load = *static_cast<const SBackgroundWebLoad*>(userData);
    const bool body = request->received > 0 && request->buffer != nullptr;
    *map = DS_MapCreateFromPairs(4, "filename", 0.0, load.address, "id", double(load.index),
                                 static_cast<const char*>(nullptr), "http_status", double(request->httpStatus),
                                 static_cast<const char*>(nullptr), "status", body ? 0.0 : -1.0,
                                 static_cast<const char*>(nullptr));
    CBackground* background = Backgrounds.Get(load.index);
    if (request->httpStatus == 200 && body && background != nullptr) {
        const bool removeBackground = (load.flags & kWebRemoveBackground) != 0;
        if (!background->DecodeData(request->buffer, request->received, removeBackground,
                                    (load.flags & kWebSmooth) != 0, (load.flags & kWebPreload) != 0,
                                    !removeBackground))
            ErrorConsole->Output("Failed to decode data in Sprite_Add %s\n", load.address);
    }
    return kImageLoadedEvent;
}

void FreeWebLoad(SBackgroundWebLoad* load)
{
    if (load == nullptr) return;
    MemoryManager_Free(load->address);
    MemoryManager_Free(load);
}

void Background_HttpFreeData(HTTP_REQ_CONTEXT* request)
{
    FreeWebLoad(static_cast<SBackgroundWebLoad*>(request->userData));
    request->userData = nullptr;
}

// Without memory for the request the slot stays empty and no event comes.
void StartWebLoad(int32_t index, const char* address, bool removeBackground, bool smooth, bool preload)
{
    auto* load = static_cast<SBackgroundWebLoad*>(
        MemoryManager_Alloc(sizeof(SBackgroundWebLoad), __FILE__, __LINE__, true));
    if (load == nullptr) return;
    const uint32_t flags =
        (removeBackground ? kWebRemoveBackground : 0) | (smooth ? kWebSmooth : 0) | (preload ? kWebPreload : 0);
    *load = SBackgroundWebLoad{index, flags, String_Duplicate(address)};
    if (load->address == nullptr ||
        LoadSave_HttpGet(address, Background_HttpCallback, Background_HttpFreeData, load) < 0)
        FreeWebLoad(load);
}

} // namespace

// ================================================================ objects

void* CBackground::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CBackground::operator delete(void* block) noexcept { MemoryManager_Free(block); }

CBackground::~CBackground() { Clear(); }

// The tile ids point into the data file a record came from, so they go
// with everything else: a cleared background never keeps a pointer into a
// file that may since have been freed.
void CBackground::Clear()
{
    delete ownBitmap;
    ownBitmap = nullptr;
    if (ownsPageEntry) MemoryManager_Free(pageEntry);
    pageEntry = nullptr;
    ownsPageEntry = false;
    if (textureId >= 0) Texture_Free(textureId);
    textureId = -1;
    width = height = 0;
    transparent = smooth = preload = false;
    tileWidth = tileHeight = 0;
    outputBorderX = outputBorderY = 0;
    tileColumns = framesPerTile = tileCount = 0;
    frameTime = 0;
    tileIds = nullptr;
}

bool CBackground::LoadFromChunk(const BackgroundRecord* record, uint32_t recordSize, const uint8_t* fileStart)
{
    Clear();
    CDataImage image = CDataImage::OfFile(fileStart);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(fileStart);
    if (record == nullptr || fileStart == nullptr || offset > UINT32_MAX)
        image.Fail(DATA_IMAGE_OUTSIDE, offset, kRecordHeader);
    else if (ReadRecord(this, image, uint32_t(offset), recordSize))
        return true;
    Clear();
    return image.Report("background record");
}

int64_t CBackground::GetTexture() const
{
    if (pageEntry == nullptr) return textureId;
    if (ownsPageEntry) return pageEntry->textureId;
    return Texture_HandleOfEntry(pageEntry);
}

// ------------------------------------------------------ images of its own

void CBackground::FreeTexture()
{
    Texture_Free(textureId);
    textureId = -1;
}

void CBackground::RebuildTexture()
{
    FreeTexture();
    textureId = Texture_CreateFromBitmap(ownBitmap);
    if (preload) Texture_Preload(textureId);
}

// Only a background with a bitmap of its own has an own entry: one without
// either keeps none, so it still draws nothing.
void CBackground::MakePageEntry()
{
    if (pageEntry != nullptr && !ownsPageEntry) return;
    if (ownsPageEntry) MemoryManager_Free(pageEntry);
    pageEntry = nullptr;
    ownsPageEntry = false;
    if (ownBitmap == nullptr) return;
    pageEntry = static_cast<ZQTPageEntry*>(MemoryManager_Alloc(sizeof(ZQTPageEntry), __FILE__, __LINE__, true));
    if (pageEntry == nullptr) return;
    ownsPageEntry = true;
    const int16_t w = int16_t(ownBitmap->GetWidth());
    const int16_t h = int16_t(ownBitmap->GetHeight());
    *pageEntry = {0, 0, w, h, 0, 0, w, h, w, h, int16_t(textureId)};
}

// Takes the bitmap (a cleared background); an invalid one leaves the
// background empty.
bool CBackground::TakeBitmap(CBitmap32* bitmap, bool preload_)
{
    if (bitmap == nullptr || !bitmap->IsValid()) {
        delete bitmap;
        return false;
    }
    ownBitmap = bitmap;
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    preload = preload_;
    RebuildTexture();
    MakePageEntry();
    return true;
}

bool CBackground::CreateFromBitmap(IBitmap* image, bool transparent_, bool smooth_, bool preload_, bool keepAlpha)
{
    Clear();
    if (image == nullptr) return false;
    const int32_t largest = Graphics_GetMaxTextureSize();
    TBitmap* placeholder = nullptr;
    if (image->GetWidth() > largest || image->GetHeight() > largest) {
        ErrorConsole->Output(
            "Error creating background: image width or height exceeds maximum texture size of %d\n", largest);
        placeholder = CBitmap32(std::min(image->GetWidth(), largest), std::min(image->GetHeight(), largest),
                                kOversizeColour)
                          .CreateTBitmap32();
        image = placeholder;
    }
    auto* bitmap = image != nullptr ? new CBitmap32(image, transparent_, smooth_, keepAlpha) : nullptr;
    delete placeholder;
    if (!TakeBitmap(bitmap, preload_)) return false;
    transparent = transparent_;
    smooth = smooth_;
    return true;
}

bool CBackground::DecodeData(const uint8_t* data, int32_t length, bool transparent_, bool smooth_, bool preload_,
                             bool keepAlpha)
{
    const CDecodedImage decoded(Sprite_ImageFormatOf(data, length), data, length);
    if (decoded.Pixels() == nullptr) return false;
    BitmapLoader loader(decoded.Pixels(), decoded.Width(), decoded.Height());
    TBitmap* image = loader.GetBitmap(0);
    const bool made = CreateFromBitmap(image, transparent_, smooth_, preload_, keepAlpha);
    delete image;
    return made;
}

bool CBackground::LoadFromData(const char* name, const uint8_t* data, int32_t length, bool transparent_,
                               bool smooth_, bool preload_, bool keepAlpha)
{
    if (DecodeData(data, length, transparent_, smooth_, preload_, keepAlpha)) return true;
    ErrorConsole->Output("Failed to decode background data in %s\n", name != nullptr ? name : "");
    return false;
}

// Data that does not decode leaves the background as it was.
bool CBackground::LoadFromFile(const char* path, bool transparent_, bool smooth_, bool preload_, bool keepAlpha)
{
    if (path == nullptr) return false;
    int32_t length = 0;
    uint8_t* data = LoadSave_SaveFileExists(path) ? LoadSave_ReadSaveFile(path, &length)
                                                  : LoadSave_ReadBundleFile(path, &length);
    if (data == nullptr) return false;
    const bool made = LoadFromData(path, data, length, transparent_, smooth_, preload_, keepAlpha);
    MemoryManager_Free(data);
    return made;
}

void CBackground::CreateFromColour(int32_t w, int32_t h, uint32_t colour, bool preload_)
{
    Clear();
    TakeBitmap(new CBitmap32(w, h, colour), preload_);
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload_)
{
    Clear();
    TakeBitmap(new CBitmap32(w, h, colour1, colour2, kind), preload_);
}

void CBackground::SetAlphaFrom(const CBackground* other)
{
    if (other == nullptr || ownBitmap == nullptr || other->ownBitmap == nullptr) {
        ErrorConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    ownBitmap->SetAlphaFromIntensity(other->ownBitmap);
    RebuildTexture();
    MakePageEntry();
}

void CBackground::Assign(const CBackground* other)
{
    if (other == nullptr || other == this) return;
    Clear();
    width = other->width;
    height = other->height;
    transparent = other->transparent;
    smooth = other->smooth;
    preload = other->preload;
    const bool shared = other->pageEntry != nullptr && !other->ownsPageEntry;
    if (shared) pageEntry = other->pageEntry;
    if (other->ownBitmap != nullptr) ownBitmap = new CBitmap32(*other->ownBitmap);
    RebuildTexture();
    if (!shared) MakePageEntry();
}

bool CBackground::ReadBackTexture()
{
    if (ownBitmap != nullptr || pageEntry == nullptr || ownsPageEntry) return false;
    CBitmap32* image = Sprite_ReadBackPageEntry(pageEntry);
    if (image == nullptr) return false;
    const int32_t scale = Sprite_PageScale(pageEntry);
    ownBitmap = image;
    pageEntry = nullptr;
    RebuildTexture();
    MakePageEntry();
    Sprite_ScaleOwnEntry(pageEntry, scale);
    return true;
}

// ------------------------------------------------------------- drawing

void CBackground::Draw(float x, float y)
{
    if (pageEntry != nullptr)
        Texture_DrawEntry(pageEntry, x, y);
    else
        Texture_Draw(textureId, x, y);
}

void CBackground::DrawExt(uint32_t colour, float x, float y, float xscale, float yscale, float angleDegrees,
                          float alpha)
{
    const float angle = angleDegrees * kDegreesToRadians;
    if (pageEntry != nullptr)
        Texture_DrawEntryExt(pageEntry, colour, 0.0f, 0.0f, x, y, xscale, yscale, angle, alpha);
    else
        Texture_DrawExt(textureId, colour, 0.0f, 0.0f, x, y, xscale, yscale, angle, alpha);
}

void CBackground::DrawStretched(uint32_t colour, float x, float y, float w, float h, float alpha)
{
    if (!(w > 0.0f) || !(h > 0.0f) || width <= 0 || height <= 0) return;
    DrawExt(colour, x, y, w / float(width), h / float(height), 0.0f, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha)
{
    if (pageEntry != nullptr)
        Texture_DrawEntryPart(pageEntry, colour, left, top, w, h, x, y, xscale, yscale, 0.0f, alpha);
    else
        Texture_DrawPart(textureId, colour, left, top, w, h, x, y, xscale, yscale, 0.0f, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angleDegrees, uint32_t colourTL, uint32_t colourTR, uint32_t colourBR,
                              uint32_t colourBL, float alpha)
{
    const float angle = angleDegrees * kDegreesToRadians;
    if (pageEntry != nullptr)
        Texture_DrawEntryGeneral(pageEntry, colourTL, colourTR, colourBR, colourBL, left, top, w, h, x, y, xscale,
                                 yscale, angle, alpha);
    else
        Texture_DrawGeneral(textureId, colourTL, colourTR, colourBR, colourBL, left, top, w, h, x, y, xscale, yscale,
                            angle, alpha);
}

// A page entry tiles over the current view bounds by itself; a whole
// texture is handed the same bounds (left, top, right, bottom) as its
// area.
void CBackground::DrawTiled(bool htiled, bool vtiled, float x, float y, float xscale, float yscale, uint32_t colour,
                            float alpha)
{
    if (pageEntry != nullptr) {
        Texture_DrawEntryTiled(pageEntry, htiled, vtiled, colour, 0.0f, 0.0f, x, y, xscale, yscale, alpha);
        return;
    }
    int32_t bounds[4];
    Graphics_GetViewBounds(bounds);
    Texture_DrawTiled(textureId, htiled, vtiled, colour, 0.0f, 0.0f, x, y, xscale, yscale, float(bounds[0]),
                      float(bounds[1]), float(bounds[2] - bounds[0]), float(bounds[3] - bounds[1]), alpha);
}

// ================================================================= table

void Background_Init() { Backgrounds.FreeAll(); }

bool Background_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    return Backgrounds.Load<CDataImage, CDataChunk>(chunk, size, fileStart, "background chunk", LoadRecord);
}

int32_t Background_GetCount() { return Backgrounds.Count(); }

bool Background_Exists(int32_t index) { return Backgrounds.IsValid(index); }

CBackground* Background_Get(int32_t index) { return Backgrounds.Get(index); }

const char* Background_GetName(int32_t index) { return Backgrounds.GetName(index); }

int32_t Background_Find(const char* name) { return Backgrounds.Find(name); }

void Background_InitTextures()
{
    for (int32_t i = 0; i < Backgrounds.Count(); ++i) {
        CBackground* background = Backgrounds.Get(i);
        if (background == nullptr) continue;
        background->RebuildTexture();
        background->MakePageEntry();
    }
}

int32_t Background_Create() { return Backgrounds.Append(new CBackground(), kNewSlotPrefix); }

int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload)
{
    if (name == nullptr) return -1;
    if (Sprite_IsWebAddress(name)) {
        const int32_t index = Background_Create();
        if (index >= 0) StartWebLoad(index, name, removeBackground, smooth, preload);
        return index;
    }
    char path[kLoadSavePathCapacity];
    if (!Sprite_ResolveFile(name, path)) return -1;
    // Loaded before it takes a slot, so a failure leaves the table as it was.
    auto* background = new CBackground();
    if (background == nullptr) return -1;
    if (!background->LoadFromFile(path, removeBackground, smooth, preload, !removeBackground)) {
        delete background;
        return -1;
    }
    return Backgrounds.Append(background, kNewSlotPrefix);
}

bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload)
{
    if (index < 0 || index >= Backgrounds.Count() || name == nullptr) return false;
    const bool web = Sprite_IsWebAddress(name);
    char path[kLoadSavePathCapacity];
    if (!web && !Sprite_ResolveFile(name, path)) return false;
    CBackground* background = FilledSlot(index);
    if (background == nullptr) return false;
    if (web) {
        StartWebLoad(index, name, removeBackground, smooth, preload);
        return false;
    }
    return background->LoadFromFile(path, removeBackground, smooth, preload, !removeBackground);
}

bool Background_Delete(int32_t index) { return Backgrounds.Empty(index); }

int32_t Background_Duplicate(int32_t index)
{
    return Backgrounds.AppendCopy(index, kNewSlotPrefix, [](CBackground& copy, const CBackground& source) {
        copy.Assign(&source);
        copy.ReadBackTexture();
        return true;
    });
}

bool Background_Assign(int32_t target, int32_t source)
{
    if (!Backgrounds.IsValid(source)) return false;
    CBackground* background = FilledSlot(target);
    if (background == nullptr) return false;
    background->Assign(Backgrounds.Get(source));
    return true;
}

// Textures first, while every background still knows its own.
void Background_Shutdown()
{
    for (int32_t i = 0; i < Backgrounds.Count(); ++i) {
        CBackground* background = Backgrounds.Get(i);
        if (background != nullptr && background->textureId >= 0) {
            Texture_Free(background->textureId);
            background->textureId = -1;
        }
    }
    Backgrounds.FreeAll();
}

void Background_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_BACKGROUND,
                       SAssetKind{Background_GetCount, Background_Exists, Background_GetName, Background_Find});
}
