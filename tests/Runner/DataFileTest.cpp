// Reading the game data file: the chunk walk over written files, the files
// beside the data file, the game's preparation, `runner -game FILE`, and
// damaged files, which are refused with a message and never read outside
// the file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Load.h"
#include "Support/DataImage.h"
#include "Support/IniFile.h"
#include "support/GeneralChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/Oracle.h"
#include "support/PanelAnswers.h"
#include "support/Scopes.h"
#include "Runner/LoadTestSupport.h"
#include "Runner/RunnerProgramRun.h"

namespace {

// The page number is the last of the eleven values; the others are the same for every entry.
std::array<int16_t, 11> PageEntry(int16_t page) { return {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, page}; }

// A small game: general chunk, options with two constants, page entries
// and pages, the global initialisation list, one room, then the string
// chunk.
CDataFileWriter GameWriter()
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    // The order is not ascending, so a loader that sorted it or numbered the rooms itself would be
    // caught. Only room 0 is written; that is enough for a start, because the order begins with
    // it.
    general.roomOrder = {0, 2, 1};
    writer.AddChunk("GEN8", GeneralChunk(general));
    SOptionsChunkFields options;
    // Three constants are written but two are counted on loading: "@@DrawColour" goes to
    // Options.drawColour and takes no place in the list.
    options.constants = {{"LIVES", "3"}, {"@@DrawColour", "255"}, {"NAME", "\"x\""}};
    writer.AddChunk("OPTN", OptionsChunk(options));
    // The entries name the pages in reverse order, 1 and then 0.
    writer.AddChunk("TPAG", TexturePageChunk({PageEntry(1), PageEntry(0)}));
    // The second page carries the extra value 5, which lets a test tell the two pages apart after
    // loading.
    writer.AddChunk("TXTR", TextureChunk({{0, 0, {1}}, {0, 5, {2}}}, true));
    writer.AddChunk("GLOB", GlobalInitChunk({4, 9}));
    SWrittenRoom room;
    room.name = "room_start";
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    // The damage tests address chunks by their position here, so adding or moving one means
    // renumbering those tests. The string chunk is not added above; Build puts it last.
    return writer;
}

