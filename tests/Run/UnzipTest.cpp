// Extracting zip archives built by Python's zipfile: where each entry lands
// (never outside the destination), the permissions it gets, the name
// buffer, the size limits, and the entry queries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Console.h"
#include "Platform/PlatformPaths.h"
#include "Support/Run_Unzip.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"

namespace {

// Writes the zip described by the script's ENTRIES (name, mode, bytes) to
// the path given as input.
constexpr const char* kMakeZip = R"(
import sys, zipfile
ENTRIES = [
    ("../evil", 0o100644, b"escaped"),
    ("/abs", 0o100644, b"absolute"),
    ("a/../../b", 0o100644, b"climbed"),
    ("back\\slash.txt", 0o100644, b"other separator"),
    ("dir/", 0o40777, b""),
    ("setid.sh", 0o107777, b"#!/bin/sh\n"),
    ("nested/deep/file.txt", 0o100600, b"nested text"),
    ("empty.txt", 0o100644, b""),
    ("no-mode.bin", 0, bytes(range(256)) * 40),
    ("Case.txt", 0o100644, b"upper"),
    ("case.txt", 0o100644, b"lower"),
]
path = open(sys.argv[1]).read()
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, mode, data in ENTRIES:
        info = zipfile.ZipInfo(name)
        info.create_system = 3
        info.external_attr = mode << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data)
)";

// Must match the number of ENTRIES in the script. It sizes the name buffers and expectedNames, and
// serves as the first index out of range in EntryQueries.
constexpr int32_t kEntries = 11;

// Game and save folders of their own; the error console collected.
class UnzipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here keeps the test body from running, so nothing is extracted before
        // both folders are set.
        ASSERT_TRUE(Platform_SetGameDirectory(m_game.Path().c_str()));
        ASSERT_TRUE(Platform_SetSaveDirectory(m_save.Path().c_str()));
        ErrorConsole = &m_errors;
    }
    void TearDown() override { Platform_MarkFoldersStale(); }

    std::string MakeZip(const char* script, const std::string& name)
    {
        // The script receives a file whose contents are this path, which is why each one reads
        // sys.argv[1] before opening the archive. EXPECT is used because ASSERT needs a function
        // returning void.
        const std::string path = m_work.File(name);
        std::string out;
        EXPECT_TRUE(Oracle_RunPython(script, path, &out)) << out;
        return path;
    }

    // Every file and folder under the save folder, relative to it.
    std::vector<std::string> SaveTree() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_save.Path()))
            found.push_back(std::filesystem::relative(entry.path(), m_save.Path()).string());
        // Directory iteration has no fixed order, so the list is sorted before it is compared.
        std::sort(found.begin(), found.end());
        return found;
    }

    static uint32_t Mode(const std::string& path)
    {
        struct stat info;
        // The mask drops the file type and keeps the permission, set-id and sticky bits. A failed
        // stat gives a value no masked mode can equal.
        return stat(path.c_str(), &info) == 0 ? uint32_t(info.st_mode) & 07777 : 0xFFFFFFFF;
    }

    // Archives are built in m_work, so they never appear in SaveTree.
    CTempDir m_game, m_save, m_work;
    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;
};

