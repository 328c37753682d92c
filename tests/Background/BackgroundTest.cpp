// The background chunk: a file laid out word by word from the record
// table, loaded in both data formats; damaged bytes refused with the table
// left empty; the writer's records read back the same; tiled and partial
// draws of a cropped page entry read back on a real Mesa context.
#include "Background/Background_Main.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/GL_Entry.h"
#include "Support/DataImage.h"
#include "Support/RunSwitches.h"
#include "support/BackgroundChunkWriter.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// ------------------------------------------------------ the hand-laid file
//
//   0 "FORM", size - 8
//   8 "BGND", chunk size 168
//  16 slot count 3, record offsets 32, 0, 56
//  32 record 0: name 168, transparent 1, smooth 0, preload 1, entry 144,
//     tileset version 1
//  56 record 2: name 175, transparent 0, smooth 1, preload 0, entry 0,
//     version 2, tile 16 x 8, borders 2 and 1, 4 columns, 2 frames per
//     tile, 3 tiles, a skipped word, frame time 2^32 + 2, six tile ids
// 144 page entry: on the page at (4, 4), 8 x 8, crop (1, 1) 8 x 8 of a
//     48 x 40 image, page 0
// 168 "bg_sky", 175 "bg_tiles"; the file ends at 184.
constexpr uint32_t kChunkAt = 16;
// Offsets count from the start of the file, not of the chunk. The pieces meet without gaps: record
// 0 has six words, so 32 + 24 = 56, and record 2 has sixteen words and six ids, so 56 + 64 + 24 =
// 144. Moving one piece means moving each constant and literal offset after it.
constexpr uint32_t kRecord0 = 32;
constexpr uint32_t kRecord2 = 56;
constexpr uint32_t kEntryAt = 144;
constexpr uint32_t kFileSize = 184;

// Appends values to a growing byte vector with no padding of its own, so the caller keeps fields
// aligned by the order and number of its calls.
class CWords {
public:
    void U32(uint32_t v)
    {
        // The low byte goes first whatever the host's byte order: 168 becomes A8 00 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void I16(int16_t v)
    {
        // The cast to unsigned comes first so that a negative value is split by its bit pattern:
        // -1 gives FF FF.
        bytes.push_back(uint8_t(uint16_t(v)));
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
    }
    // The added 1 takes in the terminating zero, which the loader needs to find the end of a name.
    void Text(const char* text) { bytes.insert(bytes.end(), text, text + strlen(text) + 1); }
    void Tag(const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }
    std::vector<uint8_t> bytes;
};

// Builds the sound file that the damage cases then alter, so offsets used there, such as kRecord2
// + 48 for the tile count, depend on the order of words here.
std::vector<uint8_t> HandLaidFile()
{
    CWords w;
    w.Tag("FORM");
    w.U32(kFileSize - 8);
    w.Tag("BGND");
    // The chunk is counted to the end of the file, so the page entry and the names lie inside it:
    // 184 - 16 = 168.
    w.U32(kFileSize - kChunkAt);
    for (uint32_t word : {3u, kRecord0, 0u, kRecord2}) w.U32(word);
    for (uint32_t word : {168u, 1u, 0u, 1u, kEntryAt, 1u}) w.U32(word);
    // The last two words are one 64-bit frame time, low word first: 2 + 1 * 2^32. A loader that
    // read only 32 bits would get 2.
    for (uint32_t word : {175u, 0u, 1u, 0u, 0u, 2u, 16u, 8u, 2u, 1u, 4u, 2u, 3u, 0xDEADBEEFu, 2u, 1u}) w.U32(word);
    // Three tiles with two frames each need 3 * 2 = 6 ids.
    for (uint32_t id : {7u, 8u, 9u, 10u, 11u, 12u}) w.U32(id);
    for (int16_t v : {4, 4, 8, 8, 1, 1, 8, 8, 48, 40, 0}) w.I16(v);
    // The entry's eleven 16-bit values end at 144 + 22 = 166; this pad brings the first name to
    // 168, where record 0 points.
    w.I16(0);
    w.Text("bg_sky");
    w.Text("bg_tiles");
    // Catches a word added or dropped above, which would leave the offset constants pointing at
    // the wrong data.
    EXPECT_EQ(w.bytes.size(), kFileSize);
    return w.bytes;
}

// Overwrites four bytes in place, low byte first, without growing the file; at + 3 must lie inside
// it.
void PutU32(std::vector<uint8_t>* file, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) (*file)[at + i] = uint8_t(value >> (8 * i));
}