// Loading takes two passes over the same image, first Code_Load and then LoadGameData. When the
// first refuses the image, the second is not run and the result is false.
bool LoadAndWalk(CLoadStateGuard& guard, const std::vector<uint8_t>& file)
{
    guard.UseImage(file);
    return Code_Load(GameDataImage, GameDataImageSize) && LoadGameData();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    // An empty vector may have a null data pointer, so nothing is written then; opening has
    // already created the empty file that some tests need.
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void WriteText(const std::string& path, const std::string& text)
{
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// `runner` with these arguments, with a private save area.
int32_t RunRunner(const CTempDir& dir, std::vector<std::string> arguments)
{
    // The variable is restored when this function returns. The folders are marked stale both
    // before and after the run, so the run picks up the private folder and later code does not
    // keep it.
    CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
    Platform_MarkFoldersStale();
    // Takes the place of argv[0]. It has to go in before the pointers are collected, because the
    // insertion moves the strings they would point to.
    arguments.insert(arguments.begin(), "runner");
    std::vector<char*> argv;
    // The list was passed by value, so the runner gets writable text that lives until the call is
    // over.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    const int32_t status = Runner_LoadAndPrepareFromCommandLine(int32_t(argv.size()), argv.data());
    Platform_MarkFoldersStale();
    return status;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Writes in the machine's byte order and checks no bounds: four bytes must exist from `at` on.
void Set32(std::vector<uint8_t>* file, size_t at, uint32_t value) { memcpy(file->data() + at, &value, 4); }

} // namespace

// ============================================================ chunk walk

TEST(DataFile, WalksAWrittenFile)
{
    CLoadStateGuard guard;
    // Pages left by an earlier test would spoil the count of two expected below.
    Texture_FreeAll();
    const std::vector<uint8_t> file = GameWriter().Build();
    ASSERT_TRUE(LoadAndWalk(guard, file)) << guard.Errors();

    EXPECT_STREQ(GeneralInfo.projectName, "Project");
    EXPECT_EQ(WindowSize.width, 1024);
    ASSERT_EQ(GeneralInfo.roomOrderCount, 3);
    // The middle entry is 2 and not 1, which shows that the order was taken as written.
    EXPECT_EQ(GeneralInfo.roomOrder[1], 2);
    ASSERT_EQ(Options.constantCount, 2);
    EXPECT_STREQ(Options.constantNames[1], "NAME");
    EXPECT_EQ(Options.drawColour, 255u);
    ASSERT_EQ(Texture_PageIds.count, 2);
    // The 5 belongs to the second page written, so the page identifiers follow the order in the
    // file.
    EXPECT_EQ(Texture_GetEntry(Texture_PageIds.ids[1])->extraValue, 5u);
    ASSERT_EQ(Runner_GlobalInit.count, 2);
    EXPECT_EQ(Runner_GlobalInit.codes[1], 9);
    // The walk creates the global object, and the global scope starts out as that same object.
    ASSERT_NE(GlobalObject, nullptr);
    EXPECT_EQ(GlobalScope, GlobalObject);
    EXPECT_EQ(GlobalObject->generation, 3);

    const std::string silent = guard.Silent();
    // The announcements come out in a fixed order: the loader's two lines first, then the general
    // chunk ahead of the others.
    EXPECT_TRUE(Contains(silent, "LoadGameData()\ninitialise everything!\nProcess Chunk: GEN8   "));
    for (const char* tag : {"OPTN", "TPAG", "TXTR", "GLOB", "STRG"})
        EXPECT_TRUE(Contains(silent, std::string("Process Chunk: ") + tag + "   ")) << tag;
    EXPECT_EQ(guard.Errors(), "");
}

TEST(DataFile, GlobalInitialisationListByteByByte)
{
    CLoadStateGuard guard;
    // "FORM", then "GLOB": a u32 count and that many u32 code indexes.
    const std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 20, 0, 0, 0, 'G', 'L', 'O', 'B', 12, 0, 0, 0,
                                       2,   0,   0,   0,   7,  0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(LoadAndWalk(guard, file)) << guard.Errors();
    ASSERT_EQ(Runner_GlobalInit.count, 2);
    EXPECT_EQ(Runner_GlobalInit.codes[0], 7);
    // Four bytes of 0xFF are stored as an unsigned index but arrive as -1 in the signed list.
    EXPECT_EQ(Runner_GlobalInit.codes[1], -1);

    // Four indexes of four bytes do not fit in the twelve bytes after the
    // count.
    const std::vector<uint8_t> cut = {'F', 'O', 'R', 'M', 24, 0, 0, 0, 'G', 'L', 'O', 'B', 16, 0, 0, 0,
                                      4,   0,   0,   0,   7,  0, 0, 0, 8,   0,   0,   0,   9,  0, 0, 0};
    // The chunk holds 16 bytes while a count of 4 needs 4 + 4 * 4 = 20. The outer size, 8 + 16 =
    // 24, is right, so only the count can be the cause of the refusal.
    EXPECT_FALSE(LoadAndWalk(guard, cut));
}

// Reading the general chunk registers the built-in groups, which name
// themselves on the debug console.
const std::string kGroupLabels =
    "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound..Physics.."
    "Gamepad..Buffers..Networking..Shaders..Ruvo..Fini\n";

TEST(DataFile, UnknownChunkIsReportedAndTheRestStillLoads)
{
    CLoadStateGuard guard;
    CDataFileWriter writer;
    writer.AddChunk("GEN8", GeneralChunk(SGeneralChunkFields()));
    // Placed between two known chunks, so the test can see whether the walk goes on after it.
    writer.AddChunk("ABCD", std::vector<uint8_t>{1, 2, 3, 4});
    SOptionsChunkFields options;
    options.constants = {{"AFTER", "1"}};
    writer.AddChunk("OPTN", OptionsChunk(options));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    ASSERT_TRUE(Code_Load(GameDataImage, GameDataImageSize));
    // The result is false although every known chunk was read: an unknown chunk fails the load as
    // a whole but does not stop the walk, and the constant from the chunk behind it is there.
    EXPECT_FALSE(LoadGameData());
    EXPECT_EQ(WithoutGamepadStart(guard.Debug()), kGroupLabels + "unknown Chunk ABCD:4\n");
    ASSERT_EQ(Options.constantCount, 1);
    EXPECT_STREQ(Options.constantNames[0], "AFTER");
}

TEST(DataFile, ChunksOfSizeZeroArePassedOver)
{
    CLoadStateGuard guard;
    CDataFileWriter writer;
    writer.AddChunk("GEN8", GeneralChunk(SGeneralChunkFields()));
    // Even a tag that no reader knows passes when its size is zero: it is neither reported nor a
    // failure, only announced on the silent console.
    writer.AddChunk("ZZZZ", std::vector<uint8_t>());
    writer.AddChunk("OPTN", std::vector<uint8_t>());
    writer.AddChunk("TXTR", std::vector<uint8_t>());
    ASSERT_TRUE(LoadAndWalk(guard, writer.Build())) << guard.Errors();
    EXPECT_EQ(WithoutGamepadStart(guard.Debug()), kGroupLabels);
    EXPECT_EQ(guard.Errors(), "");
    EXPECT_TRUE(Contains(guard.Silent(), "Process Chunk: ZZZZ   0\n"));
}

// A size word that disagrees with the file is refused by both passes
// before a chunk is read, with both sizes.
TEST(DataFile, AnImageWithAWrongSizeWordIsRefused)
{
    CLoadStateGuard guard;
    std::vector<uint8_t> file = GameWriter().Build();
    // Flips the lowest bit of the stored size. The word holds the file size less 8, and taking off
    // 8 leaves that bit alone, so the size the message names is the real one with the same bit
    // flipped: 1000 bytes would be reported as 1001.
    file[4] ^= 1;
    guard.UseImage(file);
    const std::string said = "cannot be loaded: the file holds " + std::to_string(file.size()) +
                             " bytes but its header says " + std::to_string(file.size() ^ 1) + ":";
    EXPECT_FALSE(Code_Load(GameDataImage, GameDataImageSize));
    EXPECT_TRUE(Contains(guard.Errors(), said)) << guard.Errors();
    // Called although the first pass has failed, to show that the walk makes the check for itself.
    // The empty project name and constant list prove that it stopped before the first chunk.
    EXPECT_FALSE(LoadGameData());
    EXPECT_EQ(GeneralInfo.projectName, nullptr);
    EXPECT_EQ(Options.constantCount, 0);
    EXPECT_FALSE(Contains(guard.Silent(), "Process Chunk"));
}

// The container and general chunk as Python's struct reads them, against
// what the loader took from the same bytes.
TEST(DataFile, ContainerMatchesAnOutsideReader)
{
    CLoadStateGuard guard;
    const std::vector<uint8_t> file = GameWriter().Build();
    ASSERT_TRUE(LoadAndWalk(guard, file));
    // Prints two lines: the tags with their sizes, then the fields of the general chunk. Text is
    // stored as an offset from the start of the file and ends at a zero byte. The speed lies
    // behind the room order, so its place depends on the count: with three rooms it is 0xAC + 12 =
    // 0xB8.
    const std::string script = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'FORM' and struct.unpack_from('<I', data, 4)[0] == len(data) - 8
at, tags = 8, []
while at < len(data):
    tag, size = data[at:at+4].decode(), struct.unpack_from('<I', data, at + 4)[0]
    tags.append('%s:%d' % (tag, size))
    if tag == 'GEN8':
        g = at + 8
        text = lambda off: data[off:data.index(b'\0', off)].decode()
        width, height = struct.unpack_from('<II', data, g + 0x3C)
        count = struct.unpack_from('<I', data, g + 0x80)[0]
        rooms = struct.unpack_from('<%di' % count, data, g + 0x84)
        speed = struct.unpack_from('<f', data, g + 0xAC + 4 * count)[0]
        general = '%s %s %dx%d %s %g' % (text(struct.unpack_from('<I', data, g + 8)[0]),
            text(struct.unpack_from('<I', data, g + 0x28)[0]), width, height, list(rooms), speed)
    at += 8 + size
print(' '.join(tags))
print(general)
)";
    std::string out;
    // The oracle gets the same bytes as a file, whose path the script finds in sys.argv[1].
    ASSERT_TRUE(Oracle_RunPython(script, std::string(file.begin(), file.end()), &out)) << out;

    std::string tags;
    // Walks the image the loader used, so the tags and sizes come from the runner's own walker and
    // not from the writer.
    CDataImage image(GameDataImage, GameDataImageSize);
    CChunkWalker walker(&image);
    SDataChunkHeader chunk;
    while (walker.Next(&chunk))
        tags += std::string(tags.empty() ? "" : " ") + chunk.name + ":" + std::to_string(chunk.size);
    // Built to look like a Python list, "[0, 2, 1]"; the closing bracket follows where the whole
    // line is put together.
    std::string rooms = "[";
    for (int32_t i = 0; i < GeneralInfo.roomOrderCount; ++i)
        rooms += (i > 0 ? ", " : "") + std::to_string(GeneralInfo.roomOrder[i]);
    char speed[32];
    // The script formats the speed with %g as well, so both sides round in the same way.
    snprintf(speed, sizeof speed, "%g", GeneralInfo.gameSpeed);
    const std::string general = std::string(GeneralInfo.configName) + " " + GeneralInfo.projectName + " " +
                                std::to_string(WindowSize.width) + "x" + std::to_string(WindowSize.height) + " " +
                                rooms + "] " + speed;
    EXPECT_EQ(out, tags + "\n" + general + "\n");
}

// =================================================== damaged data files

// Every damage is refused: the load fails with "Failed to load the game"
// and a line naming the chunk, nothing is read outside the file (the
// sanitizers watch), and the process goes on.
TEST(DataFile, DamagedFilesAreRefused)
{
    struct SCase {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing and get the file as
        // their argument. They find their place with ChunkDataOffset: 4 bytes before a chunk's
        // data is its size word, 8 bytes before it is its tag.
        void (*damage)(std::vector<uint8_t>* file);
        // Only the fixed part of the message is given, since the offsets in it depend on the
        // layout of the file.
        const char* line;
    };
    // Chunks of GameWriter(): 0 GEN8, 1 OPTN, 2 TPAG, 3 TXTR, 4 GLOB, 5 ROOM, 6 STRG.
    const SCase cases[] = {
        {"unknown chunk",
         [](std::vector<uint8_t>* f) { memcpy(f->data() + ChunkDataOffset(*f, 4) - 8, "ABCD", 4); },
         "unknown Chunk ABCD:12\n"},
        {"chunk size past the end",
         [](std::vector<uint8_t>* f) { Set32(f, ChunkDataOffset(*f, 1) - 4, 0x7FFFFFF0); },
         "The chunk OPTN at offset"},
        {"truncated last chunk",
         [](std::vector<uint8_t>* f) {
             // Cutting the file alone would already be refused for its size word. Setting that
             // word to the new length lets the load get as far as the last chunk, which now runs 3
             // bytes past the end.
             f->resize(f->size() - 3);
             Set32(f, 4, uint32_t(f->size() - 8));
         },
         "The chunk STRG at offset"},
        {"header cut short",
         [](std::vector<uint8_t>* f) {
             f->insert(f->end(), {'A', 'B', 'C'});
             Set32(f, 4, uint32_t(f->size() - 8));
         },
         "The chunk ???? at offset"},
        {"global count past the chunk",
         [](std::vector<uint8_t>* f) { Set32(f, ChunkDataOffset(*f, 4), 0x40000001); },
         "The chunk GLOB at offset"},
        {"page count past the chunk",
         [](std::vector<uint8_t>* f) { Set32(f, ChunkDataOffset(*f, 3), 0xFFFFFFFF); },
         "The chunk TXTR at offset"},
        {"page entry past the file",
         [](std::vector<uint8_t>* f) { Set32(f, ChunkDataOffset(*f, 2) + 4, uint32_t(f->size() - 10)); },
         "The chunk TPAG at offset"},
        {"constant name past the file",
         [](std::vector<uint8_t>* f) { Set32(f, ChunkDataOffset(*f, 1) + 0x40, 0xFFFFFF00); },
         "The chunk OPTN at offset"},
        {"constant count past the chunk",
         [](std::vector<uint8_t>* f) { Set32(f, ChunkDataOffset(*f, 1) + 0x3C, 1000); },
         "The chunk OPTN at offset"},
        {"name without its terminator",
         [](std::vector<uint8_t>* f) {
             // The last text of the string chunk loses its terminator, and
             // the project name points at it.
             f->back() = 'x';
             // The last letter stands at size - 2 and the lost terminator was behind it, so a
             // reader that looks for the zero byte meets the end of the file.
             Set32(f, ChunkDataOffset(*f, 0) + 0x28, uint32_t(f->size() - 2));
         },
         "Bad data in the general chunk: the text at offset"},
        {"general chunk cut short",
         [](std::vector<uint8_t>* f) { Set32(f, ChunkDataOffset(*f, 0) - 4, 0x60); },
         "Bad data in the general chunk: "},
        // A file cut short keeps the size word of the whole file.
        {"file cut short by 1 byte", [](std::vector<uint8_t>* f) { f->resize(f->size() - 1); },
         "but its header says "},
        {"file cut short by 10 bytes", [](std::vector<uint8_t>* f) { f->resize(f->size() - 10); },
         "but its header says "},
        {"file cut to half", [](std::vector<uint8_t>* f) { f->resize(f->size() / 2); }, "but its header says "},
        {"file cut inside the first chunk header", [](std::vector<uint8_t>* f) { f->resize(12); },
         "the file holds 12 bytes but its header says "},
        {"file cut to its header", [](std::vector<uint8_t>* f) { f->resize(8); },
         "the file holds 8 bytes but its header says "},
        {"file cut inside its header", [](std::vector<uint8_t>* f) { f->resize(5); },
         "the file holds 5 bytes, fewer than the 8 of its header"},
        {"file grown by a byte", [](std::vector<uint8_t>* f) { f->push_back(0); }, "but its header says "},
    };
    CTempDir dir;
    for (const SCase& c : cases) {
        // Made anew for each row, so that messages and loaded data from one damaged file cannot
        // answer for the next.
        CLoadStateGuard guard;
        std::vector<uint8_t> file = GameWriter().Build();
        // Some values aim at arithmetic that wraps. A global count of 0x40000001 times 4 bytes is
        // 4 in 32 bits, which would seem to fit the 12 bytes of the chunk.
        c.damage(&file);
        WriteFile(dir.File("game.ios"), file);
        EXPECT_EQ(RunRunner(dir, {"-game", dir.File("game.ios")}), 1) << c.name;
        // The reasons do not all go to one console: an unknown chunk is reported on the debug
        // console, so both texts are searched.
        const std::string said = guard.Errors() + guard.Debug();
        EXPECT_TRUE(Contains(said, "Failed to load the game\n")) << c.name << "\n" << said;
        EXPECT_TRUE(Contains(said, c.line)) << c.name << "\n" << said;
    }
}

namespace {

// A general chunk with this room order, and the one room 0 when `withRoom`.
std::vector<uint8_t> RoomGame(const std::vector<int32_t>& order, bool withRoom)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    // The order is written as given and not matched against the rooms, which lets a caller name a
    // room that the file does not hold.
    general.roomOrder = order;
    writer.AddChunk("GEN8", GeneralChunk(general));
    SWrittenRoom room;
    room.name = "room_start";
    // With false the file has no room chunk at all, rather than an empty one.
    if (withRoom) writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    return writer.Build();
}

// A function chunk that binds the built-in place_free, and no general
// chunk, whose reading would have registered it.
std::vector<uint8_t> FunctionsWithoutGeneral()
{
    CChunkBytes functions;
    functions.U32(1);
    functions.StringRef("place_free");
    functions.I32(1);
    functions.I32(8);
    functions.U32(0);
    CDataFileWriter writer;
    writer.AddChunk("FUNC", functions);
    return writer.Build();
}

} // namespace

