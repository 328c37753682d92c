// The general chunk: both passes over a chunk laid out byte by byte from
// its table, every version layout through the chunk writer, the runner's
// copy of the information flags, and damaged chunks, which fail before the
// failing pass changes anything.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Code/Code_Variable.h"
#include "Support/DataImage.h"
#include "support/GeneralChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// Indexes the vector directly, so `at` must lie inside the size the file was built with; nothing
// grows here.
void Put8(std::vector<uint8_t>& file, size_t at, uint8_t v) { file[at] = v; }

// Stores the low byte first whatever the host's byte order: 0x80A1 becomes A1 80 00 00. The four
// bytes from `at` on must already exist.
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
}

void Put64(std::vector<uint8_t>& file, size_t at, uint64_t v)
{
    // The cast keeps the low 32 bits, and the high half follows four bytes later, so the 64-bit
    // value is low byte first as a whole.
    Put32(file, at, uint32_t(v));
    Put32(file, at + 4, uint32_t(v >> 32));
}

// "FORM", a version 14 general chunk with two rooms in the order, then the
// texts it names, after the chunk.
constexpr uint32_t kData = 16;
// The last field is 16 bytes at 0xBC, and 0xBC + 16 = 0xCC, so the chunk ends exactly with it. One
// more room in the order would push the later fields, and this size, up by 4.
constexpr uint32_t kChunkSize = 0xCC;

// The file is 16 + 204 + 32 = 252 bytes long. The message for a name past the file quotes that
// 252, so a change of length here has to be made there too.
std::vector<uint8_t> VersionFourteenFile()
{
    // File offset 220, just after the chunk. The chunk names its texts by offsets from the start
    // of the file, not from its own data.
    const uint32_t texts = kData + kChunkSize;
    std::vector<uint8_t> file(texts + 32, 0);
    memcpy(file.data(), "FORM", 4);
    // The size counts what follows the tag and the size word themselves: 252 - 8 = 244.
    Put32(file, 4, uint32_t(file.size() - 8));
    memcpy(file.data() + 8, "GEN8", 4);
    Put32(file, 12, kChunkSize);
    // 7 + 8 + 6 = 21 bytes with each text's closing zero, which puts the project name at 7 and the
    // display name at 15, the offsets written below.
    memcpy(file.data() + texts, "Config\0Project\0Shown\0", 21);
    const size_t g = kData;
    Put8(file, g + 0x00, 1);                   // quiet
    Put8(file, g + 0x01, 14);                  // version
    Put32(file, g + 0x08, texts);              // configuration name
    Put32(file, g + 0x0C, 100123);             // last instance id
    Put32(file, g + 0x10, 10000456);           // last tile id
    Put32(file, g + 0x14, 777);                // game id
    // Sixteen different bytes, 0xA0 to 0xAF. The test looks at the last one, so a block read from
    // the wrong place or too short shows up.
    for (int i = 0; i < 16; ++i) Put8(file, g + 0x18 + i, uint8_t(0xA0 + i));
    Put32(file, g + 0x28, texts + 7);          // project name
    Put32(file, g + 0x2C, 2);                  // major version
    Put32(file, g + 0x3C, 640);                // window width
    Put32(file, g + 0x40, 360);                // window height
    Put32(file, g + 0x44, 0x80A1);             // flags: full screen, show cursor, screen key, object model
    Put32(file, g + 0x48, 0x55);
    for (int i = 0; i < 16; ++i) Put8(file, g + 0x4C + i, uint8_t(i));
    Put32(file, g + 0x64, texts + 15);         // display name
    Put64(file, g + 0x68, 0x1122334455667788ull);
    // Bit 57 lies in the upper half of the u64, so a reader that took 32 bits would lose it.
    Put64(file, g + 0x70, uint64_t(1) << 57);  // function mask
    Put32(file, g + 0x78, 480);                // Steam application id
    Put32(file, g + 0x7C, 6600);               // debugger port
    // The count comes first and its two entries follow, up to 0x8C. Five u64 are 0x28 bytes, and
    // 0x8C + 0x28 = 0xB4 is where the speed stands; its place therefore depends on the number of
    // rooms.
    Put32(file, g + 0x80, 2);                  // room order
    Put32(file, g + 0x84, 5);
    Put32(file, g + 0x88, 3);
    const float speed = 30.0f;                 // after five unread u64
    // Copied in the host's byte order, unlike the integers, which `Put32` lays out itself.
    memcpy(file.data() + g + 0xB4, &speed, 4);
    Put32(file, g + 0xB8, 1);                  // usage report allowed
    for (int i = 0; i < 16; ++i) Put8(file, g + 0xBC + i, uint8_t(0xF0 + i));
    return file;
}

