#include "Graphics/TexturePages.h"

#include <algorithm>

#include "Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"
#include "Runner/DataImage.h"

STextureTable Texture_Table = {nullptr, 0};
STexturePageIds Texture_PageIds = {nullptr, 0};

namespace {

// The kept "TPAG" chunk: the file offset and size of its data.
struct SKeptPageEntries {
    bool present;
    uint32_t offset;
    uint32_t size;
};
SKeptPageEntries KeptPageEntries = {false, 0, 0};
// Set once a texture chunk has made the page ids of this load.
bool PagesLoaded = false;

// Page records by format: their size and where the image offset stands.
constexpr uint32_t kNewPageRecordSize = 12;
constexpr uint32_t kNewPageImageOffset = 8;
constexpr uint32_t kOldPageRecordSize = 8;
constexpr uint32_t kOldPageImageOffset = 4;

} // namespace

// ------------------------------------------------------------ texture table

int32_t Texture_CreateFromImage(const uint8_t* image, uint32_t length, int32_t, bool allowScaling)
{
    int32_t id = 0;
    while (id < Texture_Table.count && Texture_Table.entries[id].used) ++id;
    if (id == Texture_Table.count) {
        void* grown = MemoryManager_Realloc(Texture_Table.entries, uint64_t(id + 1) * sizeof(STextureEntry),
                                            __FILE__, __LINE__);
        if (grown == nullptr) return -1;
        Texture_Table.entries = static_cast<STextureEntry*>(grown);
        ++Texture_Table.count;
    }
    Texture_Table.entries[id] = {image, image != nullptr ? length : 0, allowScaling, 0, 0, true};
    return id;
}

bool Texture_Exists(int32_t id) { return Texture_GetEntry(id) != nullptr; }

STextureEntry* Texture_GetEntry(int32_t id)
{
    if (id < 0 || id >= Texture_Table.count || !Texture_Table.entries[id].used) return nullptr;
    return &Texture_Table.entries[id];
}

void Texture_FreeAll()
{
    MemoryManager_Free(Texture_Table.entries);
    Texture_Table = {nullptr, 0};
}

// ---------------------------------------------------------- texture chunk

namespace {

// Checks the kept entry table: its count, its offsets and every entry lie
// inside the file.
bool CheckPageEntries(CDataImage& image, uint32_t chunkOffset, uint32_t size)
{
    CDataChunk chunk(&image, image.Base() + chunkOffset, size);
    const uint32_t count = chunk.CountedTable(0, 4);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) image.Bytes(chunk.U32(4 + 4 * i), sizeof(ZQTPageEntry));
    return !image.Failed();
}

// Every kept entry's page index becomes its page's texture id.
void RewritePageEntries(CDataImage& image)
{
    CDataChunk chunk(&image, image.Base() + KeptPageEntries.offset, KeptPageEntries.size);
    const uint32_t count = chunk.CountedTable(0, 4);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t field = chunk.U32(4 + 4 * i) + kTPageEntryTextureIdOffset;
        const int16_t page = image.I16(field);
        if (page >= 0 && page < Texture_PageIds.count) image.SetU16(field, uint16_t(Texture_PageIds.ids[page]));
        else DebugConsole->Output("what!!!!\n");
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
    STextureEntry* entry = Texture_GetEntry(id);
    if (extra != 0 && entry != nullptr) {
        entry->flags |= kTextureFlagExtraValue;
        entry->extraValue = extra;
    }
}

} // namespace

bool Texture_KeepPageEntries(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk chunk(&image, chunkData, size);
    if (image.Failed() || !CheckPageEntries(image, chunk.Start(), size)) return image.Report("texture-page chunk");
    KeptPageEntries = {true, chunk.Start(), size};
    if (PagesLoaded) RewritePageEntries(image);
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
    if (KeptPageEntries.present && !image.Failed()) RewritePageEntries(image);
    return image.Report("texture chunk");
}

void Texture_ResetPages()
{
    MemoryManager_Free(Texture_PageIds.ids);
    Texture_PageIds = {nullptr, 0};
    KeptPageEntries = {false, 0, 0};
    PagesLoaded = false;
}

bool EmbeddedImage_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
