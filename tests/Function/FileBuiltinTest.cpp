// The file built-ins as game code calls them, through the built-in table
// by name, over a game folder and a save area of the test's own: the file
// slots, text reading and writing, the legacy file, names, the file search
// (against Python's glob), zip extraction (a Python zipfile archive), the
// folder built-ins and the registration list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_File.h"
#include "Runner/Loomcraft.h"
#include "Support/LoadSave.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// One argument: a number or a text.
struct SArg {
    // Tells which of the two fields below counts; the other holds a filler. The text is a borrowed
    // pointer, not a copy, so the string behind it has to live until the call is done.
    bool text;
    double real;
    const char* chars;
    // Both constructors are implicit on purpose of use: a braced list such as {"missing.bin", 0.0}
    // turns straight into a vector of SArg. Numbers are written as 0.0 rather than 0, because a
    // literal 0 converts equally well to a double and to a null pointer and would not compile.
    SArg(double r) : text(false), real(r), chars(nullptr) {}
    SArg(const char* t) : text(true), real(0.0), chars(t) {}
};

// A null text comes back as "", so a value without text and one with empty text look the same to
// the tests that compare strings.
std::string Text(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "";
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // An ofstream makes no folders, so the parents come first. The stream is a temporary that
    // closes at the end of its statement, so the bytes are on disk when the function returns;
    // binary mode keeps "\r\n" and other bytes as given.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a fresh root with two sibling folders, "game" and "save", and a built-in table
// holding only what File_InitFunctions registers. Member order matters: m_folders is built from
// paths that m_root hands out, so m_root has to be declared before it and outlive it.
class FileBuiltins : public testing::Test {
protected:
    FileBuiltins() : m_folders(m_root.File("game"), m_root.File("save")) {}

    void SetUp() override
    {
        Runner_ShowErrors = false;
        DebugConsole = &m_debug;
        // The current table is set aside and an empty one put in its place, so registration starts
        // at index 0. The registration test depends on this when it expects exactly 73 entries.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        File_InitFunctions();
    }
    void TearDown() override
    {
        // The reset and the free run while the test's own table is still installed. The saved
        // table goes back last, so that neither of them acts on it.
        File_Reset();
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    ScriptValue Call(const char* name, const std::vector<SArg>& args = {})
    {
        std::vector<ScriptValue> values;
        for (const SArg& arg : args) {
            // Each value starts out as a real; a text argument is then overwritten with its
            // string. The 0.0 that a text SArg carries is therefore never what the built-in sees.
            ScriptValue value = ScriptValue::FromReal(arg.real);
            if (arg.text) ScriptValue_SetString(&value, arg.chars);
            values.push_back(value);
        }
        return Builtin_Call(name, values);
    }
    // Takes the number field without looking at the kind of the value, so a test uses it only
    // where the built-in answers with a number; String is the counterpart for text answers.
    double Real(const char* name, const std::vector<SArg>& args = {}) { return Call(name, args).real; }
    std::string String(const char* name, const std::vector<SArg>& args = {}) { return Text(Call(name, args)); }

    std::string Game(const std::string& name) const { return m_root.File("game/" + name); }
    std::string Save(const std::string& name) const { return m_root.File("save/" + name); }
    // The log grows through the whole test. To show that a message is new, a test notes the length
    // beforehand and searches from there on.
    std::string Errors() const { return m_errors.Logged(); }

    CErrorStateGuard m_errors;
    CRecordingConsole m_debug;
    CTempDir m_root;
    CGameFolderScope m_folders;
    SBuiltinTable m_table{};
};

// ===================================================== registration

TEST_F(FileBuiltins, RegistersTheGroupsNamesInOrder)
{
    struct SName {
        const char* name;
        int32_t count;
    };
    const SName names[] = {
        {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
        {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
        {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
        {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1},
        {"file_text_read_real", 1}, {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1},
        {"file_text_write_string", 2}, {"file_text_write_real", 2}, {"file_text_writeln", 1},
        {"file_open_read", 1}, {"file_open_write", 1}, {"file_open_append", 1}, {"file_close", 0},
        {"file_read_string", 0}, {"file_read_real", 0}, {"file_readln", 0}, {"file_eof", 0},
        {"file_write_string", 1}, {"file_write_real", 1}, {"file_writeln", 0}, {"file_exists", 1},
        {"file_delete", 1}, {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1},
        {"directory_create", 1}, {"directory_destroy", 1}, {"file_find_first", 2}, {"file_find_next", 0},
        {"file_find_close", 0}, {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1},
        {"filename_dir", 1}, {"filename_drive", 1}, {"filename_ext", 1}, {"filename_change_ext", 2},
        {"execute_program", 3}, {"execute_shell", 2}, {"parameter_count", 0}, {"parameter_string", 1},
        {"environment_get_variable", 1}, {"ini_open_from_string", 1}, {"ini_open", 1}, {"ini_close", 0},
        {"ini_read_string", 3}, {"ini_read_real", 3}, {"ini_write_string", 3}, {"ini_write_real", 3},
        {"ini_key_exists", 2}, {"ini_section_exists", 1}, {"ini_key_delete", 2}, {"ini_section_delete", 1},
        {"http_post_string", 2}, {"http_get", 1}, {"http_get_file", 2}, {"http_request", 4},
        {"json_encode", 1}, {"json_decode", 1}, {"zip_unzip", 2}, {"load_csv", 1},
    };
    // Checked with ASSERT because the loop below indexes both lists up to 72; a shorter list would
    // be read past its end.
    ASSERT_EQ(sizeof names / sizeof names[0], 73u);
    ASSERT_EQ(Code_Function_Table.count, 73);
    for (int32_t i = 0; i < 73; ++i) {
        // The outputs start at values that no entry has, so one that is left unset fails the
        // comparison instead of passing by chance.
        const char* name = nullptr;
        int32_t count = -1;
        int32_t flag = -1;
        Code_Function_GetInfo(i, &name, nullptr, &count, &flag);
        SCOPED_TRACE(names[i].name);
        EXPECT_STREQ(name, names[i].name);
        EXPECT_EQ(count, names[i].count);
        EXPECT_EQ(flag, std::string(names[i].name) == "load_csv" ? 1 : 0);
    }
}

// ===================================================== the file slots

TEST_F(FileBuiltins, ThirtyOneFilesOfEachKindAreOpenAtOnce)
{
    // The kinds differ only in their arguments: a binary open also needs a mode, here 1 for
    // writing, which is appended after the file name.
    const struct {
        const char* open;
        const char* close;
        std::vector<SArg> extra;
    } kinds[] = {{"file_bin_open", "file_bin_close", {1.0}}, {"file_text_open_write", "file_text_close", {}}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.open);
        // Slots are numbered from 1 and handed out lowest first, so the i-th open has to answer i.
        // The ASSERT stops at the first gap, since what follows needs all 31 taken.
        for (int32_t i = 1; i <= 31; ++i) {
            const std::string name = "slot" + std::to_string(i);
            std::vector<SArg> args = {SArg(name.c_str())};
            args.insert(args.end(), kind.extra.begin(), kind.extra.end());
            ASSERT_EQ(Real(kind.open, args), double(i));
        }
        std::vector<SArg> args = {SArg("one_more")};
        args.insert(args.end(), kind.extra.begin(), kind.extra.end());
        EXPECT_EQ(Real(kind.open, args), -1.0);
        EXPECT_NE(Errors().find("Cannot open another file (maximum exceeded)."), std::string::npos);
        // A closed slot is the next one taken.
        Call(kind.close, {7.0});
        EXPECT_EQ(Real(kind.open, args), 7.0);
        // Slot 7 now belongs to "one_more" and is closed with the rest. Closing is what puts the
        // files on disk, which is why slot31 is looked for only afterwards.
        for (int32_t i = 1; i <= 31; ++i) Call(kind.close, {double(i)});
        EXPECT_TRUE(std::filesystem::exists(Save("slot31")));
    }
}

TEST_F(FileBuiltins, BinaryFilesReadAndWriteBytesByMode)
{
    // Mode 0 reads and does not create a file. The failed open also keeps no slot, as the next
    // open still gets 1.
    EXPECT_EQ(Real("file_bin_open", {"missing.bin", 0.0}), -1.0);
    EXPECT_TRUE(m_debug.Holds("Error opening binary file missing.bin\n"));

    const double out = Real("file_bin_open", {"data/out.bin", 1.0});
    ASSERT_EQ(out, 1.0);
    // A value above 255 is cut to its low byte: 322 is 256 + 66, so it is stored as 66, "B", and
    // the file ends up as "ABC".
    for (double byte : {65.0, 322.0, 67.0}) Call("file_bin_write_byte", {out, byte});
    EXPECT_EQ(Real("file_bin_size", {out}), 3.0);
    EXPECT_EQ(Real("file_bin_position", {out}), 3.0);
    // The position is 3 in a file of 3 bytes, so there is nothing left to read: the answer is 0
    // and an error is logged. A stored zero byte would give the same 0, so the log is what tells
    // them apart.
    EXPECT_EQ(Real("file_bin_read_byte", {out}), 0.0);
    EXPECT_NE(Errors().find("Error reading byte."), std::string::npos);
    // Nothing reaches the disk before the close.
    EXPECT_FALSE(std::filesystem::exists(Save("data/out.bin")));
    Call("file_bin_close", {out});
    EXPECT_EQ(ReadWholeFile(Save("data/out.bin")), "ABC");

    const double in = Real("file_bin_open", {"data/out.bin", 0.0});
    // Positions count from 0, so position 1 in "ABC" is the "B", 66.
    Call("file_bin_seek", {in, 1.0});
    EXPECT_EQ(Real("file_bin_read_byte", {in}), 66.0);
    Call("file_bin_write_byte", {in, 90.0});  // mode 0 writes nothing
    // A rewrite empties the file and allows writing even in a slot opened with mode 0. Of the two
    // writes of 90, "Z", only the one after it counts, so the old "ABC" is gone and "Z" is all
    // that remains.
    Call("file_bin_rewrite", {in});
    Call("file_bin_write_byte", {in, 90.0});
    Call("file_bin_close", {in});
    EXPECT_EQ(ReadWholeFile(Save("data/out.bin")), "Z");

    // Three numbers without an open file: a slot just closed, 0 below the first slot and 40 above
    // the last one, 31. Each call has to log an error and return. The close message is searched
    // for from the old end of the log, so only a new one counts.
    const std::string before = Errors();
    Call("file_bin_close", {in});
    Call("file_bin_rewrite", {0.0});
    Call("file_bin_seek", {40.0, 0.0});
    EXPECT_NE(Errors().find("Trying to close unopened file.", before.size()), std::string::npos);
    EXPECT_NE(Errors().find("Trying to rewrite unopened file."), std::string::npos);
    EXPECT_NE(Errors().find("File is not opened."), std::string::npos);
}

// ======================================================== text files

TEST_F(FileBuiltins, TextLinesEndingInCrLf)
{
    // The literal is split after the byte order mark because a hex escape takes in all the hex
    // digits that follow, and the "f" of "first" is one. The mark itself is skipped when reading:
    // the first string read is "first" without it.
    WriteFile(Save("lines.txt"), "\xEF\xBB\xBF" "first\r\nsecond 2.5\r\n");
    const double file = Real("file_text_open_read", {"lines.txt"});
    ASSERT_EQ(file, 1.0);
    // Reading a string stops in front of the line end and leaves it there, so eoln is 1 and readln
    // returns just the "\r\n". A reader has to call readln to get to the next line; a second
    // read_string would stay where it is.
    EXPECT_EQ(String("file_text_read_string", {file}), "first");
    EXPECT_EQ(Real("file_text_eoln", {file}), 1.0);
    EXPECT_EQ(String("file_text_readln", {file}), "\r\n");
    EXPECT_EQ(String("file_text_read_string", {file}), "second 2.5");
    EXPECT_EQ(String("file_text_readln", {file}), "\r\n");
    // Once the last line end is consumed the file is at its end, even though no text follows it.
    // Further reads then give "" instead of failing.
    EXPECT_EQ(Real("file_text_eof", {file}), 1.0);
    EXPECT_EQ(String("file_text_readln", {file}), "");
    EXPECT_EQ(String("file_text_read_string", {file}), "");
    Call("file_text_write_string", {file, "x"});
    EXPECT_NE(Errors().find("File not opened for writing."), std::string::npos);
    Call("file_text_close", {file});
    EXPECT_EQ(Real("file_text_eof", {file}), 0.0);
    EXPECT_NE(Errors().find("File is not opened for reading."), std::string::npos);
    // Reading never writes back.
    EXPECT_EQ(ReadWholeFile(Save("lines.txt")), "\xEF\xBB\xBF" "first\r\nsecond 2.5\r\n");
}

TEST_F(FileBuiltins, TextWritesAndNumbers)
{
    const double file = Real("file_text_open_write", {"out.txt"});
    Call("file_text_write_real", {file, 2.5});
    Call("file_text_write_string", {file, "a\nb"});
    Call("file_text_writeln", {file});
    Call("file_text_close", {file});
    // A real is followed by a space, a "\n" inside a string is stored as "\r\n", and writeln adds
    // a "\r\n" of its own. So 2.5, "a\nb" and one writeln become "2.5 a\r\nb\r\n".
    EXPECT_EQ(ReadWholeFile(Save("out.txt")), "2.5 a\r\nb\r\n");

    // The file exists only in the game folder. Appending starts from its content but saves the
    // result to the save area, so the game's own copy stays "old\r\n".
    WriteFile(Game("log.txt"), "old\r\n");
    const double append = Real("file_text_open_append", {"log.txt"});
    Call("file_text_write_string", {append, "new"});
    Call("file_text_close", {append});
    EXPECT_EQ(ReadWholeFile(Save("log.txt")), "old\r\nnew");
    EXPECT_EQ(ReadWholeFile(Game("log.txt")), "old\r\n");

    // Leading blanks are skipped and the exponent is read, giving -150. The next read meets "x",
    // answers 0 and does not consume it, so readln still returns "x\n". The line end comes back as
    // the string had it, without a "\r" added.
    const double numbers = Real("file_text_open_from_string", {"  -1.5e2 x\nnext"});
    EXPECT_EQ(Real("file_text_read_real", {numbers}), -150.0);
    EXPECT_EQ(Real("file_text_read_real", {numbers}), 0.0);
    EXPECT_EQ(String("file_text_readln", {numbers}), "x\n");
    EXPECT_EQ(String("file_text_read_string", {numbers}), "next");
    Call("file_text_close", {numbers});
    // Text opened from a string has no file behind it, so closing it must leave nothing in the
    // save area.
    EXPECT_FALSE(std::filesystem::exists(Save("FileFromString")));

    EXPECT_EQ(Real("file_text_open_from_string", {3.0}), -1.0);
    EXPECT_TRUE(m_debug.Holds("ERROR!!! :: wrong type for filename\n"));
    EXPECT_EQ(Real("file_text_open_read", {"nowhere.txt"}), -1.0);
    EXPECT_TRUE(m_debug.Holds("ERROR!!! :: Failed to open file: nowhere.txt\n"));
    // 32 is the first number past the last slot, 31.
    Call("file_text_close", {32.0});
    EXPECT_NE(Errors().find("Trying to close text file that has not been opened."), std::string::npos);
}

// The legacy file writes to the save area only and reads game files.
TEST_F(FileBuiltins, LegacyFileStaysInsideTheGamesFolders)
{
    CTempDir elsewhere;
    // The working directory is moved to a folder of its own, so a bare name opened without going
    // through the save area would show up there and be caught by the check below.
    CWorkingDirectoryScope cwd(elsewhere.Path());
    Call("file_open_write", {"legacy.txt"});
    Call("file_write_string", {"v="});
    Call("file_write_real", {1.5});
    Call("file_writeln");
    Call("file_close");
    // The legacy file formats differently from the text slots: the real is padded to ten
    // characters with four decimals, so 1.5 becomes four spaces and "1.5000", and the line ends in
    // a plain "\n".
    EXPECT_EQ(ReadWholeFile(Save("legacy.txt")), "v=    1.5000\n");
    EXPECT_FALSE(std::filesystem::exists(elsewhere.File("legacy.txt")));

    const std::string outside = m_root.File("outside.txt");
    WriteFile(outside, "keep");
    // From the save area this name leads to the root above it, where a real file stands. The open
    // is refused and leaves no file open, so the write that follows logs an error and "keep"
    // survives.
    Call("file_open_write", {"../outside.txt"});
    EXPECT_NE(Errors().find("Error opening file for writing."), std::string::npos);
    Call("file_write_string", {"lost"});
    EXPECT_NE(Errors().find("File not opened for writing."), std::string::npos);
    EXPECT_EQ(ReadWholeFile(outside), "keep");

    WriteFile(Game("level.txt"), "12.25 row\r\nsecond\n");
    Call("file_open_read", {"level.txt"});
    // The number ends at the blank, which stays in place and opens the next string, " row". The
    // readln then gives "\n" although the file holds "\r\n", unlike file_text_readln, which
    // returns the "\r" too.
    EXPECT_EQ(Real("file_read_real"), 12.25);
    EXPECT_EQ(String("file_read_string"), " row");
    EXPECT_EQ(String("file_readln"), "\n");
    EXPECT_EQ(Real("file_eof"), 0.0);
    EXPECT_EQ(String("file_readln"), "second\n");
    EXPECT_EQ(Real("file_eof"), 1.0);
    EXPECT_EQ(String("file_readln"), "");
    // Opening a file that is not there closes the one that was open.
    EXPECT_EQ(Errors().find("File not opened for reading."), std::string::npos);
    Call("file_open_read", {"missing.txt"});
    String("file_readln");
    EXPECT_NE(Errors().find("File not opened for reading."), std::string::npos);
    Call("file_close");
    Call("file_open_append", {"legacy.txt"});
    Call("file_write_string", {"more"});
    // Shutdown also closes the legacy file, which has no slot number. "more" follows the earlier
    // line directly because that line already ended in "\n".
    File_CloseAll();
    EXPECT_EQ(ReadWholeFile(Save("legacy.txt")), "v=    1.5000\nmore");
}

// Open files reach the disk at shutdown.
TEST_F(FileBuiltins, CloseAllWritesBackWhatIsOpen)
{
    const double text = Real("file_text_open_write", {"text.txt"});
    const double binary = Real("file_bin_open", {"binary.bin", 2.0});
    Call("file_text_write_string", {text, "kept"});
    Call("file_bin_write_byte", {binary, 33.0});
    File_CloseAll();
    EXPECT_EQ(ReadWholeFile(Save("text.txt")), "kept");
    EXPECT_EQ(ReadWholeFile(Save("binary.bin")), "!");
    // Both kinds start again at slot 1, which shows that closing everything frees the slots as
    // well as writing the contents.
    EXPECT_EQ(Real("file_text_open_write", {"again.txt"}), 1.0);
    EXPECT_EQ(Real("file_bin_open", {"again.bin", 1.0}), 1.0);
}

// ================================================= files and folders

TEST_F(FileBuiltins, FilesAreTestedCopiedRenamedAndDeleted)
{
    WriteFile(Game("source.txt"), "game bytes");
    EXPECT_EQ(Real("file_exists", {"source.txt"}), 1.0);
    // A copy answers 0 for success and -1 for failure, while rename and delete answer 1 and 0. The
    // source may come from the game folder; the copy goes to the save area, and the missing folder
    // "sub" is made on the way.
    EXPECT_EQ(Real("file_copy", {"source.txt", "sub/copy.txt"}), 0.0);
    EXPECT_EQ(ReadWholeFile(Save("sub/copy.txt")), "game bytes");
    // A copy onto itself keeps the file.
    EXPECT_EQ(Real("file_copy", {"sub/copy.txt", "sub/copy.txt"}), 0.0);
    EXPECT_EQ(ReadWholeFile(Save("sub/copy.txt")), "game bytes");
    EXPECT_EQ(Real("file_copy", {"absent.txt", "x.txt"}), -1.0);
    EXPECT_TRUE(m_debug.Holds("Unable to open source file absent.txt\n"));
    EXPECT_EQ(Real("file_copy", {"source.txt", "../escape.txt"}), -1.0);
    EXPECT_TRUE(m_debug.Holds("Unable to open destination file ../escape.txt\n"));

    EXPECT_EQ(Real("file_rename", {"sub/copy.txt", "sub/moved.txt"}), 1.0);
    EXPECT_EQ(ReadWholeFile(Save("sub/moved.txt")), "game bytes");
    EXPECT_EQ(Real("file_delete", {"source.txt"}), 0.0);  // game files stay
    EXPECT_TRUE(std::filesystem::exists(Game("source.txt")));
    EXPECT_EQ(Real("file_delete", {"sub/moved.txt"}), 1.0);
    EXPECT_EQ(Real("file_exists", {"sub/moved.txt"}), 0.0);
    EXPECT_EQ(Real("file_attributes", {"source.txt", 0.0}), 0.0);
}

TEST_F(FileBuiltins, FoldersAndTheSaveAreasOwnFolder)
{
    // Missing parents are made in the same call. The existence checks below look in the game
    // folder as well, which is where "music" is.
    EXPECT_EQ(Real("directory_create", {"a/b"}), 1.0);
    EXPECT_EQ(Real("directory_exists", {"a/b"}), 1.0);
    std::filesystem::create_directories(Game("music"));
    EXPECT_EQ(Real("directory_exists", {"music"}), 1.0);
    EXPECT_EQ(Real("directory_exists", {"none"}), 0.0);
    WriteFile(Save("a/b/file.txt"), "x");
    WriteFile(Save("keep.txt"), "kept");

    // Four ways to name the save area itself: an empty name, the current folder, down into "a" and
    // back up, and out to the root and in again. Each has to be refused with an error, or the
    // player's whole save area would go, keep.txt included.
    for (const char* name : {"", ".", "a/..", "../save"}) {
        SCOPED_TRACE(name);
        // Taken anew for each name, so that an error left by an earlier name cannot satisfy the
        // check.
        const size_t before = Errors().size();
        Call("directory_destroy", {name});
        EXPECT_NE(Errors().find("directory_destroy", before), std::string::npos);
        EXPECT_EQ(ReadWholeFile(Save("keep.txt")), "kept");
    }
    // Removes the folder with all it holds: "a" still contains b/file.txt here.
    Call("directory_destroy", {"a"});
    EXPECT_FALSE(std::filesystem::exists(Save("a")));
    EXPECT_TRUE(std::filesystem::exists(Save("keep.txt")));
}

TEST_F(FileBuiltins, FileNames)
{
    // A bare name is answered with the folder its file is found in, so this file has to exist;
    // "unknown.txt", which does not, gives "".
    WriteFile(Save("saved.txt"), "");
    // The extension starts at the last dot of the whole string, even one in a folder name:
    // "dir.d/file" gives ".d/file". Changing it replaces the text from that dot on, so "png"
    // without a dot turns "a/b.txt" into "a/bpng". A name with no dot gets one added, unless the
    // new extension brings its own or is empty.
    const struct {
        const char* builtin;
        std::vector<SArg> args;
        std::string expected;
    } cases[] = {
        {"filename_name", {"dir/sub\\name.ext"}, "name.ext"},
        {"filename_name", {"plain"}, "plain"},
        {"filename_path", {"dir/sub/name.ext"}, "dir/sub/"},
        {"filename_path", {"saved.txt"}, m_root.Path() + "/save/"},
        {"filename_path", {"unknown.txt"}, ""},
        {"filename_dir", {"dir/sub/name.ext"}, "dir/sub"},
        {"filename_dir", {"saved.txt"}, m_root.Path() + "/save"},
        {"filename_drive", {"dir/a.b"}, "dir/a.b"},
        {"filename_ext", {"dir/a.tar.gz"}, ".gz"},
        {"filename_ext", {"dir.d/file"}, ".d/file"},
        {"filename_ext", {"none"}, ""},
        {"filename_change_ext", {"a/b.txt", ".png"}, "a/b.png"},
        {"filename_change_ext", {"a/b.txt", "png"}, "a/bpng"},
        {"filename_change_ext", {"name", "txt"}, "name.txt"},
        {"filename_change_ext", {"name", ".txt"}, "name.txt"},
        {"filename_change_ext", {"name", ""}, "name"},
        {"parameter_string", {-1.0}, ""},
        {"parameter_string", {99.0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + (c.args[0].text ? c.args[0].chars : ""));
        EXPECT_EQ(String(c.builtin, c.args), c.expected);
    }
    // Programs are not started: the call answers -1 and notes the name on the console.
    EXPECT_EQ(Real("execute_program", {"ls", "-l", 1.0}), -1.0);
    EXPECT_TRUE(m_debug.Holds("Cannot execute ls\n"));
    CEnvironmentScope variable("ENGINE_FILE_TEST", "value");
    EXPECT_EQ(String("environment_get_variable", {"ENGINE_FILE_TEST"}), "value");
    EXPECT_EQ(String("environment_get_variable", {"ENGINE_FILE_TEST_UNSET"}), "");
}

// ========================================================= file search

constexpr const char* kGlobOracle = R"(
import glob, os, sys
save, game, mask = open(sys.argv[1]).read().split("\n")
names = []
for folder in (save, game):
    for path in sorted(glob.glob(os.path.join(folder, mask))):
        name = os.path.basename(path)
        if name not in names:
            names.append(name)
print("\n".join(names), end="")
)";

TEST_F(FileBuiltins, FindFirstListsTheSaveAreaThenTheGameFolder)
{
    // "same.txt" is in both folders and must be listed once, at its place among the save area's
    // names; "other.dat" does not fit the mask.
    for (const char* name : {"b.txt", "same.txt", "z.txt", "other.dat"}) WriteFile(Save(name), "s");
    for (const char* name : {"a.txt", "same.txt", "c.txt"}) WriteFile(Game(name), "g");
    std::string expected;
    // The script reads three lines: the save folder, the game folder and the mask. It sorts within
    // each folder and leaves out names already seen, which is the order the built-in has to match.
    ASSERT_TRUE(Oracle_RunPython(kGlobOracle, m_root.File("save") + "\n" + m_root.File("game") + "\n*.txt", &expected))
        << expected;
    std::string found = String("file_find_first", {"*.txt", 0.0});
    // Starts from the first name and asks for the next until "" marks the end. If nothing was
    // found at first, the loop does not run.
    for (std::string next = found; !next.empty();) {
        next = String("file_find_next");
        if (!next.empty()) found += "\n" + next;
    }
    EXPECT_EQ(found, expected);
    // Spells the order out as well: "z.txt" comes before "a.txt" because folder order outranks the
    // alphabet.
    EXPECT_EQ(found, "b.txt\nsame.txt\nz.txt\na.txt\nc.txt");
    EXPECT_EQ(String("file_find_next"), "");
    Call("file_find_close");
    EXPECT_EQ(String("file_find_next"), "");
    EXPECT_EQ(String("file_find_first", {"*.none", 0.0}), "");
}

// A link planted in the save area that leads out of it: nothing written,
// renamed, removed, made, read or listed through it reaches the outside,
// whether the kernel resolves beneath the save area or the walk does.
TEST_F(FileBuiltins, ALinkInTheSaveAreaLeadsNowhereOutside)
{
    const std::string outside = m_root.File("outside");
    for (const bool openat2 : {true, false}) {
        SCOPED_TRACE(openat2 ? "openat2" : "walk");
        LoadSave_UseOpenAt2(openat2);
        // Both trees are rebuilt for each round, so the second way of resolving paths meets the
        // same starting state as the first.
        std::filesystem::remove_all(outside);
        std::filesystem::remove_all(Save(""));
        WriteFile(outside + "/secret.txt", "secret");
        WriteFile(outside + "/tree/deep/file.txt", "deep");
        WriteFile(Save("inside.txt"), "inside");
        // A relative link target is resolved from the folder the link is in, so "../outside" under
        // the save area means the folder next to it.
        std::filesystem::create_directory_symlink("../outside", Save("link"));

        const double slot = Real("file_text_open_write", {"link/escaped.txt"});
        // The open may be refused or may hand out a slot; the test accepts either. What counts is
        // the state of the outside folder once the slot is closed.
        if (slot >= 0) {
            Call("file_text_write_string", {slot, "out"});
            Call("file_text_close", {slot});
        }
        Call("file_open_write", {"link/legacy.txt"});
        Call("file_write_string", {"out"});
        Call("file_close");
        const double binary = Real("file_bin_open", {"link/escaped.bin", 1.0});
        if (binary >= 0) {
            Call("file_bin_write_byte", {binary, 33.0});
            Call("file_bin_close", {binary});
        }
        Call("directory_destroy", {"link/tree"});
        EXPECT_EQ(Real("file_rename", {"inside.txt", "link/moved.txt"}), 0.0);
        EXPECT_EQ(Real("file_rename", {"link/secret.txt", "taken.txt"}), 0.0);
        EXPECT_EQ(Real("file_delete", {"link/secret.txt"}), 0.0);
        EXPECT_EQ(Real("file_exists", {"link/secret.txt"}), 0.0);
        EXPECT_EQ(Real("file_copy", {"link/secret.txt", "copied.txt"}), -1.0);
        EXPECT_EQ(Real("directory_create", {"link/made"}), 0.0);
        EXPECT_EQ(Real("file_copy", {"inside.txt", "link/made2/copy.txt"}), -1.0);
        EXPECT_EQ(String("file_find_first", {"link/*", 0.0}), "");
        Call("file_find_close");

        std::vector<std::string> left;
        // The whole outside tree is compared with its starting list, so an added file fails the
        // test just as a removed one does. The list is sorted first because directory iteration
        // has no fixed order.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(outside))
            left.push_back(entry.path().lexically_relative(outside).string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"secret.txt", "tree", "tree/deep", "tree/deep/file.txt"}));
        EXPECT_EQ(ReadWholeFile(Save("inside.txt")), "inside");
        EXPECT_FALSE(std::filesystem::exists(Save("taken.txt")));
        EXPECT_FALSE(std::filesystem::exists(Save("copied.txt")));

        // Removing the link itself removes the link, not what it points to.
        Call("directory_destroy", {"link"});
        // is_symlink looks at the link itself, while exists would follow it to the outside folder,
        // which is still there.
        EXPECT_FALSE(std::filesystem::is_symlink(Save("link")));
        EXPECT_EQ(ReadWholeFile(outside + "/tree/deep/file.txt"), "deep");
    }
    // The choice is not tied to the fixture, so it is set back by hand for the tests that follow.
    LoadSave_UseOpenAt2(true);
}

// A search looks into one folder of the save area or the game folder: a
// wildcard in the folder part (".*" would reach "..") or a name climbing
// out finds nothing, while a plain folder part lists that folder.
TEST_F(FileBuiltins, FindFirstStaysInItsFolder)
{
    // "one.txt" has to come first for "*.txt": a leading dot is not matched by "*", and
    // ".hidden.txt" would otherwise sort ahead of it. The mask ".*" does find it, but must not
    // list "." or "..". The last mask shows that a backslash separates folders too.
    WriteFile(Save("sub/one.txt"), "1");
    WriteFile(Save("sub/.hidden.txt"), "h");
    WriteFile(m_root.File("beside.txt"), "b");
    const struct {
        const char* mask;
        const char* first;
    } cases[] = {
        {".*/.*/.*/*", ""}, {".*/*", ""}, {"*/*", ""}, {"../*", ""}, {"../../*", ""},
        {"sub/../../*", ""}, {"sub/*.txt", "one.txt"}, {"sub/.*", ".hidden.txt"}, {"sub\\o*", "one.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        std::string found = String("file_find_first", {c.mask, 0.0});
        EXPECT_EQ(found, c.first);
        // Goes through the rest of the list as well, since beside.txt, which lies above both
        // folders, could turn up after an acceptable first name.
        for (std::string next = found; !next.empty(); next = String("file_find_next"))
            EXPECT_EQ(next.find("beside"), std::string::npos) << next;
        Call("file_find_close");
    }
}

// A FIFO in a file's place is refused at once, not waited on for a writer.
TEST_F(FileBuiltins, AFifoIsNoFileAndDoesNotBlock)
{
    // mkfifo makes no parent folders, so the save area has to be there first.
    std::filesystem::create_directories(Save(""));
    ASSERT_EQ(mkfifo(Save("pipe").c_str(), 0600), 0);
    EXPECT_EQ(Real("file_text_open_read", {"pipe"}), -1.0);
    EXPECT_EQ(Real("file_bin_open", {"pipe", 0.0}), -1.0);
    EXPECT_EQ(Real("file_copy", {"pipe", "copy.txt"}), -1.0);
}

// ============================================================ archives

constexpr const char* kMakeZip = R"(
import sys, zipfile
path = open(sys.argv[1]).read()
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, mode, data in [("../evil.txt", 0o100644, b"escaped"), ("bin/run.sh", 0o100755, b"#!/bin/sh\n")]:
        info = zipfile.ZipInfo(name)
        info.create_system = 3
        info.external_attr = mode << 16
        z.writestr(info, data)
)";

TEST_F(FileBuiltins, ZipUnzipExtractsIntoTheSaveAreaOnly)
{
    // The Python script writes the archive straight into the game folder and does not create that
    // folder.
    std::filesystem::create_directories(Game(""));
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kMakeZip, Game("pack.zip"), &out)) << out;
    // The answer counts both entries, including the one whose name climbs out with "../"; the
    // checks below show that neither folder above "unpacked" receives it.
    EXPECT_EQ(Real("zip_unzip", {"pack.zip", "unpacked"}), 2.0);
    EXPECT_EQ(ReadWholeFile(Save("unpacked/bin/run.sh")), "#!/bin/sh\n");
    struct stat info = {};
    ASSERT_EQ(stat(Save("unpacked/bin/run.sh").c_str(), &info), 0);
    // The archive records mode 0755 for the script, in the upper 16 bits of the entry's
    // attributes. The extracted file has 0644, so the execute permission is not carried over.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_FALSE(std::filesystem::exists(Save("evil.txt")));
    EXPECT_FALSE(std::filesystem::exists(m_root.File("evil.txt")));
    EXPECT_EQ(Real("zip_unzip", {"missing.zip", "unpacked"}), 0.0);
}

TEST_F(FileBuiltins, LoadCsvTakesAFileName)
{
    WriteFile(Save("table.csv"), "a,b\r\n1,2\r\n");
    // 0 is a successful answer here; failures answer -1, and a number in place of the name also
    // logs an error.
    EXPECT_EQ(Real("load_csv", {"table.csv"}), 0.0);
    EXPECT_EQ(Real("load_csv", {"absent.csv"}), -1.0);
    EXPECT_EQ(Real("load_csv", {4.0}), -1.0);
    EXPECT_NE(Errors().find("load_csv - parameter should be a filename"), std::string::npos);
}

}  // namespace