// Files that can be read whole but hold no game the runner can start, and
// paths that name no file, are refused with a line naming the file and
// what is wrong, before anything fails later on a name or a room the file
// never had. "@" in a message stands for the path.
TEST(DataFile, FilesThatHoldNoGameAreRefused)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240613);
    std::vector<uint8_t> noise(4096);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    std::vector<uint8_t> riff = GameWriter().Build();
    // Only the tag changes and the rest stays a valid game, so the refusal can rest on nothing
    // else.
    memcpy(riff.data(), "RIFF", 4);
    struct SCase {
        const char* name;
        std::vector<uint8_t> file;
        const char* path;  // null: the file above, written as game.ios
        const char* said;
    };
    const SCase cases[] = {
        {"empty file", {}, nullptr, "The data file @ cannot be loaded: the file is empty\n"},
        {"random bytes", noise, nullptr, "The data file @ cannot be loaded: the file starts with \""},
        {"not FORM", riff, nullptr,
         "The data file @ cannot be loaded: the file starts with \"RIFF\" where a game data file starts with "
         "\"FORM\"\n"},
        {"only the header", {'F', 'O', 'R', 'M', 0, 0, 0, 0}, nullptr,
         "The data file @ holds only its 8-byte header and no chunks\n"},
        {"no general chunk", FunctionsWithoutGeneral(), nullptr, "The data file @ has no general chunk (GEN8)"},
        {"no rooms", RoomGame({0}, false), nullptr, "The data file @ has no rooms\n"},
        {"an empty room order", RoomGame({}, true), nullptr,
         "The data file @ has no room to start in: its room order is empty\n"},
        {"a room order past the rooms", RoomGame({3}, true), nullptr,
         "The data file @ has no room to start in: its room order starts with room 3, which it does not hold\n"},
        {"a folder", {}, "", "The game data file @ is not a file: it is a folder\n"},
        {"the null device", {}, "/dev/null", "The game data file @ is not a file: it is a device\n"},
        {"an endless device", {}, "/dev/zero", "The game data file @ is not a file: it is a device\n"},
    };
    for (const SCase& c : cases) {
        CTempDir dir;
        // Three cases: null takes the file written for the row, an empty path stands for the
        // test's folder itself, and anything else is used as it is.
        std::string path = c.path == nullptr ? dir.File("game.ios") : c.path[0] == 0 ? dir.Path() : c.path;
        if (c.path == nullptr) WriteFile(path, c.file);
        CLoadStateGuard guard;
        EXPECT_EQ(RunRunner(dir, {"-game", path}), 1) << c.name;
        std::string said = c.said;
        // Each message holds exactly one "@", so a single replacement is enough. A row without one
        // would make find answer npos and replace throw.
        said.replace(said.find('@'), 1, path);
        const std::string errors = guard.Errors();
        EXPECT_TRUE(Contains(errors, said)) << c.name << "\n" << errors;
        // These lines would mean that the load went on and failed later, on a room or a function;
        // the last check rules out that the game counted as prepared.
        EXPECT_FALSE(Contains(errors, "Unexisting room number")) << c.name;
        EXPECT_FALSE(Contains(errors, "Unable to find function")) << c.name;
        EXPECT_FALSE(Contains(guard.Debug(), "Loaded and prepared")) << c.name;
    }
}

