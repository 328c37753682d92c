// INI texts: the parser over the format's corners, laid out by hand and
// checked against Python's configparser where the two agree; the writer's
// order, quoting and refusals, read back through the parser; and writing
// to the save area.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"
#include "Support/IniFile.h"
#include "Support/LoadSave.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"

namespace {

struct SIniDeleter {
    void operator()(IniFile* ini) const { delete ini; }
};
using IniPtr = std::unique_ptr<IniFile, SIniDeleter>;

IniPtr Parse(const std::string& text)
{
    return IniPtr(IniFile::FromText(text.c_str()));
}

// The text WriteOut renders.
std::string Written(IniFile& ini)
{
    char* text = ini.WriteOut();
    EXPECT_NE(text, nullptr);
    const std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

// Every section and key in list order (newest first), one "[name]" or
// "key=value" line each: shows order and duplicates, not just lookups.
std::string Listing(const IniFile& ini)
{
    std::string out;
    for (const IniSection* s = ini.FirstSection(); s != nullptr; s = s->next) {
        out += "[" + std::string(s->name) + "]\n";
        for (const IniKey* k = s->firstKey; k != nullptr; k = k->next)
            out += std::string(k->name) + "=" + k->value + "\n";
    }
    return out;
}

// ------------------------------------------------------------- parsing

TEST(IniFileParse, FormatCorners)
{
    struct SLookup {
        const char* section;
        const char* key;
        const char* value;  // null: absent
    };
    struct SCase {
        const char* label;
        const char* text;
        std::vector<SLookup> lookups;
    };
    const SCase cases[] = {
        {"keys before the first header are ignored", "a=1\nb=2\n[s]\nc=3\n", {{"s", "a", nullptr}, {"s", "c", "3"}}},
        {"a header keeps its blanks", "[ Main ]\nk=v\n", {{" Main ", "k", "v"}, {"Main", "k", nullptr}}},
        {"blanks and a comment around a value", "[s]\nkey = value ; note\n", {{"s", "key", "value"}}},
        {"a quoted value keeps ';', the rest of the line is ignored", "[s]\nk=\"a;b c\" more words\nj=2\n",
         {{"s", "k", "a;b c"}, {"s", "j", "2"}}},
        {"a single-quoted value runs to the line's end", "[s]\nk='abc\nj=2", {{"s", "k", "abc"}, {"s", "j", "2"}}},
        {"'=' ending its line drops the key", "[s]\nk=\nj=2\n", {{"s", "k", nullptr}, {"s", "j", "2"}}},
        {"'=' then a comment drops the key", "[s]\nk= ; c\nj=2\n", {{"s", "k", nullptr}, {"s", "j", "2"}}},
        {"'=' at the very end keeps the key, empty", "[s]\nk=", {{"s", "k", ""}}},
        {"blanks after a final '=' still give an empty value", "[s]\nk=  \t", {{"s", "k", ""}}},
        {"a line without '=' joins the next lines into one key", "[s]\nno equals\nmore\nk=v\n",
         {{"s", "no equals\nmore\nk", "v"}, {"s", "k", nullptr}}},
        {"no '=' left: the rest is consumed", "[s]\nk=v\ntail", {{"s", "k", "v"}, {"s", "tail", nullptr}}},
        {"CR-only lines: an empty value takes the next line", "[s]\rk=\rv\rj=2\r", {{"s", "k", "v"}, {"s", "j", "2"}}},
        {"CR LF lines", "[s]\r\nk=1\r\nj=2\r\n", {{"s", "k", "1"}, {"s", "j", "2"}}},
        {"a byte-order mark is skipped", "\xEF\xBB\xBF[s]\nk=v\n", {{"s", "k", "v"}}},
        {"comment lines and '#' after a value", "[s]\n; one\n# two\nk=v # three\n", {{"s", "k", "v"}}},
        {"a '[' without ']' ends the parse", "[s]\nk=v\n[broken\nj=2\n", {{"s", "k", "v"}, {"s", "j", nullptr}}},
        {"a repeated key: the one read last wins", "[s]\nk=1\nk=2\n", {{"s", "k", "2"}}},
        {"a repeated section: only the one read last is searched", "[s]\nk=1\n[s]\nj=2\n",
         {{"s", "k", nullptr}, {"s", "j", "2"}}},
        {"names and values are case-sensitive", "[S]\nK=v\n", {{"s", "K", nullptr}, {"S", "k", nullptr}, {"S", "K", "v"}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        IniPtr ini = Parse(c.text);
        ASSERT_NE(ini, nullptr);
        for (const SLookup& l : c.lookups) {
            const char* got = ini->ReadString(l.section, l.key, nullptr);
            if (l.value == nullptr) {
                EXPECT_EQ(got, nullptr) << "[" << l.section << "] " << l.key << " = " << got;
            } else {
                EXPECT_STREQ(got, l.value) << "[" << l.section << "] " << l.key;
            }
        }
    }
}

// The text ends at its first zero byte, also when read from a file.
TEST(IniFileParse, AZeroByteEndsTheText)
{
    CTempDir dir;
    CGameFolderScope folders(dir.Path() + "/", dir.Path() + "/save/");
    const std::string bytes("[s]\nk=a\0b\nj=2\n", 14);
    ASSERT_TRUE(LoadSave_WriteSaveFile("zero.ini", bytes.data(), int64_t(bytes.size())));
    IniFile ini("zero.ini", true);
    EXPECT_STREQ(ini.ReadString("s", "k", nullptr), "a");
    EXPECT_EQ(ini.ReadString("s", "j", nullptr), nullptr);
}

// A plain file, read by configparser (no interpolation, names as written)
// and by us: every section, key and value must agree.
TEST(IniFileParse, PlainFilesReadAsConfigparserReadsThem)
{
    const std::string text =
        "; saved by the game\n"
        "[player]\n"
        "name = Ada Byron\n"
        "score=1200\n"
        "Level = 3\n"
        "\n"
        "# options\n"
        "[options]\n"
        "volume\t= 0.75\n"
        "language = \"en GB\"\n"
        "motto = 'do; or do not'\n"
        "path = C:/Games/Slot 1\n"
        "\r\n"
        "[Empty Section]\r\n"
        "[last]\r\n"
        "x=%(y)s\r\n"
        "MixedCase=Value With Spaces\r\n";
    const std::string script =
        "import sys, configparser, json\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read_string(open(sys.argv[1], encoding='utf-8').read())\n"
        "def unquote(v):\n"
        "    return v[1:-1] if len(v) >= 2 and v[0] in '\"\\'' and v[-1] == v[0] else v\n"
        "for s in c.sections():\n"
        "    print('[' + s + ']')\n"
        "    for k in sorted(c[s]):\n"
        "        print(k + '=' + unquote(c[s][k]))\n";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(script, text, &expected)) << expected;

    IniPtr ini = Parse(text);
    ASSERT_NE(ini, nullptr);
    // Ours in file order (the lists are newest first), keys sorted as the
    // script prints them.
    std::vector<std::string> sections;
    for (const IniSection* s = ini->FirstSection(); s != nullptr; s = s->next) {
        std::map<std::string, std::string> keys;
        for (const IniKey* k = s->firstKey; k != nullptr; k = k->next) keys.emplace(k->name, k->value);
        std::string block = "[" + std::string(s->name) + "]\n";
        for (const auto& [key, value] : keys) block += key + "=" + value + "\n";
        sections.insert(sections.begin(), block);
    }
    std::string got;
    for (const std::string& block : sections) got += block;
    EXPECT_EQ(got, expected);
}

// ------------------------------------------------------------- writing

// Sections and keys are written oldest first, so reading the text back
// rebuilds the same lists; added ones come last.
TEST(IniFileWrite, OldestFirstKeepsOrderAndTheWinner)
{
    IniPtr ini = Parse("[A]\nx=1\ny=2\n[B]\nz=3\nz=4\n");
    ASSERT_NE(ini, nullptr);
    EXPECT_STREQ(ini->ReadString("B", "z", nullptr), "4");
    const std::string first = Written(*ini);
    EXPECT_EQ(first, "[A]\r\nx=\"1\"\r\ny=\"2\"\r\n[B]\r\nz=\"3\"\r\nz=\"4\"\r\n");

    IniPtr again = Parse(first);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Listing(*again), Listing(*ini));
    EXPECT_STREQ(again->ReadString("B", "z", nullptr), "4");
    EXPECT_EQ(Written(*again), first);

    ASSERT_TRUE(again->WriteString("A", "w", "5"));
    ASSERT_TRUE(again->WriteString("C", "v", "6"));
    ASSERT_TRUE(again->WriteString("B", "z", "7"));
    EXPECT_EQ(Written(*again), "[A]\r\nx=\"1\"\r\ny=\"2\"\r\nw=\"5\"\r\n[B]\r\nz=\"3\"\r\nz=\"7\"\r\n[C]\r\nv=\"6\"\r\n");
}

// Each value is written in a form that reads back as itself, or refused
// with a console line when none does; a refused write leaves the INI as it
// was. Names the text cannot carry are refused the same way.
TEST(IniFileWrite, ValuesAndNamesReadBackOrAreRefused)
{
    struct SCase {
        const char* section;
        const char* key;
        const char* value;
        const char* line;  // the key's written line; null: refused
    };
    const SCase cases[] = {
        {"s", "k", "plain", "k=\"plain\""},
        {"s", "k", "", "k=\"\""},
        {"s", "k", "a;b # c", "k=\"a;b # c\""},
        {"s", "k", " padded ", "k=\" padded \""},
        {"s", "k", "say \"hi\"", "k='say \"hi\"'"},
        {"s", "k", "it's \"x\"", "k=it's \"x\""},
        {"s", "k", "\"it's\"", nullptr},
        {"s", "k", "it's \"x\" ", nullptr},
        {"s", "k", "it's; \"x\"", nullptr},
        {"s", "k", "two\nlines", nullptr},
        {"s", "k", "two\rlines", nullptr},
        {"s", "a=b", "v", nullptr},
        {"s", " k", "v", nullptr},
        {"s", "k\t", "v", nullptr},
        {"s", "[k", "v", nullptr},
        {"s", ";k", "v", nullptr},
        {"a]b", "k", "v", nullptr},
        {"s", "k[1]; x", "v", "k[1]; x=\"v\""},
        {"[s", "", "v", "=\"v\""},
    };
    CConsoleStateGuard consoles;
    CRecordingConsole errors;
    ErrorConsole = &errors;
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key + " / " + c.value);
        IniPtr ini = Parse("[s]\nk=old\n");
        ASSERT_NE(ini, nullptr);
        errors.text.clear();
        const bool stored = ini->WriteString(c.section, c.key, c.value);
        const std::string text = Written(*ini);
        if (c.line == nullptr) {
            EXPECT_FALSE(stored);
            EXPECT_FALSE(ini->IsDirty());
            EXPECT_TRUE(errors.Holds("not written")) << errors.text;
            EXPECT_EQ(text, "[s]\r\nk=\"old\"\r\n");
            continue;
        }
        EXPECT_TRUE(stored);
        EXPECT_TRUE(ini->IsDirty());
        EXPECT_EQ(errors.text, "");
        EXPECT_NE(text.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << text;
        IniPtr back = Parse(text);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->ReadString(c.section, c.key, nullptr), c.value);
        EXPECT_EQ(Listing(*back), Listing(*ini));
    }
}

