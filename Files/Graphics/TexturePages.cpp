#include "Graphics/TexturePages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Support/RunSwitches.h"

STextureTable Texture_Table = {nullptr, 0};
STexturePageIds Texture_PageIds = {nullptr, 0};

namespace {

// Set once a "TPAG" chunk has been kept: its entries are in the index
// below.
bool PageEntriesKept = false;

// The kept chunk's entries by index, for texture handles, and their
// indices ordered by address, so an entry's handle is found by bisection.
// Every pointer was checked to lie inside the data image when the chunk
// was kept; both arrays hold `count` items or are null. One block holds
// both, the entries first.
struct SPageEntryIndex {
    ZQTPageEntry** entries;
    uint32_t* byAddress;
    uint32_t count;
};
SPageEntryIndex PageEntryIndex = {nullptr, nullptr, 0};
// Set once a texture chunk has made the page ids of this load.
bool PagesLoaded = false;

// Page records by format: their size and where the image offset stands.
constexpr uint32_t kNewPageRecordSize = 12;
constexpr uint32_t kNewPageImageOffset = 8;
constexpr uint32_t kOldPageRecordSize = 8;
constexpr uint32_t kOldPageImageOffset = 4;

} // namespace

// ------------------------------------------------------------ texture table

namespace {

// The first free id, or a new slot with a zero-filled block; -1 when no
// memory is left.
int32_t AllocateId()
{
    for (int32_t id = 0; id < Texture_Table.count; ++id)
        if (!Texture_Table.entries[id]->used) return id;
    auto* block = static_cast<TextureEntry*>(MemoryManager_Alloc(sizeof(TextureEntry), __FILE__, __LINE__, true));
    if (block == nullptr) return -1;
    void* grown = MemoryManager_Realloc(Texture_Table.entries, uint64_t(Texture_Table.count + 1) * sizeof(TextureEntry*),
                                        __FILE__, __LINE__);
    if (grown == nullptr) {
        MemoryManager_Free(block);
        return -1;
    }
    Texture_Table.entries = static_cast<TextureEntry**>(grown);
    Texture_Table.entries[Texture_Table.count] = block;
    return Texture_Table.count++;
}

float InverseOf(int32_t size) { return size > 0 ? 1.0f / float(size) : 0.0f; }

// Takes a new id for `texture`; its scales come from the allocated size
// (textures made from pixels) or from the created one.
int32_t AddEntry(GLTexture* texture, int32_t width, int32_t height, int32_t allocatedWidth, int32_t allocatedHeight)
{
    const int32_t id = AllocateId();
    if (id < 0) {
        GLTexture_Free(texture);
        return -1;
    }
    *Texture_Table.entries[id] = {texture, int16_t(width), int16_t(height), InverseOf(allocatedWidth),
                                  InverseOf(allocatedHeight), 1, 0};
    return id;
}

int32_t CreateEncoded(const uint8_t* image, uint32_t length, bool allowScaling)
{
    GLTexture* texture = GLTexture_CreateFromData(image, length, nullptr, kTextureFormatRGBA, allowScaling);
    return AddEntry(texture, texture->width, texture->height, texture->width, texture->height);
}

} // namespace

int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, int32_t, int32_t formatKind)
{
    const int32_t format = formatKind == 1 ? 12 : formatKind == 2 ? 13 : kTextureFormatRGBA;
    GLTexture* texture = GLTexture_Create(width, height, 0, renderTarget ? kTextureCreateRenderTarget : 0, format);
    return AddEntry(texture, width, height, texture->width, texture->height);
}

int32_t Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, uint32_t length)
{
    if (width > 0 && height > 0 && uint64_t(width) * uint64_t(height) * 4 == length) {
        GLTexture* texture =
            GLTexture_CreateFromPixels(reinterpret_cast<const uint32_t*>(data), width, height, nullptr);
        return AddEntry(texture, width, height, texture->width, texture->height);
    }
    GLTexture* texture = GLTexture_CreateFromData(data, length, nullptr, kTextureFormatRGBA, false);
    return AddEntry(texture, width, height, texture->width, texture->height);
}