// Each test loads into the one global background table, with the guard holding the file image and
// collecting the error text.
class BackgroundLoadTest : public ::testing::Test {
protected:
    // Loaded backgrounds point into the file image, and TearDown runs before the members are
    // destroyed, so the table is emptied while m_guard still exists.
    void TearDown() override { Background_Shutdown(); }

    // Passes the chunk's data, past its tag and size, together with the image base that the file's
    // offsets count from. A case can state a chunk size that differs from the real one.
    bool Load(const std::vector<uint8_t>& file, uint32_t chunkSize = kFileSize - kChunkAt)
    {
        m_guard.UseImage(file);
        return Background_Load(GameDataImage + kChunkAt, chunkSize, GameDataImage);
    }

    CLoadStateGuard m_guard;
};

} // namespace

TEST_F(BackgroundLoadTest, HandLaidChunkLoadsNamesSizesAndFlags)
{
    // The same bytes are loaded twice with no shutdown between, so the second load must also
    // replace the first table. The flag is set before the load because it decides whether tileset
    // words are read.
    for (const bool newFormat : {false, true}) {
        SCOPED_TRACE(newFormat ? "newer format" : "older format");
        Run_NewFormat = newFormat;
        ASSERT_TRUE(Load(HandLaidFile())) << m_guard.Errors();
        ASSERT_EQ(Background_GetCount(), 3);

        const CBackground* sky = Background_Get(0);
        ASSERT_NE(sky, nullptr);
        EXPECT_STREQ(Background_GetName(0), "bg_sky");
        EXPECT_EQ(sky->GetWidth(), 48);
        EXPECT_EQ(sky->GetHeight(), 40);
        EXPECT_TRUE(sky->GetTransparent());
        EXPECT_FALSE(sky->GetSmooth());
        EXPECT_TRUE(sky->GetPreload());
        // The entry is used where it lies in the file image, not copied, which is why the
        // background does not own it.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(sky->GetPageEntry()), GameDataImage + kEntryAt);
        EXPECT_EQ(sky->textureId, -1);
        EXPECT_FALSE(sky->ownsPageEntry);
        // Version 1 carries no tileset in either format.
        EXPECT_EQ(sky->tileWidth, 0);
        EXPECT_EQ(sky->tileIds, nullptr);

        // A record offset of 0 marks an empty slot. It still takes an index, so the next
        // background is number 2 and not 1.
        EXPECT_FALSE(Background_Exists(1));
        EXPECT_EQ(Background_Get(1), nullptr);
        EXPECT_STREQ(Background_GetName(1), "<undefined>");

        const CBackground* tiles = Background_Get(2);
        ASSERT_NE(tiles, nullptr);
        EXPECT_STREQ(Background_GetName(2), "bg_tiles");
        EXPECT_EQ(tiles->GetWidth(), 0) << "no page entry: no size";
        EXPECT_EQ(tiles->GetHeight(), 0);
        // An entry offset of 0 gives a null pointer, not a pointer to the start of the file.
        EXPECT_EQ(tiles->GetPageEntry(), nullptr);
        EXPECT_FALSE(tiles->GetTransparent());
        EXPECT_TRUE(tiles->GetSmooth());
        EXPECT_FALSE(tiles->GetPreload());
        const int32_t tileset[] = {tiles->tileWidth,   tiles->tileHeight,    tiles->outputBorderX, tiles->outputBorderY,
                                   tiles->tileColumns, tiles->framesPerTile, tiles->tileCount};
        const int32_t expected[] = {16, 8, 2, 1, 4, 2, 3};
        // Record 2 holds the tileset words in both passes; the older format must leave them
        // unread, so each field stays 0.
        const int32_t none[] = {0, 0, 0, 0, 0, 0, 0};
        for (size_t i = 0; i < std::size(tileset); ++i)
            EXPECT_EQ(tileset[i], newFormat ? expected[i] : none[i]) << "tileset word " << i;
        EXPECT_EQ(tiles->frameTime, newFormat ? (int64_t(1) << 32) + 2 : 0);
        if (newFormat) {
            ASSERT_NE(tiles->tileIds, nullptr);
            // The ids are also used in place, directly after the sixteen words of the record: 56 +
            // 64 = 120.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(tiles->tileIds), GameDataImage + kRecord2 + 64);
            EXPECT_EQ(tiles->tileIds[5], 12u);
        } else {
            EXPECT_EQ(tiles->tileIds, nullptr);
        }

        EXPECT_EQ(Background_Find("bg_tiles"), 2);
        // A prefix of a name is no match; the whole name must be equal.
        EXPECT_EQ(Background_Find("bg_til"), -1);
        EXPECT_EQ(Background_Find(nullptr), -1);
        EXPECT_EQ(m_guard.Errors(), "");
    }
}