// The same refusals from the program itself, under -headless, where only
// the error console still reaches the terminal.
TEST(DataFile, TheRunnerProgramSaysWhyItRefusesAFile)
{
    const std::vector<uint8_t> whole = GameWriter().Build();
    std::vector<uint8_t> cut = whole;
    // The size word still tells the full length, so the expected message can name both sizes.
    cut.resize(cut.size() - 10);
    struct SCase {
        const char* name;
        std::vector<uint8_t> file;
        const char* path;  // null: the file above, written as game.ios
        // A std::string here, because the first row puts its text together from sizes known only
        // at run time.
        std::string said;
    };
    const SCase cases[] = {
        {"cut short by 10 bytes", cut, nullptr,
         "cannot be loaded: the file holds " + std::to_string(cut.size()) + " bytes but its header says " +
             std::to_string(whole.size()) + ": it is cut short or damaged\n"},
        {"no general chunk", FunctionsWithoutGeneral(), nullptr, "has no general chunk (GEN8)"},
        {"an endless device", {}, "/dev/zero", "the game data file /dev/zero is not a file: it is a device"},
    };
    for (const SCase& c : cases) {
        CTempDir dir;
        const std::string path = c.path == nullptr ? dir.File("game.ios") : c.path;
        if (c.path == nullptr) WriteFile(path, c.file);
        // Runs the runner as a program, so the exit status and the terminal output are checked
        // instead of the consoles' text.
        const SProgramRun run = RunRunnerProgram(dir, {"-game", path, "-headless"});
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, c.said)) << c.name << "\n" << run.output;
        // The general failure line appears only for files that were opened for loading. The device
        // is refused by its kind beforehand, so the line must be missing there.
        EXPECT_EQ(Contains(run.output, "Failed to load the game\n"), c.path == nullptr) << c.name;
        EXPECT_FALSE(Contains(run.output, "Unexisting room number")) << c.name;
        EXPECT_FALSE(Contains(run.output, "Unable to find function")) << c.name;
    }
}

