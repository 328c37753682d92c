// The texture chunk and the texture-page entries it rewrites.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "support/GeneralChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

std::array<int16_t, 11> Entry(int16_t page) { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, page}; }

// The entries' texture-id fields as the data image now holds them.
std::vector<int16_t> EntryTextureIds(const std::vector<uint8_t>& file, int chunk)
{
    const uint32_t data = ChunkDataOffset(file, chunk);
    uint32_t count;
    memcpy(&count, GameDataImage + data, 4);
    std::vector<int16_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry;
        memcpy(&entry, GameDataImage + data + 4 + 4 * i, 4);
        ZQTPageEntry fields;
        memcpy(&fields, GameDataImage + entry, sizeof fields);
        ids.push_back(fields.textureId);
    }
    return ids;
}

// Walks the file's chunks through their loaders as the chunk walk does.
bool LoadChunks(const std::vector<uint8_t>& file)
{
    bool loaded = true;
    for (int i = 0; ChunkDataOffset(file, i) < file.size(); ++i) {
        const uint32_t at = ChunkDataOffset(file, i);
        const std::string tag(reinterpret_cast<const char*>(file.data() + at - 8), 4);
        const auto load = tag == "TPAG" ? Texture_KeepPageEntries : Texture_Load;
        loaded &= load(GameDataImage + at, ChunkSize(file, i), GameDataImage);
    }
    return loaded;
}

} // namespace

TEST(TexturePages, EntriesNameTheirPagesTextures)
{
    CLoadStateGuard guard;
    Texture_FreeAll();
    // Two pages take ids 0 and 1; a texture made earlier shifts them.
    Texture_CreateFromImage(nullptr, 0, 0, false);
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({Entry(0), Entry(1), Entry(5)}));
    writer.AddChunk("TXTR", TextureChunk({{1, 0, {0x89, 'P', 'N', 'G'}}, {0, 0, {1, 2, 3}}}, false));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    ASSERT_TRUE(LoadChunks(file));

    EXPECT_EQ(EntryTextureIds(file, 0), (std::vector<int16_t>{1, 2, 5}));
    // The four-byte page image draws the PNG reader's complaint first.
    const std::string debug = guard.Debug();
    ASSERT_GE(debug.size(), 9u);
    EXPECT_EQ(debug.substr(debug.size() - 9), "what!!!!\n");
    ASSERT_EQ(Texture_PageIds.count, 2);
    EXPECT_EQ(Texture_PageIds.ids[0], 1);
    EXPECT_EQ(Texture_PageIds.ids[1], 2);
    const GLTexture* first = Texture_GetGLTexture(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags & kTextureFlagNoScale, 0u);
    EXPECT_EQ(first->data[0], 0x89);
    EXPECT_NE(Texture_GetGLTexture(2)->flags & kTextureFlagNoScale, 0u);
    // The other fields of the entries are left as they were.
    ZQTPageEntry entry;
    uint32_t at;
    memcpy(&at, GameDataImage + ChunkDataOffset(file, 0) + 4, 4);
    memcpy(&entry, GameDataImage + at, sizeof entry);
    EXPECT_EQ(entry.x, 1);
    EXPECT_EQ(entry.originalHeight, 10);
}

TEST(TexturePages, ByteLayoutOfTheNewerFormat)
{
    CLoadStateGuard guard;
    Texture_FreeAll();
    Run_NewFormat = true;
    // "FORM", "TPAG" with one entry, "TXTR" with two page records of
    // {flags, extra value, image offset}, laid out from the chunk tables.
    std::vector<uint8_t> file(8 + 8 + 30 + 8 + 40, 0);
    auto put32 = [&file](size_t at, uint32_t v) { memcpy(file.data() + at, &v, 4); };
    memcpy(file.data(), "FORM", 4);
    put32(4, uint32_t(file.size() - 8));
    memcpy(file.data() + 8, "TPAG", 4);
    put32(12, 30);
    put32(16, 1);
    put32(20, 24);                        // the entry at file offset 24
    const int16_t entry[11] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 1};
    memcpy(file.data() + 24, entry, 22);
    memcpy(file.data() + 46, "TXTR", 4);
    put32(50, 40);
    put32(54, 2);
    put32(58, 66);                        // page 0's record
    put32(62, 78);                        // page 1's record
    put32(66, 0);                         // page 0: flags, extra 7, no image
    put32(70, 7);
    put32(74, 0);
    put32(78, 1);                         // page 1: flags, no extra, image at 90
    put32(82, 0);
    put32(86, 90);
    memcpy(file.data() + 90, "IMAGE", 4);
    guard.UseImage(file);
    ASSERT_TRUE(Texture_KeepPageEntries(CLoadStateGuard::At(16), 30, GameDataImage));
    ASSERT_TRUE(Texture_Load(CLoadStateGuard::At(54), 40, GameDataImage));

    const TextureEntry* marked = Texture_GetEntry(Texture_PageIds.ids[0]);
    const TextureEntry* plain = Texture_GetEntry(Texture_PageIds.ids[1]);
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(marked->texture->flags, kTextureFlagNoScale | kTextureFlagWantsMipmaps);
    EXPECT_EQ(marked->extraValue, 7u);
    EXPECT_EQ(marked->texture->data, nullptr);
    EXPECT_EQ(plain->texture->flags, 0u);
    EXPECT_EQ(plain->extraValue, 0u);
    ASSERT_NE(plain->texture->data, nullptr);
    EXPECT_EQ(memcmp(plain->texture->data, "IMAG", 4), 0);
    // The chunk's size bounds the image, and so does the end of the file.
    EXPECT_EQ(plain->texture->dataLength, 4u);
    int16_t textureId;
    memcpy(&textureId, GameDataImage + 24 + 20, 2);
    EXPECT_EQ(textureId, Texture_PageIds.ids[1]);
}

TEST(TexturePages, EntriesAfterThePagesAreRewrittenOnArrival)
{
    CLoadStateGuard guard;
    Texture_FreeAll();
    CDataFileWriter writer;
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {}}}, false));
    writer.AddChunk("TPAG", TexturePageChunk({Entry(0), Entry(-1)}));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    ASSERT_TRUE(LoadChunks(file));
    EXPECT_EQ(EntryTextureIds(file, 1), (std::vector<int16_t>{0, -1}));
    EXPECT_EQ(guard.Debug(), "what!!!!\n");
}

TEST(TexturePages, DamagedChunksFail)
{
    struct SCase {
        const char* name;
        int chunk;          // which chunk to damage: 0 TPAG, 1 TXTR
        uint32_t at;        // the word of that chunk to overwrite
        uint32_t value;
    };
    const SCase cases[] = {
        {"page count past the chunk", 1, 0, 0x40000000},
        {"page record past the file", 1, 4, 0xFFFFFF00},
        {"image past the file", 1, 12, 0x7FFFFFFF},
        {"entry count past the chunk", 0, 0, 1000},
        {"entry past the file", 0, 4, 0xFFFFFFF0},
    };
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        Texture_FreeAll();
        CDataFileWriter writer;
        writer.AddChunk("TPAG", TexturePageChunk({Entry(0)}));
        writer.AddChunk("TXTR", TextureChunk({{0, 0, {1, 2}}}, false));
        std::vector<uint8_t> file = writer.Build();
        memcpy(file.data() + ChunkDataOffset(file, c.chunk) + c.at, &c.value, 4);
        guard.UseImage(file);
        EXPECT_FALSE(LoadChunks(file)) << c.name;
        EXPECT_NE(guard.Errors().find("Bad data in the texture"), std::string::npos) << c.name << guard.Errors();
    }
}