TEST_F(BackgroundLoadTest, DamagedBytesAreRefusedWithTheTableEmpty)
{
    // One way to spoil the sound file: `damage` edits a copy, or is null when only the stated
    // chunk size is wrong, and `message` is a piece of the text the loader must report.
    struct SCase {
        const char* what;
        bool newFormat;
        uint32_t chunkSize;
        std::function<void(std::vector<uint8_t>*)> damage;
        const char* message;
    };
    const uint32_t whole = kFileSize - kChunkAt;
    // Examples of the limits: three slots need 4 + 3 * 4 = 16 bytes, so a chunk of 12 is too
    // short; a record at 176 has 8 bytes left of the 24 it needs; an entry at 174 has 10 of its
    // 22; 1000 tiles of 2 frames ask for 8000 bytes of ids.
    const SCase cases[] = {
        {"slot table past the chunk", false, 12, nullptr, "past the end of their chunk"},
        {"slot count past the chunk", false, whole, [](auto* f) { PutU32(f, kChunkAt, 1000); },
         "past the end of their chunk"},
        {"record past the file", false, whole, [](auto* f) { PutU32(f, kChunkAt + 4, kFileSize + 100); },
         "past the end of the file"},
        {"record across the end", false, whole, [](auto* f) { PutU32(f, kChunkAt + 4, kFileSize - 8); },
         "past the end of the file"},
        {"name past the file", false, whole, [](auto* f) { PutU32(f, kRecord0, 0x7FFFFFF0); }, ""},
        {"name without its terminator", false, whole, [](auto* f) { f->back() = 'x'; }, "has no terminator"},
        {"page entry outside", false, whole, [](auto* f) { PutU32(f, kRecord0 + 16, kFileSize - 10); },
         "past the end of the file"},
        {"tile ids past the file", true, whole, [](auto* f) { PutU32(f, kRecord2 + 48, 1000); },
         "past the end of the file"},
        {"negative tile count", true, whole, [](auto* f) { PutU32(f, kRecord2 + 48, uint32_t(-1)); },
         "cannot be right"},
        {"page entry at an odd offset", false, whole, [](auto* f) { PutU32(f, kRecord0 + 16, kEntryAt + 1); },
         "cannot be right"},
        {"tileset record off a word boundary", true, whole,
         [](auto* f) {
             // Moves the 88 bytes of record 2 up by two, from 56 to 58. The ranges overlap, so
             // memmove is needed. The move also covers the first two bytes of the page entry, but
             // the entry's own offset stays even.
             std::memmove(f->data() + kRecord2 + 2, f->data() + kRecord2, kEntryAt - kRecord2);
             // Slot 2's offset is the fourth word of the chunk, at 16 + 12, and has to follow the
             // record to 58.
             PutU32(f, kChunkAt + 12, kRecord2 + 2);
         },
         "cannot be right"},
        {"tileset words past the file", true, 84,
         [](auto* f) {
             // Emptying slot 0 leaves record 2 as the one record to be read.
             PutU32(f, kChunkAt + 4, 0);
             // With 100 bytes, record 2 at 56 has 44 left: enough for its first six words, not for
             // the 64 bytes a tileset needs. The stated chunk size of 84 matches the cut, 100 -
             // 16.
             f->resize(100);
         },
         "past the end of the file"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Run_NewFormat = c.newFormat;
        // Each case starts from a new file, so damage does not build up from one to the next.
        std::vector<uint8_t> file = HandLaidFile();
        if (c.damage) c.damage(&file);
        // The guard's text grows over the whole test; remembering its length lets the case look
        // only at what its own load added.
        const size_t before = m_guard.Errors().size();
        EXPECT_FALSE(Load(file, c.chunkSize));
        const std::string line = m_guard.Errors().substr(before);
        EXPECT_NE(line.find("Bad data in the background chunk: "), std::string::npos) << line;
        EXPECT_NE(line.find(c.message), std::string::npos) << line;
        // Loading is all or nothing: when record 2 has the bad tile count, record 0 is sound and
        // is still not kept.
        EXPECT_EQ(Background_GetCount(), 0);
        EXPECT_EQ(Background_Get(0), nullptr);
        EXPECT_STREQ(Background_GetName(0), "<undefined>");
    }
}

TEST_F(BackgroundLoadTest, LoadFromChunkRefusesAnEntryOutsideAndStaysEmpty)
{
    std::vector<uint8_t> file = HandLaidFile();
    // At 180 the entry would have 4 bytes of the 22 it needs.
    PutU32(&file, kRecord0 + 16, kFileSize - 4);
    m_guard.UseImage(file);
    CBackground background;
    // A stale size is planted so that the check below shows a failed load clears the object and
    // does not merely leave it alone.
    background.width = 5;
    const auto* record = reinterpret_cast<const BackgroundRecord*>(GameDataImage + kRecord0);
    // The second argument is the number of bytes from the record to the end of what may be read,
    // here 184 - 32 = 152.
    EXPECT_FALSE(background.LoadFromChunk(record, kFileSize - kRecord0, GameDataImage));
    EXPECT_EQ(background.GetWidth(), 0);
    EXPECT_EQ(background.GetPageEntry(), nullptr);
    EXPECT_NE(m_guard.Errors().find("Bad data in the background record: "), std::string::npos) << m_guard.Errors();

    // Record 2 claims a tileset whose ids the bound it is given leaves out.
    Run_NewFormat = true;
    const auto* tiles = reinterpret_cast<const BackgroundRecord*>(GameDataImage + kRecord2);
    // Sixteen words and six ids fit exactly in 64 + 24 = 88 bytes; the bound of 84 used next cuts
    // off the last id. The object is reused so that the refusal must also clear the tile count of
    // 3 set here.
    EXPECT_TRUE(background.LoadFromChunk(tiles, 64 + 24, GameDataImage)) << m_guard.Errors();
    EXPECT_EQ(background.tileCount, 3);
    EXPECT_FALSE(background.LoadFromChunk(tiles, 64 + 20, GameDataImage));
    EXPECT_EQ(background.tileCount, 0);
}

TEST_F(BackgroundLoadTest, WrittenChunkReadsBackAsWritten)
{
    Run_NewFormat = true;
    SWrittenBackground sky;
    sky.name = "bg_sky";
    sky.transparent = 1;
    // An index into the TPAG entries written below, not an offset: entry 1 has the original size
    // 20 x 30, and entry 0, used by the tiles, 32 x 8.
    sky.pageEntry = 1;
    SWrittenBackground tiles;
    tiles.name = "bg_tiles";
    tiles.smooth = 1;
    tiles.preload = 0;
    tiles.pageEntry = 0;
    tiles.tilesetVersion = 2;
    tiles.tileset = true;
    tiles.tileWidth = 16;
    tiles.tileHeight = 8;
    tiles.tileColumns = 2;
    tiles.framesPerTile = 1;
    tiles.tileCount = 2;
    tiles.frameTime = 66666;
    // The number of ids must equal tileCount * framesPerTile, here 2 * 1.
    tiles.tileIds = {3, 4};
    SWrittenBackground empty;
    empty.present = false;
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({{0, 0, 32, 8, 0, 0, 32, 8, 32, 8, 0}, {0, 8, 4, 4, 0, 0, 4, 4, 20, 30, 0}}));
    // The same background is written to slots 0 and 3 to give two slots one name; the last
    // argument is the number of page entries in TPAG.
    writer.AddChunk("BGND", BackgroundChunk_Write({sky, empty, tiles, sky}, 2));
    const std::vector<uint8_t> file = writer.Build();
    m_guard.UseImage(file);
    // Chunks are numbered in the order they were added, so 1 is BGND.
    ASSERT_TRUE(Background_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage))
        << m_guard.Errors();
    ASSERT_EQ(Background_GetCount(), 4);
    EXPECT_EQ(Background_Get(0)->GetWidth(), 20);
    EXPECT_EQ(Background_Get(0)->GetHeight(), 30);
    EXPECT_TRUE(Background_Get(0)->GetTransparent());
    EXPECT_FALSE(Background_Exists(1));
    const CBackground* t = Background_Get(2);
    EXPECT_EQ(t->GetWidth(), 32);
    EXPECT_TRUE(t->GetSmooth());
    EXPECT_FALSE(t->GetPreload());
    EXPECT_EQ(t->tileColumns, 2);
    EXPECT_EQ(t->frameTime, 66666);
    ASSERT_NE(t->tileIds, nullptr);
    EXPECT_EQ(t->tileIds[1], 4u);
    // Two slots of one name: the first is found.
    EXPECT_EQ(Background_Find("bg_sky"), 0);
}