// Each pass, then what the start-up applies after it.
bool LoadBothPasses(uint32_t size = kChunkSize)
{
    // A failed first pass returns before anything is applied. The damaged-chunk tests need this:
    // they check that the start-up's state still holds its defaults.
    if (!General_LoadFirstPass(CLoadStateGuard::At(kData), size, GameDataImage)) return false;
    Runner_ApplyGeneralFirstPass();
    if (!General_Load(CLoadStateGuard::At(kData), size, GameDataImage)) return false;
    // Runs after both passes have succeeded; on a failed second pass only the first pass's results
    // have been applied.
    Runner_ApplyGeneralChunk(CLoadStateGuard::At(kData), GameDataImage);
    return true;
}

} // namespace

// Checks the loader against bytes laid out by hand, without the chunk writer, so a mistake shared
// by writer and loader cannot hide here.
TEST(GeneralChunk, ReadsEveryFieldOfTheByteLayout)
{
    CLoadStateGuard guard;
    guard.UseImage(VersionFourteenFile());
    ASSERT_TRUE(LoadBothPasses());

    EXPECT_TRUE(DebugDisabled);
    EXPECT_EQ(GeneralInfo.version, 14);
    EXPECT_STREQ(GeneralInfo.configName, "Config");
    EXPECT_EQ(GeneralInfo.lastInstanceId, 100123u);
    EXPECT_EQ(GeneralInfo.lastTileId, 10000456u);
    EXPECT_EQ(GeneralInfo.gameId, 777u);
    EXPECT_EQ(GeneralInfo.block18[15], 0xAF);
    EXPECT_STREQ(GeneralInfo.projectName, "Project");
    EXPECT_EQ(GeneralInfo.majorVersion, 2u);
    // Follows from major version 2; the game speed test below has major version 1 and gets false.
    EXPECT_TRUE(Run_NewFormat);
    EXPECT_EQ(WindowSize.width, 640);
    EXPECT_EQ(WindowSize.height, 360);
    EXPECT_EQ(GeneralInfo.infoFlags, 0x80A1u);
    // 0x80A1 contains 0x8000, which turns this on, but not 0x1000, which would turn Steam mode on.
    EXPECT_TRUE(GC_Enabled);
    EXPECT_FALSE(SteamMode);
    EXPECT_EQ(GeneralInfo.word48, 0x55u);
    EXPECT_EQ(GeneralInfo.reportKey[15], 15);
    EXPECT_STREQ(CaptionText, "Shown");
    EXPECT_EQ(GeneralInfo.value68, 0x1122334455667788ull);
    EXPECT_EQ(GeneralInfo.functionMask, uint64_t(1) << 57);
    EXPECT_EQ(GeneralInfo.steamAppId, 480u);
    EXPECT_EQ(GeneralInfo.debuggerPort, 6600u);
    // An ASSERT, because the next two lines index the order.
    ASSERT_EQ(GeneralInfo.roomOrderCount, 2);
    EXPECT_EQ(GeneralInfo.roomOrder[0], 5);
    EXPECT_EQ(GeneralInfo.roomOrder[1], 3);
    EXPECT_EQ(GeneralInfo.gameSpeed, 30.0);
    EXPECT_TRUE(GeneralInfo.reportAllowed);
    EXPECT_EQ(GeneralInfo.gameIdentifier[0], 0xF0);
    // Counted from the start of the file, not of the chunk: 16 + 0xB4 = 196.
    EXPECT_EQ(GeneralInfo.speedFieldOffset, int64_t(kData + 0xB4));
    EXPECT_EQ(DataFormatVersion, kDataFormatCurrent);
    EXPECT_FALSE(Code_NewCodeFormat);

    // The whole text is compared, so an extra line or another order of the steps fails too.
    EXPECT_EQ(guard.Silent(), "Get Header Information\nInitLCLFunctions\nInitPushFunctions...\n");
}