int32_t Texture_CreateFromImage(const uint8_t* image, uint32_t length, int32_t, bool allowScaling)
{
    return CreateEncoded(image, length, allowScaling);
}

int32_t Texture_CreateFromEncoded(const uint8_t* image, uint32_t length)
{
    return CreateEncoded(image, length, false);
}

int32_t Texture_CreateFromGLTexture(GLTexture* texture, int32_t width, int32_t height)
{
    return AddEntry(texture, width, height, width, height);
}

int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap)
{
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    const int32_t width = bitmap->GetWidth();
    const int32_t height = bitmap->GetHeight();
    return Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(bitmap->GetData().pixels),
                                  uint32_t(width) * uint32_t(height) * 4);
}

int32_t Texture_CreateFromTBitmap(IBitmap* image, bool removeBackground, bool smoothEdges)
{
    if (image == nullptr) return -1;
    CBitmap32* converted = new CBitmap32(image, removeBackground, smoothEdges);
    const int32_t id = Texture_CreateFromBitmap(converted);
    delete converted;
    return id;
}

int32_t Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* values)
{
    if (values == nullptr || width <= 0 || height <= 0 || int64_t(width) * height * 4 > INT32_MAX) {
        ErrorConsole->Output("Texture_CreateFromAlpha: no image of %d x %d\n", width, height);
        return -1;
    }
    const int64_t count = int64_t(width) * height;
    auto* pixels = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(count) * 4, __FILE__, __LINE__, false));
    if (pixels == nullptr) return -1;
    for (int64_t i = 0; i < count; ++i) pixels[i] = uint32_t(values[i]) << 24 | 0xFFFFFFu;
    const int32_t id = Texture_CreateEmpty(width, height, false, 0, 4);
    GLTexture_SetPixels(Texture_GetGLTexture(id), width, height, pixels);
    MemoryManager_Free(pixels);
    return id;
}

bool Texture_UpdatePixels(int32_t id, const uint32_t* pixels)
{
    const TextureEntry* entry = Texture_GetEntry(id);
    if (entry == nullptr || pixels == nullptr || entry->texture == nullptr || entry->texture->pixels == nullptr)
        return false;
    GLTexture_SetPixels(entry->texture, entry->width, entry->height, pixels);
    return true;
}

void Texture_Preload(int32_t id)
{
    if (Texture_Exists(id)) GLTexture_Preload(Texture_GetGLTexture(id));
}

void Texture_SetPriority(int32_t id, double priority)
{
    if (Texture_Exists(id)) GLTexture_SetPriority(Texture_GetGLTexture(id), priority);
}

void Texture_SetStage(int32_t id)
{
    GLTexture_SetStage(GLTexture_GetActiveStage(), Texture_GetGLTexture(id));
}

bool Texture_Exists(int32_t id) { return Texture_GetEntry(id) != nullptr; }

TextureEntry* Texture_GetEntry(int32_t id)
{
    if (id < 0 || id >= Texture_Table.count || !Texture_Table.entries[id]->used) return nullptr;
    return Texture_Table.entries[id];
}

void Texture_InstallResolver() { Texture_SetResolver({Texture_ResolveHandle, Texture_GetEntry}); }

GLTexture* Texture_GetGLTexture(int32_t id)
{
    const TextureEntry* entry = Texture_GetEntry(id);
    return entry != nullptr ? entry->texture : nullptr;
}

float Texture_GetWidthFraction(int32_t id)
{
    const TextureEntry* entry = Texture_GetEntry(id);
    return entry != nullptr ? float(entry->width) * entry->uScale : 1.0f;
}

float Texture_GetHeightFraction(int32_t id)
{
    const TextureEntry* entry = Texture_GetEntry(id);
    return entry != nullptr ? float(entry->height) * entry->vScale : 1.0f;
}

