// Where game-given file names land: the save-area and read-only (bundle)
// mappings for names written with either separator, checked row by row and
// against Python's own path reduction, and the readers that take a game's
// name through the mapping.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Support/CSV.h"
#include "Support/IniFile.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Stream.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

std::string MapSave(const std::string& name)
{
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name.c_str());
    return path;
}

std::string MapBundle(const std::string& name)
{
    char path[kLoadSavePathCapacity];
    LoadSave_MapBundlePath(path, name.c_str());
    return path;
}

// The game and save folders pinned for the test, then computed afresh.
class LoadSaveMapping : public ::testing::Test {
protected:
    void Pin(const std::string& game, const std::string& save)
    {
        ASSERT_TRUE(Platform_SetGameDirectory(game.c_str()));
        ASSERT_TRUE(Platform_SetSaveDirectory(save.c_str()));
    }
    void TearDown() override
    {
        Platform_MarkFoldersStale();
        LoadSave_ResetWhitelists();
    }

    CConsoleStateGuard m_consoles;
};

constexpr const char* kGame = "/srv/Game Files/";
constexpr const char* kSave = "/home/player/.local/share/zq/";

TEST_F(LoadSaveMapping, NamesMapBelowTheirFolderOrNowhere)
{
    Pin(kGame, kSave);
    CEnvironmentScope home("HOME", "/home/player");
    ASSERT_TRUE(LoadSave_AddToWhitelist(&LoadSaveReadWhitelist, "/media/usb/Chosen Level.txt", false));
    ASSERT_TRUE(LoadSave_AddToWhitelist(&LoadSaveSaveWhitelist, "/media/usb/Exported.png", false));
    ASSERT_TRUE(LoadSave_AddToWhitelist(&LoadSaveSaveWhitelist, "/cloud/sync", true));
    const std::string game = kGame, save = kSave;
    struct SCase {
        const char* label;
        std::string name;
        std::string saved;   // "" maps nowhere
        std::string bundled;
    };
    const SCase cases[] = {
        {"plain name", "slot.sav", save + "slot.sav", game + "slot.sav"},
        {"capitals and blanks", "My Slot.sav", save + "My Slot.sav", game + "my_slot.sav"},
        {"backslash", "Levels\\World 1.txt", save + "Levels/World 1.txt", game + "levels/world_1.txt"},
        {"mixed separators", "a\\b/c\\d.txt", save + "a/b/c/d.txt", game + "a/b/c/d.txt"},
        {"dot components", "./a/.\\b.txt", save + "a/b.txt", game + "a/b.txt"},
        {"repeated separators", "a//b\\\\\\c", save + "a/b/c", game + "a/b/c"},
        {"trailing separator", "a\\", save + "a", game + "a"},
        {"trailing ..", "sub/file\\..", save + "sub", game + "sub"},
        {"climbing out and back in", "..\\Game Files\\x.sav", save + "x.sav", game + "x.sav"},
        {"the game folder itself", "sub\\..", "", ""},
        {"exactly ..", "..", "", ""},
        {"backslash climb", "..\\..\\escape.sav", "", ""},
        {"deep backslash climb", "a\\..\\..\\..\\..\\etc\\passwd", "", ""},
        {"mixed climb", "a/..\\../escape", "", ""},
        {"empty name", "", "", ""},
        {"absolute elsewhere", "/etc/passwd", "", ""},
        {"absolute with backslashes", "\\etc\\passwd", "", ""},
        {"absolute in the game folder", game + "Data\\File.txt", save + "Data/File.txt", game + "data/file.txt"},
        {"absolute in the save area", save + "inner/x.sav", save + "inner/x.sav", ""},
        {"climbing out of the save area", save + "..\\..\\x", "", ""},
        {"longer than a path", std::string(3000, 'a'), "", ""},
        {"just fits", std::string(2047 - save.size(), 'a'), save + std::string(2047 - save.size(), 'a'),
         game + std::string(2047 - save.size(), 'a')},
        {"one byte too long", std::string(2048 - save.size(), 'a'), "", game + std::string(2048 - save.size(), 'a')},
        {"home folder", "~", "", ""},
        {"save area from home", "~/.local/share/zq\\x.sav", save + "x.sav", ""},
        {"home climb", "~\\..\\..\\etc", "", ""},
        {"file chosen to open", "/media/usb/Chosen Level.txt", "", "/media/usb/Chosen Level.txt"},
        {"chosen file, other case", "/MEDIA/usb/chosen level.txt", "", ""},
        {"chosen file, other case of its name", "/media/usb/chosen level.txt", "", ""},
        {"saved file, other case", "/media/usb/exported.png", "", ""},
        {"beside the chosen file", "/media/usb/Other.txt", "", ""},
        {"file chosen to save", "/media/usb\\Exported.png", "/media/usb/Exported.png", ""},
        {"inside a whitelisted folder", "/cloud/sync/a\\b.sav", "/cloud/sync/a/b.sav", ""},
        {"climbing out of a whitelisted folder", "/cloud/sync/..\\x.sav", "", ""},
        {"beside a whitelisted folder", "/cloud/synced/x.sav", "", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MapSave(c.name), c.saved);
        EXPECT_EQ(MapBundle(c.name), c.bundled);
    }
    char path[kLoadSavePathCapacity] = "left";
    LoadSave_MapSavePath(path, nullptr);
    EXPECT_STREQ(path, "");
}