TEST(IniFileWrite, DeletesMarkTheIniChangedOnlyWhenSomethingGoes)
{
    IniPtr ini = Parse("[s]\nk=1\nj=2\n[t]\nx=3\n[s]\nk=4\n");
    ASSERT_NE(ini, nullptr);
    EXPECT_FALSE(ini->DeleteKey("s", "j"));  // only the first [s] is searched
    EXPECT_FALSE(ini->DeleteSection("u"));
    EXPECT_FALSE(ini->DeleteKey("u", "k"));
    EXPECT_FALSE(ini->IsDirty());
    EXPECT_TRUE(ini->DeleteKey("s", "k"));
    EXPECT_TRUE(ini->IsDirty());
    EXPECT_EQ(ini->FindKey("s", "k"), nullptr);
    EXPECT_TRUE(ini->DeleteSection("s"));
    // The older [s] is found now.
    EXPECT_STREQ(ini->ReadString("s", "k", nullptr), "1");
    EXPECT_EQ(Written(*ini), "[s]\r\nk=\"1\"\r\nj=\"2\"\r\n[t]\r\nx=\"3\"\r\n");
}

// ------------------------------------------------------ the save area

class IniFileSaving : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_made);
        ErrorConsole = &m_errors;
    }
    std::string SavePath(const std::string& name) const { return m_root.File("save/" + name); }
    bool MakeFolders() const
    {
        return std::filesystem::create_directories(m_root.File("game")) &&
               std::filesystem::create_directories(m_root.File("cwd"));
    }

    CTempDir m_root;
    bool m_made = MakeFolders();
    CGameFolderScope m_folders{m_root.File("game/"), m_root.File("save/")};
    CWorkingDirectoryScope m_cwd{m_root.File("cwd")};
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
};

