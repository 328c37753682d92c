#include "Background/Background_Main.h"

#include <cstring>

#include "Base/Console.h"
#include "Base/NamedTable.h"
#include "Base/ScriptValue.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/MemoryManager.h"
#include "Runner/DataImage.h"
#include "Support/RunSwitches.h"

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
    uint32_t at = record + kRecordTileWidth;
    for (int32_t* word : words) {
        *word = image.I32(at);
        at += 4;
    }
    background->frameTime = int64_t(image.U64(record + kRecordFrameTime));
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
    const uint32_t entry = image.U32(record + kRecordPageEntry);
    // The entry is read in place as int16 fields, by the draws too.
    if (entry % alignof(ZQTPageEntry) != 0) {
        image.Fail(DATA_IMAGE_BAD_VALUE, record + kRecordPageEntry, 4);
        return false;
    }
    if (entry != 0) {
        uint8_t* bytes = image.Bytes(entry, sizeof(ZQTPageEntry));
        if (bytes == nullptr) return false;
        background->pageEntry = reinterpret_cast<ZQTPageEntry*>(bytes);
        background->width = image.I16(entry + kEntryOriginalWidth);
        background->height = image.I16(entry + kEntryOriginalHeight);
    }
    background->transparent = image.U32(record + kRecordTransparent) != 0;
    background->smooth = image.U32(record + kRecordSmooth) != 0;
    background->preload = image.U32(record + kRecordPreload) != 0;
    const int32_t version = image.I32(record + kRecordTilesetVersion);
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