// ===================================================== beside the file

namespace {

// A debug file: "DBGI" with a count and a table, "INST" with two names,
// "SCPT" with a table; `sizeWord` replaces the stored size when not 0.
std::vector<uint8_t> DebugFile(uint32_t sizeWord = 0)
{
    // Each chunk is an 8-byte header and 8 bytes of data, so behind the file's own 8-byte header
    // the data starts at 16, 32 and 48.
    CDataFileWriter writer;
    writer.AddChunk("DBGI", std::vector<uint8_t>{1, 0, 0, 0, 9, 9, 9, 9});
    writer.AddChunk("INST", std::vector<uint8_t>{2, 0, 0, 0, 'a', 0, 'b', 0});
    writer.AddChunk("SCPT", std::vector<uint8_t>{1, 0, 0, 0, 7, 7, 7, 7});
    std::vector<uint8_t> file = writer.Build();
    // Applied after the build, so the chunks stay intact and only the outer size is false.
    if (sizeWord != 0) memcpy(file.data() + 4, &sizeWord, 4);
    return file;
}

} // namespace

TEST(DataFile, ReadsTheFilesBesideTheDataFile)
{
    CTempDir dir;
    WriteFile(dir.File("game.ios"), GameWriter().Build());
    WriteFile(dir.File("game.zqdebug"), DebugFile());
    WriteText(dir.File("options.ini"), "[Mac]\nDisplayName=\"Ini Name\"\nMajorVersion=4\n");
    CLoadStateGuard guard;
    CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
    // Sets the name directly instead of parsing a command line, so RunnerLoadGame is tested by
    // itself.
    GameDataPath = String_Duplicate(dir.File("game.ios").c_str());
    Platform_MarkFoldersStale();
    ASSERT_EQ(RunnerLoadGame(), kRunnerLoadOk) << guard.Errors();

    EXPECT_STREQ(Runner_GameFilePath, dir.File("game.ios").c_str());
    EXPECT_STREQ(Runner_OptionsIniPath, dir.File("options.ini").c_str());
    ASSERT_NE(Runner_OptionsIni, nullptr);
    // The quotation marks around the value in options.ini do not become part of the name.
    EXPECT_STREQ(CaptionText, "Ini Name");
    EXPECT_EQ(IniOptions.majorVersion, 4);
    // Each table is the chunk's data + 4; chunks start at 16, 32 and 48.
    EXPECT_EQ(Runner_DebugFile.lineTables, 20u);
    // The count is read from the first word of the chunk, and the names start right behind it at
    // 32 + 4 = 36.
    EXPECT_EQ(Runner_DebugFile.instanceNameCount, 2u);
    EXPECT_EQ(Runner_DebugFile.instanceNames, 36u);
    EXPECT_EQ(Runner_DebugFile.sourceOffsets, 52u);
    EXPECT_EQ(GameDataImageSize, uint32_t(GameWriter().Build().size()));
    EXPECT_STREQ(Runner_FirstGamePath, dir.File("game.ios").c_str());

    const std::string silent = guard.Silent();
    EXPECT_TRUE(Contains(silent, "RunnerLoadGame: " + dir.File("game.ios") + "\n"));
    EXPECT_TRUE(Contains(silent, "Checking if INIFile exists at " + dir.File("options.ini") + "\n"));
    EXPECT_TRUE(Contains(silent, "INIFile " + dir.File("options.ini") + " Exists, loading....\n"));
    EXPECT_TRUE(Contains(silent, "Process Chunk: INST   8\n"));
    EXPECT_TRUE(Contains(silent, "IFF wad found\n"));
    // These options are not left to the guard: without the reset the version 4 read here would
    // still be set in the next test.
    MemoryManager_Free(IniOptions.copyright);
    IniOptions = {};
}