TEST(GeneralChunk, EveryVersionLayout)
{
    // Where each version keeps its room order, restated from the layout
    // table rather than taken from the loader.
    struct SCase {
        uint8_t version;
        // Counted from the start of the chunk's data.
        uint32_t roomOrderAt;
    };
    // The steps follow the fields each version adds in front of the room order: version 10 the
    // display name (4 bytes, 0x64 to 0x68), 11 a u64 (0x70), 12 the function mask (0x78), 13 the
    // Steam id (0x7C), 14 the debugger port (0x80). Versions 15 and 16 add nothing before it.
    const SCase cases[] = {{0, 0x2C},  {5, 0x2C},  {7, 0x2C},  {8, 0x64},  {9, 0x64},  {10, 0x68},
                           {11, 0x70}, {12, 0x78}, {13, 0x7C}, {14, 0x80}, {15, 0x80}, {16, 0x80}};
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        SGeneralChunkFields fields;
        fields.version = c.version;
        // Neither rising nor falling, so an order read sorted or reversed does not match.
        fields.roomOrder = {3, 1, 2};
        fields.displayName = "Disp";
        fields.functionMask = uint64_t(1) << 57;
        fields.steamAppId = 480;
        fields.debuggerPort = 7000;
        fields.infoFlags = 0x40;
        CDataFileWriter writer;
        writer.AddChunk("GEN8", GeneralChunk(fields));
        const std::vector<uint8_t> file = writer.Build();
        uint32_t count;
        // Reads the count from the raw bytes at the table's offset before the loader runs. This
        // pins the writer's layout on its own; otherwise writer and loader could agree on a wrong
        // one.
        memcpy(&count, file.data() + kData + c.roomOrderAt, 4);
        ASSERT_EQ(count, 3u) << int(c.version);

        guard.UseImage(file);
        ASSERT_TRUE(LoadBothPasses(ChunkSize(file, 0))) << int(c.version) << guard.Errors();
        const uint8_t v = c.version;
        ASSERT_EQ(GeneralInfo.roomOrderCount, 3) << int(v);
        EXPECT_EQ(GeneralInfo.roomOrder[0], 3) << int(v);
        EXPECT_EQ(GeneralInfo.roomOrder[2], 2) << int(v);
        // The display name comes with version 10; below that the caption stays null although the
        // fields name one.
        if (v >= 10) EXPECT_STREQ(CaptionText, "Disp") << int(v);
        else EXPECT_EQ(CaptionText, nullptr) << int(v);
        // A version without the mask gets all 64 bits set, not 0.
        EXPECT_EQ(GeneralInfo.functionMask, v >= 12 ? uint64_t(1) << 57 : ~uint64_t(0)) << int(v);
        EXPECT_EQ(GeneralInfo.steamAppId, v >= 13 ? 480u : 0u) << int(v);
        // 6502 is the port used when the chunk is too old to carry one; 7000 was chosen to differ
        // from it.
        EXPECT_EQ(GeneralInfo.debuggerPort, v >= 14 ? 7000u : 6502u) << int(v);
        // The case sets no size, so 1024 x 768 is what the writer puts in by itself. Below version
        // 8 the chunk has no window fields, and 800 x 480 stays.
        EXPECT_EQ(WindowSize.width, v >= 8 ? 1024 : 800) << int(v);
        EXPECT_EQ(WindowSize.height, v >= 8 ? 768 : 480) << int(v);
        EXPECT_EQ(GeneralInfo.infoFlags, v >= 8 ? 0x40u : kInfoFlagsDefault) << int(v);
        // Below version 8 the room count stands where the major version is.
        EXPECT_EQ(GeneralInfo.majorVersion, v >= 8 ? 2u : 3u) << int(v);
        // The offset is -1 when no speed was read, so its sign tells whether the field was found.
        EXPECT_EQ(GeneralInfo.speedFieldOffset >= 0, v >= 14) << int(v);
        EXPECT_EQ(Code_NewCodeFormat, v > 14) << int(v);
    }
}

