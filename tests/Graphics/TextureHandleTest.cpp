// Texture handles: the one check between a value game code holds and a
// texture id or page entry.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/TexturePages.h"
#include "support/GeneralChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

std::array<int16_t, 11> Entry(int16_t page) { return {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, page}; }

// The address of entry i of the file's first chunk (the "TPAG").
ZQTPageEntry* EntryAt(const std::vector<uint8_t>& file, uint32_t i)
{
    uint32_t at;
    memcpy(&at, GameDataImage + ChunkDataOffset(file, 0) + 4 + 4 * i, 4);
    return reinterpret_cast<ZQTPageEntry*>(GameDataImage + at);
}

// A file of three page entries (pages 0, 1 and the missing page 5) over
// two pages, loaded after one texture made at run time (id 0).
struct SLoadedPages {
    CLoadStateGuard guard;
    std::vector<uint8_t> file;

    SLoadedPages()
    {
        Texture_FreeAll();
        Texture_CreateFromImage(nullptr, 0, 0, false);
        CDataFileWriter writer;
        writer.AddChunk("TPAG", TexturePageChunk({Entry(0), Entry(1), Entry(5)}));
        writer.AddChunk("TXTR", TextureChunk({{0, 0, {1, 2, 3}}, {0, 0, {1, 2, 3}}}, false));
        file = writer.Build();
        guard.UseImage(file);
        EXPECT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0),
                                            GameDataImage));
        EXPECT_TRUE(Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage));
    }
};

} // namespace

TEST(TextureHandle, NamesIdsAndTaggedEntryIndicesOnly)
{
    SLoadedPages pages;
    ASSERT_EQ(Texture_Table.count, 3);
    ZQTPageEntry* second = EntryAt(pages.file, 1);
    struct SCase {
        int64_t handle;
        bool names;
        int32_t id;
        ZQTPageEntry* entry;
    };
    const SCase cases[] = {
        {kTextureHandleNone, false, 0, nullptr},
        {0, true, 0, nullptr},                                   // a texture id names itself
        {2, true, 2, nullptr},
        {3, false, 0, nullptr},                                  // one past the table
        {1000, false, 0, nullptr},                               // a game number, never an address
        {reinterpret_cast<intptr_t>(second), false, 0, nullptr}, // a raw address is no handle
        {kTextureHandleEntryTag + 0, true, 1, EntryAt(pages.file, 0)},
        {kTextureHandleEntryTag + 1, true, 2, second},
        {kTextureHandleEntryTag + 2, false, 0, nullptr},         // its page is no texture
        {kTextureHandleEntryTag + 3, false, 0, nullptr},         // past the chunk
        {kTextureHandleEntryTag - 1, false, 0, nullptr},
        {INT64_MIN, false, 0, nullptr},
        {INT64_MAX, false, 0, nullptr},
    };
    for (const SCase& c : cases) {
        STextureHandle out = {-7, nullptr};
        EXPECT_EQ(Texture_ResolveHandle(c.handle, &out), c.names) << c.handle;
        if (c.names) {
            EXPECT_EQ(out.id, c.id) << c.handle;
            EXPECT_EQ(out.entry, c.entry) << c.handle;
        } else {
            EXPECT_EQ(out.id, -7) << "a refused handle leaves the output alone: " << c.handle;
        }
    }
}

TEST(TextureHandle, FreedTexturesAndForgottenPagesNameNothing)
{
    SLoadedPages pages;
    Texture_Free(1);
    EXPECT_FALSE(Texture_ResolveHandle(1, nullptr));
    EXPECT_FALSE(Texture_ResolveHandle(kTextureHandleEntryTag + 0, nullptr));
    EXPECT_TRUE(Texture_ResolveHandle(kTextureHandleEntryTag + 1, nullptr));
    Texture_ResetPages();
    EXPECT_FALSE(Texture_ResolveHandle(kTextureHandleEntryTag + 1, nullptr));
    EXPECT_EQ(Texture_HandleOfEntry(EntryAt(pages.file, 1)), kTextureHandleNone);
}

TEST(TextureHandle, EntriesOfTheFileHaveTheirIndexAsHandle)
{
    SLoadedPages pages;
    for (uint32_t i = 0; i < 3; ++i) {
        ZQTPageEntry* entry = EntryAt(pages.file, i);
        EXPECT_EQ(Texture_HandleOfEntry(entry), kTextureHandleEntryTag + i);
    }
    // A copy with equal fields is not an entry of the file.
    ZQTPageEntry copy = *EntryAt(pages.file, 0);
    EXPECT_EQ(Texture_HandleOfEntry(&copy), kTextureHandleNone);
    EXPECT_EQ(Texture_HandleOfEntry(nullptr), kTextureHandleNone);
    // The handle round-trips through the one check.
    STextureHandle out;
    ASSERT_TRUE(Texture_ResolveHandle(Texture_HandleOfEntry(EntryAt(pages.file, 1)), &out));
    EXPECT_EQ(out.entry, EntryAt(pages.file, 1));
}

// A table that lists its entries out of address order, read before and
// after the pages: every entry still has its index as handle and takes its
// own page's texture id.
TEST(TextureHandle, EntriesListedOutOfAddressOrderKeepTheirIndex)
{
    for (const bool pagesFirst : {false, true}) {
        CLoadStateGuard guard;
        Texture_FreeAll();
        CDataFileWriter writer;
        const CChunkBytes pageEntries = TexturePageChunk({Entry(0), Entry(0), Entry(1)});
        const CChunkBytes pages = TextureChunk({{0, 0, {1, 2, 3}}, {0, 0, {1, 2, 3}}}, false);
        writer.AddChunk(pagesFirst ? "TXTR" : "TPAG", pagesFirst ? pages : pageEntries);
        writer.AddChunk(pagesFirst ? "TPAG" : "TXTR", pagesFirst ? pageEntries : pages);
        std::vector<uint8_t> file = writer.Build();
        const uint32_t entryChunk = pagesFirst ? 1 : 0;
        // The table's first and last offsets swapped: entry 0 now lies last.
        uint8_t* table = file.data() + ChunkDataOffset(file, entryChunk) + 4;
        uint8_t first[4];
        memcpy(first, table, 4);
        memcpy(table, table + 8, 4);
        memcpy(table + 8, first, 4);
        guard.UseImage(file);
        for (uint32_t chunk = 0; chunk < 2; ++chunk) {
            const auto load = chunk == entryChunk ? Texture_KeepPageEntries : Texture_Load;
            ASSERT_TRUE(load(GameDataImage + ChunkDataOffset(file, chunk), ChunkSize(file, chunk), GameDataImage));
        }
        const int16_t pageOf[] = {1, 0, 0};
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t at;
            memcpy(&at, GameDataImage + ChunkDataOffset(file, entryChunk) + 4 + 4 * i, 4);
            ZQTPageEntry* entry = reinterpret_cast<ZQTPageEntry*>(GameDataImage + at);
            EXPECT_EQ(Texture_HandleOfEntry(entry), kTextureHandleEntryTag + i) << pagesFirst << i;
            STextureHandle out = {-7, nullptr};
            ASSERT_TRUE(Texture_ResolveHandle(kTextureHandleEntryTag + i, &out)) << pagesFirst << i;
            EXPECT_EQ(out.entry, entry) << pagesFirst << i;
            EXPECT_EQ(out.id, Texture_PageIds.ids[pageOf[i]]) << pagesFirst << i;
        }
    }
}