TEST(DataFile, ADebugFileOfTheWrongSizeIsIgnored)
{
    struct SCase {
        const char* name;
        std::vector<uint8_t> debug;
    };
    // The last chunk loses two bytes and the outer size is then corrected, so only the check of
    // the chunk itself can find the damage.
    std::vector<uint8_t> cutChunk = DebugFile();
    cutChunk.resize(cutChunk.size() - 2);
    const uint32_t cutSize = uint32_t(cutChunk.size() - 8);
    memcpy(cutChunk.data() + 4, &cutSize, 4);
    // The correct word is the size less 8, so the size less 7 is exactly one too large.
    const SCase cases[] = {
        {"stored size one too large", DebugFile(uint32_t(DebugFile().size() - 7))},
        {"last chunk cut short", cutChunk},
    };
    for (const SCase& c : cases) {
        CTempDir dir;
        WriteFile(dir.File("game.ios"), GameWriter().Build());
        WriteFile(dir.File("game.zqdebug"), c.debug);
        CLoadStateGuard guard;
        CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
        GameDataPath = String_Duplicate(dir.File("game.ios").c_str());
        Platform_MarkFoldersStale();
        // The debug file is optional: a bad one must not keep the game from loading.
        ASSERT_EQ(RunnerLoadGame(), kRunnerLoadOk) << c.name;
        // All three offsets stay zero, even in the second row, where the first two chunks are
        // whole. A damaged debug file is dropped entirely and not used in part.
        EXPECT_EQ(Runner_DebugFile.lineTables, 0u) << c.name;
        EXPECT_EQ(Runner_DebugFile.instanceNames, 0u) << c.name;
        EXPECT_EQ(Runner_DebugFile.sourceOffsets, 0u) << c.name;
        EXPECT_NE(GameDataImage, nullptr) << c.name;
    }
}