// ------------------------------------------------------------ drawing

namespace {

// Wide enough for more than four repeats of the 10-pixel image across and three down, so a wrong
// period shows up as a growing shift.
constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 32;

// A 16 x 16 page, every pixel its own opaque colour.
const char* const kPageScript = R"(
import io
from PIL import Image
page = Image.new('RGBA', (16, 16))
for y in range(16):
    for x in range(16):
        page.putpixel((x, y), (16 * x + 8, 16 * y + 8, 200, 255))
out = io.BytesIO()
page.save(out, format='PNG')
print(out.getvalue().hex())
)";

// Takes two digits for each byte. A single character left at the end, such as the newline Python
// prints, has no partner and is skipped.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The RGB of page pixel (x, y), as the script paints it.
std::array<uint8_t, 3> PagePixel(int32_t x, int32_t y) { return {uint8_t(16 * x + 8), uint8_t(16 * y + 8), 200}; }

// What a drawn pixel shows: page pixel (u, v), or the black clear colour
// when u < 0.
struct STexel {
    int32_t u, v;
};

// The background: a 10 x 10 image stored as its 8 x 8 crop at (1, 1), on
// the page at (4, 4). Image pixel (i, j) inside the crop is page pixel
// (i + 3, j + 3); its one-pixel border is empty.
STexel ImagePixel(int32_t i, int32_t j)
{
    // The crop covers 1 to 8 in each direction, which is page pixels 4 to 11; image rows and
    // columns 0 and 9 have no page pixel behind them.
    if (i < 1 || i > 8 || j < 1 || j > 8) return {-1, -1};
    return {i + 3, j + 3};
}