// Python's posixpath reduction of the same names, with every "\" taken as
// "/" first: a mapped name lies below its folder exactly when the reduced
// path does.
constexpr const char* kReduceNames = R"(
import posixpath, sys
game, save, *names = open(sys.argv[1]).read().split("\n")
for name in names:
    path = posixpath.normpath(posixpath.join(game, name.replace("\\", "/")))
    path = "/" + path.lstrip("/")
    if path.startswith(game):
        tail = path[len(game):]
        print(save + tail + "|" + game + tail.lower().replace(" ", "_"))
    elif path.startswith(save):
        print(path + "|")
    else:
        print("|")
)";

TEST_F(LoadSaveMapping, RandomNamesAgreeWithPythonsReduction)
{
    Pin(kGame, kSave);
    const char* pieces[] = {"a", "B c", "..", ".", "/", "\\", "\\\\", "Game Files", "srv", "..\\..", "x.sav"};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1), count(1, 9);
    std::vector<std::string> names;
    std::string input = std::string(kGame) + "\n" + kSave;
    for (int i = 0; i < 3000; ++i) {
        std::string name = i % 7 == 0 ? "/srv/" : "";
        for (int n = count(random); n > 0; --n) name += pieces[pick(random)];
        names.push_back(name);
        input += "\n" + name;
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kReduceNames, input, &out)) << out;
    std::istringstream lines(out);
    std::string line;
    for (const std::string& name : names) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(MapSave(name) + "|" + MapBundle(name), line) << name;
    }
}

// ----------------------------------------------------- readers of names ---

// A file the game may read (below the game folder) and one it must not
// (two folders above it), each readable by every reader: an INI text that
// also reads as one CSV field and as stream bytes.
class LoadSaveReaders : public LoadSaveMapping {
protected:
    void SetUp() override
    {
        const std::string game = m_root.File("one/two/game");
        ASSERT_TRUE(std::filesystem::create_directories(game + "/sub"));
        ASSERT_TRUE(std::filesystem::create_directories(m_root.File("save")));
        Pin(game, m_root.File("save"));
        Write(game + "/sub/inside.ini", "[s]\nk=inside\n");
        Write(m_root.File("one/outside.ini"), "[s]\nk=outside\n");
    }

    static void Write(const std::string& path, const std::string& text)
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }

    CTempDir m_root;
};

// The key line each reader found in the named file, "" when it read
// nothing.
std::string ReadByIni(const char* name)
{
    IniFile ini(name, true);
    const IniKey* key = ini.FindKey("s", "k");
    return key != nullptr ? std::string("k=") + key->value : "";
}

std::string ReadByStream(const char* name)
{
    CStream stream;
    if (!stream.LoadFromFile(name, 0)) return "";
    const std::string bytes(static_cast<const char*>(stream.GetMemory()), size_t(stream.GetSize()));
    return bytes.substr(4, bytes.size() - 5);
}

std::string ReadByCsv(const char* name)
{
    const int32_t index = CSV_Load(name);
    if (index < 0) return "";
    int32_t length = 0;
    CDS_Grid** grids = DS_GetGridTable(&length);
    const std::string line = ScriptValue_GetText(&grids[index]->cells[grids[index]->width]);
    delete grids[index];
    grids[index] = nullptr;
    return line;
}

TEST_F(LoadSaveReaders, EveryReaderKeepsToTheGameFolder)
{
    struct SReader {
        const char* label;
        std::string (*read)(const char* name);
    };
    const SReader readers[] = {{"IniFile", ReadByIni}, {"CStream::LoadFromFile", ReadByStream}, {"CSV_Load", ReadByCsv}};
    struct SCase {
        const char* name;
        const char* expected;
    };
    const SCase cases[] = {
        {"Sub\\Inside.ini", "k=inside"},
        {"sub/../sub\\inside.ini", "k=inside"},
        {"..\\..\\outside.ini", ""},
        {"sub\\..\\..\\..\\outside.ini", ""},
    };
    for (const SReader& reader : readers) {
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(reader.label) + " " + c.name);
            EXPECT_EQ(reader.read(c.name), c.expected);
        }
    }
}

}  // namespace