// A name of one character is a name (one in the working folder, where
// there is no such file). The error window's text is cut to its 1023
// characters: the message's 23 and the name's first 1000.
TEST(DataFile, MissingGameFiles)
{
    struct SCase {
        const char* name;
        std::string path;  // in the test's folder unless bare; empty: none named
        bool bare;
        bool chained;
        std::string said;
    };
    // Longer than the 1000 characters of a name that fit in the error window, so this row is cut.
    const std::string longName(1100, 'n');
    const SCase cases[] = {
        {"no name", "", false, false, "No game data file was named: start the runner with -game FILE\n"},
        {"missing file", "missing.ios", false, false, "Unable to find game!!: "},
        {"missing file of a chained game", "missing.ios", false, true, "Unable to find game!!: "},
        {"one-character name", "m", true, false, "Unable to find game!!: "},
        {"long name", longName, false, false, "Unable to find game!!: "},
    };
    for (const SCase& c : cases) {
        CTempDir dir;
        CLoadStateGuard guard;
        CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
        const std::string path = c.path.empty() || c.bare ? c.path : dir.File(c.path);
        if (!c.path.empty()) GameDataPath = String_Duplicate(path.c_str());
        Platform_MarkFoldersStale();
        // Set in each row before the load, since the outcome checked at the end of the loop
        // depends on it.
        Run_ChainedGame = c.chained;
        EXPECT_EQ(RunnerLoadGame(), kRunnerLoadNoGame) << c.name;
        EXPECT_TRUE(Contains(guard.Errors(), c.said)) << c.name << guard.Errors();
        if (!c.path.empty()) {
            // The console puts "Loomcraft: ", 11 characters, before the window's text, so the cut
            // falls at 11 + 1023. Shorter texts are left whole by substr.
            const std::string window = ("Loomcraft: " + c.said + path).substr(0, 11 + 1023) + "\n";
            EXPECT_TRUE(Contains(guard.Errors(), window)) << c.name << guard.Errors();
        }
        // The file system's own failure line is checked only for names under 255 characters, which
        // leaves out the long one.
        if (!c.path.empty() && c.path.size() < 255) {
            EXPECT_TRUE(Contains(guard.Errors(), "FAILED to load File ")) << c.name;
            EXPECT_TRUE(Contains(guard.Errors(), path)) << c.name;
        }
        // When a chained game is missing, the end of the game is requested; at a first start no
        // room change is left pending.
        EXPECT_EQ(Run_PendingRoom, c.chained ? kRoomChangeEndGame : kRoomChangeNone) << c.name;
        EXPECT_EQ(GameDataImage, nullptr) << c.name;
    }
}