// Shows that Steam mode and garbage collection are derived from the flags, while the stored copy
// changes only for a game kept in a window.
TEST(GeneralChunk, RunnerCopyOfTheInformationFlags)
{
    struct SCase {
        uint32_t flags;
        bool inAWindow;
        bool chained;
        // The flags expected in `GeneralInfo` after loading, not those in the file.
        uint32_t copy;
        bool steam;
        bool gc;
    };
    // In a window 0x0003 becomes 0x0002: bit 0 is cleared and bit 1 stays. The chained game keeps
    // a copy of 0 although Steam mode is on, so the mode is not written back into the flags.
    const SCase cases[] = {
        {0x0003, false, false, 0x0003, false, false},
        {0x0003, true, false, 0x0002, false, false},  // "-inawindow" drops full screen
        {0x1000, false, false, 0x1000, true, false},
        {0x0000, false, true, 0x0000, true, false},   // a chained game is always in Steam mode
        {0x8000, false, false, 0x8000, false, true},
    };
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        // Both switches are set before loading, since the start-up steps inside `LoadBothPasses`
        // use them.
        Runner_InAWindow = c.inAWindow;
        Run_ChainedGame = c.chained;
        SGeneralChunkFields fields;
        fields.infoFlags = c.flags;
        CDataFileWriter writer;
        writer.AddChunk("GEN8", GeneralChunk(fields));
        const std::vector<uint8_t> file = writer.Build();
        guard.UseImage(file);
        ASSERT_TRUE(LoadBothPasses(ChunkSize(file, 0)));
        EXPECT_EQ(GeneralInfo.infoFlags, c.copy) << c.flags;
        EXPECT_EQ(SteamMode, c.steam) << c.flags;
        EXPECT_EQ(GC_Enabled, c.gc) << c.flags;
    }
}

TEST(GeneralChunk, GameSpeedOnlyWithTheNewerFormat)
{
    CLoadStateGuard guard;
    SGeneralChunkFields fields;
    fields.majorVersion = 1;
    // The chunk still carries a speed; with major version 1 it has to be passed over, leaving
    // offset -1 and speed 0 below.
    fields.gameSpeed = 45.0f;
    CDataFileWriter writer;
    writer.AddChunk("GEN8", GeneralChunk(fields));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    ASSERT_TRUE(LoadBothPasses(ChunkSize(file, 0)));
    EXPECT_FALSE(Run_NewFormat);
    EXPECT_EQ(GeneralInfo.speedFieldOffset, -1);
    EXPECT_EQ(GeneralInfo.gameSpeed, 0.0);
}

TEST(GeneralChunk, OlderTagsSetTheOlderFormatNumber)
{
    CLoadStateGuard guard;
    CDataFileWriter writer;
    writer.AddChunk("GEN7", GeneralChunk(SGeneralChunkFields()));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    // The first pass leaves the format number at the current one even for this tag. Checking that
    // first shows that the change below comes from `General_LoadOld`.
    ASSERT_TRUE(General_LoadFirstPass(CLoadStateGuard::At(kData), ChunkSize(file, 0), GameDataImage));
    EXPECT_EQ(DataFormatVersion, kDataFormatCurrent);
    ASSERT_TRUE(General_LoadOld(CLoadStateGuard::At(kData), ChunkSize(file, 0), GameDataImage));
    EXPECT_EQ(DataFormatVersion, kDataFormatOld);
}