// The % operator keeps the sign of a negative left side: -3 % 10 is -3. Adding n and reducing
// again gives 7, the right place in a tile that starts left of or above the origin.
int32_t Mod(int32_t a, int32_t n) { return ((a % n) + n) % n; }

// Puts one cropped background in slot 0 and compares whole pictures against a function from screen
// pixel to page pixel. A failed ASSERT in SetUp skips the test body, so the tests can use slot 0
// without checking it.
class BackgroundDrawReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        std::string hex;
        ASSERT_TRUE(Oracle_RunPython(kPageScript, "", &hex)) << hex;
        SWrittenBackground written;
        written.name = "bg_cropped";
        written.pageEntry = 0;
        CDataFileWriter writer;
        writer.AddChunk("TPAG", TexturePageChunk({{4, 4, 8, 8, 1, 1, 8, 8, 10, 10, 0}}));
        writer.AddChunk("TXTR", TextureChunk({{0, 0, FromHex(hex)}}, false));
        writer.AddChunk("BGND", BackgroundChunk_Write({written}, 1));
        m_file = writer.Build();
        m_guard.UseImage(m_file);
        ASSERT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(m_file, 0), ChunkSize(m_file, 0),
                                            GameDataImage));
        ASSERT_TRUE(Texture_Load(GameDataImage + ChunkDataOffset(m_file, 1), ChunkSize(m_file, 1), GameDataImage));
        ASSERT_TRUE(Background_Load(GameDataImage + ChunkDataOffset(m_file, 2), ChunkSize(m_file, 2), GameDataImage))
            << m_guard.Errors();
        ASSERT_NE(Background_Get(0), nullptr);
        // The width must be the original 10 and not the crop's 8, as the expected pictures depend
        // on it.
        ASSERT_EQ(Background_Get(0)->GetWidth(), 10);
    }
    void TearDown() override { Background_Shutdown(); }

    // Clears to black, draws, and compares every pixel with `expect`.
    void ExpectPicture(const std::function<void(CBackground*)>& draw, const std::function<STexel(int32_t, int32_t)>& expect)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw(Background_Get(0));
        // Draws are gathered in a batch; without the flush the read-back could miss them.
        Batch_Flush();
        const std::vector<uint8_t> got = Test_ReadBackRGB(kWidth, kHeight);
        // Stops before the loops index past a short read-back: 48 * 32 * 3 = 4608 bytes are
        // needed.
        ASSERT_EQ(got.size(), size_t(kWidth * kHeight * 3));
        int32_t wrong = 0;
        std::string first;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const STexel t = expect(x, y);
                const std::array<uint8_t, 3> want = t.u < 0 ? std::array<uint8_t, 3>{0, 0, 0} : PagePixel(t.u, t.v);
                const uint8_t* p = &got[size_t(y * kWidth + x) * 3];
                if (p[0] == want[0] && p[1] == want[1] && p[2] == want[2]) continue;
                // Counts each wrong pixel but describes only the first, so a shifted picture does
                // not fill the log with over a thousand lines.
                if (wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + "," +
                            std::to_string(p[1]) + "," + std::to_string(p[2]) + " not " + std::to_string(want[0]) +
                            "," + std::to_string(want[1]) + "," + std::to_string(want[2]);
            }
        EXPECT_EQ(wrong, 0) << "first: " << first;
    }

    // Members are destroyed in reverse order, so the drawing device goes before the GL context it
    // was set up on.
    CTestGLContext m_gl{kWidth, kHeight};
    CLoadStateGuard m_guard;
    CTestDrawingDevice m_device{kWidth, kHeight};
    std::vector<uint8_t> m_file;
};

} // namespace