// ============================================================ preparing

TEST(DataFile, PrepareAnnouncesEveryStep)
{
    CLoadStateGuard guard;
    // No data file is loaded here: every step has to succeed with nothing to prepare, and the
    // exact text fixes both the order of the steps and their wording.
    ASSERT_TRUE(PrepareGame()) << guard.Errors();
    EXPECT_EQ(guard.Silent(), "Extension_Prepare() \nCode_Constant_Prepare() \nScript_Prepare() \n"
                              "TimeLine_Prepare() \nObject_Prepare() \nRoom_Prepare() \nSound_Prepare() \n"
                              "InitGraphics() \nFinished PrepareGame() \n");
}

TEST(DataFile, AFailingStepStopsThePreparation)
{
    struct SCase {
        int step;
        const char* message;
    };
    const SCase cases[] = {
        {0, "Failed to prepare extension packages.\n"},
        {2, "Failed to compile the scripts.\n"},
        {3, "Failed to compile the actions in the time lines.\n"},
        {5, "Failed to compile the actions in the objects.\n"},
        {6, "Failed to prepare the sounds.\n"},
    };
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        CPanelAnswersScope answers("error: ok\n");
        // The table of steps is shared by the whole process, so the entry is saved and put back
        // right after the call, before any check of the messages.
        const SPrepareStep kept = Runner_PrepareSteps[c.step];
        // Replaces only the function and keeps the announcement, so the step still shows where the
        // preparation got to.
        Runner_PrepareSteps[c.step].prepare = [] { return false; };
        EXPECT_FALSE(PrepareGame()) << c.step;
        Runner_PrepareSteps[c.step] = kept;
        EXPECT_EQ(guard.Errors(), std::string("Loomcraft: ") + c.message) << c.step;
        const std::string silent = guard.Silent();
        // The silent console must end with the announcement of the failing step. That shows two
        // things: a step is announced before it runs, and no later step was started.
        EXPECT_EQ(silent.substr(silent.size() - strlen(kept.announcement)), kept.announcement) << c.step;
    }
}

// ========================================================== command line

TEST(DataFile, RunnerLoadsAndPreparesAWrittenFile)
{
    CTempDir dir;
    WriteFile(dir.File("game.ios"), GameWriter().Build());
    CLoadStateGuard guard;
    // "-inawindow" stands behind the file name to show that options after "-game" still act when
    // they come through the program's arguments.
    EXPECT_EQ(RunRunner(dir, {"-game", dir.File("game.ios"), "-inawindow"}), 0) << guard.Errors();
    EXPECT_TRUE(Runner_InAWindow);
    EXPECT_EQ(Options.constantCount, 2);
    // The whole debug text is compared, so an extra line would fail the test too. The file has no
    // object chunk, hence the 0 objects.
    EXPECT_EQ(WithoutGamepadStart(guard.Debug()), kGroupLabels + "Preparing 0 objects:\nLoaded and prepared the game " + dir.File("game.ios") + " (" +
                                 std::to_string(GameWriter().Build().size()) + " bytes)\n");
}

TEST(DataFile, RunnerWithoutADataFileSaysWhichFileAndFails)
{
    CTempDir dir;
    {
        // Each block has a guard of its own, so a message or a file name from one run cannot
        // satisfy the checks of the next.
        CLoadStateGuard guard;
        EXPECT_EQ(RunRunner(dir, {"-game", dir.File("absent.ios")}), 1);
        EXPECT_TRUE(Contains(guard.Errors(), "Unable to find game!!: " + dir.File("absent.ios") + "\n"));
    }
    {
        CLoadStateGuard guard;
        // Without any option no file is looked for, and the message asks for "-game" instead of
        // naming a path.
        EXPECT_EQ(RunRunner(dir, {}), 1);
        EXPECT_TRUE(Contains(guard.Errors(), "No game data file was named"));
    }
    {
        CLoadStateGuard guard;
        // On a command line a quotation mark groups characters and is dropped, so this name could
        // not come through unchanged. The run is refused, and the null path shows that no altered
        // name was taken over.
        EXPECT_EQ(RunRunner(dir, {"-game", "a\"b.ios"}), 1);
        EXPECT_TRUE(Contains(guard.Errors(), "holds a double quotation mark"));
        EXPECT_EQ(GameDataPath, nullptr);
    }
}