TEST(GeneralChunk, DamagedChunksFailAndLeaveTheStateAlone)
{
    // Some cases break the first pass and some the second, which decides how much of the state may
    // have changed.
    struct SCase {
        const char* name;
        uint8_t version;           // written over the fixture's 14
        uint32_t size;             // the chunk size handed to the loader
        uint32_t badOffsetField;   // a text field pointed past the file, or 0
        bool firstPassFails;
        const char* message;
    };
    // Offsets in the messages count from the start of the file. For the room order, 144 is 16 +
    // 0x80 and the 12 bytes are the count and two entries; with size 0x84 the chunk ends at 148,
    // after the count. For version 9, 76 is 16 + 0x3C and the 12 bytes are width, height and
    // flags, but the chunk ends at 16 + 0x42 = 82.
    const SCase cases[] = {
        {"cut inside the fixed fields", 14, 0x40, 0, true,
         "Bad data in the general chunk: 4 bytes at offset 116 run past the end of their chunk\n"},
        {"version 9 cut inside the window fields", 9, 0x42, 0, true,
         "Bad data in the general chunk: 12 bytes at offset 76 run past the end of their chunk\n"},
        {"cut inside the room order", 14, 0x84, 0, false,
         "Bad data in the general chunk: 12 bytes at offset 144 run past the end of their chunk\n"},
        {"config name past the file", 14, kChunkSize, 0x08, true,
         "Bad data in the general chunk: 1 byte at offset 4096 lies past the end of the file (252 bytes)\n"},
    };
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        std::vector<uint8_t> file = VersionFourteenFile();
        // Only the version byte changes; the rest keeps the layout of version 14. That is enough
        // for version 9, whose window fields stand at the same offsets.
        Put8(file, kData + 1, c.version);
        // 0 can mean "none" because no text offset stands at the start of the chunk.
        if (c.badOffsetField != 0) Put32(file, kData + c.badOffsetField, 4096);
        guard.UseImage(file);
        // The shorter size is passed as an argument; the size word in the file still says 0xCC.
        EXPECT_FALSE(LoadBothPasses(c.size)) << c.name;
        EXPECT_EQ(guard.Errors(), c.message) << c.name;
        // The pass that fails changes nothing.
        EXPECT_EQ(GeneralInfo.roomOrderCount, 0) << c.name;
        // Still 0 even where the first pass succeeded, so this field, like the room order, is
        // filled by the second pass.
        EXPECT_EQ(GeneralInfo.lastInstanceId, 0u) << c.name;
        // These three are set by the first pass, so they hold their defaults only when that pass
        // is the one that failed.
        if (c.firstPassFails) {
            EXPECT_EQ(GeneralInfo.configName, nullptr) << c.name;
            EXPECT_EQ(WindowSize.width, 800) << c.name;
            EXPECT_FALSE(DebugDisabled) << c.name;
        }
    }
}

// A window size no game could mean (a side of 0 or less, or past 16384)
// is refused by the first pass with a line, leaving the state alone; the
// largest side is taken.
TEST(GeneralChunk, WindowSizesNoGameCouldMeanAreRefused)
{
    // Signed sides, so that negative sizes can be written and printed as such.
    const struct {
        int32_t width, height;
        bool taken;
    } cases[] = {
        {16384, 16384, true}, {1, 1, true},    {0, 360, false},         {640, -1, false},
        {16385, 360, false},  {640, 20000, false}, {INT32_MAX, INT32_MAX, false}, {INT32_MIN, 360, false},
    };
    for (const auto& c : cases) {
        CLoadStateGuard guard;
        std::vector<uint8_t> file = VersionFourteenFile();
        // The cast keeps the bits: -1 is stored as 0xFFFFFFFF, which the loader has to read back
        // as signed to refuse it as -1.
        Put32(file, kData + 0x3C, uint32_t(c.width));
        Put32(file, kData + 0x40, uint32_t(c.height));
        guard.UseImage(file);
        EXPECT_EQ(LoadBothPasses(), c.taken) << c.width << " x " << c.height;
        if (c.taken) {
            EXPECT_EQ(WindowSize.width, c.width);
            EXPECT_EQ(WindowSize.height, c.height);
            continue;
        }
        // The message prints both sides even when just one is out of range, as in "640 x -1".
        EXPECT_EQ(guard.Errors(), "Bad data in the general chunk: a window of " + std::to_string(c.width) + " x " +
                                      std::to_string(c.height) + " pixels (each side must be 1 to 16384)\n");
        // The default width and the null name show that the size is checked before the first pass
        // stores its results.
        EXPECT_EQ(WindowSize.width, 800);
        EXPECT_EQ(GeneralInfo.configName, nullptr);
    }
}