TEST_F(UnzipTest, EntriesLandInsideTheFolderWithNarrowedModes)
{
    const std::string zip = MakeZip(kMakeZip, "mixed.zip");
    constexpr int32_t kStride = 64;
    // The fill character makes it visible which bytes the call wrote; the limit tests below rely
    // on this too.
    std::vector<char> names(kEntries * kStride, 'X');
    EXPECT_EQ(Run_Unzip(zip.c_str(), "out", kEntries, kStride, names.data()), kEntries)
        << "refused entries still count, so slot i stays entry i";

    // Sorted by byte value, so Case.txt comes before case.txt. Both are expected side by side,
    // which needs a file system that tells case apart.
    const std::vector<std::string> expectedTree = {
        "out",          "out/Case.txt",    "out/case.txt",      "out/dir",
        "out/empty.txt", "out/nested",     "out/nested/deep",   "out/nested/deep/file.txt",
        "out/no-mode.bin", "out/setid.sh",
    };
    EXPECT_EQ(SaveTree(), expectedTree);
    // SaveTree only sees the save folder, so places outside it are checked separately.
    EXPECT_FALSE(std::filesystem::exists(m_game.Path() + "/evil"));
    EXPECT_FALSE(std::filesystem::exists("/abs"));

    const std::string out = m_save.Path() + "/out/";
    EXPECT_EQ(ReadWholeFile(out + "nested/deep/file.txt"), "nested text");
    EXPECT_EQ(ReadWholeFile(out + "no-mode.bin").size(), 256u * 40u);
    EXPECT_EQ(ReadWholeFile(out + "Case.txt"), "upper") << "each entry is read by its own index";
    EXPECT_EQ(ReadWholeFile(out + "case.txt"), "lower");
    EXPECT_TRUE(std::filesystem::is_regular_file(out + "empty.txt"));
    // The archive asks for 07777 here. The 0600 file below keeps its mode, so bits are taken away
    // but not added, and the folder goes from 0777 to 0755.
    EXPECT_EQ(Mode(out + "setid.sh"), 0644u) << "no set-id, sticky or execute bits";
    EXPECT_EQ(Mode(out + "nested/deep/file.txt"), 0600u);
    EXPECT_EQ(Mode(out + "dir"), 0755u);

    // Refused entries leave an empty string in their slot. Other names carry the target folder in
    // front, and a folder entry keeps its closing slash.
    const char* expectedNames[kEntries] = {
        "", "", "", "", "out/dir/", "out/setid.sh", "out/nested/deep/file.txt", "out/empty.txt",
        "out/no-mode.bin", "out/Case.txt", "out/case.txt",
    };
    for (int32_t i = 0; i < kEntries; ++i)
        EXPECT_STREQ(names.data() + i * kStride, expectedNames[i]) << "slot " << i;

    const std::string logged = m_errors.Text();
    // The colon after the name makes the search fail if the logged name was cut short or altered.
    for (const char* refused : {"../evil", "/abs", "a/../../b", "back\\slash.txt"})
        EXPECT_NE(logged.find(std::string("UNZIP: Refusing entry ") + refused + ":"), std::string::npos) << logged;
}

// The target folder is a game-given name like any other: written with
// backslashes it lands below the save folder, and no spelling of it climbs
// out. The save folder lies two levels down, so a climb would still land
// where the test can see it.
TEST_F(UnzipTest, TargetFolderStaysInTheSaveArea)
{
    const std::string zip = MakeZip(R"(
import sys, zipfile
with zipfile.ZipFile(open(sys.argv[1]).read(), "w") as z:
    z.writestr("f.txt", b"entry")
)",
                                    "one.zip");
    // The game folder's own last component, used below to build a name that leaves the folder and
    // comes straight back into it.
    const std::string gameName = std::filesystem::path(m_game.Path()).filename().string();
    const std::vector<std::string> inside = {"area", "area/inner", "area/inner/x", "area/inner/x/y",
                                             "area/inner/x/y/f.txt"};
    struct SCase {
        std::string folder;
        std::vector<std::string> tree;  // below the test's root
    };
    // Besides plain backslashes, the accepted cases mix separators, include a dot part and a
    // trailing separator, and step out and back in. The last case goes one level down and three
    // up, a net climb of two.
    const SCase cases[] = {
        {"x\\y", inside},
        {"x/.\\y\\", inside},
        {"..\\" + gameName + "\\x\\y", inside},
        {"..\\..\\out", {}},
        {"x\\..\\..\\..\\out", {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.folder);
        // A new root for each case, so files from one cannot satisfy the next. The save folder
        // does not exist yet, so an empty tree also means a refused target created no folders.
        CTempDir root;
        ASSERT_TRUE(Platform_SetSaveDirectory((root.Path() + "/area/inner").c_str()));
        // The count is 1 even when the target is refused. With zero names asked for, the buffer
        // may be null.
        EXPECT_EQ(Run_Unzip(zip.c_str(), c.folder.c_str(), 0, 0, nullptr), 1);
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path()))
            found.push_back(std::filesystem::relative(entry.path(), root.Path()).string());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.tree);
    }
}