// The command channel writes at once and stores nothing; other commands
// write nothing.
TEST_F(IniFileSaving, TheFlushCommandWritesAtOnceAndAddsNoSection)
{
    IniFile ini("slot.ini", true);
    ASSERT_TRUE(ini.WriteString("s", "k", "v"));
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "LATER");
    ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW");
    EXPECT_FALSE(std::filesystem::exists(SavePath("slot.ini")));
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(ReadWholeFile(SavePath("slot.ini")), "[s]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
}

// Folders of the name are made below the save area only, never below the
// process's folder; a clean INI is not written.
TEST_F(IniFileSaving, WritesOnlyWhenChangedAndOnlyIntoTheSaveArea)
{
    IniFile clean("sub/dir/clean.ini", true);
    MemoryManager_Free(clean.WriteOut());
    EXPECT_FALSE(std::filesystem::exists(SavePath("sub/dir/clean.ini")));

    IniFile ini("sub/dir/save.ini", true);
    ASSERT_TRUE(ini.WriteString("s", "k", "1"));
    MemoryManager_Free(ini.WriteOut());
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_EQ(ReadWholeFile(SavePath("sub/dir/save.ini")), "[s]\r\nk=\"1\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_root.File("cwd/sub")));
    EXPECT_FALSE(std::filesystem::exists(m_root.File("game/sub")));
}

// A name that maps nowhere in the save area is not written: the failure is
// logged and the INI stays changed.
TEST_F(IniFileSaving, AFailedWriteIsReportedAndKeepsTheChanges)
{
    IniFile ini("../../outside.ini", true);
    ASSERT_TRUE(ini.WriteString("s", "k", "1"));
    char* text = ini.WriteOut();
    EXPECT_STREQ(text, "[s]\r\nk=\"1\"\r\n");
    MemoryManager_Free(text);
    EXPECT_TRUE(ini.IsDirty());
    EXPECT_TRUE(m_errors.Holds("could not write ../../outside.ini")) << m_errors.text;
    const std::filesystem::path game(m_root.File("game"));
    EXPECT_FALSE(std::filesystem::exists(game.parent_path().parent_path() / "outside.ini"));
}

// A file in the save area is read before the game folder's copy.
TEST_F(IniFileSaving, TheSaveAreaCopyIsReadFirst)
{
    FILE* file = fopen(m_root.File("game/prefs.ini").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("[s]\nk=game\n", file);
    fclose(file);
    EXPECT_STREQ(IniFile("prefs.ini", true).ReadString("s", "k", nullptr), "game");
    ASSERT_TRUE(LoadSave_WriteSaveFile("prefs.ini", "[s]\nk=saved\n", 12));
    EXPECT_STREQ(IniFile("prefs.ini", true).ReadString("s", "k", nullptr), "saved");
    EXPECT_FALSE(IniFile("missing.ini", true).Parse());
}

}  // namespace