void Texture_Free(int32_t id)
{
    TextureEntry* entry = Texture_GetEntry(id);
    if (entry == nullptr) return;
    GLTexture_Free(entry->texture);
    entry->texture = nullptr;
    entry->used = 0;
    if (id == Texture_PrimitiveId) Texture_PrimitiveId = -1;
}

void Texture_FlushAll(bool all)
{
    for (GLTexture* texture = GLTexture_GetList(); texture != nullptr; texture = texture->next)
        if (all || (texture->flags & kTextureFlagUploadedRGBA) == 0) GLTexture_Flush(texture);
}

void Texture_Init()
{
    for (int32_t id = 0; id < Texture_Table.count; ++id) MemoryManager_Free(Texture_Table.entries[id]);
    MemoryManager_Free(Texture_Table.entries);
    Texture_Table = {nullptr, 0};
    Texture_PrimitiveId = -1;
}

int32_t Texture_PrimitiveId = -1;

int32_t Texture_CreatePrimitive()
{
    if (Texture_PrimitiveId >= 0) return Texture_PrimitiveId;
    const uint32_t white = 0xFFFFFFFFu;
    Texture_PrimitiveId = Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
    return Texture_PrimitiveId;
}

void Texture_FreeAll()
{
    for (int32_t id = 0; id < Texture_Table.count; ++id) Texture_Free(id);
    Texture_Init();
}

// ---------------------------------------------------------- texture handles

bool Texture_ResolveHandle(int64_t handle, STextureHandle* out)
{
    if (handle >= 0 && handle < Texture_Table.count) {
        if (!Texture_Exists(int32_t(handle))) return false;
        if (out != nullptr) *out = {int32_t(handle), nullptr};
        return true;
    }
    // Page entries are named by index, never by address: a value that is
    // neither an id nor a tagged index of the kept chunk names nothing.
    if (handle < kTextureHandleEntryTag || handle - kTextureHandleEntryTag >= int64_t(PageEntryIndex.count))
        return false;
    ZQTPageEntry* entry = PageEntryIndex.entries[handle - kTextureHandleEntryTag];
    if (!Texture_Exists(entry->textureId)) return false;
    if (out != nullptr) *out = {entry->textureId, entry};
    return true;
}

int64_t Texture_HandleOfEntry(const ZQTPageEntry* entry)
{
    if (entry == nullptr || PageEntryIndex.count == 0) return kTextureHandleNone;
    const uint32_t* begin = PageEntryIndex.byAddress;
    const uint32_t* end = begin + PageEntryIndex.count;
    const uint32_t* found = std::lower_bound(begin, end, entry, [](uint32_t index, const ZQTPageEntry* wanted) {
        return std::less<const ZQTPageEntry*>()(PageEntryIndex.entries[index], wanted);
    });
    if (found == end || PageEntryIndex.entries[*found] != entry) return kTextureHandleNone;
    return kTextureHandleEntryTag + int64_t(*found);
}

// ---------------------------------------------------------- texture chunk

