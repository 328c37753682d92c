// The fopen-like handles: what each mode starts from, what reaches the disk
// at the close, line ends, and reading numbers and bytes at the end of the
// data.
#include <gtest/gtest.h>

#include <string>

#include "IO/LoadSaveFOpen.h"
#include "Support/LoadSave.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

class LoadSaveHandles : public ::testing::Test {
protected:
    LoadSaveHandles() : m_folders(m_root.File("game"), m_root.File("save")) {}

    void WriteSave(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(LoadSave_WriteSaveFile(name.c_str(), bytes.data(), int64_t(bytes.size())));
    }
    std::string SaveFile(const std::string& name) { return ReadWholeFile(m_root.File("save/" + name)); }

    CConsoleStateGuard m_consoles;
    CTempDir m_root;
    CGameFolderScope m_folders;
};

const std::string kBom = "\xEF\xBB\xBF";

TEST_F(LoadSaveHandles, EachModeStartsWhereItShould)
{
    WriteSave("text.txt", kBom + "abc");
    struct SCase {
        const char* name;
        const char* mode;
        bool opens;
        int32_t position;
        const char* onDiskBeforeClose;  // the file while the handle is open
    };
    const SCase cases[] = {
        {"text.txt", "rt", true, 3, nullptr},
        {"text.txt", "rb", true, 0, nullptr},
        {"text.txt", "r", true, 0, nullptr},
        {"text.txt", "r+", true, 0, nullptr},
        {"text.txt", "a", true, 6, nullptr},
        {"text.txt", "ab+", true, 6, nullptr},
        {"text.txt", "wb", true, 0, nullptr},
        {"missing.txt", "r", false, 0, nullptr},
        {"missing.txt", "rt", false, 0, nullptr},
        {"missing.txt", "w", true, 0, nullptr},
        {"missing.txt", "a", true, 0, nullptr},
        {"text.txt", "bt", false, 0, nullptr},
        {"text.txt", "", false, 0, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        LoadSaveHandle* handle = LoadSave_FOpen(c.name, c.mode);
        ASSERT_EQ(handle != nullptr, c.opens);
        if (handle == nullptr) continue;
        EXPECT_EQ(LoadSave_FTell(handle), c.position);
        // Nothing is written before the close, and closing without a
        // change writes back what was read.
        EXPECT_EQ(SaveFile("text.txt"), kBom + "abc");
        EXPECT_TRUE(LoadSave_FClose(handle));
        const bool started = std::string(c.mode).find('w') != std::string::npos;
        EXPECT_EQ(SaveFile("text.txt"), started && std::string(c.name) == "text.txt" ? "" : kBom + "abc");
        if (started) WriteSave("text.txt", kBom + "abc");
        LoadSave_DeleteSaveFile("missing.txt");
    }
}

TEST_F(LoadSaveHandles, WritesReachTheFileAtTheClose)
{
    WriteSave("log.txt", "old\r\n");
    LoadSaveHandle* append = LoadSave_FOpen("log.txt", "a");
    ASSERT_NE(append, nullptr);
    // A lone LF becomes CR LF; a CR LF pair stays; an LF at the start counts.
    EXPECT_EQ(LoadSave_FPutS(append, "\na\nb\r\nc"), 9);
    EXPECT_EQ(LoadSave_FPutS(append, ""), 0);
    EXPECT_EQ(LoadSave_FWrite("xyz", 1, 3, append), 3);
    EXPECT_EQ(SaveFile("log.txt"), "old\r\n");
    EXPECT_TRUE(LoadSave_FClose(append));
    EXPECT_EQ(SaveFile("log.txt"), "old\r\n\r\na\r\nb\r\ncxyz");

    LoadSaveHandle* replace = LoadSave_FOpen("log.txt", "wb");
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(LoadSave_FPutS(replace, "new"), 3);
    EXPECT_EQ(SaveFile("log.txt"), "old\r\n\r\na\r\nb\r\ncxyz");
    EXPECT_TRUE(LoadSave_FClose(replace));
    EXPECT_EQ(SaveFile("log.txt"), "new");
}

TEST_F(LoadSaveHandles, ReadingStopsAtTheEndOfTheData)
{
    WriteSave("numbers.txt", " 12\t-3.5e1\nx 7");
    LoadSaveHandle* handle = LoadSave_FOpen("numbers.txt", "r");
    ASSERT_NE(handle, nullptr);
    double value = 0.0;
    EXPECT_EQ(LoadSave_FReadReal(handle, &value), 2);
    EXPECT_EQ(value, 12.0);
    EXPECT_EQ(LoadSave_FReadReal(handle, &value), 6);
    EXPECT_EQ(value, -35.0);
    EXPECT_TRUE(LoadSave_FEoln(handle));
    // No number: nothing consumed, the value kept.
    EXPECT_EQ(LoadSave_FReadReal(handle, &value), 0);
    EXPECT_EQ(value, -35.0);
    EXPECT_EQ(LoadSave_FGetC(handle), 'x');
    // The last number ends the data: no byte past it is read.
    EXPECT_EQ(LoadSave_FReadReal(handle, &value), 1);
    EXPECT_EQ(value, 7.0);
    EXPECT_TRUE(LoadSave_FEof(handle));
    EXPECT_TRUE(LoadSave_FEoln(handle));
    EXPECT_EQ(LoadSave_FReadReal(handle, &value), 0);
    const int32_t end = LoadSave_FTell(handle);
    EXPECT_EQ(LoadSave_FGetC(handle), -1);
    EXPECT_EQ(LoadSave_FTell(handle), end + 1);
    EXPECT_TRUE(LoadSave_FEof(handle));
    EXPECT_EQ(LoadSave_FSeek(handle, 1, 0), 1);
    EXPECT_EQ(LoadSave_FSeek(handle, 2, 1), 3);
    EXPECT_EQ(LoadSave_FSeek(handle, 0, 7), 3);
    char bytes[4] = {};
    EXPECT_EQ(LoadSave_FRead(bytes, 1, 3, handle), 3);
    EXPECT_EQ(std::string(bytes), "\t-3");
    EXPECT_TRUE(LoadSave_FClose(handle));
    EXPECT_EQ(SaveFile("numbers.txt"), " 12\t-3.5e1\nx 7");
}

// A handle whose write-back fails says so at the close: before, its data
// was lost without a word.
TEST_F(LoadSaveHandles, AFailedWriteBackIsReported)
{
    ASSERT_TRUE(LoadSave_CreateSaveFolder("taken"));
    LoadSaveHandle* handle = LoadSave_FOpen("taken", "w");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(LoadSave_FPutS(handle, "data"), 4);
    TErrStreamConsole errors;
    ErrorConsole = &errors;
    EXPECT_FALSE(LoadSave_FClose(handle));
    EXPECT_NE(std::string(errors.Text()).find("_WriteFile"), std::string::npos) << errors.Text();
}

}  // namespace
