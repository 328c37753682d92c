// Where game-given file names land: the save-area and read-only (bundle)
// mappings for names written with either separator, checked row by row and
// against Python's own path reduction, and the readers that take a game's
// name through the mapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Base/IniFile.h"
#include "Base/ScriptValue.h"
#include "IO/Mac/LoadSave.h"
#include "Platform/PlatformPaths.h"
#include "Support/CSV.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Stream.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"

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
    void TearDown() override { Platform_MarkFoldersStale(); }

    CConsoleStateGuard m_consoles;
};

constexpr const char* kGame = "/srv/Game Files/";
constexpr const char* kSave = "/home/player/.local/share/zq/";

TEST_F(LoadSaveMapping, NamesMapBelowTheirFolderOrNowhere)
{
    Pin(kGame, kSave);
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