namespace {

// Every kept entry's page index becomes its page's texture id. The index
// holds every entry of the kept chunk, each checked to lie inside the
// image; the field is copied bytewise, as an entry need not be aligned.
void RewritePageEntries()
{
    for (uint32_t i = 0; i < PageEntryIndex.count; ++i) {
        uint8_t* field = reinterpret_cast<uint8_t*>(PageEntryIndex.entries[i]) + kTPageEntryTextureIdOffset;
        int16_t page;
        memcpy(&page, field, sizeof page);
        if (page >= 0 && page < Texture_PageIds.count) {
            const uint16_t id = uint16_t(Texture_PageIds.ids[page]);
            field[0] = uint8_t(id);
            field[1] = uint8_t(id >> 8);
        } else {
            DebugConsole->Output("what!!!!\n");
        }
    }
}

// Makes the texture of page i from its record.
void LoadPage(CDataImage& image, CDataChunk& chunk, uint32_t i)
{
    const uint32_t record = chunk.U32(4 + 4 * i);
    const uint32_t recordSize = Run_NewFormat ? kNewPageRecordSize : kOldPageRecordSize;
    if (image.Bytes(record, recordSize) == nullptr) return;
    const uint32_t flags = image.U32(record);
    const uint32_t imageOffset = image.U32(record + (Run_NewFormat ? kNewPageImageOffset : kOldPageImageOffset));
    // The chunk's size bounds a page's image, and so does the end of the
    // file: a decoder must never be handed bytes beyond it.
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (imageOffset != 0) {
        length = std::min(chunk.Size(), image.Size() - std::min(imageOffset, image.Size()));
        data = image.Bytes(imageOffset, length == 0 ? 1 : length);
        if (data == nullptr) return;
    }
    const int32_t id = Texture_CreateFromImage(data, length, 0, (flags & 1) != 0);
    Texture_PageIds.ids[i] = id;
    const uint32_t extra = Run_NewFormat ? image.U32(record + 4) : 0;
    TextureEntry* entry = Texture_GetEntry(id);
    if (extra != 0 && entry != nullptr) {
        entry->texture->flags |= kTextureFlagWantsMipmaps;
        entry->extraValue = extra;
    }
}

void FreePageEntryIndex()
{
    MemoryManager_Free(PageEntryIndex.entries);
    PageEntryIndex = {nullptr, nullptr, 0};
}

// The entry at each offset of the table, checked to lie inside the file, into
// `entries` when it is given; false at the first that does not (the image
// records the failure).
bool ReadPageEntries(CDataImage& image, const uint8_t* offsets, uint32_t count, ZQTPageEntry** entries)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = uint32_t(offsets[4 * i]) | uint32_t(offsets[4 * i + 1]) << 8 |
                            uint32_t(offsets[4 * i + 2]) << 16 | uint32_t(offsets[4 * i + 3]) << 24;
        uint8_t* entry = image.Bytes(at, sizeof(ZQTPageEntry));
        if (entry == nullptr) return false;
        if (entries != nullptr) entries[i] = reinterpret_cast<ZQTPageEntry*>(entry);
    }
    return true;
}

// Checks the entry table of the chunk (its count, its offsets and every
// entry lie inside the file) and indexes its entries. False when the table
// or an entry does not lie inside the file (the image records the failure,
// and the index stays as it was), or, the table being good, when no memory
// is left for the index.
bool BuildPageEntryIndex(CDataImage& image, CDataChunk& chunk)
{
    const uint32_t count = chunk.CountedTable(0, 4);
    if (image.Failed()) return false;
    const uint8_t* offsets = count > 0 ? chunk.Bytes(4, count * 4) : nullptr;
    // The address order follows the entries in their block.
    auto* entries = count > 0 ? static_cast<ZQTPageEntry**>(MemoryManager_Alloc(
                                    uint64_t(count) * (sizeof(ZQTPageEntry*) + 4), __FILE__, __LINE__, false))
                              : nullptr;
    const bool read = ReadPageEntries(image, offsets, count, entries);
    if (!read || count == 0 || entries == nullptr) {
        MemoryManager_Free(entries);
        if (read) FreePageEntryIndex();
        return read && count == 0;
    }
    FreePageEntryIndex();
    auto* byAddress = reinterpret_cast<uint32_t*>(entries + count);
    // Entries mostly lie in the file in the table's order, and then need
    // no sort.
    bool ordered = true;
    for (uint32_t i = 0; i < count; ++i) {
        byAddress[i] = i;
        ordered = ordered && (i == 0 || !std::less<const ZQTPageEntry*>()(entries[i], entries[i - 1]));
    }
    if (!ordered)
        std::sort(byAddress, byAddress + count, [entries](uint32_t a, uint32_t b) {
            return std::less<const ZQTPageEntry*>()(entries[a], entries[b]);
        });
    PageEntryIndex = {entries, byAddress, count};
    return true;
}

} // namespace

bool Texture_KeepPageEntries(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk chunk(&image, chunkData, size);
    if (image.Failed() || !BuildPageEntryIndex(image, chunk)) {
        if (image.Failed()) return image.Report("texture-page chunk");
        PageEntriesKept = true;
        return false;
    }
    PageEntriesKept = true;
    if (PagesLoaded) RewritePageEntries();
    return image.Report("texture-page chunk");
}