TEST_F(UnzipTest, NameBufferLimits)
{
    const std::string zip = MakeZip(kMakeZip, "mixed.zip");
    // Slots past maxNames stay untouched; a slot holds at most stride - 1
    // characters.
    constexpr int32_t kStride = 12;
    std::vector<char> names(kEntries * kStride, 'X');
    // Names are limited to 7 slots, yet all 11 entries are extracted and counted.
    EXPECT_EQ(Run_Unzip(zip.c_str(), "o", 7, kStride, names.data()), kEntries);
    EXPECT_STREQ(names.data() + 5 * kStride, "o/setid.sh");
    // The full name is o/nested/deep/file.txt; 11 characters and a terminator fill the 12-byte
    // slot.
    EXPECT_STREQ(names.data() + 6 * kStride, "o/nested/de");
    EXPECT_TRUE(std::all_of(names.begin() + 7 * kStride, names.end(), [](char c) { return c == 'X'; }));
    EXPECT_EQ(Run_Unzip(zip.c_str(), "p", 0, kStride, nullptr), kEntries);
    EXPECT_EQ(ReadWholeFile(m_save.Path() + "/p/case.txt"), "lower");
}

TEST_F(UnzipTest, ANameWithANulIsNeverCutShort)
{
    // zipfile cuts names at a NUL, so the NUL is patched into the bytes.
    const std::string zip = MakeZip(R"(
import sys, zipfile
path = open(sys.argv[1]).read()
with zipfile.ZipFile(path, "w") as z:
    z.writestr("aQb/../../x.txt", b"climbed")
    z.writestr("cQd.txt", b"kept")
data = open(path, "rb").read().replace(b"Q", b"\0")
open(path, "wb").write(data)
)",
                                    "nul.zip");
    std::vector<char> names(2 * 32, 'X');
    EXPECT_EQ(Run_Unzip(zip.c_str(), "n", 2, 32, names.data()), 2);
    // Cut at the NUL, the first name would be a harmless-looking "a". The whole name is judged
    // instead, so its climb is seen and the entry refused.
    EXPECT_STREQ(names.data(), "");
    // In the accepted name the NUL has become a space.
    EXPECT_EQ(SaveTree(), (std::vector<std::string>{"n", "n/c d.txt"}));
    EXPECT_EQ(ReadWholeFile(m_save.Path() + "/n/c d.txt"), "kept");
}

TEST_F(UnzipTest, SizeLimitsStopEntriesWhateverTheyClaim)
{
    const std::string zip = MakeZip(R"(
import sys, zipfile
path = open(sys.argv[1]).read()
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("at-cap.bin", b"a" * 1000)
    z.writestr("over-cap.bin", b"b" * 1001)
    z.writestr("fits.bin", b"c" * 400)
    z.writestr("over-total.bin", b"d" * 200)
    z.writestr("small.txt", b"e" * 100)
)",
                                    "sizes.zip");
    std::vector<char> names(5 * 32, 'X');
    // Both limits are inclusive. 1000 bytes pass, 1001 are refused and add nothing to the total,
    // 400 bring it to 1400, 200 more would make 1600 and are refused, and the last 100 reach
    // exactly 1500. A refusal does not stop later entries.
    EXPECT_EQ(Run_UnzipWithLimits(zip.c_str(), "s", 5, 32, names.data(), SUnzipLimits{1000, 1500}), 5);
    EXPECT_EQ(SaveTree(), (std::vector<std::string>{"s", "s/at-cap.bin", "s/fits.bin", "s/small.txt"}));
    EXPECT_STREQ(names.data() + 1 * 32, "");
    EXPECT_STREQ(names.data() + 3 * 32, "");
    EXPECT_NE(std::string(m_errors.Text()).find("over-cap.bin is over the size limit"), std::string::npos);
}