// Tiles repeat every original width (10), not every crop width (8): each
// tile's one-pixel empty border shows between the copies.
TEST_F(BackgroundDrawReadBack, TiledRepeatsWithTheOriginalSizeAsPeriod)
{
    struct SCase {
        const char* what;
        bool h, v;
        float x, y, xscale, yscale;
    };
    // The offsets are partly negative, and the start point lies inside the picture in the other
    // cases, so tiles must also be laid to the left of and above it. Scales are whole numbers,
    // which lets the expected picture be worked out in integers.
    const SCase cases[] = {
        {"both ways", true, true, 3, 5, 1, 1},
        {"both ways, doubled across", true, true, -7, 2, 2, 1},
        {"across only", true, false, 3, 5, 1, 1},
        {"down only", false, true, 13, -4, 1, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // White at full alpha leaves the page's colours unchanged, so they can be compared
        // exactly.
        ExpectPicture([&](CBackground* b) { b->DrawTiled(c.h, c.v, c.x, c.y, c.xscale, c.yscale, 0xFFFFFF, 1); },
                      [&](int32_t px, int32_t py) {
                          const int32_t sx = int32_t(c.xscale), sy = int32_t(c.yscale);
                          const int32_t dx = px - int32_t(c.x), dy = py - int32_t(c.y);
                          // Without repeats across, only the one column of tiles at x is drawn:
                          // for x = 13 that is pixels 13 to 22.
                          if (!c.h && (dx < 0 || dx >= 10 * sx)) return STexel{-1, -1};
                          if (!c.v && (dy < 0 || dy >= 10 * sy)) return STexel{-1, -1};
                          // The remainder is taken before dividing by the scale, since dividing a
                          // negative number rounds towards zero. In the doubled case pixel (0, 0)
                          // has dx = 7 and dy = -2, giving image pixel (7 / 2, 8) = (3, 8), which
                          // is page pixel (6, 11).
                          return ImagePixel(Mod(dx, 10 * sx) / sx, Mod(dy, 10 * sy) / sy);
                      });
    }
}

TEST_F(BackgroundDrawReadBack, PartLandsWhereAskedClippedToTheCrop)
{
    struct SCase {
        const char* what;
        float left, top, w, h, x, y, xscale, yscale;
    };
    // The first part lies wholly in the crop. The second starts on the empty border, so its first
    // row and column stay black and (6, 7) shows page pixel (4, 4). The third asks for image
    // columns 6 to 9, of which 9 is empty, so screen columns 36 and 37 stay black.
    const SCase cases[] = {
        {"inside the crop", 2, 3, 4, 3, 20, 12, 1, 1},
        {"over the empty border", 0, 0, 4, 3, 5, 6, 1, 1},
        {"scaled twice", 6, 6, 4, 4, 30, 10, 2, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectPicture(
            [&](CBackground* b) { b->DrawPart(c.left, c.top, c.w, c.h, c.x, c.y, c.xscale, c.yscale, 0xFFFFFF, 1); },
            [&](int32_t px, int32_t py) {
                const int32_t sx = int32_t(c.xscale), sy = int32_t(c.yscale);
                const int32_t dx = px - int32_t(c.x), dy = py - int32_t(c.y);
                if (dx < 0 || dy < 0 || dx >= int32_t(c.w) * sx || dy >= int32_t(c.h) * sy) return STexel{-1, -1};
                // Clipping must not move the rest: a pixel's place depends on the part asked for,
                // not on what is left after the empty border is cut away.
                return ImagePixel(int32_t(c.left) + dx / sx, int32_t(c.top) + dy / sy);
            });
    }
}

TEST_F(BackgroundDrawReadBack, WholeAndExtendedDrawsPlaceTheCropAtItsOffset)
{
    // The position is that of the whole image, not of the crop: (7, 9) is empty border and the
    // first page pixel shows at (8, 10).
    ExpectPicture([](CBackground* b) { b->Draw(7, 9); },
                  [](int32_t px, int32_t py) {
                      const int32_t dx = px - 7, dy = py - 9;
                      if (dx < 0 || dy < 0 || dx >= 10 || dy >= 10) return STexel{-1, -1};
                      return ImagePixel(dx, dy);
                  });
    // A half turn about the top-left corner: the image lies up and left of it.
    ExpectPicture([](CBackground* b) { b->DrawExt(0xFFFFFF, 30, 20, 1, 1, 180, 1); },
                  [](int32_t px, int32_t py) {
                      // The corner at 30 is the edge between pixels 29 and 30, so the turned image
                      // covers columns 20 to 29 and rows 10 to 19. Pixel (29, 19) is image pixel
                      // (0, 0), and (28, 18) shows page pixel (4, 4).
                      const int32_t dx = 29 - px, dy = 19 - py;
                      if (dx < 0 || dy < 0 || dx >= 10 || dy >= 10) return STexel{-1, -1};
                      return ImagePixel(dx, dy);
                  });
}

TEST(Background, WithoutPageEntryOrTextureNothingIsDrawn)
{
    // Drops whatever earlier tests left in the batch, so the count of 0 below speaks for these
    // four draws alone.
    Batch_Reset();
    CBackground background;
    background.Draw(0, 0);
    background.DrawExt(0xFFFFFF, 0, 0, 1, 1, 0, 1);
    background.DrawPart(0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
    background.DrawTiled(true, true, 0, 0, 1, 1, 0xFFFFFF, 1);
    EXPECT_EQ(Batch_GetState().count, 0);
    // An index below the table is answered with null, not used to reach into it.
    EXPECT_EQ(Background_Get(-1), nullptr);
    EXPECT_FALSE(Background_Exists(0));
}
