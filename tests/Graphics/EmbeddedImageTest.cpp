// The named images of the "EMBI" chunk.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/TexturePages.h"
#include "support/DataFileWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

void Put32(std::vector<uint8_t>& body, uint32_t at, uint32_t value) { memcpy(body.data() + at, &value, 4); }

// An EMBI body laid out by hand: version, count, pairs, then the names and
// 22-byte entries the pairs point at. Offsets in `pairs` are relative to
// the chunk's data and become file offsets once the chunk's place is known
// (0 stays 0, a value with the top bit set is written as it stands).
struct SEmbi {
    uint32_t version = 1;
    int32_t count = 0;
    std::vector<uint32_t> pairs;
    std::vector<uint8_t> tail;
};

std::vector<uint8_t> EmbiBody(const SEmbi& embi, uint32_t chunkStart)
{
    std::vector<uint8_t> body(8 + 4 * embi.pairs.size());
    Put32(body, 0, embi.version);
    Put32(body, 4, uint32_t(embi.count));
    for (size_t i = 0; i < embi.pairs.size(); ++i) {
        const uint32_t v = embi.pairs[i];
        Put32(body, uint32_t(8 + 4 * i), v == 0 || (v & 0x80000000u) ? v : chunkStart + v);
    }
    body.insert(body.end(), embi.tail.begin(), embi.tail.end());
    return body;
}

// Loads the body as the game's data image; the chunk is the file's first.
bool LoadEmbi(CLoadStateGuard& guard, const SEmbi& embi)
{
    CDataFileWriter probe;
    probe.AddChunk("EMBI", EmbiBody(embi, 0));
    const uint32_t start = ChunkDataOffset(probe.Build(), 0);
    CDataFileWriter writer;
    writer.AddChunk("EMBI", EmbiBody(embi, start));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    return EmbeddedImage_Load(GameDataImage + start, ChunkSize(file, 0), GameDataImage);
}

// Three images: "circle", "shape_star", "shape" at fixed places in the tail,
// the second without an entry.
SEmbi ThreeImages()
{
    SEmbi embi;
    embi.count = 3;
    const uint32_t tailStart = 8 + 8 * 3;
    const char names[] = "circle\0shape_star\0shape\0";
    embi.tail.assign(names, names + sizeof names - 1);
    const uint32_t entryAt = tailStart + uint32_t(embi.tail.size());
    const int16_t fields[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int k = 0; k < 2; ++k) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(fields);
        embi.tail.insert(embi.tail.end(), p, p + sizeof fields);
    }
    embi.pairs = {tailStart, entryAt, tailStart + 7, 0, tailStart + 18, entryAt + 22};
    return embi;
}

} // namespace

TEST(EmbeddedImage, LoadsPairsAndFindsByWholeOrPartialName)
{
    CLoadStateGuard guard;
    ASSERT_TRUE(LoadEmbi(guard, ThreeImages()));
    ASSERT_EQ(EmbeddedImage_Table.count, 3);
    const EmbeddedImage* circle = EmbeddedImage_Find("circle", false);
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(circle->entry, nullptr);
    EXPECT_EQ(circle->entry->width, 3);
    EXPECT_EQ(circle->entry->textureId, 11);
    // Partial finds the first name containing the text; whole needs it all.
    EXPECT_STREQ(EmbeddedImage_Find("shape", true)->name, "shape_star");
    EXPECT_EQ(EmbeddedImage_Find("shape_star", true)->entry, nullptr);
    EXPECT_EQ(EmbeddedImage_Find("shape", false), &EmbeddedImage_Table.images[2]);
    EXPECT_EQ(EmbeddedImage_Find("shap", false), nullptr);
    EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
    Texture_ResetPages();
    EXPECT_EQ(EmbeddedImage_Table.count, 0);
    EXPECT_EQ(EmbeddedImage_Find("circle", false), nullptr);
}

TEST(EmbeddedImage, BadChunksStoreNothing)
{
    struct SCase {
        const char* what;
        SEmbi embi;
    };
    std::vector<SCase> cases;
    SEmbi v2 = ThreeImages();
    v2.version = 2;
    cases.push_back({"version 2", v2});
    SEmbi negative = ThreeImages();
    negative.count = -1;
    cases.push_back({"negative count", negative});
    // 0x20000001 pairs of 8 bytes wrap to 8 in 32 bits.
    SEmbi wrapping = ThreeImages();
    wrapping.count = 0x20000001;
    cases.push_back({"count whose table size overflows", wrapping});
    SEmbi longCount = ThreeImages();
    longCount.count = 40;
    cases.push_back({"pairs past the chunk", longCount});
    SEmbi farName = ThreeImages();
    farName.pairs[2] = 0x80001000u;
    cases.push_back({"name outside the file", farName});
    SEmbi farEntry = ThreeImages();
    farEntry.pairs[5] = 0xFFFFFFF0u;
    cases.push_back({"entry outside the file", farEntry});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLoadStateGuard guard;
        ASSERT_TRUE(LoadEmbi(guard, ThreeImages()));
        EXPECT_FALSE(LoadEmbi(guard, c.embi));
        EXPECT_EQ(EmbeddedImage_Table.count, 0);
        EXPECT_EQ(EmbeddedImage_Find("circle", false), nullptr);
        Texture_ResetPages();
    }
}