namespace {

// A name whose place is a folder reads as nothing, with a message: before,
// the read handed out a zero-filled block as the file's contents.
TEST_F(LoadSaveReaders, AFolderIsNoFile)
{
    ASSERT_TRUE(std::filesystem::create_directories(m_root.File("save/slot.sav")));
    TErrStreamConsole errors;
    ErrorConsole = &errors;
    int32_t length = -7;
    EXPECT_EQ(LoadSave_ReadSaveFile("slot.sav", &length), nullptr);
    EXPECT_EQ(LoadSave_ReadBundleFile("sub", &length), nullptr);
    EXPECT_EQ(length, -7);
    EXPECT_NE(std::string(errors.Text()).find("not a file"), std::string::npos) << errors.Text();
}

}  // namespace

namespace {

// The runner started from a shell in a folder above the game folder: names
// below that folder are read where they lie, but only inside the game
// folder; a name given as it stands is read only from the places a read
// may look. Before, a path below the shell's folder read from anywhere
// there, and LoadSave_ReadFile read any existing name as given.
TEST_F(LoadSaveReaders, ReadsKeepToTheGameFolderFromAShellAbove)
{
    CWorkingDirectoryScope shell(m_root.Path());
    const std::string game = m_root.File("one/two/game/");
    struct SCase {
        const char* label;
        std::string name;
        std::string bundled;  // "" maps nowhere
        const char* read;     // LoadSave_ReadFile's INI key, "" for nothing
    };
    const SCase cases[] = {
        {"plain name", "Sub/Inside.ini", game + "sub/inside.ini", "k=inside"},
        {"absolute, in the game folder", game + "Sub/Inside.ini", game + "sub/inside.ini", "k=inside"},
        {"climbing to the shell's folder", "..\\..\\outside.ini", "", ""},
        {"absolute, below the shell's folder", m_root.File("one/outside.ini"), "", ""},
        {"relative to the shell's folder", "one/outside.ini", game + "one/outside.ini", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MapBundle(c.name), c.bundled);
        int32_t length = 0;
        uint8_t* bytes = LoadSave_ReadFile(c.name.c_str(), &length);
        const std::string text = bytes != nullptr ? std::string(reinterpret_cast<char*>(bytes), size_t(length)) : "";
        MemoryManager_Free(bytes);
        EXPECT_EQ(text.empty() ? "" : text.substr(4, text.size() - 5), c.read);
    }
}

TEST_F(LoadSaveReaders, AnEmptyFileReadsAsOneZeroByte)
{
    Write(m_root.File("save/empty.sav"), "");
    int32_t length = -1;
    uint8_t* bytes = LoadSave_ReadSaveFile("empty.sav", &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(bytes[0], 0);
    MemoryManager_Free(bytes);
}

// A file larger than any one read returns, byte for byte; a missing one
// reads as nothing, with the system's reason, and the length left alone.
TEST_F(LoadSaveReaders, AWholeFileReadsByteForByteAndAMissingOneNotAtAll)
{
    std::string content(300000, '\0');
    uint32_t seed = 12345;
    for (char& c : content) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    Write(m_root.File("save/big.sav"), content);
    int32_t length = -1;
    uint8_t* bytes = LoadSave_ReadSaveFile("big.sav", &length);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(length, int32_t(content.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), content.size()), content);
    MemoryManager_Free(bytes);

    TErrStreamConsole errors;
    ErrorConsole = &errors;
    length = -7;
    EXPECT_EQ(LoadSave_ReadSaveFile("missing.sav", &length), nullptr);
    EXPECT_EQ(length, -7);
    EXPECT_NE(std::string(errors.Text()).find("missing.sav : No such file or directory"), std::string::npos)
        << errors.Text();
}

// A save that the file system refuses part way (here a file-size limit,
// set in a child process so the test process keeps its own) answers false
// with a message, and the file that was there stays whole. Before, the old
// file was cut at the open and the short write answered true.
TEST_F(LoadSaveReaders, ASaveCutShortLeavesTheOldFileWhole)
{
    const std::string old(100, 'o');
    Write(m_root.File("save/slot.sav"), old);
    const std::vector<char> fresh(1 << 16, 'n');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        TErrStreamConsole errors;
        ErrorConsole = &errors;
        const bool saved = LoadSave_WriteSaveFile("slot.sav", fresh.data(), int64_t(fresh.size()));
        const bool told = strstr(errors.Text(), "_WriteFile") != nullptr;
        _exit(saved ? 1 : told ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save answered true; 2: no message";
    EXPECT_EQ(ReadWholeFile(m_root.File("save/slot.sav")), old);
    const auto entries = std::distance(std::filesystem::directory_iterator(m_root.File("save")),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1) << "no temporary file is left";
}

}  // namespace