// Past the entry limit no entry is looked at, whatever it holds; the
// answer is still the archive's count.
TEST_F(UnzipTest, EntriesPastTheEntryLimitAreSkipped)
{
    const std::string zip = MakeZip(R"(
import sys, zipfile
path = open(sys.argv[1]).read()
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    for i in range(6):
        z.writestr("e%d.txt" % i, b"x")
)",
                                    "many.zip");
    std::vector<char> names(6 * 32, 'X');
    // Only the two byte limits are given; the next line checks that the entry limit falls back to
    // its default.
    SUnzipLimits limits{kUnzipMaxEntryBytes, kUnzipMaxTotalBytes};
    EXPECT_EQ(limits.entries, kUnzipMaxEntries);
    limits.entries = 4;
    EXPECT_EQ(Run_UnzipWithLimits(zip.c_str(), "m", 6, 32, names.data(), limits), 6);
    EXPECT_EQ(SaveTree(), (std::vector<std::string>{"m", "m/e0.txt", "m/e1.txt", "m/e2.txt", "m/e3.txt"}));
    EXPECT_STREQ(names.data() + 3 * 32, "m/e3.txt");
    // Slots of skipped entries are emptied, unlike slots past maxNames, which keep their old
    // bytes.
    EXPECT_STREQ(names.data() + 4 * 32, "");
    EXPECT_STREQ(names.data() + 5 * 32, "");
    EXPECT_NE(std::string(m_errors.Text()).find("those past the first 4 are skipped"), std::string::npos);
}

TEST_F(UnzipTest, AnArchiveThatCannotBeOpened)
{
    const std::string missing = m_work.File("missing.zip");
    const std::string notZip = m_work.File("plain.txt");
    FILE* file = fopen(notZip.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("not an archive", file);
    fclose(file);
    char names[16] = "untouched";
    // One path does not exist and the other is a real file that is no archive; both must end in
    // the same way.
    for (const std::string& path : {missing, notZip}) {
        EXPECT_EQ(Run_Unzip(path.c_str(), "x", 1, 16, names), 0);
        // Messages pile up in m_errors over the loop, so the path in the text ties each one to its
        // own attempt.
        EXPECT_NE(std::string(m_errors.Text()).find("Unable to open " + path + " for decompression\n"),
                  std::string::npos);
    }
    EXPECT_STREQ(names, "untouched");
    // The target folder is not created either when the archive cannot be opened.
    EXPECT_TRUE(SaveTree().empty());
}

TEST_F(UnzipTest, EntryQueries)
{
    const std::string zip = MakeZip(kMakeZip, "mixed.zip");
    int error = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    // The script stores the Unix mode in the upper 16 bits. For this entry that sets bit 31, so a
    // result squeezed into a signed 32-bit value would shift down to a negative number.
    EXPECT_EQ(Run_ZipEntryAttributes(archive, 5) >> 16, 0107777);
    EXPECT_EQ(Run_ZipEntryAttributes(archive, 4) >> 16, 040777);
    zip_stat_t record;
    // Success returns the caller's own record, filled in; the size is the 11 bytes of "nested
    // text".
    ASSERT_EQ(Run_ZipEntry(archive, 6, &record), &record);
    EXPECT_STREQ(record.name, "nested/deep/file.txt");
    EXPECT_EQ(record.size, 11u);
    // One below the first index, one past the last, and one far beyond.
    for (int32_t index : {-1, kEntries, 1000}) {
        EXPECT_EQ(Run_ZipEntryAttributes(archive, index), -1) << index;
        EXPECT_EQ(Run_ZipEntry(archive, index, &record), nullptr) << index;
    }
    // Closes the archive without writing anything back, since it was only read.
    zip_discard(archive);
}

} // namespace