bool Texture_Load(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk chunk(&image, chunkData, size);
    const uint32_t count = chunk.CountedTable(0, 4);
    if (image.Failed()) return image.Report("texture chunk");
    MemoryManager_Free(Texture_PageIds.ids);
    Texture_PageIds = {nullptr, 0};
    if (count > 0) {
        Texture_PageIds.ids = static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * 4, __FILE__, __LINE__, true));
        if (Texture_PageIds.ids == nullptr) return false;
        Texture_PageIds.count = int32_t(count);
    }
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) LoadPage(image, chunk, i);
    PagesLoaded = true;
    if (PageEntriesKept && !image.Failed()) RewritePageEntries();
    return image.Report("texture chunk");
}

void Texture_ResetPages()
{
    MemoryManager_Free(Texture_PageIds.ids);
    Texture_PageIds = {nullptr, 0};
    PageEntriesKept = false;
    FreePageEntryIndex();
    PagesLoaded = false;
    // The embedded images point into the same data image as the pages.
    EmbeddedImage_FreeAll();
}

// --------------------------------------------------------- embedded images

SEmbeddedImageTable EmbeddedImage_Table = {nullptr, 0};

namespace {

constexpr uint32_t kEmbeddedImageVersion = 1;
constexpr uint32_t kEmbeddedImagePairSize = 8;

// Reads pair i; the entry's 22 bytes and the name's terminator must lie
// inside the file, else the image fails.
EmbeddedImage ReadEmbeddedImage(CDataChunk& chunk, uint32_t i)
{
    const uint32_t at = 8 + kEmbeddedImagePairSize * i;
    CDataImage& image = chunk.Image();
    const char* name = image.String(chunk.U32(at));
    const uint32_t entryOffset = chunk.U32(at + 4);
    uint8_t* entry = entryOffset == 0 ? nullptr : image.Bytes(entryOffset, sizeof(ZQTPageEntry));
    return {name, reinterpret_cast<ZQTPageEntry*>(entry)};
}

} // namespace

bool EmbeddedImage_Load(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    EmbeddedImage_FreeAll();
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk chunk(&image, chunkData, size);
    const uint32_t version = chunk.U32(0);
    if (image.Failed()) return image.Report("embedded-image chunk");
    if (version != kEmbeddedImageVersion) {
        ErrorConsole->Output("Embedded images of version %u are not supported\n", version);
        return false;
    }
    // The count is a signed word in the file: a negative one is refused by
    // name rather than as a table past the chunk.
    const int32_t signedCount = chunk.I32(4);
    if (signedCount < 0) {
        ErrorConsole->Output("Embedded images: negative count %d\n", signedCount);
        return false;
    }
    const uint32_t count = chunk.CountedTable(4, kEmbeddedImagePairSize);
    if (image.Failed()) return image.Report("embedded-image chunk");
    if (count == 0) return true;
    EmbeddedImage* images = static_cast<EmbeddedImage*>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(EmbeddedImage), __FILE__, __LINE__, true));
    if (images == nullptr) return false;
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) images[i] = ReadEmbeddedImage(chunk, i);
    if (image.Failed()) {
        MemoryManager_Free(images);
        return image.Report("embedded-image chunk");
    }
    EmbeddedImage_Table = {images, int32_t(count)};
    return true;
}

EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial)
{
    if (name == nullptr) return nullptr;
    for (int32_t i = 0; i < EmbeddedImage_Table.count; ++i) {
        const char* candidate = EmbeddedImage_Table.images[i].name;
        if (candidate == nullptr) continue;
        if (partial ? strstr(candidate, name) != nullptr : strcmp(candidate, name) == 0)
            return &EmbeddedImage_Table.images[i];
    }
    return nullptr;
}

void EmbeddedImage_FreeAll()
{
    MemoryManager_Free(EmbeddedImage_Table.images);
    EmbeddedImage_Table = {nullptr, 0};
}
